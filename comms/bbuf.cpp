/*
 * Reads and writes big-endian numbers and raw bytes through a cursor over memory that the caller
 * owns; closing forgets the array without freeing it. Each transfer first asks has() whether
 * enough bytes are left, then moves the position past what it used and returns 1. On failure it
 * returns 0 and leaves the position and the output as they were, so a caller can test the result
 * and stop. A buffer must be opened before use, and reads and writes share the one position.
 */
#include "comms/bbuf.h"

#include <cstring>

namespace {

// Bytes between the position and the end; 0 for a buffer whose fields were
// left inconsistent (position past the size, or no array).
uint32_t left_of(const cbuf* cb) {
  // Without this test the unsigned subtraction would wrap to a huge count when the position lies
  // past the size.
  if (cb->data == nullptr || cb->position >= cb->size) return 0;
  return cb->size - cb->position;
}

// Every read and write of a closed buffer fails, even one of no bytes.
bool has(const cbuf* cb, uint32_t n) { return cb != nullptr && cb->data != nullptr && n <= left_of(cb); }

// Reads `n` (1 to 4) bytes big-endian at the position without moving it.
uint32_t peek_be(const cbuf* cb, uint32_t n) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < n; ++i) value = (value << 8) | cb->data[cb->position + i];
  return value;
}

// The caller has checked the room. The highest byte goes first: 0x812C with n = 2 writes 0x81,
// then 0x2C.
void put_be(cbuf* cb, uint32_t value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    cb->data[cb->position + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  }
  cb->position += n;
}

}  // namespace

int cbufOpen(cbuf* cb, uint32_t size, uint8_t* data) {
  if (cb == nullptr) return 0;
  // A null array with a size closes the buffer, so no earlier array stays reachable. Null with
  // size 0 opens successfully, yet transfers still fail for want of an array.
  if (data == nullptr && size != 0) {
    cbufClose(cb);
    return 0;
  }
  cb->size = size;
  cb->position = 0;
  cb->data = data;
  return 1;
}

void cbufClose(cbuf* cb) {
  if (cb == nullptr) return;
  cb->size = 0;
  cb->position = 0;
  cb->data = nullptr;
}

int cbufGetChar(cbuf* cb, uint8_t* value) {
  if (value == nullptr || !has(cb, 1)) return 0;
  *value = cb->data[cb->position++];
  return 1;
}

int cbufPutChar(cbuf* cb, uint8_t value) {
  if (!has(cb, 1)) return 0;
  cb->data[cb->position++] = value;
  return 1;
}

int cbufGetShort(cbuf* cb, uint16_t* value) {
  if (value == nullptr || !has(cb, 2)) return 0;
  *value = static_cast<uint16_t>(peek_be(cb, 2));
  cb->position += 2;
  return 1;
}

int cbufPutShort(cbuf* cb, uint16_t value) {
  if (!has(cb, 2)) return 0;
  put_be(cb, value, 2);
  return 1;
}

int cbufGetLong(cbuf* cb, uint32_t* value) {
  if (value == nullptr || !has(cb, 4)) return 0;
  *value = peek_be(cb, 4);
  cb->position += 4;
  return 1;
}

int cbufPutLong(cbuf* cb, uint32_t value) {
  if (!has(cb, 4)) return 0;
  put_be(cb, value, 4);
  return 1;
}

// The top bit of the first byte chooses the length: clear means one byte, 0 to 127; set means two
// bytes with 15 bits of value. 0x81 0x2C gives 0x812C & 0x7FFF = 300.
int cbufGetXShort(cbuf* cb, uint16_t* value) {
  if (value == nullptr || !has(cb, 1)) return 0;
  const uint32_t first = peek_be(cb, 1);
  if ((first & 0x80u) == 0) {
    *value = static_cast<uint16_t>(first);
    cb->position += 1;
    return 1;
  }
  if (!has(cb, 2)) return 0;
  *value = static_cast<uint16_t>(peek_be(cb, 2) & 0x7FFFu);
  cb->position += 2;
  return 1;
}

// Picks the shortest form: 127 goes out as 0x7F, 128 as 0x80 0x80.
int cbufPutXShort(cbuf* cb, uint16_t value) {
  if (value > CBUF_XSHORT_MAX) return 0;
  if (value <= 0x7F) return cbufPutChar(cb, static_cast<uint8_t>(value));
  if (!has(cb, 2)) return 0;
  put_be(cb, 0x8000u | value, 2);
  return 1;
}

// The same scheme with two or four bytes, so at least two must be left even for a small value.
int cbufGetXLong(cbuf* cb, uint32_t* value) {
  if (value == nullptr || !has(cb, 2)) return 0;
  const uint32_t first = peek_be(cb, 2);
  if ((first & 0x8000u) == 0) {
    *value = first;
    cb->position += 2;
    return 1;
  }
  if (!has(cb, 4)) return 0;
  *value = peek_be(cb, 4) & 0x7FFFFFFFu;
  cb->position += 4;
  return 1;
}

int cbufPutXLong(cbuf* cb, uint32_t value) {
  if (value > CBUF_XLONG_MAX) return 0;
  // 0x7FFF still fits two bytes; 0x8000 needs four and is written as 80 00 80 00.
  if (value <= 0x7FFF) return cbufPutShort(cb, static_cast<uint16_t>(value));
  if (!has(cb, 4)) return 0;
  put_be(cb, 0x80000000u | value, 4);
  return 1;
}

int cbufGetN(cbuf* cb, uint32_t n, void* destination) {
  if (!has(cb, n) || (destination == nullptr && n != 0)) return 0;
  if (n != 0) std::memcpy(destination, cb->data + cb->position, n);
  cb->position += n;
  return 1;
}

int cbufPutN(cbuf* cb, uint32_t n, const void* source) {
  if (!has(cb, n) || (source == nullptr && n != 0)) return 0;
  // memmove lets the source overlap the buffer's own array, which the memcpy in cbufGetN does not
  // allow for its destination.
  if (n != 0) std::memmove(cb->data + cb->position, source, n);
  cb->position += n;
  return 1;
}

int cbufSkipN(cbuf* cb, uint32_t n) {
  if (!has(cb, n)) return 0;
  cb->position += n;
  return 1;
}

uint32_t cbufPos(const cbuf* cb) { return cb == nullptr ? 0 : cb->position; }

int cbufSetPos(cbuf* cb, uint32_t position) {
  // The end itself is refused here, although reads, writes and skips can reach it; an empty buffer
  // therefore accepts no position.
  if (cb == nullptr || cb->data == nullptr || position >= cb->size) return 0;
  cb->position = position;
  return 1;
}

uint32_t cbufSize(const cbuf* cb) { return cb == nullptr ? 0 : cb->size; }

uint8_t* cbufP(const cbuf* cb) {
  // At the end this gives the address one past the last byte, which must not be read; check
  // cbufLeft first.
  if (cb == nullptr || cb->data == nullptr || cb->position > cb->size) return nullptr;
  return cb->data + cb->position;
}

uint32_t cbufLeft(const cbuf* cb) { return cb == nullptr ? 0 : left_of(cb); }

// A closed buffer counts as at its end (0 == 0), a null one does not.
int cbufIsEnd(const cbuf* cb) { return cb != nullptr && cb->position == cb->size ? 1 : 0; }
