/*
 * Checks the module sequencer: how input links or a fixed rate set a module's speed and rank, and
 * which modules then run, in which order, on the one-second pass (3) and the high-speed pass (7).
 * The SqrTest fixture installs a copy of the class table whose steps log themselves, and a
 * register table whose entries name a class and a parent module. The usual path is an Arg into
 * SQR_build_sequence, then SQR_complete_sequence, then SQR_execute, then take_log; link() and
 * SqrBuildGuard wrap the first part. An accepted build holds the configuration lock until it is
 * completed or rolled back. The step log, registers and counters are globals that SetUp resets.
 */
#include "framework/sqr.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/bistUtil.h"
#include "framework/crc.h"
#include "framework/dia_shared.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/map2_dispatch.h"
#include "host/amx_ravo.h"
#include "modules/and.h"
#include "modules/pmg.h"
#include "storage/cmt.h"
#include "support/sqr_lock.h"
#include "support/sqr_walk_model.h"

namespace {

// ---- class rows used by the tests ------------------------------------------------

constexpr uint8_t ROW_INT = 22;  // Integrator: source input 0, no high speed
constexpr uint8_t ROW_CNT = 23;  // Counter: forced to one second
constexpr uint8_t ROW_AND = 24;  // AND/OR: OR of inputs, cost routine
constexpr uint8_t ROW_MAX = 27;  // Maximum: source input 0, both speeds, second handle block
constexpr uint8_t ROW_MIN = 28;  // Minimum: like Maximum
constexpr uint8_t ROW_SAG = 30;  // Sag/Swell: slowest active input
constexpr uint8_t ROW_WRE = 39;  // Waveform Recorder: source input 2, forced to high speed
constexpr uint8_t ROW_DII = 45;  // Digital Input: no step

// Goes through the dense index, so callers need not know that a class may split its handles over
// two blocks. Instance 200 of ROW_MAX is dense 649 + 200 = 849, which converts to 0x0948 and not
// to 0x0600 + 200.
uint16_t module(uint8_t row, uint16_t instance) {
  return SQR_convert_nhandle_to_handle(static_cast<uint16_t>(SQR_module_classes[row].first_dense + instance));
}
uint16_t dense_of(uint8_t row, uint16_t instance) {
  return static_cast<uint16_t>(SQR_module_classes[row].first_dense + instance);
}

// ---- fixture steps: each row's step records (row, instance) -------------------------

struct Stepped {
  uint8_t row;
  uint16_t instance;
  bool operator==(const Stepped&) const = default;
};

// Guards g_log, because in the thread tests steps are recorded on the execution thread while the
// test thread does the linking.
std::mutex g_log_mutex;
std::vector<Stepped> g_log;
// Indexed by dense index. The thread tests set an entry once the offline completion has returned
// and clear it before the module is linked again, so a step that finds it set has run too late.
std::array<std::atomic<bool>, SQR_NUM_DENSE> g_torn_down{};
std::atomic<int> g_violations{0};
std::atomic<int> g_steps{0};

// A step receives just its instance number, so the row has to be part of the function itself. Each
// row therefore gets its own instantiation, and the log can tell instance 0 of ROW_MAX from
// instance 0 of ROW_MIN.
template <uint8_t Row>
void record_step(uint16_t instance) {
  const uint16_t dense = static_cast<uint16_t>(SQR_module_classes[Row].first_dense + instance);
  // Counted instead of asserted on the spot: the step may be running on the execution thread, and
  // the test thread checks the total after joining it.
  if (g_torn_down[dense].load()) g_violations.fetch_add(1);
  g_steps.fetch_add(1);
  std::lock_guard lock(g_log_mutex);
  g_log.push_back({Row, instance});
}

// Expands the index sequence into one function pointer per row, so entry 27 is record_step<27>.
// The table is indexed exactly like the class table, which lets SetUp copy entries row by row.
template <std::size_t... Rows>
constexpr std::array<SqrStep, SQR_NUM_CLASSES> make_recorders(std::index_sequence<Rows...>) {
  return {&record_step<static_cast<uint8_t>(Rows)>...};
}
constexpr std::array<SqrStep, SQR_NUM_CLASSES> kRecorders = make_recorders(std::make_index_sequence<SQR_NUM_CLASSES>{});

// Empties the log as it reads it, so each call returns the steps since the previous call. Tests
// also call it purely to drop old entries.
std::vector<Stepped> take_log() {
  std::lock_guard lock(g_log_mutex);
  return std::exchange(g_log, {});
}

// ---- fixture registers: class and parent of handles 0x3800 + i ------------------------

constexpr uint8_t FIXTURE_REGISTER_ROW = 91;
constexpr uint16_t FIXTURE_REGISTER_BASE = 0x3800;

struct FixtureRegister {
  uint32_t cls = 0;  // 0: the object does not exist
  uint16_t parent = 0;
};
// The size must match the instance count given to the fixture row in SetUp. Index 2047 belongs to
// kDeadHandle and has to keep class 0, so a test must not allocate that many registers.
std::array<FixtureRegister, 2048> g_registers{};
uint16_t g_next_register = 0;

// Stands in for the register class: method 1 answers the class and method 131 the parent module's
// handle. Other methods, and registers with class 0, answer that the object does not exist, which
// is how a link to kDeadHandle comes to be refused.
int fixture_register_map(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  const FixtureRegister& r = g_registers[index];
  if (r.cls == 0) return MAP2_object_does_not_exist(a);
  if (method == 1) {
    AnyData_Set_UINT32_POINT(a, r.cls);
    return 1;
  }
  if (method == 131) {
    AnyData_Set_Handle_POINT(a, r.parent);
    return 1;
  }
  return MAP2_object_does_not_exist(a);
}

// Takes the place of the dispatch gate, so no call is turned away before it reaches a map
// function.
int approve_all(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

// Hands out registers in order from 0x3800, so the third one after SetUp is 0x3802. Nothing is
// ever given back within a test; SetUp restarts the numbering.
uint16_t new_register(uint32_t cls, uint16_t parent) {
  const uint16_t i = g_next_register++;
  g_registers[i] = {cls, parent};
  return static_cast<uint16_t>(FIXTURE_REGISTER_BASE + i);
}
// An output register of a module (numeric).
uint16_t output_of(uint16_t module_handle) { return new_register(25, module_handle); }
// A setup register (bounded numeric) of a module.
uint16_t setup_of(uint16_t module_handle) { return new_register(24, module_handle); }
// Outputs of fixed objects: the first Power Meter runs once a second, the
// third one at high speed.
uint16_t one_second_source() { return output_of(0x0100); }
// Handles 0x0100 and 0x0102 are dense indices 3 and 5, whose fixed speeds are 3 and 7. The random
// test relies on those two indices when it describes the same links to its model.
uint16_t high_speed_source() { return output_of(0x0102); }
// A handle that answers no class.
constexpr uint16_t kDeadHandle = FIXTURE_REGISTER_BASE + 2047;

// ---- arguments -------------------------------------------------------------------

struct Arg {
  AnyBuffer<256> buffer{};
  AnyData a{};

  static Arg list(std::vector<uint16_t> handles) {
    Arg arg;
    // The list starts with its own length: handles 0x3800 and 0 are stored as the words 2, 0x3800,
    // 0. A list shorter than the module's input count leaves the remaining inputs unlinked.
    std::vector<uint16_t> words{static_cast<uint16_t>(handles.size())};
    words.insert(words.end(), handles.begin(), handles.end());
    std::memcpy(arg.buffer.data(), words.data(), words.size() * sizeof(uint16_t));
    arg.a.type = ADT_HANDLE_LIST;
    arg.a.v.ptr = arg.buffer.data();
    return arg;
  }
  static Arg rate(uint16_t r, uint8_t tag = ADT_UPDATE_RATE_PTR) {
    Arg arg;
    arg.a.v.ptr = arg.buffer.data();
    AnyData_Set_UpdateRate_POINT(&arg.a, r);
    // Set after the value is stored, so the requested tag stands whatever type the setter left.
    // This lets a test present the same rate as a plain 16-bit value or under a type the build
    // must reject.
    arg.a.type = tag;
    return arg;
  }
  // Returns an empty string both when the argument holds no exception and when the exception has
  // no text. Callers that need to tell success from failure must look at the build result first.
  std::string exception_text() const {
    ExtException e{};
    if (!AnyData_Get_ExtExcept(&a, &e) || e.text == nullptr) return {};
    return e.text;
  }
  uint16_t exception_code() const {
    ExtException e{};
    return AnyData_Get_ExtExcept(&a, &e) ? e.code : 0;
  }
};

// Build and complete; the refusal text ("" when accepted).
std::string link(uint16_t handle, std::vector<uint16_t> inputs) {
  Arg arg = Arg::list(std::move(inputs));
  // A refusal without text becomes "refused", since an empty result means the link was accepted.
  // On refusal there is nothing to complete, as the build has already given the lock back.
  if (SQR_build_sequence(handle, &arg.a) != 1) return arg.exception_text().empty() ? "refused" : arg.exception_text();
  SQR_complete_sequence();
  return "";
}

// Rate 1 means not executed. The guard completes the build in its destructor, so by the time this
// function returns the module has left the published sequences; the thread tests depend on that.
void take_offline(uint16_t handle) {
  Arg arg = Arg::rate(1);
  SqrBuildGuard build(handle, &arg.a, SqrGuardEnd::Complete);
}

// Everything a refused build must leave alone.
struct Snapshot {
  std::array<uint32_t, SQR_NUM_DENSE> ranks;
  std::array<uint8_t, SQR_NUM_DENSE> speeds;
  // The inputs of all dense objects joined in dense order, taking from each just as many as its
  // input count says, so unused slots of SQR_inputs do not take part in the comparison.
  std::vector<uint16_t> dependencies;
  std::array<uint16_t, SQR_NUM_SEQUENCED> master;
  std::array<uint16_t, 2 * SQR_NUM_SEQUENCED> execution;
  uint32_t one_second_bounds;
  uint32_t cycle_bounds;
  uint16_t next_free;
  uint8_t state;
  float processor_use;
  bool operator==(const Snapshot&) const = default;

  static Snapshot take() {
    // Reads the live tables without taking a lock, so it belongs where no other thread is changing
    // links. The two bounds words are loaded from their atomics and kept as plain values, which
    // lets the defaulted comparison work.
    Snapshot s{SQR_ranks,
               SQR_speeds,
               {},
               SQR_master_sequence,
               SQR_execution_sequence,
               SQR_onesecond_x_bounds.load(),
               SQR_onecycle_x_bounds.load(),
               SQR_x_next_free,
               SQR_state,
               AnyData_CastTo_Float(&DIA_proc_power_used)};
    for (uint16_t d = 0; d < SQR_NUM_DENSE; ++d)
      for (uint8_t i = 0; i < SQR_nhandle_to_num_inputs[d]; ++i) s.dependencies.push_back(SQR_inputs[d][i]);
    return s;
  }
};

// Reads the published list for a speed without running it. Any speed other than one second selects
// the high-speed list.
std::vector<Stepped> sequence_of(uint8_t speed) {
  const std::atomic<uint32_t>& word = speed == SQR_SPEED_ONE_SECOND ? SQR_onesecond_x_bounds : SQR_onecycle_x_bounds;
  const SqrBounds b = SQR_unpack_bounds(word.load());
  std::vector<Stepped> out;
  for (uint16_t i = 0; i < b.count; ++i) {
    // Entries are relative to the partition the bounds point at. The row is in the low byte and
    // the instance above it, so instance 200 of row 27 is stored as 0xC81B.
    const uint16_t e = SQR_execution_sequence[b.first + i];
    out.push_back({static_cast<uint8_t>(e & 0xFF), static_cast<uint16_t>(e >> 8)});
  }
  return out;
}

using fixture::config_lock_free;

class SqrTest : public ::testing::Test {
 protected:
  // Installs the test tables first and initialises the sequencer afterwards, so the factory state
  // is built with the recording steps in place.
  void SetUp() override {
    classes_ = SQR_module_classes;
    // Rows without a step keep their null pointer. Giving them a recorder would put classes such
    // as ROW_DII into the sequences and change what is being tested.
    for (std::size_t row = 0; row < SQR_NUM_CLASSES; ++row)
      if (classes_[row].step != nullptr) classes_[row].step = kRecorders[row];
    ASSERT_TRUE(SQR_use_class_table_for_test(&classes_));

    std::copy(MAP2_module_data.begin(), MAP2_module_data.end(), rows_.begin());
    // Just this row is replaced; the other rows keep their real map functions, so links to fixed
    // objects and modules still resolve as usual.
    rows_[FIXTURE_REGISTER_ROW] = {fixture_register_map, 2048};
    dispatch_ = MAP2_meter_dispatch;
    dispatch_.rows = rows_;
    dispatch_.gate = approve_all;
    MAP2_use_dispatch(&dispatch_);

    g_registers.fill({});
    g_next_register = 0;
    for (auto& t : g_torn_down) t = false;
    g_violations = 0;
    g_steps = 0;
    take_log();
    SQR_factory_init();
    // Makes the next SQR_bist take fresh CRCs of the tables just initialised, instead of comparing
    // them with those of the previous test.
    SQR_BistFactory_Init();
    // Turns the check of rank values off until a test calls SQR_powerup_init, as the integrity
    // test does.
    SQR_rank_validation_enable_pattern = 0;
    // Costs are counted in units of 10000 per percent, so this share equals 250000 units. The
    // expected sums in the budget tests start from it: seven modules at 10 % give 95.
    AnyData_Set_Float(&DIA_proc_power_used, 25.0f);  // what the factory configuration costs
  }
  // The installed pointers refer to members of the fixture, so both have to be withdrawn before
  // the fixture object is destroyed.
  void TearDown() override {
    MAP2_use_dispatch(nullptr);
    SQR_use_class_table_for_test(nullptr);
  }
  // Makes the class table of the test take effect again after editing it.
  void reinstall() { ASSERT_TRUE(SQR_use_class_table_for_test(&classes_)); }

  std::array<SqrClassRow, SQR_NUM_CLASSES> classes_{};
  std::array<Map2Row, MAP2_NUM_ROWS> rows_{};
  Map2Dispatch dispatch_{};
};

// ---- the table and the dense indices -------------------------------------------------

TEST(SqrTable, RowsFixedObjectsAndConversions) {
  EXPECT_EQ(SQR_module_classes.size(), 80u);
  // Fixed objects and the first sequenced rows.
  EXPECT_EQ(SQR_module_classes[5].first_handle, 0x0C80);
  EXPECT_EQ(SQR_module_classes[5].first_dense, 24);
  EXPECT_EQ(SQR_module_classes[10].first_dense, 293);
  EXPECT_EQ(SQR_module_classes[21].first_dense, 332);
  EXPECT_EQ(SQR_module_classes[22].first_dense, 333);
  EXPECT_EQ(SQR_module_classes[79].first_dense, 2464);
  // Dense indices 0, 1 and 2 are pseudo-objects with speeds 1, 3 and 7. They stand for an unlinked
  // input, a one-second source and a high-speed source that have no module behind them.
  const std::vector<std::pair<uint16_t, uint8_t>> fixed = {{0, 1},  {1, 3},   {2, 7},   {3, 3},  {5, 7},
                                                           {24, 7}, {293, 7}, {294, 3}, {332, 3}};
  for (auto [dense, speed] : fixed) EXPECT_EQ(SQR_fixed_speeds[dense], speed) << dense;

  struct Conv {
    uint16_t handle;
    uint16_t dense;
  };
  // clang-format off
  const Conv conversions[] = {
      {0x0100, 3},   {0x0102, 5},          {0x0003, 306},  {0x0C80, 24},  {0x0D80, 293},  {0x0500, 333},
      {0x0600, 649}, {0x067F, 649 + 127},  {0x0900, 649 + 128}, {0x0974, 649 + 244}, {0x0400, 1130},
      {0x2600, 1130 + 128}, {0x2647, 1329}, {0xCA40, 2464}, {0xCA41, 2465},
  };
  // clang-format on
  for (const Conv& c : conversions) {
    // Checked in both directions. The pairs around 128 instances show a class whose handles jump
    // to a second block: 0x067F is instance 127 and 0x0900 is instance 128.
    EXPECT_EQ(SQR_convert_handle_to_nhandle(c.handle), c.dense) << std::hex << c.handle;
    EXPECT_EQ(SQR_convert_nhandle_to_handle(c.dense), c.handle) << c.dense;
  }
  // Handles of no sequencer class, and the pseudo-objects.
  for (uint16_t h : {0x0000, 0x0002, 0x0180, 0x057D, 0x0975, 0x2648, 0x3000, 0xCA42})
    EXPECT_EQ(SQR_convert_handle_to_nhandle(h), 0) << h;
  EXPECT_EQ(SQR_convert_nhandle_to_handle(1), 0);
  EXPECT_EQ(SQR_convert_nhandle_to_handle(SQR_NUM_DENSE), 0);
  // Every handle: exactly the instances' handles convert, each to its own
  // index and back.
  uint32_t converted = 0;
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    const uint16_t dense = SQR_convert_handle_to_nhandle(static_cast<uint16_t>(h));
    if (dense == 0) continue;
    ++converted;
    ASSERT_EQ(SQR_convert_nhandle_to_handle(dense), h) << std::hex << h;
  }
  // The three pseudo-objects at dense indices 0 to 2 have no handle, hence the difference of 3.
  // Together with the round trip in the loop this shows that no two handles share an index.
  EXPECT_EQ(converted, SQR_NUM_DENSE - 3u);
  EXPECT_EQ(SQR_nhandle_to_nclass[648], 26);
  EXPECT_EQ(SQR_nhandle_to_nclass[649 + 244], 27);
  EXPECT_EQ(SQR_nhandle_to_num_inputs[2290], 50);
}

TEST(SqrTable, VariantAHasNoForcedBasicSpeedsAndAsksComtradeForItsCost) {
  for (uint8_t row : {24, 27, 28, 29, 31, 35, 36, 37, 42, 43, 48, 50, 56, 59, 61})
    EXPECT_EQ(SQR_module_classes[row].forced_speed, SQR_FORCED_NONE) << int(row);
  EXPECT_EQ(SQR_module_classes[79].cost_routine, &CMT_getProcessingPower);
  EXPECT_EQ(SQR_module_classes[24].cost_routine, &AND_getProcessingPower);
  EXPECT_EQ(SQR_module_classes[29].cost_routine, &PMG_getProcessingPower);
}

TEST(SqrTable, TestTableMustKeepTheLayout) {
  auto copy = SQR_module_classes;
  // A different instance count would shift the dense indices of the rows that follow, and the
  // sequencer's arrays are laid out by those indices. The table is refused and the production
  // table stays in use.
  copy[30].instances = 2;
  EXPECT_FALSE(SQR_use_class_table_for_test(&copy));
  EXPECT_EQ(SQR_classes().data(), SQR_module_classes.data());
  copy = SQR_module_classes;
  // The step pointer has no part in the layout, so it may differ, even be null. The fixture relies
  // on this to install its recorders.
  copy[30].step = nullptr;
  EXPECT_TRUE(SQR_use_class_table_for_test(&copy));
  EXPECT_EQ(SQR_classes()[30].step, nullptr);
  SQR_use_class_table_for_test(nullptr);
}

TEST_F(SqrTest, FactoryInitState) {
  EXPECT_EQ(SQR_state, SQR_STATE_NORMAL);
  // Pseudo-objects have rank 0 and real objects start at rank 1. A module fed by a pseudo-object
  // therefore ranks 1, and one fed by a fixed object ranks 3.
  EXPECT_EQ(SQR_ranks[0], 0u);
  EXPECT_EQ(SQR_ranks[2], 0u);
  EXPECT_EQ(SQR_ranks[3], 1u);
  EXPECT_EQ(SQR_ranks[2465], 1u);
  EXPECT_EQ(SQR_speeds[2], 7);
  EXPECT_EQ(SQR_speeds[333], 1);
  EXPECT_EQ(SQR_x_next_free, 0);
  // A zero word unpacks to an empty list at position 0, so both passes below find nothing to run.
  EXPECT_EQ(SQR_onesecond_x_bounds.load(), 0u);
  EXPECT_EQ(SQR_onecycle_x_bounds.load(), 0u);
  // With equal ranks the order falls back to the dense index, so the untouched master sequence
  // simply counts up from the first sequenced object.
  for (uint16_t i = 0; i < SQR_NUM_SEQUENCED; ++i) ASSERT_EQ(SQR_master_sequence[i], SQR_FIRST_SEQUENCED + i);
  SQR_execute(3);
  SQR_execute(7);
  EXPECT_TRUE(take_log().empty());
}

// ---- single links: speed, sequence, refusal -----------------------------------------

enum class Src { Unlinked, Setup, OneSecond, HighSpeed, Dead };

struct LinkCase {
  const char* name;
  uint8_t row;
  std::vector<Src> inputs;
  const char* refusal;  // nullptr: accepted
  // Speed after the build is completed: 1 not executed, 3 one second, 7 high speed. It is not
  // looked at when a refusal is expected.
  uint8_t speed;
};

TEST_F(SqrTest, LinkCases) {
  // clang-format off
  const LinkCase cases[] = {
      {"all inputs unlinked: not executed", ROW_INT, {}, nullptr, 1},
      {"setup register source counts as one second", ROW_INT, {Src::Setup}, nullptr, 3},
      {"one-second source", ROW_INT, {Src::OneSecond}, nullptr, 3},
      {"high-speed source on a class without high speed", ROW_INT, {Src::HighSpeed}, "The required processing speed is not supported.", 1},
      {"high-speed source where supported", ROW_MAX, {Src::HighSpeed}, nullptr, 7},
      {"speed source is input 0 only", ROW_MAX, {Src::Unlinked, Src::HighSpeed}, nullptr, 1},
      {"forced one second", ROW_CNT, {Src::HighSpeed}, nullptr, 3},
      {"forced high speed from input 2", ROW_WRE, {Src::Unlinked, Src::Unlinked, Src::Setup}, nullptr, 7},
      {"OR of inputs is the fastest", ROW_AND, {Src::OneSecond, Src::HighSpeed}, nullptr, 7},
      {"slowest active input", ROW_SAG, {Src::HighSpeed, Src::Unlinked, Src::OneSecond}, nullptr, 3},
      {"slowest active input ignores unlinked", ROW_SAG, {Src::Unlinked, Src::HighSpeed}, nullptr, 7},
      {"input that answers no class", ROW_MAX, {Src::Dead}, "At least one input link is no longer valid", 1},
  };
  // clang-format on
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses instance 0 of its class, so links from the case before have to be cleared
    // first. Registers are not reset and simply continue with new handles.
    SQR_factory_init();
    AnyData_Set_Float(&DIA_proc_power_used, 25.0f);  // what the factory configuration costs
    take_log();
    const uint16_t handle = module(c.row, 0);
    std::vector<uint16_t> inputs;
    for (Src s : c.inputs) {
      switch (s) {
        case Src::Unlinked: inputs.push_back(0); break;
        // The parent, instance 100, is itself not executed. The link still counts as one second
        // because of the register's class, so the parent's speed must not be passed on here.
        case Src::Setup: inputs.push_back(setup_of(module(ROW_MAX, 100))); break;
        case Src::OneSecond: inputs.push_back(one_second_source()); break;
        case Src::HighSpeed: inputs.push_back(high_speed_source()); break;
        case Src::Dead: inputs.push_back(kDeadHandle); break;
      }
    }
    const Snapshot before = Snapshot::take();
    Arg arg = Arg::list(inputs);
    const int built = SQR_build_sequence(handle, &arg.a);
    if (c.refusal != nullptr) {
      EXPECT_EQ(built, 0);
      EXPECT_EQ(arg.exception_code(), 3);
      EXPECT_EQ(arg.exception_text(), c.refusal);
      // A refusal has to undo everything, since the build may already have changed links, ranks or
      // speeds before it finds the problem. It must also release the lock, as no completion will
      // follow.
      EXPECT_EQ(Snapshot::take(), before);
      EXPECT_TRUE(config_lock_free());
      continue;
    }
    ASSERT_EQ(built, 1);
    // Between build and completion the links are in place but the new lists are not yet published;
    // the state records that a rebuild is owed.
    EXPECT_EQ(SQR_state, SQR_STATE_REBUILD_PENDING);
    SQR_complete_sequence();
    EXPECT_EQ(SQR_state, SQR_STATE_NORMAL);
    EXPECT_TRUE(config_lock_free());
    EXPECT_EQ(SQR_speeds[dense_of(c.row, 0)], c.speed);

    AnyBuffer<32> buffer{};
    AnyData period = AnyData_MakeBuffer(buffer.data());
    EXPECT_EQ(SQR_query_update_period(handle, &period), 1);
    EXPECT_EQ(period.type, ADT_UPDATE_RATE_PTR);
    EXPECT_EQ(AnyData_CastTo_UINT16(&period), c.speed);

    // The mix of passes tells the speeds apart: a one-second module is stepped twice, a high-speed
    // module once and a module at speed 1 not at all.
    SQR_execute(3);
    SQR_execute(7);
    SQR_execute(3);
    const std::vector<Stepped> once = {{c.row, 0}};
    const std::vector<Stepped> twice = {{c.row, 0}, {c.row, 0}};
    EXPECT_EQ(take_log(), c.speed == 1 ? std::vector<Stepped>{} : c.speed == 3 ? twice : once);
  }
}

// The argument holds a valid rate, so the refusal comes from its type alone.
TEST_F(SqrTest, WrongArgumentTypeIsAnInternalError) {
  Arg arg = Arg::rate(3, ADT_UINT32_PTR);
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(SQR_build_sequence(module(ROW_MAX, 0), &arg.a), 0);
  EXPECT_EQ(arg.exception_text(), "Internal Error");
  EXPECT_EQ(Snapshot::take(), before);
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, UpdateRateForms) {
  const uint16_t m = module(ROW_MAX, 3);
  // The same module goes through the rates in turn, so each step also covers leaving the previous
  // speed. A rate of 5 is not one the sequencer knows and is treated as 1, not refused.
  for (auto [tag, rate, speed] : std::vector<std::tuple<uint8_t, uint16_t, uint8_t>>{
           {ADT_UPDATE_RATE_PTR, 3, 3}, {ADT_UINT16_PTR, 7, 7}, {ADT_UPDATE_RATE_PTR, 1, 1}, {ADT_UINT16_PTR, 5, 1}}) {
    Arg arg = Arg::rate(rate, tag);
    ASSERT_EQ(SQR_build_sequence(m, &arg.a), 1);
    SQR_complete_sequence();
    EXPECT_EQ(SQR_speeds[dense_of(ROW_MAX, 3)], speed) << rate;
    // Costs are in units of 10000 per percent: 0.0015 is 15 units at one second and 0.19 is 1900
    // units at high speed.
    EXPECT_FLOAT_EQ(SQR_getProcessingPower(m), speed == 3 ? 0.0015f : speed == 7 ? 0.19f : 0.0f);
  }
}

TEST_F(SqrTest, RefusedUpdateRateDoesNotWriteIntoTheRateCell) {
  // The cost field doubles as the statement of what a class supports: this value in cost_cycle
  // makes high speed unavailable for Maximum modules.
  classes_[ROW_MAX].cost_cycle = SQR_COST_UNSUPPORTED;
  reinstall();
  Arg arg = Arg::rate(7);
  EXPECT_EQ(SQR_build_sequence(module(ROW_MAX, 0), &arg.a), 0);
  EXPECT_EQ(arg.exception_text(), "The required processing speed is not supported.");
  uint16_t cell = 0;
  std::memcpy(&cell, arg.buffer.data(), sizeof cell);
  EXPECT_EQ(cell, 7);  // the rate's own cell is untouched
  // The rate occupies just the first two bytes of a larger buffer. Checking the rest shows that
  // the refusal is carried by the AnyData and not written behind the caller's pointer.
  for (std::size_t i = sizeof cell; i < sizeof arg.buffer.bytes; ++i) ASSERT_EQ(arg.buffer.bytes[i], 0) << i;
}

TEST_F(SqrTest, ChainVariantOfUnsupportedSpeed) {
  const uint16_t max = module(ROW_MAX, 0);
  const uint16_t integrator = module(ROW_INT, 0);
  ASSERT_EQ(link(max, {one_second_source()}), "");
  ASSERT_EQ(link(integrator, {output_of(max)}), "");
  EXPECT_EQ(SQR_speeds[dense_of(ROW_INT, 0)], 3);
  const Snapshot before = Snapshot::take();
  // The module being linked can run at high speed, but the integrator that reads it would have to
  // follow and cannot. The text differs from the direct case so that the user knows to look
  // further down the chain.
  EXPECT_EQ(link(max, {high_speed_source()}), "A module in the chain does not support the required processing speed.");
  EXPECT_EQ(Snapshot::take(), before);
}

// ---- ranks -----------------------------------------------------------------------

TEST_F(SqrTest, ChainOf25IsAcceptedThe26thIsTooLong) {
  // Starting from a setup register gives the first module rank 1 and leaves room for 25 levels. A
  // fixed object as source would use up a level, because its own rank is already 1.
  ASSERT_EQ(link(module(ROW_MAX, 0), {setup_of(module(ROW_MAX, 200))}), "");
  uint16_t previous = output_of(module(ROW_MAX, 0));
  for (uint16_t i = 1; i < 25; ++i) {
    ASSERT_EQ(link(module(ROW_MAX, i), {previous}), "") << i;
    previous = output_of(module(ROW_MAX, i));
  }
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 0)], 1u);
  // Each level doubles the source's rank and adds one: 1, 3, 7, 15 and so on. A rank is thus a run
  // of ones as long as the chain, and level 25 gives 0x1FFFFFF.
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 24)], SQR_RANK_MAX);
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(link(module(ROW_MAX, 25), {previous}), "Chain of Links Too Long - Max 25");
  EXPECT_EQ(Snapshot::take(), before);
  // All 25 run, in chain order.
  SQR_execute(3);
  const auto log = take_log();
  ASSERT_EQ(log.size(), 25u);
  for (uint16_t i = 0; i < 25; ++i) EXPECT_EQ(log[i], (Stepped{ROW_MAX, i}));
}

TEST_F(SqrTest, LoopIsRefusedAndRanksStay) {
  const uint16_t a = module(ROW_MAX, 0);
  const uint16_t b = module(ROW_MAX, 1);
  const uint16_t c = module(ROW_MAX, 2);
  ASSERT_EQ(link(a, {one_second_source()}), "");
  ASSERT_EQ(link(b, {output_of(a)}), "");
  ASSERT_EQ(link(c, {output_of(b)}), "");
  const Snapshot before = Snapshot::take();
  // The three modules rank 3, 7 and 15. Feeding the last back to the first would make the ranks
  // grow without end, so it must be recognised as a loop and not reported as a chain that is too
  // long.
  EXPECT_EQ(link(a, {output_of(c)}), "Circular Linkages Not Allowed");
  EXPECT_EQ(Snapshot::take(), before);
  // The shortest loop, where the module reads its own output.
  EXPECT_EQ(link(a, {output_of(a)}), "Circular Linkages Not Allowed");
  EXPECT_EQ(Snapshot::take(), before);
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 2)], 15u);
}

TEST_F(SqrTest, ExecutionFollowsRankThenDenseIndex) {
  // Linked from the end of the chain back to its start, in instances whose
  // numbers run against the chain.
  const uint16_t a = module(ROW_MAX, 10), b = module(ROW_MAX, 5), c = module(ROW_MAX, 0);
  const uint16_t d = module(ROW_MAX, 20), e = module(ROW_MAX, 30), f = module(ROW_MIN, 0);
  ASSERT_EQ(link(c, {output_of(b)}), "");
  ASSERT_EQ(link(b, {output_of(a)}), "");
  SQR_execute(3);
  EXPECT_TRUE(take_log().empty());  // nothing feeds the chain yet
  ASSERT_EQ(link(a, {one_second_source()}), "");
  ASSERT_EQ(link(d, {one_second_source()}), "");
  ASSERT_EQ(link(e, {high_speed_source()}), "");
  ASSERT_EQ(link(f, {output_of(e)}), "");  // high speed, one level below e
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 0)], 15u);

  SQR_execute(3);
  // Instances 10 and 20 both rank 3 and run in dense order. Instance 5 follows with rank 7 and
  // instance 0 with rank 15, although their dense indices are the lowest.
  EXPECT_EQ(take_log(), (std::vector<Stepped>{{ROW_MAX, 10}, {ROW_MAX, 20}, {ROW_MAX, 5}, {ROW_MAX, 0}}));
  SQR_execute(7);
  EXPECT_EQ(take_log(), (std::vector<Stepped>{{ROW_MAX, 30}, {ROW_MIN, 0}}));
  EXPECT_EQ(sequence_of(7), (std::vector<Stepped>{{ROW_MAX, 30}, {ROW_MIN, 0}}));

  // Offline: out of both sequences.
  take_offline(b);
  take_offline(e);
  SQR_execute(3);
  SQR_execute(7);
  // Two modules were taken offline but four have left. Those that read them now see a source at
  // speed 1 and drop out as well.
  EXPECT_EQ(take_log(), (std::vector<Stepped>{{ROW_MAX, 10}, {ROW_MAX, 20}}));
}

TEST_F(SqrTest, ClassWithoutStepIsNotInTheSequence) {
  // The link is valid and sets a speed, which other modules could inherit. There is simply nothing
  // to call, so no entry is made in the list.
  ASSERT_EQ(link(module(ROW_DII, 0), {one_second_source()}), "");
  EXPECT_EQ(SQR_speeds[dense_of(ROW_DII, 0)], 3);
  EXPECT_TRUE(sequence_of(3).empty());
}

TEST_F(SqrTest, SecondHandleBlockInstancesRun) {
  const uint16_t high = module(ROW_MAX, 200);
  EXPECT_EQ(high, 0x0900 + 72);
  ASSERT_EQ(link(high, {one_second_source()}), "");
  SQR_execute(3);
  EXPECT_EQ(take_log(), (std::vector<Stepped>{{ROW_MAX, 200}}));
}

// ---- budget ------------------------------------------------------------------------

TEST_F(SqrTest, BudgetRefusalKeepsTheLastAcceptedSum) {
  // 100000 units at 10000 per percent. With the factory share of 25 the seven modules reach 95,
  // and an eighth would need 105.
  classes_[ROW_MAX].cost_one_second = 100000;  // 10 % each
  reinstall();
  for (uint16_t i = 0; i < 7; ++i) ASSERT_EQ(link(module(ROW_MAX, i), {one_second_source()}), "") << i;
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 95.0f);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(module(ROW_MAX, 0)), 10.0f);
  const Snapshot before = Snapshot::take();
  EXPECT_EQ(link(module(ROW_MAX, 7), {one_second_source()}), "Not Enough Processing Power");
  EXPECT_EQ(Snapshot::take(), before);
  // Read again through the same conversion other code uses: the sum of the refused attempt must
  // not be left behind as the reported figure.
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 95.0f);
  // Going offline frees the share again.
  take_offline(module(ROW_MAX, 0));
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 85.0f);
  // 85 plus 10 is 95 again, so the link that was refused above now fits.
  EXPECT_EQ(link(module(ROW_MAX, 7), {one_second_source()}), "");
}

TEST_F(SqrTest, LeavingTheSequencesIsNeverRefused) {
  // A Sag/Swell module runs at the slowest of its active inputs; when its
  // one-second source goes offline it speeds up to a cost over the budget.
  classes_[ROW_SAG].cost_cycle = 800000;
  reinstall();
  const uint16_t source = module(ROW_MAX, 0);
  ASSERT_EQ(link(source, {one_second_source()}), "");
  // The inputs run at speeds 3 and 7, and the slowest counts, so the module stays at its cheap
  // one-second cost for now.
  ASSERT_EQ(link(module(ROW_SAG, 0), {output_of(source), high_speed_source()}), "");
  EXPECT_EQ(SQR_speeds[dense_of(ROW_SAG, 0)], 3);
  // Going online that way would be refused ...
  EXPECT_EQ(link(module(ROW_MAX, 1), {high_speed_source()}), "");
  EXPECT_EQ(link(module(ROW_SAG, 0), {output_of(module(ROW_MAX, 1)), high_speed_source()}),
            "Not Enough Processing Power");
  // ... but going offline is accepted, and the source leaves the sequences.
  take_offline(source);
  EXPECT_EQ(SQR_speeds[dense_of(ROW_MAX, 0)], 1);
  EXPECT_EQ(SQR_speeds[dense_of(ROW_SAG, 0)], 7);
  EXPECT_TRUE(config_lock_free());
  SQR_execute(3);
  SQR_execute(7);
  EXPECT_EQ(take_log(), (std::vector<Stepped>{{ROW_MAX, 1}, {ROW_SAG, 0}}));
  // 25 for the factory share, 80 for the Sag/Swell module and 0.19 for the Maximum module at high
  // speed. The sum is stored even though it exceeds the budget.
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 105.19f);
}

uint16_t g_cost_handle = 0;
// Returns its third argument unchanged, so the resulting cost shows whether the two cost arguments
// arrive in the right order.
uint32_t second_cost(uint16_t handle, uint32_t, uint32_t b) {
  g_cost_handle = handle;
  return b;
}

TEST_F(SqrTest, CostRoutineGetsHandleAndBothArguments) {
  classes_[ROW_AND].cost_routine = second_cost;
  reinstall();
  ASSERT_EQ(link(module(ROW_AND, 4), {high_speed_source()}), "");
  // The routine must receive the module's handle, not its dense index or instance number.
  EXPECT_EQ(g_cost_handle, 0x0B04);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_proc_power_used), 25.2f);  // 250000 + 2000
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(module(ROW_AND, 4)), 0.2f);
}

// ---- partitions --------------------------------------------------------------------

TEST_F(SqrTest, SuccessiveRebuildsAlternatePartitions) {
  const uint16_t m = module(ROW_MAX, 0);
  const uint16_t h = module(ROW_MAX, 1);
  // One high-speed module takes the first slot of each new partition, which is why the one-second
  // list begins one position later.
  ASSERT_EQ(link(h, {high_speed_source()}), "");
  std::vector<uint16_t> cycle_first, second_first;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(link(m, {one_second_source()}), "");
    cycle_first.push_back(SQR_unpack_bounds(SQR_onecycle_x_bounds.load()).first);
    second_first.push_back(SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).first);
  }
  // The first link above used partition 0; the three rebuilds 2133, 0, 2133.
  EXPECT_EQ(cycle_first, (std::vector<uint16_t>{2133, 0, 2133}));
  EXPECT_EQ(second_first, (std::vector<uint16_t>{2134, 1, 2134}));
  // Four rebuilds have used 0, 2133, 0 and 2133, so the next one starts at 0 again.
  EXPECT_EQ(SQR_x_next_free, 0);
  // Initialising also returns to partition 0 and drops the high-speed link, so the one-second list
  // now begins exactly at the start of its partition.
  SQR_factory_init();
  std::vector<uint16_t> firsts;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(link(m, {one_second_source()}), "");
    firsts.push_back(SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).first);
  }
  EXPECT_EQ(firsts, (std::vector<uint16_t>{0, 2133, 0}));
}

// ---- the lock and the guard ----------------------------------------------------------

TEST_F(SqrTest, CompletionWithoutLockIsHarmless) {
  ASSERT_EQ(link(module(ROW_MAX, 0), {one_second_source()}), "");
  const Snapshot before = Snapshot::take();
  // Both calls check that this thread holds the lock before doing anything, so a stray second
  // completion neither rebuilds nor releases.
  SQR_complete_sequence();
  SQR_rollback_sequence();
  EXPECT_EQ(Snapshot::take(), before);
  EXPECT_TRUE(config_lock_free());

  // Another thread cannot complete (or release) this thread's build.
  Arg arg = Arg::list({high_speed_source()});
  ASSERT_EQ(SQR_build_sequence(module(ROW_MAX, 0), &arg.a), 1);
  // The lock belongs to the thread that built. Release answers 0 elsewhere, and the pending build
  // must still be there for its owner afterwards.
  std::thread([] {
    SQR_complete_sequence();
    EXPECT_EQ(SQR_Release_Config_Semaphore(), 0);
  }).join();
  EXPECT_TRUE(SQR_config_lock_held_by_this_thread());
  EXPECT_EQ(SQR_state, SQR_STATE_REBUILD_PENDING);
  EXPECT_FALSE(config_lock_free());
  SQR_complete_sequence();
  EXPECT_TRUE(config_lock_free());
  EXPECT_EQ(sequence_of(7), (std::vector<Stepped>{{ROW_MAX, 0}}));
}

TEST_F(SqrTest, GuardRollsBackABuildLeftPending) {
  const uint16_t m = module(ROW_MAX, 0);
  ASSERT_EQ(link(m, {one_second_source()}), "");
  const Snapshot before = Snapshot::take();
  {
    Arg arg = Arg::list({high_speed_source()});
    // Without a third argument the guard rolls back at the end of its scope, so a caller that
    // returns early does not leave the lock held.
    SqrBuildGuard build(m, &arg.a);
    ASSERT_TRUE(build.ok());
    // The new speed is visible as soon as the build succeeds, which is why giving up needs a real
    // roll-back and not just a release of the lock.
    EXPECT_EQ(SQR_speeds[dense_of(ROW_MAX, 0)], 7);
    // ... the caller gives up without completing.
  }
  EXPECT_EQ(Snapshot::take(), before);
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, GuardCompletesWhenAskedAndEndsOnce) {
  const uint16_t m = module(ROW_MAX, 0);
  {
    Arg arg = Arg::list({one_second_source()});
    SqrBuildGuard build(m, &arg.a);
    ASSERT_TRUE(build.ok());
    build.complete();
    // The guard has ended with the completion, so this call and the destructor after it must not
    // undo the finished link or release the lock again.
    build.rollback();  // nothing left to roll back
  }
  EXPECT_EQ(sequence_of(3), (std::vector<Stepped>{{ROW_MAX, 0}}));
  {
    Arg arg = Arg::rate(1);
    // Here the destructor completes instead of rolling back, the form that take_offline uses.
    SqrBuildGuard build(m, &arg.a, SqrGuardEnd::Complete);
    EXPECT_TRUE(build.ok());
  }
  EXPECT_TRUE(sequence_of(3).empty());
  EXPECT_TRUE(config_lock_free());
  {
    // A refused build leaves the guard nothing to do.
    Arg arg = Arg::list({kDeadHandle});
    SqrBuildGuard build(m, &arg.a);
    EXPECT_FALSE(build.ok());
  }
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, BuildOverAnUncompletedBuildOfTheSameThread) {
  const uint16_t a = module(ROW_MAX, 0), b = module(ROW_MAX, 1);
  Arg first = Arg::list({one_second_source()});
  ASSERT_EQ(SQR_build_sequence(a, &first.a), 1);
  // No completion: the next build of this thread does not wait for itself,
  // and both links end up in the sequences.
  ASSERT_EQ(link(b, {output_of(a)}), "");
  EXPECT_EQ(sequence_of(3), (std::vector<Stepped>{{ROW_MAX, 0}, {ROW_MAX, 1}}));
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, BuildOverAnUncompletedBuildRanksInTheCurrentOrder) {
  // n (rank 3) feeds y (rank 7); x (rank 1) comes first in the master sequence.
  const uint16_t x = module(ROW_MAX, 10), n = module(ROW_MAX, 50), y = module(ROW_MAX, 60);
  const uint16_t deep = module(ROW_MAX, 90), deeper = module(ROW_MAX, 91);
  ASSERT_EQ(link(n, {one_second_source()}), "");
  ASSERT_EQ(link(y, {output_of(n)}), "");
  ASSERT_EQ(link(deeper, {one_second_source()}), "");
  ASSERT_EQ(link(deep, {output_of(deeper)}), "");
  // x now reads y, but that build is never completed: x keeps its place
  // among the rank-1 modules of the master sequence.
  Arg first = Arg::list({output_of(y)});
  ASSERT_EQ(SQR_build_sequence(x, &first.a), 1);
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 10)], 15u);
  // n moves down the chain, and y and x with it. Ranked over the old order,
  // x would be reached before y and the links taken for a loop.
  ASSERT_EQ(link(n, {output_of(deep)}), "");
  // deeper ranks 3 and deep 7, so n becomes 15, y 31 and x 63. These values come out right only if
  // y is ranked before x, in the order of the current ranks.
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 50)], 15u);
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 60)], 31u);
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 10)], 63u);
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, ExecutionLocks) {
  ASSERT_EQ(link(module(ROW_MAX, 0), {one_second_source()}), "");
  // Takes both execution locks, one per sequence, which keeps either pass from running while they
  // are held.
  ASSERT_EQ(SQR_Acquire_Execution_Semaphores(CJ_NO_WAIT), 1);
  EXPECT_EQ(SQR_Acquire_Execution_Semaphores(CJ_NO_WAIT), 0);  // not twice
  // A pass that cannot have its lock is skipped.
  std::thread([] { SQR_execute(3); }).join();
  EXPECT_TRUE(take_log().empty());
  SQR_Release_Execution_Semaphores();
  // The second lock taken elsewhere: the first is given back.
  std::atomic<bool> held{false}, done{false};
  // Holds just the high-speed lock, so the attempt below gets the first lock and fails on the
  // second. The two flags make sure the attempt falls inside that time.
  std::thread other([&] {
    cjsmwait(&sem_sqr_hs, 40, 0);
    held = true;
    while (!done) std::this_thread::yield();
    cjsmrls(&sem_sqr_hs);
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(SQR_Acquire_Execution_Semaphores(CJ_NO_WAIT), 0);
  // A count of 1 means the one-second lock is free. If it were kept after the failed attempt, the
  // one-second pass below would be skipped.
  EXPECT_EQ(sem_sqr_1s.count(), 1);
  done = true;
  other.join();
  SQR_execute(3);
  EXPECT_EQ(take_log().size(), 1u);
}

// ---- every change as a walk of everything --------------------------------------------

// Random links, offline and online rates, roll-backs and builds left
// pending, over modules of classes with every speed source, forced speeds,
// a cost routine, a class without a step and costs that reach the budget:
// after each change, result, refusal text, links, ranks, speeds, master and
// execution sequences and processor use are those of a sequencer that walks
// the whole master sequence for every change.
TEST_F(SqrTest, EveryChangeGivesWhatAWalkOfEverythingGives) {
  // 25 modules at 3 % use up what the factory share of 25 leaves of 100, and the pool holds 40 of
  // them.
  classes_[ROW_MAX].cost_one_second = 30000;  // 3 % each: the budget is reached
  classes_[ROW_MAX].cost_cycle = 60000;
  reinstall();
  SQR_factory_init();

  struct Member {
    uint16_t handle;
    uint16_t dense;
    // Made once per member and used again for each link. New registers for 4500 random changes
    // would not fit into the 2048 available.
    uint16_t output;
  };
  std::vector<Member> pool;
  const std::pair<uint8_t, uint16_t> groups[] = {{ROW_MAX, 40}, {ROW_AND, 8}, {ROW_SAG, 1}, {ROW_INT, 8},
                                                 {ROW_CNT, 4},  {ROW_WRE, 4}, {ROW_DII, 3}};
  for (auto [row, count] : groups)
    for (uint16_t i = 0; i < count; ++i) pool.push_back({module(row, i), dense_of(row, i), output_of(module(row, i))});
  const uint16_t setup = setup_of(module(ROW_MAX, 200));
  const uint16_t one_second = one_second_source();
  const uint16_t high_speed = high_speed_source();

  std::string refusals;
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    SQR_factory_init();
    AnyData_Set_Float(&DIA_proc_power_used, 25.0f);
    // The model starts from the sequencer's present state and is then driven with the same
    // changes; a fixed seed makes a failing operation number repeatable.
    sqrmodel::WalkModel model = sqrmodel::WalkModel::current();
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int op = 0; op < 1500; ++op) {
      const std::size_t k = pick(static_cast<uint32_t>(pool.size()));
      const Member& m = pool[k];
      const uint32_t kind = pick(20);
      // Describes the same links for the model, as dense indices in place of register handles. 0
      // stands for an unlinked input.
      std::vector<uint16_t> deps(SQR_nhandle_to_num_inputs[m.dense], 0);
      std::vector<uint16_t> handles;
      bool valid = true;
      // Of 20 kinds, 0 to 13 change links, 14 to 16 go offline, 17 asks for one second, and 18 and
      // 19 for high speed. The last two are also the ones rolled back or left pending below.
      const uint16_t rate = kind < 14 ? 0 : kind < 17 ? 1 : kind == 17 ? 3 : 7;
      if (rate == 0) {
        for (std::size_t i = 0; i < deps.size(); ++i) {
          // Out of 100: 45 read another module, 15 are unlinked, 15 read a one-second source, 10 a
          // high-speed source, 12 a setup register and 3 a dead handle.
          const uint32_t r = pick(100);
          if (r < 45) {
            // Mostly the member before: chains long enough to reach level 25.
            const Member& from = (pick(2) == 0 && k > 0) ? pool[k - 1] : pool[pick(static_cast<uint32_t>(pool.size()))];
            handles.push_back(from.output);
            deps[i] = from.dense;
          } else if (r < 60) {
            handles.push_back(0);
          } else if (r < 75) {
            handles.push_back(one_second);
            deps[i] = 3;
          } else if (r < 85) {
            handles.push_back(high_speed);
            deps[i] = 5;
          } else if (r < 97) {
            handles.push_back(setup);
            // A setup register is recorded as pseudo-object 1, not as its parent module, because
            // it sets a one-second speed without adding a level.
            deps[i] = 1;
          } else {
            handles.push_back(kDeadHandle);
            valid = false;
          }
        }
      } else {
        // A fixed rate gives all inputs the pseudo-object of that speed: 1 for one second, 2 for
        // high speed and 0 for offline.
        std::fill(deps.begin(), deps.end(), rate == 3 ? 1 : rate == 7 ? 2 : 0);
      }
      Arg arg = rate == 0 ? Arg::list(handles) : Arg::rate(rate);
      const bool rolled_back = kind == 18;
      const bool left_pending = kind == 19;

      // The model goes first and supplies the refusal text expected from the sequencer, with an
      // empty string for an accepted change.
      const std::string expected = model.build(m.dense, deps, valid);
      const int built = SQR_build_sequence(m.handle, &arg.a);
      ASSERT_EQ(built, expected.empty() ? 1 : 0) << "op " << op << ": " << expected;
      if (!built) {
        ASSERT_EQ(arg.exception_text(), expected) << "op " << op;
      }
      if (built && rolled_back) {
        SQR_rollback_sequence();
        model.rollback();
      } else if (built && !left_pending) {
        SQR_complete_sequence();
        model.complete();
      }
      // The first five letters are enough to tell the six refusal texts apart. The check after the
      // loops uses them to prove that the random changes reached each kind.
      if (!expected.empty()) refusals += expected.substr(0, 5);
      ASSERT_EQ(sqrmodel::differences(model, !model.pending), "") << "op " << op;
      if (op % 100 == 99 && !model.pending) {
        // Works the results out anew from the links alone, on a copy. An error that the model and
        // the sequencer both carried along from change to change would show up here.
        sqrmodel::WalkModel fresh = model;
        fresh.recompute_from_links();
        ASSERT_EQ(sqrmodel::differences(fresh), "") << "op " << op;
      }
    }
    // The last operation may have left a build pending, and with it the lock held, which would
    // fail the check below.
    if (model.pending) SQR_complete_sequence();
    EXPECT_TRUE(config_lock_free());
  }
  // Every kind of refusal came up.
  for (const char* text : {"At le", "Chain", "Circu", "The r", "A mod", "Not E"})
    EXPECT_NE(refusals.find(text), std::string::npos) << text;
}

// ---- batch mode ------------------------------------------------------------------------

TEST_F(SqrTest, BatchModeRanksEverythingAtOnce) {
  SQR_Set_Sequencer_Mode_To_Tsort();
  // A chain of 25 in instances that run against it: instance i reads i + 1.
  for (uint16_t i = 0; i < 24; ++i) ASSERT_EQ(link(module(ROW_MAX, i), {output_of(module(ROW_MAX, i + 1))}), "") << i;
  ASSERT_EQ(link(module(ROW_MAX, 24), {setup_of(module(ROW_MAX, 200))}), "");
  ASSERT_EQ(link(module(ROW_MAX, 30), {high_speed_source()}), "");
  EXPECT_TRUE(config_lock_free());
  // In this mode builds store the links and skip ranking, so modules may be linked in any order.
  // Nothing runs until the sort over everything has been done.
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 0)], 1u);  // nothing ranked yet
  EXPECT_TRUE(sequence_of(3).empty());

  ASSERT_EQ(SQR_tsort_update_all(), 1);
  SQR_Set_Sequencer_Mode_To_Normal();
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 24)], 1u);
  EXPECT_EQ(SQR_ranks[dense_of(ROW_MAX, 0)], SQR_RANK_MAX);
  const auto seq = sequence_of(3);
  ASSERT_EQ(seq.size(), 25u);
  // Instance 24 is the start of the chain and instance 0 its end, so the list has to run from the
  // highest instance down.
  for (uint16_t i = 0; i < 25; ++i) EXPECT_EQ(seq[i], (Stepped{ROW_MAX, static_cast<uint16_t>(24 - i)}));
  EXPECT_EQ(sequence_of(7), (std::vector<Stepped>{{ROW_MAX, 30}}));

  // Afterwards builds rank one change at a time again.
  EXPECT_EQ(link(module(ROW_MAX, 40), {output_of(module(ROW_MAX, 0))}), "Chain of Links Too Long - Max 25");
}

TEST_F(SqrTest, BatchModeRefusalsReturnToFactoryData) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they work on the
    // sequencer's global state.
    void (*links)();
  };
  const Case cases[] = {
      {"loop",
       [] {
         link(module(ROW_MAX, 0), {output_of(module(ROW_MAX, 1))});
         link(module(ROW_MAX, 1), {output_of(module(ROW_MAX, 0))});
       }},
      {"chain of 26",
       [] {
         // Instances 0 to 24 each read the next one and instance 25 reads a setup register, which
         // makes 26 levels.
         for (uint16_t i = 0; i < 25; ++i) link(module(ROW_MAX, i), {output_of(module(ROW_MAX, i + 1))});
         link(module(ROW_MAX, 25), {setup_of(module(ROW_MAX, 200))});
       }},
      {"unsupported speed", [] { link(module(ROW_INT, 0), {high_speed_source()}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQR_factory_init();
    // A valid link made beforehand and unrelated to the fault. It must be gone afterwards too,
    // since a failed sort returns to factory data and not to the state before batch mode.
    ASSERT_EQ(link(module(ROW_MAX, 100), {one_second_source()}), "");
    SQR_Set_Sequencer_Mode_To_Tsort();
    c.links();
    EXPECT_EQ(SQR_tsort_update_all(), 0);
    SQR_Set_Sequencer_Mode_To_Normal();
    for (uint16_t d = SQR_FIRST_SEQUENCED; d < SQR_NUM_DENSE; ++d) {
      ASSERT_EQ(SQR_ranks[d], 1u) << d;
      ASSERT_EQ(SQR_speeds[d], 1) << d;
      for (uint8_t i = 0; i < SQR_nhandle_to_num_inputs[d]; ++i) ASSERT_EQ(SQR_inputs[d][i], 0) << d;
    }
    EXPECT_EQ(SQR_onesecond_x_bounds.load(), 0u);
    EXPECT_EQ(SQR_x_next_free, 0);
  }
}

TEST_F(SqrTest, BatchModeBuildRefusalRestoresTheLinks) {
  ASSERT_EQ(link(module(ROW_MAX, 0), {one_second_source()}), "");
  SQR_Set_Sequencer_Mode_To_Tsort();
  const Snapshot before = Snapshot::take();
  // A dead input is found while the build resolves its links, before any ranking. This refusal
  // restores just the previous links, unlike a failed sort.
  EXPECT_EQ(link(module(ROW_MAX, 0), {kDeadHandle}), "At least one input link is no longer valid");
  EXPECT_EQ(Snapshot::take(), before);
  EXPECT_TRUE(config_lock_free());
}

// ---- integrity -----------------------------------------------------------------------

TEST(SqrBistUtil, StoresOnChangeAndComparesOtherwise) {
  std::array<uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
  // A stored value of 0 means that no CRC has been taken yet, so the first call accepts the data
  // and records its CRC.
  uint16_t stored = 0;
  uint8_t changed = 0;
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 1);  // nothing stored yet
  EXPECT_EQ(stored, crc16(data.size(), data.data()));
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 1);
  data[3] = 9;
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 0);  // changed without notice
  // The failure repeats: a mismatch does not replace the stored CRC, otherwise a corruption would
  // be reported once and then accepted.
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 0);
  // The flag is how an intended change is announced. The next call stores a new CRC and clears the
  // flag, so later calls compare again.
  changed = 1;
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 1);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(BIST_CrcUpdate(data.data(), data.size(), &stored, &changed), 1);
}

TEST_F(SqrTest, BistChecksRanksAndTheFourArrays) {
  EXPECT_EQ(SQR_bist(), 1);
  // The first call took the CRCs; this one is the first that compares.
  EXPECT_EQ(SQR_bist(), 1);
  ASSERT_EQ(link(module(ROW_MAX, 0), {one_second_source()}), "");
  EXPECT_EQ(SQR_bist(), 1);  // the build announced its changes
  EXPECT_EQ(SQR_bist(), 1);

  // Changes one bit without announcing it. The same operation two lines on restores the value, and
  // the check passes again without new CRCs.
  SQR_speeds[700] ^= 4;
  EXPECT_EQ(SQR_bist(), 0);
  SQR_speeds[700] ^= 4;
  EXPECT_EQ(SQR_bist(), 1);
  // Index 4000 lies in the second partition, which the one link made here did not use. The CRC
  // covers the whole array, not just the published list.
  SQR_execution_sequence[4000] ^= 1;
  EXPECT_EQ(SQR_bist(), 0);
  SQR_execution_sequence[4000] ^= 1;

  // Rank values: checked once power-up has run.
  SQR_ranks[800] = 5;
  // Takes the CRCs anew with the bad rank included, so the next result depends on the check of
  // rank values alone. It passes, as that check is still switched off.
  SQR_BistFactory_Init();
  EXPECT_EQ(SQR_bist(), 1);
  SQR_powerup_init();
  EXPECT_EQ(SQR_bist(), 0);
  SQR_ranks[800] = 1;
  EXPECT_EQ(SQR_bist(), 0);  // the CRC taken with the bad rank no longer matches
  SQR_BistFactory_Init();
  EXPECT_EQ(SQR_bist(), 1);
}

// ---- threads -------------------------------------------------------------------------

// One thread runs both sequences in a loop while this one takes modules
// online and offline. A module is marked torn down once its offline
// completion returns; its step must never run after that.
void run_against_execution(bool with_framework_lock) {
  std::atomic<bool> stop{false};
  std::thread execution([&] {
    while (!stop) {
      // The parameter decides whether both threads also take the outer framework lock. Without it,
      // exclusion rests on the sequencer's own execution locks.
      std::optional<FrameworkLock> lock;
      if (with_framework_lock) lock.emplace();
      SQR_execute(3);
      SQR_execute(7);
    }
  });
  const uint16_t sources[] = {one_second_source(), high_speed_source()};
  std::array<uint16_t, 8> outputs{};
  for (uint16_t i = 0; i < outputs.size(); ++i) outputs[i] = output_of(module(ROW_MAX, i));
  for (int round = 0; round < 150; ++round) {
    for (uint16_t i = 0; i < outputs.size(); ++i) {
      std::optional<FrameworkLock> lock;
      if (with_framework_lock) lock.emplace();
      const uint16_t m = module(ROW_MAX, i);
      // Cleared before the build, because the execution thread may step the module as soon as the
      // completion publishes it.
      g_torn_down[dense_of(ROW_MAX, i)] = false;
      // Every other module hangs off its predecessor.
      const uint16_t input = (i % 2 == 1) ? outputs[i - 1] : sources[(round + i / 2) % 2];
      Arg arg = Arg::list({input});
      SqrBuildGuard build(m, &arg.a);
      EXPECT_TRUE(build.ok());
      build.complete();
    }
    // On a fast machine the rounds could finish before the execution thread has started. Waiting
    // for one step makes sure that the two threads overlap.
    if (round == 0) fixture::wait_for_a_step(g_steps);
    // Even rounds take all eight modules offline. Odd rounds take just 0, 2, 4 and 6, so the
    // others leave the sequences through their source and are then linked again without having
    // been offline themselves.
    for (uint16_t i = 0; i < outputs.size(); i += (round % 2) + 1) {
      std::optional<FrameworkLock> lock;
      if (with_framework_lock) lock.emplace();
      take_offline(module(ROW_MAX, i));
      // Must come after take_offline has returned: a step that was already running when the change
      // began is allowed to finish and is no violation.
      g_torn_down[dense_of(ROW_MAX, i)] = true;
    }
  }
  // The execution thread has to be joined before the counters are read, so that no later step is
  // missed.
  stop = true;
  execution.join();
  EXPECT_EQ(g_violations.load(), 0);
  EXPECT_GT(g_steps.load(), 0);
  EXPECT_TRUE(config_lock_free());
}

TEST_F(SqrTest, ThreadsUnderTheFrameworkLock) { run_against_execution(true); }

TEST_F(SqrTest, SequencerLocksAloneExcludeExecutionFromChanges) { run_against_execution(false); }

}  // namespace
