// The program-message header, read and written with the bounded buffer.
#include "comms/picmsg.h"

#include <cstring>

#include "comms/bbuf.h"

namespace {

// The bits that announce a program length differ by direction; one set bit of the matching mask is
// enough.
constexpr uint16_t PGM_MASK_REQUEST = 0x22;
constexpr uint16_t PGM_MASK_REPLY = 0x10;

bool is_request(uint16_t flags) { return (flags & PICMSG_REQUEST) != 0; }

// An area of n bytes at the position: its address, the position moved on.
bool take_area(cbuf* cb, uint32_t n, uint8_t** area) {
  // Tested before the position moves, so an announced length beyond the remaining bytes fails. An
  // empty area succeeds and gets the current address.
  if (cbufLeft(cb) < n) return false;
  *area = cbufP(cb);
  return n == 0 || cbufSkipN(cb, n) != 0;
}

// Moves n bytes from `from` to the position (the two may overlap).
bool place_area(cbuf* cb, uint32_t n, const uint8_t* from, uint8_t** where) {
  if (cbufLeft(cb) < n) return false;
  *where = cbufP(cb);
  if (n == 0) return true;
  // A null source is accepted only for an empty area, which has returned already.
  if (from == nullptr || *where == nullptr) return false;
  if (from != *where) std::memmove(*where, from, n);
  return cbufSkipN(cb, n) != 0;
}

}  // namespace

bool picmsg_has_status(uint16_t flags) { return !is_request(flags); }
bool picmsg_has_frequency(uint16_t flags) { return (flags & PICMSG_FREQ_MASK) != 0; }
bool picmsg_has_program_length(uint16_t flags) {
  return (flags & (is_request(flags) ? PGM_MASK_REQUEST : PGM_MASK_REPLY)) != 0;
}
// A request never has a result length, whatever its other bits say.
bool picmsg_has_result_length(uint16_t flags) { return (flags & (is_request(flags) ? 0 : PICMSG_RESULTS)) != 0; }

// Answers the bytes used, which may be fewer than length. After a 0 the header may be partly
// filled and must not be used.
uint32_t picmsgDecode(picmsgHeader* h, uint32_t length, uint8_t* bytes) {
  if (h == nullptr || bytes == nullptr) return 0;
  *h = picmsgHeader{};
  cbuf cb{};
  if (!cbufOpen(&cb, length, bytes)) return 0;
  if (!cbufGetShort(&cb, &h->flags)) return 0;
  if (picmsg_has_status(h->flags) && !cbufGetChar(&cb, &h->status)) return 0;
  if (!cbufGetShort(&cb, &h->program_tag)) return 0;
  if (picmsg_has_frequency(h->flags) && (!cbufGetChar(&cb, &h->frequency) || !cbufGetChar(&cb, &h->priority))) return 0;
  if (picmsg_has_program_length(h->flags) && !cbufGetXLong(&cb, &h->program_length)) return 0;
  if (picmsg_has_result_length(h->flags) && !cbufGetXLong(&cb, &h->result_length)) return 0;
  uint8_t* program = nullptr;
  // A length that was not announced is still 0 from the reset and gives an empty area. Both areas
  // point into bytes, so that buffer must outlive the header.
  if (!take_area(&cb, h->program_length, &program) || !take_area(&cb, h->result_length, &h->result)) return 0;
  h->program = program;
  return cbufPos(&cb);
}

uint32_t picmsgEncode(picmsgHeader* h, uint32_t capacity, uint8_t* buffer) {
  if (h == nullptr || buffer == nullptr) return 0;
  cbuf cb{};
  if (!cbufOpen(&cb, capacity, buffer)) return 0;
  // A length whose field is not announced counts as 0, so no area is written that a decoder could
  // not measure.
  const uint32_t program_length = picmsg_has_program_length(h->flags) ? h->program_length : 0;
  const uint32_t result_length = picmsg_has_result_length(h->flags) ? h->result_length : 0;
  if (!cbufPutShort(&cb, h->flags)) return 0;
  if (picmsg_has_status(h->flags) && !cbufPutChar(&cb, h->status)) return 0;
  if (!cbufPutShort(&cb, h->program_tag)) return 0;
  if (picmsg_has_frequency(h->flags) && (!cbufPutChar(&cb, h->frequency) || !cbufPutChar(&cb, h->priority))) return 0;
  if (picmsg_has_program_length(h->flags) && !cbufPutXLong(&cb, program_length)) return 0;
  if (picmsg_has_result_length(h->flags) && !cbufPutXLong(&cb, result_length)) return 0;
  uint8_t* program = nullptr;
  uint8_t* result = nullptr;
  // The program is placed before the result is moved, so the result's source must not lie where
  // the program goes.
  if (!place_area(&cb, program_length, h->program, &program)) return 0;
  if (!place_area(&cb, result_length, h->result, &result)) return 0;
  // The caller's result pointer now refers to the encoded copy in buffer; h->program keeps its old
  // address.
  h->result = result;
  return cbufPos(&cb);
}
