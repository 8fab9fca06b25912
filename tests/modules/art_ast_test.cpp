/*
 * Feeds formula strings to the parser and checks what comes back: the return code, the error text
 * and the node tree. A helper prepares an empty tree, runs one parse and hands back all three as
 * one value, so no test shares a tree or error buffer with another. Trees are flat arrays in which
 * nodes refer to each other by index, through a first child and a next sibling, with node 0 as the
 * root. Shape checks follow those links, while the limit checks count the nodes they reach.
 */
#include "modules/art_ast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Parse {
  int ok = 0;
  ArtTree tree{};
  std::string error;
};

// The number is the zero-based position of the formula, which decides the result operators it may
// use: 0 is formula 1 and may use none, 7 is formula 8 and may use R1 to R7.
Parse parse(const std::string& formula, int number = 0) {
  Parse p;
  // A zeroed link would be a valid index, that of the root, so a walk over a merely zeroed tree
  // would go round for ever. Initializing first also matters because a refused formula leaves the
  // tree as it was.
  initialize_AST(&p.tree);
  std::array<char, ART_ERROR_TEXT_SIZE> error{};
  p.ok = ART_AST_parse(formula.c_str(), &p.tree, error, number);
  p.error = error.data();
  return p;
}

// Nodes reachable from node 0, in index order of a walk (child first).
int reachable(const ArtTree& t, uint8_t node = 0) {
  int n = 0;
  // Siblings are followed in the loop and children by recursion, so the links must form no cycle.
  // For S1+S2*S3 the root gives 1, S1 gives 1 and the product with its two operands gives 3, in
  // all 5.
  for (; node != ART_NO_NODE; node = t[node].sibling)
    n += 1 + (t[node].child == ART_NO_NODE ? 0 : reachable(t, t[node].child));
  return n;
}

// Whole error texts: the head runs to the read position of the production
// that failed.
TEST(ArtParse, ErrorTextsWithTheirHead) {
  const struct {
    const char* formula;
    const char* text;
  } rows[] = {
      {"S1+S9", "S1+S9 {Input register 9 does not exist} "},
      {"s1+", "s1+ {Syntax error near here} "},
      {"sum(s3:s3)", "sum(s3:s3) {Input register range incorrect (3 not < 3)} "},
  };
  for (const auto& r : rows) {
    const Parse p = parse(r.formula);
    EXPECT_EQ(p.ok, 0) << r.formula;
    // The texts are compared whole, including the blank after the closing brace.
    EXPECT_EQ(p.error, r.text) << r.formula;
  }
}

// Every check and its message; messages of the input-register and previous
// checks sit in braces after the head, the others stand alone.
TEST(ArtParse, ChecksAndTheirMessages) {
  // A level is cut to its whole part before the check, so 2.9 passes as 2 and 0.5 is refused as 0.
  // A register number with a leading zero is read as octal: s010 is register 8, and s09 stops at
  // the 9 and gives register 0. Messages count formulas from 1, so a row with number 2 is reported
  // as formula 3.
  const struct {
    const char* formula;
    int number;
    const char* message;  // null: valid
    bool braces;
  } rows[] = {
      {"p1(11)", 0, "Previous level, 11, is not supported", true},
      {"p1(0.5)", 0, "Previous level, 0, is not supported", true},
      {"p1(2.9)", 0, nullptr, false},
      {"p1(pi)", 0, nullptr, false},
      {"avg(p1(3:2))", 0, "Previous range incorrect (3 not < 2)", true},
      {"avg(p1(0:2))", 0, "Previous level, 0, is not supported", true},
      {"avg(p9(1:2))", 0, "Input register 9 does not exist", true},
      {"p1(1:2)", 0, "Syntax error near here", true},
      {"R1", 0, "Can not use result operators in formula 1", false},
      {"R9", 0, "Result operator (R9) invalid.", false},
      {"R1", 1, nullptr, false},
      {"R2", 1, "For formula 2, can only use R1", false},
      {"R2", 2, nullptr, false},
      {"R3", 2, "For formula 3, can only use R1 to R2", false},
      {"R7", 7, nullptr, false},
      {"r8", 7, "For formula 8, can only use R1 to R7", false},
      {"PR1", 0, nullptr, false},
      {"pr8", 0, nullptr, false},
      {"PR9", 0, "Previous result operator (PR9) invalid.", true},
      {"s0", 0, "Input register 0 does not exist", true},
      {"s9", 0, "Input register 9 does not exist", true},
      {"s257", 0, "Input register 257 does not exist", true},
      {"s010", 0, nullptr, false},
      {"s09", 0, "Input register 0 does not exist", true},
      {"sin", 0, "Syntax error near here", true},
      {"sin s1", 0, "Syntax error near here", true},
      {"pi()", 0, "Syntax error near here", true},
      {"2 3", 0, "Syntax error near here", true},
      {"s1 + x", 0, "Syntax error near here", true},
      {"(s1", 0, "Syntax error near here", true},
      {"1.", 0, nullptr, false},
      {".", 0, "Syntax error near here", true},
      {"1e", 0, "Syntax error near here", true},
      {"sum(s1:s2)+sum(s1:s8)*1.5e-3", 0, nullptr, false},
      {"sum(s1:s3+1)", 0, "Syntax error near here", true},
      {"sum(s1+s2,p1(1)*2,3)", 0, nullptr, false},
      {"if(s1>s2,  abs(s1), -s2)", 0, nullptr, false},
      {"s1 <> s2 ~= 1 != 0", 0, nullptr, false},
      {"s1\r", 0, "Syntax error near here", true},
      {"s1\t\n", 0, nullptr, false},
      {"sqrt(s1)sin", 0, "Syntax error near here", true},
  };
  for (const auto& r : rows) {
    const Parse p = parse(r.formula, r.number);
    if (r.message == nullptr) {
      EXPECT_EQ(p.ok, 1) << r.formula << ": " << p.error;
      continue;
    }
    EXPECT_EQ(p.ok, 0) << r.formula;
    if (r.braces) {
      // Here the message is searched for with its braces, since the head in front of it differs
      // from row to row.
      EXPECT_NE(p.error.find(std::string(" {") + r.message + "} "), std::string::npos) << r.formula << ": " << p.error;
    } else {
      EXPECT_EQ(p.error, r.message) << r.formula;
    }
  }
}

TEST(ArtParse, LengthAndStorageLimits) {
  // The limit counts characters, blanks too: 50 are taken and 51 refused, although neither string
  // holds anything to parse.
  EXPECT_EQ(parse(std::string(50, ' ')).ok, 1);
  const Parse long_one = parse(std::string(51, ' '));
  EXPECT_EQ(long_one.ok, 0);
  EXPECT_EQ(long_one.error, "Formula string larger than allowed limit");

  // Each level of a range becomes a previous-value node with a number node below it, so a range of
  // ten takes 20 nodes. Three ranges and the avg node make 61; the extra s1 in the next formula
  // would make 62.
  const Parse full = parse("avg(p1(1:10),p2(1:10),p3(1:10))");
  EXPECT_EQ(full.ok, 1) << full.error;
  EXPECT_EQ(reachable(full.tree), 61);
  const Parse over = parse("avg(p1(1:10),p2(1:10),p3(1:10),s1)");
  EXPECT_EQ(over.ok, 0);
  EXPECT_EQ(over.error, "Expanded address ranges caused overflow in internal storage.");
  // Far past the tree: the expansion stops at its end.
  const Parse far = parse("avg(p1(1:10),p2(1:10),p3(1:10),p4(1:10),p5(1:9))");
  // Expanded in full, this formula would need 4 * 20 + 18 + 1 = 99 nodes.
  EXPECT_EQ(far.ok, 0);
  EXPECT_EQ(far.error, "Expanded address ranges caused overflow in internal storage.");
  // Input ranges cost one node per register: 7 * 8 arguments and the sum node make 57.
  const Parse ranges = parse("sum(s1:s8,s1:s8,s1:s8,s1:s8,s1:s8,s1:s8,s1:s8)");
  EXPECT_EQ(ranges.ok, 1) << ranges.error;
  EXPECT_EQ(reachable(ranges.tree), 57);
}

// Register numbers are held at 2147483647, so a huge number never wraps to
// a valid register; the brace form is cut at 99 characters.
TEST(ArtParse, HugeRegisterNumbersAndLongTexts) {
  // 4294967297 is 2^32 + 1, which would become register 1 if it wrapped in 32 bits.
  EXPECT_NE(parse("s4294967297").error.find("{Input register 2147483647 does not exist} "), std::string::npos);
  EXPECT_NE(parse("p4294967297(1)").error.find("{Input register 2147483647 does not exist} "), std::string::npos);
  // Formula 8 may use R1, so a wrapped number would be accepted here instead of refused.
  EXPECT_EQ(parse("r4294967297", 7).error, "Result operator (R2147483647) invalid.");

  std::string formula;
  // Nineteen times "1+" is 38 characters and the operator adds 12, which gives the longest formula
  // the parser takes. With the 52 characters of the braced message the text would be 102 long, so
  // the cut drops its last three.
  for (int i = 0; i < 19; ++i) formula += "1+";
  formula += "pr4294967297";
  ASSERT_EQ(formula.size(), 50u);
  const Parse p = parse(formula);
  EXPECT_EQ(p.ok, 0);
  EXPECT_EQ(p.error.size(), 99u);
  EXPECT_EQ(p.error, (formula + " {Previous result operator (PR2147483647) invalid.} ").substr(0, 99));
}

TEST(ArtParse, BlankFormulasBuildNoNode) {
  for (const char* f : {"", "   ", "\t"}) {
    const Parse p = parse(f);
    EXPECT_EQ(p.ok, 1) << f;
    // Success does not mean there is something to evaluate; a blank formula is recognized by the
    // type of its root.
    EXPECT_EQ(p.tree[0].type, ART_EMPTY);
  }
}

TEST(ArtParse, FailureLeavesTheDestinationAlone) {
  ArtTree tree;
  // The fill value differs from an initialized tree, so a parser that cleared the destination
  // before failing would be noticed too.
  for (ArtNode& n : tree) n = ArtNode{7, 7, 7, 7, 7.0f};
  const ArtTree before = tree;
  std::array<char, ART_ERROR_TEXT_SIZE> error{};
  // The formulas fail for different reasons: a missing register, bad syntax, a full tree and a
  // result operator that is not allowed.
  for (const char* f : {"s9", "s1+", "avg(p1(1:10),p2(1:10),p3(1:10),s1)", "R1"}) {
    EXPECT_EQ(ART_AST_parse(f, &tree, error, 0), 0);
    EXPECT_EQ(std::memcmp(&tree, &before, sizeof tree), 0) << f;
  }
}

// Node indices follow the order in which the productions complete; the root
// then changes places with node 0.
TEST(ArtParse, TreeShapes) {
  const Parse a = parse("S1+S2*S3");
  ASSERT_EQ(a.ok, 1);
  EXPECT_EQ(a.tree[0].type, ART_PLUS);
  // S1, S2 and S3 complete as nodes 0, 1 and 2, the product as 3 and the sum as 4. The swap puts
  // the sum in node 0 and S1 in node 4, and the links must follow the move.
  EXPECT_EQ(a.tree[0].child, 4);
  EXPECT_EQ(a.tree[0].sibling, ART_NO_NODE);
  EXPECT_EQ(a.tree[4].type, ART_INPUT_1);
  EXPECT_EQ(a.tree[4].sibling, 3);
  EXPECT_EQ(a.tree[3].type, ART_TIMES);
  EXPECT_EQ(a.tree[3].child, 1);
  EXPECT_EQ(a.tree[1].type, ART_INPUT_1 + 1);
  EXPECT_EQ(a.tree[1].sibling, 2);
  EXPECT_EQ(a.tree[2].type, ART_INPUT_1 + 2);

  const Parse b = parse("(S1+S2)*S3");
  ASSERT_EQ(b.ok, 1);
  EXPECT_EQ(b.tree[0].type, ART_TIMES);
  // Parentheses shape the tree but leave no node: the sum is directly the first operand of the
  // product.
  EXPECT_EQ(b.tree[b.tree[0].child].type, ART_PLUS);

  // -2^2 is (-2)^2; 2^3^2 is (2^3)^2.
  const Parse c = parse("-2^2");
  ASSERT_EQ(c.ok, 1);
  EXPECT_EQ(c.tree[0].type, ART_POWER);
  EXPECT_EQ(c.tree[c.tree[0].child].type, ART_UNARY_MINUS);
  const Parse d = parse("2^3^2");
  ASSERT_EQ(d.ok, 1);
  // The first child is the left operand, so a power found there shows grouping from the left.
  EXPECT_EQ(d.tree[d.tree[0].child].type, ART_POWER);

  // Ranges become plain arguments.
  for (const auto& [f, n] : {std::pair{"sum(s1:s3)", 3}, std::pair{"sum(s1:s2)", 2}, std::pair{"sum(s2:s8)", 7}}) {
    const Parse p = parse(f);
    ASSERT_EQ(p.ok, 1) << f;
    EXPECT_EQ(p.tree[0].type, ART_SUM);
    int args = 0;
    // The expected type starts at the first argument and rises by one per sibling, so this checks
    // that the registers are consecutive and in order; the count is checked apart.
    int expect_type = p.tree[p.tree[0].child].type;
    for (uint8_t i = p.tree[0].child; i != ART_NO_NODE; i = p.tree[i].sibling, ++args, ++expect_type)
      EXPECT_EQ(p.tree[i].type, expect_type) << f;
    EXPECT_EQ(args, n) << f;
  }
  const Parse e = parse("avg(p2(2:4))");
  ASSERT_EQ(e.ok, 1);
  // Levels 2, 3 and 4 each get their own P2 node, and the step after the last one leaves the
  // counter at 5.
  int level = 2;
  for (uint8_t i = e.tree[0].child; i != ART_NO_NODE; i = e.tree[i].sibling, ++level) {
    EXPECT_EQ(e.tree[i].type, ART_PREVIOUS_1 + 1);
    EXPECT_EQ(e.tree[e.tree[i].child].type, ART_NUMBER);
    EXPECT_EQ(e.tree[e.tree[i].child].value, static_cast<float>(level));
  }
  EXPECT_EQ(level, 5);
  // The whole array is scanned, not just the linked nodes, so a range node left behind unlinked
  // would also be found.
  for (const ArtNode& n : e.tree) EXPECT_NE(n.type, ART_PREVIOUS_RANGE);
}

TEST(ArtParse, CaseAndNumbers) {
  const Parse p = parse("SQRT(S1) * PI + .5E+1");
  ASSERT_EQ(p.ok, 1) << p.error;
  const Parse s = parse("s010");
  // Octal 010 is 8, and the type of input 8 lies 7 above that of input 1.
  EXPECT_EQ(s.tree[0].type, ART_INPUT_1 + 7);
  const Parse n = parse("1.5e-3");
  EXPECT_EQ(n.tree[0].value, 1.5e-3f);
}

TEST(ArtPrint, OperandFirstDump) {
  const Parse p = parse("S1+P2(3)");
  ASSERT_EQ(p.ok, 1);
  char* text = nullptr;
  std::size_t size = 0;
  // The stream allocates the buffer itself. The text and size are valid after the close, so that
  // must come before the comparison, and the caller frees the buffer.
  std::FILE* out = open_memstream(&text, &size);
  print_AST(p.tree, out);
  std::fclose(out);
  EXPECT_STREQ(text, "Address: 1\nFloat: 3.000000\nPrevious: 2\nOperator: +\n");
  std::free(text);
  // The minus applies to the parenthesis first: -5 * 4 / 2 is -10, and the comparison, which binds
  // weakest, yields 1.
  EXPECT_FLOAT_EQ(debug_evaluate(parse("-(2+3)*4/2=-10").tree), 1.0f);
}

// Parses in several threads at once never meet.
TEST(ArtParse, ThreadsParseAtOnce) {
  const std::vector<std::pair<std::string, std::string>> work = {
      {"S1+S9", "S1+S9 {Input register 9 does not exist} "},
      {"sum(s3:s3)", "sum(s3:s3) {Input register range incorrect (3 not < 3)} "},
      {"avg(p1(1:10),p2(1:10),p3(1:10))", ""},
      {"s1+", "s1+ {Syntax error near here} "},
  };
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the totals are read after all
  // threads have joined.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Starting each thread at a different offset makes good and failing formulas run side by
        // side, so shared parser state would mix up their texts.
        const auto& [formula, text] = work[(t + i) % work.size()];
        const Parse p = parse(formula);
        if (p.ok != (text.empty() ? 1 : 0) || (!text.empty() && p.error != text)) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
