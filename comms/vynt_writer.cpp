/*
 * Encodes values onto an ipStream as a key, for arrays a count, then a raw length and big-endian
 * bytes. Key tokens go through compile-time indexes into two tables, whose rows say whether a code
 * is put as a nibble, byte, word or three nibbles. The stream's position and half_byte are the
 * state that joins the steps: the length writer demands the nibble that a key or count left
 * pending, so the order of calls is fixed. Steps are chained so that the first failure ends the
 * value, with what was already put still in the stream. Short numbers bypass the nibble steps when
 * they can be stored whole.
 */
#include "comms/vynt_writer.h"

#include <bit>
#include <cstring>
#include <limits>

// clang-format off
constexpr std::array<ipKeyRow, 22> ipTypeKeyTable = {{
    {IPTOK_CHAR, IPPUT_NIBBLE, 0x1},
    {IPTOK_KEY2, IPPUT_NIBBLE, 0x2},
    {IPTOK_FLOAT, IPPUT_NIBBLE, 0x3},
    {IPTOK_SIGNED, IPPUT_NIBBLE, 0x4},
    {IPTOK_FIXED_POINT, IPPUT_NIBBLE, 0x5},
    {IPTOK_UNSIGNED, IPPUT_NIBBLE, 0x6},
    {IPTOK_STRUCTURE, IPPUT_NIBBLE, 0x7},
    {IPTOK_LIST, IPPUT_NIBBLE, 0x8},
    {IPTOK_FALSE, IPPUT_BYTE, 0xF1},
    {IPTOK_TRUE, IPPUT_BYTE, 0xF2},
    {IPTOK_STRUCT_END, IPPUT_BYTE, 0xF3},
    {IPTOK_METHOD_CALL, IPPUT_BYTE, 0xF6},
    {IPTOK_VOID, IPPUT_BYTE, 0xF8},
    {IPTOK_LIST_END, IPPUT_BYTE, 0xF9},
    {IPTOK_CHAR_ARRAY, IPPUT_BYTE, 0xFA},
    {IPTOK_BOOLEAN_ARRAY, IPPUT_BYTE, 0xFB},
    {IPTOK_FLOAT_ARRAY, IPPUT_BYTE, 0xFC},
    {IPTOK_SIGNED_ARRAY, IPPUT_BYTE, 0xFD},
    {IPTOK_UNSIGNED_ARRAY, IPPUT_BYTE, 0xFE},
    {IPTOK_ARRAY_FF00, IPPUT_WORD, 0xFF00},
    {IPTOK_ARRAY_FF01, IPPUT_WORD, 0xFF01},
    {IPTOK_DELTA, IPPUT_WORD, 0xFF02},
}};
// clang-format on

namespace {

// Gives a token's nibble code, or 0xFFFF when it has no row or is not put as a nibble; no nibble
// code can equal that, so the assertion below fails for such a token.
constexpr uint16_t type_key_of(int token) {
  for (const ipKeyRow& row : ipTypeKeyTable)
    if (row.token == token) return row.put == IPPUT_NIBBLE ? row.code : 0xFFFF;
  return 0xFFFF;
}
// The direct stores use the IP_KEY constants while the nibble path uses the table. This stops the
// build if the two drift apart, since the same value would then be encoded differently depending
// on the room and alignment of the stream.
static_assert(type_key_of(IPTOK_FLOAT) == IP_KEY_FLOAT && type_key_of(IPTOK_SIGNED) == IP_KEY_SIGNED &&
              type_key_of(IPTOK_FIXED_POINT) == IP_KEY_FIXED_POINT && type_key_of(IPTOK_UNSIGNED) == IP_KEY_UNSIGNED);

}  // namespace

// These codes follow the key 7 nibble and fill the low half of its byte. A one-nibble key
// completes it, as 7 and 0xA give 7A; a three-nibble key completes it and adds a byte, as 7 and
// F05 give 7F 05.
constexpr std::array<ipKeyRow, 15> ipStructureKeyTable = {{
    {IPTOK_SKEY_LOG_RECORD, IPPUT_NIBBLE, 0x0},
    {IPTOK_SKEY_ALARM, IPPUT_NIBBLE, 0x1},
    {IPTOK_SKEY_EVENT, IPPUT_NIBBLE, 0x2},
    {IPTOK_SKEY_REF_TARGET, IPPUT_NIBBLE, 0x3},
    {IPTOK_SKEY_RANGE, IPPUT_NIBBLE, 0x4},
    {IPTOK_SKEY_MIXED, IPPUT_NIBBLE, 0x5},
    {IPTOK_SKEY_6, IPPUT_NIBBLE, 0x6},
    {IPTOK_SKEY_EXCEPTION, IPPUT_NIBBLE, 0x7},
    {IPTOK_SKEY_WAVEFORM, IPPUT_NIBBLE, 0x8},
    {IPTOK_SKEY_SECURITY, IPPUT_NIBBLE, 0x9},
    {IPTOK_SKEY_DATE_HEADER, IPPUT_NIBBLE, 0xA},
    {IPTOK_SKEY_CALENDAR, IPPUT_NIBBLE, 0xB},
    {IPTOK_SKEY_PROFILE, IPPUT_NIBBLE, 0xC},
    {IPTOK_SKEY_TEXT_LIST, IPPUT_THREE_NIBBLES, 0xF05},
    {IPTOK_SKEY_UARRAY_LIST, IPPUT_THREE_NIBBLES, 0xF06},
}};

namespace {

int put_row(ipStream* stream, const ipKeyRow& row) {
  switch (row.put) {
    case IPPUT_NIBBLE: return ip_put_nibble(stream, static_cast<uint8_t>(row.code));
    case IPPUT_BYTE: return ip_put_byte(stream, static_cast<uint8_t>(row.code));
    case IPPUT_WORD: return ip_put_int16(stream, row.code);
    case IPPUT_THREE_NIBBLES: return ip_put_three_nibbles(stream, row.code);
  }
  // Reached only when put holds none of the four kinds; it counts as a failed write.
  return 0;
}

// The row of each key token in a key table (-1: none), so that a key is put
// without a search of its table.
constexpr int kFirstKeyToken = IPTOK_CHAR;
// Both ends must enclose the tokens of both tables. A row outside them makes index.at fail while
// the constant is evaluated, so the mistake shows as a build error.
constexpr int kLastKeyToken = IPTOK_HANDLE_VALUE;
using KeyRowIndex = std::array<int8_t, kLastKeyToken - kFirstKeyToken + 1>;

template <std::size_t N>
constexpr KeyRowIndex row_index(const std::array<ipKeyRow, N>& table) {
  KeyRowIndex index{};
  index.fill(-1);
  // Runs from the last row to the first so that an earlier row overwrites a later one with the
  // same token. Row numbers must fit int8_t, which limits a table to 128 rows.
  for (std::size_t i = N; i-- > 0;)
    index.at(static_cast<std::size_t>(table[i].token - kFirstKeyToken)) = static_cast<int8_t>(i);
  return index;  // a token of two rows has its first, as a search finds it
}
constexpr KeyRowIndex kTypeKeyRows = row_index(ipTypeKeyTable);
constexpr KeyRowIndex kStructureKeyRows = row_index(ipStructureKeyTable);

// Answers 0 both for a token outside the indexed range and for one inside it without a row in this
// table, such as a structure key token looked up among the type keys. The range test must come
// first, as the token is used as a subscript.
int put_indexed(ipStream* stream, const ipKeyRow* table, const KeyRowIndex& index, int token) {
  if (token < kFirstKeyToken || token > kLastKeyToken) return 0;
  const int8_t row = index[static_cast<std::size_t>(token - kFirstKeyToken)];
  return row < 0 ? 0 : put_row(stream, table[row]);
}

}  // namespace

// The linear form for a table that has no index; on the two tables here it finds the same row as
// put_indexed.
int search_and_put(ipStream* stream, const ipKeyRow* table, std::size_t rows, int token) {
  for (std::size_t i = 0; i < rows; ++i)
    if (table[i].token == token) return put_row(stream, table[i]);
  return 0;
}

int ip_put_type_key(ipStream* stream, int token) {
  return put_indexed(stream, ipTypeKeyTable.data(), kTypeKeyRows, token);
}

int ip_put_structure_key(ipStream* stream, int token) {
  return put_indexed(stream, ipStructureKeyTable.data(), kStructureKeyRows, token);
}

// ---- lengths and counts -----------------------------------------------------

int ip_write_unqualified_value_length(ipStream* stream, uint32_t n) {
  // The length nibble must be the low half of a byte already begun. On a byte boundary it would
  // become a high half and shift everything after it by four bits.
  if (!stream->half_byte) return 0;
  // Lengths 0 to 12 are the nibble itself; D announces a byte and E a 32-bit length. After key 3,
  // length 8 gives 38, while after a count nibble of 1, length 200 gives 1D C8.
  if (n < 13) return ip_put_nibble(stream, static_cast<uint8_t>(n));
  if (n <= 0xFF) return ip_put_nibble(stream, 0xD) && ip_put_byte(stream, static_cast<uint8_t>(n));
  return ip_put_nibble(stream, 0xE) && ip_put_int32(stream, n);
}

// The escapes are one higher than those of the raw length: E for a byte, F for 32 bits, so 13 is
// still a plain nibble here. Each form is an odd number of nibbles (1, 3 or 9), so after a byte
// key on a boundary it leaves the nibble pending that the raw length needs. Three 16-bit elements
// under FE begin FE 36.
int ip_write_array_size(ipStream* stream, uint32_t n) {
  if (n < 14) return ip_put_nibble(stream, static_cast<uint8_t>(n));
  if (n < 256) return ip_put_nibble(stream, 0xE) && ip_put_byte(stream, static_cast<uint8_t>(n));
  // Tested before the escape nibble is put, so a refused count leaves the stream untouched.
  if (n == 0xFFFFFFFFu) return 0;
  return ip_put_nibble(stream, 0xF) && ip_put_int32(stream, n);
}

int ip_write_integral_value(ipStream* stream, uint32_t n, uint32_t value) {
  if (n > 4) return 0;
  // A zero length is a complete value without bytes; this is how an unsigned 0 ends after its
  // length nibble.
  if (n == 0) return 1;
  // With a nibble pending the last byte's low half is held, which takes one
  // byte more.
  if (!ip_stream_has_room_for_bytes(stream, n + (stream->half_byte ? 1 : 0))) return 0;
  // Counts down so that the highest of the n bytes goes first: for n = 3 the shifts are 16, 8 and
  // 0. Bits above the low n bytes are dropped, so n must come from the matching length function.
  for (uint32_t i = n; i-- > 0;)
    if (!ip_put_byte(stream, static_cast<uint8_t>(value >> (8 * i)))) return 0;
  return 1;
}

// ---- numbers -------------------------------------------------------------------

namespace {

// Puts n host-order bytes most significant first.
int ipw_put_host_number(ipStream* stream, const uint8_t* bytes, std::size_t n) {
  // Elements are in host order, so a little-endian host sends them from the last byte back and a
  // big-endian one as they lie.
  const bool reverse = !is_big_endian();
  for (std::size_t i = 0; i < n; ++i)
    if (!ip_put_byte(stream, reverse ? bytes[n - 1 - i] : bytes[i])) return 0;
  return 1;
}

// Common body of the typed array writers. The count must precede the raw length, because its odd
// nibble is what the length completes.
int ipw_array(ipStream* stream, int key, const void* data, uint32_t count, uint32_t element_size) {
  return ip_put_type_key(stream, key) && ip_write_array_size(stream, count) &&
         ip_write_array_value(stream, data, count, element_size);
}

}  // namespace

int ip_write_unsigned_value(ipStream* stream, uint32_t v) {
  const uint32_t n = ip_unsigned_length(v);
  return ip_write_unqualified_value_length(stream, n) && ip_write_integral_value(stream, n, v);
}

// A value whose key and length share one byte goes in at once when the stream
// is on a byte boundary and has room; otherwise key and length are put as
// nibbles, and the value stops where the room ends.
int ip_write_unsigned(ipStream* stream, uint32_t v) {
  // At most 4, so the length always fits beside the key without an escape. 300 is 0x012C, two
  // bytes, and is written 62 01 2C; 0 is the single byte 60.
  const uint32_t n = ip_unsigned_length(v);
  if (uint8_t* p = ip_reserve_bytes(stream, n + 1)) {
    stream->position = ip_store_key_and_value(p, IP_KEY_UNSIGNED, n, v);
    return 1;
  }
  // Works only from a byte boundary: with a nibble already pending, the key completes that byte
  // and the length writer then answers 0.
  return ip_put_type_key(stream, IPTOK_UNSIGNED) && ip_write_unsigned_value(stream, v);
}

int ip_write_signed(ipStream* stream, int32_t v) {
  // The sign bit must survive in the bytes kept, so 127 takes one byte (41 7F) but 128 takes two
  // (42 00 80), and -1 is 41 FF.
  const uint32_t n = ip_signed_length(v);
  if (uint8_t* p = ip_reserve_bytes(stream, n + 1)) {
    stream->position = ip_store_key_and_value(p, IP_KEY_SIGNED, n, static_cast<uint32_t>(v));
    return 1;
  }
  return ip_put_type_key(stream, IPTOK_SIGNED) && ip_write_unqualified_value_length(stream, n) &&
         ip_write_integral_value(stream, n, static_cast<uint32_t>(v));
}

// The length varies as for an unsigned value: 0x41 is written 11 41, and a zero character is just
// 10.
int ip_write_char_value(ipStream* stream, uint8_t c) {
  return ip_put_type_key(stream, IPTOK_CHAR) && ip_write_unsigned_value(stream, c);
}

int ip_write_boolean(ipStream* stream, uint32_t b) {
  return ip_put_type_key(stream, b == 0 ? IPTOK_FALSE : IPTOK_TRUE);
}

int ip_write_void_value(ipStream* stream) { return ip_put_type_key(stream, IPTOK_VOID); }

int ip_write_delta_value(ipStream* stream) { return ip_put_type_key(stream, IPTOK_DELTA); }

int ip_write_float_value(ipStream* stream, const void* value, std::size_t n) {
  // The raw length is a 32-bit number, so a larger n would be cut by the cast below.
  if (value == nullptr || n > std::numeric_limits<uint32_t>::max()) return 0;
  if (!ip_put_type_key(stream, IPTOK_FLOAT) || !ip_write_unqualified_value_length(stream, static_cast<uint32_t>(n)))
    return 0;
  // The bytes are checked as a whole, so a number is not cut in the middle; on failure its key and
  // length are already in the stream.
  if (!ip_stream_has_room_for_bytes(stream, n)) return 0;
  return ipw_put_host_number(stream, static_cast<const uint8_t*>(value), n);
}

int ip_write_float32_value(ipStream* stream, float value) {
  // One byte of key and length plus four of value: 1.0f, with bits 3F800000, becomes 34 3F 80 00
  // 00. The fallback reaches the same bytes by reversing the float in memory.
  if (uint8_t* p = ip_reserve_bytes(stream, IP_SHORT_VALUE_MAX_BYTES)) {
    stream->position = ip_store_float32_bits(p, std::bit_cast<uint32_t>(value));
    return 1;
  }
  return ip_write_float_value(stream, &value, 4);
}

int ip_write_float64_value(ipStream* stream, double value) { return ip_write_float_value(stream, &value, 8); }

int ip_write_float80_value(ipStream* stream, long double value) {
  // The 80-bit extended number in 12 bytes: its 10 bytes, high bytes zero.
  static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended precision expected");
  // The two bytes left at zero are the highest, so they come out first: 3C 00 00, then the ten
  // bytes of the number.
  uint8_t bytes[12] = {};  // host order (little-endian, as every x87 host)
  // Copies ten bytes, not sizeof(long double), as the rest is padding with no defined value.
  std::memcpy(bytes, &value, 10);
  return ip_write_float_value(stream, bytes, sizeof bytes);
}

int ip_write_fixed_point(ipStream* stream, int32_t high, uint32_t low) {
  if (uint8_t* p = ip_reserve_bytes(stream, IP_FIXED_POINT_BYTES)) {
    stream->position = ip_store_fixed_point(p, high, low);
    return 1;
  }
  // Eight is below the escape limit, so both paths begin with the byte 58. The room for both
  // halves is checked before the first is put.
  return ip_put_type_key(stream, IPTOK_FIXED_POINT) && ip_write_unqualified_value_length(stream, 8) &&
         ip_stream_has_room_for_bytes(stream, 8) && ip_put_int32(stream, static_cast<uint32_t>(high)) &&
         ip_put_int32(stream, low);
}

// High and low together hold half the time, with 32 fraction bits: 5 s and 500000 millionths give
// high 2 and low 1073500000 with the top bit set, about 2.75. Millionths must stay below a
// million; 999999 x 2147 still fits under bit 31, which belongs to the odd second.
int ip_write_fixed_point_from_int_and_ppm(ipStream* stream, uint32_t whole, uint32_t millionths) {
  return ip_write_fixed_point(stream, ip_time_stamp_high(whole), ip_time_stamp_low(whole, millionths));
}

// ---- handles and methods ---------------------------------------------------------

int ip_write_object_handle(ipStream* stream, uint32_t h) {
  // FFFF as a word announces the long form, so handle 0xFFFF itself must take it: FF FF 00 00 FF
  // FF.
  if (h < 0xFFFF) return ip_put_int16(stream, static_cast<uint16_t>(h));
  if (h == 0xFFFFFFFFu) return 0;
  return ip_put_int16(stream, 0xFFFF) && ip_put_int32(stream, h);
}

int ip_write_method(ipStream* stream, uint16_t m) {
  if (m == 0 || m > 32766) return 0;
  // Stops at 126 because 127 + 128 would be FF, the mark of the long form. Method 127 is therefore
  // FF 80 7F.
  if (m <= 126) return ip_put_byte(stream, static_cast<uint8_t>(m + 128));
  return ip_put_byte(stream, 0xFF) && ip_put_int16(stream, static_cast<uint16_t>(m + 0x8000));
}

int ip_write_method_without_value(ipStream* stream, uint16_t m) {
  if (m == 0 || m > 32766) return 0;
  // The clear top bit is what says that no argument follows: method 5 is 05 here and 85 with an
  // argument, and 200 is FF 00 C8 against FF 80 C8.
  if (m <= 126) return ip_put_byte(stream, static_cast<uint8_t>(m));
  return ip_put_byte(stream, 0xFF) && ip_put_int16(stream, m);
}

// Uses the unsigned form, not that of ip_write_object_handle: 0x1234 gives 62 12 34 F3.
int ip_write_handle_body(ipStream* stream, uint16_t h) {
  return ip_write_unsigned(stream, h) && ip_put_type_key(stream, IPTOK_STRUCT_END);
}

// ---- arrays ------------------------------------------------------------------------

int ip_write_array_value(ipStream* stream, const void* data, uint32_t count, uint32_t element_size) {
  // Multiplied in 64 bits, since 65536 elements of 65536 bytes would wrap to 0 in 32 bits and pass
  // the limit below.
  const uint64_t length = static_cast<uint64_t>(count) * element_size;
  if (length > std::numeric_limits<uint32_t>::max() || (length > 0 && data == nullptr)) return 0;
  if (!ip_write_unqualified_value_length(stream, static_cast<uint32_t>(length))) return 0;
  // One check for all elements, made after the length so that the stream is back on a byte
  // boundary and no extra byte has to be allowed for.
  if (!ip_stream_has_room_for_bytes(stream, static_cast<std::size_t>(length))) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The byte order is turned within each element, not across the array: 0x0102 and 0x0304 give 01
  // 02 03 04.
  for (uint32_t e = 0; e < count; ++e)
    if (!ipw_put_host_number(stream, bytes + static_cast<std::size_t>(e) * element_size, element_size)) return 0;
  return 1;
}

// Elements go out as they are, not reduced to 0 or 1. The width is not encoded by itself: it is
// the raw length divided by the count, so an empty array does not show it.
int ip_write_boolean_array_08(ipStream* stream, const uint8_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_BOOLEAN_ARRAY, data, count, 1);
}
int ip_write_boolean_array_16(ipStream* stream, const uint16_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_BOOLEAN_ARRAY, data, count, 2);
}
int ip_write_boolean_array_32(ipStream* stream, const uint32_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_BOOLEAN_ARRAY, data, count, 4);
}
int ip_write_char_array_08(ipStream* stream, const uint8_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_CHAR_ARRAY, data, count, 1);
}
int ip_write_char_array_16(ipStream* stream, const uint16_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_CHAR_ARRAY, data, count, 2);
}
int ip_write_char_array_32(ipStream* stream, const uint32_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_CHAR_ARRAY, data, count, 4);
}
// Negative elements keep their two's complement bytes; only the key FD sets the result apart from
// an unsigned array.
int ip_write_signed_array_08(ipStream* stream, const int8_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_SIGNED_ARRAY, data, count, 1);
}
int ip_write_signed_array_16(ipStream* stream, const int16_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_SIGNED_ARRAY, data, count, 2);
}
int ip_write_signed_array_32(ipStream* stream, const int32_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_SIGNED_ARRAY, data, count, 4);
}
int ip_write_unsigned_array_08(ipStream* stream, const uint8_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_UNSIGNED_ARRAY, data, count, 1);
}
int ip_write_unsigned_array_16(ipStream* stream, const uint16_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_UNSIGNED_ARRAY, data, count, 2);
}
int ip_write_unsigned_array_32(ipStream* stream, const uint32_t* data, uint32_t count) {
  return ipw_array(stream, IPTOK_UNSIGNED_ARRAY, data, count, 4);
}
// Every handle takes a plain 16-bit word, without the FFFF escape of ip_write_object_handle, so
// the result equals that of ip_write_unsigned_array_16.
int ip_write_handle_array_16(ipStream* stream, const uint16_t* handles, uint32_t count) {
  return ipw_array(stream, IPTOK_UNSIGNED_ARRAY, handles, count, 2);
}

int ip_write_string(ipStream* stream, const char* text) {
  static constexpr char kEmpty[] = "";
  if (text == nullptr) text = kEmpty;
  // The terminating zero is counted in both the count and the length: the text OK is FA 33 4F 4B
  // 00.
  const std::size_t n = std::strlen(text) + 1;
  if (n > std::numeric_limits<uint32_t>::max()) return 0;
  return ip_write_char_array_08(stream, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n));
}

// The caller must go on with ip_write_array_size and then ip_write_array_value, or the key stands
// without its array.
int ip_write_handle_array_header(ipStream* stream) { return ip_put_type_key(stream, IPTOK_UNSIGNED_ARRAY); }

// Puts the same F3 that closes a structure. The array writers above do not call it, as their raw
// length already marks the end.
int ip_write_array_end(ipStream* stream) { return ip_put_type_key(stream, IPTOK_STRUCT_END); }

uint8_t* ip_allocate_array_in_result_stream(ipStream* stream, int key_token, uint32_t count, uint32_t element_size) {
  const uint64_t length = static_cast<uint64_t>(count) * element_size;
  if (length > std::numeric_limits<uint32_t>::max()) return nullptr;
  // The pending nibble is tested last because the caller stores through a plain pointer, which can
  // address only whole bytes.
  if (!ip_put_type_key(stream, key_token) || !ip_write_array_size(stream, count) ||
      !ip_write_unqualified_value_length(stream, static_cast<uint32_t>(length)) || stream->half_byte)
    return nullptr;
  // Taken before the move, which carries the position past the reserved bytes. If the move fails,
  // the key, count and length stay in the stream.
  uint8_t* start = stream->position;
  if (!move_stream_position(stream, static_cast<std::size_t>(length))) return nullptr;
  return start;
}

// ---- structures ----------------------------------------------------------------------

int ip_write_exception(ipStream* stream, uint32_t code, uint32_t value, const char* text) {
  // Both key nibbles share the byte 77. Code 5, value 0 and the text OK give 77 61 05 60 FA 33 4F
  // 4B 00 F3. A failure part-way leaves an unclosed structure, so the caller needs the position
  // from before the call.
  return ip_put_type_key(stream, IPTOK_STRUCTURE) && ip_put_structure_key(stream, IPTOK_SKEY_EXCEPTION) &&
         ip_write_unsigned(stream, code) && ip_write_unsigned(stream, value) && ip_write_string(stream, text) &&
         ip_put_type_key(stream, IPTOK_STRUCT_END);
}
