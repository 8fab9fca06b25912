/*
 * Runs interchangeable protocol applications on comm ports through three routine pointers in each
 * record: install, set-done and main. PROT_Run picks the routines, hands over a snapshot of the
 * settings and stays inside main until the done flag ends it, then repeats unless terminate is
 * set. Other threads steer it by storing a new value first and raising done second. The task table
 * has to be built before the connection threads start, since it is read without a lock; port names
 * have their own mutex, and the remaining cross-thread words are atomic.
 */
#include "comms/prot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "framework/revlk.h"
#include "host/console_io.h"

namespace {

// The comm-task table (PROTJZ_AppBuffer and ProtBufferQrav).
uint32_t prot_num_comm_tasks = 0;
// Each buffer and record is allocated separately and owned here; the pointers handed out do not
// own them. Building the table again frees the old entries, so earlier pointers would dangle.
std::unique_ptr<std::unique_ptr<protWorkBuffer>[]> PROTJZ_AppBuffer;
std::unique_ptr<std::unique_ptr<ProtRecord>[]> ProtBufferQrav;

// Port names are written by their connection thread and compared by the
// others (PROT_SetLastRXTimeFncPtr).
std::mutex port_name_lock;

// The test seam PROT_SEAM_setAfterInstall sets.
std::atomic<void (*)(ProtRecord*)> after_install_hook{nullptr};

// What PROT_PausesBegun and PROT_ThreadsPausing report.
std::atomic<uint32_t> pauses_begun{0};
std::atomic<int> threads_pausing{0};

// These adapters give both applications the same signatures, each choosing its own part of the
// working buffer. That lets PROT_Run call them without knowing which protocol is active.
void vyn_install(protWorkBuffer* b, const char* name, int32_t unit, int32_t baud, int32_t timeout, int32_t line) {
  nappInstall(&b->napp, name, unit, baud, timeout, line);
}
void vyn_main(protWorkBuffer* b) { nappMain(&b->napp); }
void vyn_set_done(protWorkBuffer* b, std::atomic<int16_t>* done) { nappSetDonePtr(&b->napp, done); }
SCUTILS_Timetag vyn_last_receive(protWorkBuffer* b) { return nappLastReceiveTime(&b->napp); }

void modbus_install(protWorkBuffer* b, const char* name, int32_t unit, int32_t baud, int32_t timeout, int32_t line) {
  modappInstall(&b->modapp, name, unit, baud, timeout, line);
}
void modbus_main(protWorkBuffer* b) { modappMain(&b->modapp); }
void modbus_set_done(protWorkBuffer* b, std::atomic<int16_t>* done) { modappSetDonePtr(&b->modapp, done); }

// Protocol 5's routines, set once by the alert service before any comm
// task runs.
constinit ProtApplication alert_application{};

bool is_modbus(int16_t protocol) { return protocol == PROT_MODBUS_RTU || protocol == PROT_MODBUS_TCP; }

// The exchange stores the value and fetches the old one in a single step. Setting baud 9600 over
// 9600 leaves the application running; 19200 over 9600 raises done, and the value is already in
// place when the loop reads it again.
void set_if_changed(ProtRecord* record, std::atomic<int32_t>& slot, int32_t value) {
  if (slot.exchange(value) != value) PROT_Shutdown(record);
}

}  // namespace

void PROT_SetMaxNumCommTask(uint32_t n) {
  const uint32_t count = n < PROT_MAX_COMM_TASKS ? n : PROT_MAX_COMM_TASKS;
  // The tables are built in locals and moved into place only when complete. A count of 0 is valid
  // and makes every lookup answer null.
  try {
    auto buffers = std::make_unique<std::unique_ptr<protWorkBuffer>[]>(count);
    auto records = std::make_unique<std::unique_ptr<ProtRecord>[]>(count);
    for (uint32_t i = 0; i < count; ++i) {
      buffers[i] = std::make_unique<protWorkBuffer>();
      records[i] = std::make_unique<ProtRecord>();
      records[i]->buffer = buffers[i].get();  // set once here, read by the owning thread only
    }
    PROTJZ_AppBuffer = std::move(buffers);
    ProtBufferQrav = std::move(records);
    prot_num_comm_tasks = count;
  } catch (const std::bad_alloc&) {
    CON_line("Memory allocation failure");
    std::exit(1);
  }
}

uint32_t PROT_NumCommTasks() { return prot_num_comm_tasks; }

ProtRecord* PROT_PointToBuffer(uint32_t task) {
  if (task >= prot_num_comm_tasks) return nullptr;
  return ProtBufferQrav[task].get();
}

void PROT_SetAlertApplication(const ProtApplication& routines) { alert_application = routines; }

// Any number that is neither Modbus nor a provided alert protocol falls back to the VYN routines,
// so an unknown protocol still gets a full set. The last-receive routine is not chosen here.
void PROT_SetRoutines(ProtRecord* record, int16_t protocol) {
  if (protocol == PROT_ALERT && alert_application.install != nullptr) {
    record->install = alert_application.install;
    record->main = alert_application.main;
    record->set_done = alert_application.set_done;
  } else if (is_modbus(protocol)) {
    record->install = modbus_install;
    record->main = modbus_main;
    record->set_done = modbus_set_done;
  } else {
    record->install = vyn_install;
    record->main = vyn_main;
    record->set_done = vyn_set_done;
  }
}

// Has to come before PROT_Install, which calls the set-done routine chosen here and skips that
// step while the pointer is null.
void PROT_Init(ProtRecord* record, int16_t protocol) {
  record->requested_protocol.store(protocol);
  record->current_protocol.store(protocol);
  PROT_SetRoutines(record, protocol);
  record->done.store(0);
}

void PROT_Install(ProtRecord* record, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                  int32_t line) {
  {
    std::lock_guard guard(port_name_lock);
    std::snprintf(record->port_name, sizeof record->port_name, "%s", port_name == nullptr ? "" : port_name);
  }
  record->unit_id.store(unit_id);
  record->baud.store(baud);
  record->rx_timeout_ms.store(rx_timeout_ms);
  record->line.store(line);
  record->done.store(0);
  if (record->set_done != nullptr && record->buffer != nullptr) record->set_done(record->buffer, &record->done);
}

void PROT_Run(ProtRecord* record) {
  // Starting from zero lets a record that was terminated earlier be run again.
  record->terminate.store(0);
  do {
    // Cleared before the settings are read: a change made earlier is picked up by the reads below,
    // and a later one is caught by the comparison after set-done.
    record->done.store(0);
    const int16_t protocol = record->requested_protocol.load();
    record->current_protocol.store(protocol);
    record->install = nullptr;
    record->main = nullptr;
    record->set_done = nullptr;
    // Cleared on each pass so that receive times are not taken from the previous application's
    // state. A VYN application registers its routine again through PROT_SetLastRXTimeFncPtr when
    // it starts.
    record->last_receive_time.store(nullptr);
    PROT_SetRoutines(record, protocol);

    char name[PROT_PORT_NAME_SIZE];
    // The application gets a local copy, so the name lock is not held while it installs or runs.
    PROT_PortName(record, name, sizeof name);
    const int32_t unit_id = record->unit_id.load();
    const int32_t baud = record->baud.load();
    const int32_t rx_timeout_ms = record->rx_timeout_ms.load();
    const int32_t line = record->line.load();
    record->install(record->buffer, name, unit_id, baud, rx_timeout_ms, line);
    if (void (*hook)(ProtRecord*) = after_install_hook.load(); hook != nullptr) hook(record);
    record->set_done(record->buffer, &record->done);
    // The set-done routine clears the flag: a change of protocol or setting,
    // or a terminate, that came after they were read and before that clear
    // would be lost, and the application would run on with the old ones.
    if (record->requested_protocol.load() != protocol || record->unit_id.load() != unit_id ||
        record->baud.load() != baud || record->rx_timeout_ms.load() != rx_timeout_ms || record->line.load() != line ||
        record->terminate.load() != 0) {
      // For example, baud 9600 is read, PROT_SetBaud stores 19200 during install, and set-done
      // wipes the flag. The comparison sees 19200 against 9600 and raises it again, so main
      // returns and the next pass installs 19200.
      record->done.store(-1);
    }
    REVLK_SetTaskProtocol(static_cast<uint32_t>(protocol));
    record->main(record->buffer);
    REVLK_ClearTaskPassword();  // the task's login ends with the run
  } while (record->terminate.load() == 0);
}

void PROT_Shutdown(ProtRecord* record) { record->done.store(-1); }

void PROT_SetUnitID(ProtRecord* record, int32_t value) { set_if_changed(record, record->unit_id, value); }
void PROT_SetBaud(ProtRecord* record, int32_t value) { set_if_changed(record, record->baud, value); }
void PROT_SetRxTimeout(ProtRecord* record, int32_t value) { set_if_changed(record, record->rx_timeout_ms, value); }
void PROT_SetSerialLine(ProtRecord* record, int32_t value) { set_if_changed(record, record->line, value); }

void PROT_SetProtocol(ProtRecord* record, int16_t protocol) {
  if (record->requested_protocol.exchange(protocol) != protocol) PROT_Shutdown(record);
}

void PROT_Terminate(ProtRecord* record) {
  // Terminate must be stored before done. In the other order main could return, find terminate
  // still 0 and begin another pass that clears done, leaving the application running with no
  // signal to stop.
  record->terminate.store(-1);
  record->done.store(-1);
}

int16_t PROT_CurrentProtocol(const ProtRecord* record) { return record->current_protocol.load(); }

void PROT_PortName(const ProtRecord* record, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return;
  std::lock_guard guard(port_name_lock);
  std::snprintf(out, size, "%s", record->port_name);
}

bool PROT_IsDone(const std::atomic<int16_t>* done) { return done != nullptr && done->load() != 0; }

// Polls every 10 ms, so a stop is noticed after about one step and the wait can overrun slightly:
// 25 ms takes three sleeps. The steady clock keeps changes of the system time from affecting it. A
// null flag waits the full time, and 0 ms does not sleep.
void PROT_PauseUnlessDone(const std::atomic<int16_t>* done, uint32_t ms) {
  using namespace std::chrono;
  pauses_begun.fetch_add(1);
  threads_pausing.fetch_add(1);
  const auto until = steady_clock::now() + milliseconds(ms);
  while (!PROT_IsDone(done) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  threads_pausing.fetch_sub(1);
}

uint32_t PROT_PausesBegun() { return pauses_begun.load(); }
void PROT_SEAM_setAfterInstall(void (*hook)(ProtRecord*)) { after_install_hook.store(hook); }
int PROT_ThreadsPausing() { return threads_pausing.load(); }

SCUTILS_Timetag PROT_Default_LastReceiveTime(protWorkBuffer*) { return SCUTILS_Timetag{0, 0}; }

SCUTILS_Timetag PROT_LastReceiveTime(ProtRecord* record) {
  // Loaded once, because PROT_Run or a starting application may clear the pointer between the test
  // and the call. With no routine, as under Modbus, the answer is the zero time tag.
  const protLastReceiveFn routine = record->last_receive_time.load();
  return routine != nullptr ? routine(record->buffer) : PROT_Default_LastReceiveTime(record->buffer);
}

void PROT_SetLastRXTimeFncPtr(const char* port_name, int protocol) {
  if (port_name == nullptr || (protocol != PROT_VYN && !is_modbus(static_cast<int16_t>(protocol)))) return;
  std::lock_guard guard(port_name_lock);
  // Only the first matching record is changed, so port names should be unique among tasks. Records
  // hold at most 23 characters, so a longer name matches none of them and nothing changes.
  for (uint32_t i = 0; i < prot_num_comm_tasks; ++i) {
    ProtRecord* record = ProtBufferQrav[i].get();
    if (std::strncmp(record->port_name, port_name, PROT_PORT_NAME_SIZE) != 0) continue;
    record->last_receive_time.store(protocol == PROT_VYN ? vyn_last_receive : nullptr);
    return;
  }
}
