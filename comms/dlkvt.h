// VYN data link: moves one link message (cxMessage) across a port object. It
// opens the port by name, sends a message as frames and waits for the
// acknowledgements the frame layer asks for, receives the frames of one
// message and acknowledges them, and keeps the link settings.
//
// Bytes read from the port and not yet used by the frame layer stay pending
// in the link, between frames and between messages: a request that arrives
// in the same read as the end of the previous one, or while a reply is being
// sent, is kept for the next receive. Only a failed read or a bad
// acknowledgement drops them.
//
// All the link holds belongs to one peer: when the port has opened a new
// connection (a TCP server takes its next client inside a failed read or
// write), the pending bytes and the frame context's state are dropped, the
// receive or transmit under way ends with -2, and a message is only sent to
// the peer whose bytes the link last took.
#pragma once
#include <array>
#include <cstdint>

#include "comms/context.h"
#include "comms/port.h"
#include "framework/scutils_timetag.h"

// Link results (frame-layer results pass through).
inline constexpr int DL_OK = 0;
inline constexpr int DL_TIMEOUT = -1;
inline constexpr int DL_BROKEN = -2;
inline constexpr int DL_FAILED = -3;

inline constexpr uint16_t DL_BUFFER_SIZE = 264;   // receive buffer and frame buffer
inline constexpr uint16_t DL_ACKNAK_BUFFER = 32;  // buffer of an ACK frame
inline constexpr int32_t DL_DEFAULT_BAUD = 9600;  // a port that cannot tell its baud rate

// Link control: given to and taken from the link as a whole.
struct dlControl {
  int32_t turnaround_delay = 0;  // ms since the last input/output before a write
  int16_t retries = 3;
  int16_t group_mode = 0;
  int16_t use_acks = 1;
  uint8_t pad_byte = 0xBB;
  uint8_t pad_count = 2;
  int16_t timeout_characters = 2;  // in units of 256 characters
  int32_t timeout_base = 1800;     // ms
};

// One link per connection.
struct dlLink {
  posIo* port = nullptr;  // the link's own port object below
  posIo port_object;
  cxContext context;
  dlControl control;
  std::array<uint8_t, DL_BUFFER_SIZE> receive_buffer{};
  uint16_t pending = 0;       // bytes in receive_buffer not yet used
  uint32_t last_io_tick = 0;  // posTickCount of the last input/output
  uint32_t connection = 0;    // the port's connection that the state above belongs to
};

// Creates and opens the port object (0 when that fails); then the default
// link control, the frame context installed, nothing pending, the tick
// noted. The defaults are set in either case.
int dlOpenWithName(dlLink* link, const char* port_name);
// Destroys the port object; 1 when that answered 0.
int dlClose(dlLink* link);
void dlSetControl(dlLink* link, const dlControl* control);
void dlGetControl(const dlLink* link, dlControl* control);
int dlTransmit(dlLink* link, cxMessage* message);
// On success the message holds the data, its length and the sender's
// address.
int dlReceive(dlLink* link, cxMessage* message);
// The port's last-receive time (control 9); all zero when the port cannot
// give one, as neither channel of this system can.
SCUTILS_Timetag dlLastReceiveTime(dlLink* link);

// (10,000,000 / baud) x characters; 0 for a baud rate of 0 or less.
int32_t timeout(int32_t baud, int32_t characters);
// The link's time-out in ms: time-out base + timeout(baud, time-out
// characters) x 256 / 1000, the baud rate from the port (9600 when it cannot
// tell), limited to 0 .. INT32_MAX.
int32_t dlLinkTimeout(dlLink* link);
void delayReset(dlLink* link);
// Sleeps until `ms` have passed since the noted tick.
void delayWait(dlLink* link, int32_t ms);
