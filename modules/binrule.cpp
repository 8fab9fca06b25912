// The Bin module's rule language: the tokenizer, the 12-state parser and the
// evaluation of a parsed rule.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "modules/bin.h"

namespace {

// Turns a rule text into a BinRule and tests such records against two input values. The parser
// upper-cases a copy, splits it at separators, gives each token a code and lets the code drive a
// state machine, with states 0 to 5 for the first clause and 6 to 11 for the second. A clause is
// an input with a comparison on its left, its right or both, as in "10 < A <= 20 & B > 5".
// Evaluation needs only the record, not the text.
struct TokenText {
  int32_t code;
  const char* text;
};
constexpr std::array<TokenText, 8> BIN_TokenList = {{
    {BIN_TOKEN_A, "A"},
    {BIN_TOKEN_B, "B"},
    {BIN_TOKEN_EQ, "=="},
    {BIN_TOKEN_LT, "<"},
    {BIN_TOKEN_GT, ">"},
    {BIN_TOKEN_LE, "<="},
    {BIN_TOKEN_GE, ">="},
    {BIN_TOKEN_AND, "&"},
}};

// Tokens are split only here, so "A > 5" is three tokens while "A>5" is one unknown token and is
// refused.
bool separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Decimal digits with at most one "."; at least one digit.
bool is_number(std::string_view token) {
  // "5." and ".5" pass; a lone ".", a sign or an exponent does not.
  bool digit = false;
  bool point = false;
  for (char c : token) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

int32_t token_code(std::string_view token) {
  if (is_number(token)) return BIN_TOKEN_NUMBER;
  for (const TokenText& t : BIN_TokenList)
    if (token == t.text) return t.code;
  return BIN_TOKEN_OTHER;
}

// Relies on the codes of the five operators lying together from BIN_TOKEN_EQ to BIN_TOKEN_GE, with
// no other token between them.
bool is_operator(int32_t code) { return code >= BIN_TOKEN_EQ && code <= BIN_TOKEN_GE; }
bool is_input(int32_t code) { return code == BIN_TOKEN_A || code == BIN_TOKEN_B; }

// A number token as a float; beyond the float range it reads as infinity.
float number_of(std::string_view token) {
  std::array<char, BIN_RULE_TEXT_SIZE> text{};
  token.copy(text.data(), text.size() - 1);
  return std::strtof(text.data(), nullptr);
}

// Equality is exact. A not-a-number operand, such as 0 as a percentage of 0, makes every
// comparison false.
bool compare(float left, int32_t op, float right) {
  switch (op) {
    case BIN_TOKEN_EQ: return left == right;
    case BIN_TOKEN_LT: return left < right;
    case BIN_TOKEN_GT: return left > right;
    case BIN_TOKEN_LE: return left <= right;
    case BIN_TOKEN_GE: return left >= right;
    default: return false;
  }
}

// One clause's comparisons of the value v: those whose operator is not 0.
bool clause_holds(float v, int32_t leading_op, float leading, int32_t trailing_op, float trailing) {
  // The constant stands on the left here, as it was written. For "10 < A <= 20" a value of 15 or
  // 20 passes, and 10 fails at this line.
  if (leading_op != 0 && !compare(leading, leading_op, v)) return false;
  if (trailing_op != 0 && !compare(v, trailing_op, trailing)) return false;
  return true;
}

}  // namespace

// The record is emptied first and filled only on success, so a refused text leaves a rule that
// never holds.
int BIN_ParseRule(const char* text, BinRule* record) {
  *record = BinRule{};
  std::array<char, BIN_RULE_TEXT_SIZE> copy{};
  // Null is treated as an empty text, and longer texts are cut at BIN_RULE_MAX_LENGTH. That limit
  // must stay below the buffer size to keep the terminating zero.
  if (text != nullptr) std::strncpy(copy.data(), text, BIN_RULE_MAX_LENGTH);
  for (char& c : copy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

  BinRule r{};
  int state = 0;
  // True while the current clause has an input but no comparison. It tells "A" from "5 < A", since
  // both end in the same state.
  bool bare_input = false;
  const std::string_view all(copy.data());
  std::size_t at = 0;
  for (;;) {
    while (at < all.size() && separator(all[at])) ++at;
    if (at == all.size()) break;
    std::size_t end = at;
    while (end < all.size() && !separator(all[end])) ++end;
    const std::string_view token = all.substr(at, end - at);
    at = end;
    const int32_t code = token_code(token);
    const bool number = code == BIN_TOKEN_NUMBER;
    // Each state names only the tokens it allows; any other leaves -1 and refuses the text.
    int next = -1;
    switch (state) {
      case 0:
        if (number) {
          r.clause1_leading = number_of(token);
          next = 1;
        } else if (is_input(code)) {
          r.clause1_input = code;
          bare_input = true;
          next = 3;
        }
        break;
      case 1:
        if (is_operator(code)) r.clause1_leading_op = code, next = 2;
        break;
      case 2:
        if (is_input(code)) r.clause1_input = code, next = 3;
        break;
      case 3:
        if (is_operator(code)) {
          r.clause1_trailing_op = code;
          bare_input = false;
          next = 4;
        } else if (code == BIN_TOKEN_AND && !bare_input) {
          // A clause with only a left comparison skips states 4 and 5: "5 < A & B >= 2" runs
          // through 0, 1, 2, 3, 6, 9, 10, 11.
          next = 6;
        }
        break;
      case 4:
        if (number) r.clause1_trailing = number_of(token), next = 5;
        break;
      case 5:
        if (code == BIN_TOKEN_AND) next = 6;
        break;
      case 6:
        if (number) {
          r.clause2_leading = number_of(token);
          next = 7;
        } else if (is_input(code)) {
          r.clause2_input = code;
          bare_input = true;
          next = 9;
        }
        break;
      case 7:
        if (is_operator(code)) r.clause2_leading_op = code, next = 8;
        break;
      case 8:
        if (is_input(code)) r.clause2_input = code, next = 9;
        break;
      case 9:
        if (is_operator(code)) {
          r.clause2_trailing_op = code;
          bare_input = false;
          next = 10;
        }
        break;
      case 10:
        if (number) r.clause2_trailing = number_of(token), next = 11;
        break;
      default:  // 11: nothing may follow
        break;
    }
    if (next < 0) return 0;
    state = next;
  }
  // State 0 is a blank text, accepted as an empty rule. Stopping after an operator or "&" is
  // refused, as is an input that is compared with nothing.
  const bool accepted = state == 0 || state == 5 || state == 11 || ((state == 3 || state == 9) && !bare_input);
  if (!accepted) return 0;
  *record = r;
  return 1;
}

bool BIN_RuleHolds(const BinRule& r, float a, float b) {
  // An empty rule is false, not true, so its bin does not count.
  if (r.clause1_input == 0) return false;
  const float v1 = r.clause1_input == BIN_TOKEN_A ? a : b;
  if (!clause_holds(v1, r.clause1_leading_op, r.clause1_leading, r.clause1_trailing_op, r.clause1_trailing))
    return false;
  // Without a second clause the first decides; otherwise both must hold.
  if (r.clause2_input == 0) return true;
  const float v2 = r.clause2_input == BIN_TOKEN_A ? a : b;
  return clause_holds(v2, r.clause2_leading_op, r.clause2_leading, r.clause2_trailing_op, r.clause2_trailing);
}
