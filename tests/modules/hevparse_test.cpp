// The Harmonics Evaluation module's limit texts: codes, error texts and the
// table they leave.
#include "modules/hevparse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs limit texts through HEV_PARSE_Parse_SetupString and checks the returned code, the error
// text and the table left behind. One test walks a list of accepted and rejected texts; the other
// checks the long text below order by order. Both rely on the table starting at order 2, so order
// n sits at index n - 2.
constexpr const char* kFactoryLimits =
    "h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;"
    "h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5";

// Rejected rows usually leave out the last two members; order then stays 0 and the entry check is
// skipped.
struct LimitCase {
  std::string text;
  int code;
  std::string error;  // empty for code 0
  int order = 0;      // an order the text sets (0: none checked)
  float limit = 0;
};

TEST(HevLimits, Table) {
  const std::string long_piece = "h2-" + std::string(407, '1');  // 410 characters
  // An empty last piece is an error, so a closing semicolon fails. The duplicate row names order 3
  // because entries read before the failing piece stay set. In the cut syntax error, 31 characters
  // of message leave 19 for the piece.
  const LimitCase cases[] = {
      {kFactoryLimits, 0, "", 25, 1.5f},
      {"h2-2.0", 0, "", 2, 2.0f},
      {"  h 50 -  100  ", 0, "", 50, 100.0f},
      {"h7-0", 0, "", 7, 0.0f},
      {"h3-1e1", 0, "", 3, 10.0f},
      {"h2-2.0;", -1, "Error: Token not found:  "},
      {"", -1, "Error: Token not found:  "},
      {"h2-1;   ", -1, "Error: Token not found:     "},
      {"h2", -1, "Error: Token not found:  h2"},
      {"h1-2.0", -3, "Error: Harmonic out of range:  h1-2.0"},
      {"h51-2.0", -3, "Error: Harmonic out of range:  h51-2.0"},
      {"h-2-2.0", -3, "Error: Harmonic out of range:  h-2-2.0"},
      {"h99999999999-1", -3, "Error: Harmonic out of range:  h99999999999-1"},
      {"h2-101", -4, "Error: Value out of range:  h2-101"},
      {"h2--1", -4, "Error: Value out of range:  h2--1"},
      {"h2-nan", -4, "Error: Value out of range:  h2-nan"},
      {"h2-inf", -4, "Error: Value out of range:  h2-inf"},
      {"h2-1;h3-1;h2-1", -5, "Error: Duplicate harmonic entry:  h2-1", 3, 1.0f},
      {"x2-1", -2, "Error: Illegal token:  x2-1"},
      {"h2+1", -2, "Error: Illegal token:  h2+1"},
      {"h2-1x", -6, "Error: Illegal string syntax:  h2-1x"},
      {"hx-1", -6, "Error: Illegal string syntax:  hx-1"},
      {"h2-", -6, "Error: Illegal string syntax:  h2-"},
      {"h2-1 5", -6, "Error: Illegal string syntax:  h2-1 5"},
      // A failing piece of 410 characters: the text is cut to 50.
      {"h2-1;" + long_piece + "x", -6, "Error: Illegal string syntax:  h2-1111111111111111"},
      {long_piece, -4, "Error: Value out of range:  h2-1111111111111111111"},
  };
  for (const LimitCase& k : cases) {
    SCOPED_TRACE(k.text);
    HevLimitTable table{};
    table[40] = HevLimit{1, 3.0f};  // an earlier text's entry: cleared first
    HevErrorBuffer error{};
    // With no zero byte left in the buffer, the parser has to write the terminator itself.
    error.fill('#');
    EXPECT_EQ(HEV_PARSE_Parse_SetupString(k.text, table, error), k.code);
    if (k.code != 0) {
      EXPECT_EQ(std::string(error.data()), k.error);
      EXPECT_LE(std::string(error.data()).size(), 50u);
    }
    if (k.order != 0) {
      EXPECT_EQ(table[k.order - 2].present, 1);
      EXPECT_EQ(table[k.order - 2].limit, k.limit);
    }
    // Index 40 is order 42, which no row sets, so the old entry must vanish even when the text is
    // rejected.
    EXPECT_EQ(table[40].present, k.order == 42 ? 1 : 0);
  }
}

TEST(HevLimits, TheFactoryTextSetsOrdersTwoToTwentyFive) {
  HevLimitTable table{};
  HevErrorBuffer error{};
  ASSERT_EQ(HEV_PARSE_Parse_SetupString(kFactoryLimits, table, error), 0);
  // Orders 26 to 50 must stay absent.
  for (int n = 2; n <= 50; ++n) EXPECT_EQ(table[n - 2].present, n <= 25 ? 1 : 0) << n;
  EXPECT_EQ(table[5 - 2].limit, 6.0f);
  EXPECT_EQ(table[11 - 2].limit, 3.5f);
}

}  // namespace
