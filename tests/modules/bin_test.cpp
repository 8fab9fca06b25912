// The Bin module: its rule language, and its counting on one-second passes
// over External Numeric sources with External Pulse Evaluate and Reset.
#include "modules/bin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

// ---- the rule language -------------------------------------------------------

constexpr int32_t A = BIN_TOKEN_A, B = BIN_TOKEN_B;
constexpr int32_t EQ = BIN_TOKEN_EQ, LT = BIN_TOKEN_LT, GT = BIN_TOKEN_GT, LE = BIN_TOKEN_LE, GE = BIN_TOKEN_GE;

struct RuleCase {
  const char* text;
  bool valid;
  BinRule record;  // fields in table order: inputs and operators, then the four numbers
};

// A number and operator to the left of an input are the leading pair, those to its right the
// trailing pair. 110 < A <= 120 gives LT with 110 and LE with 120. A missing side stays 0, and the
// numbers come after all inputs and operators, clause by clause.
BinRule rule(int32_t in1, int32_t lead1, int32_t trail1, int32_t in2, int32_t lead2, int32_t trail2, float n1 = 0,
             float t1 = 0, float n2 = 0, float t2 = 0) {
  return BinRule{in1, lead1, trail1, in2, lead2, trail2, n1, t1, n2, t2};
}

TEST(BinRules, ParseTable) {
  // The five characters of the rule and 45 blanks make exactly 50. The rest would be an incomplete
  // clause, so the row passes just because it is not read.
  const std::string fifty_then_more = "A < 5" + std::string(45, ' ') + "& B";
  const RuleCase cases[] = {
      // Valid: the empty rule, the default framework's examples, lower case,
      // the same input in both clauses, separators.
      {"", true, BinRule{}},
      {" \t\n", true, BinRule{}},
      {"A < 1", true, rule(A, 0, LT, 0, 0, 0, 0, 1)},
      {"180 <= A", true, rule(A, LE, 0, 0, 0, 0, 180)},
      {"200 < A & B < 1", true, rule(A, LT, 0, B, 0, LT, 200, 0, 0, 1)},
      {"110 < A <= 120 & 1 <= B < 60", true, rule(A, LT, LE, B, LE, LT, 110, 120, 1, 60)},
      {"85 < A < 90 & 0.01 <= B < 0.1", true, rule(A, LT, LT, B, LE, LT, 85, 90, 0.01f, 0.1f)},
      {"a < 5", true, rule(A, 0, LT, 0, 0, 0, 0, 5)},
      {"A < 5 & A > 1", true, rule(A, 0, LT, A, 0, GT, 0, 5, 0, 1)},
      {"b\t==\n.5", true, rule(B, 0, EQ, 0, 0, 0, 0, 0.5f)},
      {"5. >= A", true, rule(A, GE, 0, 0, 0, 0, 5)},
      {"A > 1 & 2 > B", true, rule(A, 0, GT, B, GT, 0, 0, 1, 2)},
      {fifty_then_more.c_str(), true, rule(A, 0, LT, 0, 0, 0, 0, 5)},  // only 50 characters are read
      // Syntax errors: incomplete clauses, a third clause, what the rules do
      // not have (=, !=, a sign, an exponent, a comparison without blanks),
      // and numbers without a digit or with two points.
      {"A", false, {}},
      {"A & B < 1", false, {}},
      {"A < 5 & B", false, {}},
      {"5 < A <", false, {}},
      {"A < 5 &", false, {}},
      {"A = 5", false, {}},
      {"A != 5", false, {}},
      {"-1 < A", false, {}},
      {"1E3 < A", false, {}},
      {"A<5", false, {}},
      {". < A", false, {}},
      {"1.2.3 < A", false, {}},
      {"A < 5 & B < 1 & A > 0", false, {}},
      {"A < 5 6", false, {}},
      {"A B < 5", false, {}},
      {"< A", false, {}},
  };
  for (const RuleCase& k : cases) {
    SCOPED_TRACE(k.text);
    // Every field starts at 9, so a failing rule that left the record as it was would be caught,
    // not taken for one that cleared it.
    BinRule r = rule(9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_EQ(BIN_ParseRule(k.text, &r), k.valid ? 1 : 0);
    EXPECT_EQ(r, k.record);  // a syntax error leaves a record of zeros
  }
}

TEST(BinRules, NumbersBeyondTheFloatRangeReadAsInfinity) {
  BinRule r{};
  ASSERT_EQ(BIN_ParseRule("A < 1000000000000000000000000000000000000000", &r), 1);
  // A number above about 3.4e38 does not fit a float, yet it is no syntax error. It stands to the
  // right of A and so lands in the trailing field.
  EXPECT_EQ(r.clause1_trailing, std::numeric_limits<float>::infinity());
}

TEST(BinRules, Evaluation) {
  // All comparisons of a rule must hold, and < and > leave out their limits: A < 5 & A > 1 fails
  // at both 1 and 5. == is exact, so the next float above 2 already differs. Not a number
  // satisfies no comparison, and the empty rule does not hold for any input.
  struct Case {
    const char* text;
    float a, b;
    bool holds;
  };
  // clang-format off
  const Case cases[] = {
      {"", 0, 0, false},
      {"A < 5 & A > 1", 3, 0, true},   {"A < 5 & A > 1", 1, 0, false}, {"A < 5 & A > 1", 5, 0, false},
      {"85 < A < 90 & 0.01 <= B < 0.1", 87, 0.01f, true},
      {"85 < A < 90 & 0.01 <= B < 0.1", 87, 0.1f, false},
      {"85 < A < 90 & 0.01 <= B < 0.1", 85, 0.05f, false},
      {"A == 2", 2, 0, true},          {"A == 2", 2.0000002f, 0, false},
      {"180 <= A", std::numeric_limits<float>::infinity(), 0, true},
      {"180 <= A", std::nanf(""), 0, false}, {"A < 1", std::nanf(""), 0, false},
      {"B >= 1", 0, 1, true},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.text << " A=" << k.a << " B=" << k.b);
    BinRule r{};
    ASSERT_EQ(BIN_ParseRule(k.text, &r), 1);
    EXPECT_EQ(BIN_RuleHolds(r, k.a, k.b), k.holds);
  }
}

// ---- the module ---------------------------------------------------------------

constexpr uint16_t BIN_MANAGER = 0xB1, ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t BIN1 = 0x2000;
// The registers of successive rules lie 15 handles apart, and so do those of the bins.
constexpr uint16_t RULE1 = 0x5371, RULE2 = 0x5371 + 15, RULE3 = 0x5371 + 30;
constexpr uint16_t BIN1_1 = 0x4D4C, BIN1_2 = 0x4D4C + 15, BIN1_3 = 0x4D4C + 30;
constexpr uint16_t EVAL_MODE_A = 0x7DB7, EV_PRIORITY = 0x40A4;
constexpr uint16_t NUM_A = 0x5ADC, NUM_B = 0x5ADD, NOMINAL = 0x5ADE;  // Ext Num 1 to 3
constexpr uint16_t ENABLE = 0x608F;                                   // Ext Bool 1
constexpr uint16_t EVALUATE = 0x68AE, RESET = 0x68AF;                 // Ext Pulse 1 and 2

class BinModule : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t m : {0x0D00, 0x0D01, 0x0D02}) Meter::create(ENV_MANAGER, m);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(EPU_MANAGER, 0x1201);
    Meter::create(BIN_MANAGER, BIN1);
    // Enable is switched on here, so that a test which links it counts from the start.
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  }
  // The order is source A, source B, nominal A, nominal B, Evaluate, Enable, Reset. Nominal B
  // stays unlinked.
  static void all_linked() { Meter::link(BIN1, {NUM_A, NUM_B, NOMINAL, 0, EVALUATE, ENABLE, RESET}); }
  // The index counts from 0, so bin(0) belongs to Rule 1; it reads the output directly, without a
  // register call.
  static uint32_t bin(std::size_t r) { return BIN_Output[r][0].v.u32; }
  // A and B, one Evaluate pulse, one pass.
  void evaluate(float a, float b) {
    ASSERT_EQ(Meter::write_float(NUM_A, a), 1);
    ASSERT_EQ(Meter::write_float(NUM_B, b), 1);
    // The pulse is given before the pass, so the pass evaluates exactly the values just written.
    ASSERT_EQ(Meter::pulse(EVALUATE), 1);
    meter_.pass();
  }
  std::vector<EventRecord> bin_events() const {
    std::vector<EventRecord> out;
    // Online changes and register writes may log events too; the filter keeps those caused by one
    // of the 25 rule registers.
    for (const EventRecord& r : meter_.events())
      if (r.cause_handle >= RULE1 && r.cause_handle < RULE1 + 15 * 25) out.push_back(r);
    return out;
  }
  Meter meter_;
};

TEST_F(BinModule, CountsDipsByDepthAndDuration) {
  ASSERT_EQ(Meter::write_text(RULE1, "85 < A < 90 & 0.01 <= B < 0.1"), 1);
  ASSERT_EQ(Meter::write_text(RULE2, "A < 1"), 1);
  ASSERT_EQ(Meter::write_u32(EV_PRIORITY, 40), 1);
  all_linked();
  Meter::online(BIN1);
  EXPECT_EQ(bin(0), 0u);

  // The first pair fits Rule 1 and the second Rule 2. The third has A in range but B = 0.5, above
  // the limit of 0.1, so it fits neither.
  evaluate(87.5f, 0.05f);
  evaluate(0.5f, 2.0f);
  evaluate(87.5f, 0.5f);
  meter_.pass();  // no Evaluate pulse: nothing counted
  EXPECT_EQ(bin(0), 1u);
  EXPECT_EQ(bin(1), 1u);
  EXPECT_EQ(bin(2), 0u);
  // The pass without a pulse moved the clock on by one second but did not touch the stamp.
  EXPECT_EQ(BIN_Timestamp[0][0].seconds, meter_.now() - 1);  // stamped at the last evaluation

  const std::vector<EventRecord> events = bin_events();
  // One event is logged per count, so three evaluations with two hits give two. Each names the
  // rule as the cause and its bin as the effect.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].priority, 40);
  EXPECT_EQ(events[0].cause_handle, RULE1);
  EXPECT_EQ(comtest::event_text(events[0].cause_value), "Rule True");
  EXPECT_EQ(events[0].effect_handle, BIN1_1);
  EXPECT_EQ(comtest::event_text(events[0].effect_value), "Incremented");
  EXPECT_EQ(events[1].cause_handle, RULE2);
  EXPECT_EQ(events[1].effect_handle, BIN1_2);

  Call name;
  ASSERT_EQ(name.run(RULE3, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "BIN1 Rule 3");
  Call bin3;
  ASSERT_EQ(bin3.run(BIN1_3, VYN_READ_NAME), 1);
  EXPECT_EQ(bin3.reply_text(), "BIN1 Bin 3");
}

TEST_F(BinModule, TwoEvaluatePulsesInOneStepCountOnceAndResetWorksWhileDisabled) {
  ASSERT_EQ(Meter::write_text(RULE1, "A >= 0"), 1);
  all_linked();
  Meter::online(BIN1);
  ASSERT_EQ(Meter::pulse(EVALUATE), 1);
  ASSERT_EQ(Meter::pulse(EVALUATE), 1);
  meter_.pass();
  // The number of pulses in a step does not matter, just whether there was one.
  EXPECT_EQ(bin(0), 1u);
  evaluate(1, 0);
  EXPECT_EQ(bin(0), 2u);

  // Disabled: an Evaluate pulse is passed by, a Reset pulse zeroes.
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  // The rule holds for A = 1, so the unchanged count is due to Enable alone.
  evaluate(1, 0);
  EXPECT_EQ(bin(0), 2u);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  meter_.pass();
  EXPECT_EQ(bin(0), 0u);
  // A Reset stamps the bin as well, with the time of the pass that zeroed it.
  EXPECT_EQ(BIN_Timestamp[0][0].seconds, meter_.now());
  // Enabled again: the pulse seen while disabled does not count later.
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  // No new pulse is given before this pass; a pulse kept from the disabled time would bring the
  // bin to 1.
  meter_.pass();
  EXPECT_EQ(bin(0), 0u);
}

TEST_F(BinModule, PercentageOverANominalOfZero) {
  ASSERT_EQ(Meter::write_text(RULE1, "180 <= A"), 1);
  ASSERT_EQ(Meter::write_text(RULE2, "A < 1"), 1);
  // 90 of a nominal 120 is exactly 75 %, so even the exact comparison holds.
  ASSERT_EQ(Meter::write_text(RULE3, "A == 75"), 1);
  ASSERT_EQ(Meter::write_text(EVAL_MODE_A, "Percentage"), 1);
  all_linked();
  Meter::online(BIN1);
  ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
  evaluate(90.0f, 0);  // 75 %
  EXPECT_EQ(bin(2), 1u);
  ASSERT_EQ(Meter::write_float(NOMINAL, 0.0f), 1);
  // 90 / 0 is infinity, which satisfies 180 <= A and brings the first bin to 1.
  evaluate(90.0f, 0);  // infinity
  // 0 / 0 is not a number. Treated as 0 it would satisfy A < 1 and count in the second bin, which
  // must stay at 0.
  evaluate(0.0f, 0);   // not a number: nothing holds
  EXPECT_EQ(bin(0), 1u);
  EXPECT_EQ(bin(1), 0u);
  EXPECT_EQ(bin(2), 1u);
  EXPECT_TRUE(std::isinf(BIN_GetEffectiveInputValue(0, A)) || std::isnan(BIN_GetEffectiveInputValue(0, A)));
}

TEST_F(BinModule, OnlineChecksInOrder) {
  // Each step below removes the cause of the last refusal and leaves the later ones in place, so
  // the order of the checks is tested along with their texts.
  EXPECT_EQ(Meter::state(BIN1, 1), "BIN Setup Error: At Least One Source Input Must Be Linked");
  Meter::link(BIN1, {0, NUM_B, 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(BIN1, 1), "BIN Setup Error: Evaluate Input Must Be Linked");
  Meter::link(BIN1, {0, NUM_B, 0, 0, EVALUATE, 0, 0});
  ASSERT_EQ(Meter::write_text(EVAL_MODE_A, "Percentage"), 1);
  // This is the mode register of input B, 15 handles after that of A. Both modes are set before
  // the next attempt, which shows that Nominal A is checked first.
  ASSERT_EQ(Meter::write_text(0x7DC6, "Percentage"), 1);
  EXPECT_EQ(Meter::state(BIN1, 1), "BIN Setup Error: Nominal A must be linked when Eval Mode A is Percentage");
  Meter::link(BIN1, {0, NUM_B, NOMINAL, 0, EVALUATE, 0, 0});
  EXPECT_EQ(Meter::state(BIN1, 1), "BIN Setup Error: Nominal B must be linked when Eval Mode B is Percentage");
  Meter::link(BIN1, {0, NUM_B, NOMINAL, NOMINAL, EVALUATE, 0, 0});
  // A stored rule that no longer parses (only the power-up sees one).
  BIN_Setup_Registers[11][0] = {'A'};
  EXPECT_EQ(Meter::state(BIN1, 1), "BIN Setup Error: Syntax error in Rule 12");
  // An empty text is a valid rule, so clearing it removes this refusal.
  BIN_Setup_Registers[11][0] = {};
  ASSERT_EQ(Meter::write_text(RULE1, "A < 3"), 1);
  EXPECT_EQ(Meter::state(BIN1, 1),
            "BIN Setup Error: Source A input is not linked but is referenced in at least one Rule");
  ASSERT_EQ(Meter::write_text(RULE1, "B < 3"), 1);
  // Now the sources are the other way round: A is linked and Rule 1 refers to B, which is not.
  Meter::link(BIN1, {NUM_A, 0, NOMINAL, NOMINAL, EVALUATE, 0, 0});
  EXPECT_EQ(Meter::state(BIN1, 1),
            "BIN Setup Error: Source B input is not linked but is referenced in at least one Rule");
  // A refused start leaves every bin at 0.
  EXPECT_EQ(bin(24), 0u);
  // The bins are available with the value 0, not marked as not available.
  EXPECT_TRUE(modkit::available(BIN_Output[24][0]));
  Meter::link(BIN1, {NUM_A, NUM_B, NOMINAL, NOMINAL, EVALUATE, 0, 0});
  Meter::online(BIN1);
}

TEST_F(BinModule, AWrongRuleIsRefusedAndNothingChanges) {
  ASSERT_EQ(Meter::write_text(RULE1, "A < 3"), 1);
  Call c;
  c.text("A < ");
  ASSERT_EQ(c.run(RULE1, VYN_WRITE_VALUE), 0);
  comtest::expect_exception(c, 3, "Syntax Error in Rule");
  Call read;
  // The text and the parsed record are stored apart, so both are checked: a refused write must
  // leave neither changed, or they would no longer match.
  ASSERT_EQ(read.run(RULE1, VYN_READ_VALUE), 1);
  EXPECT_EQ(read.reply_text(), "A < 3");
  EXPECT_EQ(BIN_Rule_Data[0][0], rule(A, 0, LT, 0, 0, 0, 0, 3));
  // A text longer than the register takes is refused by the register, and
  // the record stays with the stored text.
  Call longer;
  // The blanks at the end are valid for the parser, so the length is what gets this text refused.
  longer.text("A < 3                                                 ");
  EXPECT_EQ(longer.run(RULE1, VYN_WRITE_VALUE), 0);
  EXPECT_EQ(BIN_Rule_Data[0][0], rule(A, 0, LT, 0, 0, 0, 0, 3));
  // Online, no rule changes.
  all_linked();
  Meter::online(BIN1);
  Call online;
  online.text("A < 4");
  EXPECT_EQ(online.run(RULE1, VYN_WRITE_VALUE), 0);
  comtest::expect_exception(online, 3, "No Setup Changes in ONLINE State");
}

TEST_F(BinModule, PowerUpReportsTheFirstRuleThatNoLongerParses) {
  ASSERT_EQ(Meter::write_text(RULE1, "A < 3"), 1);
  ASSERT_EQ(Meter::write_text(RULE3, "B < 3"), 1);
  // Rule 2 is damaged in the stored setup, between two good rules. The parsed records still match
  // the old texts at this point.
  BIN_Setup_Registers[1][0] = {'<'};
  // The log is emptied after the writes above, so the single event expected below must come from
  // the power-up.
  comtest::reset_event_log();
  {
    // The framework lock is held for the power-up call and released at the end of the block,
    // before the events are read.
    FrameworkLock lock;
    BIN_PowerUp_Init();
  }
  EXPECT_EQ(BIN_Rule_Data[0][0], rule(A, 0, LT, 0, 0, 0, 0, 3));
  // This record held B < 3 before, so finding it empty shows that the power-up cleared it and did
  // not go on past the failing rule.
  EXPECT_EQ(BIN_Rule_Data[0][2], BinRule{});  // after the failing rule: empty
  const std::vector<EventRecord> events = meter_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 255);
  EXPECT_EQ(events[0].cause_handle, 0x0D80);
  EXPECT_EQ(comtest::event_text(events[0].cause_value), "Internal Error");
  // The effect names the register of the rule that failed, Rule 2.
  EXPECT_EQ(events[0].effect_handle, RULE2);
  EXPECT_EQ(comtest::event_text(events[0].effect_value), "Invalid Rule");
}

}  // namespace
