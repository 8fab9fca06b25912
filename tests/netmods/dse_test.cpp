// The DNP Slave Export module with the tests' DNP3 engine: the online
// checks, the point count and overlap, the values the engine reads (scaling,
// flags), change events beyond the dead-band and the capacities they use,
// freezes by pulse and by the engine's commands from its own task while the
// module-execution passes run, and the points in the engine's database.
#include "netmods/dse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/regcat.h"
#include "netmods/dso.h"
#include "support/dnp_engine.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t DSE1 = 0x1980;
constexpr uint16_t ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t NUMBER = 0x5ADC;        // Ext Num 1 (2 to 4 at + 1 ...)
constexpr uint16_t SWITCH = 0x608F;        // Ext Bool 1 (2 at + 1)
constexpr uint16_t FREEZE_PULSE = 0x68AE;  // Ext Pulse 1

// A DSE setup as a client writes it (texts for the enumerations).
struct Config {
  uint32_t base = 0;
  const char* type = "Binary Input";
  bool events = false;
  uint32_t deadband = 0;
  bool frozen_statics = false, frozen_events = false;
  const char* event_class = "Class 1";
  bool scaling = false;
  float vyn_zero = 0, vyn_full = 0, dnp_zero = 0, dnp_full = 0;
};

uint16_t setup_handle(uint16_t i, DseSetup k) { return REGCAT_handle_of(DSE_registers.setups[k], i); }

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t k = 0; k < 4; ++k) Meter::create(ENV_MANAGER, 0x0D00 + k);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EBV_MANAGER, 0x1181);
    Meter::create(EPU_MANAGER, 0x1200);
    for (uint16_t k = 0; k < 4; ++k) ASSERT_EQ(Meter::write_float(NUMBER + k, 0.0f), 1);
  }
  // DSE instance i created, set up and linked (offline).
  static void make(uint16_t i, const Config& s, std::initializer_list<uint16_t> links) {
    const uint16_t module = DSE1 + i;
    Call exists;
    if (exists.run(module, VYN_READ_CLASS) != 1) Meter::create(DSE_MANAGER_HANDLE, module);
    ASSERT_EQ(Meter::state(module, 0), "");
    auto text = [&](DseSetup k, const char* t) { ASSERT_EQ(Meter::write_text(setup_handle(i, k), t), 1) << t; };
    auto number = [&](DseSetup k, float v) { ASSERT_EQ(Meter::write_float(setup_handle(i, k), v), 1) << k; };
    number(DSE_BASE_POINT, static_cast<float>(s.base));
    text(DSE_STATIC_OBJ, s.type);
    text(DSE_EVENT_OBJ, s.events ? "Enable Event Objects" : "Disable Event Objects");
    number(DSE_DEADBAND, static_cast<float>(s.deadband));
    text(DSE_FROZ_STA_OBJ, s.frozen_statics ? "Enable Frozen Static Objects" : "Disable Frozen Static Objects");
    text(DSE_FROZ_EVT_OBJ, s.frozen_events ? "Enable Frozen Event Objects" : "Disable Frozen Event Objects");
    text(DSE_EVENT_CLASS, s.event_class);
    text(DSE_SCALING, s.scaling ? "ON" : "OFF");
    number(DSE_VYN_ZERO, s.vyn_zero);
    number(DSE_VYN_FULL, s.vyn_full);
    number(DSE_DNP_ZERO, s.dnp_zero);
    number(DSE_DNP_FULL, s.dnp_full);
    Meter::link(module, links);
  }
  std::vector<dnptest::Call> calls(const char* name) const { return engine_.calls(name); }
  static int32_t capacity(int port, DsoCapacity k) {
    return AnyData_CastTo_INT32(&DSO_Capacity[port][static_cast<std::size_t>(k)]);
  }

  dnptest::Engine engine_;
  Meter meter_;
};

TEST_F(Export, OnlineChecksInTheirOrder) {
  const Config counter{.type = "Binary Counter"};
  const Config analog{.type = "Analog Input"};
  const struct {
    Config setup;
    std::initializer_list<uint16_t> links;
    const char* refusal;
    // clang-format off
  } cases[] = {
      {{}, {0, 0, 0, 0, 0}, "at least one Source input must be linked"},
      {{.frozen_events = true}, {0, SWITCH, 0, 0, 0},
       "Frozen events and Frozen statics cannot be enabled for a Binary Input static type."},
      {{}, {SWITCH, 0, 0, 0, FREEZE_PULSE}, "Freeze input cannot be linked for a Binary Input static type."},
      {{}, {SWITCH, NUMBER, 0, 0, 0},
       "Source input links must be to Boolean registers for a Binary Input static type."},
      {{.scaling = true}, {SWITCH, 0, 0, 0, 0}, "Scaling cannot be enabled for a Binary Input static type."},
      {{}, {SWITCH, SWITCH + 1, 0, 0, 0}, nullptr},
      {counter, {NUMBER, 0, 0, 0, FREEZE_PULSE},
       "Frozen Static or Frozen Events must be enabled when the Freeze input is linked"},
      {{.type = "Binary Counter", .frozen_statics = true}, {NUMBER, 0, 0, 0, FREEZE_PULSE}, nullptr},
      {analog, {NUMBER, SWITCH, 0, 0, 0},
       "Source input links must be to numeric registers for Analog Input and Counter static types."},
      {{.type = "Analog Input", .events = true}, {NUMBER, 0, 0, 0, 0},
       "Deadband must be non-zero when Event Objects are enabled"},
      {{.type = "Analog Input", .events = true, .deadband = 1}, {NUMBER, 0, 0, 0, 0}, nullptr},
      {{.type = "Binary Counter", .dnp_zero = -1.0f}, {NUMBER, 0, 0, 0, 0},
       "DNPZero setting must be >= 0 for binary counters"},
      {{.type = "Binary Counter", .dnp_zero = -0.5f}, {NUMBER, 0, 0, 0, 0}, nullptr},  // its integer part is 0
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal == nullptr ? "(accepted)" : c.refusal);
    make(0, c.setup, c.links);
    EXPECT_EQ(Meter::state(DSE1, 1), c.refusal == nullptr ? "" : c.refusal);
    Call state;
    ASSERT_EQ(state.run(DSE1, VYN_READ_STATE), 1);
    EXPECT_EQ(state.reply_u32(), c.refusal == nullptr ? 1u : 0u);
  }
}

TEST_F(Export, PointsCountedAndOverlappingOverTheOnlineInstances) {
  // The same point of another static type may be online; of the same, not.
  make(0, {.type = "Analog Input"}, {NUMBER, 0, 0, 0, 0});
  Meter::online(DSE1);
  make(1, {}, {SWITCH, 0, 0, 0, 0});
  Meter::online(DSE1 + 1);
  make(2, {.base = 0, .type = "Analog Input"}, {0, 0, 0, NUMBER, 0});  // point 3: free
  Meter::online(DSE1 + 2);
  make(3, {.base = 2, .type = "Analog Input"}, {0, NUMBER, 0, 0, 0});  // point 3 again
  EXPECT_EQ(Meter::state(DSE1 + 3, 1), "One or more DNP points overlap with other DSE modules.");
  Meter::offline(DSE1 + 2);
  EXPECT_EQ(Meter::state(DSE1 + 3, 1), "");

  // 100 points in all: 3 online, 24 more instances of four (the later ones
  // in the setups' second and third handle runs) fill 99.
  for (uint16_t i = 4; i < 28; ++i) {
    make(i, {.base = 4u * i, .type = "Binary Counter"}, {NUMBER, NUMBER + 1, NUMBER + 2, NUMBER + 3, 0});
    Meter::online(DSE1 + i);
  }
  make(28, {.base = 200, .type = "Binary Counter"}, {NUMBER, NUMBER + 1, 0, 0, 0});
  EXPECT_EQ(Meter::state(DSE1 + 28, 1), "Too many DNP points configured in DSE modules.");
  make(28, {.base = 200, .type = "Binary Counter"}, {NUMBER, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(DSE1 + 28, 1), "");
  EXPECT_EQ(calls("addExportPnt").size(), 101u);  // instance 3 went online once before
}

TEST_F(Export, ThePointsInTheEngineDatabase) {
  make(17, {.base = 40, .type = "Binary Counter", .frozen_events = true, .event_class = "Class 3"},
       {0, NUMBER, 0, NUMBER + 1, 0});
  Meter::online(DSE1 + 17);
  const auto added = calls("addExportPnt");
  ASSERT_EQ(added.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(added[n].port, 17);                                 // the instance
    EXPECT_EQ(added[n].point, 41u + 2 * n);                       // base + source
    EXPECT_EQ(added[n].value, 1u + 2 * n);                        // the source index
    EXPECT_EQ(added[n].extra, (std::array<int, 4>{1, 2, 0, 1}));  // counter, class 3, statics off, events on
  }
  // Register names: the prefix and the instance number from 1; the second
  // runs of the setups hold instances 17 to 25.
  for (const auto& [reg, name] :
       {std::pair<uint16_t, const char*>{0x7E87, "DSE18 StaticObj"}, {0x31E7, "DSE18 Freeze Complete"}}) {
    Call c;
    ASSERT_EQ(c.run(DSE1 + 17, VYN_INT_REGISTER_NAME, reg), 1) << name;
    EXPECT_EQ(c.reply_text(), name);
  }
  engine_.clear();
  DSE_PowerUp_Init();  // the online ones again
  EXPECT_EQ(calls("addExportPnt").size(), 2u);
  Meter::offline(DSE1 + 17);
  ASSERT_EQ(calls("deleteExportPntsOwnedByModule").size(), 1u);
  Call destroy;
  ASSERT_EQ(destroy.run(DSE1 + 17, VYN_INT_DESTROY, 0), 1);
  EXPECT_EQ(calls("deleteExportPntsOwnedByModule").size(), 2u);
}

// The values the engine reads: scaled, counters rounded, and the flags.
TEST_F(Export, ValuesTheEngineReads) {
  const Config scaled{.scaling = true, .vyn_zero = 0, .vyn_full = 100, .dnp_zero = 0, .dnp_full = 32767};
  Config analog = scaled, counter = scaled;
  analog.type = "Analog Input";
  counter.type = "Binary Counter";
  make(0, analog, {NUMBER, 0, 0, 0, 0});
  make(1, counter, {NUMBER, 0, 0, 0, 0});
  const struct {
    float source;
    double analog;
    uint32_t counter;
  } cases[] = {{50, 16383.5, 16384}, {150, 32767, 32767}, {-5, 0, 0}, {100, 32767, 32767}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(Meter::write_float(NUMBER, c.source), 1);
    const auto a = engine_.read_point(0, 0, DSE_ANALOG_INPUT);
    EXPECT_EQ(a.ok, 1);
    EXPECT_EQ(a.value.kind, DNP_POINT_KIND_FLOAT64);
    EXPECT_DOUBLE_EQ(a.value.value.f64, c.analog);
    EXPECT_EQ(a.flags, DSE_FLAG_ONLINE);
    const auto n = engine_.read_point(1, 0, DSE_BINARY_COUNTER);
    EXPECT_EQ(n.value.kind, DNP_POINT_KIND_UINT32);
    EXPECT_EQ(n.value.value.u32, c.counter);
  }
  // An analog value asked for as a count is held in the count's range.
  ASSERT_EQ(Meter::write_float(NUMBER, 150), 1);
  EXPECT_EQ(engine_.read_point(0, 0, DSE_BINARY_COUNTER).value.value.u32, 32767u);
  make(2, {.type = "Analog Input"}, {NUMBER, 0, 0, 0, 0});
  for (const auto& [source, count] : {std::pair{-5.0f, 0u}, std::pair{1e10f, 0xFFFFFFFFu}}) {
    ASSERT_EQ(Meter::write_float(NUMBER, source), 1);
    EXPECT_EQ(engine_.read_point(2, 0, DSE_BINARY_COUNTER).value.value.u32, count) << source;
  }
  // A range of width 0 gives DNPZero; without scaling the value itself.
  make(0, {.type = "Analog Input", .scaling = true, .vyn_zero = 10, .vyn_full = 10, .dnp_zero = 5, .dnp_full = 9},
       {NUMBER, 0, 0, 0, 0});
  ASSERT_EQ(Meter::write_float(NUMBER, 10), 1);
  EXPECT_EQ(engine_.read_point(0, 0, DSE_ANALOG_INPUT).value.value.f64, 5.0);
  make(1, {.type = "Binary Counter"}, {NUMBER, 0, 0, 0, 0});
  ASSERT_EQ(Meter::write_float(NUMBER, 12.5f), 1);
  EXPECT_EQ(engine_.read_point(1, 0, DSE_BINARY_COUNTER).value.value.u32, 13u);

  // A not-available or unlinked source: none, value 0, flags 0.
  ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
  const auto na = engine_.read_point(1, 0, DSE_BINARY_COUNTER);
  EXPECT_EQ(na.ok, 0);
  EXPECT_EQ(na.flags, 0);
  EXPECT_EQ(na.value.value.u32, 0u);
  EXPECT_EQ(engine_.read_point(1, 1, DSE_BINARY_COUNTER).ok, 0);
  EXPECT_EQ(engine_.read_point(100, 0, DSE_BINARY_COUNTER).ok, 0);

  // Binary inputs carry their state in bit 7.
  make(2, {}, {SWITCH, 0, 0, 0, 0});
  for (uint32_t on : {1u, 0u}) {
    ASSERT_EQ(Meter::write_bool(SWITCH, on), 1);
    const auto b = engine_.read_point(2, 0, DSE_BINARY_INPUT);
    EXPECT_EQ(b.ok, 1);
    EXPECT_EQ(b.flags, on ? 0x81 : 0x01);
    EXPECT_EQ(b.value.value.u32, on);
  }

  // A source marked for communication loss whose owner does not answer
  // for its status is not available.
  make(3, {.type = "Analog Input"}, {NUMBER + 1, 0, 0, 0, 0});
  DSE_commLossHandleType[3] = 1;
  EXPECT_EQ(engine_.read_point(3, 0, DSE_ANALOG_INPUT).ok, 0);
  EXPECT_EQ(DSE_getInputParentHandle(3, 0), 0x0D01);
  DSE_commLossHandleType[3] = 0;
}

// A counter with dead-band 10 rising by 9 a step reports when the difference
// to the last reported value reaches 10, on each of the three ports.
TEST_F(Export, CounterChangeEventsBeyondTheDeadband) {
  make(0, {.base = 7, .type = "Binary Counter", .events = true, .deadband = 10}, {NUMBER, 0, 0, 0, 0});
  Meter::online(DSE1);
  std::vector<uint32_t> reported;
  for (float v = 0; v <= 63; v += 9) {
    ASSERT_EQ(Meter::write_float(NUMBER, v), 1);
    meter_.pass();
  }
  const auto events = calls("addBinCntrEvent");
  ASSERT_EQ(events.size(), 9u);  // 18, 36 and 54, three ports each
  for (std::size_t n = 0; n < events.size(); ++n) {
    EXPECT_EQ(events[n].port, static_cast<int>(n % 3));
    EXPECT_EQ(events[n].point, 7u);
    EXPECT_EQ(events[n].value, 18u * (n / 3 + 1));
    EXPECT_EQ(events[n].flags, DSE_FLAG_ONLINE);
    EXPECT_EQ(events[n].seconds, meter_.now() - 5 + 2 * (n / 3));
  }
  for (int p = 0; p < 3; ++p) EXPECT_EQ(capacity(p, DsoCapacity::CounterChange), 22) << p;
  // A flag change reports whatever the value.
  ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
  meter_.pass();
  ASSERT_EQ(calls("addBinCntrEvent").size(), 12u);
  EXPECT_EQ(calls("addBinCntrEvent").back().flags, 0);
}

TEST_F(Export, AnalogAndBinaryChangesUseTheirCapacitiesDownToZero) {
  make(0, {.type = "Analog Input", .events = true, .deadband = 2}, {NUMBER, 0, 0, 0, 0});
  Meter::online(DSE1);
  for (float v : {10.0f, 11.0f, 12.5f, 11.0f, 10.4f, 10.4f}) {
    ASSERT_EQ(Meter::write_float(NUMBER, v), 1);
    meter_.pass();
  }
  std::vector<double> values;
  for (const dnptest::Call& c : calls("addAnlgInputEvent"))
    if (c.port == 0) values.push_back(c.f64);
  EXPECT_EQ(values, (std::vector<double>{12.5, static_cast<double>(10.4f)}));
  EXPECT_EQ(capacity(2, DsoCapacity::AnalogChange), 48);

  make(1, {.base = 3, .events = true}, {SWITCH, 0, 0, 0, 0});
  Meter::online(DSE1 + 1);
  for (int n = 0; n < 30; ++n) {
    ASSERT_EQ(Meter::write_bool(SWITCH, n % 2), 1);
    meter_.pass();
  }
  const auto binary = calls("addBinInputEvent");
  ASSERT_EQ(binary.size(), 3u * 29);  // the first state only remembered
  EXPECT_EQ(binary[0].flags, 0x81);
  EXPECT_EQ(binary[3].flags, 0x01);
  EXPECT_EQ(binary[0].point, 3u);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(capacity(p, DsoCapacity::BinaryInput), 0) << p;
}

// A Freeze pulse on a counter freezes every linked source for every port
// and pulses Freeze Complete once; an analog input freezes its value.
TEST_F(Export, AFreezePulse) {
  make(0, {.base = 10, .type = "Binary Counter", .frozen_events = true}, {NUMBER, 0, NUMBER + 1, 0, FREEZE_PULSE});
  Meter::online(DSE1);
  ASSERT_EQ(Meter::write_float(NUMBER, 41.6f), 1);
  ASSERT_EQ(Meter::write_float(NUMBER + 1, 7.0f), 1);
  meter_.pass();
  EXPECT_TRUE(calls("addFrzBinCntrEvent").empty());
  ASSERT_EQ(Meter::pulse(FREEZE_PULSE), 1);
  meter_.pass();
  const auto frozen = calls("addFrzBinCntrEvent");
  ASSERT_EQ(frozen.size(), 6u);
  EXPECT_EQ(frozen[0].point, 10u);
  EXPECT_EQ(frozen[0].value, 42u);
  EXPECT_EQ(frozen[3].point, 12u);
  EXPECT_EQ(frozen[3].value, 7u);
  EXPECT_TRUE(calls("freezeBinCounter").empty());  // frozen statics off
  EXPECT_EQ(modkit::count(DSE_FreezeComplete[0]), 1);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(capacity(p, DsoCapacity::FrozenCounter), 23) << p;
  meter_.pass();
  EXPECT_EQ(calls("addFrzBinCntrEvent").size(), 6u);

  make(1, {.base = 10, .type = "Analog Input", .frozen_statics = true}, {0, 0, 0, NUMBER, FREEZE_PULSE});
  Meter::online(DSE1 + 1);
  meter_.pass();
  ASSERT_EQ(Meter::pulse(FREEZE_PULSE), 1);
  meter_.pass();
  const auto statics = calls("freezeAnalogInput");
  ASSERT_EQ(statics.size(), 3u);
  EXPECT_EQ(statics[2].port, 2);
  EXPECT_EQ(statics[2].point, 13u);
  EXPECT_DOUBLE_EQ(statics[2].f64, static_cast<double>(41.6f));
  EXPECT_TRUE(calls("addFrzAnlgInputEvent").empty());
  EXPECT_EQ(calls("addFrzBinCntrEvent").size(), 12u);
  EXPECT_EQ(modkit::count(DSE_FreezeComplete[1]), 1);
}

// The engine's freeze commands and point reads arrive from its task while
// the module-execution passes run in another thread: each command is taken
// by exactly one step.
TEST_F(Export, FreezeCommandsFromTheEngineDuringThePasses) {
  make(0, {.type = "Binary Counter", .frozen_statics = true, .frozen_events = true},
       {NUMBER, NUMBER + 1, NUMBER + 2, NUMBER + 3, 0});
  Meter::online(DSE1);
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread modules([&] {
    while (!stop.load()) {
      meter_.pass();
      passes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  for (int p = 0; p < 3; ++p)
    for (uint16_t k = 0; k < 4; ++k) {
      engine_.freeze(0, k, p);
      EXPECT_EQ(engine_.read_point(0, k, DSE_BINARY_COUNTER).ok, 1);
    }
  engine_.freeze(0, 0, 3);    // no such port
  engine_.freeze(0, 4, 0);    // no such source
  engine_.freeze(100, 0, 0);  // no such instance
  const int seen = passes.load();
  while (passes.load() < seen + 2) std::this_thread::yield();  // a step after the last command
  stop.store(true);
  modules.join();
  EXPECT_EQ(calls("freezeBinCounter").size(), 12u);
  EXPECT_EQ(calls("addFrzBinCntrEvent").size(), 12u);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(capacity(p, DsoCapacity::FrozenCounter), 21) << p;

  // With freezing off the commands are not taken.
  make(1, {.base = 10, .type = "Binary Counter"}, {NUMBER, 0, 0, 0, 0});
  Meter::online(DSE1 + 1);
  engine_.freeze(1, 0, 0);
  EXPECT_EQ(freezeCmdStatus[1], 0);
}

}  // namespace
