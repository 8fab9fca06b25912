/*
 * Checks a byte-stream writer against expected bytes and against the matching reader. Writers run
 * on a zeroed buffer through one helper, which returns the bytes they produced; those bytes are
 * compared with literal encodings or parsed back into a node tree and examined. One table of
 * values serves twice, first value by value and then as the arguments of a single long program of
 * calls. The remaining tests cover what is refused: numbers with no encoding, buffers that are too
 * short, and forms that can be written but that the reader rejects. Writer calls are chained with
 * && so that the first failure ends the chain with 0.
 */
#include "comms/vynt_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "comms/vynt_reader.h"
#include "support/bytes.h"

namespace {

using fixture::Bytes;
using fixture::hex;
using WriteFn = std::function<int(ipStream*)>;

// What a writer puts into a roomy stream; a complete value ends byte-aligned.
Bytes written(const WriteFn& write, std::size_t capacity = 16384) {
  // The buffer starts zeroed and is generous, so a failure here means that the writer refused the
  // value, not that it ran out of room.
  Bytes buf(capacity);
  ipStream s{};
  init_ip_stream(&s, buf.data(), buf.size());
  // EXPECT is used because the ASSERT macros need a function returning void. After a failure the
  // function therefore still returns whatever bytes the stream reports.
  EXPECT_EQ(write(&s), 1);
  // bytes_in_stream counts whole bytes, so a half-filled last byte would make the result
  // ambiguous. A test of something that ends on a nibble has to add a filler nibble itself.
  EXPECT_EQ(s.half_byte, 0);
  buf.resize(bytes_in_stream(&s));
  return buf;
}

// These five helpers return nonzero on success like the writers, so they can be mixed with them in
// one && chain.
int key(ipStream* s, int token) { return ip_put_type_key(s, token); }
// A structure opens with the nibble 7 followed by its own key, which may be one nibble or three:
// an exception starts with 77, a text list with 7F 05.
int skey(ipStream* s, int token) { return key(s, IPTOK_STRUCTURE) && ip_put_structure_key(s, token); }
// The list key is followed by the key of the element kind, taken from the same table that skey
// uses. Such a list is closed with list_end, not with end.
int lkey(ipStream* s, int token) { return key(s, IPTOK_LIST) && ip_put_structure_key(s, token); }
// Puts the single byte F3, which closes structures as well as the open-ended handle array, despite
// the name of the function it calls.
int end(ipStream* s) { return ip_write_array_end(s); }
int list_end(ipStream* s) { return key(s, IPTOK_LIST_END); }

// ---- byte-exact forms ----------------------------------------------------------

TEST(VyntWriter, DocumentedForms) {
  // Integers take the fewest bytes that keep the value, and the low nibble of the key is that byte
  // count. Unsigned 300 is 0x012C, so 62 01 2C, while unsigned 0 needs no value bytes and is just
  // 60. Signed values must keep their sign bit: 200 in one byte would be C8, which reads as -56,
  // so it becomes 42 00 C8. Likewise -8388609 is one below the three-byte minimum and takes four
  // bytes.
  const struct {
    const char* what;
    // A writer that needs only the stream, such as the one for void, is stored directly; the
    // others are wrapped in a lambda that fixes their arguments.
    WriteFn write;
    // The top bit of a method number says that a value follows: 21 is 0x15 alone and 0x95 with a
    // value. Larger numbers go after an FF byte as 16 bits, so 30015, 0x753F, becomes FF F5 3F. A
    // handle of 0xFFFF cannot use the 16-bit form because FF FF announces a 32-bit handle. The
    // time stamp counts units of 2^-31 s: 3 s is 0x180000000, and 500000 x 2147 adds 0x3FFC4F60,
    // giving 0x1BFFC4F60.
    Bytes bytes;
    // clang-format off
  } rows[] = {
      {"unsigned 0", [](ipStream* s) { return ip_write_unsigned(s, 0); }, {0x60}},
      {"unsigned 300", [](ipStream* s) { return ip_write_unsigned(s, 300); }, {0x62, 0x01, 0x2C}},
      {"unsigned 0x1000000", [](ipStream* s) { return ip_write_unsigned(s, 0x1000000); },
       {0x64, 0x01, 0x00, 0x00, 0x00}},
      {"unsigned 0xFF", [](ipStream* s) { return ip_write_unsigned(s, 0xFF); }, {0x61, 0xFF}},
      {"unsigned 0xFFFFFF", [](ipStream* s) { return ip_write_unsigned(s, 0xFFFFFF); }, {0x63, 0xFF, 0xFF, 0xFF}},
      {"signed -1", [](ipStream* s) { return ip_write_signed(s, -1); }, {0x41, 0xFF}},
      {"signed 200", [](ipStream* s) { return ip_write_signed(s, 200); }, {0x42, 0x00, 0xC8}},
      {"signed 0", [](ipStream* s) { return ip_write_signed(s, 0); }, {0x41, 0x00}},
      {"signed -8388609", [](ipStream* s) { return ip_write_signed(s, -8388609); }, {0x44, 0xFF, 0x7F, 0xFF, 0xFF}},
      {"boolean 5", [](ipStream* s) { return ip_write_boolean(s, 5); }, {0xF2}},
      {"boolean 0", [](ipStream* s) { return ip_write_boolean(s, 0); }, {0xF1}},
      {"char 0", [](ipStream* s) { return ip_write_char_value(s, 0); }, {0x10}},
      {"char A", [](ipStream* s) { return ip_write_char_value(s, 'A'); }, {0x11, 0x41}},
      {"void", ip_write_void_value, {0xF8}},
      {"delta", ip_write_delta_value, {0xFF, 0x02}},
      {"method 21", [](ipStream* s) { return ip_write_method(s, 21); }, {0x95}},
      {"method 30015", [](ipStream* s) { return ip_write_method(s, 30015); }, {0xFF, 0xF5, 0x3F}},
      {"method 21 without value", [](ipStream* s) { return ip_write_method_without_value(s, 21); }, {0x15}},
      {"method 1000 without value", [](ipStream* s) { return ip_write_method_without_value(s, 1000); },
       {0xFF, 0x03, 0xE8}},
      {"string ab", [](ipStream* s) { return ip_write_string(s, "ab"); }, {0xFA, 0x33, 0x61, 0x62, 0x00}},
      {"empty string", [](ipStream* s) { return ip_write_string(s, ""); }, {0xFA, 0x11, 0x00}},
      {"null string", [](ipStream* s) { return ip_write_string(s, nullptr); }, {0xFA, 0x11, 0x00}},
      {"time stamp 3 s 500000 us", [](ipStream* s) { return ip_write_fixed_point_from_int_and_ppm(s, 3, 500000); },
       {0x58, 0x00, 0x00, 0x00, 0x01, 0xBF, 0xFC, 0x4F, 0x60}},
      {"float32 1.0", [](ipStream* s) { return ip_write_float32_value(s, 1.0f); }, {0x34, 0x3F, 0x80, 0x00, 0x00}},
      {"float64 -2.0", [](ipStream* s) { return ip_write_float64_value(s, -2.0); },
       {0x38, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"float80 1.0", [](ipStream* s) { return ip_write_float80_value(s, 1.0L); },
       {0x3C, 0x00, 0x00, 0x3F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"handle 0x1234", [](ipStream* s) { return ip_write_object_handle(s, 0x1234); }, {0x12, 0x34}},
      {"handle 0xFFFF", [](ipStream* s) { return ip_write_object_handle(s, 0xFFFF); },
       {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
      {"handle body", [](ipStream* s) { return ip_write_handle_body(s, 0x3000); }, {0x62, 0x30, 0x00, 0xF3}},
      {"exception", [](ipStream* s) { return ip_write_exception(s, 3, 0, "x"); },
       {0x77, 0x61, 0x03, 0x60, 0xFA, 0x22, 0x78, 0x00, 0xF3}},
      {"handle array", [](ipStream* s) {
         // After the FE key come the element count and then the total length in bytes, not the
         // element width. Two 16-bit handles give count 2 and length 4, packed as 24.
         const uint16_t h[] = {0x0100, 0x3001};
         return ip_write_handle_array_16(s, h, 2);
       }, {0xFE, 0x24, 0x01, 0x00, 0x30, 0x01}},
      {"handle array header and end", [](ipStream* s) {
         // The header form states no count, so the F3 at the end is what closes the array.
         return ip_write_handle_array_header(s) && ip_write_array_end(s);
       }, {0xFE, 0xF3}},
      // A count of 14 takes E and a byte, which straddles; the length nibble
      // then completes the byte.
      {"14 unsigned bytes", [](ipStream* s) {
         // Fourteen is the first count that does not fit its nibble, and it is also past the 12
         // that a length nibble can hold. The header nibbles are therefore E 0 E for the count and
         // D 0 E for the length, which pack into E0 ED 0E.
         uint8_t d[14];
         for (int i = 0; i < 14; ++i) d[i] = static_cast<uint8_t>(i);
         return ip_write_unsigned_array_08(s, d, 14);
       }, {0xFE, 0xE0, 0xED, 0x0E, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"text list key", [](ipStream* s) { return skey(s, IPTOK_SKEY_TEXT_LIST) && end(s); }, {0x7F, 0x05, 0xF3}},
      {"array form FF00 key", [](ipStream* s) { return key(s, IPTOK_ARRAY_FF00); }, {0xFF, 0x00}},
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(hex(written(r.write)), hex(r.bytes)) << r.what;
}

TEST(VyntWriter, LengthAndCountForms) {
  // Lengths and counts use different escapes. A length fits its nibble up to 12, then takes D and
  // one byte up to 255, then E and four bytes. A count fits up to 13, then takes E and one byte,
  // then F and four bytes. The rows sit on both sides of each switch: 13 is still a plain D as a
  // count but already D plus 0D as a length.
  const struct {
    uint32_t n;
    // The count column includes the zero filler nibble that the test adds. For 256 the count
    // itself is F 00 00 01 00, nine nibbles, and with the filler it packs into F0 00 00 10 00.
    Bytes length, count;
  } rows[] = {
      {0, {0x60}, {0x00}},
      {12, {0x6C}, {0xC0}},
      {13, {0x6D, 0x0D}, {0xD0}},
      {14, {0x6D, 0x0E}, {0xE0, 0xE0}},
      {255, {0x6D, 0xFF}, {0xEF, 0xF0}},
      {256, {0x6E, 0x00, 0x00, 0x01, 0x00}, {0xF0, 0x00, 0x00, 0x10, 0x00}},
      {0x12345678, {0x6E, 0x12, 0x34, 0x56, 0x78}, {0xF1, 0x23, 0x45, 0x67, 0x80}},
  };
  for (const auto& r : rows) {
    // The raw length completes the byte of the key nibble 6.
    EXPECT_EQ(
        hex(written([&](ipStream* s) { return key(s, IPTOK_UNSIGNED) && ip_write_unqualified_value_length(s, r.n); })),
        hex(r.length))
        << r.n;
    // A count alone leaves a nibble pending: complete it with a zero nibble.
    EXPECT_EQ(hex(written([&](ipStream* s) { return ip_write_array_size(s, r.n) && ip_put_nibble(s, 0); })),
              hex(r.count))
        << r.n;
  }

  // One stream is shared by the checks below, so each refused call must leave the position
  // untouched for the later ones to hold.
  uint8_t buf[16] = {};
  ipStream s{};
  init_ip_stream(&s, buf, sizeof buf);
  EXPECT_EQ(ip_write_unqualified_value_length(&s, 3), 0);  // no key nibble pending: nothing written
  EXPECT_EQ(bytes_in_stream(&s), 0u);
  EXPECT_EQ(s.half_byte, 0);
  // The largest 32-bit count is refused outright, although the four-byte form would have room for
  // its digits.
  EXPECT_EQ(ip_write_array_size(&s, 0xFFFFFFFFu), 0);
  // The second argument is the width in bytes and the third the value. Five bytes is more than a
  // 32-bit value can fill and is refused.
  EXPECT_EQ(ip_write_integral_value(&s, 5, 0), 0);
  // With width 3 the low three bytes go out, highest first: AB CD EF. That AB lands in buf[0] also
  // shows that none of the refused calls above moved the position.
  EXPECT_EQ(ip_write_integral_value(&s, 3, 0x00ABCDEF), 1);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[2], 0xEF);
  // A key put while a nibble is pending completes that byte, so a raw
  // length cannot follow: the value is refused rather than misaligned.
  ip_put_nibble(&s, 0x7);
  // The key nibble 6 joins the pending 7 to make a full byte, which leaves no half byte for the
  // length to complete.
  EXPECT_EQ(ip_write_unsigned(&s, 5), 0);
}

TEST(VyntWriter, RefusedForms) {
  // The buffer has ample room, so a 0 from any call here comes from the argument and not from the
  // end of the buffer.
  uint8_t buf[16] = {};
  ipStream s{};
  init_ip_stream(&s, buf, sizeof buf);
  // This is the one handle value that the 32-bit form does not accept; 0x10000 and 0x12345678 are
  // written elsewhere in these tests.
  EXPECT_EQ(ip_write_object_handle(&s, 0xFFFFFFFFu), 0);
  EXPECT_EQ(ip_write_method(&s, 0), 0);
  EXPECT_EQ(ip_write_method_without_value(&s, 0), 0);
  // Numbers above 32766 would read back as another method.
  EXPECT_EQ(ip_write_method(&s, 32767), 0);
  // 40000 is 0x9C40, with the value-follows bit already set. A reader would strip that bit, see
  // method 7232 and expect an argument that is not there.
  EXPECT_EQ(ip_write_method_without_value(&s, 40000), 0);
  // A token without a row in the table being searched is refused. Handles are written without a
  // type key, and a character is a type of its own, not a structure.
  EXPECT_EQ(ip_put_type_key(&s, IPTOK_HANDLE), 0);
  EXPECT_EQ(ip_put_structure_key(&s, IPTOK_CHAR), 0);
  // The checks at the end cover all the calls above together: a refusal must not leave even one
  // nibble behind.
  EXPECT_EQ(bytes_in_stream(&s), 0u);
  EXPECT_EQ(s.half_byte, 0);
}

// Every writer, given less room than it needs, answers 0, writes only inside
// its buffer, and the restored stream is all zeros again.
TEST(VyntWriter, NoRoomFailsInsideTheBufferAndRestores) {
  // With its terminator this text has 301 elements, so both its count and its length need their
  // four-byte forms, and the buffer can end inside either of them.
  const std::string long_text(300, 'q');
  // The elements without an initializer are zero. Twenty words are 80 bytes, which makes both the
  // count and the length use their one-byte escapes.
  const uint32_t words[20] = {1, 2, 3, 0xFFFFFFFF};
  const WriteFn writers[] = {
      [](ipStream* s) { return ip_write_unsigned(s, 0x1000000); },
      [](ipStream* s) { return ip_write_signed(s, -70000); },
      [&](ipStream* s) { return ip_write_string(s, long_text.c_str()); },
      [](ipStream* s) { return ip_write_exception(s, 3, 70000, "Wrong Data Type"); },
      [](ipStream* s) { return ip_write_fixed_point_from_int_and_ppm(s, 1700000000, 999999); },
      [](ipStream* s) { return ip_write_float64_value(s, 1.5); },
      [](ipStream* s) { return ip_write_float80_value(s, 1.5L); },
      [](ipStream* s) { return ip_write_object_handle(s, 0x12345678); },
      [](ipStream* s) { return ip_write_method(s, 30015); },
      [](ipStream* s) { return ip_write_delta_value(s); },
      [&](ipStream* s) { return ip_write_unsigned_array_32(s, words, 20); },
      [](ipStream* s) { return ip_allocate_array_in_result_stream(s, IPTOK_SIGNED_ARRAY, 300, 2) ? 1 : 0; },
      [](ipStream* s) { return skey(s, IPTOK_SKEY_TEXT_LIST) && ip_write_string(s, "ab") && end(s); },
  };
  for (std::size_t w = 0; w < std::size(writers); ++w) {
    // The exact size comes from a run with ample room, so the loop below covers each buffer that
    // is too short, from zero bytes up to one byte less than needed.
    const std::size_t need = written(writers[w]).size();
    ASSERT_GT(need, 0u);
    for (std::size_t room = 0; room < need; ++room) {
      // The extra byte keeps the allocation nonempty when room is 0, and it catches a write one
      // past the end, since the stream is told only about room bytes.
      auto buf = std::make_unique<uint8_t[]>(room + 1);  // room bytes, plus a guard byte
      std::memset(buf.get(), 0, room + 1);
      buf[room] = 0xA5;
      ipStream s{};
      init_ip_stream(&s, buf.get(), room);
      // The start position is taken before the write, because restoring means going back to a
      // position that was valid beforehand.
      uint8_t* start = buf.get();
      // A writer may already have put its key or part of its value when it runs out of room, so 0
      // does not promise an untouched buffer. A caller that wants to carry on has to restore the
      // position.
      EXPECT_EQ(writers[w](&s), 0) << "writer " << w << " room " << room;
      EXPECT_EQ(buf[room], 0xA5) << "writer " << w << " room " << room;
      // Restoring does more than move back: it clears the bytes written since that position and
      // drops a pending nibble. Nibble writes that merge into an existing byte depend on finding
      // zeros there.
      EXPECT_EQ(ip_restore_position(&s, start), 1);
      for (std::size_t i = 0; i < room; ++i) ASSERT_EQ(buf[i], 0) << "writer " << w << " room " << room;
      EXPECT_EQ(s.half_byte, 0);
    }
  }
}

TEST(VyntWriter, TypeKeyTablesCoverEveryKey) {
  // The exact sizes make a row added to or removed from either table show up here, as a reminder
  // to extend the tests that go with it.
  EXPECT_EQ(ipTypeKeyTable.size(), 22u);
  EXPECT_EQ(ipStructureKeyTable.size(), 15u);
  for (const auto& row : ipTypeKeyTable) {
    Bytes b = written([&](ipStream* s) {
      // A nibble key leaves the stream half a byte in, which written() would report as a failure,
      // so a zero nibble completes it.
      return search_and_put(s, ipTypeKeyTable.data(), ipTypeKeyTable.size(), row.token) &&
             (row.put != IPPUT_NIBBLE || ip_put_nibble(s, 0));
    });
    // How a row is put decides the expected bytes: a nibble code moves to the high half beside the
    // zero filler, a byte code stands alone, and any other code goes out as two bytes, high byte
    // first.
    const Bytes expected = row.put == IPPUT_NIBBLE ? Bytes{static_cast<uint8_t>(row.code << 4)}
                           : row.put == IPPUT_BYTE
                               ? Bytes{static_cast<uint8_t>(row.code)}
                               : Bytes{static_cast<uint8_t>(row.code >> 8), static_cast<uint8_t>(row.code)};
    EXPECT_EQ(hex(b), hex(expected)) << row.token;
  }
}

// ---- round trips through writer and reader ---------------------------------------

struct RoundTrip {
  // Both round-trip tests use these rows, so write must give the same bytes on each call and must
  // work in the middle of a longer stream. check may rely only on the node it is given, which is
  // the parsed root in one test and a call's argument in the other.
  const char* what;
  uint16_t type;  // of the node read back
  WriteFn write;
  std::function<void(const VYNType*)> check;
};

// Parses one value from the start of the bytes. The node is built through the caller's arena, so
// the arena has to outlive any use of the result; the parser's return code goes out through code.
VYNType* read_back(const Bytes& bytes, IP_StatementArena& arena, int* code) {
  ipStream s{};
  initialize_vyn_protocol_parser(bytes.data(), bytes.size(), &s);
  VYNType* node = nullptr;
  *code = VYN_protocol_parse(&s, arena, &node);
  // Leftover bytes are checked only after a successful parse, since a refused form may stop part
  // of the way through its input.
  if (*code == VYN_OK) {
    EXPECT_EQ(ip_parser_check(&s), 0) << "bytes left over";
  }
  return node;
}

// Copies the data of an array node into a vector so that whole arrays can be compared. T has to
// match the element width that the reader stored, because the pointer is untyped and nothing here
// checks it. The count is in elements, not bytes, and an empty array gives an empty vector even
// when its data pointer is null.
template <typename T>
std::vector<T> elements(const VYNType* n) {
  const auto* p = static_cast<const T*>(n->u.array.data);
  return std::vector<T>(p, p + n->u.array.count);
}

// Relies on the terminator, which travels as an ordinary element and is part of the count. A text
// of 12 characters thus has 13 elements, the last count that fits one nibble, while 13 characters
// make 14 and need the escape. Only 8-bit text may be read this way.
std::string text(const VYNType* n) {
  EXPECT_EQ(n->type, VYNT_CHAR_ARRAY);
  return static_cast<const char*>(n->u.array.data);
}

// All four fields are written here; the row that leaves out the fourth builds its entry by hand.
int alarm_entry(ipStream* s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return skey(s, IPTOK_SKEY_ALARM) && ip_write_unsigned(s, a) && ip_write_unsigned(s, b) && ip_write_unsigned(s, c) &&
         ip_write_unsigned(s, d) && end(s);
}

// The numbers go out at full width, so a value too large for its field is cut by the reader and
// not by the writer.
int date_header(ipStream* s, uint32_t w, uint32_t b1, uint32_t b2) {
  return skey(s, IPTOK_SKEY_DATE_HEADER) && ip_write_unsigned(s, w) && ip_write_unsigned(s, b1) &&
         ip_write_unsigned(s, b2) && end(s);
}

// A null name leaves the field out and reads back as a null pointer. An empty string would not be
// the same, since it is written as a text holding just the terminator.
int reference_target(ipStream* s, uint32_t number, const char* name) {
  return skey(s, IPTOK_SKEY_REF_TARGET) && ip_write_unsigned(s, number) && (!name || ip_write_string(s, name)) &&
         end(s);
}

// The order of the fields is what gives them their meaning: priority, state, cause reference,
// cause value, effect reference, effect value. The cause is a plain number and the effect a named
// target, so one entry covers both kinds of reference.
int event_entry(ipStream* s, uint32_t priority) {
  return skey(s, IPTOK_SKEY_EVENT) && ip_write_unsigned(s, priority) && ip_write_unsigned(s, 0) &&
         ip_write_unsigned(s, 0x0C04) && ip_write_string(s, "Changed Setup") && reference_target(s, 0x0100, "PM") &&
         ip_write_unsigned(s, 7) && end(s);
}

int range(ipStream* s, uint32_t first, uint32_t last) {
  return skey(s, IPTOK_SKEY_RANGE) && ip_write_unsigned(s, first) && ip_write_unsigned(s, last) && end(s);
}

// The entries start at 0x01000000 so that each has a nonzero top byte and a byte-order mistake
// changes the value. Entry 11, for example, is 0x0100000B.
int profile(ipStream* s, uint32_t n_index, uint32_t n_entries) {
  std::vector<uint32_t> index(n_index), entries(n_entries);
  for (uint32_t i = 0; i < n_index; ++i) index[i] = i;
  for (uint32_t i = 0; i < n_entries; ++i) entries[i] = 0x01000000u + i;
  return skey(s, IPTOK_SKEY_PROFILE) && ip_write_unsigned_array_32(s, index.data(), n_index) &&
         ip_write_unsigned_array_32(s, entries.data(), n_entries) && end(s);
}

// Nests a complete date header, with its own key and end, inside the calendar structure. Day i
// holds 3 x i, so a shifted or dropped element shows in the last value: day 729 must be 2187.
int calendar(ipStream* s, uint32_t days) {
  std::vector<uint32_t> d(days);
  for (uint32_t i = 0; i < days; ++i) d[i] = i * 3;
  return skey(s, IPTOK_SKEY_CALENDAR) && date_header(s, 2024, 1, 2) && ip_write_unsigned_array_32(s, d.data(), days) &&
         end(s);
}

// Writes a record without its structure key but with its end. A single record needs skey in front,
// whereas in a list the records follow the list's key directly, without a key of their own.
int log_record_body(ipStream* s, uint32_t number) {
  // The number and the time are fixed fields; the reader gathers whatever follows them up to the
  // end into a mixed list, here the float and the boolean.
  return ip_write_unsigned(s, number) && ip_write_fixed_point_from_int_and_ppm(s, 1700000000, 250000) &&
         ip_write_float32_value(s, 120.5f) && ip_write_boolean(s, 1) && end(s);
}

const std::vector<RoundTrip>& round_trips() {
  // Static because a row's write and check both refer to it each time they run. The rows are
  // static too, so pointers to them stay valid after the function returns.
  static const std::string long_text(300, 'L');
  // clang-format off
  static const std::vector<RoundTrip> rows = {
      {"false", VYNT_BOOLEAN, [](ipStream* s) { return ip_write_boolean(s, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u8, 0); }},
      {"true", VYNT_BOOLEAN, [](ipStream* s) { return ip_write_boolean(s, 9); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u8, 1); }},
      {"char", VYNT_CHAR, [](ipStream* s) { return ip_write_char_value(s, 0xE9); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u8, 0xE9); }},
      {"char 0", VYNT_CHAR, [](ipStream* s) { return ip_write_char_value(s, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u8, 0); }},
      {"delta", VYNT_DELTA, ip_write_delta_value, [](const VYNType*) {}},
      {"void", VYNT_VOID, ip_write_void_value, [](const VYNType*) {}},
      {"float32", VYNT_FLOAT, [](ipStream* s) { return ip_write_float32_value(s, -1.25e-3f); },
       [](const VYNType* n) {
         // A float value is a node of type VYNT_FLOAT that refers to a second node, and the second
         // one tells the width. The conversion functions take the outer node. An ASSERT inside a
         // check leaves only that lambda, so the test then goes on with the next row.
         ASSERT_EQ(n->u.ref->type, VYNT_FLOAT32);
         EXPECT_EQ(n->u.ref->u.f32, -1.25e-3f);
         EXPECT_EQ(VYNTasFloat32(n), -1.25e-3f);
       }},
      {"float64", VYNT_FLOAT, [](ipStream* s) { return ip_write_float64_value(s, 6.02214076e23); },
       [](const VYNType* n) {
         ASSERT_EQ(n->u.ref->type, VYNT_FLOAT64);
         EXPECT_EQ(VYNTasFloat64(n), 6.02214076e23);
       }},
      {"fixed point", VYNT_FIXED_POINT, [](ipStream* s) { return ip_write_fixed_point(s, -5, 0x80000001u); },
       [](const VYNType* n) {
         // The high word is signed and the low word is not, so a negative high word and a low word
         // with its top bit set must both come back unchanged.
         EXPECT_EQ(n->u.fixed.high, -5);
         EXPECT_EQ(n->u.fixed.low, 0x80000001u);
       }},
      {"time stamp", VYNT_FIXED_POINT, [](ipStream* s) { return ip_write_fixed_point_from_int_and_ppm(s, 3, 500000); },
       [](const VYNType* n) {
         EXPECT_EQ(n->u.fixed.high, 1);
         EXPECT_EQ(n->u.fixed.low, 0xBFFC4F60u);
       }},
      {"bool array 08", VYNT_BOOLEAN_ARRAY, [](ipStream* s) {
         const uint8_t d[] = {1, 0, 1};
         return ip_write_boolean_array_08(s, d, 3);
       }, [](const VYNType* n) { EXPECT_EQ(elements<uint8_t>(n), (std::vector<uint8_t>{1, 0, 1})); }},
      {"bool array 16", VYNT_BOOLEAN_ARRAY, [](ipStream* s) {
         // The 0x100 has a zero low byte, so cutting the element to 8 bits would turn true into
         // false.
         const uint16_t d[] = {1, 0, 0x100};
         return ip_write_boolean_array_16(s, d, 3);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.array.count, 3);
         // Boolean arrays share one node type for all widths, so the check has to know the width
         // from its own row. The elements keep their original value here, unlike a single boolean,
         // where 9 comes back as 1.
         const auto* p = static_cast<const uint16_t*>(n->u.array.data);
         EXPECT_EQ(p[2], 0x100);
       }},
      {"bool array 32", VYNT_BOOLEAN_ARRAY, [](ipStream* s) {
         // The low 16 bits of 0x10000 are zero, which would reveal an element narrowed to 16 bits.
         const uint32_t d[] = {0x10000, 1};
         return ip_write_boolean_array_32(s, d, 2);
       }, [](const VYNType* n) {
         const auto* p = static_cast<const uint32_t*>(n->u.array.data);
         EXPECT_EQ(p[0], 0x10000u);
         EXPECT_EQ(p[1], 1u);
       }},
      {"empty bool array", VYNT_BOOLEAN_ARRAY, [](ipStream* s) { return ip_write_boolean_array_08(s, nullptr, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.array.count, 0); }},
      {"text", VYNT_CHAR_ARRAY, [](ipStream* s) { return ip_write_string(s, "Power Meter"); },
       [](const VYNType* n) { EXPECT_EQ(text(n), "Power Meter"); }},
      {"empty text", VYNT_CHAR_ARRAY, [](ipStream* s) { return ip_write_string(s, ""); },
       [](const VYNType* n) { EXPECT_EQ(text(n), ""); }},
      {"text of 13 elements", VYNT_CHAR_ARRAY, [](ipStream* s) { return ip_write_string(s, "twelve chars"); },
       [](const VYNType* n) { EXPECT_EQ(text(n), "twelve chars"); }},
      {"text of 14 elements", VYNT_CHAR_ARRAY, [](ipStream* s) { return ip_write_string(s, "thirteen char"); },
       [](const VYNType* n) { EXPECT_EQ(text(n), "thirteen char"); }},
      {"text of 301 elements", VYNT_CHAR_ARRAY, [](ipStream* s) { return ip_write_string(s, long_text.c_str()); },
       [](const VYNType* n) { EXPECT_EQ(text(n), long_text); }},
      {"16-bit text", VYNT_CHAR_ARRAY, [](ipStream* s) {
         // The trailing 0 is the terminator, which has to be given explicitly here;
         // ip_write_string adds it by itself.
         const uint16_t d[] = {'h', 'i', 0};
         return ip_write_char_array_16(s, d, 3);
       }, [](const VYNType* n) { EXPECT_EQ(n->u.array.count, 3); }},
      {"32-bit text", VYNT_CHAR_ARRAY, [](ipStream* s) {
         const uint32_t d[] = {'h', 0};
         return ip_write_char_array_32(s, d, 2);
       }, [](const VYNType* n) { EXPECT_EQ(static_cast<const uint32_t*>(n->u.array.data)[0], uint32_t('h')); }},
      {"signed 0", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, 0); }},
      {"signed -128", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, -128); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, -128); }},
      {"signed 32767", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, 32767); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, 32767); }},
      {"signed -8388608", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, -8388608); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, -8388608); }},
      {"signed 8388608", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, 8388608); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, 8388608); }},
      {"signed min", VYNT_SIGNED, [](ipStream* s) { return ip_write_signed(s, std::numeric_limits<int32_t>::min()); },
       [](const VYNType* n) { EXPECT_EQ(n->u.i32, std::numeric_limits<int32_t>::min()); }},
      {"unsigned 0", VYNT_UNSIGNED, [](ipStream* s) { return ip_write_unsigned(s, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u32, 0u); }},
      {"unsigned 0x10000", VYNT_UNSIGNED, [](ipStream* s) { return ip_write_unsigned(s, 0x10000); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u32, 0x10000u); }},
      {"unsigned max", VYNT_UNSIGNED, [](ipStream* s) { return ip_write_unsigned(s, 0xFFFFFFFFu); },
       [](const VYNType* n) { EXPECT_EQ(n->u.u32, 0xFFFFFFFFu); }},
      {"empty float array", VYNT_FLOAT_ARRAY, [](ipStream* s) {
         // Success is a non-null pointer even when no elements are reserved, so a count of 0 must
         // not be mistaken for a failure. On the reading side the same array has a null data
         // pointer.
         return ip_allocate_array_in_result_stream(s, IPTOK_FLOAT_ARRAY, 0, 4) != nullptr;
       }, [](const VYNType* n) { EXPECT_EQ(n->u.array.data, nullptr); }},
      {"float32 array", VYNT_FLOAT32_ARRAY, [](ipStream* s) {
         // The call writes the key, count and length, reserves the element bytes and returns a
         // pointer to them. Filling them in is up to the caller, in the order of the stream,
         // highest byte first; the reader turns them into native values.
         uint8_t* p = ip_allocate_array_in_result_stream(s, IPTOK_FLOAT_ARRAY, 2, 4);
         if (!p) return 0;
         const uint8_t be[] = {0x3F, 0xC0, 0x00, 0x00, 0xC1, 0x20, 0x00, 0x00};  // 1.5, -10
         std::memcpy(p, be, sizeof be);
         return 1;
       }, [](const VYNType* n) { EXPECT_EQ(elements<float>(n), (std::vector<float>{1.5f, -10.0f})); }},
      {"float64 array", VYNT_FLOAT64_ARRAY, [](ipStream* s) {
         uint8_t* p = ip_allocate_array_in_result_stream(s, IPTOK_FLOAT_ARRAY, 1, 8);
         if (!p) return 0;
         // These are the eight bytes of the double nearest to pi, most significant first.
         const uint8_t be[] = {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
         std::memcpy(p, be, sizeof be);
         return 1;
       }, [](const VYNType* n) { EXPECT_EQ(elements<double>(n), (std::vector<double>{3.141592653589793})); }},
      {"empty signed array", VYNT_SIGNED_ARRAY, [](ipStream* s) { return ip_write_signed_array_32(s, nullptr, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.array.count, 0); }},
      {"signed array 08", VYNT_SIGNED8_ARRAY, [](ipStream* s) {
         // The reader finds the element width by comparing the total length with the count: 3
         // elements in 3 bytes are 8-bit, 2 in 4 bytes are 16-bit. An empty array has no such
         // ratio, which is why it comes back as the type without a width.
         const int8_t d[] = {-1, 127, -128};
         return ip_write_signed_array_08(s, d, 3);
       }, [](const VYNType* n) { EXPECT_EQ(elements<int8_t>(n), (std::vector<int8_t>{-1, 127, -128})); }},
      {"signed array 16", VYNT_SIGNED16_ARRAY, [](ipStream* s) {
         const int16_t d[] = {-2, 0x1234};
         return ip_write_signed_array_16(s, d, 2);
       }, [](const VYNType* n) { EXPECT_EQ(elements<int16_t>(n), (std::vector<int16_t>{-2, 0x1234})); }},
      {"signed array 32", VYNT_SIGNED32_ARRAY, [](ipStream* s) {
         const int32_t d[] = {-70000, 0x12345678, 0};
         return ip_write_signed_array_32(s, d, 3);
       }, [](const VYNType* n) { EXPECT_EQ(elements<int32_t>(n), (std::vector<int32_t>{-70000, 0x12345678, 0})); }},
      {"signed samples reserved in the stream", VYNT_SIGNED16_ARRAY, [](ipStream* s) {
         // Reserves room for 300 samples of 2 bytes, 600 bytes in all, so both the count and the
         // length use their four-byte forms.
         uint8_t* p = ip_allocate_array_in_result_stream(s, IPTOK_SIGNED_ARRAY, 300, 2);
         if (!p) return 0;
         for (int i = 0; i < 300; ++i) {
           // Each sample is split by hand into high and low byte. Sample 0 is -150, or 0xFF6A, and
           // becomes FF 6A.
           p[2 * i] = static_cast<uint8_t>((i - 150) >> 8);
           p[2 * i + 1] = static_cast<uint8_t>(i - 150);
         }
         return 1;
       }, [](const VYNType* n) {
         const auto v = elements<int16_t>(n);
         ASSERT_EQ(v.size(), 300u);
         EXPECT_EQ(v[0], -150);
         EXPECT_EQ(v[299], 149);
       }},
      {"empty unsigned array", VYNT_UNSIGNED_ARRAY, [](ipStream* s) { return ip_write_unsigned_array_16(s, nullptr, 0); },
       [](const VYNType* n) { EXPECT_EQ(n->u.array.count, 0); }},
      {"unsigned array 08", VYNT_UNSIGNED8_ARRAY, [](ipStream* s) {
         const uint8_t d[] = {0, 255};
         return ip_write_unsigned_array_08(s, d, 2);
       }, [](const VYNType* n) { EXPECT_EQ(elements<uint8_t>(n), (std::vector<uint8_t>{0, 255})); }},
      {"handle list", VYNT_UNSIGNED16_ARRAY, [](ipStream* s) {
         // A handle array is an ordinary 16-bit unsigned array once it has been read; nothing in
         // the node marks the elements as handles. The last one is 0x5800 + 19, which is 0x5813.
         std::vector<uint16_t> h(20);
         for (uint16_t i = 0; i < 20; ++i) h[i] = static_cast<uint16_t>(0x5800 + i);
         return ip_write_handle_array_16(s, h.data(), 20);
       }, [](const VYNType* n) {
         const auto v = elements<uint16_t>(n);
         ASSERT_EQ(v.size(), 20u);
         EXPECT_EQ(v[19], 0x5813);
       }},
      {"unsigned array 32", VYNT_UNSIGNED32_ARRAY, [](ipStream* s) {
         const uint32_t d[] = {0xDEADBEEF, 1};
         return ip_write_unsigned_array_32(s, d, 2);
       }, [](const VYNType* n) { EXPECT_EQ(elements<uint32_t>(n), (std::vector<uint32_t>{0xDEADBEEF, 1})); }},
      {"date header", VYNT_DATE_HEADER, [](ipStream* s) { return date_header(s, 0x12345, 0x1FF, 7); },
       [](const VYNType* n) {
         EXPECT_EQ(n->u.date.word, 0x2345);  // the fields keep 16 and 8 bits
         EXPECT_EQ(n->u.date.byte1, 0xFF);
         EXPECT_EQ(n->u.date.byte2, 7);
       }},
      {"alarm entry", VYNT_ALARM_ENTRY, [](ipStream* s) { return alarm_entry(s, 0x1100, 3, 4, 1); },
       [](const VYNType* n) {
         // The entry does not hold the number directly. Its reference node points to a further
         // node, which is either a plain unsigned number or a reference target.
         ASSERT_EQ(n->u.alarm.reference->type, VYNT_REFERENCE);
         EXPECT_EQ(n->u.alarm.reference->u.ref->u.u32, 0x1100u);
         EXPECT_EQ(n->u.alarm.second, 3u);
         EXPECT_EQ(n->u.alarm.third, 4u);
         EXPECT_EQ(n->u.alarm.fourth, 1u);
       }},
      {"alarm entry, reference target, no fourth", VYNT_ALARM_ENTRY, [](ipStream* s) {
         // Only two numbers follow the reference, so the fourth field is absent. It reads back as
         // 0 and cannot be told apart from a written 0.
         return skey(s, IPTOK_SKEY_ALARM) && reference_target(s, 9, "V1") && ip_write_unsigned(s, 0) &&
                ip_write_unsigned(s, 2) && end(s);
       }, [](const VYNType* n) {
         const VYNType* target = n->u.alarm.reference->u.ref;
         ASSERT_EQ(target->type, VYNT_REFERENCE_TARGET);
         EXPECT_EQ(target->u.target.number, 9u);
         EXPECT_EQ(text(target->u.target.name), "V1");
         EXPECT_EQ(n->u.alarm.fourth, 0u);
       }},
      {"calendar of 730 days", VYNT_CALENDAR, [](ipStream* s) { return calendar(s, 730); },
       [](const VYNType* n) {
         // The header is a full node of its own, reached through a pointer, while its fields are
         // stored by value.
         EXPECT_EQ(n->u.calendar.header->u.date.word, 2024);
         EXPECT_EQ(n->u.calendar.header->u.date.byte2, 2);
         const auto days = elements<uint32_t>(n->u.calendar.days);
         ASSERT_EQ(days.size(), 730u);
         EXPECT_EQ(days[729], 729u * 3);
       }},
      {"event entry", VYNT_EVENT_ENTRY, [](ipStream* s) { return event_entry(s, 10); },
       [](const VYNType* n) {
         const ipEventEntry& e = n->u.event;
         EXPECT_EQ(e.priority, 10u);
         EXPECT_EQ(e.state, 0u);
         EXPECT_EQ(e.cause_reference->u.ref->u.u32, 0x0C04u);
         EXPECT_EQ(text(e.cause_value), "Changed Setup");
         // Both references need the extra step through u.ref, but they lead to different node
         // types, so the type is asserted before the target fields are read.
         const VYNType* effect = e.effect_reference->u.ref;
         ASSERT_EQ(effect->type, VYNT_REFERENCE_TARGET);
         EXPECT_EQ(effect->u.target.number, 0x0100u);
         EXPECT_EQ(e.effect_value->u.u32, 7u);
       }},
      {"exception", VYNT_EXCEPTION, [](ipStream* s) { return ip_write_exception(s, 9, 0x2D00, "VYN Object Does Not Exist"); },
       [](const VYNType* n) {
         EXPECT_EQ(n->u.exception.code, 9u);
         EXPECT_EQ(n->u.exception.value->u.u32, 0x2D00u);
         EXPECT_EQ(text(n->u.exception.message), "VYN Object Does Not Exist");
       }},
      {"exception without text", VYNT_EXCEPTION, [](ipStream* s) {
         // A void stands in for the value and the text is left out. The value is then a node of
         // type void, whereas the missing message is a null pointer, so the two need different
         // tests.
         return skey(s, IPTOK_SKEY_EXCEPTION) && ip_write_unsigned(s, 5) && ip_write_void_value(s) && end(s);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.exception.value->type, VYNT_VOID);
         EXPECT_EQ(n->u.exception.message, nullptr);
       }},
      {"log record", VYNT_LOG_RECORD, [](ipStream* s) { return skey(s, IPTOK_SKEY_LOG_RECORD) && log_record_body(s, 42); },
       [](const VYNType* n) {
         EXPECT_EQ(n->u.record.number, 42u);
         // The microseconds travel as millionths x 2147 units of 2^-31 s,
         // slightly less than the 2147.483648 units of an exact microsecond.
         EXPECT_DOUBLE_EQ(n->u.record.time, 1700000000.0 + 250000.0 * 2147.0 / 2147483648.0);
         // 250000 x 2147 is 536750000 units, 120912 short of the 536870912 in an exact quarter
         // second. That is about 56 microseconds, within the tolerance of 100.
         EXPECT_NEAR(n->u.record.time, 1700000000.25, 1e-4);
         ASSERT_EQ(n->u.record.values->type, VYNT_MIXED_LIST);
         EXPECT_EQ(VYNT_LL_depth(n->u.record.values), 2);
         EXPECT_EQ(VYNTasFloat32(VYNT_LL_at(n->u.record.values, 0)), 120.5f);
       }},
      {"log record, negative fixed-point time", VYNT_LOG_RECORD, [](ipStream* s) {
         // The two words form one signed 64-bit count: -2^32 + 2^30 units of 2^-31 s is -2 + 0.5,
         // or -1.5 seconds.
         return skey(s, IPTOK_SKEY_LOG_RECORD) && ip_write_unsigned(s, 1) && ip_write_fixed_point(s, -1, 0x40000000u) &&
                ip_write_void_value(s) && end(s);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.record.time, -1.5);  // the signed count of 2^-31 units
         EXPECT_EQ(VYNT_LL_at(n->u.record.values, 0)->type, VYNT_VOID);
       }},
      {"profile", VYNT_PROFILE, [](ipStream* s) { return profile(s, 60, 12); },
       [](const VYNType* n) {
         EXPECT_EQ(n->u.profile.index->u.array.count, 60);
         EXPECT_EQ(elements<uint32_t>(n->u.profile.entries)[11], 0x0100000Bu);
       }},
      {"range from a handle body", VYNT_RANGE, [](ipStream* s) {
         // The handle body writes the number together with the closing F3, so adding end() here
         // would leave a stray byte behind the range.
         return skey(s, IPTOK_SKEY_RANGE) && ip_write_unsigned(s, 5) && ip_write_handle_body(s, 100);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.range.first, 5u);
         EXPECT_EQ(n->u.range.last, 100u);
       }},
      {"waveform", VYNT_WAVEFORM, [](ipStream* s) {
         // The order is sample rate, offset, scale and then start time; the samples have to come
         // last, before the end.
         if (!(skey(s, IPTOK_SKEY_WAVEFORM) && ip_write_float32_value(s, 64.0f) && ip_write_float32_value(s, 2.0f) &&
               ip_write_float32_value(s, 0.5f) && ip_write_fixed_point_from_int_and_ppm(s, 10, 0)))
           return 0;
         // The bytes are reserved first, filled through the pointer and only then followed by the
         // end code, which lands directly behind them.
         uint8_t* p = ip_allocate_array_in_result_stream(s, IPTOK_SIGNED_ARRAY, 4, 2);
         if (!p) return 0;
         const uint8_t be[] = {0x00, 0x01, 0xFF, 0xFF, 0x7F, 0xFF, 0x80, 0x00};
         std::memcpy(p, be, sizeof be);
         return end(s);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.waveform.sample_rate, 64.0);
         EXPECT_EQ(n->u.waveform.offset, 2.0);
         EXPECT_EQ(n->u.waveform.scale, 0.5);
         EXPECT_EQ(n->u.waveform.time, 10.0);
         // The samples come back as the raw 16-bit numbers, with neither the offset nor the scale
         // applied.
         EXPECT_EQ(elements<int16_t>(n->u.waveform.samples), (std::vector<int16_t>{1, -1, 32767, -32768}));
       }},
      {"method call without argument", VYNT_METHOD_INVOCATION, [](ipStream* s) {
         // Without the value bit no argument follows, and the reader supplies a void node, so code
         // that looks at the argument need not handle a null pointer.
         return key(s, IPTOK_METHOD_CALL) && ip_write_object_handle(s, 0x1000) && ip_write_method_without_value(s, 1000);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.invocation.handle, 0x1000u);
         EXPECT_EQ(n->u.invocation.method, 1000);
         EXPECT_EQ(n->u.invocation.argument->type, VYNT_VOID);
       }},
      {"method call, 32-bit handle and a maximal profile", VYNT_METHOD_INVOCATION, [](ipStream* s) {
         // The handle is the first that does not fit 16 bits, so it takes the escaped 32-bit form.
         // The 900 entries and 60 index words add up to 3840 bytes of array data.
         return key(s, IPTOK_METHOD_CALL) && ip_write_object_handle(s, 0x10000) && ip_write_method(s, 604) &&
                profile(s, 60, 900);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.invocation.handle, 0x10000u);
         EXPECT_EQ(n->u.invocation.method, 604);
         ASSERT_EQ(n->u.invocation.argument->type, VYNT_PROFILE);
         EXPECT_EQ(n->u.invocation.argument->u.profile.entries->u.array.count, 900);
       }},
      {"handle value", VYNT_HANDLE_VALUE, [](ipStream* s) {
         // No writer puts the F7 key (the type-key table has none): a
         // client's handle-value statement, built byte by byte.
         return ip_put_byte(s, 0xF7) && ip_write_object_handle(s, 0x5800) && ip_write_float32_value(s, 120.0f);
       }, [](const VYNType* n) {
         EXPECT_EQ(n->u.handle_value.handle, 0x5800u);
         EXPECT_EQ(VYNTasFloat64(n->u.handle_value.value), 120.0);
       }},
      {"alarm list", VYNT_LIST_ALARM_ENTRY, [](ipStream* s) {
         // The list names its element kind once, yet each entry still carries its own structure
         // key and end.
         return lkey(s, IPTOK_SKEY_ALARM) && alarm_entry(s, 1, 2, 3, 1) && alarm_entry(s, 4, 5, 6, 2) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_at(n, 1)->u.alarm.fourth, 2u); }},
      {"calendar list", VYNT_LIST_CALENDAR, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_CALENDAR) && calendar(s, 3) && calendar(s, 2) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_depth(n), 2); }},
      {"date header list", VYNT_LIST_DATE_HEADER, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_DATE_HEADER) && date_header(s, 1, 2, 3) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_at(n, 0)->u.date.byte1, 2); }},
      {"event list", VYNT_LIST_EVENT_ENTRY, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_EVENT) && event_entry(s, 5) && event_entry(s, 255) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_at(n, 1)->u.event.priority, 255u); }},
      {"exception list", VYNT_LIST_EXCEPTION, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_EXCEPTION) && ip_write_exception(s, 3, 0, "Wrong Data Type") && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(text(VYNT_LL_at(n, 0)->u.exception.message), "Wrong Data Type"); }},
      {"input handle list", VYNT_LIST_REFERENCE_TARGET, [](ipStream* s) {
         // The first target has no name and the second has one, so an optional field may differ
         // from entry to entry within one list.
         return lkey(s, IPTOK_SKEY_REF_TARGET) && reference_target(s, 0x5800, nullptr) &&
                reference_target(s, 0x5801, "I1") && list_end(s);
       }, [](const VYNType* n) {
         EXPECT_EQ(VYNT_LL_at(n, 0)->u.target.number, 0x5800u);
         EXPECT_EQ(VYNT_LL_at(n, 0)->u.target.name, nullptr);
         EXPECT_EQ(VYNT_LL_at(n, 1)->u.target.number, 0x5801u);
       }},
      {"log read reply", VYNT_LIST_LOG_RECORD, [](ipStream* s) {
         // Only the bodies are written, since the list key already says that records follow. The
         // nodes are still complete log records.
         return lkey(s, IPTOK_SKEY_LOG_RECORD) && log_record_body(s, 50) && log_record_body(s, 51) && list_end(s);
       }, [](const VYNType* n) {
         ASSERT_EQ(VYNT_LL_depth(n), 2);
         EXPECT_EQ(VYNT_LL_at(n, 1)->type, VYNT_LOG_RECORD);
         EXPECT_EQ(VYNT_LL_at(n, 1)->u.record.number, 51u);
       }},
      {"profile list", VYNT_LIST_PROFILE, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_PROFILE) && profile(s, 2, 1) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_depth(n), 1); }},
      {"range list", VYNT_LIST_RANGE, [](ipStream* s) {
         return lkey(s, IPTOK_SKEY_RANGE) && range(s, 1, 2) && range(s, 3, 4) && range(s, 5, 6) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_at(n, 2)->u.range.last, 6u); }},
      {"text list", VYNT_LIST_TEXT, [](ipStream* s) {
         // A text list is built as a structure: it opens with skey and closes with end, unlike the
         // lists that use lkey. The empty text counts as an entry, which is why three are
         // expected.
         return skey(s, IPTOK_SKEY_TEXT_LIST) && ip_write_string(s, "Weekday") && ip_write_string(s, "") &&
                ip_write_string(s, "Holiday") && end(s);
       }, [](const VYNType* n) {
         ASSERT_EQ(VYNT_LL_depth(n), 3);
         EXPECT_EQ(text(VYNT_LL_at(n, 2)), "Holiday");
       }},
      {"empty text list", VYNT_LIST_TEXT, [](ipStream* s) { return skey(s, IPTOK_SKEY_TEXT_LIST) && end(s); },
       [](const VYNType* n) { EXPECT_EQ(VYNT_LL_depth(n), 0); }},
      {"unsigned-array list", VYNT_LIST_UNSIGNED_ARRAY, [](ipStream* s) {
         // The arrays in one list may differ in width, and each keeps its own type; the empty one
         // is again of the type without a width.
         const uint16_t a[] = {1, 2, 3};
         const uint32_t b[] = {7};
         return lkey(s, IPTOK_SKEY_UARRAY_LIST) && ip_write_unsigned_array_16(s, a, 3) &&
                ip_write_unsigned_array_32(s, b, 1) && ip_write_unsigned_array_08(s, nullptr, 0) && list_end(s);
       }, [](const VYNType* n) {
         ASSERT_EQ(VYNT_LL_depth(n), 3);
         EXPECT_EQ(VYNT_LL_at(n, 0)->type, VYNT_UNSIGNED16_ARRAY);
         EXPECT_EQ(VYNT_LL_at(n, 1)->type, VYNT_UNSIGNED32_ARRAY);
         EXPECT_EQ(VYNT_LL_at(n, 2)->type, VYNT_UNSIGNED_ARRAY);
       }},
      {"mixed list", VYNT_MIXED_LIST, [](ipStream* s) {
         // Elements of any kind may stand side by side, so each one is told apart by its own node
         // type.
         return lkey(s, IPTOK_SKEY_MIXED) && ip_write_boolean(s, 1) && ip_write_string(s, "x") &&
                ip_write_signed(s, -3) && range(s, 0, 1) && list_end(s);
       }, [](const VYNType* n) {
         ASSERT_EQ(VYNT_LL_depth(n), 4);
         EXPECT_EQ(VYNT_LL_at(n, 2)->u.i32, -3);
         EXPECT_EQ(VYNT_LL_at(n, 3)->type, VYNT_RANGE);
       }},
      {"empty mixed list", VYNT_MIXED_LIST, [](ipStream* s) { return lkey(s, IPTOK_SKEY_MIXED) && list_end(s); },
       [](const VYNType* n) { EXPECT_EQ(n->u.first, nullptr); }},
      {"list of another key", VYNT_OTHER_LIST, [](ipStream* s) {
         // The element key F02 is put by hand as three nibbles, since no token is used for it
         // here. The reader still collects the values, under a general list type.
         return key(s, IPTOK_LIST) && ip_put_three_nibbles(s, 0xF02) && ip_write_unsigned(s, 8) && list_end(s);
       }, [](const VYNType* n) { EXPECT_EQ(VYNT_LL_at(n, 0)->u.u32, 8u); }},
  };
  // clang-format on
  return rows;
}

TEST(VyntRoundTrip, EveryTypeTheReaderBuilds) {
  // The two assertions come before the check because check reads union members that are valid only
  // for the expected type. If either fails, the whole test stops at that row; the trace gives its
  // name.
  for (const RoundTrip& r : round_trips()) {
    SCOPED_TRACE(r.what);
    const Bytes bytes = written(r.write);
    // Each row gets a fresh arena, declared outside read_back so that the nodes are still there
    // when check follows their pointers.
    IP_StatementArena arena;
    int code = -1;
    const VYNType* node = read_back(bytes, arena, &code);
    ASSERT_EQ(code, VYN_OK) << hex(bytes);
    ASSERT_EQ(node->type, r.type) << hex(bytes);
    r.check(node);
  }
}

// The same values as arguments of a program of calls, one after another
// after a single F6, read back call by call. Statements (method calls and
// handle values) are not values and cannot be arguments.
TEST(VyntRoundTrip, AProgramOfCalls) {
  // Pointers are enough, because the table is static and does not change once it is built.
  std::vector<const RoundTrip*> values;
  for (const RoundTrip& r : round_trips())
    if (r.type != VYNT_METHOD_INVOCATION && r.type != VYNT_HANDLE_VALUE) values.push_back(&r);
  // A lower bound keeps the test from passing with hardly any values should the filter or the
  // table go wrong.
  ASSERT_GT(values.size(), 60u);

  Bytes program(16384);
  ipStream s{};
  init_ip_stream(&s, program.data(), program.size());
  // The method-call key is put once; the calls after it consist of handle, method and argument
  // only. The parser must therefore remember between calls that it is inside such a program.
  ASSERT_EQ(key(&s, IPTOK_METHOD_CALL), 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each call has its own handle, 0x100 plus its index, so if the reader skips or repeats a call
    // the handle no longer matches.
    ASSERT_EQ(ip_write_object_handle(&s, static_cast<uint32_t>(0x100 + i)), 1);
    ASSERT_EQ(ip_write_method(&s, 22), 1);
    ASSERT_EQ(values[i]->write(&s), 1) << values[i]->what;
  }
  // A last call without argument.
  ASSERT_EQ(ip_write_object_handle(&s, 0xFFFF), 1);
  ASSERT_EQ(ip_write_method_without_value(&s, 21), 1);
  // Cuts the buffer to what was written; the parser would otherwise be handed the unused zeros as
  // further input.
  program.resize(bytes_in_stream(&s));

  ipStream in{};
  initialize_vyn_protocol_parser(program.data(), program.size(), &in);
  // One arena serves all the calls, so nodes from earlier calls stay allocated while later ones
  // are parsed.
  IP_StatementArena arena;
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]->what);
    VYNType* node = nullptr;
    // Each parse takes exactly one call from the same stream and leaves it at the start of the
    // next, so the argument must be consumed to its last byte. One byte too many or too few would
    // spoil the handle that follows.
    ASSERT_EQ(VYN_protocol_parse(&in, arena, &node), VYN_OK);
    ASSERT_EQ(node->type, VYNT_METHOD_INVOCATION);
    EXPECT_EQ(node->u.invocation.handle, 0x100 + i);
    EXPECT_EQ(node->u.invocation.method, 22);
    ASSERT_EQ(node->u.invocation.argument->type, values[i]->type);
    values[i]->check(node->u.invocation.argument);
  }
  VYNType* last = nullptr;
  ASSERT_EQ(VYN_protocol_parse(&in, arena, &last), VYN_OK);
  // This handle uses the escaped form, so the last call also shows that the escape is recognized
  // when no method-call key stands directly before it.
  EXPECT_EQ(last->u.invocation.handle, 0xFFFFu);
  EXPECT_EQ(last->u.invocation.method, 21);
  EXPECT_EQ(last->u.invocation.argument->type, VYNT_VOID);
  // A result of 0 after the last call means that the whole program was consumed.
  EXPECT_EQ(ip_parser_check(&in), 0);
}

TEST(VyntRoundTrip, FormsTheReaderRefuses) {
  const struct {
    // The writers succeed on all these forms, which written() checks; the refusal is the reader's
    // alone. A reference target, for instance, is accepted inside an entry or a list but not as a
    // value by itself.
    const char* what;
    WriteFn write;
    // Three outcomes are told apart: a float of 12 bytes has its own code, forms that are
    // recognized but not accepted give the refused code, and a character array without a
    // terminator is a syntax error. This makes an empty character array an error although other
    // empty arrays are accepted, since even an empty text holds one element.
    int code;
    // clang-format off
  } rows[] = {
      {"float80", [](ipStream* s) { return ip_write_float80_value(s, 2.5L); }, VYN_ERR_FLOAT_LENGTH},
      {"reference target alone", [](ipStream* s) { return reference_target(s, 1, nullptr); }, VYN_ERR_REFUSED},
      {"security pair", [](ipStream* s) {
         return skey(s, IPTOK_SKEY_SECURITY) && ip_write_unsigned(s, 21) && ip_write_unsigned(s, 16) && end(s);
       }, VYN_ERR_REFUSED},
      {"FF01 array", [](ipStream* s) {
         return key(s, IPTOK_ARRAY_FF01) && ip_write_array_size(s, 1) && ip_write_array_value(s, "\x01", 1, 1);
       }, VYN_ERR_REFUSED},
      {"empty char array", [](ipStream* s) { return ip_write_char_array_08(s, nullptr, 0); }, VYN_ERR_SYNTAX},
      {"char array without terminator", [](ipStream* s) {
         // The count is given as 3, so the terminator of the literal is not sent.
         return ip_write_char_array_08(s, reinterpret_cast<const uint8_t*>("abc"), 3);
       }, VYN_ERR_SYNTAX},
  };
  // clang-format on
  for (const auto& r : rows) {
    IP_StatementArena arena;
    int code = -1;
    // The returned node is ignored, as only the code matters here. The temporary bytes live until
    // the end of this statement, which is long enough for the parse.
    read_back(written(r.write), arena, &code);
    EXPECT_EQ(code, r.code) << r.what;
  }
}

}  // namespace
