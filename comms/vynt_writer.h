// The VYN value-encoding writer: puts values, exceptions, arrays and keys
// into a result stream in the encoding the reader reads.
//
// Every writer answers 1 for success and 0 for failure (no room left, or a
// form that cannot be written). A writer that runs out of room may stop
// part-way through a value; the caller then restores the stream to where the
// value began (ip_restore_position).
//
// Nibble alignment: a key put as a nibble leaves that nibble pending and the
// raw length or count nibble that follows completes the byte; keys put as
// bytes keep the current alignment. Used in the orders of the grammar, every
// complete value leaves the stream byte-aligned.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "comms/vynt.h"

enum ipPutKind : uint8_t {
  IPPUT_NIBBLE = 0,
  IPPUT_BYTE = 1,
  IPPUT_WORD = 2,           // a 16-bit word
  IPPUT_THREE_NIBBLES = 3,  // a nibble, then a byte
};

struct ipKeyRow {
  int token;  // ipToken
  ipPutKind put;
  uint16_t code;
};

extern const std::array<ipKeyRow, 22> ipTypeKeyTable;
extern const std::array<ipKeyRow, 15> ipStructureKeyTable;

// Puts the code of the row whose token matches; 0 when no row does.
int search_and_put(ipStream* stream, const ipKeyRow* table, std::size_t rows, int token);
int ip_put_type_key(ipStream* stream, int token);
int ip_put_structure_key(ipStream* stream, int token);

// ---- lengths and counts -----------------------------------------------------
// The raw-value length completes the byte of the key nibble just put: with no
// nibble pending it writes nothing and answers 0.
int ip_write_unqualified_value_length(ipStream* stream, uint32_t n);
int ip_write_array_size(ipStream* stream, uint32_t n);  // 0xFFFFFFFF is refused
// The low n bytes of value, big-endian; 0 (nothing written) when they do not fit.
int ip_write_integral_value(ipStream* stream, uint32_t n, uint32_t value);

// ---- numbers -------------------------------------------------------------------
int ip_write_unsigned(ipStream* stream, uint32_t v);        // key 6, shortest form
int ip_write_unsigned_value(ipStream* stream, uint32_t v);  // the same without the key
int ip_write_signed(ipStream* stream, int32_t v);           // key 4, shortest two's complement
int ip_write_char_value(ipStream* stream, uint8_t c);       // key 1, c as an unsigned value
int ip_write_boolean(ipStream* stream, uint32_t b);         // F1 for 0, F2 otherwise
int ip_write_void_value(ipStream* stream);                  // F8
int ip_write_delta_value(ipStream* stream);                 // FF02
// Key 3, the length n, then the n bytes of a host-order number most
// significant first.
int ip_write_float_value(ipStream* stream, const void* value, std::size_t n);
int ip_write_float32_value(ipStream* stream, float value);
int ip_write_float64_value(ipStream* stream, double value);
int ip_write_float80_value(ipStream* stream, long double value);  // 12 bytes; the reader takes only 4 and 8
int ip_write_fixed_point(ipStream* stream, int32_t high, uint32_t low);
// high = whole >> 1, low = (millionths x 2147) OR ((whole AND 1) << 31): a time
// stamp's seconds and microseconds.
int ip_write_fixed_point_from_int_and_ppm(ipStream* stream, uint32_t whole, uint32_t millionths);

// ---- short values stored directly -------------------------------------------------
// An unsigned, signed or 4-byte float value is one byte of type key and
// length and at most four value bytes, a fixed point value one byte and
// eight. A writer of many of them checks once that the stream is on a byte
// boundary and has room for all (ip_reserve_bytes), stores them one after
// the other with the ip_store_* forms, each answering where the next one
// goes, and then sets the stream's position to where the last one ended.
// The bytes are those of the ip_write_* forms.
inline constexpr std::size_t IP_SHORT_VALUE_MAX_BYTES = 5;
inline constexpr std::size_t IP_FIXED_POINT_BYTES = 9;

// The type keys of those forms (their rows of ipTypeKeyTable).
inline constexpr uint8_t IP_KEY_FLOAT = 0x3;
inline constexpr uint8_t IP_KEY_SIGNED = 0x4;
inline constexpr uint8_t IP_KEY_FIXED_POINT = 0x5;
inline constexpr uint8_t IP_KEY_UNSIGNED = 0x6;

// Where n bytes can be stored: the stream's position, or null when a nibble
// is pending or fewer than n bytes are left.
inline uint8_t* ip_reserve_bytes(const ipStream* stream, std::size_t n) {
  if (stream->half_byte || stream->position > stream->end ||
      n > static_cast<std::size_t>(stream->end - stream->position))
    return nullptr;
  return stream->position;
}

// The fewest bytes of an unsigned value (none for 0), and of a signed value
// in two's complement (at least one).
constexpr uint32_t ip_unsigned_length(uint32_t v) {
  if (v == 0) return 0;
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF) return 2;
  if (v <= 0xFFFFFF) return 3;
  return 4;
}
constexpr uint32_t ip_signed_length(int32_t v) {
  if (v >= -128 && v <= 127) return 1;
  if (v >= -32768 && v <= 32767) return 2;
  if (v >= -8388608 && v <= 8388607) return 3;
  return 4;
}

// The key and the length n in one byte, then the low n bytes of value most
// significant first.
inline uint8_t* ip_store_key_and_value(uint8_t* p, uint8_t key, uint32_t n, uint32_t value) {
  *p++ = static_cast<uint8_t>(key << 4 | n);
  switch (n) {
    case 4: *p++ = static_cast<uint8_t>(value >> 24); [[fallthrough]];
    case 3: *p++ = static_cast<uint8_t>(value >> 16); [[fallthrough]];
    case 2: *p++ = static_cast<uint8_t>(value >> 8); [[fallthrough]];
    case 1: *p++ = static_cast<uint8_t>(value); break;
    default: break;
  }
  return p;
}

inline uint8_t* ip_store_unsigned(uint8_t* p, uint32_t v) {
  return ip_store_key_and_value(p, IP_KEY_UNSIGNED, ip_unsigned_length(v), v);
}
inline uint8_t* ip_store_signed(uint8_t* p, int32_t v) {
  return ip_store_key_and_value(p, IP_KEY_SIGNED, ip_signed_length(v), static_cast<uint32_t>(v));
}
// A float by its bit pattern.
inline uint8_t* ip_store_float32_bits(uint8_t* p, uint32_t bits) {
  return ip_store_key_and_value(p, IP_KEY_FLOAT, 4, bits);
}
inline uint8_t* ip_store_fixed_point(uint8_t* p, int32_t high, uint32_t low) {
  *p++ = static_cast<uint8_t>(IP_KEY_FIXED_POINT << 4 | 8);
  const uint64_t both = uint64_t{static_cast<uint32_t>(high)} << 32 | low;
  for (uint32_t i = 8; i-- > 0;) *p++ = static_cast<uint8_t>(both >> (8 * i));
  return p;
}

// The fixed point form of a time stamp (ip_write_fixed_point_from_int_and_ppm).
constexpr int32_t ip_time_stamp_high(uint32_t whole) { return static_cast<int32_t>(whole >> 1); }
constexpr uint32_t ip_time_stamp_low(uint32_t whole, uint32_t millionths) {
  return (millionths * 2147u) | ((whole & 1u) << 31);
}
inline uint8_t* ip_store_time_stamp(uint8_t* p, uint32_t whole, uint32_t millionths) {
  return ip_store_fixed_point(p, ip_time_stamp_high(whole), ip_time_stamp_low(whole, millionths));
}

// ---- handles and methods ---------------------------------------------------------
int ip_write_object_handle(ipStream* stream, uint32_t h);  // 0xFFFFFFFF is refused
// A method followed by an argument: 1 to 126 as the byte m + 128, 127 to
// 32766 as 0xFF and the word m + 0x8000. A method without argument: 1 to 126
// as the byte m, 127 to 32766 as 0xFF and the word m. Other numbers would
// read back as another method (or none) and are refused.
int ip_write_method(ipStream* stream, uint16_t m);
int ip_write_method_without_value(ipStream* stream, uint16_t m);
int ip_write_handle_body(ipStream* stream, uint16_t h);  // h as an unsigned, then F3

// ---- arrays ------------------------------------------------------------------------
// The raw length count x size, then every host-order element most significant
// byte first. The count must already be written.
int ip_write_array_value(ipStream* stream, const void* data, uint32_t count, uint32_t element_size);

int ip_write_boolean_array_08(ipStream* stream, const uint8_t* data, uint32_t count);
int ip_write_boolean_array_16(ipStream* stream, const uint16_t* data, uint32_t count);
int ip_write_boolean_array_32(ipStream* stream, const uint32_t* data, uint32_t count);
int ip_write_char_array_08(ipStream* stream, const uint8_t* data, uint32_t count);
int ip_write_char_array_16(ipStream* stream, const uint16_t* data, uint32_t count);
int ip_write_char_array_32(ipStream* stream, const uint32_t* data, uint32_t count);
int ip_write_signed_array_08(ipStream* stream, const int8_t* data, uint32_t count);
int ip_write_signed_array_16(ipStream* stream, const int16_t* data, uint32_t count);
int ip_write_signed_array_32(ipStream* stream, const int32_t* data, uint32_t count);
int ip_write_unsigned_array_08(ipStream* stream, const uint8_t* data, uint32_t count);
int ip_write_unsigned_array_16(ipStream* stream, const uint16_t* data, uint32_t count);
int ip_write_unsigned_array_32(ipStream* stream, const uint32_t* data, uint32_t count);
int ip_write_handle_array_16(ipStream* stream, const uint16_t* handles, uint32_t count);

// A char array of the text and its terminating zero (a null text is written
// as the empty text).
int ip_write_string(ipStream* stream, const char* text);
int ip_write_handle_array_header(ipStream* stream);  // the key FE alone
int ip_write_array_end(ipStream* stream);            // F3

// Writes the key, the count and the raw length, then reserves count x size
// bytes and answers where they start, for the caller to fill most significant
// byte first; null when they do not fit.
uint8_t* ip_allocate_array_in_result_stream(ipStream* stream, int key_token, uint32_t count, uint32_t element_size);

// ---- structures ----------------------------------------------------------------------
// Key 7, structure key 7, code and value as unsigned values, the text as a
// string (a null text as the empty text), F3.
int ip_write_exception(ipStream* stream, uint32_t code, uint32_t value, const char* text);
