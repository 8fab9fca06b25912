// VYN network layer: puts the network header in front of the application
// data of a message and takes it off again, and moves whole messages through
// the data link.
//
// Network header (big-endian), in front of the application data:
//
//   total length   XLong (2 or 4 bytes)  bytes of header and data
//   message id     16 bits               echoed in the reply
//   flags          XShort (1 or 2 bytes)
//   address 1      32 bits               returned as address 2 of the reply
//   address 2      32 bits               returned as address 1 of the reply
//   password       2 bytes when flags AND 6 = 2, an 8-byte password field
//                  when flags AND 6 = 4, absent otherwise
//   service type   8 bits                1 for every message served
//
// A received message is taken only when its total length equals the bytes
// the data link delivered: a header that claims more (or fewer) bytes than
// arrived is dropped, so the application never reads past what was sent.
#pragma once
#include <array>
#include <cstdint>

#include "comms/dlkvt.h"
#include "framework/scutils_timetag.h"

inline constexpr uint16_t NL_MESSAGE_BUFFER_SIZE = 4352;
inline constexpr uint16_t NL_HEADER_ROOM = 32;  // the first bytes of a buffer stay free for the header
inline constexpr uint32_t NL_DEVICE_TYPE = CX_DEVICE_100AC;
inline constexpr int32_t NL_DEFAULT_TIMEOUT_BASE = 2000;  // ms
inline constexpr uint16_t NL_DIRECTION_UNIT_ID = 9999;    // unit ids above send with the direction flag

// Flag bits of the header.
inline constexpr uint16_t NL_FLAG_PASSWORD_MASK = 0x0006;
inline constexpr uint16_t NL_FLAG_PASSWORD_2 = 0x0002;  // 2-byte password
inline constexpr uint16_t NL_FLAG_PASSWORD_8 = 0x0004;  // 8-byte password field
inline constexpr uint16_t NL_FLAG_NO_REPLY = 0x0008;    // the requester wants no reply
inline constexpr uint16_t NL_FLAG_FAILED = 0x0040;      // reply: the service failed or does not exist
inline constexpr uint16_t NL_REPLY_FLAG_MASK = 0x00FE;  // bit 0 and bits 8 to 15 clear in a reply

inline constexpr uint8_t NL_SERVICE_TYPE = 1;
inline constexpr std::size_t NL_PASSWORD_SIZE = 8;

// Link statistics, zeroed by nlOpen.
struct nlStatistics {
  uint32_t received = 0;       // messages received
  uint32_t sent = 0;           // messages sent
  uint32_t broken = 0;         // connections broken (-2)
  uint32_t noise = 0;          // noise and exhausted retries (-4, -6)
  uint32_t bad_checksum = 0;   // bad checksums (-16)
  uint32_t bad_frames = 0;     // bad frames (-15, -13, -12, -10)
  uint32_t port_failures = 0;  // port failures (-3)
};

// The link of one connection: the data link with the statistics and the
// result of the last receive.
struct nlLink {
  dlLink dl;
  nlStatistics statistics;
  int last_result = 0;  // data-link result of the last nlGet (0 when a message arrived)
};

// A network message, bound to a buffer of its own.
struct nlMessage {
  uint16_t buffer_size = 0;
  uint8_t* buffer = nullptr;
  uint16_t message_id = 0;
  uint16_t flags = 0;
  // On receive the destination holds the unit id, the address frames must
  // carry; the source then gets the sender's address.
  uint16_t link_source = 0;
  uint16_t link_destination = 0;
  uint32_t address_1 = 0;
  uint32_t address_2 = 0;
  // {flags (0x80 alphanumeric); user (0 to 16, 255 factory); 6-byte value}
  std::array<uint8_t, NL_PASSWORD_SIZE> password{};
  uint8_t service_type = 0;
  int32_t data_length = 0;  // bound: the capacity; received: the application bytes
  uint8_t* data = nullptr;
};

int nlOpen(nlLink* link, const char* port_name);
void nlClose(nlLink* link);
int nlSetBaud(nlLink* link, int32_t baud);
void nlSetRxTimeout(nlLink* link, int32_t milliseconds);
void nlSetLine(nlLink* link, int32_t code);
SCUTILS_Timetag nlLastReceiveTime(nlLink* link);

// Binds the message to the buffer: data 32 bytes in, capacity size - 32.
void nlBindMessage(nlMessage* message, uint16_t size, uint8_t* buffer);

// 1 when a message arrived and its header decoded; the data pointer and
// length then cover the application data. 0 otherwise (a data-link failure
// is counted in the statistics and kept in `last_result`).
int nlGet(nlLink* link, nlMessage* message);
// Writes the header so that it ends where the data begins and sends header
// and data as one link message from link_source to link_destination; 1 when
// sent.
int nlPut(nlLink* link, nlMessage* message);

// The header of a received message taken apart from `length` bytes: the
// header's length, or 0 when it does not decode or its total length is not
// `length`. Fills the message's header fields and data.
uint32_t nlDecodeHeader(nlMessage* message, uint8_t* bytes, uint32_t length);
