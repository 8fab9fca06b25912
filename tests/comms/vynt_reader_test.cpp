/*
 * Feeds byte programs to the statement reader and checks the resulting nodes, the error codes and
 * the limits of what it touches. A program is wrapped with its stream, and each parse takes one
 * statement from the stream and builds its nodes in an arena that the next parse reuses, so a node
 * must be examined before parsing again. The stream also remembers between statements that a key
 * is still in force, which lets one key introduce several calls. After the well-formed examples
 * come tables of malformed input, truncations, random changes, a full arena and two threads at
 * once.
 */
#include "comms/vynt_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The program in a heap block of exactly its size, so that a read past its
// end is caught by the address sanitizer.
class Program {
 public:
  // The size is declared before the data, so it is initialised first. An empty program skips the
  // copy, since an empty vector may have a null data pointer, but it still gets a non-null block;
  // the reader therefore sees an empty program and not a missing stream.
  explicit Program(const Bytes& bytes) : size_(bytes.size()), data_(std::make_unique<uint8_t[]>(bytes.size())) {
    if (size_ > 0) std::memcpy(data_.get(), bytes.data(), size_);
    initialize_vyn_protocol_parser(data_.get(), size_, &stream_);
  }
  ipStream* stream() { return &stream_; }
  const uint8_t* begin() const { return data_.get(); }
  const uint8_t* end() const { return data_.get() + size_; }

 private:
  std::size_t size_;
  std::unique_ptr<uint8_t[]> data_;
  ipStream stream_{};
};

// The node belongs to the arena and is null when the code is an error.
struct Parsed {
  int code;
  VYNType* node;
};

// Takes one statement and moves the stream past it, so repeated calls walk through a program.
Parsed parse_one(Program& p, IP_StatementArena& arena) {
  VYNType* node = nullptr;
  const int code = VYN_protocol_parse(p.stream(), arena, &node);
  return {code, node};
}

// The element count includes the terminating zero, so even an empty text has a count of 1 and a
// count of 0 is no text. The data can be read as a C string because the reader refuses texts
// without a terminator.
std::string text_of(const VYNType* n) {
  if (n == nullptr || n->type != VYNT_CHAR_ARRAY || n->u.array.count == 0) return "<not a text>";
  return std::string(static_cast<const char*>(n->u.array.data));
}

// ---- the documented examples ---------------------------------------------------

TEST(VyntReader, TwoMethodCallsAfterOneKey) {
  // F6 is the method-call key, 00 10 the handle and 15 the method, 21. The second call starts
  // directly with its handle 00 11, because the key stays in force.
  Program p({0xF6, 0x00, 0x10, 0x15, 0x00, 0x11, 0x15});
  IP_StatementArena arena;
  const uint32_t handles[] = {0x0010, 0x0011};
  for (uint32_t handle : handles) {
    ASSERT_EQ(ip_parser_check(p.stream()), 1);
    const Parsed r = parse_one(p, arena);
    ASSERT_EQ(r.code, VYN_OK);
    ASSERT_EQ(r.node->type, VYNT_METHOD_INVOCATION);
    EXPECT_EQ(r.node->u.invocation.handle, handle);
    EXPECT_EQ(r.node->u.invocation.method, 21);
    ASSERT_NE(r.node->u.invocation.argument, nullptr);
    EXPECT_EQ(r.node->u.invocation.argument->type, VYNT_VOID);
  }
  EXPECT_EQ(ip_parser_check(p.stream()), 0);
}

TEST(VyntReader, MethodCallWithArgument) {
  // The top bit of the method byte announces an argument: 0x95 is 0x80 + 21. In 62 the high half
  // means unsigned and the low half gives two bytes, 01 2C, which is 300.
  Program p({0xF6, 0x00, 0x10, 0x95, 0x62, 0x01, 0x2C});
  IP_StatementArena arena;
  const Parsed r = parse_one(p, arena);
  ASSERT_EQ(r.code, VYN_OK);
  ASSERT_EQ(r.node->type, VYNT_METHOD_INVOCATION);
  EXPECT_EQ(r.node->u.invocation.handle, 0x0010u);
  EXPECT_EQ(r.node->u.invocation.method, 21);
  const VYNType* arg = r.node->u.invocation.argument;
  ASSERT_EQ(arg->type, VYNT_UNSIGNED);
  EXPECT_EQ(arg->u.u32, 300u);
  EXPECT_EQ(ip_parser_check(p.stream()), 0);
}

TEST(VyntReader, SimpleValuesAndText) {
  // One arena serves all the blocks, as each finishes with its node before the next parse. A
  // length of zero stands for the value 0, and a short signed value is extended by its sign, so FF
  // becomes -1. In the text, 33 means three elements in three bytes, the zero included.
  IP_StatementArena arena;
  {
    Program p({0x62, 0x01, 0x2C});
    const Parsed r = parse_one(p, arena);
    ASSERT_EQ(r.code, VYN_OK);
    EXPECT_EQ(r.node->type, VYNT_UNSIGNED);
    EXPECT_EQ(r.node->u.u32, 300u);
  }
  {
    Program p({0x60});
    const Parsed r = parse_one(p, arena);
    ASSERT_EQ(r.code, VYN_OK);
    EXPECT_EQ(r.node->type, VYNT_UNSIGNED);
    EXPECT_EQ(r.node->u.u32, 0u);
  }
  {
    Program p({0x41, 0xFF});
    const Parsed r = parse_one(p, arena);
    ASSERT_EQ(r.code, VYN_OK);
    EXPECT_EQ(r.node->type, VYNT_SIGNED);
    EXPECT_EQ(r.node->u.i32, -1);
  }
  {
    Program p({0xFA, 0x33, 0x61, 0x62, 0x00});
    const Parsed r = parse_one(p, arena);
    ASSERT_EQ(r.code, VYN_OK);
    EXPECT_EQ(r.node->type, VYNT_CHAR_ARRAY);
    EXPECT_EQ(r.node->u.array.count, 3);
    EXPECT_EQ(text_of(r.node), "ab");
  }
}

TEST(VyntReader, MethodBytesAndWords) {
  // Small method numbers fit one byte, with the top bit as the argument flag. FF introduces a
  // 16-bit word with the same flag on top: F5 3F without its top bit is 0x753F, or 30015.
  const struct {
    Bytes method;
    int with_argument;
    uint16_t number;
    // clang-format off
  } rows[] = {
      {{0x15}, 0, 21},        {{0x95}, 1, 21},         {{0x01}, 0, 1},         {{0x7E}, 0, 126},
      {{0x81}, 1, 1},         {{0xFE}, 1, 126},        {{0xFF, 0x00, 0x01}, 0, 1}, {{0xFF, 0x7F, 0xFE}, 0, 32766},
      {{0xFF, 0xF5, 0x3F}, 1, 30015}, {{0xFF, 0xFF, 0xFE}, 1, 32766},
  };
  // clang-format on
  for (const auto& r : rows) {
    Bytes program = {0xF6, 0x12, 0x34};
    program.insert(program.end(), r.method.begin(), r.method.end());
    // F2 is a complete boolean in one byte, the shortest way to supply the promised argument.
    if (r.with_argument) program.push_back(0xF2);
    Program p(program);
    IP_StatementArena arena;
    const Parsed out = parse_one(p, arena);
    ASSERT_EQ(out.code, VYN_OK) << r.number;
    EXPECT_EQ(out.node->u.invocation.method, r.number);
    EXPECT_EQ(out.node->u.invocation.argument->type, r.with_argument ? VYNT_BOOLEAN : VYNT_VOID);
    EXPECT_EQ(ip_parser_check(p.stream()), 0);
  }
}

TEST(VyntReader, StatementKeysAreDeliveredOnlyWhileMoreThanOneByteRemains) {
  IP_StatementArena arena;
  {
    // One byte left after the call: it is read as a value of its own.
    Program p({0xF6, 0x00, 0x10, 0x15, 0xF8});
    EXPECT_EQ(parse_one(p, arena).code, VYN_OK);
    const Parsed second = parse_one(p, arena);
    ASSERT_EQ(second.code, VYN_OK);
    EXPECT_EQ(second.node->type, VYNT_VOID);
  }
  {
    // F7 pairs a handle with a value and stays in force like F6: the second pair, 00 21 F1, has no
    // key of its own. F2 reads as 1 and F1 as 0.
    Program p({0xF7, 0x00, 0x20, 0xF2, 0x00, 0x21, 0xF1});
    const Parsed a = parse_one(p, arena);
    ASSERT_EQ(a.code, VYN_OK);
    ASSERT_EQ(a.node->type, VYNT_HANDLE_VALUE);
    EXPECT_EQ(a.node->u.handle_value.handle, 0x20u);
    EXPECT_EQ(a.node->u.handle_value.value->u.u8, 1);
    const Parsed b = parse_one(p, arena);
    ASSERT_EQ(b.code, VYN_OK);
    ASSERT_EQ(b.node->type, VYNT_HANDLE_VALUE);
    EXPECT_EQ(b.node->u.handle_value.handle, 0x21u);
    EXPECT_EQ(b.node->u.handle_value.value->u.u8, 0);
    EXPECT_EQ(ip_parser_check(p.stream()), 0);
  }
  {
    // A fresh stream starts with its reader flags clear.
    Program p({0xF6, 0x00, 0x10, 0x15, 0x00, 0x11, 0x15});
    EXPECT_EQ(parse_one(p, arena).code, VYN_OK);
    // Three bytes remain after the first call, so the reader has already noted that the next
    // statement continues under the method key.
    EXPECT_EQ(p.stream()->deliver_method_key, 1);
    // Setting up the stream again must drop that note; otherwise the leading F6 would be taken for
    // the first byte of a handle. The 7 is the length of the program above.
    initialize_vyn_protocol_parser(p.begin(), 7, p.stream());
    EXPECT_EQ(p.stream()->deliver_method_key, 0);
  }
}

TEST(VyntReader, ArgumentsAndSetUp) {
  ipStream s{};
  const uint8_t program[] = {0x60};
  EXPECT_EQ(initialize_vyn_protocol_parser(nullptr, 1, &s), VYN_ERR_NO_STREAM);
  EXPECT_EQ(initialize_vyn_protocol_parser(program, 1, nullptr), VYN_ERR_NO_STREAM);
  EXPECT_EQ(initialize_vyn_protocol_parser(program, 1, &s), 1);
  EXPECT_EQ(ip_parser_check(nullptr), 0);
  // The pointer starts at a real node, so finding it null after the refused call proves that the
  // reader cleared it.
  VYNType dummy{};
  VYNType* node = &dummy;
  IP_StatementArena arena;
  EXPECT_EQ(VYN_protocol_parse(nullptr, arena.data(), arena.size(), &node), VYN_ERR_NO_STREAM);
  EXPECT_EQ(VYN_protocol_parse(&s, nullptr, 0, &node), VYN_ERR_ARENA);
  EXPECT_EQ(node, nullptr);
  // The call without an arena consumed nothing, so the single byte 60 is still there to be read.
  EXPECT_EQ(VYN_protocol_parse(&s, arena.data(), arena.size(), &node), VYN_OK);
  EXPECT_EQ(node->type, VYNT_UNSIGNED);
  ipParser parser{};
  // With both stream and arena absent the stream is reported first; once it is given, the absent
  // arena is reported.
  EXPECT_EQ(ip_parse(&parser), VYN_ERR_NO_STREAM);
  parser.stream = &s;
  EXPECT_EQ(ip_parse(&parser), VYN_ERR_ARENA);
  ip_parser_install();
  ip_parser_remove();
}

// ---- malformed and truncated input ------------------------------------------------

struct BadInput {
  const char* what;
  Bytes bytes;
  int code;
};

// Each row pairs one defect with the exact code it must produce. Input that ends early or breaks
// the grammar is a syntax error, while a readable header with an impossible size has a code of its
// own: 65 followed by five bytes is complete, but too long for an integer. In the one-byte array
// header the high half is the count and the low half the byte length, so 39 claims three elements
// in nine bytes and 52 claims five elements in two.
const BadInput kBadInputs[] = {
    {"empty program", {}, VYN_ERR_SYNTAX},
    {"not a key (0)", {0x00}, VYN_ERR_SYNTAX},
    {"not a key (F0)", {0xF0}, VYN_ERR_SYNTAX},
    {"not a key (9)", {0x90}, VYN_ERR_SYNTAX},
    {"FF with another byte", {0xFF, 0x03}, VYN_ERR_SYNTAX},
    {"end key alone", {0xF3}, VYN_ERR_SYNTAX},
    {"raw length past the end", {0x62, 0x01}, VYN_ERR_SYNTAX},
    {"one-byte raw length past the end", {0x6D, 0x10, 0x00}, VYN_ERR_SYNTAX},
    {"four-byte raw length past the end", {0x6E, 0xFF, 0xFF, 0xFF, 0xF0}, VYN_ERR_SYNTAX},
    {"four-byte raw length cut short", {0x6E, 0x00, 0x00}, VYN_ERR_SYNTAX},
    {"raw length F", {0x6F}, VYN_ERR_SYNTAX},
    {"raw length in the high half", {0xF4, 0x10}, VYN_ERR_SYNTAX},
    {"unsigned of 5 bytes", {0x65, 1, 2, 3, 4, 5}, VYN_ERR_INTEGER_LENGTH},
    {"signed of 5 bytes", {0x45, 1, 2, 3, 4, 5}, VYN_ERR_INTEGER_LENGTH},
    {"char of 5 bytes", {0x15, 1, 2, 3, 4, 5}, VYN_ERR_INTEGER_LENGTH},
    {"float of 3 bytes", {0x33, 1, 2, 3}, VYN_ERR_FLOAT_LENGTH},
    {"float of 12 bytes", {0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, VYN_ERR_FLOAT_LENGTH},
    {"fixed point of 5 bytes", {0x55, 1, 2, 3, 4, 5}, VYN_ERR_FIXED_LENGTH},
    {"key 2", {0x21, 0x00}, VYN_ERR_REFUSED},
    {"array form FF00", {0xFF, 0x00, 0x11, 0x07}, VYN_ERR_REFUSED},
    {"array form FF01", {0xFF, 0x01, 0x00}, VYN_ERR_REFUSED},
    {"signed array 3 in 9 bytes", {0xFD, 0x39, 1, 2, 3, 4, 5, 6, 7, 8, 9}, VYN_ERR_ARRAY_SIZE},
    {"float array of 2-byte elements", {0xFC, 0x12, 1, 2}, VYN_ERR_ARRAY_SIZE},
    {"count 0 with bytes", {0xFD, 0x02, 0x00, 0x01}, VYN_ERR_ARRAY_SIZE},
    {"count 0 with bytes (text)", {0xFA, 0x01, 0x00}, VYN_ERR_ARRAY_SIZE},
    {"count above the bytes", {0xFE, 0x52, 0x00, 0x01}, VYN_ERR_ARRAY_SIZE},
    {"four-byte count above the bytes", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0x00}, VYN_ERR_ARRAY_SIZE},
    {"text count above the bytes", {0xFA, 0x51, 0x00}, VYN_ERR_ARRAY_SIZE},
    {"count cut short", {0xFE, 0xE0}, VYN_ERR_SYNTAX},
    {"text without terminator", {0xFA, 0x22, 0x61, 0x62}, VYN_ERR_SYNTAX},
    {"text without any element", {0xFA, 0x00}, VYN_ERR_SYNTAX},
    {"16-bit text without terminator", {0xFA, 0x24, 0x00, 0x61, 0x01, 0x00}, VYN_ERR_SYNTAX},
    {"method call without handle", {0xF6}, VYN_ERR_SYNTAX},
    {"handle cut short", {0xF6, 0x00}, VYN_ERR_SYNTAX},
    {"32-bit handle cut short", {0xF6, 0xFF, 0xFF, 0x00, 0x01}, VYN_ERR_SYNTAX},
    {"handle 0xFFFFFFFF", {0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x15}, VYN_ERR_SYNTAX},
    {"method byte 0", {0xF6, 0x00, 0x10, 0x00}, VYN_ERR_SYNTAX},
    {"method word 0", {0xF6, 0x00, 0x10, 0xFF, 0x00, 0x00}, VYN_ERR_SYNTAX},
    {"method word FFFF", {0xF6, 0x00, 0x10, 0xFF, 0xFF, 0xFF}, VYN_ERR_SYNTAX},
    {"method word cut short", {0xF6, 0x00, 0x10, 0xFF, 0x80}, VYN_ERR_SYNTAX},
    {"argument missing", {0xF6, 0x00, 0x10, 0x95}, VYN_ERR_SYNTAX},
    {"a statement as the argument", {0xF6, 0x00, 0x10, 0x95, 0xF6, 0x00, 0x11, 0x15}, VYN_ERR_SYNTAX},
    {"a handle value as the argument", {0xF6, 0x00, 0x10, 0x95, 0xF7, 0x00, 0x11, 0xF2}, VYN_ERR_SYNTAX},
    {"handle value without value", {0xF7, 0x00, 0x10}, VYN_ERR_SYNTAX},
    {"structure key 0 without fields", {0x70}, VYN_ERR_SYNTAX},
    {"structure key 6", {0x76, 0xF3}, VYN_ERR_SYNTAX},
    {"structure key 5", {0x75, 0xF2, 0xF3}, VYN_ERR_SYNTAX},
    {"structure key D", {0x7D}, VYN_ERR_SYNTAX},
    {"structure without end", {0x74, 0x61, 0x01, 0x61, 0x02}, VYN_ERR_SYNTAX},
    {"range with a signed field", {0x74, 0x41, 0x01, 0x61, 0x02, 0xF3}, VYN_ERR_SYNTAX},
    {"structure key 3 outside a reference", {0x73, 0x61, 0x05, 0xF3}, VYN_ERR_REFUSED},
    {"structure key 9", {0x79, 0x61, 0x01, 0x61, 0x02, 0xF3}, VYN_ERR_REFUSED},
    {"other structure key", {0x7F, 0x01, 0xF2, 0xF3}, VYN_ERR_REFUSED},
    {"other structure key with extension", {0x7F, 0x00, 0, 0, 0, 0, 0xF2, 0xF3}, VYN_ERR_REFUSED},
    {"extension cut short", {0x7F, 0x07, 0, 0}, VYN_ERR_SYNTAX},
    {"value list empty", {0x70, 0x61, 0x01, 0x61, 0x02, 0xF3}, VYN_ERR_SYNTAX},
    {"reference to a signed", {0x71, 0x41, 0x01, 0x61, 0x02, 0x61, 0x03, 0xF3}, VYN_ERR_REFERENCE},
    {"reference to a range", {0x71, 0x74, 0x60, 0x60, 0xF3, 0x60, 0x60, 0xF3}, VYN_ERR_REFERENCE},
    {"list whose second element is an exception",
     {0x81, 0x71, 0x60, 0x60, 0x60, 0xF3, 0x77, 0x60, 0xF8, 0xF3, 0xF9},
     VYN_ERR_LIST_ELEMENT},
    {"range list with a boolean", {0x84, 0xF2, 0xF9}, VYN_ERR_LIST_ELEMENT},
    {"text list with an unsigned", {0x7F, 0x05, 0x60, 0xF3}, VYN_ERR_LIST_ELEMENT},
    {"unsigned-array list with a signed array", {0x8F, 0x06, 0xFD, 0x11, 0x01, 0xF9}, VYN_ERR_LIST_ELEMENT},
    {"list inside a list", {0x85, 0x85, 0xF9, 0xF9}, VYN_ERR_SYNTAX},
    {"list without end", {0x85, 0xF2}, VYN_ERR_SYNTAX},
    {"list key 6", {0x86, 0xF9}, VYN_ERR_SYNTAX},
    {"list key 8", {0x88, 0xF9}, VYN_ERR_SYNTAX},
    {"record without values", {0x80, 0x61, 0x01, 0x60, 0xF3, 0xF9}, VYN_ERR_SYNTAX},
    {"calendar without date header", {0x7B, 0xFE, 0x00, 0xF3}, VYN_ERR_SYNTAX},
    {"waveform with a text number", {0x78, 0xFA, 0x11, 0x00}, VYN_ERR_SYNTAX},
};

TEST(VyntReaderBadInput, IsRefusedWithItsCode) {
  // Each row gets its own program and arena, so a refusal cannot affect the row after it. The
  // position may stop at the end but not beyond it.
  for (const auto& bad : kBadInputs) {
    Program p(bad.bytes);
    IP_StatementArena arena;
    const Parsed r = parse_one(p, arena);
    EXPECT_EQ(r.code, bad.code) << bad.what;
    EXPECT_EQ(r.node, nullptr) << bad.what;
    EXPECT_LE(p.stream()->position, p.end()) << bad.what;
  }
}

TEST(VyntReaderBadInput, NestingDeeperThanTheLimitIsASyntaxError) {
  // Exceptions whose values are exceptions: 7 7 60 <value> F3.
  auto nested = [](int depth) {
    // Each level opens with 77 and an unsigned 0, and its value is the next level. The innermost
    // value is the void F8, followed by one F3 for each open level, so depth 2 gives 77 60 77 60
    // F8 F3 F3.
    Bytes b;
    for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x77, 0x60});
    b.push_back(0xF8);
    for (int i = 0; i < depth; ++i) b.push_back(0xF3);
    return b;
  };
  IP_StatementArena arena;
  Program ok(nested(VYN_PARSE_MAX_NESTING));
  const Parsed good = parse_one(ok, arena);
  ASSERT_EQ(good.code, VYN_OK);
  const VYNType* n = good.node;
  int depth = 0;
  // Counts the levels actually built, so accepting the program while dropping some of them would
  // be noticed.
  while (n->type == VYNT_EXCEPTION) {
    n = n->u.exception.value;
    ++depth;
  }
  EXPECT_EQ(depth, VYN_PARSE_MAX_NESTING);
  Program deep(nested(VYN_PARSE_MAX_NESTING + 1));
  EXPECT_EQ(parse_one(deep, arena).code, VYN_ERR_SYNTAX);
  // The limit must act on the way down. With 5000 levels, a reader that checked late could run out
  // of stack or arena before giving the syntax error expected here.
  Program very_deep(nested(5000));
  EXPECT_EQ(parse_one(very_deep, arena).code, VYN_ERR_SYNTAX);
}

// Well-formed statements; every proper prefix of each is refused, never read
// past its end.
const Bytes kGoodStatements[] = {
    {0xF6, 0x00, 0x10, 0x95, 0x62, 0x01, 0x2C},
    {0xF6, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xF5, 0x3F, 0xFA, 0x33, 0x61, 0x62, 0x00},
    {0xF7, 0x00, 0x10, 0x77, 0x61, 0x03, 0x60, 0xFA, 0x22, 0x78, 0x00, 0xF3},
    {0xFE, 0xE0, 0xED, 0x0E, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {0x87, 0x77, 0x61, 0x03, 0x60, 0xF3, 0x77, 0x61, 0x04, 0xF8, 0xF3, 0xF9},
    {0x80, 0x61, 0x05, 0x58, 0x00, 0x00, 0x00, 0x01, 0xBF, 0xFC, 0x4F, 0x60, 0x60, 0xF2, 0xF3, 0xF9},
    {0x7B, 0x7A, 0x61, 0x07, 0x61, 0x01, 0x61, 0x02, 0xF3, 0xFE, 0x24, 0x00, 0x00, 0x00, 0x05, 0xF3},
    {0x71, 0x73, 0x61, 0x09, 0xFA, 0x22, 0x41, 0x00, 0xF3, 0x60, 0x61, 0x02, 0xF3},
    {0x7F, 0x05, 0xFA, 0x11, 0x00, 0xFA, 0x22, 0x41, 0x00, 0xF3},
    {0x34, 0x40, 0x49, 0x0F, 0xDB},
    {0xFF, 0x02},
};

TEST(VyntReaderBadInput, EveryTruncationIsRefusedInsideTheBuffer) {
  for (const Bytes& good : kGoodStatements) {
    IP_StatementArena arena;
    Program whole(good);
    ASSERT_EQ(parse_one(whole, arena).code, VYN_OK) << good.size();
    // The whole statement must be used up. If a byte were left over, the prefix without it would
    // also parse and the loop below would fail.
    EXPECT_EQ(ip_parser_check(whole.stream()), 0);
    for (std::size_t n = 0; n < good.size(); ++n) {
      // Each prefix lives in a block of its own size. The first statement cut to six bytes ends in
      // 62 01, an integer that promises two bytes and has one.
      Program cut(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
      const Parsed r = parse_one(cut, arena);
      EXPECT_NE(r.code, VYN_OK) << "first " << n << " of " << good.size() << " bytes";
      EXPECT_LE(cut.stream()->position, cut.end());
    }
  }
}

// Mutated statements and random bytes: whatever the reader answers, it stays
// inside the program (the sanitizer build checks every access) and its nodes
// inside the arena.
void check_inside(const VYNType* n, const IP_StatementArena& arena, int depth = 0) {
  // A null pointer is accepted, since a node may lack an optional part such as an exception's
  // message. The depth limit ends the walk if damaged links form a loop through child nodes.
  if (n == nullptr || depth > 64) return;
  const auto* lo = arena.bytes.data();
  const auto* hi = lo + arena.bytes.size();
  const auto* at = reinterpret_cast<const uint8_t*>(n);
  // The whole node has to fit, not just its first byte.
  ASSERT_TRUE(at >= lo && at + sizeof(VYNType) <= hi);
  if (VYNTisSimple_Array(n) && n->u.array.count > 0) {
    const auto* d = static_cast<const uint8_t*>(n->u.array.data);
    // Array data must have been copied into the arena; a pointer back into the program would fail.
    // Just the start of the data is checked.
    ASSERT_TRUE(d >= lo && d < hi);
  }
  if (VYNTisLinked_List(n))
    for (const VYNType* e = n->u.first; e != nullptr; e = e->next) check_inside(e, arena, depth + 1);
  // Follows the links that the node's type makes valid, since the members of the union share
  // storage. A float node is followed through the same pointer as a reference.
  switch (n->type) {
    case VYNT_FLOAT:
    case VYNT_REFERENCE: check_inside(n->u.ref, arena, depth + 1); break;
    case VYNT_METHOD_INVOCATION: check_inside(n->u.invocation.argument, arena, depth + 1); break;
    case VYNT_EXCEPTION:
      check_inside(n->u.exception.value, arena, depth + 1);
      check_inside(n->u.exception.message, arena, depth + 1);
      break;
    default: break;
  }
}

TEST(VyntReaderBadInput, MutatedAndRandomInputStaysInBounds) {
  // The fixed seed produces the same inputs in each run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  IP_StatementArena arena;
  auto run = [&](const Bytes& bytes) {
    Program p(bytes);
    // The cap ends the loop even if a damaged program makes the reader succeed without moving
    // forward.
    for (int i = 0; i < 64 && ip_parser_check(p.stream()); ++i) {
      const Parsed r = parse_one(p, arena);
      ASSERT_LE(p.stream()->position, p.end());
      // After an error the position need not be the start of a statement, and there is no node to
      // check. A good node is checked at once, because the next parse reuses its arena.
      if (r.code != VYN_OK) break;
      check_inside(r.node, arena);
    }
  };
  for (const Bytes& good : kGoodStatements) {
    for (int round = 0; round < 400; ++round) {
      Bytes b = good;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        // The edits replace a byte, flip one bit or insert a byte, but do not remove any. The
        // program therefore stays non-empty, and the remainder is well defined.
        const std::size_t at = rng() % b.size();
        switch (rng() % 3) {
          case 0: b[at] = static_cast<uint8_t>(rng()); break;
          case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
        }
      }
      run(b);
    }
  }
  for (int round = 0; round < 3000; ++round) {
    Bytes b(1 + rng() % 40);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // Every second round starts with the method-call key, so those bytes reach the parsing of
    // handles and methods instead of being refused at the first byte.
    if (round % 2) b[0] = 0xF6;
    run(b);
  }
}

// ---- arena exhaustion ------------------------------------------------------------------

TEST(VyntReaderArena, ExhaustionIsAnErrorNotAnOverrun) {
  IP_StatementArena arena;
  // A text larger than the arena.
  Bytes big = {0xFA, 0xF0, 0x00, 0x04, 0xE2, 0x0E, 0x00, 0x00, 0x4E, 0x20};  // 20000 elements, 20000 bytes
  // The header is packed in half bytes. After FA, the F announces a four-byte count, whose eight
  // half bytes 00004E20 straddle the byte borders; the E that follows announces a four-byte
  // length, again 00004E20. Both are 20000, so the header is valid and it is the arena that
  // refuses the text.
  big.resize(big.size() + 20000, 'x');
  big.back() = 0;
  {
    Program p(big);
    EXPECT_EQ(parse_one(p, arena).code, VYN_ERR_ARENA);
  }
  // A list of many small values: the nodes run out.
  Bytes many = {0x85};
  // Each F2 is one byte of input but needs a node of its own, so a program of about 2000 bytes can
  // use up the arena.
  for (int i = 0; i < 2000; ++i) many.push_back(0xF2);
  many.push_back(0xF9);
  {
    Program p(many);
    EXPECT_EQ(parse_one(p, arena).code, VYN_ERR_ARENA);
  }
  // A small arena, given as buffer and size, refuses even a method call.
  {
    Program p({0xF6, 0x00, 0x10, 0x95, 0x60});
    // There is room for one node at most, while this call needs one for itself and one for its
    // argument.
    IP_ArenaBuffer<sizeof(VYNType)> tiny;
    VYNType* node = nullptr;
    EXPECT_EQ(VYN_protocol_parse(p.stream(), tiny, &node), VYN_ERR_ARENA);
    EXPECT_EQ(node, nullptr);
  }
  // The arena is set up afresh for every statement: the same statement
  // parses again and again in one arena.
  {
    Bytes text = {0xFA, 0xF0, 0x00, 0x00, 0xFA, 0x0E, 0x00, 0x00, 0x0F, 0xA0};  // 4000 elements, 4000 bytes
    text.resize(text.size() + 4000, 'y');
    // The last element becomes the terminator, without which the text would be refused for its
    // syntax and not test the arena.
    text.back() = 0;
    Bytes repeated;
    // Three complete statements in a row, each with its own key, let a single stream and arena be
    // used without any set-up in between.
    for (int i = 0; i < 3; ++i) repeated.insert(repeated.end(), text.begin(), text.end());
    Program p(repeated);
    for (int i = 0; i < 3; ++i) {
      const Parsed r = parse_one(p, arena);
      ASSERT_EQ(r.code, VYN_OK) << i;
      EXPECT_EQ(r.node->u.array.count, 4000);
    }
    EXPECT_EQ(ip_parser_check(p.stream()), 0);
  }
}

// ---- threads --------------------------------------------------------------------------

TEST(VyntReaderThreads, TwoConnectionsDecodeAtOnceWithTheirOwnArenas) {
  // Connection 1 reads one handle after another; connection 2 writes texts.
  Bytes reads = {0xF6};
  // Handles 0x10 to 0x2F make 32 calls of method 21 under a single key.
  for (uint16_t h = 0x10; h < 0x30; ++h) reads.insert(reads.end(), {0x00, static_cast<uint8_t>(h), 0x15});
  Bytes writes = {0xF6};
  // Also 32 calls under one key: handle 0x4000 + i, method 22 with an argument (0x96 is 0x80 + 22)
  // and a text of three elements.
  for (uint8_t i = 0; i < 32; ++i)
    writes.insert(writes.end(), {0x40, i, 0x96, 0xFA, 0x33, static_cast<uint8_t>('a' + i % 26), 'z', 0x00});

  // Both threads add to this counter, so it is atomic; the result is asserted once they have
  // finished.
  std::atomic<int> failures{0};
  auto connection = [&failures](const Bytes& program, bool texts) {
    IP_StatementArena arena;  // the connection's own
    for (int round = 0; round < 300; ++round) {
      Program p(program);
      // The number of the call is all that is needed to work out what it should contain, so a node
      // mixed up with the other thread's would not match.
      int calls = 0;
      while (ip_parser_check(p.stream())) {
        VYNType* node = nullptr;
        // The code is tested first because the node is null after an error and must not be read.
        if (VYN_protocol_parse(p.stream(), arena, &node) != VYN_OK || node->type != VYNT_METHOD_INVOCATION) {
          ++failures;
          return;
        }
        const ipMethodInvocation& inv = node->u.invocation;
        if (texts) {
          const VYNType* a = inv.argument;
          // The letters start again after 26 calls: call 27 expects "bz" at handle 0x401B.
          const char expected[3] = {static_cast<char>('a' + calls % 26), 'z', 0};
          if (inv.handle != (0x4000u | calls) || inv.method != 22 || a->type != VYNT_CHAR_ARRAY ||
              std::strcmp(static_cast<const char*>(a->u.array.data), expected) != 0)
            ++failures;
        } else if (inv.handle != 0x10u + calls || inv.method != 21 || inv.argument->type != VYNT_VOID) {
          ++failures;
        }
        ++calls;
      }
      // Catches a program that ends too early, where each call seen was right but some were lost.
      if (calls != 32) ++failures;
    }
  };
  // A thread copies its arguments, so the programs are passed by reference wrappers. They and the
  // counter are locals here, and both joins must come before they go out of scope.
  std::thread a(connection, std::cref(reads), false);
  std::thread b(connection, std::cref(writes), true);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
