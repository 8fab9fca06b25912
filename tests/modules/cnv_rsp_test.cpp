// The Convert and Relative Setpoint modules on one-second passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/cnv.h"
#include "modules/rsp.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t CNV_MANAGER = 0xA3, RSP_MANAGER = 0xA7;
constexpr uint16_t ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90;
constexpr uint16_t CNV1 = 0x1900, CNV1_NA_CONVERSION = 0x8C81;
constexpr uint16_t RSP1 = 0x1B00;
constexpr uint16_t RSP1_EVAL_MODE = 0x7BA1, RSP1_OVER_PICKUP = 0x73F6, RSP1_OVER_DROPOUT = 0x7400;
constexpr uint16_t RSP1_UNDER_PICKUP = 0x740A, RSP1_UNDER_DROPOUT = 0x7414, RSP1_SUS_ON = 0x741E;
constexpr uint16_t RSP1_SUS_OFF = 0x7428, RSP1_EVPRI = 0x7432, RSP1_STATUS = 0x61DD;
constexpr uint16_t NUMBER = 0x5ADC, NOMINAL = 0x5ADD;  // Ext Num 1 and 2
constexpr uint16_t SWITCH = 0x608F, ENABLE = 0x6090;   // Ext Bool 1 and 2

class Modules : public ::testing::Test {
 protected:
  // Enable is written to 1 here because the tests link it as a module input. The source registers
  // must exist before the tests write to them or link them.
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    Meter::create(ENV_MANAGER, 0x0D01);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EBV_MANAGER, 0x1181);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  }
  Meter meter_;
};

enum Source { VALUE, NA, OFF };  // the source written, made not available, or Enable off

struct ConvertStep {
  Source source;
  float value;
  bool numeric_available;
  double numeric;
  uint32_t boolean;
  uint16_t on, off;  // pulse counts so far
};

// Pulses follow changes between zero and non-zero of a whole-number copy of the source. The first
// value after going online, after Enable returns or after the source returns sets the starting
// point and gives no pulse. The steps share one module, so each row depends on the rows before it.
TEST_F(Modules, ConvertNumericSource) {
  Meter::create(CNV_MANAGER, CNV1);
  EXPECT_EQ(Meter::state(CNV1, 1), "Convert Module Setup Error: Source Input Must Be Linked");
  Meter::link(CNV1, {NUMBER, ENABLE});
  Meter::online(CNV1);
  EXPECT_FALSE(modkit::available(CNV_Numeric_Out[0]));
  // clang-format off
  const ConvertStep steps[] = {
      {VALUE, 0.3f, true, 0.3f, 1, 0, 0},   // the first value: no pulse
      {VALUE, 0.0f, true, 0.0, 0, 0, 1},
      {VALUE, 0.3f, true, 0.3f, 1, 1, 1},   // counts as 1
      {VALUE, -0.5f, true, -0.5, 1, 1, 1},  // counts as -1: still non-zero
      {VALUE, 2.9f, true, 2.9f, 1, 1, 1},
      {OFF, 0.0f, false, 0, 0, 1, 1},
      {VALUE, 0.0f, true, 0.0, 0, 1, 1},    // re-enabled: the first value again
      {NA, 0.0f, false, 0, 0, 1, 1},        // "None": not available
      {VALUE, 5.0f, true, 5.0, 1, 1, 1},    // first value after it
  };
  // clang-format on
  for (const ConvertStep& s : steps) {
    SCOPED_TRACE(s.value);
    ASSERT_EQ(Meter::write_bool(ENABLE, s.source == OFF ? 0 : 1), 1);
    if (s.source == NA) {
      // The source becomes not available while Enable stays 1, which keeps this case apart from
      // the OFF rows.
      ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
    } else {
      ASSERT_EQ(Meter::write_float(NUMBER, s.value), 1);
    }
    meter_.pass();
    EXPECT_EQ(modkit::available(CNV_Numeric_Out[0]), s.numeric_available);
    // Boolean_Out is compared just when the numeric output is available, so the boolean value in
    // the OFF and NA rows is a filler.
    if (s.numeric_available) {
      EXPECT_EQ(CNV_Numeric_Out[0].type, ADT_FLOAT);  // the source's own value
      EXPECT_EQ(modkit::number(CNV_Numeric_Out[0]), s.numeric);
      EXPECT_EQ(CNV_Boolean_Out[0].v.u32, s.boolean);
    }
    // The counts are checked in the unavailable rows too: losing the source or Enable after a
    // non-zero value must not add an off pulse.
    EXPECT_EQ(modkit::count(CNV_On_Pulse[0]), s.on);
    EXPECT_EQ(modkit::count(CNV_Off_Pulse[0]), s.off);
  }
  EXPECT_EQ(CNV_Internal[0].last_numeric, 5);
  ASSERT_EQ(Meter::write_float(NUMBER, 2.9f), 1);
  meter_.pass();
  // The fraction is cut off, not rounded: 2.9 is kept as 2. Values between -1 and 1 other than 0
  // are the exception, as 0.3 would otherwise look like zero and give no pulse.
  EXPECT_EQ(CNV_Internal[0].last_numeric, 2);

  // "Convert to 1": a source that goes away reads 1 (and pulses on after 0).
  Meter::offline(CNV1);
  ASSERT_EQ(Meter::write_text(CNV1_NA_CONVERSION, "Convert to 1"), 1);
  // The 0 in the next pass is the first value after going online and sets the starting point, so
  // the substituted 1 is a change from zero.
  Meter::online(CNV1);
  ASSERT_EQ(Meter::write_float(NUMBER, 0.0f), 1);
  meter_.pass();
  ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
  meter_.pass();
  // The substituted 1 is an integer, while an available numeric source keeps its own float type.
  EXPECT_EQ(CNV_Numeric_Out[0].type, ADT_INT32);
  EXPECT_EQ(modkit::number(CNV_Numeric_Out[0]), 1);
  EXPECT_EQ(CNV_Boolean_Out[0].v.u32, 1u);
  // The on count was 1 before the module went offline and is kept through it, so one more pulse
  // makes 2.
  EXPECT_EQ(modkit::count(CNV_On_Pulse[0]), 2);
}

TEST_F(Modules, ConvertBooleanSourceAfterRelink) {
  Meter::create(CNV_MANAGER, CNV1);
  Meter::link(CNV1, {NUMBER, ENABLE});
  Meter::online(CNV1);
  EXPECT_EQ(CNV_Internal[0].source_type, CNV_SOURCE_NUMERIC);
  Meter::offline(CNV1);
  Meter::link(CNV1, {SWITCH, ENABLE});
  // The source type is worked out again on going online; a type kept from the first link would
  // treat the switch as a number.
  Meter::online(CNV1);
  EXPECT_EQ(CNV_Internal[0].source_type, CNV_SOURCE_BOOLEAN);
  for (uint32_t on : {1u, 0u, 1u}) {
    ASSERT_EQ(Meter::write_bool(SWITCH, on), 1);
    meter_.pass();
    EXPECT_EQ(CNV_Numeric_Out[0].type, ADT_INT32);
    EXPECT_EQ(modkit::number(CNV_Numeric_Out[0]), on);
    EXPECT_EQ(CNV_Boolean_Out[0].v.u32, on);
  }
  // Of the values 1, 0, 1 the first is silent, the second gives the off pulse and the third the on
  // pulse.
  EXPECT_EQ(modkit::count(CNV_On_Pulse[0]), 1);
  EXPECT_EQ(modkit::count(CNV_Off_Pulse[0]), 1);
}

class RelativeSetpoint : public Modules {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it creates the register that NOMINAL writes to. With
    // a nominal of 120, a "Value" limit of 10 means levels of 130 and 110.
    Modules::SetUp();
    Meter::create(RSP_MANAGER, RSP1);
    ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
  }
  struct Setup {
    const char* mode = "Percentage";
    float over_pickup = 0, over_dropout = 0, under_pickup = 0, under_dropout = 0;
    uint32_t sus_on = 0, sus_off = 0, priority = 128;
  };
  // Every setting is written on each call, including those left at their defaults, so limits from
  // an earlier case cannot linger. Linking and going online come last, when the settings are in
  // place.
  static void setup(const Setup& s) {
    ASSERT_EQ(Meter::write_text(RSP1_EVAL_MODE, s.mode), 1);
    ASSERT_EQ(Meter::write_float(RSP1_OVER_PICKUP, s.over_pickup), 1);
    ASSERT_EQ(Meter::write_float(RSP1_OVER_DROPOUT, s.over_dropout), 1);
    ASSERT_EQ(Meter::write_float(RSP1_UNDER_PICKUP, s.under_pickup), 1);
    ASSERT_EQ(Meter::write_float(RSP1_UNDER_DROPOUT, s.under_dropout), 1);
    ASSERT_EQ(Meter::write_u32(RSP1_SUS_ON, s.sus_on), 1);
    ASSERT_EQ(Meter::write_u32(RSP1_SUS_OFF, s.sus_off), 1);
    ASSERT_EQ(Meter::write_u32(RSP1_EVPRI, s.priority), 1);
    Meter::link(RSP1, {NUMBER, NOMINAL, ENABLE});
    Meter::online(RSP1);
  }
  // "Status Over Under" after one pass with the source at v: 1, 0 or "-".
  std::string step(float v) {
    // EXPECT_EQ is used because ASSERT_EQ cannot appear in a function that returns a value.
    EXPECT_EQ(Meter::write_float(NUMBER, v), 1);
    meter_.pass();
    return outputs();
  }
  static std::string outputs() {
    std::string out;
    // The order fixes how results read: "101" is on through the under side, "110" on through the
    // over side, and "---" means no output is available.
    for (const AnyData* cell : {&RSP_Status[0], &RSP_Over[0], &RSP_Under[0]})
      out += modkit::available(*cell) ? (cell->v.u32 != 0 ? '1' : '0') : '-';
    return out;
  }
  // The module's events since `from`: "priority/state".
  std::vector<std::string> events(std::size_t from) const {
    // Callers take the size of the log as `from` after setup, so events from setting up and going
    // online are not compared. Events of other modules are left out by their effect handle.
    std::vector<std::string> out;
    const auto logged = meter_.events();
    for (std::size_t k = from; k < logged.size(); ++k)
      if (logged[k].effect_handle == RSP1_STATUS || logged[k].effect_handle == RSP1)
        out.push_back(std::to_string(logged[k].priority) + "/" + std::to_string(logged[k].state));
    return out;
  }
};

TEST_F(RelativeSetpoint, OnlineChecks) {
  EXPECT_EQ(Meter::state(RSP1, 1), "RSP Setup Error: Source Input Must Be Linked");
  // The inputs go in the order source, nominal, Enable. The source is linked now, so the check
  // gets as far as the nominal input.
  Meter::link(RSP1, {NUMBER, 0, ENABLE});
  EXPECT_EQ(Meter::state(RSP1, 1), "RSP Setup Error: Nominal Input Must Be Linked");
}

TEST_F(RelativeSetpoint, UnderPercentagePickupAndDropout) {
  // Percentages are taken from the nominal 120. Under pickup is 120 - 80% = 24 and must be passed,
  // so 24 stays off and 23.9 turns on. Under dropout is 120 - 10% = 108, where 108 still holds and
  // 108.1 releases. The over levels at 240 are out of reach here.
  setup({.over_pickup = 100, .over_dropout = 100, .under_pickup = 80, .under_dropout = 10});
  const std::size_t from = meter_.events().size();
  struct Case {
    float v;
    const char* outputs;
  };
  for (const Case k : {Case{100, "000"}, Case{24, "000"}, Case{23.9f, "101"}, Case{60, "101"}, Case{108, "101"},
                       Case{108.1f, "000"}}) {
    SCOPED_TRACE(k.v);
    EXPECT_EQ(step(k.v), k.outputs);
  }
  EXPECT_EQ(modkit::count(RSP_Trigger[0]), 1);
  // On with priority 128, then the extreme (25) and off.
  EXPECT_EQ(events(from), (std::vector<std::string>{"128/1", "25/0", "128/2"}));
}

TEST_F(RelativeSetpoint, CrossingSidesWhileOn) {
  // The levels are 130 and 125 on the over side, 110 and 115 on the under side. A value of 105 is
  // past the over dropout but also past the under pickup, so the status never drops and the
  // trigger count stays at 1.
  setup({.mode = "Value", .over_pickup = 10, .over_dropout = 5, .under_pickup = 10, .under_dropout = 5});
  EXPECT_EQ(step(131), "110");
  EXPECT_EQ(step(126), "110");  // at or above the over dropout level
  EXPECT_EQ(step(105), "101");  // over to under: still on
  EXPECT_EQ(step(120), "000");
  EXPECT_EQ(modkit::count(RSP_Trigger[0]), 1);
}

TEST_F(RelativeSetpoint, PickupDelayThatDoesNotLast) {
  setup({.mode = "Value", .over_pickup = 10, .over_dropout = 5, .sus_on = 30});
  const std::size_t from = meter_.events().size();
  EXPECT_EQ(step(120), "000");
  // Twenty seconds beyond 130 are not enough for the 30-second delay. The return to 120 must
  // discard them, or the second attempt would turn on too early.
  for (int s = 0; s < 20; ++s) EXPECT_EQ(step(140), "000");
  EXPECT_EQ(RSP_Internal[0].state, RSP_PICKUP_DELAY);
  EXPECT_EQ(step(120), "000");
  EXPECT_EQ(RSP_Internal[0].state, RSP_OFF);
  EXPECT_TRUE(events(from).empty());
  // One that lasts 30 s turns on with the largest value seen.
  for (int s = 0; s < 30; ++s) step(s == 10 ? 150.0f : 140.0f);
  // The first 140 of the loop starts the delay, so the thirty-first pass is the one 30 s later
  // that turns the status on.
  EXPECT_EQ(step(140), "110");
  const std::vector<EventRecord> logged = meter_.events();
  ASSERT_FALSE(logged.empty());
  // The on event carries the 150 seen during the delay, not the 140 present when the delay ended.
  EXPECT_EQ(modkit::number(logged.back().cause_value), 150.0);
}

TEST_F(RelativeSetpoint, SourceNotAvailable) {
  struct Case {
    uint32_t priority;
    float before;
    std::vector<std::string> events;  // when the source goes away
  };
  const Case cases[] = {
      {128, 120, {"25/0"}},   // off: information
      {128, 140, {"128/2"}},  // on: the alarm ends
      {0, 140, {"25/0"}},     // EvPriority 0: only this event
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.priority);
    // From the second case on, the module is still online from the case before and has to leave
    // that state before it is set up again.
    if (RSP_State[0] != 0) Meter::offline(RSP1);
    setup({.mode = "Value", .over_pickup = 10, .over_dropout = 5, .priority = k.priority});
    step(k.before);
    // Taken after the step, so the on event of the 140 cases is not part of the comparison.
    const std::size_t from = meter_.events().size();
    ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
    meter_.pass();
    EXPECT_EQ(outputs(), "---");
    EXPECT_EQ(events(from), k.events);
    meter_.pass();  // nothing more while it stays away
    EXPECT_EQ(events(from), k.events);
    EXPECT_EQ(step(120), "000");  // back: from false again
  }
}

TEST_F(RelativeSetpoint, NoEventsAtPriorityZero) {
  setup({.mode = "Value", .over_pickup = 10, .over_dropout = 5, .under_pickup = 10, .under_dropout = 5, .priority = 0});
  const std::size_t from = meter_.events().size();
  EXPECT_EQ(step(140), "110");
  EXPECT_EQ(step(120), "000");
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  // Disabling makes the outputs unavailable as a lost source does, but logs nothing, whereas a
  // lost source logs an event even at priority 0.
  EXPECT_EQ(step(140), "---");
  EXPECT_TRUE(events(from).empty());
}

TEST_F(RelativeSetpoint, DropoutDelayKeepsTheValueClosestToNominal) {
  // The over dropout level is 125, so 122 starts the 3-second delay and 124 ends it three passes
  // later. The values between move both ways, so the event must carry the closest to 120, which is
  // 121, and not the first or last.
  setup({.mode = "Value", .over_pickup = 10, .over_dropout = 5, .sus_off = 3});
  EXPECT_EQ(step(140), "110");
  EXPECT_EQ(step(122), "110");  // dropout delay starts
  EXPECT_EQ(RSP_Internal[0].state, RSP_DROPOUT_DELAY);
  EXPECT_EQ(step(121), "110");
  EXPECT_EQ(step(123), "110");
  EXPECT_EQ(step(124), "000");  // 3 s on: off with the closest value
  const std::vector<EventRecord> logged = meter_.events();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().state, 2);
  EXPECT_EQ(modkit::number(logged.back().cause_value), 121.0);
}

}  // namespace
