// The Signal Limit Evaluation and Voltage Selection modules on one-second
// passes over External Numeric sources and the Power Meter's volts mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/pow.h"
#include "modules/sle.h"
#include "modules/vsl.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t SLE_MANAGER = 0xB7, VSL_MANAGER = 0xB6, ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t NUMBER[] = {0x5ADC, 0x5ADD, 0x5ADE, 0x5ADF, 0x5AE0, 0x5AE1, 0x5AE2, 0x5AE3};  // Ext Num 1 to 8
constexpr uint16_t SWITCH[] = {0x608F, 0x6090};                                                  // Ext Bool 1, 2
constexpr uint16_t EVALUATE = 0x68AE, RESET = 0x68AF;                                            // Ext Pulse 1, 2

class ExternalSources : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t k = 0; k < 8; ++k) Meter::create(ENV_MANAGER, static_cast<uint16_t>(0x0D00 + k));
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EBV_MANAGER, 0x1181);
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(EPU_MANAGER, 0x1201);
    ASSERT_EQ(Meter::write_bool(SWITCH[0], 1), 1);
    ASSERT_EQ(Meter::write_bool(SWITCH[1], 1), 1);
  }
  // An External Numeric's value made not available (clients cannot write
  // that).
  static void not_available(uint16_t number) {
    const RegisterRow* row = REGCAT_find_handle(number);
    ASSERT_NE(row, nullptr);
    MODHELP_not_available(row->value);
  }
  Meter meter_;
};

// ---- Signal Limit Evaluation -----------------------------------------------------

constexpr uint16_t SLE1 = 0x2300;
constexpr uint16_t AVG_SOURCE = 0x7DF2, AVG_NOMINAL = 0x7E01, UPPER = 0x4135, LOWER = 0x4144, EVAL_MODE = 0x7E10,
                   DISCARD = 0x4153;
constexpr uint16_t NUM_EXCEED = 0x4F6E;
constexpr uint16_t SOURCE = NUMBER[0], NOMINAL = NUMBER[1], VALID = SWITCH[0], ENABLE = SWITCH[1];

class SignalLimit : public ExternalSources {
 protected:
  void SetUp() override {
    ExternalSources::SetUp();
    Meter::create(SLE_MANAGER, SLE1);
  }
  void online(const char* avg_source = "Yes", const char* eval_mode = "Value") {
    ASSERT_EQ(Meter::write_text(AVG_SOURCE, avg_source), 1);
    ASSERT_EQ(Meter::write_text(EVAL_MODE, eval_mode), 1);
    ASSERT_EQ(Meter::write_float(UPPER, 130.0f), 1);
    ASSERT_EQ(Meter::write_float(LOWER, 110.0f), 1);
    Meter::link(SLE1, {SOURCE, NOMINAL, VALID, EVALUATE, ENABLE, RESET});
    Meter::online(SLE1);
  }
  // Counters as "valid/exceed/invalid" ("-" not available).
  static std::string counters() {
    if (!modkit::available(SLE_Counter[SLE_NUM_VALID][0])) return "-";
    return std::to_string(SLE_Counter[SLE_NUM_VALID][0].v.u32) + "/" +
           std::to_string(SLE_Counter[SLE_NUM_EXCEED][0].v.u32) + "/" +
           std::to_string(SLE_Counter[SLE_NUM_INVALID][0].v.u32);
  }
  // `seconds` passes with the source at `value` (not available when NaN),
  // an Evaluate pulse before the last.
  void interval(int seconds, float value, int unavailable = 0) {
    for (int s = 0; s < seconds; ++s) {
      if (s == seconds - 1) {
        ASSERT_EQ(Meter::pulse(EVALUATE), 1);
      }
      ASSERT_EQ(Meter::write_float(SOURCE, value), 1);
      if (s < unavailable) not_available(SOURCE);
      meter_.pass();
    }
  }
};

TEST_F(SignalLimit, DiscardRatioOfFifty) {
  ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
  online();
  EXPECT_EQ(counters(), "-");
  interval(10, 120.0f, 5);  // 5 of 10 seconds missing: 50 is not above 50
  EXPECT_EQ(counters(), "1/0/0");
  interval(10, 120.0f, 6);  // 4 of 10 had a value
  EXPECT_EQ(counters(), "1/0/1");
  interval(3, 140.0f);
  EXPECT_EQ(counters(), "2/1/1");
  interval(3, 110.0f);  // a limit equal to the figure is not exceeded
  EXPECT_EQ(counters(), "3/1/1");
  EXPECT_EQ(SLE_CounterTime[SLE_NUM_INVALID][0].seconds, meter_.now());
  const std::vector<EventRecord> events = meter_.events();
  std::size_t exceedances = 0;
  for (const EventRecord& r : events) {
    if (r.effect_handle != NUM_EXCEED) continue;
    ++exceedances;
    EXPECT_EQ(r.priority, 10);
    EXPECT_EQ(r.cause_handle, SOURCE);
    EXPECT_EQ(comtest::event_text(r.cause_value), "Limit Exceeded");
    EXPECT_EQ(comtest::event_text(r.effect_value), "Incremented");
  }
  EXPECT_EQ(exceedances, 1u);
}

TEST_F(SignalLimit, PresentValuesPercentagesAndValid) {
  ASSERT_EQ(Meter::write_text(AVG_NOMINAL, "No"), 1);
  online("No", "Percentage");
  ASSERT_EQ(Meter::write_float(NOMINAL, 100.0f), 1);
  interval(3, 50.0f);
  ASSERT_EQ(Meter::write_float(SOURCE, 120.0f), 1);
  interval(1, 120.0f);  // only the value of the evaluation second counts
  EXPECT_EQ(counters(), "2/1/0");
  not_available(NOMINAL);  // no nominal: invalid
  interval(1, 120.0f);
  EXPECT_EQ(counters(), "2/1/1");
  ASSERT_EQ(Meter::write_float(NOMINAL, 0.0f), 1);  // a nominal of 0: invalid
  interval(1, 120.0f);
  EXPECT_EQ(counters(), "2/1/2");
  ASSERT_EQ(Meter::write_float(NOMINAL, 100.0f), 1);
  ASSERT_EQ(Meter::write_bool(VALID, 0), 1);
  interval(1, 120.0f);
  EXPECT_EQ(counters(), "2/1/3");
}

TEST_F(SignalLimit, ResetAndDisableDiscard) {
  online();
  interval(2, 120.0f);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  meter_.pass();
  EXPECT_EQ(counters(), "-");
  interval(2, 120.0f);
  EXPECT_EQ(counters(), "1/0/0");  // from 0 again
  // Disabled for part of an interval: what was accumulated is dropped.
  ASSERT_EQ(Meter::write_float(SOURCE, 1000.0f), 1);
  meter_.passes(2);
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  meter_.pass();
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  interval(2, 120.0f);
  EXPECT_EQ(counters(), "2/0/0");
}

TEST_F(SignalLimit, OnlineChecksAndAnEvaluatePulseFromOffline) {
  EXPECT_EQ(Meter::state(SLE1, 1), "SLE Setup Error: Source Input Must Be Linked");
  ASSERT_EQ(Meter::write_text(EVAL_MODE, "Percentage"), 1);
  Meter::link(SLE1, {SOURCE, 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(SLE1, 1), "SLE Setup Error: Nominal Input must be linked when Eval Mode is Percentage");
  ASSERT_EQ(Meter::write_text(EVAL_MODE, "Value"), 1);
  EXPECT_EQ(Meter::state(SLE1, 1), "SLE Setup Error: Evaluate Input Must Be Linked");
  EXPECT_EQ(counters(), "-");
  Meter::link(SLE1, {SOURCE, 0, 0, EVALUATE, 0, RESET});
  ASSERT_EQ(Meter::pulse(EVALUATE), 1);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  Meter::online(SLE1);
  ASSERT_EQ(Meter::write_float(SOURCE, 120.0f), 1);
  meter_.pass();                   // the Evaluate pulse from offline ends the first interval, the Reset is passed by
  EXPECT_EQ(counters(), "1/1/0");  // both limits 0: every figure but 0 exceeds
}

// ---- Voltage Selection --------------------------------------------------------

constexpr uint16_t VSL1 = 0x2280, V2_BEHAVIOR = 0x7DEE, USE_VLL = 0x7DF0;
constexpr uint16_t VOLTS_MODE = 0x7800;

class VoltageSelection : public ExternalSources {
 protected:
  void SetUp() override {
    ExternalSources::SetUp();
    for (uint16_t k = 0; k < 8; ++k) ASSERT_EQ(Meter::write_float(NUMBER[k], 100.0f + k), 1);
    Meter::create(VSL_MANAGER, VSL1);
  }
  static void volts_mode(const char* mode) {
    Meter::offline(POW_MODULE_HANDLE);
    ASSERT_EQ(Meter::write_text(VOLTS_MODE, mode), 1);
    Meter::online(POW_MODULE_HANDLE);
  }
  // The four outputs: their values, "-" for not available.
  static std::string outputs() {
    std::string s;
    for (std::size_t n = 0; n < VSL_NUM_OUTPUTS; ++n) {
      const AnyData& v = VSL_Output[n][0];
      s += (n != 0 ? " " : "") + (modkit::available(v) ? std::to_string(static_cast<int>(modkit::number(v))) : "-");
    }
    return s;
  }
};

TEST_F(VoltageSelection, ByWiringAndSetup) {
  EXPECT_EQ(Meter::state(VSL1, 1), "VSL Setup Error: Volts Mode Input Must Be Linked");
  Meter::link(VSL1, {NUMBER[0], NUMBER[1], NUMBER[2], 0, NUMBER[4], NUMBER[5], NUMBER[6], NUMBER[7], VOLTS_MODE});
  struct Case {
    const char* mode;
    const char* v2;
    const char* use_vll;
    const char* outputs;
  };
  const Case cases[] = {
      {"9S - 4 Wire Wye/Delta", "Propagate", "No", "100 101 102 -"},  // an unlinked Vln avg: not available
      {"35S - 3 Wire", "Propagate", "No", "104 105 106 107"},         // 3-wire: line to line
      {"36S - 4 Wire Wye", "Suppress", "No", "100 - 102 -"},
      {"36S - 4 Wire Wye", "Suppress", "Yes", "104 - 106 107"},
      {"9S - 4 Wire Wye/Delta", "Suppress", "Yes", "104 105 106 107"},
      {"DEMO", "Suppress", "Yes", "104 105 106 107"},
      {"29S - 4 Wire Wye", "Propagate", "No", "100 101 102 -"},
      {"29S - 4 Wire Wye", "Suppress", "No", "100 - 102 -"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.v2 << " " << k.use_vll);
    if (VSL_State[0] != 0) Meter::offline(VSL1);
    volts_mode(k.mode);
    ASSERT_EQ(Meter::write_text(V2_BEHAVIOR, k.v2), 1);
    ASSERT_EQ(Meter::write_text(USE_VLL, k.use_vll), 1);
    Meter::online(VSL1);
    EXPECT_EQ(outputs(), "- - - -");
    meter_.pass();
    EXPECT_EQ(outputs(), k.outputs);
  }
  // A linked input that is not available passes on as not available.
  not_available(NUMBER[0]);
  meter_.pass();
  EXPECT_EQ(outputs(), "- - 102 -");
}

}  // namespace
