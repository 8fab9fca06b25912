/*
 * Evaluates parsed formulas and checks the value and status of each result. A small harness owns
 * everything one module needs: the trees, the inputs, the latest results, the input history and
 * the previous results. Building it parses the formulas and resets the history; after that a test
 * sets inputs and runs the engine, and every run counts as one evaluation in the history. Order
 * therefore matters in the history test, whose expected numbers follow from the runs before. A
 * failed result carries its status and the value 0.
 */
#include "modules/art_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// This is just a marker for the tables: set() turns it into a 0 with the not-available status, so
// the engine itself is not handed a NaN.
constexpr float NA = std::numeric_limits<float>::quiet_NaN();  // an input that is not available

// The value of a packed record, as a value (no reference into the record).
float value_of(const ArtValue& v) { return v.value; }

// One module's engine state with its formulas.
struct Engine {
  ArtTrees trees{};
  ArtInputs inputs{};
  ArtResults results{};
  ArtPreviousInputs history{};
  ArtPreviousResults previous{};

  explicit Engine(const std::vector<std::string>& formulas) {
    for (int i = 0; i < ART_FORMULAS; ++i) {
      // Every tree is initialized, also those without a formula, because the engine is given the
      // whole set and must find the rest blank.
      initialize_AST(&trees[i]);
      if (i >= static_cast<int>(formulas.size())) continue;
      std::array<char, ART_ERROR_TEXT_SIZE> error{};
      // The index goes to the parser as the formula number, so R operators in a list may refer to
      // earlier entries alone.
      EXPECT_EQ(ART_AST_parse(formulas[i].c_str(), &trees[i], error, i), 1) << formulas[i] << ": " << error.data();
    }
    ART_Engine_Reset(&history, &previous);
  }
  // Values fill the inputs from S1 on. Inputs past the end of the list keep what they held before,
  // and the list must not be longer than the input array.
  void set(std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) {
      inputs[i++] = std::isnan(v) ? ArtValue{0.0f, ART_NOT_AVAILABLE} : ArtValue{v, ART_VALID};
    }
  }
  // The reference is to the stored results, which the next run overwrites; a test that compares
  // runs has to copy them.
  const ArtResults& run() {
    ART_Engine(inputs, &results, &history, &previous, &trees);
    return results;
  }
};

struct Case {
  const char* formula;
  std::initializer_list<float> inputs;
  float value;
  uint8_t status;
  bool exact;  // false: within 1e-4 relative
};

TEST(ArtEngine, OperatorsAndTheirErrors) {
  // Some rows fix choices that are easy to break. div cuts toward zero and mod takes the sign of
  // the dividend: -7 = 2 * -3 + -1. if evaluates just the chosen branch, so 1/0 in the other one
  // does no harm. and with a single argument returns it unchanged, 5, but with two or more gives 1
  // or 0. One unavailable argument makes the whole avg unavailable.
  const Case cases[] = {
      {"S1/S2", {1, 0}, 0, ART_DIVISION_BY_ZERO, true},
      {"S1/S2", {NA, 2}, 0, ART_NOT_AVAILABLE, true},
      {"S1/S2", {1, NA}, 0, ART_NOT_AVAILABLE, true},
      {"S1/S2", {3, 2}, 1.5f, ART_VALID, true},
      {"div(-7, 2)", {}, -3, ART_VALID, true},
      {"mod(-7, 2)", {}, -1, ART_VALID, true},
      {"div(7, 2)", {}, 3, ART_VALID, true},
      {"div(7, 0)", {}, 0, ART_DIVISION_BY_ZERO, true},
      {"mod(7, 0)", {}, 0, ART_DIVISION_BY_ZERO, true},
      {"power(-8, 1/3)", {}, 0, ART_POWER_UNDEFINED, true},
      {"power(-8, 3)", {}, -512, ART_VALID, true},
      {"power(0, 0)", {}, 0, ART_POWER_UNDEFINED, true},
      {"0^-1", {}, 0, ART_POWER_UNDEFINED, true},
      {"0^2", {}, 0, ART_VALID, true},
      {"-2^2", {}, 4, ART_VALID, true},
      {"2^3^2", {}, 64, ART_VALID, true},
      {"1+2*3^2", {}, 19, ART_VALID, true},
      {"not(0)", {}, 1, ART_VALID, true},
      {"not(0.001)", {}, 0, ART_VALID, true},
      {"if(s1, 1/0, 5)", {0}, 5, ART_VALID, true},
      {"if(s1, 1/0, 5)", {1}, 0, ART_DIVISION_BY_ZERO, true},
      {"if(s1, 1, 5)", {NA}, 0, ART_NOT_AVAILABLE, true},
      {"and(5)", {}, 5, ART_VALID, true},
      {"and(5, 2)", {}, 1, ART_VALID, true},
      {"and(5, 0, 2)", {}, 0, ART_VALID, true},
      {"or(0, 0)", {}, 0, ART_VALID, true},
      {"or(0, 3)", {}, 1, ART_VALID, true},
      {"sumsq(3)", {}, 9, ART_VALID, true},
      {"rms(-4)", {}, 4, ART_VALID, true},
      {"avg(1, 2, s3)", {0, 0, NA}, 0, ART_NOT_AVAILABLE, true},
      {"avg(1, 2, s3)", {0, 0, 6}, 3, ART_VALID, true},
      {"max(s1:s3)", {1, 7, -2}, 7, ART_VALID, true},
      {"min(s1:s3)", {1, 7, -2}, -2, ART_VALID, true},
      {"sum(s1:s3)", {1, 7, -2}, 6, ART_VALID, true},
      {"s1 > s2 = 1", {3, 2}, 1, ART_VALID, true},
      {"s1 != s2", {3, 2}, 1, ART_VALID, true},
      {"s1 <= s2", {3, 2}, 0, ART_VALID, true},
      {"c_to_f(-273.15)", {}, 0, ART_TEMPERATURE_RANGE, true},
      {"c_to_f(-273.14)", {}, -459.652f, ART_VALID, false},
      {"f_to_c(212)", {}, 100, ART_VALID, false},
      {"f_to_c(-459.67)", {}, 0, ART_TEMPERATURE_RANGE, true},
      {"type_rtd(0)", {}, -49.9871f, ART_VALID, false},  // about -50
      {"type_k(0)", {}, 0, ART_TEMPERATURE_RANGE, true},
      {"type_j(0)", {}, -0.048868252f, ART_VALID, false},
      {"type_t(2)", {}, 0, ART_TEMPERATURE_RANGE, true},
      {"type_r(2)", {}, 0, ART_TEMPERATURE_RANGE, true},
      {"arcsin(2)", {}, 0, ART_ARCSIN_DOMAIN, true},
      {"arccos(-1.5)", {}, 0, ART_ARCCOS_DOMAIN, true},
      {"arccos(-1)", {}, 3.1415927f, ART_VALID, false},
      {"sqrt(-1)", {}, 0, ART_SQRT_DOMAIN, true},
      {"log10(0)", {}, 0, ART_LOG10_DOMAIN, true},
      {"ln(-1)", {}, 0, ART_LN_DOMAIN, true},
      {"ln(1)", {}, 0, ART_VALID, true},
      {"ceil(-1.5) + floor(1.5)", {}, 0, ART_VALID, true},
      {"abs(-s1)", {2.5f}, 2.5f, ART_VALID, true},
      {"sin(pi/2) + cos(0) + tan(0) + arctan(0)", {}, 2, ART_VALID, false},
  };
  for (const Case& c : cases) {
    // A new engine for each row keeps history and results of one case out of the next.
    Engine e({c.formula});
    e.set(c.inputs);
    const ArtValue r = e.run()[0];
    EXPECT_EQ(r.status, c.status) << c.formula;
    // The margin is relative with a small fixed part, so an expected value near 0 still gets some:
    // for 100 it is about 0.01.
    if (c.exact)
      EXPECT_EQ(value_of(r), c.value) << c.formula;
    else
      EXPECT_NEAR(value_of(r), c.value, std::fabs(c.value) * 1e-4 + 1e-6) << c.formula;
  }
}

TEST(ArtEngine, BlankFormulasAndResultsOfEarlierFormulas) {
  // Formulas are evaluated in order within one run, so R1 already holds 8 when the second formula
  // reads it. An error passes on with its own status: the fourth formula reports the division by
  // zero of the third.
  Engine e({"S1*2", "R1+1", "S2/0", "R3+1", ""});
  e.set({4, 1});
  const ArtResults& r = e.run();
  EXPECT_EQ(value_of(r[0]), 8);
  EXPECT_EQ(value_of(r[1]), 9);
  EXPECT_EQ(r[2].status, ART_DIVISION_BY_ZERO);
  EXPECT_EQ(r[3].status, ART_DIVISION_BY_ZERO);  // reads a failed result
  // The empty text and the formulas that were not given at all end the same way.
  for (int i = 4; i < ART_FORMULAS; ++i) {
    EXPECT_EQ(r[i].status, ART_NOT_AVAILABLE) << i;
    EXPECT_EQ(value_of(r[i]), 0) << i;
  }
}

// Pn(1) is the input of the previous evaluation, P1(10) first valid at the
// eleventh evaluation after a reset; PRn reads the previous results, 0
// before the first evaluation and after an invalid one.
TEST(ArtEngine, HistoryCountsEvaluations) {
  Engine e({"P1(1)", "P1(10)", "PR1", "PR5", "S1/(S1-3)"});
  e.set({1});
  ArtResults r = e.run();
  EXPECT_EQ(r[0].status, ART_NOT_AVAILABLE);
  EXPECT_EQ(r[2].status, ART_VALID);
  EXPECT_EQ(value_of(r[2]), 0);
  for (int n = 2; n <= 11; ++n) {
    // The input of run n is n itself, which lets each expected value be written in terms of n.
    e.set({static_cast<float>(n)});
    r = e.run();
    EXPECT_EQ(value_of(r[0]), static_cast<float>(n - 1)) << n;
    // P1(10) needs ten earlier inputs, which exist for the first time in run 11; it then reads the
    // input of run 1.
    EXPECT_EQ(r[1].status, n == 11 ? ART_VALID : ART_NOT_AVAILABLE) << n;
    // PR1 lags twice: it reads the P1(1) of the run before, which was itself one input behind. In
    // run 2 that earlier result was not available, so it reads 0.
    EXPECT_EQ(value_of(r[2]), n == 2 ? 0.0f : static_cast<float>(n - 2)) << n;
    // The run before had S1 = n - 1, so its fifth formula gave (n - 1) / (n - 4). For n = 4 that
    // was a division by zero, which reads as 0.
    EXPECT_EQ(value_of(r[3]), n == 4 ? 0.0f : static_cast<float>(n - 1) / static_cast<float>(n - 4)) << n;
  }
  EXPECT_EQ(value_of(r[1]), 1);
  e.set({3});  // formula 5 divides by zero
  e.run();
  e.set({4});
  r = e.run();
  // A failed previous result is replaced by a valid 0, while a failed input in the history keeps
  // its status, as the next steps show.
  EXPECT_EQ(value_of(r[3]), 0);
  EXPECT_EQ(r[3].status, ART_VALID);
  // A not-available input is recorded as such.
  e.set({NA});
  e.run();
  e.set({5});
  EXPECT_EQ(e.run()[0].status, ART_NOT_AVAILABLE);

  ART_Engine_Reset(&e.history, &e.previous);
  e.set({6});
  r = e.run();
  EXPECT_EQ(r[0].status, ART_NOT_AVAILABLE);
  EXPECT_EQ(value_of(r[2]), 0);
  // The reset put the index back to 0 and the one run since then moved it on by one.
  EXPECT_EQ(ART_Get_Least_Previous_Index(e.history), 1);
}

TEST(ArtEngine, HistoryIndexWraps) {
  ArtPreviousInputs h{};
  ArtPreviousResults p{};
  ART_Engine_Reset(&h, &p);
  // The history has ten slots, 0 to 9, so the step from 9 must go back to 0.
  ART_Set_Least_Previous_Index(&h, 9);
  ART_Increment_Least_Previous_Index(&h);
  EXPECT_EQ(ART_Get_Least_Previous_Index(h), 0);
  // With the index at 0, level 1 is the slot before it, which is 9 after wrapping.
  ART_Engine_Set_Previous_Entry(ArtValue{7, 0}, &h, 2, 9);
  EXPECT_EQ(value_of(ART_Engine_Get_Previous_Entry(h, 2, 1)), 7);
  // The types sort operators by their operands: floor takes one, mod two, if three and sumsq a
  // list. The bare codes probe types 4 to 7, and 78, just above the last of them, falls back to 0.
  EXPECT_EQ(ART_Get_Operator_Type(ART_FLOOR), 0);
  EXPECT_EQ(ART_Get_Operator_Type(ART_MOD), 1);
  EXPECT_EQ(ART_Get_Operator_Type(ART_IF), 2);
  EXPECT_EQ(ART_Get_Operator_Type(ART_SUMSQ), 3);
  EXPECT_EQ(ART_Get_Operator_Type(54), 4);
  EXPECT_EQ(ART_Get_Operator_Type(62), 5);
  EXPECT_EQ(ART_Get_Operator_Type(69), 6);
  EXPECT_EQ(ART_Get_Operator_Type(77), 7);
  EXPECT_EQ(ART_Get_Operator_Type(78), 0);
}

}  // namespace
