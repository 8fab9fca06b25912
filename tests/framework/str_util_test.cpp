/*
 * Checks the string helpers one family at a time: hex text, bounded copying, number parsing and
 * formatting, keyword lookup in a file, tokenising and object id lists. Most tests run a table of
 * rows through one loop and print the failing input. Outputs often start from a value that no row
 * expects, so a helper that forgets to write its output is caught. Return conventions differ: the
 * hex decoder and the parsers give 0 on success, while the keyword lookup gives 1 when it finds
 * something.
 */
#include "framework/str_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(StrUtilHex, TextToBytes) {
  const struct {
    const char* text;
    // Capacity counts output bytes, not characters. "0a1b" with capacity 1 stores 0x0A and then
    // fails on the next digit, while "0a" fills the output exactly and succeeds.
    uint32_t capacity;
    int result;
    std::vector<uint8_t> bytes;
    // clang-format off
  } rows[] = {
      {"0a 1B", 8, 0, {0x0A, 0x1B}},
      {"0a1", 8, 1, {0x0A}},            // trailing single digit
      {" 0\ta ", 8, 0, {0x0A}},         // white space between the digits
      {"0g", 8, 1, {}},                 // not a digit
      {"0a1b", 1, 1, {0x0A}},           // a digit with the output full
      {"0a", 1, 0, {0x0A}},
      {"", 8, 0, {}},
  };
  // clang-format on
  for (const auto& r : rows) {
    uint8_t out[8] = {};
    // No row expects 99, so the length must be set on failure and for empty text too. It then
    // counts the whole bytes stored before the error.
    uint32_t length = 99;
    EXPECT_EQ(ascii_to_hex_str(out, &length, r.capacity, r.text), r.result) << r.text;
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), r.bytes) << r.text;
  }
}

TEST(StrUtilHex, BytesToText) {
  const uint8_t bytes[] = {0xAB, 0x01};
  char out[8];
  // The last argument selects the layout: 0 puts a space between bytes but none after the last, 1
  // packs them.
  hex_to_ascii_str(out, bytes, 2, 0);
  EXPECT_STREQ(out, "AB 01");
  hex_to_ascii_str(out, bytes, 2, 1);
  EXPECT_STREQ(out, "AB01");
  // With no bytes the output must still be terminated, or "AB01" from the previous call would
  // remain.
  hex_to_ascii_str(out, bytes, 0, 0);
  EXPECT_STREQ(out, "");
}

TEST(StrUtilText, BoundedSearchCopyAndAppend) {
  const char* text = "hello world";
  // "world" fills offsets 6 to 10, so the whole match needs n of at least 11.
  EXPECT_EQ(strnstr(text, "world", 11), text + 6);
  EXPECT_EQ(strnstr(text, "world", 10), nullptr);  // not wholly within n
  EXPECT_EQ(strnstr(text, "", 3), text);
  EXPECT_EQ(strnstr(text, "d", 100), text + 10);  // stops at the NUL
  EXPECT_EQ(strnstr(text, "x", 100), nullptr);

  char full[8] = "abcde";
  // The limit is on the length of the whole result, not on the characters added. "abcde" already
  // has 5, so nothing is appended and the call returns 1.
  EXPECT_EQ(strncat_maxstrlen(full, "x", 5), 1);
  EXPECT_STREQ(full, "abcde");
  char room[8] = "abc";
  // Three characters are already there, so only two of "xyz" fit. A shortened append still counts
  // as success.
  EXPECT_EQ(strncat_maxstrlen(room, "xyz", 5), 0);
  EXPECT_STREQ(room, "abcxy");

  char dst[8];
  // The filler shows exactly which bytes the copy touches.
  std::memset(dst, 'Z', sizeof dst);
  EXPECT_EQ(strncpy_safe(dst, "abcdefgh", 5), dst);
  EXPECT_EQ(std::string(dst, 6), std::string("abcde\0", 6));
  EXPECT_EQ(dst[6], 'Z');  // n + 1 bytes written, no more
  std::memset(dst, 'Z', sizeof dst);
  strncpy_safe(dst, "ab", 5);
  // A short source is padded with zeros up to n + 1 bytes: two letters, four zeros, and the byte
  // at offset 6 untouched.
  EXPECT_EQ(std::string(dst, 7), std::string("ab\0\0\0\0Z", 7));

  EXPECT_EQ(isAllWhitespace(nullptr), 0);
  EXPECT_EQ(isAllWhitespace(""), 1);
  EXPECT_EQ(isAllWhitespace(" \t\r\n"), 1);
  EXPECT_EQ(isAllWhitespace(" a "), 0);
}

// Result (0 success) and stored value of the unsigned parsers.
TEST(StrUtilParse, UnsignedWidths) {
  // The three result and value pairs belong to the 16-bit, 32-bit and long parsers. On failure the
  // first two store 0, while the long one stores what it parsed: 12 for "12x", or the maximum on
  // overflow. "-1" wraps modulo 2^32 to 4294967295, which fits 32 bits but not 16.
  const struct {
    const char* text;
    int r16;
    uint16_t v16;
    int r32;
    uint32_t v32;
    int rlong;
    uint32_t vlong;
  } rows[] = {
      {" 12 ", 0, 12, 0, 12, 0, 12},
      {"12x", 1, 0, 1, 0, 1, 12},
      {"65535", 0, 65535, 0, 65535, 0, 65535},
      {"65536", 1, 0, 0, 65536, 0, 65536},
      {"4294967295", 1, 0, 0, 4294967295u, 0, 4294967295u},
      // Beyond 32 bits: a range error, as on the meter's 32-bit library.
      {"4294967296", 1, 0, 1, 0, 1, 4294967295u},
      {"99999999999999999999", 1, 0, 1, 0, 1, 4294967295u},
      {"-1", 1, 0, 0, 4294967295u, 0, 4294967295u},
      {"-4294967296", 1, 0, 1, 0, 1, 4294967295u},
      {"", 1, 0, 1, 0, 1, 0},
      {"-", 1, 0, 1, 0, 1, 0},
  };
  for (const auto& r : rows) {
    // No row expects 7, so each compared output must be written even when the parse fails.
    uint16_t v16 = 7;
    uint32_t v32 = 7, vlong = 7, vuint = 7;
    EXPECT_EQ(asciiToUint16(r.text, &v16), r.r16) << r.text;
    EXPECT_EQ(v16, r.v16) << r.text;
    EXPECT_EQ(asciiToUint32(r.text, &v32), r.r32) << r.text;
    EXPECT_EQ(v32, r.v32) << r.text;
    EXPECT_EQ(asciiToUint(r.text, &vuint), r.r32) << r.text;
    EXPECT_EQ(asciiToUlong(r.text, &vlong), r.rlong) << r.text;
    EXPECT_EQ(vlong, r.vlong) << r.text;
  }
  uint8_t u8 = 7;
  EXPECT_EQ(asciiToUchar("255", &u8), 0);
  EXPECT_EQ(u8, 255);
  EXPECT_EQ(asciiToUint8("256", &u8), 1);
  EXPECT_EQ(u8, 0);
}

TEST(StrUtilParse, SignedWidths) {
  int32_t v = 0;
  // This parser stores its result even when it reports failure: the leading 12 of "12x", or the
  // nearest limit on overflow.
  EXPECT_EQ(asciiToSlong("12x", &v), 1);
  EXPECT_EQ(v, 12);  // stored even on failure
  EXPECT_EQ(asciiToSlong("2147483648", &v), 1);
  EXPECT_EQ(v, INT32_MAX);
  EXPECT_EQ(asciiToSlong("-2147483648", &v), 0);
  EXPECT_EQ(v, INT32_MIN);
  // v still held INT32_MIN here, so the 0 that follows shows that a failed parse clears the output
  // rather than leaving it alone.
  EXPECT_EQ(asciiToSint32("12x", &v), 1);
  EXPECT_EQ(v, 0);  // stored only on success
  EXPECT_EQ(asciiToSint("-2147483649", &v), 1);
  EXPECT_EQ(asciiToSint("\t-42\n", &v), 0);
  EXPECT_EQ(v, -42);

  int16_t s16 = 7;
  EXPECT_EQ(asciiToSint16("-32768", &s16), 0);
  EXPECT_EQ(s16, -32768);
  EXPECT_EQ(asciiToSint16("32768", &s16), 1);
  EXPECT_EQ(s16, 0);
  int8_t s8 = 7;
  EXPECT_EQ(asciiToSint8("-128", &s8), 0);
  EXPECT_EQ(s8, -128);
  EXPECT_EQ(asciiToSint8("128", &s8), 1);
  EXPECT_EQ(s8, 0);
}

TEST(StrUtilParse, Reals) {
  double d = 0;
  EXPECT_EQ(asciiToDouble("  2.5  ", &d), 0);
  EXPECT_EQ(d, 2.5);
  // Too large for a double, so the parser reports failure but still stores the infinity that the C
  // library returns for overflow.
  EXPECT_EQ(asciiToDouble("1e400", &d), 1);  // range error, value stored
  EXPECT_EQ(d, HUGE_VAL);
  EXPECT_EQ(asciiToDouble("2.5x", &d), 1);
  EXPECT_EQ(d, 2.5);
  float f = 7;
  EXPECT_EQ(asciiToFloat("1.5", &f), 0);
  EXPECT_EQ(f, 1.5f);
  // This decimal lies slightly above the largest float but rounds to it, so it is accepted.
  // -3.5e38 fits a double but no float, so it fails and stores 0.
  EXPECT_EQ(asciiToFloat("3.4028235e38", &f), 0);
  EXPECT_EQ(asciiToFloat("-3.5e38", &f), 1);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(asciiToFloat("abc", &f), 1);
}

TEST(StrUtilNumbers, DecimalTextByWidth) {
  char out[16];
  // lToStr returns the address of the terminating NUL, so text can be appended there: "-5" ends at
  // out + 2.
  EXPECT_EQ(lToStr(-5, out, LTOSTR_SIGNED), out + 2);
  EXPECT_STREQ(out, "-5");
  // The same 32 bits read as unsigned: 2^32 - 5 = 4294967291.
  lToStr(-5, out, LTOSTR_UNSIGNED);
  EXPECT_STREQ(out, "4294967291");
  // INT32_MIN has no positive counterpart in 32 bits, so plain negation cannot produce its digits.
  EXPECT_EQ(lToStr(INT32_MIN, out, LTOSTR_SIGNED), out + 11);
  EXPECT_STREQ(out, "-2147483648");

  // Unlike lToStr, these return the start of the buffer. The value arrives in 32 bits and is cut
  // to the named width first: 200 - 256 = -56 and 70000 - 65536 = 4464.
  const struct {
    char* (*f)(int32_t, char*);
    int32_t v;
    const char* text;
  } signed_rows[] = {{sInt8ToAscii, 200, "-56"},
                     {sInt16ToAscii, 70000, "4464"},
                     {sInt32ToAscii, -7, "-7"},
                     {sIntToAscii, 7, "7"},
                     {sLongToAscii, INT32_MAX, "2147483647"}};
  for (const auto& r : signed_rows) {
    EXPECT_EQ(r.f(r.v, out), out);
    EXPECT_STREQ(out, r.text);
  }
  // Unsigned narrowing keeps the low bits: 300 - 256 = 44, and the low 16 bits of 0xFFFFFFFF are
  // 65535.
  const struct {
    char* (*f)(uint32_t, char*);
    uint32_t v;
    const char* text;
  } unsigned_rows[] = {{uInt8ToAscii, 300, "44"},
                       {uInt16ToAscii, 0xFFFFFFFFu, "65535"},
                       {uInt32ToAscii, 0xFFFFFFFFu, "4294967295"},
                       {uIntToAscii, 0, "0"},
                       {uLongToAscii, 12, "12"}};
  for (const auto& r : unsigned_rows) {
    EXPECT_EQ(r.f(r.v, out), out);
    EXPECT_STREQ(out, r.text);
  }
}

TEST(StrUtilFile, KeywordLookupTakesTheLastMatchingLine) {
  const std::string path = ::testing::TempDir() + "str_util_keywords.txt";
  {
    // Binary mode keeps "\r\n" as written on every platform, so the lookup itself has to drop the
    // line ending.
    std::ofstream f(path, std::ios::binary);
    f << "name=first\r\n"
      << "other line\n"
      << "x name=second\r\n"
      << "tail\n";
  }
  char out[32] = {};
  // The keyword may stand anywhere in a line, and the later match replaces "first".
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "name=", out, sizeof out), 1);
  EXPECT_STREQ(out, "second");
  // The size includes the NUL, so 4 leaves room for three characters.
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "name=", out, 4), 1);
  EXPECT_STREQ(out, "sec");
  std::strcpy(out, "kept");
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "missing", out, sizeof out), 0);
  EXPECT_STREQ(out, "kept");
  // The same keyword was found with a smaller size, so it is the size of 256 that is refused. It
  // exceeds the real buffer, so the refusal must come before any write.
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "name=", out, 256), 0);
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "name=", out, 0), 0);
  EXPECT_EQ(getKeywordFromFile(path.c_str(), "", out, sizeof out), 0);
  EXPECT_EQ(getKeywordFromFile("", "name=", out, sizeof out), 0);
  EXPECT_EQ(getKeywordFromFile((path + ".none").c_str(), "name=", out, sizeof out), 0);
  std::remove(path.c_str());
}

// The tokens of a text, and whether the cursor ended after the last one.
std::vector<std::string> tokens(const char* text, const char* delimiters, bool* ended) {
  // A writable copy including the NUL, because the tokeniser moves a char* cursor through it.
  // Tokens are copied into strings before this buffer is released.
  std::vector<char> buffer(text, text + std::strlen(text) + 1);
  std::vector<std::string> out;
  char* cursor = buffer.data();
  // The guard stops after 20 calls if the cursor never becomes null; ended is then false and the
  // test fails instead of hanging.
  for (int guard = 0; guard < 20 && cursor != nullptr; ++guard) {
    char* token = get_next_string(&cursor, delimiters);
    out.push_back(token == nullptr ? "<none>" : token);
  }
  *ended = cursor == nullptr;
  return out;
}

TEST(StrUtilTokens, DelimitersAndQuotes) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    V expected;
    // clang-format off
  } rows[] = {
      {"a,b,,c", {"a", "b", "", "c"}},
      {"a,", {"a", "<none>"}},                  // the empty rest ends the cursor
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"x\"y", {"<none>"}},                   // no delimiter after the quote
      {"\"x\"", {"<none>"}},                    // nor at the end of the text
      {"\"open", {"open"}},                     // no closing quote: the rest
      {"", {"<none>"}},
      {"one two", {"one", "two"}},
  };
  // clang-format on
  for (const auto& r : rows) {
    bool ended = false;
    // Only "one two" begins with 'o' and is split at spaces. The row with the open quote begins
    // with the quote character, so it uses the comma.
    EXPECT_EQ(tokens(r.text, r.text[0] == 'o' ? " " : ",", &ended), r.expected) << r.text;
    EXPECT_TRUE(ended) << r.text;
  }
  EXPECT_EQ(get_next_string(nullptr, ","), nullptr);
}

TEST(StrUtilObjId, UpToSixteenNumbers) {
  ObjIdList list{};
  EXPECT_EQ(asciiToObjId("1 2\t-3", &list), 0);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.ids[0], 1);
  EXPECT_EQ(list.ids[2], -3);
  // The list is reused, so a count of 16 shows that parsing starts again at 0 instead of adding to
  // the earlier three. Sixteen numbers fill ids up to index 15, and a seventeenth makes the call
  // fail.
  EXPECT_EQ(asciiToObjId("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", &list), 0);
  EXPECT_EQ(list.count, 16);
  EXPECT_EQ(list.ids[15], 16);
  EXPECT_EQ(asciiToObjId("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", &list), 1);
  // At least one number is required; empty or blank text is a failure.
  EXPECT_EQ(asciiToObjId("", &list), 1);
  EXPECT_EQ(asciiToObjId(" \t ", &list), 1);
}

}  // namespace
