// The program-message header: the fields in front of a program message's
// program and result areas, big-endian.
//
//   flags           16 bits   always
//   status           8 bits   flags bit 0 clear (replies)
//   program tag     16 bits   always; echoed in the reply
//   frequency        8 bits   flags AND 0x122 not zero
//   priority         8 bits   flags AND 0x122 not zero
//   program length  XLong     flags AND 0x22 (bit 0 set) / flags AND 0x10 (bit 0 clear) not zero
//   result length   XLong     flags bit 2 set and bit 0 clear
//   program         program-length bytes
//   result area     result-length bytes
//
// A field that is absent counts as 0.
#pragma once
#include <cstdint>

inline constexpr uint16_t PICMSG_REQUEST = 0x0001;   // bit 0: a request
inline constexpr uint16_t PICMSG_EXECUTE = 0x000E;   // bits 1 to 3: execute
inline constexpr uint16_t PICMSG_RESULTS = 0x0004;   // bit 2: results wanted / carried
inline constexpr uint16_t PICMSG_BITS_4_5 = 0x0030;  // cleared in a reply when either is set
inline constexpr uint16_t PICMSG_FREQ_MASK = 0x0122;
inline constexpr uint16_t PICMSG_PRIO_MASK = 0x0122;

inline constexpr uint8_t PICMSG_STATUS_OK = 0;
inline constexpr uint8_t PICMSG_STATUS_FAILED = 1;

struct picmsgHeader {
  uint16_t flags = 0;
  uint8_t status = 0;
  uint16_t program_tag = 0;
  uint8_t frequency = 0;
  uint8_t priority = 0;
  uint32_t program_length = 0;
  uint32_t result_length = 0;
  const uint8_t* program = nullptr;  // decode: into the message; encode: copied from here
  uint8_t* result = nullptr;         // decode: into the message; encode: moved from here, then where it lies
};

// Which optional fields a header with these flags carries.
bool picmsg_has_status(uint16_t flags);
bool picmsg_has_frequency(uint16_t flags);  // and the priority
bool picmsg_has_program_length(uint16_t flags);
bool picmsg_has_result_length(uint16_t flags);

// The bytes that header and areas take, or 0 when a field or an area does
// not fit the length. The areas point into `bytes`.
uint32_t picmsgDecode(picmsgHeader* header, uint32_t length, uint8_t* bytes);
// Writes the header and its areas (the areas are moved into place, so they
// may already lie in the buffer): the total length, or 0 when it does not
// fit. `header->result` then points at the result area in the buffer.
uint32_t picmsgEncode(picmsgHeader* header, uint32_t capacity, uint8_t* buffer);
