/*
 * Carries Modbus frames over a byte port in either framing: RTU, where a CRC that comes to zero
 * marks a frame, or MBAP, where a length field does. moddlOpenWithName comes first, since it picks
 * the framing and resets the link; moddlReceive then hands a call to the receiver for the framing
 * and role, and moddlTransmit wraps a PDU and writes it. Received bytes, the transaction id and
 * the time of last activity stay in the link between calls, so receiving and sending on one link
 * depend on each other.
 */
#include "comms/moddl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "comms/commtrace.h"
#include "framework/crc.h"
#include "host/pos_time.h"

namespace {

// Null selects posTickCount. A replacement must keep advancing, because the gap wait in
// moddlTransmit ends only when the ticks do.
std::atomic<moddlTickFn> tick_source{nullptr};

constexpr uint32_t kDefaultBaud = 9600;

// Has the deadline (start + span) passed? Ticks wrap.
bool passed(uint32_t start, int32_t span) { return static_cast<int32_t>(moddlTick() - start) >= span; }
// Milliseconds left until start + span (at least 1 while not passed).
uint32_t left(uint32_t start, int32_t span) {
  // The unsigned difference survives a wrap: start 0xFFFFFFF0 and now 0x10 give 32 elapsed, so a
  // span of 100 leaves 68.
  const int32_t elapsed = static_cast<int32_t>(moddlTick() - start);
  return elapsed >= span ? 0u : static_cast<uint32_t>(span - elapsed);
}

int map_write_failure(int result) {
  if (result == POS_ERR_TIMEOUT) return MODDL_TIMEOUT;
  if (result == POS_ERR_BROKEN || result == POS_ERR_NOT_OPEN) return MODDL_BROKEN;
  return MODDL_FAILED;
}

// Resets only the counters; the bytes stay in rx until the next read, which moddlReceiveRtuSlave
// relies on when it discards first and delivers after.
void discard(moddlLink* link) {
  link->rx_fill = 0;
  link->rx_pending = false;
}

// A failed read: everything held goes; the result by the port's code.
int read_failed(moddlLink* link, int result) {
  discard(link);
  link->last_port_result = result;
  if (result == POS_ERR_TIMEOUT) return MODDL_TIMEOUT;
  if (result == POS_ERR_BROKEN) return MODDL_BROKEN;
  // Reached only by errors other than a timeout or a lost channel; what the port still queues may
  // be the tail of a damaged frame.
  posIoControl(&link->port, POS_CTL_PURGE_INPUT, 0);
  return MODDL_FAILED;
}

// Delivers `n` held bytes (unit id, PDU, CRC) as a frame.
int deliver_rtu(const uint8_t* bytes, uint16_t n, moddlFrame* frame) {
  // The smallest frame is unit id, function code and two CRC bytes. A size out of range is
  // answered like silence, a PDU the caller has no room for as a failure.
  if (n < 4 || n > MODDL_MAX_FRAME) return MODDL_TIMEOUT;
  // Unit id and CRC take three bytes, so an 8-byte frame carries a PDU of 5.
  const uint16_t pdu = static_cast<uint16_t>(n - 3);
  if (frame->pdu == nullptr || pdu > frame->capacity) return MODDL_FAILED;
  frame->unit = bytes[0];
  frame->length = pdu;
  std::memcpy(frame->pdu, bytes + 1, pdu);
  return MODDL_OK;
}

// Drops the connection: closes the channel and opens it again (a server then
// waits for its next client).
void drop_connection(moddlLink* link) {
  discard(link);
  link->drop_before_next = false;
  posIoClose(&link->port);
  posIoOpen(&link->port);
}

// Bytes held from a connection the port no longer has are dropped.
void forget_other_connection(moddlLink* link) {
  // Without this check the first bytes of a new client would be appended to the unfinished frame
  // of the previous one.
  if (link->rx_connection == link->port.connection) return;
  discard(link);
  link->rx_connection = link->port.connection;
}

// MBAP: reads until at least `want` bytes are held, before the deadline,
// taking whatever the channel has (a header and its body usually come in one
// read; bytes beyond the frame stay held for the next one). Answers the port
// result of the failing read (POS_ERR_TIMEOUT at the deadline).
int fill_to(moddlLink* link, uint16_t want, uint32_t start, int32_t span) {
  // Tested before the clock, so a frame already held in full is answered without a read, even with
  // a span of 0.
  while (link->rx_fill < want) {
    const uint32_t wait = left(start, span);
    if (wait == 0) return POS_ERR_TIMEOUT;
    posIoControl(&link->port, POS_CTL_SET_READ_TIMEOUT, wait);
    uint32_t count = 0;
    const int result = posIoRead(&link->port, link->rx.data() + link->rx_fill,
                                 static_cast<uint32_t>(link->rx.size() - link->rx_fill), &count);
    // Counted before the result is looked at: bytes that came with a failing read are kept, and
    // moddlReceiveMbap tells silence from a short header or body by them.
    link->rx_fill = static_cast<uint16_t>(link->rx_fill + count);
    if (count > 0) link->last_activity_ms = moddlTick();
    if (result != POS_OK) return result;
  }
  return POS_OK;
}

// The first `n` bytes held are taken; the rest moves to the front.
void consume(moddlLink* link, uint16_t n) {
  const uint16_t rest = static_cast<uint16_t>(link->rx_fill - n);
  if (rest > 0) std::memmove(link->rx.data(), link->rx.data() + n, rest);
  link->rx_fill = rest;
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

void moddlSetTickSource(moddlTickFn tick) { tick_source.store(tick); }

uint32_t moddlTick() {
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // source in between.
  const moddlTickFn tick = tick_source.load();
  return tick != nullptr ? tick() : posTickCount();
}

int moddlOpenWithName(moddlLink* link, const char* port_name) {
  // The zeroed extra byte keeps the name terminated when strncpy cuts a long one; a null name is
  // opened as an empty one.
  char name[POS_IO_NAME_MAX + 1] = {};
  if (port_name != nullptr) std::strncpy(name, port_name, POS_IO_NAME_MAX);
  // Back to the defaults, so moddlSetControl has to follow the open, not precede it.
  link->control = moddlControl{};
  if (char* suffix = std::strstr(name, POS_IO_MODBUS_TCP_SUFFIX)) {
    *suffix = '\0';
    link->control.tcp = 1;
  }
  // One generator per thread needs no lock; the transaction id starts at a random 16-bit value.
  static thread_local std::minstd_rand random{std::random_device{}()};
  link->transaction_id = static_cast<uint16_t>(random());
  discard(link);
  link->drop_before_next = false;
  link->rx_start_ms = moddlTick();
  link->last_activity_ms = moddlTick();
  link->last_port_result = POS_OK;
  const int result = posIoCreateCommPort(&link->port, name);
  link->rx_connection = link->port.connection;
  // Tells whether there is a port object, not whether it opened: after an answer of 0 the link can
  // still be made, and moddlClose must then destroy the port.
  link->made = link->port.open != nullptr;
  if (result != POS_OK) link->last_port_result = result;
  debugMessage("moddlOpenWithName %s (%s)\n", name, posErrorString(result));
  return result == POS_OK ? 1 : 0;
}

void moddlClose(moddlLink* link) {
  // The flag makes a second close, or one after a failed creation, skip the port.
  if (link->made) posIoDestroyCommPort(&link->port);
  link->made = false;
  discard(link);
}

// Replaces the whole record, including the tcp flag the open derived from the name; to change one
// setting, start from moddlGetControl.
void moddlSetControl(moddlLink* link, const moddlControl* control) { link->control = *control; }
void moddlGetControl(const moddlLink* link, moddlControl* control) { *control = link->control; }

void moddlLastReceiveTime(moddlLink* link, uint32_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  uint32_t time[3] = {};
  // Copied only on success, so a channel without this information leaves the zeros.
  if (posIoControl(&link->port, POS_CTL_GET_LAST_RECEIVE_TIME, posIoArgOf(time)) == POS_OK)
    std::memcpy(out, time, sizeof time);
}

// The span in milliseconds for one frame, used for reads and writes alike. At 9600 baud, 10000000
// / 9600 gives 1041; with timeout_chars 4 that is 4164, times 256 / 1000 gives 1065, and
// base_timeout_ms is added. A port that reports no baud counts as 9600. The sum is done in 64 bits
// and clamped, so a negative result becomes 0, which the receivers treat as already expired.
int32_t moddlFrameTimeout(moddlLink* link) {
  uint32_t baud = 0;
  if (posIoControl(&link->port, POS_CTL_GET_BAUD, posIoArgOf(&baud)) != POS_OK || baud == 0) baud = kDefaultBaud;
  const int64_t t = static_cast<int64_t>(link->control.timeout_chars) * (10000000 / static_cast<int64_t>(baud));
  const int64_t ms = t * 256 / 1000 + link->control.base_timeout_ms;
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

int moddlTransmit(moddlLink* link, const moddlFrame* frame) {
  if (!link->made) return MODDL_BROKEN;
  std::array<uint8_t, MODDL_MAX_FRAME + MODDL_MBAP_HEADER_SIZE + 1> out{};
  uint32_t n = 0;
  const uint32_t length = frame->length;
  if (link->control.tcp) {
    if (length + 1 > MODDL_MAX_FRAME) return MODDL_FAILED;
    // A master numbers each request anew; a slave sends back the id moddlReceiveMbap stored from
    // the request, so it must answer before it receives again.
    if (link->control.master) link->transaction_id = static_cast<uint16_t>(link->transaction_id + 1);
    put16(&out[0], link->transaction_id);
    put16(&out[2], 0);
    // The length field counts the unit id as well as the PDU: a PDU of 5 gives 6, and 12 bytes go
    // out.
    put16(&out[4], static_cast<uint16_t>(length + 1));
    out[6] = frame->unit;
    if (length > 0) std::memcpy(&out[7], frame->pdu, length);
    n = length + 7;
  } else {
    if (length + 3 > MODDL_MAX_FRAME) return MODDL_FAILED;
    out[0] = frame->unit;
    if (length > 0) std::memcpy(&out[1], frame->pdu, length);
    const uint16_t crc = crc16(length + 1, out.data());
    // Low byte first, unlike the other 16-bit fields; in this order the CRC over the whole frame
    // comes to zero, which is what both RTU receivers test.
    out[length + 1] = static_cast<uint8_t>(crc);
    out[length + 2] = static_cast<uint8_t>(crc >> 8);
    n = length + 3;
    // The inter-frame gap since the last activity on the channel.
    while (!passed(link->last_activity_ms, link->control.inter_frame_delay_ms)) posTickSleep(1);
  }
  posIoControl(&link->port, POS_CTL_SET_WRITE_TIMEOUT, static_cast<uint32_t>(moddlFrameTimeout(link)));
  uint32_t written = 0;
  const int result = posIoWrite(&link->port, out.data(), n, &written);
  link->last_activity_ms = moddlTick();
  if (result == POS_OK && written == n) return MODDL_OK;
  link->last_port_result = result;
  debugMessage("moddlTransmit (%s)\n", posErrorString(result));
  posIoControl(&link->port, POS_CTL_PURGE_OUTPUT, 0);
  // A short write that the port reports as POS_OK still has to fail, so it is mapped as a general
  // error.
  return map_write_failure(result == POS_OK ? POS_ERR_GENERAL : result);
}

// Collects bytes in the link until they are a frame or the span is over. Requests may arrive back
// to back, so a frame is also looked for at the front of what is held, and the rest is kept for
// the next call with more set to 1.
int moddlReceiveRtuSlave(moddlLink* link, moddlFrame* frame) {
  frame->more = 0;
  forget_other_connection(link);
  const int32_t span = moddlFrameTimeout(link);
  // A call that finds nothing left over starts the frame's time anew; the
  // time belongs to this link alone.
  if (!link->rx_pending) {
    link->rx_start_ms = moddlTick();
    posIoControl(&link->port, POS_CTL_SET_READ_TIMEOUT, static_cast<uint32_t>(span));
  }
  for (;;) {
    // Bytes left by the previous call are examined before any read, since they may already be a
    // whole frame; waiting first could time out and discard them.
    if (link->rx_pending) {
      link->rx_pending = false;
    } else {
      const uint32_t wait = left(link->rx_start_ms, span);
      if (wait == 0) {
        discard(link);
        return MODDL_TIMEOUT;
      }
      if (link->rx_fill >= link->rx.size()) {
        discard(link);
        return MODDL_TIMEOUT;
      }
      posIoControl(&link->port, POS_CTL_SET_READ_TIMEOUT, wait);
      uint32_t count = 0;
      const int result = posIoRead(&link->port, link->rx.data() + link->rx_fill,
                                   static_cast<uint32_t>(link->rx.size() - link->rx_fill), &count);
      link->last_activity_ms = moddlTick();
      if (result != POS_OK) return read_failed(link, result);
      link->rx_fill = static_cast<uint16_t>(link->rx_fill + count);
    }
    const uint16_t held = link->rx_fill;
    // All the bytes held are one frame.
    if (held >= 4 && crc16(held, link->rx.data()) == 0) {
      discard(link);
      return deliver_rtu(link->rx.data(), held, frame);
    }
    // A request split over several reads: keep what came until the rest
    // arrives or the frame's time is up.
    if (held < MODDL_MIN_REQUEST) continue;
    if (held > MODDL_MAX_FRAME) {
      discard(link);
      return MODDL_TIMEOUT;
    }
    // The shortest prefix of 8 or more bytes that is a frame.
    uint16_t crc = crc16(MODDL_MIN_REQUEST - 1, link->rx.data());
    uint16_t prefix = 0;
    // Extends the CRC by one byte per step instead of recomputing it: it starts over 7 bytes, and
    // p = 8 adds the byte at index 7. The full length is left out, as it was tested above.
    for (uint16_t p = MODDL_MIN_REQUEST; p < held; ++p) {
      crc = CRC16_seededCrc(crc, 1, link->rx.data() + p - 1);
      if (crc == 0) {
        prefix = p;
        break;
      }
    }
    if (prefix == 0) continue;
    // Must come before the move below, which overwrites the frame at the front of rx.
    const int result = deliver_rtu(link->rx.data(), prefix, frame);
    if (prefix + 1 == held) {
      discard(link);  // the byte after the frame is dropped
    } else {
      // With 17 bytes held and a prefix of 8, the 9 left move to the front and wait for the next
      // call.
      std::memmove(link->rx.data(), link->rx.data() + prefix, held - prefix);
      link->rx_fill = static_cast<uint16_t>(held - prefix);
      link->rx_pending = true;
      frame->more = 1;
    }
    return result;
  }
}

// Expects one reply: the bytes since the start of the call must together form the frame. They live
// in a local buffer, so nothing carries over to the next call, and extra bytes around a reply
// normally end in a timeout.
int moddlReceiveRtuMaster(moddlLink* link, moddlFrame* frame) {
  frame->more = 0;
  const uint32_t start = moddlTick();
  const int32_t span = moddlFrameTimeout(link);
  std::array<uint8_t, MODDL_RX_BUFFER_SIZE> bytes{};
  uint32_t held = 0;
  for (;;) {
    const uint32_t wait = left(start, span);
    if (wait == 0) return MODDL_TIMEOUT;
    if (held >= bytes.size()) {
      posIoControl(&link->port, POS_CTL_PURGE_INPUT, 0);
      return MODDL_FAILED;
    }
    posIoControl(&link->port, POS_CTL_SET_READ_TIMEOUT, wait);
    uint32_t count = 0;
    const int result = posIoRead(&link->port, bytes.data() + held, static_cast<uint32_t>(bytes.size() - held), &count);
    held += count;
    if (count > 0) link->last_activity_ms = moddlTick();
    // A read that timed out is no verdict yet; the wait computed at the top of the loop decides
    // whether the span is over.
    if (result == POS_ERR_TIMEOUT) continue;
    if (result == POS_ERR_BROKEN) {
      link->last_port_result = result;
      return MODDL_BROKEN;
    }
    if (result != POS_OK) {
      link->last_port_result = result;
      posIoControl(&link->port, POS_CTL_PURGE_INPUT, 0);
      return MODDL_FAILED;
    }
    if (held >= 4 && crc16(held, bytes.data()) == 0)
      return deliver_rtu(bytes.data(), static_cast<uint16_t>(held), frame);
  }
}

int moddlReceiveMbap(moddlLink* link, moddlFrame* frame) {
  frame->more = 0;
  // Carries out the drop that a short body put off in the previous call.
  if (link->drop_before_next) drop_connection(link);
  forget_other_connection(link);
  const uint32_t start = moddlTick();
  const int32_t span = moddlFrameTimeout(link);
  int result = fill_to(link, MODDL_MBAP_HEADER_SIZE, start, span);
  if (result != POS_OK) {
    link->last_port_result = result;
    const bool nothing = link->rx_fill == 0;
    // Part of a header means the frame boundary in the stream is lost, and only a new connection
    // restores it. Plain silence keeps the connection.
    if (result == POS_ERR_TIMEOUT && !nothing) {
      drop_connection(link);  // a short header
      return MODDL_BROKEN;
    }
    discard(link);
    if (result == POS_ERR_TIMEOUT) return MODDL_TIMEOUT;
    if (result == POS_ERR_BROKEN || result == POS_ERR_NOT_OPEN) return MODDL_BROKEN;
    return MODDL_FAILED;
  }
  const uint8_t* header = link->rx.data();
  const uint16_t transaction = get16(&header[0]);
  const uint16_t protocol = get16(&header[2]);
  const uint16_t length = get16(&header[4]);
  // The length counts the unit id and at least a function code.
  if (protocol != 0 || length < 2 || length > MODDL_MAX_FRAME) {
    drop_connection(link);
    return MODDL_BROKEN;
  }
  if (link->control.master) {
    // A reply to some other request, such as a late one, is thrown away with everything queued
    // behind it, but the connection stays.
    if (transaction != link->transaction_id) {
      discard(link);
      posIoControl(&link->port, POS_CTL_PURGE_INPUT, 0);
      return MODDL_FAILED;
    }
  } else {
    link->transaction_id = transaction;
  }
  const auto frame_end = static_cast<uint16_t>(MODDL_MBAP_HEADER_SIZE + length);
  // The body gets a full span of its own, so a call can last up to about twice the frame timeout.
  result = fill_to(link, frame_end, moddlTick(), span);
  if (result != POS_OK) {
    link->last_port_result = result;
    if (result == POS_ERR_BROKEN || result == POS_ERR_NOT_OPEN) {
      discard(link);
      return MODDL_BROKEN;
    }
    if (link->rx_fill == MODDL_MBAP_HEADER_SIZE) {
      drop_connection(link);
      return MODDL_BROKEN;
    }
    // A short body: what came is delivered, then the connection goes.
    link->drop_before_next = true;
  }
  // At least 1 here, since a body with no bytes returned above. For length 6, 20 bytes held give
  // got 6 and a PDU of 5, and 8 bytes stay for the next call; a body cut after 3 bytes gives a PDU
  // of 2.
  const auto got = static_cast<uint16_t>(std::min(link->rx_fill, frame_end) - MODDL_MBAP_HEADER_SIZE);
  const auto pdu = static_cast<uint16_t>(got - 1);
  const uint8_t* body = link->rx.data() + MODDL_MBAP_HEADER_SIZE;
  int delivered = MODDL_FAILED;
  if (frame->pdu != nullptr && pdu <= frame->capacity) {
    frame->unit = body[0];
    frame->length = pdu;
    if (pdu > 0) std::memcpy(frame->pdu, body + 1, pdu);
    delivered = MODDL_OK;
  }
  // Taken even when the PDU did not fit the caller's buffer; otherwise the same frame would fail
  // on each later call.
  consume(link, static_cast<uint16_t>(MODDL_MBAP_HEADER_SIZE + got));
  frame->more = link->rx_fill > 0 ? 1 : 0;
  return delivered;
}

int moddlReceive(moddlLink* link, moddlFrame* frame) {
  if (!link->made) return MODDL_BROKEN;
  // MBAP serves both roles with one receiver because its header gives the length; RTU has none, so
  // master and slave find the end differently.
  if (link->control.tcp) return moddlReceiveMbap(link, frame);
  return link->control.master ? moddlReceiveRtuMaster(link, frame) : moddlReceiveRtuSlave(link, frame);
}
