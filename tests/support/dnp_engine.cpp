// The tests' DNP3 engine (see dnp_engine.h).
#include "support/dnp_engine.h"

#include <cmath>
#include <cstring>

#include "framework/anydata.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/saturate.h"
#include "host/amx_ravo.h"
#include "netmods/dse.h"
#include "netmods/dsi.h"

namespace dnptest {

// Stands in for a DNP3 engine by filling a function table whose entries log the modules' calls,
// and by running queued work on a thread of its own. The table holds plain functions without an
// object argument, so they find their engine through the one static pointer, which allows one live
// Engine at a time. Requests to the modules go the other way: they are queued, run one by one
// under the framework lock, and waited for until the queue is drained. One mutex guards the log,
// the queue, the flags and the parameter records, and it is released while queued work runs,
// because that work may log calls itself.
std::atomic<Engine*> Engine::active_{nullptr};

namespace {
constexpr int kEngineTaskId = 40;  // a task identity no thread of the program takes
}  // namespace

// The table's functions: each records its call with the engine installed.
struct EngineCalls {
  // With no engine installed the call is dropped. The pointer is loaded once, so the test and the
  // use see the same engine.
  static void record(Call c) {
    if (Engine* e = Engine::active_.load()) e->record(std::move(c));
  }
  static uint32_t seconds(const TimeStamp* t) { return t != nullptr ? t->seconds : 0; }
  // Gives a point value as a double whatever its kind: a value not marked FLOAT64 is read as
  // unsigned 32-bit, and a null pointer counts as 0.
  static double f64(const DNP_PointValue* v) {
    if (v == nullptr) return 0;
    return v->kind == DNP_POINT_KIND_FLOAT64 ? v->value.f64 : v->value.u32;
  }

  static int addExportPnt(int type, int instance, uint32_t point, int source, int event_class, int statics,
                          int events) {
    // The int arguments without a field of their own go into extra in the order static type, event
    // class, frozen statics, frozen events; tests index it by that order.
    record({.name = "addExportPnt",
            .port = instance,
            .point = point,
            .value = static_cast<uint32_t>(source),
            .extra = {type, event_class, statics, events}});
    return 1;
  }
  static int addOrModifyExportPnt(int type, int instance, uint32_t point, int source, int event_class, int statics,
                                  int events) {
    record({.name = "addOrModifyExportPnt",
            .port = instance,
            .point = point,
            .value = static_cast<uint32_t>(source),
            .extra = {type, event_class, statics, events}});
    return 1;
  }
  static void deleteExportPntsOwnedByModule(int instance) {
    record({.name = "deleteExportPntsOwnedByModule", .port = instance});
  }
  static void addImportPoint(int instance, uint32_t point, int group) {
    record({.name = "addImportPoint", .port = instance, .point = point, .extra = {group, 0, 0, 0}});
  }
  static void deleteImportPoint(int instance, uint32_t point) {
    record({.name = "deleteImportPoint", .port = instance, .point = point});
  }
  static void deleteImportPntsOwnedByModule(int instance) {
    record({.name = "deleteImportPntsOwnedByModule", .port = instance});
  }
  static void updateImportList() { record({.name = "updateImportList"}); }
  static int checkForMmiCommLoss() { return 0; }
  static void freezeBinCounter(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* t) {
    record({.name = "freezeBinCounter",
            .port = port,
            .point = point,
            .value = value,
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void freezeAnalogInput(int port, uint32_t point, const DNP_PointValue* v, uint8_t flags, const TimeStamp* t) {
    record({.name = "freezeAnalogInput",
            .port = port,
            .point = point,
            .f64 = f64(v),
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void addBinInputEvent(int port, uint32_t point, uint8_t flags, const TimeStamp* t) {
    record({.name = "addBinInputEvent", .port = port, .point = point, .flags = flags, .seconds = seconds(t)});
  }
  static void addBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* t) {
    record({.name = "addBinCntrEvent",
            .port = port,
            .point = point,
            .value = value,
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void addAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* v, uint8_t flags, const TimeStamp* t) {
    record({.name = "addAnlgInputEvent",
            .port = port,
            .point = point,
            .f64 = f64(v),
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void addFrzBinCntrEvent(int port, uint32_t point, uint32_t value, uint8_t flags, const TimeStamp* t) {
    record({.name = "addFrzBinCntrEvent",
            .port = port,
            .point = point,
            .value = value,
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void addFrzAnlgInputEvent(int port, uint32_t point, const DNP_PointValue* v, uint8_t flags,
                                   const TimeStamp* t) {
    record({.name = "addFrzAnlgInputEvent",
            .port = port,
            .point = point,
            .f64 = f64(v),
            .flags = flags,
            .seconds = seconds(t)});
  }
  static void commPowerUpInit() { record({.name = "commPowerUpInit"}); }
  static void dbasPowerUpInit() { record({.name = "dbasPowerUpInit"}); }
  // The record is read on the engine's task, as an engine does after it
  // has been told.
  static void notifyThatDSOChanged(int instance) {
    record({.name = "notifyThatDSOChanged", .port = instance});
    Engine* e = Engine::active_.load();
    // The instance later indexes two arrays of DSO_NUM_INSTANCES entries, so one out of range ends
    // here, after its call has been logged.
    if (e == nullptr || instance < 0 || instance >= DSO_NUM_INSTANCES) return;
    const auto i = static_cast<uint16_t>(instance);
    // Posting returns at once, so the notifying module is not held up and the record is not yet
    // there when this function ends; a test calls settle() before reading it.
    e->post([e, i] {
      DsoParameterRecord r{};
      DSO_readParameters(i, &r);
      // Taken only after the module has been read: mutex_ is not recursive, so a table call made
      // during that read would block in record() if it were already held.
      std::lock_guard<std::mutex> lock(e->mutex_);
      e->parameters_[i] = r;
      ++e->parameter_reads_[i];
    });
  }
  static float dbandValueFloat(const DNP_PointValue* v) { return static_cast<float>(f64(v)); }
  static uint32_t dbandValueULong(const DNP_PointValue* v) {
    if (v == nullptr) return 0;
    // Converting a negative or too large double straight to uint32_t is undefined, so it passes
    // through int64_t first. The narrowing then keeps the low 32 bits: -1.0 becomes 4294967295.
    return v->kind == DNP_POINT_KIND_FLOAT64 ? static_cast<uint32_t>(Util_saturate<int64_t>(v->value.f64))
                                             : v->value.u32;
  }
};

Engine::Engine() {
  table_ = DnpEngine{
      .addExportPnt = EngineCalls::addExportPnt,
      .addOrModifyExportPnt = EngineCalls::addOrModifyExportPnt,
      .deleteExportPntsOwnedByModule = EngineCalls::deleteExportPntsOwnedByModule,
      .addImportPoint = EngineCalls::addImportPoint,
      .deleteImportPoint = EngineCalls::deleteImportPoint,
      .deleteImportPntsOwnedByModule = EngineCalls::deleteImportPntsOwnedByModule,
      .updateImportList = EngineCalls::updateImportList,
      .checkForMmiCommLoss = EngineCalls::checkForMmiCommLoss,
      .freezeBinCounter = EngineCalls::freezeBinCounter,
      .freezeAnalogInput = EngineCalls::freezeAnalogInput,
      .addBinInputEvent = EngineCalls::addBinInputEvent,
      .addBinCntrEvent = EngineCalls::addBinCntrEvent,
      .addAnlgInputEvent = EngineCalls::addAnlgInputEvent,
      .addFrzBinCntrEvent = EngineCalls::addFrzBinCntrEvent,
      .addFrzAnlgInputEvent = EngineCalls::addFrzAnlgInputEvent,
      .commPowerUpInit = EngineCalls::commPowerUpInit,
      .dbasPowerUpInit = EngineCalls::dbasPowerUpInit,
      .notifyThatDSOChanged = EngineCalls::notifyThatDSOChanged,
      .dbandValueFloat = EngineCalls::dbandValueFloat,
      .dbandValueULong = EngineCalls::dbandValueULong,
  };
  // Set before the table is handed over, so that the first call through it already finds its
  // engine.
  active_.store(this);
  thread_ = std::thread([this] { task(); });
  DNP_use_engine(&table_);
}

Engine::~Engine() {
  // The table is withdrawn first, while the thread and the log still exist.
  DNP_use_engine(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Changed under the mutex so that the task cannot miss the wake-up between testing its
    // condition and going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // The task finishes work still queued before it ends, and that work takes the framework lock, so
  // destroying the engine while holding that lock would hang here.
  thread_.join();
  active_.store(nullptr);
}

void Engine::record(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy, since the log may grow from another thread as soon as the mutex is released.
std::vector<Call> Engine::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<Call> Engine::calls(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Call> out;
  for (const Call& c : calls_)
    if (c.name == name) out.push_back(c);
  return out;
}

// Empties the call log alone; the parameter records, their read counts and queued work stay.
void Engine::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void Engine::post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void Engine::task() {
  HOST_set_task_id(kEngineTaskId);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // An empty queue past the wait means stop_ is set; with work left, the loop goes on until it
    // is done.
    if (queue_.empty()) return;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    // Set before the mutex is released: the queue may now be empty, and settle() would otherwise
    // return with this work still running.
    busy_ = true;
    lock.unlock();
    {
      // Acquired without mutex_ held. A thread that holds the framework lock may be waiting for
      // mutex_ in record(), and taking the two in the opposite order could deadlock.
      FrameworkLock framework;
      work();
    }
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

// Also waits for work that is posted meanwhile. Called from queued work it would never return, as
// busy_ stays true until that work ends.
void Engine::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

// Because this blocks until the work is done, callers may pass lambdas that capture their locals
// by reference. Follow-up work posted by it, such as a parameter read, is finished too.
void Engine::run(const std::function<void()>& work) {
  post(work);
  settle();
}

void Engine::freeze(uint16_t i, uint16_t source, int port) {
  run([=] { DSE_setFreezeCmdFlag(i, source, port); });
}

Engine::Point Engine::read_point(uint16_t i, uint16_t source, uint16_t static_type) {
  Point p;
  run([&] { p.ok = getPointValueAndFlag(i, source, static_type, &p.value, &p.flags); });
  return p;
}

std::pair<int, std::string> Engine::command(uint16_t i, const std::vector<int32_t>& elements) {
  std::pair<int, std::string> out;
  run([&] {
    AnyBuffer<256> buffer{};
    auto* p = reinterpret_cast<unsigned char*>(buffer.data());
    // The array starts with its element count, then the elements: {1, 500} is stored as 2, 1, 500
    // at byte offsets 0, 4 and 8.
    const auto count = static_cast<int32_t>(elements.size());
    std::memcpy(p, &count, sizeof count);
    // At most 16 elements are copied, while the count keeps the full size: a list of 20 is
    // announced as 20 with 16 filled in.
    for (std::size_t k = 0; k < elements.size() && k < 16; ++k)
      std::memcpy(p + (k + 1) * sizeof(int32_t), &elements[k], sizeof(int32_t));
    AnyData a = AnyData_MakeBuffer(buffer.data());
    // The elements were written straight into the buffer, so the type is set by hand.
    a.type = ADT_INT32_ARRAY;
    out.first = Map2(static_cast<uint16_t>(DSI_FIRST_HANDLE + i), DSI_METHOD_COMMAND, &a, REQUESTER_INTERNAL);
    ExtException e{};
    // The text is looked for only when the answer is 0, and is copied into a string because the
    // buffer ends with this lambda.
    if (out.first == 0 && AnyData_Get_ExtExcept(&a, &e) && e.text != nullptr) out.second = e.text;
  });
  return out;
}

std::pair<int, int32_t> Engine::read_import(uint16_t i) {
  std::pair<int, int32_t> out;
  run([&] {
    AnyBuffer<64> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_INT32_POINT(&a, 0);
    out.first = Map2(static_cast<uint16_t>(DSI_FIRST_HANDLE + i), DSI_METHOD_READ_POINT, &a, REQUESTER_INTERNAL);
    // The value is taken whatever the answer was, so a caller checks the first of the pair before
    // using the second.
    out.second = AnyData_CastTo_INT32(&a);
  });
  return out;
}

// A zeroed record comes back until the first read has run; an instance out of range throws
// std::out_of_range.
DsoParameterRecord Engine::parameters(uint16_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parameters_.at(i);
}

int Engine::parameter_reads(uint16_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parameter_reads_.at(i);
}

}  // namespace dnptest
