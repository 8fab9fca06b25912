// Modbus data link: Modbus RTU framing (unit id, PDU, CRC-16 low byte
// first) on any byte channel, or Modbus TCP framing (the MBAP header) when
// the port name ends in "/TCP". Frame time-outs scale with the baud rate.
//
// The link lives in the connection's working storage, from
// moddlOpenWithName to moddlClose. Every wait is a port read or write with a
// time-out, so a shut-down of the channels wakes it.
#pragma once
#include <array>
#include <cstdint>

#include "comms/port.h"

// Results of moddlTransmit and moddlReceive.
inline constexpr int MODDL_OK = 0;
inline constexpr int MODDL_TIMEOUT = -1;  // also: no valid frame
inline constexpr int MODDL_BROKEN = -2;   // connection broken, closed or not open
inline constexpr int MODDL_FAILED = -3;   // any other failure, or a frame too long

// Longest RTU frame (unit id, PDU, CRC) and longest MBAP length field.
inline constexpr uint16_t MODDL_MAX_FRAME = 256;
// Longest PDU: a frame less its unit id and CRC.
inline constexpr uint16_t MODDL_MAX_PDU = MODDL_MAX_FRAME - 3;
inline constexpr std::size_t MODDL_RX_BUFFER_SIZE = 264;
inline constexpr std::size_t MODDL_MBAP_HEADER_SIZE = 6;  // transaction, protocol, length (unit id follows)
// Shortest frame a slave looks for inside the bytes it holds.
inline constexpr uint16_t MODDL_MIN_REQUEST = 8;

// Control record (moddlSetControl / moddlGetControl).
struct moddlControl {
  int32_t inter_frame_delay_ms = 0;
  int16_t timeout_chars = 2;
  int32_t base_timeout_ms = 1800;
  int32_t tcp = 0;            // MBAP framing
  int32_t master = 0;         // the link belongs to a master
  int32_t rx_timeout_ms = 0;  // the receive time-out in force
};

// One frame: the unit id and the PDU bytes. For a receive, `pdu` points at a
// buffer of `capacity` bytes and `more` tells that the link still holds
// bytes of a further frame.
struct moddlFrame {
  uint8_t unit = 0;
  uint16_t length = 0;
  uint8_t* pdu = nullptr;
  uint16_t capacity = 0;
  int more = 0;
};

struct moddlLink {
  posIo port;
  bool made = false;  // the port object holds a channel
  moddlControl control;
  uint16_t transaction_id = 0;  // MBAP: the master's last, the slave's current request
  uint32_t last_activity_ms = 0;
  // The bytes held between calls (RTU slave and MBAP: what a read brought
  // beyond the frame belongs to the next one), whether the RTU slave's are
  // left over from the last frame, when the current frame's time began, and
  // the port's connection they came from (bytes of an earlier connection
  // are dropped, never delivered as the next client's).
  std::array<uint8_t, MODDL_RX_BUFFER_SIZE> rx{};
  uint16_t rx_fill = 0;
  bool rx_pending = false;
  uint32_t rx_start_ms = 0;
  uint32_t rx_connection = 0;
  // MBAP: the last body came short; the connection is closed before the
  // next receive.
  bool drop_before_next = false;
  int last_port_result = POS_OK;  // of the last failed port call
};

// The link's millisecond tick (posTickCount); tests may put another one in
// its place (null: back to the host's).
using moddlTickFn = uint32_t (*)();
void moddlSetTickSource(moddlTickFn tick);
uint32_t moddlTick();

// Opens the link on a port name: a trailing "/TCP" selects MBAP framing and
// is not part of the channel's name. 1 when the port is open, 0 (the port
// object may still hold its channel until moddlClose).
int moddlOpenWithName(moddlLink* link, const char* port_name);
void moddlClose(moddlLink* link);
void moddlSetControl(moddlLink* link, const moddlControl* control);
void moddlGetControl(const moddlLink* link, moddlControl* control);
// The channel's last-receive time (control 9), zeros when it cannot tell.
void moddlLastReceiveTime(moddlLink* link, uint32_t out[3]);
// The frame time-out in ms: character count x (10000000 / baud) x 256 / 1000
// + base time-out, baud from control 256 (9600 when the channel cannot tell).
int32_t moddlFrameTimeout(moddlLink* link);

int moddlTransmit(moddlLink* link, const moddlFrame* frame);
int moddlReceive(moddlLink* link, moddlFrame* frame);

// The receive paths on their own, for tests and the fuzz target: each works
// on the link's port as moddlReceive does.
int moddlReceiveRtuSlave(moddlLink* link, moddlFrame* frame);
int moddlReceiveRtuMaster(moddlLink* link, moddlFrame* frame);
int moddlReceiveMbap(moddlLink* link, moddlFrame* frame);
