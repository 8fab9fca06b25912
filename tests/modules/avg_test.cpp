// The Averaging module on one-second passes.
#include "modules/avg.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t AVG_MANAGER = 0xC4;
constexpr uint16_t AVG1 = 0x2900;
constexpr uint16_t AVG1_CALC_MODE = 0xC000;
constexpr uint16_t NUMBER[] = {0x5ADC, 0x5ADD};  // Ext Num 1 and 2
constexpr uint16_t RESET = 0x68AE;               // Ext Pulse 1
constexpr uint16_t OPERATE_NOW = 0x68AF;         // Ext Pulse 2

class Averaging : public ::testing::Test {
 protected:
  // The sources are created before the averaging module, so their handles exist by the time a test
  // links them.
  void SetUp() override {
    Meter::create(0x8F, 0x0D00);
    Meter::create(0x8F, 0x0D01);
    Meter::create(0x91, 0x1200);
    Meter::create(0x91, 0x1201);
    Meter::create(AVG_MANAGER, AVG1);
  }
  // The list has one place per input: sources first, Reset at 17 and Operate Now at 18. A 0 leaves
  // the input unlinked.
  static std::vector<uint16_t> links(uint16_t operate_now = 0) {
    std::vector<uint16_t> l(19, 0);
    l[0] = NUMBER[0];
    l[1] = NUMBER[1];
    l[17] = RESET;
    l[18] = operate_now;
    return l;
  }
  static void link(const std::vector<uint16_t>& l) {
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    c.a.type = ADT_HANDLE_LIST;
    // Element 0 carries the count, so the handles start at element 1.
    AnyData_Set_UINT16_ARRAY_Element(&c.a, static_cast<uint16_t>(l.size()), 0);
    for (uint32_t k = 0; k < l.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, l[k], k + 1);
    ASSERT_EQ(c.run(AVG1, VYN_WRITE_INPUT_HANDLES), 1);
  }
  // Both sources are written before the pass, which then sees one new pair of values.
  void step(float a, float b) {
    ASSERT_EQ(Meter::write_float(NUMBER[0], a), 1);
    ASSERT_EQ(Meter::write_float(NUMBER[1], b), 1);
    meter_.pass();
  }
  static float value(std::size_t k) { return AnyData_CastTo_Float(&AVG_Output[k][0]); }
  Meter meter_;
};

TEST_F(Averaging, AverageAndRmsOfOneToFour) {
  struct Case {
    const char* mode;
    std::vector<float> values;
  };
  // After the samples 1 and 2 the average is 3 / 2 = 1.5 and the RMS is sqrt(5 / 2) = 1.5811;
  // after all four they are 10 / 4 and sqrt(30 / 4) = 2.7386.
  const Case cases[] = {{"Average Mode", {1.0f, 1.5f, 2.0f, 2.5f}}, {"RMS Mode", {1.0f, 1.5811f, 2.1602f, 2.7386f}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // The first round leaves the module online, so the second takes it offline before changing the
    // mode.
    if (AVG_State[0] != 0) Meter::offline(AVG1);
    ASSERT_EQ(Meter::write_text(AVG1_CALC_MODE, k.mode), 1);
    link(links());
    Meter::online(AVG1);
    for (int s = 0; s < 4; ++s) {
      // The second source stays at 10, for which both modes must give 10.
      step(static_cast<float>(s + 1), 10.0f);
      EXPECT_NEAR(value(0), k.values[s], 0.0001f) << s;
      EXPECT_EQ(AVG_UpdateTime[0][0].seconds, meter_.now());
    }
    EXPECT_FLOAT_EQ(value(1), 10.0f);
    EXPECT_FALSE(modkit::available(AVG_Output[2][0]));  // an unlinked source
  }
  Meter::offline(AVG1);
  EXPECT_FALSE(modkit::available(AVG_Output[0][0]));
}

TEST_F(Averaging, ASourceNotAvailableOnceStartsAgain) {
  link(links());
  Meter::online(AVG1);
  step(4.0f, 1.0f);
  step(6.0f, 3.0f);
  // The source is made unavailable for a single pass; the next write gives it a value again.
  Call na;
  na.a = AnyData{0, ADT_MAKE_NOT_AVAILABLE, {}};
  ASSERT_EQ(na.run(NUMBER[0], VYN_WRITE_VALUE), 1);
  ASSERT_EQ(Meter::write_float(NUMBER[1], 5.0f), 1);
  meter_.pass();
  EXPECT_FALSE(modkit::available(AVG_Output[0][0]));
  EXPECT_FLOAT_EQ(value(1), 3.0f);  // the other goes on
  step(10.0f, 7.0f);
  // The 4 and 6 from before the gap are gone, or the average would be 6.67. The other source kept
  // all its samples: (1 + 3 + 5 + 7) / 4 = 4.
  EXPECT_FLOAT_EQ(value(0), 10.0f);
  EXPECT_FLOAT_EQ(value(1), 4.0f);
}

TEST_F(Averaging, OperateNowTakesOneSamplePerStepWithPulses) {
  link(links(OPERATE_NOW));
  Meter::online(AVG1);
  step(2.0f, 2.0f);  // no pulse: nothing taken
  EXPECT_FALSE(modkit::available(AVG_Output[0][0]));
  ASSERT_EQ(Meter::pulse(OPERATE_NOW), 1);
  ASSERT_EQ(Meter::pulse(OPERATE_NOW), 1);
  step(4.0f, 4.0f);
  EXPECT_FLOAT_EQ(value(0), 4.0f);
  step(8.0f, 8.0f);
  // This pass had no pulse, so its 8 is not taken. The next one has a pulse and gives (4 + 8) / 2
  // = 6.
  EXPECT_FLOAT_EQ(value(0), 4.0f);
  ASSERT_EQ(Meter::pulse(OPERATE_NOW), 1);
  step(8.0f, 8.0f);
  EXPECT_FLOAT_EQ(value(0), 6.0f);
  // A Reset clears everything: not available until the next sample.
  ASSERT_EQ(Meter::pulse(RESET), 1);
  // No Operate Now pulse comes with the Reset, so no new sample hides the cleared state.
  meter_.pass();
  EXPECT_FALSE(modkit::available(AVG_Output[0][0]));
}

TEST_F(Averaging, RefusedOnline) {
  struct Case {
    std::vector<uint16_t> links;
    const char* refusal;
  };
  // Each list lacks exactly one thing, so the refusal can be traced to it: here Reset is linked
  // but no source is.
  std::vector<uint16_t> no_source(19, 0);
  no_source[17] = RESET;
  std::vector<uint16_t> no_reset = links();
  no_reset[17] = 0;
  for (const Case& k : {Case{no_source, "AVG Setup Error: At Least One Source Input Must Be Linked."},
                        Case{no_reset, "AVG Setup Error: The Reset Input Must Be Linked."}}) {
    link(k.links);
    EXPECT_EQ(Meter::state(AVG1, 1), k.refusal);
    EXPECT_EQ(AVG_State[0], 0);
    EXPECT_FALSE(modkit::available(AVG_Output[0][0]));
  }
}

}  // namespace
