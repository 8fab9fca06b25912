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
int ip_write_array_end(ipStream* stream);             // F3

// Writes the key, the count and the raw length, then reserves count x size
// bytes and answers where they start, for the caller to fill most significant
// byte first; null when they do not fit.
uint8_t* ip_allocate_array_in_result_stream(ipStream* stream, int key_token, uint32_t count,
                                            uint32_t element_size);

// ---- structures ----------------------------------------------------------------------
// Key 7, structure key 7, code and value as unsigned values, the text as a
// string (a null text as the empty text), F3.
int ip_write_exception(ipStream* stream, uint32_t code, uint32_t value, const char* text);
