/*
 * Moves one message at a time over a port, leaving the frame layer in link->context to build and
 * judge the bytes. dlTransmit writes each frame and, when an answer is due, reads until it comes;
 * dlReceive reads until a frame is good and acknowledges it on request. Both share receive_buffer,
 * where bytes beyond the current frame wait, and last_io_tick, which spaces the writes. After each
 * read or write new_peer is asked before the result is used, so data of two connections does not
 * mix.
 */
#include "comms/dlkvt.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "comms/commtrace.h"
#include "host/pos_time.h"

namespace {

// posErrorString may give null, and the text goes to a %s, which must not get one.
const char* error_text(int code) {
  const char* text = posErrorString(code);
  return text == nullptr ? "" : text;
}

// Port result -> link result.
int link_result(int port_code) {
  if (port_code == POS_ERR_TIMEOUT) return DL_TIMEOUT;
  if (port_code == POS_ERR_BROKEN) return DL_BROKEN;
  return DL_FAILED;
}

// The link result of a failed port call, and the debug line that tells it:
// "<where> timeout", "<where> broke" or "<where> failed".
int failed_call(const char* where, int port_code) {
  const int result = link_result(port_code);
  debugMessage("%s %s\n", where, result == DL_TIMEOUT ? "timeout" : result == DL_BROKEN ? "broke" : "failed");
  return result;
}

// Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32.
uint32_t elapsed_since(uint32_t start) { return posTickCount() - start; }

// Compared in 64 bits, so a long elapsed time does not turn negative; a limit of 0 has expired at
// once.
bool timed_out(uint32_t start, int32_t limit) {
  return static_cast<int64_t>(elapsed_since(start)) >= static_cast<int64_t>(limit);
}

// Drops the first `consumed` pending bytes.
void drop_front(dlLink* link, uint16_t consumed) {
  // Clamped so that the length below cannot go negative; memmove is needed because the two ranges
  // may overlap.
  consumed = std::min(consumed, link->pending);
  if (consumed == 0) return;
  std::memmove(link->receive_buffer.data(), link->receive_buffer.data() + consumed,
               static_cast<std::size_t>(link->pending - consumed));
  link->pending = static_cast<uint16_t>(link->pending - consumed);
}

// Reads what the port has after the pending bytes.
int read_more(dlLink* link) {
  uint32_t count = 0;
  const uint32_t room = DL_BUFFER_SIZE - link->pending;
  if (room == 0) return POS_OK;  // the frame layer always uses up a full buffer
  const int result = posIoRead(link->port, link->receive_buffer.data() + link->pending, room, &count);
  if (result == POS_OK) link->pending = static_cast<uint16_t>(link->pending + std::min(count, room));
  return result;
}

// Drops what the link holds of a peer that is gone: true when the port has
// opened a new connection since the link last looked.
bool new_peer(dlLink* link) {
  // Answers true once per new connection, because the number is stored right away; a caller that
  // ignores the answer has used it up.
  const uint32_t connection = posIoConnection(link->port);
  if (connection == link->connection) return false;
  link->connection = connection;
  link->pending = 0;
  cxInstall(&link->context);
  return true;
}

void set_defaults(dlLink* link) {
  link->control = dlControl{};
  cxSetPad(&link->context, link->control.pad_byte, link->control.pad_count);
  cxSetUseAcks(&link->context, link->control.use_acks);
  cxInstall(&link->context);
  link->pending = 0;
  delayReset(link);
}

}  // namespace

int32_t timeout(int32_t baud, int32_t characters) {
  if (baud <= 0) return 0;
  // 10000000 / baud is the time of ten bits in microseconds, rounded down before the
  // multiplication: 9600 baud and 100 characters give 1041 * 100 = 104100.
  const int64_t value = static_cast<int64_t>(10000000 / baud) * characters;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t dlLinkTimeout(dlLink* link) {
  uint32_t baud = 0;
  // A port that cannot tell its speed, or tells 0 or more than an int32_t holds, is treated as
  // running at the default.
  if (posIoControl(link->port, POS_CTL_GET_BAUD, posIoArgOf(&baud)) != POS_OK || baud == 0 || baud > INT32_MAX) {
    baud = DL_DEFAULT_BAUD;
  }
  const int64_t characters = timeout(static_cast<int32_t>(baud), link->control.timeout_characters);
  // A value of 104100 adds 26649 to timeout_base. The clamp keeps the limit from being negative
  // when it is cast for the port.
  const int64_t value = static_cast<int64_t>(link->control.timeout_base) + characters * 256 / 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

void delayReset(dlLink* link) { link->last_io_tick = posTickCount(); }

// Sleeps only for what is left since the last transfer: with 50 asked and 20 passed it sleeps 30,
// with 50 or more passed not at all.
void delayWait(dlLink* link, int32_t ms) {
  if (ms <= 0) return;
  const uint32_t passed = elapsed_since(link->last_io_tick);
  if (passed < static_cast<uint32_t>(ms)) posTickSleep(static_cast<uint32_t>(ms) - passed);
}

int dlOpenWithName(dlLink* link, const char* port_name) {
  // port points into the link itself, so an open link must not be copied or moved.
  link->port = &link->port_object;
  set_defaults(link);
  const int result = posIoCreateCommPort(link->port, port_name);
  // Recorded at opening, so that new_peer does not take a connection already present for a change
  // of peer.
  link->connection = posIoConnection(link->port);
  delayReset(link);
  return result == POS_OK ? 1 : 0;
}

int dlClose(dlLink* link) {
  if (link->port == nullptr) link->port = &link->port_object;
  link->pending = 0;
  return posIoDestroyCommPort(link->port) == POS_OK ? 1 : 0;
}

// Pad and ACK settings are kept in the frame context too; changing link->control alone would not
// reach the frames. The retry limit and group mode are read from control for each message.
void dlSetControl(dlLink* link, const dlControl* control) {
  link->control = *control;
  cxSetPad(&link->context, control->pad_byte, control->pad_count);
  cxSetUseAcks(&link->context, control->use_acks);
}

void dlGetControl(const dlLink* link, dlControl* control) { *control = link->control; }

int dlTransmit(dlLink* link, cxMessage* message) {
  // A message for a peer that is gone is not sent to the next one.
  if (new_peer(link)) return DL_BROKEN;
  const int32_t limit = dlLinkTimeout(link);
  posIoControl(link->port, POS_CTL_SET_WRITE_TIMEOUT, static_cast<posIoArg>(limit));
  if (cxTxBegin(&link->context, message, link->control.retries, link->control.group_mode) != CX_OK) return DL_FAILED;

  std::array<uint8_t, DL_BUFFER_SIZE> frame{};
  for (;;) {
    const int length = cxTxFrameBegin(&link->context, DL_BUFFER_SIZE, frame.data());
    if (length <= 0) return length;
    // Each pass writes the same buffer, because cxTxFrameBegin has already moved on and would
    // build the next frame.
    for (;;) {
      // The input is not purged here: bytes of the peer's next request that
      // are already pending or on their way stay for the next receive.
      debugMessage("dlTransmit(1) Io--Write begin\n");
      delayWait(link, link->control.turnaround_delay);
      uint32_t written = 0;
      const int wrote = posIoWrite(link->port, frame.data(), static_cast<uint32_t>(length), &written);
      if (new_peer(link)) return DL_BROKEN;
      if (wrote != POS_OK) {
        debugMessage("dlTransmit(1) Io--Write end %u", written);
        debugMessage(" (%s)\n", error_text(wrote));
        const int result = failed_call("dlTransmit(1)", wrote);
        debugMessage("dlTransmit(1) Io--FlushWrite\n");
        posIoControl(link->port, POS_CTL_PURGE_OUTPUT, 0);
        return result;
      }
      delayReset(link);
      cxTxFrame(&link->context);
      if (!cxTxAcking(&link->context)) break;

      posIoControl(link->port, POS_CTL_SET_READ_TIMEOUT, static_cast<posIoArg>(limit));
      // Taken after the write, so each attempt gets the full limit. The port's read time-out alone
      // would not end a wait in which noise keeps arriving.
      const uint32_t start = posTickCount();
      for (;;) {
        const int read = read_more(link);
        if (new_peer(link)) return DL_BROKEN;
        if (read != POS_OK) {
          debugMessage("dlTransmit(2) Io--Read end");
          debugMessage(" (%s)\n", error_text(read));
          const int result = failed_call("dlTransmit(2)", read);
          debugMessage("dlTransmit(2) Io--FlushRead\n");
          posIoControl(link->port, POS_CTL_PURGE_INPUT, 0);
          link->pending = 0;
          return result;
        }
        delayReset(link);
        uint16_t consumed = 0;
        const int answer = cxTxAcknak(&link->context, link->receive_buffer.data(), link->pending, &consumed);
        drop_front(link, consumed);
        if (answer == CX_OK) break;
        // The limit is tested only after the bytes have been examined, so an ACK that is already
        // here still counts.
        if (answer == CX_NOT_ENOUGH) {
          if (timed_out(start, limit)) return DL_TIMEOUT;
          continue;
        }
        link->pending = 0;
        debugMessage("dlTransmit(2) Io--FlushRead.B\n");
        posIoControl(link->port, POS_CTL_PURGE_INPUT, 0);
        return DL_FAILED;
      }
      if (cxTxFrameEnd(&link->context) == 0) break;  // ACK; a NAK sends the frame again
    }
    if (cxTxEnd(&link->context) == 0) return DL_OK;
  }
}

int dlReceive(dlLink* link, cxMessage* message) {
  new_peer(link);
  const int32_t limit = dlLinkTimeout(link);
  posIoControl(link->port, POS_CTL_SET_READ_TIMEOUT, static_cast<posIoArg>(limit));
  cxRxBegin(&link->context, message, link->control.retries, link->control.group_mode);
  int last = 0;  // the last frame-layer result of this reception

  for (;;) {
    cxRxFrameBegin(&link->context);
    // Restarted for each frame, so the limit applies per frame and not to the whole message.
    const uint32_t start = posTickCount();
    // An earlier read may have brought this frame already; reading first could wait for bytes that
    // are here.
    bool use_pending = link->pending > 0;
    for (;;) {
      if (!use_pending) {
        debugMessage("dlReceive(1) Io--Read begin\n");
        const int read = read_more(link);
        delayReset(link);
        // What came before, a partial frame or frames of a message, was the
        // previous peer's.
        if (new_peer(link)) return DL_BROKEN;
        if (read != POS_OK) {
          link->pending = 0;
          // When a partial or damaged frame came before the failure, that is reported rather than
          // the port's error.
          if (last == CX_NOT_ENOUGH || last == CX_BAD_CHECK) return last;
          return failed_call("dlReceive(1)", read);
        }
      }
      use_pending = false;
      uint16_t consumed = 0;
      last = cxRxFrame(&link->context, link->pending, link->receive_buffer.data(), &consumed);
      drop_front(link, consumed);
      if (last == CX_OK) break;
      if (last == CX_NOT_ENOUGH || last == CX_BAD_CHECK) {
        if (timed_out(start, limit)) return DL_TIMEOUT;
        continue;
      }
      return last;
    }

    if (cxRxAcking(&link->context)) {
      std::array<uint8_t, DL_ACKNAK_BUFFER> ack{};
      const int length = cxRxAcknak(&link->context, DL_ACKNAK_BUFFER, ack.data());
      if (length <= 0) return DL_FAILED;
      delayWait(link, link->control.turnaround_delay);
      debugMessage("dlReceive(1) Io--Write begin\n");
      uint32_t written = 0;
      const int wrote = posIoWrite(link->port, ack.data(), static_cast<uint32_t>(length), &written);
      delayReset(link);
      if (new_peer(link)) return DL_BROKEN;
      if (wrote != POS_OK) {
        posIoControl(link->port, POS_CTL_PURGE_OUTPUT, 0);
        return DL_FAILED;
      }
    }
    if (cxRxEnd(&link->context) == 0) return DL_OK;
  }
}

SCUTILS_Timetag dlLastReceiveTime(dlLink* link) {
  SCUTILS_Timetag time{};
  // A failed call may have written part of the time, so it is set back to its initial value.
  if (posIoControl(link->port, POS_CTL_GET_LAST_RECEIVE_TIME, posIoArgOf(&time)) != POS_OK) time = SCUTILS_Timetag{};
  return time;
}
