// The Setpoint module on one-second passes: limits, modes, delays, boolean
// sources, the alarm and extreme events and the event limit.
#include "modules/set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t SET_MANAGER = 0x8C;
constexpr uint16_t ENV_MANAGER = 0x8F;
constexpr uint16_t EBV_MANAGER = 0x90;
constexpr uint16_t SP1 = 0x0680;
constexpr uint16_t SP1_HIGH = 0x7124, SP1_LOW = 0x713C, SP1_ON_DELAY = 0x7154, SP1_OFF_DELAY = 0x716C;
constexpr uint16_t SP1_INPUT_MODE = 0x78E8, SP1_EVAL_MODE = 0x7900, SP1_EVPRI = 0x7184;
constexpr uint16_t SP1_STATUS = 0x6063;
constexpr uint16_t NUMBER = 0x5ADC;  // Ext Num 1
constexpr uint16_t SWITCH = 0x608F;  // Ext Bool 1 (a boolean source)
constexpr uint16_t ENABLE = 0x6090;  // Ext Bool 2

enum St { OFF, ON, NA };

// gtest builds a new fixture for each test, so meter_ is in place before SetUp creates the modules
// in it. SetUp stops short of linking the Setpoint: a test first writes its limits and modes with
// setup(), then links the inputs and goes online.
class Setpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EBV_MANAGER, 0x1181);
    Meter::create(SET_MANAGER, SP1);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  }
  // The ASSERTs in here return from setup() only; a failed write marks the test as failed, but its
  // body goes on.
  static void setup(float high, float low, const char* input_mode = "Signed", const char* eval = "GreaterThan") {
    ASSERT_EQ(Meter::write_float(SP1_HIGH, high), 1);
    ASSERT_EQ(Meter::write_float(SP1_LOW, low), 1);
    ASSERT_EQ(Meter::write_text(SP1_INPUT_MODE, input_mode), 1);
    ASSERT_EQ(Meter::write_text(SP1_EVAL_MODE, eval), 1);
  }
  // Availability is looked at first, so a Status without a value reads as NA and is not mistaken
  // for OFF.
  static St status() {
    if (!modkit::available(SET_BVReg[0])) return NA;
    return SET_BVReg[0].v.u32 != 0 ? ON : OFF;
  }
  // The Source value, then one pass; the Status after it.
  St step(float source) {
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void.
    EXPECT_EQ(Meter::write_float(NUMBER, source), 1);
    meter_.pass();
    return status();
  }
  // The alarm and extreme events of the module since `from`: "state/priority".
  std::vector<std::string> alarms(std::size_t from) const {
    std::vector<std::string> out;
    const auto logged = meter_.events();
    for (std::size_t k = from; k < logged.size(); ++k) {
      const EventRecord& r = logged[k];
      // The effect handle sorts the events, and what matches no branch is left out. Priority 25
      // has to be tested before the cause: a threshold event at that priority is the extreme's,
      // even if its cause is NUMBER too.
      if (r.effect_handle == SP1_STATUS)
        out.push_back("alarm " + std::to_string(r.state) + "/" + std::to_string(r.priority));
      else if (r.effect_handle == SP1 || (r.effect_handle == 0x0B80 && r.priority == 25))
        out.push_back(r.effect_handle == SP1 ? "extreme" : "extreme threshold");
      else if (r.effect_handle == 0x0B80 && r.cause_handle == NUMBER)
        out.push_back("alarm threshold");
    }
    return out;
  }
  Meter meter_;
};

TEST_F(Setpoint, SignedLimitsWithoutDelays) {
  setup(63.0f, 62.9f);
  Meter::link(SP1, {NUMBER, ENABLE});
  Meter::online(SP1);
  EXPECT_EQ(status(), NA);
  struct Case {
    float source;
    St status;
  };
  // Both limits are strict. 63.0 does not exceed the high limit, 63.1 does; from then on 63.0 and
  // 62.9 hold the Status ON, as neither is below the low limit, and 62.8 releases it.
  for (const Case k : {Case{63.0f, OFF}, Case{63.1f, ON}, Case{63.0f, ON}, Case{62.9f, ON}, Case{62.8f, OFF}}) {
    SCOPED_TRACE(k.source);
    EXPECT_EQ(step(k.source), k.status);
  }
  EXPECT_EQ(modkit::count(SET_DTReg[0]), 1);
}

TEST_F(Setpoint, AbsoluteModesAndLessThan) {
  struct Case {
    const char* input_mode;
    const char* eval;
    std::vector<float> sources;
    std::vector<St> statuses;
  };
  // Under GreaterThan the absolute value 12 operates, 6 holds between the limits and 4 releases.
  // LessThan turns this round: below 5 operates, 9 holds, above 10 releases. The source -12 tells
  // the input modes apart: signed it is below 5, absolute it is above 10.
  const Case cases[] = {
      {"Absolute", "GreaterThan", {-12.0f, -6.0f, -4.0f}, {ON, ON, OFF}},
      {"Absolute", "LessThan", {-4.0f, -9.0f, -11.0f}, {ON, ON, OFF}},
      {"Signed", "LessThan", {-12.0f, 4.0f, 11.0f}, {ON, ON, OFF}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.input_mode << " " << k.eval);
    // From the second case on, the module is still online from the case before.
    if (SET_State[0] != 0) Meter::offline(SP1);
    setup(10.0f, 5.0f, k.input_mode, k.eval);
    Meter::link(SP1, {NUMBER, ENABLE});
    Meter::online(SP1);
    for (std::size_t s = 0; s < k.sources.size(); ++s) EXPECT_EQ(step(k.sources[s]), k.statuses[s]) << s;
  }
}

TEST_F(Setpoint, PickupDelayOfOneAndAHalfSeconds) {
  setup(10.0f, 5.0f);
  ASSERT_EQ(Meter::write_float(SP1_ON_DELAY, 1.5f), 1);
  Meter::link(SP1, {NUMBER, ENABLE});
  Meter::online(SP1);
  EXPECT_EQ(step(20.0f), OFF);  // the condition begins
  EXPECT_EQ(step(20.0f), OFF);  // 1000 ms
  EXPECT_EQ(step(20.0f), ON);   // 2000 ms
  // Disabled while a pickup is pending, enabled again with the old pending
  // time older than the delay: it operates at once.
  EXPECT_EQ(step(1.0f), OFF);
  EXPECT_EQ(step(20.0f), OFF);
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  EXPECT_EQ(step(20.0f), NA);
  meter_.passes(2);
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  // Fourth pass since the pickup began: one disabled pass, two more and this one make 4000 ms
  // against a delay of 1500 ms.
  meter_.pass();
  EXPECT_EQ(status(), ON);
}

TEST_F(Setpoint, BooleanSourceIgnoresTheLimits) {
  // As a number, a source of 1 would be below both limits and could never operate the Setpoint.
  setup(1000.0f, 900.0f);
  Meter::link(SP1, {SWITCH, ENABLE});
  Meter::online(SP1);
  for (const auto& [value, expected] : {std::pair{1u, ON}, std::pair{0u, OFF}, std::pair{1u, ON}}) {
    ASSERT_EQ(Meter::write_bool(SWITCH, value), 1);
    meter_.pass();
    EXPECT_EQ(status(), expected) << value;
  }
}

TEST_F(Setpoint, AlarmsExtremeAndSetupChanged) {
  setup(10.0f, 5.0f);
  ASSERT_EQ(Meter::write_u32(SP1_EVPRI, 40), 1);
  Meter::link(SP1, {NUMBER, ENABLE});
  Meter::online(SP1);
  // Taken once the module is online, so that events logged while setting up are not counted.
  const std::size_t start = meter_.events().size();
  step(11.0f);  // operates: alarm 1
  step(15.0f);  // the extreme
  step(12.0f);
  // The peak of 15 came one pass before the last. The extreme is logged only at the release but
  // carries the time of the peak, hence one second back from now.
  const TimeStamp extreme_time{meter_.now() - 1, 0};
  step(4.0f);  // releases: the extreme, then alarm 2
  EXPECT_EQ(alarms(start), (std::vector<std::string>{"alarm 1/40", "extreme", "alarm 2/40"}));
  const auto logged = meter_.events();
  // The release logs the extreme and then the alarm, so the extreme is the last event but one.
  const EventRecord& extreme = logged[logged.size() - 2];
  EXPECT_EQ(extreme.priority, 25);
  EXPECT_EQ(extreme.time.seconds, extreme_time.seconds);
  EXPECT_EQ(extreme.cause_handle, NUMBER);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&extreme.cause_value), 15.0f);
  EXPECT_EQ(comtest::event_text(extreme.effect_value), "Extreme");
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&logged.back().cause_value), 4.0f);  // the dropout extreme

  // Operated, then offline and online: "SetupChanged" with the Status not
  // available.
  step(11.0f);
  Meter::offline(SP1);
  // Counted after going offline, so the single new event expected below comes from going online.
  const std::size_t before = meter_.events().size();
  Meter::online(SP1);
  const auto after = meter_.events();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().state, 2);
  EXPECT_EQ(after.back().cause_handle, SP1);
  EXPECT_EQ(comtest::event_text(after.back().cause_value), "SetupChanged");
  EXPECT_EQ(after.back().effect_handle, SP1_STATUS);
  EXPECT_EQ(after.back().effect_value.type, ADT_EXCEPTION);
}

TEST_F(Setpoint, EvPriorityZeroLogsNothing) {
  setup(10.0f, 5.0f);
  ASSERT_EQ(Meter::write_u32(SP1_EVPRI, 0), 1);
  Meter::link(SP1, {NUMBER, ENABLE});
  Meter::online(SP1);
  const std::size_t start = meter_.events().size();
  EXPECT_EQ(step(11.0f), ON);
  EXPECT_EQ(step(4.0f), OFF);
  EXPECT_EQ(step(11.0f), ON);
  // Status is ON here, the situation that logs "SetupChanged" at another priority; with 0 that
  // event must be missing too.
  Meter::offline(SP1);
  Meter::online(SP1);
  EXPECT_EQ(alarms(start), std::vector<std::string>{});
  // Two changes from OFF to ON. Neither the release nor going offline and online adds to the
  // count.
  EXPECT_EQ(modkit::count(SET_DTReg[0]), 2);
}

// The events of the release come after those a Pulse Merge ahead of the
// Setpoint in the sequence wrote in the same second.
TEST_F(Setpoint, ExtremeBeforeTheAlarmUnderTheEventLimit) {
  Meter::create(0x91, 0x1200);  // Ext Pulse 1
  Meter::create(0x9D, 0x1280);  // Pulse Merge 1, logging every pulse
  ASSERT_EQ(Meter::write_text(0x7A3D, "Log On"), 1);
  Meter::link(0x1280, {0x68AE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Meter::online(0x1280);
  setup(10.0f, 5.0f);
  ASSERT_EQ(Meter::write_u32(SP1_EVPRI, 40), 1);
  Meter::link(SP1, {NUMBER, ENABLE});
  Meter::online(SP1);
  struct Case {
    int pulses;
    std::vector<std::string> logged;
  };
  // Each pulse takes one place in the second's events ahead of the Setpoint's two. After 69 the
  // extreme still fits and the alarm is replaced by the threshold event; after 70 the extreme is
  // replaced and the alarm is dropped; after 71 neither leaves a trace.
  const Case cases[] = {
      {69, {"extreme", "alarm threshold"}},
      {70, {"extreme threshold"}},
      {71, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pulses);
    // The pickup gets a pass of its own, so its alarm does not use up places in the second of the
    // release. The case before ended with a release, so the Setpoint starts from OFF.
    ASSERT_EQ(step(11.0f), ON);
    for (int p = 0; p < k.pulses; ++p) ASSERT_EQ(Meter::pulse(0x68AE), 1);
    const std::size_t before = meter_.events().size();
    ASSERT_EQ(step(4.0f), OFF);
    EXPECT_EQ(alarms(before), k.logged);
  }
}

}  // namespace
