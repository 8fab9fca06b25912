// Bounded buffer: reads and writes big-endian fields over a caller's byte
// array of fixed size. The array belongs to the caller; the buffer only walks
// it and never reads or writes outside it.
//
// Every read and write answers 1 on success and 0 when the buffer has too few
// bytes left (or an argument is unusable); a failed operation changes nothing,
// neither the position nor the array, so a short header can be told from a
// good one.
#pragma once
#include <cstdint>

struct cbuf {
  uint32_t size = 0;        // capacity in bytes
  uint32_t position = 0;    // next byte to read or write
  uint8_t* data = nullptr;  // the caller's array
};

// Largest values of the self-delimiting forms.
inline constexpr uint16_t CBUF_XSHORT_MAX = 0x7FFF;     // 15 bits, 1 or 2 bytes
inline constexpr uint32_t CBUF_XLONG_MAX = 0x7FFFFFFF;  // 31 bits, 2 or 4 bytes

// Size and array set, position 0. A null array with a non-zero size leaves
// the buffer closed and answers 0.
int cbufOpen(cbuf* cb, uint32_t size, uint8_t* data);
// Size 0, position 0, no array: every later read or write fails.
void cbufClose(cbuf* cb);

int cbufGetChar(cbuf* cb, uint8_t* value);
int cbufPutChar(cbuf* cb, uint8_t value);
// 16 bits, high byte first.
int cbufGetShort(cbuf* cb, uint16_t* value);
int cbufPutShort(cbuf* cb, uint16_t value);
// 32 bits, high byte first.
int cbufGetLong(cbuf* cb, uint32_t* value);
int cbufPutLong(cbuf* cb, uint32_t value);

// XShort: a value up to 0x7F is one byte; a larger one (up to 0x7FFF) is two
// bytes, the first with bit 7 set and the value's bits 14..8, the second its
// low byte. A value above 0x7FFF has no XShort form and is refused.
int cbufGetXShort(cbuf* cb, uint16_t* value);
int cbufPutXShort(cbuf* cb, uint16_t value);
// XLong: a value up to 0x7FFF is one big-endian 16-bit word; a larger one (up
// to 0x7FFFFFFF) is two words, the first with bit 15 set and the value's bits
// 30..16, the second its low 16 bits. A value above 0x7FFFFFFF is refused.
int cbufGetXLong(cbuf* cb, uint32_t* value);
int cbufPutXLong(cbuf* cb, uint32_t value);

// n bytes copied out of / into the buffer.
int cbufGetN(cbuf* cb, uint32_t n, void* destination);
int cbufPutN(cbuf* cb, uint32_t n, const void* source);
// Position advanced by n; it may reach the size exactly.
int cbufSkipN(cbuf* cb, uint32_t n);

uint32_t cbufPos(const cbuf* cb);
// Accepted only for a position below the size (a position equal to the size
// is refused with 0).
int cbufSetPos(cbuf* cb, uint32_t position);
uint32_t cbufSize(const cbuf* cb);
// Address of the byte at the position (null for a closed buffer).
uint8_t* cbufP(const cbuf* cb);
// Size minus position.
uint32_t cbufLeft(const cbuf* cb);
// 1 when the position equals the size.
int cbufIsEnd(const cbuf* cb);
