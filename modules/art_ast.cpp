// The formula language (see art_ast.h).
//
// The scanner reads the lower-case working copy one character at a time and
// takes the longest token, looking at the next character only when the
// characters read so far could still grow into a longer token; every
// character it looks at counts as read. The parser is a recursive descent
// over the grammar below that completes each production at the moment a
// shift-reduce parser of that grammar would reduce it, so nodes are
// allocated in that order and every completed production records the read
// position for the error text. The lifts (a term that is just a constant or
// register node, an argument that is just a term or a range, a formula that
// is just a term) record nothing.
//
//   formula   : (empty) | term
//   term      : term op term | "-" term | "(" term ")" | f1 "(" term ")"
//             | f2 "(" term "," term ")" | "if" "(" term "," term "," term ")"
//             | list "(" arglist ")" | constant | input | previous | result
//             | presult
//   constant  : number | "pi"
//   input     : Sn                        previous : Pn "(" constant ")"
//   result    : Rn                        presult  : PRn
//   arglist   : argument | arglist "," argument
//   argument  : term | range
//   range     : input ":" input | Pn "(" constant ":" constant ")"
#include "modules/art_ast.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "framework/saturate.h"

namespace {

// ---- tokens ---------------------------------------------------------------------

enum class Tok : uint8_t {
  // Also the default kind, so an empty Token stands for the end of the text.
  End,
  Number,
  Pi,
  SReg,
  PReg,
  PRReg,
  RReg,
  Func1,  // one operand: type in `type`
  Func2,  // power, div, mod
  If,
  List,  // and, avg, max, min, or, rms, sum, sumsq
  Plus,
  Minus,
  Times,
  Divide,
  Caret,
  Compare,  // "=", "<", "<=", ">", ">=", "<>", "!=", "~=": type in `type`
  LParen,
  RParen,
  Comma,
  Colon,
  Other,  // a character no production takes
};

// A token carries its meaning in one field depending on its kind; the others keep their zero
// defaults.
struct Token {
  Tok kind = Tok::End;
  uint8_t type = 0;    // node type of a function, list or comparison
  float value = 0.0f;  // a number
  int32_t number = 0;  // the number of a register reference
};

struct Keyword {
  std::string_view text;
  Tok kind;
  uint8_t type;
};

// clang-format off
constexpr std::array<Keyword, 33> kKeywords = {{
    {"abs", Tok::Func1, ART_ABS},          {"arccos", Tok::Func1, ART_ARCCOS},
    {"arcsin", Tok::Func1, ART_ARCSIN},    {"arctan", Tok::Func1, ART_ARCTAN},
    {"cos", Tok::Func1, ART_COS},          {"sin", Tok::Func1, ART_SIN},
    {"tan", Tok::Func1, ART_TAN},          {"ln", Tok::Func1, ART_LN},
    {"log10", Tok::Func1, ART_LOG10},      {"not", Tok::Func1, ART_NOT},
    {"sqrt", Tok::Func1, ART_SQRT},        {"type_j", Tok::Func1, ART_TYPE_J},
    {"type_k", Tok::Func1, ART_TYPE_K},    {"type_r", Tok::Func1, ART_TYPE_R},
    {"type_t", Tok::Func1, ART_TYPE_T},    {"type_rtd", Tok::Func1, ART_TYPE_RTD},
    {"f_to_c", Tok::Func1, ART_F_TO_C},    {"c_to_f", Tok::Func1, ART_C_TO_F},
    {"ceil", Tok::Func1, ART_CEILING},     {"floor", Tok::Func1, ART_FLOOR},
    {"power", Tok::Func2, ART_POWER},      {"div", Tok::Func2, ART_DIV},
    {"mod", Tok::Func2, ART_MOD},          {"if", Tok::If, ART_IF},
    {"and", Tok::List, ART_AND},           {"or", Tok::List, ART_OR},
    {"avg", Tok::List, ART_AVG},           {"max", Tok::List, ART_MAX},
    {"min", Tok::List, ART_MIN},           {"rms", Tok::List, ART_RMS},
    {"sum", Tok::List, ART_SUM},           {"sumsq", Tok::List, ART_SUMSQ},
    {"pi", Tok::Pi, 0},
}};
// clang-format on

struct Operator {
  std::string_view text;
  Tok kind;
  // The parser reads this for comparisons only; for the arithmetic operators binary_type() derives
  // the node type from the kind.
  uint8_t type;
};

// clang-format off
constexpr std::array<Operator, 17> kOperators = {{
    {"+", Tok::Plus, ART_PLUS},     {"-", Tok::Minus, ART_MINUS},  {"*", Tok::Times, ART_TIMES},
    {"/", Tok::Divide, ART_DIVIDE}, {"^", Tok::Caret, ART_POWER},  {"=", Tok::Compare, ART_EQ},
    {"<", Tok::Compare, ART_LT},    {"<=", Tok::Compare, ART_LE},  {">", Tok::Compare, ART_GT},
    {">=", Tok::Compare, ART_GE},   {"<>", Tok::Compare, ART_NE},  {"!=", Tok::Compare, ART_NE},
    {"~=", Tok::Compare, ART_NE},   {"(", Tok::LParen, 0},         {")", Tok::RParen, 0},
    {",", Tok::Comma, 0},           {":", Tok::Colon, 0},
}};
// clang-format on

// What the scanner knows of a run of characters: whether some token begins
// with it (alive), whether it is a whole token (accept), and whether a
// longer token begins with it (extends: the scanner must read on).
struct Prefix {
  bool alive = false;
  bool accept = false;
  bool extends = false;
  // Merges the verdict of one token family into the total. Accept and extend count only together
  // with alive, so a family that does not match cannot influence the scanner.
  void add(bool a, bool acc, bool ext) {
    alive = alive || a;
    accept = accept || (a && acc);
    extends = extends || (a && ext);
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <std::size_t N, typename T>
void add_strings(Prefix* p, std::string_view s, const std::array<T, N>& table) {
  for (const T& e : table) {
    // The run "sum" matches "sum" as a whole token and "sumsq" as a longer one, so it is accepted
    // and the scanner still reads on.
    if (!e.text.starts_with(s)) continue;
    p->add(true, e.text.size() == s.size(), e.text.size() > s.size());
  }
}

// The digits after a register letter: "s", "r", "p" or "pr".
std::string_view register_digits(std::string_view s, bool* letters) {
  *letters = false;
  // "pr" has to be tested before the single letters, or "pr5" would be split as "p" with the
  // invalid digits "r5".
  std::size_t at = 0;
  if (s.starts_with("pr"))
    at = 2;
  else if (!s.empty() && (s[0] == 's' || s[0] == 'r' || s[0] == 'p'))
    at = 1;
  else
    return {};
  *letters = true;
  return s.substr(at);
}

// Number: digits ["." digits] | "." digits, then optionally "e" [+-] digits.
// States: 0 start, 1 digits, 2 digits ".", 3 ".", 4 "." digits, 5 "e",
// 6 "e" sign, 7 exponent digits; 1, 2, 4 and 7 end a number.
void add_number(Prefix* p, std::string_view s) {
  // "2.5e-3" passes through states 1, 2, 2, 5, 6 and 7. A negative state means that no number
  // starts with this run.
  int state = 0;
  for (char c : s) {
    const bool d = is_digit(c);
    switch (state) {
      case 0: state = d ? 1 : c == '.' ? 3 : -1; break;
      case 1: state = d ? 1 : c == '.' ? 2 : c == 'e' ? 5 : -1; break;
      case 2: state = d ? 2 : c == 'e' ? 5 : -1; break;
      case 3: state = d ? 4 : -1; break;
      case 4: state = d ? 4 : c == 'e' ? 5 : -1; break;
      case 5: state = d ? 7 : (c == '+' || c == '-') ? 6 : -1; break;
      case 6: state = d ? 7 : -1; break;
      case 7: state = d ? 7 : -1; break;
      default: break;
    }
    if (state < 0) return;
  }
  // Each live state can take at least one more digit, so a number always asks for another
  // character. "2e" is alive but not yet a number.
  p->add(true, state == 1 || state == 2 || state == 4 || state == 7, true);
}

// Joins the verdicts of all token families on one run. The scanner calls it again for each length
// it tries, so it keeps no state between calls.
Prefix classify(std::string_view s) {
  Prefix p;
  add_strings(&p, s, kKeywords);
  add_strings(&p, s, kOperators);
  bool letters = false;
  const std::string_view digits = register_digits(s, &letters);
  // A bare letter is alive but not accepted as a register; "s" needs a digit to become one.
  if (letters && std::all_of(digits.begin(), digits.end(), is_digit)) p.add(true, !digits.empty(), true);
  add_number(&p, s);
  // Blanks, and any other single character (the last is a token no
  // production takes, or one that matches nothing at all).
  if (s.size() == 1) p.add(true, true, false);
  return p;
}

// Register number: an unsigned integer in which a leading 0 makes the rest
// octal (010 is 8, 09 is 0), held at 2147483647.
int32_t register_number(std::string_view digits) {
  // The wide accumulator cannot overflow, because n is held to the 32-bit maximum after each
  // digit. An oversized number therefore stays large and fails the 1 to 8 check in the parser.
  const int base = !digits.empty() && digits[0] == '0' ? 8 : 10;
  int64_t n = 0;
  for (char c : digits) {
    const int d = c - '0';
    if (d >= base) break;
    n = std::min<int64_t>(n * base + d, std::numeric_limits<int32_t>::max());
  }
  return static_cast<int32_t>(n);
}

// ---- scanner --------------------------------------------------------------------

class Scanner {
 public:
  // The scanner keeps the pointer without copying, so the text must outlive it.
  Scanner(const char* text, std::size_t length) : text_(text), length_(length) {}

  // Characters read from the input so far, the one read ahead to end a
  // token included.
  std::size_t consumed() const { return consumed_; }

  // Returns the next token, skipping blanks. At the end of the text it does not move the cursor,
  // so further calls keep returning End.
  Token next() {
    for (;;) {
      const std::size_t start = cursor_;
      if (read(start) == 0) return Token{};
      std::size_t k = 0;
      for (;;) {
        // Asks whether a longer token is possible before reading another character. After "+"
        // nothing can follow, so the next character stays unread; after "<" it must be read to
        // tell "<=" and "<>" apart.
        if (k > 0 && !classify(view(start, k)).extends) break;
        if (read(start + k) == 0) break;
        // The character that breaks the run is not part of the token but has already been counted
        // by read().
        if (!classify(view(start, k + 1)).alive) break;
        ++k;
      }
      // Falls back to the longest whole token inside the run. For "2e+x" the run is "2e+", which
      // is no number, so the token is "2" and scanning resumes at "e". The loop ends at one
      // character at the latest, and k is at least 1 because classify() accepts any single
      // character.
      std::size_t len = k;
      while (len > 1 && !classify(view(start, len)).accept) --len;
      cursor_ = start + len;
      const std::string_view s = view(start, len);
      const char c = s[0];
      // Blanks separate tokens and cannot stand inside one: "S 1" is a lone "s" followed by a
      // number, which is a syntax error.
      if (len == 1 && (c == ' ' || c == '\t' || c == '\n')) continue;
      // Bytes from 128 up are copied to standard output and skipped, so they cause no syntax
      // error. Other unknown characters become Other and do.
      if (len == 1 && static_cast<unsigned char>(c) >= 128) {
        std::fputc(static_cast<unsigned char>(c), stdout);
        continue;
      }
      return token_of(s);
    }
  }

 private:
  // The count never goes back, even when next() shortens a token, because the error position
  // depends on how far the text was looked at. Reading past the end returns 0 and counts nothing.
  char read(std::size_t i) {
    if (i >= length_) return 0;
    consumed_ = std::max(consumed_, i + 1);
    return text_[i];
  }
  std::string_view view(std::size_t start, std::size_t n) const { return {text_ + start, n}; }

  // Classifies a finished run. Keywords and operators are compared as whole texts first; what
  // remains is a register, a number or an unknown character.
  static Token token_of(std::string_view s) {
    Token t;
    for (const Keyword& k : kKeywords)
      if (k.text == s) {
        t.kind = k.kind;
        t.type = k.type;
        return t;
      }
    for (const Operator& o : kOperators)
      if (o.text == s) {
        t.kind = o.kind;
        t.type = o.type;
        return t;
      }
    bool letters = false;
    const std::string_view digits = register_digits(s, &letters);
    // The digits must be present here: a lone "s", "r" or "p" was accepted as a single character
    // and falls through to Other.
    if (letters && !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit)) {
      t.kind = s.starts_with("pr") ? Tok::PRReg : s[0] == 's' ? Tok::SReg : s[0] == 'r' ? Tok::RReg : Tok::PReg;
      t.number = register_number(digits);
      return t;
    }
    // A lone "." is not a number either and ends as Other.
    if (is_digit(s[0]) || (s[0] == '.' && s.size() > 1)) {
      // strtod needs a terminated text and must not see beyond the token. In "0x10" the scanner
      // takes just "0", while strtod on the original text would read a hexadecimal number. The
      // buffer is large enough because a token cannot be longer than the formula.
      char buffer[ART_MAX_FORMULA + 1];
      std::memcpy(buffer, s.data(), s.size());
      buffer[s.size()] = 0;
      t.kind = Tok::Number;
      t.value = static_cast<float>(std::strtod(buffer, nullptr));
      return t;
    }
    t.kind = Tok::Other;
    return t;
  }

  const char* text_;
  std::size_t length_;
  std::size_t cursor_ = 0;
  std::size_t consumed_ = 0;
};

// ---- parser ---------------------------------------------------------------------

constexpr uint8_t kSink = ART_TREE_NODES;  // where allocations past the tree go
// Node indexes are never negative, so the parse methods can return either an index or this value
// in one int.
constexpr int kFail = -1;
// Limits recursion through unary(), which each nested operand, parenthesis and minus sign passes.
constexpr int kMaxDepth = 150;

// fail() recognises this message by its address, so syntax errors have to pass this array and not
// an equal text.
constexpr char kSyntaxError[] = "Syntax error";

// Parses one formula by precedence climbing into a scratch tree with one spare node. Scanning uses
// the lower-case text and error messages quote the given one. The caller's tree is written only
// after success, so a refused formula leaves it as it was.
class Parser {
 public:
  Parser(const char* given, const char* lower, std::size_t length, int formula_number,
         std::span<char, ART_ERROR_TEXT_SIZE> error)
      : given_(given), scanner_(lower, length), formula_number_(formula_number), error_(error) {
    // The spare node is set too, since allocations beyond the tree write to it and read its links.
    for (ArtNode& n : ast_) n = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_EMPTY, 0, 0.0f};
  }

  // Returns 1 on success and 0 on failure, with the error text filled in. A blank formula succeeds
  // and yields a tree of empty nodes.
  int run(ArtTree* destination) {
    int root = kFail;
    if (peek().kind == Tok::End) {
      root = ART_NO_NODE;  // blank
    } else {
      root = term();
      if (root == kFail) return 0;
      // A complete term followed by anything else, as in "S1 S2", is refused.
      if (peek().kind != Tok::End) {
        syntax_error();
        return 0;
      }
    }
    // The count stops at the tree size, so a tree that is exactly full looks the same as one that
    // overflowed, and both are refused.
    if (count_ >= ART_TREE_NODES) return plain_error("Formula too large for internal storage.");
    // Nodes are allocated operands first, so the root is rarely node 0, which is where readers of
    // the tree start.
    if (root != ART_NO_NODE) swap_rootnode(static_cast<uint8_t>(root));
    expand_ranges();
    // Expansion allocates nodes of its own, so the size has to be checked a second time.
    if (count_ >= ART_TREE_NODES) return plain_error("Expanded address ranges caused overflow in internal storage.");
    // The spare node is left out of the copy.
    std::copy_n(ast_.begin(), ART_TREE_NODES, destination->begin());
    return 1;
  }

 private:
  // ---- tokens
  const Token& peek() {
    // Tokens are scanned only on demand. Scanning earlier would advance the read position and move
    // the place shown in error texts.
    if (!have_) {
      lookahead_ = scanner_.next();
      have_ = true;
    }
    return lookahead_;
  }
  Token take() {
    peek();
    have_ = false;
    return lookahead_;
  }
  // Consumes the token even when it does not match; that is harmless because the parse then ends.
  bool expect(Tok kind) {
    if (take().kind == kind) return true;
    syntax_error();
    return false;
  }
  // A production completed.
  void record() { error_position_ = scanner_.consumed(); }

  // ---- errors
  int syntax_error() { return fail(kSyntaxError); }
  // Errors that belong to no place in the formula. Returns 0, the failure value of run(), and not
  // kFail.
  int plain_error(const char* message) {
    std::memset(error_.data(), 0, error_.size());
    std::snprintf(error_.data(), error_.size(), "%.98s", message);
    return 0;
  }
  // The error text, cut at 99 characters and its NUL.
  int fail(const char* message) {
    std::memset(error_.data(), 0, error_.size());
    // A position beyond 98 would leave no room for the message, so the text is then split after
    // its first 48 characters.
    const std::size_t n = error_position_ > 98 ? 48 : error_position_;
    const int head = static_cast<int>(n);
    int written = 0;
    // For "S1 + )" the last recorded position is 3, since the blank was read to end "S1". The text
    // becomes the first three characters, the message in braces, then "+ )".
    if (message == kSyntaxError) {
      written =
          std::snprintf(error_.data(), error_.size(), "%.*s {Syntax error near here} %s", head, given_, given_ + n);
    } else if (std::strncmp(message, "Inp", 3) == 0 || std::strncmp(message, "Prev", 4) == 0) {
      // Messages about inputs and previous levels are also placed inside the formula; the
      // remaining ones stand alone, cut at 98 characters.
      written = std::snprintf(error_.data(), error_.size(), "%.*s {%s} %s", head, given_, message, given_ + n);
    } else {
      written = std::snprintf(error_.data(), error_.size(), "%.98s", message);
    }
    if (written < 0) error_[0] = 0;
    return kFail;
  }
  template <typename... A>
  int failf(const char* format, A... args) {
    // A formatted message lives in this local buffer, so it never has the address of kSyntaxError
    // and is told apart by its first letters.
    char message[ART_ERROR_TEXT_SIZE];
    std::snprintf(message, sizeof message, format, args...);
    return fail(message);
  }

  // ---- nodes
  uint8_t allocate_node() {
    // Past the end each allocation gets the spare node, so the parser can continue without checks;
    // run() notices the full count afterwards.
    if (count_ >= ART_TREE_NODES) return kSink;
    return count_++;
  }
  ArtNode& at(int i) { return ast_[static_cast<std::size_t>(i)]; }
  uint8_t set_element(uint8_t type, float value) {
    const uint8_t n = allocate_node();
    at(n) = ArtNode{ART_NO_NODE, ART_NO_NODE, type, 0, value};
    return n;
  }
  // The parent is allocated after its operand, which keeps the bottom-up node order.
  uint8_t createUnitaryNode(uint8_t type, int child) {
    const uint8_t n = set_element(type, 0.0f);
    at(n).child = static_cast<uint8_t>(child);
    return n;
  }
  // The operands form a chain: the parent points at the left one and the left one's sibling is the
  // right one. "S1-S2" gives nodes 0 and 1 for the inputs and node 2 for the minus, with child 0.
  uint8_t createBinaryNode(uint8_t type, int left, int right) {
    const uint8_t n = createUnitaryNode(type, left);
    addSibling(left, right);
    return n;
  }
  // The order in the chain carries the meaning: for an if it is condition, value when true, value
  // when false.
  uint8_t createTertiaryNode(uint8_t type, int a, int b, int c) {
    const uint8_t n = createUnitaryNode(type, a);
    addSibling(a, b);
    addSibling(b, c);
    return n;
  }
  // Appends `next` at the end of `node`'s sibling chain (a chain is never
  // longer than the scratch tree).
  void addSibling(int node, int next) {
    int last = node;
    // The step limit matters after an overflow, when the spare node can become its own sibling and
    // the chain has no end.
    for (std::size_t steps = 0; at(last).sibling != ART_NO_NODE && steps < ast_.size(); ++steps)
      last = at(last).sibling;
    at(last).sibling = static_cast<uint8_t>(next);
  }
  void addChild(int parent, int node) {
    if (at(parent).child == ART_NO_NODE)
      at(parent).child = static_cast<uint8_t>(node);
    else
      addSibling(at(parent).child, node);
  }

  // ---- grammar
  static int precedence(Tok kind) {
    // 0 marks a token that is no binary operator and so ends a term. Higher numbers bind tighter,
    // and comparisons bind loosest: "S1+1>S2" compares the sum.
    switch (kind) {
      case Tok::Compare: return 1;
      case Tok::Plus:
      case Tok::Minus: return 2;
      case Tok::Times:
      case Tok::Divide: return 3;
      case Tok::Caret: return 4;
      default: return 0;
    }
  }
  // Comparisons share one token kind, so their node type comes from the token itself.
  static uint8_t binary_type(const Token& t) {
    switch (t.kind) {
      case Tok::Plus: return ART_PLUS;
      case Tok::Minus: return ART_MINUS;
      case Tok::Times: return ART_TIMES;
      case Tok::Divide: return ART_DIVIDE;
      case Tok::Caret: return ART_POWER;
      default: return t.type;
    }
  }

  // Counts one level for the lifetime of the object, so each return path of unary() restores the
  // depth.
  struct Depth {
    explicit Depth(int* d) : d_(d) { ++*d_; }
    ~Depth() { --*d_; }
    int* d_;
  };
  bool too_deep() {
    if (depth_ <= kMaxDepth) return false;
    failf("ARTSSIZE, %d ARTps, %d &ARTs[ARTSSIZE] %d", kMaxDepth, depth_, kMaxDepth);
    return true;
  }

  // The lowest precedence lets the term take in all binary operators.
  int term() { return binary(1); }

  int binary(int min_precedence) {
    const int lhs = unary();
    if (lhs == kFail) return kFail;
    return continue_binary(lhs, min_precedence);
  }

  // term op term, left-associative, with `lhs` already parsed.
  int continue_binary(int lhs, int min_precedence) {
    for (;;) {
      const int p = precedence(peek().kind);
      if (p == 0 || p < min_precedence) return lhs;
      const Token op = take();
      // The right side may contain only tighter operators, which makes equal ones group to the
      // left: "1-2-3" is (1-2)-3, or -4, and "2^3^2" is 64. In "1+2*3" the right side takes the
      // product first, giving 7.
      const int rhs = binary(p + 1);
      if (rhs == kFail) return kFail;
      record();
      lhs = createBinaryNode(binary_type(op), lhs, rhs);
    }
  }

  // A minus sign binds tighter than any binary operator, so "-2^2" is (-2)^2, or 4. Repeated signs
  // nest, one node each.
  int unary() {
    Depth guard(&depth_);
    if (too_deep()) return kFail;
    if (peek().kind != Tok::Minus) return primary();
    take();
    const int operand = unary();
    if (operand == kFail) return kFail;
    record();
    return createUnitaryNode(ART_UNARY_MINUS, operand);
  }

  int primary() {
    const Token t = take();
    switch (t.kind) {
      case Tok::Number:
      case Tok::Pi: return constant_node(t);
      case Tok::SReg: return input(t);
      case Tok::RReg: return result(t);
      case Tok::PRReg: return presult(t);
      // A single level is allowed here; the form with a range is recognised in argument(), so it
      // can stand only directly in a list.
      case Tok::PReg: {
        if (!expect(Tok::LParen)) return kFail;
        const int level = constant();
        if (level == kFail || !expect(Tok::RParen)) return kFail;
        return previous(t, level);
      }
      // Parentheses create no node: the grouping is already expressed by the shape of the tree.
      case Tok::LParen: {
        const int inner = term();
        if (inner == kFail || !expect(Tok::RParen)) return kFail;
        record();
        return inner;
      }
      case Tok::Func1: {
        if (!expect(Tok::LParen)) return kFail;
        const int x = term();
        if (x == kFail || !expect(Tok::RParen)) return kFail;
        record();
        return createUnitaryNode(t.type, x);
      }
      case Tok::Func2: {
        if (!expect(Tok::LParen)) return kFail;
        const int a = term();
        if (a == kFail || !expect(Tok::Comma)) return kFail;
        const int b = term();
        if (b == kFail || !expect(Tok::RParen)) return kFail;
        record();
        return createBinaryNode(t.type, a, b);
      }
      // The condition is the first child, then the two alternatives in the order written.
      case Tok::If: {
        if (!expect(Tok::LParen)) return kFail;
        const int c = term();
        if (c == kFail || !expect(Tok::Comma)) return kFail;
        const int a = term();
        if (a == kFail || !expect(Tok::Comma)) return kFail;
        const int b = term();
        if (b == kFail || !expect(Tok::RParen)) return kFail;
        record();
        return createTertiaryNode(ART_IF, c, a, b);
      }
      case Tok::List: {
        if (!expect(Tok::LParen)) return kFail;
        const int list = arglist();
        if (list == kFail || !expect(Tok::RParen)) return kFail;
        record();
        // arglist() creates the parent node before the function is known to it, so the type is
        // filled in here.
        at(list).type = t.type;
        return list;
      }
      default: return syntax_error();
    }
  }

  // A level must be a plain number or pi; signs and expressions are refused.
  int constant() {
    const Token t = take();
    if (t.kind != Tok::Number && t.kind != Tok::Pi) return syntax_error();
    return constant_node(t);
  }

  int constant_node(const Token& t) {
    record();
    return set_element(ART_NUMBER, t.kind == Tok::Pi ? 3.1415927f : t.value);
  }

  int input(const Token& t) {
    // Recorded before the check, so that an error text is split behind the offending register.
    record();
    if (t.number < 1 || t.number > 8) return failf("Input register %d does not exist", t.number);
    // The types of the eight inputs are consecutive, so S3 becomes ART_INPUT_1 + 2.
    return set_element(static_cast<uint8_t>(ART_INPUT_1 - 1 + t.number), 0.0f);
  }

  int result(const Token& t) {
    record();
    // The parser receives the formula number counted from 0; messages and rules use 1 to 8.
    const int f = formula_number_ + 1;
    if (t.number < 1 || t.number > 8) return failf("Result operator (R%d) invalid.", t.number);
    if (f == 1) return fail("Can not use result operators in formula 1");
    if (f == 2 && t.number > 1) return fail("For formula 2, can only use R1");
    // A formula may use results of lower-numbered formulas only: formula 5 accepts R1 to R4 and
    // refuses R5.
    if (f >= 3 && t.number >= f) return failf("For formula %d, can only use R1 to R%d", f, f - 1);
    return set_element(static_cast<uint8_t>(ART_RESULT_1 - 1 + t.number), 0.0f);
  }

  // Unlike result(), this has no limit by formula number: each formula may name all eight.
  int presult(const Token& t) {
    record();
    if (t.number < 1 || t.number > 8) return failf("Previous result operator (PR%d) invalid.", t.number);
    return set_element(static_cast<uint8_t>(ART_PREVIOUS_RESULT_1 - 1 + t.number), 0.0f);
  }

  int check_level(float level) {
    // Checked as a float, before any conversion: 10.5 is refused although its whole part is
    // allowed, while 1.5 passes. A passing level returns 0, which is no node index here.
    if (level > 10.0f || level < 1.0f)
      return failf("Previous level, %d, is not supported", Util_saturate<int32_t>(level));
    return 0;
  }

  int previous(const Token& t, int level) {
    record();
    if (t.number < 1 || t.number > 8) return failf("Input register %d does not exist", t.number);
    if (check_level(at(level).value) == kFail) return kFail;
    // The level stays a child node holding a number, already allocated by constant().
    return createUnitaryNode(static_cast<uint8_t>(ART_PREVIOUS_1 - 1 + t.number), level);
  }

  int previous_range(const Token& t, int first, int last) {
    record();
    const float k1 = at(first).value;
    const float k2 = at(last).value;
    // The levels are tested before the register number, so "P9(0:3)" reports the level and not the
    // register.
    if (check_level(k1) == kFail || check_level(k2) == kFail) return kFail;
    if (!(k1 < k2))
      return failf("Previous range incorrect (%d not < %d)", Util_saturate<int32_t>(k1), Util_saturate<int32_t>(k2));
    if (t.number < 1 || t.number > 8) return failf("Input register %d does not exist", t.number);
    // The range node is temporary: it keeps both limits together until expand_ranges() replaces
    // it.
    const uint8_t range = createBinaryNode(ART_PREVIOUS_RANGE, first, last);
    return createUnitaryNode(static_cast<uint8_t>(ART_PREVIOUS_1 - 1 + t.number), range);
  }

  int address_range(int first, int last) {
    record();
    // The source numbers are recovered from the node types, so S2 gives 2.
    const int a = at(first).type - (ART_INPUT_1 - 1);
    const int b = at(last).type - (ART_INPUT_1 - 1);
    if (a >= b) return failf("Input register range incorrect (%d not < %d)", a, b);
    // Two neighbours are just two arguments and need no range node. This also guarantees that a
    // range node covers at least three sources, which the expansion relies on to reuse its three
    // nodes.
    if (b == a + 1) {
      addSibling(first, last);
      return first;
    }
    return createBinaryNode(ART_ADDRESS_RANGE, first, last);
  }

  // A range and a term can start with the same register, and one token of lookahead cannot tell
  // them apart. So the register is consumed first, and the token after it decides between a range
  // and the rest of a term.
  int argument() {
    if (peek().kind == Tok::SReg) {
      const int first = input(take());
      if (first == kFail) return kFail;
      // With no colon the register becomes the left operand of an ordinary term, as in "S1*2".
      if (peek().kind != Tok::Colon) return continue_binary(first, 1);
      take();
      const Token t = take();
      if (t.kind != Tok::SReg) return syntax_error();
      const int last = input(t);
      if (last == kFail) return kFail;
      return address_range(first, last);
    }
    if (peek().kind == Tok::PReg) {
      const Token t = take();
      if (!expect(Tok::LParen)) return kFail;
      const int first = constant();
      if (first == kFail) return kFail;
      if (peek().kind == Tok::Colon) {
        take();
        const int last = constant();
        if (last == kFail || !expect(Tok::RParen)) return kFail;
        // A range is a whole argument, so "P1(1:3)+1" fails at the plus sign.
        return previous_range(t, first, last);
      }
      if (!expect(Tok::RParen)) return kFail;
      const int p = previous(t, first);
      if (p == kFail) return kFail;
      return continue_binary(p, 1);
    }
    return term();
  }

  // At least one argument is required: for "sum()" the closing parenthesis reaches primary() and
  // is a syntax error.
  int arglist() {
    const int first = argument();
    if (first == kFail) return kFail;
    record();
    const uint8_t list = createUnitaryNode(ART_EMPTY, first);
    while (peek().kind == Tok::Comma) {
      take();
      const int next = argument();
      if (next == kFail) return kFail;
      record();
      // A two-source range arrives as a short chain; appending it by its first node brings both
      // along.
      addChild(list, next);
    }
    return list;
  }

  // ---- after the parse
  // Moves the root to node 0.
  void swap_rootnode(uint8_t root) {
    // For "S1+S2" the plus is node 2 with child 0. The loop redirects that link to 2, then the
    // contents change places: node 0 is the plus with child 2, and node 2 is S1 with sibling 1.
    if (root == 0) return;
    // Node 0 is skipped because it cannot point at itself, and nothing points at the root, so
    // links to node 0 are the only ones to correct.
    for (std::size_t i = 1; i < ART_TREE_NODES; ++i) {
      if (ast_[i].child == 0) ast_[i].child = root;
      if (ast_[i].sibling == 0) ast_[i].sibling = root;
    }
    ArtNode& zero = ast_[0];
    ArtNode& top = ast_[root];
    std::swap(zero.type, top.type);
    std::swap(zero.status, top.status);
    std::swap(zero.value, top.value);
    std::swap(zero.child, top.child);
    // The sibling link belongs to the old node 0 and moves with it, while the root has no
    // siblings.
    top.sibling = zero.sibling;
    zero.sibling = ART_NO_NODE;
  }

  // The count may grow during the loop. Added nodes are visited as well but are never ranges, so
  // the loop ends; it also stops once the tree is full.
  void expand_ranges() {
    for (std::size_t i = 0; i < count_ && count_ < ART_TREE_NODES; ++i) {
      const uint8_t type = ast_[i].type;
      if (type == ART_ADDRESS_RANGE) {
        expand_address_range_at(static_cast<uint8_t>(i));
      } else if (type >= ART_PREVIOUS_1 && type < ART_RESULT_1 && ast_[i].child != ART_NO_NODE &&
                 at(ast_[i].child).type == ART_PREVIOUS_RANGE) {
        expand_previous_range_at(static_cast<uint8_t>(i));
      }
    }
  }

  // Sa:Sb becomes the chain Sa, S(a+1), ..., Sb: the range node, its two
  // children, then new nodes.
  void expand_address_range_at(uint8_t r) {
    // For S2:S5 the range node becomes S2, its children become S3 and S4, and the loop adds S5.
    // The range node keeps its index, so whatever points at it stays valid.
    const uint8_t first = at(r).child;
    const uint8_t last = at(first).sibling;
    const int a = at(first).type - (ART_INPUT_1 - 1);
    const int b = at(last).type - (ART_INPUT_1 - 1);
    // Saved before the node is overwritten; the arguments after the range are attached again at
    // the end.
    const uint8_t next = at(r).sibling;
    at(r) = ArtNode{ART_NO_NODE, first, static_cast<uint8_t>(ART_INPUT_1 - 1 + a), 0, 0.0f};
    at(first) = ArtNode{ART_NO_NODE, last, static_cast<uint8_t>(ART_INPUT_1 + a), 0, 0.0f};
    at(last) = ArtNode{ART_NO_NODE, ART_NO_NODE, static_cast<uint8_t>(ART_INPUT_1 + a + 1), 0, 0.0f};
    uint8_t tail = last;
    for (int s = a + 3; s <= b; ++s) {
      const uint8_t n = allocate_node();
      if (n == kSink) return;  // overflow: the parse fails
      at(n) = ArtNode{ART_NO_NODE, ART_NO_NODE, static_cast<uint8_t>(ART_INPUT_1 - 1 + s), 0, 0.0f};
      at(tail).sibling = n;
      tail = n;
    }
    at(tail).sibling = next;
  }

  // Pn(k1:k2) becomes Pn(k1), Pn(k1 + 1), ..., Pn(k2): the node itself with
  // the first level, the range node with the second, then new nodes.
  void expand_previous_range_at(uint8_t p) {
    // The indexes and limits are all read first, since the nodes holding them are reused below.
    const uint8_t range = at(p).child;
    const uint8_t first = at(range).child;
    const uint8_t last = at(first).sibling;
    const uint8_t type = at(p).type;
    // For P3(2:5) the node itself takes level 2, the range node level 3, and the loop adds two
    // nodes each for levels 4 and 5. Fractions are dropped: 1.9 to 3.1 covers 1, 2 and 3.
    const int32_t k1 = Util_saturate<int32_t>(at(first).value);
    const int32_t k2 = Util_saturate<int32_t>(at(last).value);
    const uint8_t next = at(p).sibling;
    // Clearing the sibling detaches the second limit, which would otherwise remain a second
    // operand of the first level's node.
    at(first) = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_NUMBER, 0, static_cast<float>(k1)};
    at(p).sibling = ART_NO_NODE;
    at(p).child = first;
    uint8_t tail = p;
    // Fails for limits such as 1.2 and 1.8, which are in order as written but have the same whole
    // part.
    if (k2 > k1) {
      at(range) = ArtNode{last, ART_NO_NODE, type, 0, 0.0f};
      at(last) = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_NUMBER, 0, static_cast<float>(k1 + 1)};
      at(tail).sibling = range;
      tail = range;
    } else {
      // Both levels truncate to one: the range node and the second level
      // are left unused.
      at(range) = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_EMPTY, 0, 0.0f};
      at(last) = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_EMPTY, 0, 0.0f};
    }
    for (int32_t k = k1 + 2; k <= k2; ++k) {
      const uint8_t level = allocate_node();
      const uint8_t n = allocate_node();
      // The first allocation can succeed and the second fail, so both are tested.
      if (level == kSink || n == kSink) return;  // overflow: the parse fails
      at(level) = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_NUMBER, 0, static_cast<float>(k)};
      at(n) = ArtNode{level, ART_NO_NODE, type, 0, 0.0f};
      at(tail).sibling = n;
      tail = n;
    }
    at(tail).sibling = next;
  }

  // The text as entered, with capitals. It has the same length as the lower-case copy, so scanner
  // positions apply to both.
  const char* given_;
  Scanner scanner_;
  int formula_number_;
  std::span<char, ART_ERROR_TEXT_SIZE> error_;
  std::array<ArtNode, ART_TREE_NODES + 1> ast_{};  // the scratch tree and its sink
  uint8_t count_ = 0;
  // Characters read when the last production was completed; error texts split the formula here. It
  // stays 0 until something completes.
  std::size_t error_position_ = 0;
  Token lookahead_{};
  bool have_ = false;
  int depth_ = 0;
};

}  // namespace

int ART_AST_parse(const char* formula, ArtTree* destination, std::span<char, ART_ERROR_TEXT_SIZE> error,
                  int formula_number) {
  // Looks one character beyond the limit, enough to detect a longer text without reading all of
  // it. A formula of exactly the limit is accepted.
  const std::size_t length = strnlen(formula, ART_MAX_FORMULA + 1);
  if (length > ART_MAX_FORMULA) {
    std::memset(error.data(), 0, error.size());
    std::snprintf(error.data(), error.size(), "%s", "Formula string larger than allowed limit");
    return 0;
  }
  char lower[ART_MAX_FORMULA + 1];
  for (std::size_t i = 0; i < length; ++i) {
    const char c = formula[i];
    // Changes ASCII letters only and one for one, so other bytes and all positions stay the same.
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[length] = 0;
  Parser parser(formula, lower, length, formula_number, error);
  return parser.run(destination);
}

// Leaves the tree as a blank formula would, with no links between its nodes.
void initialize_AST(ArtTree* tree) {
  for (ArtNode& n : *tree) n = ArtNode{ART_NO_NODE, ART_NO_NODE, ART_EMPTY, 0, 0.0f};
}

// A plain copy is complete because nodes refer to each other by index, not by address.
void copy_AST(ArtTree* destination, const ArtTree& source) { *destination = source; }

// ---- diagnostic dumps -------------------------------------------------------------

namespace {

// clang-format off
constexpr std::array<const char*, 45> kOperatorStrings = {
    "arccos", "arcsin", "arctan",      "cos",           "ln",     "log10",  "not",     "sin",    "sqrt",
    "tan",    "unary minus", "abs",    "type_j",        "type_k", "type_r", "type_t",  "type_rtd", "f_to_c",
    "c_to_f", "ceiling", "floor",      "address range", "previous range", "=", "/",    ">",      ">=",
    "<",      "<=",     "-",           "*",             "!=",     "+",      "power",   "div",    "mod",
    "if",     "and",    "avg",         "max",           "min",    "or",     "rms",     "sum",    "sum square",
};
// clang-format on

// Walks a chain in operand-first order; a chain or tree deeper than the
// tree's node count is not followed further.
template <typename Visit>
void traverse(const ArtTree& tree, uint8_t node, Visit visit, std::size_t depth = 0) {
  // The missing-node value has to lie outside the tree for this loop to end normally. The other
  // two limits stop damaged links that form a circle.
  for (std::size_t steps = 0; node < ART_TREE_NODES && steps < ART_TREE_NODES && depth < ART_TREE_NODES; ++steps) {
    const ArtNode& n = tree[node];
    // Children come before their parent, so "S1+S2" is visited as S1, S2, plus.
    if (n.child != ART_NO_NODE) traverse(tree, n.child, visit, depth + 1);
    visit(n);
    node = n.sibling;
  }
}

}  // namespace

// The table follows the order of the operator types from ART_ARCCOS to ART_SUMSQ, so a type added
// there needs a text at the same place. Other types give null.
const char* operator_string(uint8_t type) {
  if (type < ART_ARCCOS || type > ART_SUMSQ) return nullptr;
  return kOperatorStrings[type - ART_ARCCOS];
}

// Groups the types by range: 1 number, 2 operator, 3 input, 4 previous input, 5 result, 6 previous
// result, 0 anything else. It depends on the types being numbered in that order.
int get_subtype(uint8_t type) {
  if (type == ART_NUMBER) return 1;
  if (type >= ART_ARCCOS && type <= ART_SUMSQ) return 2;
  if (type >= ART_INPUT_1 && type < ART_PREVIOUS_1) return 3;
  if (type >= ART_PREVIOUS_1 && type < ART_RESULT_1) return 4;
  if (type >= ART_RESULT_1 && type < ART_PREVIOUS_RESULT_1) return 5;
  if (type >= ART_PREVIOUS_RESULT_1 && type <= ART_LAST_TYPE) return 6;
  return 0;
}

void print_node(const ArtNode& node, std::FILE* out) {
  switch (get_subtype(node.type)) {
    case 1: std::fprintf(out, "Float: %f\n", static_cast<double>(node.value)); break;
    case 2: std::fprintf(out, "Operator: %s\n", operator_string(node.type)); break;
    case 3: std::fprintf(out, "Address: %d\n", node.type - (ART_INPUT_1 - 1)); break;
    case 4: std::fprintf(out, "Previous: %d\n", node.type - (ART_PREVIOUS_1 - 1)); break;
    // Results and previous results, groups 5 and 6, print nothing, like unused nodes.
    default: break;
  }
}

void print_traverse_AST(const ArtTree& tree, uint8_t node, std::FILE* out) {
  traverse(tree, node, [out](const ArtNode& n) { print_node(n, out); });
}

void print_AST(const ArtTree& tree, std::FILE* out) {
  // A blank formula has an empty node 0 and prints nothing.
  if (tree[0].type != ART_EMPTY) print_traverse_AST(tree, 0, out);
}

// Prints the nodes in storage order with their raw links, unused ones included, which shows the
// layout after the root swap and the range expansion. The count is capped at the tree size.
void debug_linear_print_AST(const ArtTree& tree, std::size_t count, std::FILE* out) {
  std::fprintf(out, "(node, child, sibling) type value\n");
  for (std::size_t i = 0; i < std::min(count, ART_TREE_NODES); ++i) {
    const ArtNode& n = tree[i];
    std::fprintf(out, "(%2d, %2d, %2d) %d %f\n", static_cast<int>(i), n.child, n.sibling, n.type,
                 static_cast<double>(n.value));
  }
}

void debug_print_AST(const ArtTree& tree, std::FILE* out) { print_AST(tree, out); }

// Covers a few operators and numbers; registers and all other types evaluate to 0. The tree must
// be free of circular links, since nothing here limits the recursion.
float debug_evaluate_tree(const ArtTree& tree, uint8_t node) {
  if (node >= ART_TREE_NODES) return 0.0f;
  const ArtNode& n = tree[node];
  const uint8_t a = n.child;
  // The second operand is the sibling of the first; without a first operand it counts as missing,
  // and a missing operand evaluates to 0.
  const uint8_t b = a < ART_TREE_NODES ? tree[a].sibling : ART_NO_NODE;
  switch (n.type) {
    case ART_NUMBER: return n.value;
    case ART_SIN: return std::sin(debug_evaluate_tree(tree, a));
    case ART_UNARY_MINUS: return -debug_evaluate_tree(tree, a);
    case ART_EQ: return debug_evaluate_tree(tree, a) == debug_evaluate_tree(tree, b) ? 1.0f : 0.0f;
    case ART_PLUS: return debug_evaluate_tree(tree, a) + debug_evaluate_tree(tree, b);
    case ART_MINUS: return debug_evaluate_tree(tree, a) - debug_evaluate_tree(tree, b);
    case ART_TIMES: return debug_evaluate_tree(tree, a) * debug_evaluate_tree(tree, b);
    case ART_DIVIDE: return debug_evaluate_tree(tree, a) / debug_evaluate_tree(tree, b);
    default: return 0.0f;
  }
}

// Relies on the root being node 0, as run() leaves it.
float debug_evaluate(const ArtTree& tree) { return debug_evaluate_tree(tree, 0); }
