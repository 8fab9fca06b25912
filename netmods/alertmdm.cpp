// The alert service's modem dialogue (Hayes commands), the alarm-server
// message, the ASCII alert and the numeric page. Runs in the comm task of
// the alert's port, inside the dialling application; every wait polls the
// millisecond tick with the port's read time-out between polls.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "host/pos_time.h"
#include "netmods/alert.h"

namespace {

constexpr uint32_t kBufferBytes = 512;
constexpr uint32_t kPortTimeoutMs = 750;
// A flush ends with a read that brings nothing, so this short time-out replaces the normal 750 ms
// while flushing.
constexpr uint32_t kFlushReadTimeoutMs = 20;
constexpr uint32_t kErrorPauseMs = 25;

struct ModemResponse {
  const char* text;
  int code;
};
// The order counts, because the search takes the first row found anywhere in the text. NO CARRIER
// must stand before CARRIER, which it contains, or a lost line would be read as code 5.
constexpr std::array<ModemResponse, 9> ModemResponses = {{{"OK", 0},
                                                          {"ERROR", 1},
                                                          {"CONNECT", 2},
                                                          {"NO CARRIER", 3},
                                                          {"NO DIALTONE", 4},
                                                          {"CARRIER", 5},
                                                          {"BUSY", 6},
                                                          {"RING", 7},
                                                          {"ACK", 8}}};
constexpr int kNoResponse = 9;

// A time-out counts as a good read, because bytes that arrived before it are still delivered in
// the count.
bool read_ok(int result) { return result == POS_OK || result == POS_ERR_TIMEOUT; }

// One read of what the port has, appended to `text`; false on a port error.
template <std::size_t N>
bool read_into(posIo* port, AlertReplyText<N>& text, uint32_t* count) {
  std::array<char, N> chunk{};
  uint32_t n = 0;
  const int result = posIoRead(port, chunk.data(), static_cast<uint32_t>(chunk.size()), &n);
  *count = read_ok(result) ? std::min<uint32_t>(n, static_cast<uint32_t>(chunk.size())) : 0;
  if (*count > 0) text.append(chunk.data(), *count);
  return read_ok(result);
}

// Control characters become blanks: the alarm server's TAB fields and CR
// LF framing stay whole whatever the texts hold.
void blank_controls(const char* in, char* out, std::size_t size) {
  std::size_t k = 0;
  // The cast to unsigned keeps bytes from 0x80 up: as negative chars they would fall below 0x20
  // and be blanked. "Low", TAB, "flow" becomes "Low flow". The test k + 1 < size leaves room for
  // the NUL.
  for (; in[k] != '\0' && k + 1 < size; ++k) out[k] = static_cast<unsigned char>(in[k]) < 0x20 ? ' ' : in[k];
  out[k] = '\0';
}

void wake_line(posIo* port) {
  for (int k = 0; k < 5; ++k) {
    alertMdm_Write(port, "\r");
    posTickSleep(100);
  }
}

}  // namespace

// Answers 1 with the port set up, or 0 with the port already destroyed, so the caller has nothing
// to close after a 0.
int alertMdm_OpenSerialPort(alertDialRecord* r) {
  if (posIoCreateCommPort(&r->port, r->port_name) != POS_OK) {
    posIoDestroyCommPort(&r->port);
    return 0;
  }
  posIo* port = &r->port;
  posIoFraming framing{};
  // The current framing is read first, so that only its code field changes when it is written
  // back.
  posIoControl(port, POS_CTL_GET_FRAMING, posIoArgOf(&framing));
  framing.code = static_cast<uint32_t>(r->line);
  posIoControl(port, POS_CTL_SET_RX_BUFFER_SIZE, kBufferBytes);
  posIoControl(port, POS_CTL_SET_TX_BUFFER_SIZE, kBufferBytes);
  posIoControl(port, POS_CTL_PURGE_OUTPUT, 0);
  posIoControl(port, POS_CTL_PURGE_INPUT, 0);
  posIoControl(port, POS_CTL_SET_FRAMING, posIoArgOf(&framing));
  posIoControl(port, POS_CTL_SET_READ_TIMEOUT, kPortTimeoutMs);
  posIoControl(port, POS_CTL_SET_WRITE_TIMEOUT, kPortTimeoutMs);
  // The default of 9600 also keeps the division below from dividing by zero.
  const int32_t baud = r->baud > 0 ? r->baud : 9600;
  // 10000 / baud is the time of one ten-bit character in milliseconds, with a floor of 5: 300 baud
  // gives 33, 1200 gives 8, and 9600 gives 1, raised to 5.
  posIoControl(port, POS_CTL_SET_INTERBYTE_TIMEOUT, std::max<int32_t>(10000 / baud, 5));
  posIoControl(port, POS_CTL_SET_BAUD, static_cast<posIoArg>(baud));
  return 1;
}

void alertMdm_CloseSerialPort(posIo* port) {
  posIoClose(port);
  posIoDestroyCommPort(port);
}

// A write may take only part of the data, so the loop goes on from the bytes sent so far. The
// stall clock restarts whenever a byte moves: a long text on a slow line may take more than 10 s
// in all, but not 10 s without progress.
int alertMdm_WriteBytes(posIo* port, const char* data, std::size_t length) {
  std::size_t sent = 0;
  uint32_t last_progress = posTickCount();
  while (sent < length) {
    uint32_t n = 0;
    const int result = posIoWrite(port, data + sent, static_cast<uint32_t>(length - sent), &n);
    if (result != POS_OK && result != POS_ERR_TIMEOUT && result != POS_ERR_EOF) return -2;
    if (n > 0) {
      sent += std::min<std::size_t>(n, length - sent);
      last_progress = posTickCount();
    } else if (alert_ElapsedTimeInMilliseconds(last_progress) >= ALERT_WRITE_STALL_MS) {
      return -2;  // the port takes no byte
    }
  }
  return 0;
}

int alertMdm_Write(posIo* port, const char* text) { return alertMdm_WriteBytes(port, text, std::strlen(text)); }

void alertMdm_FlushRXBuffer(posIo* port) {
  // Preset so that a usable time-out is put back at the end even if the query leaves it unfilled.
  uint32_t timeout = kPortTimeoutMs;
  posIoControl(port, POS_CTL_GET_READ_TIMEOUT, posIoArgOf(&timeout));
  posIoControl(port, POS_CTL_SET_READ_TIMEOUT, kFlushReadTimeoutMs);
  for (;;) {
    std::array<char, 20> discard{};
    uint32_t n = 0;
    const int result = posIoRead(port, discard.data(), static_cast<uint32_t>(discard.size()), &n);
    if (result != POS_OK || n == 0) break;
  }
  posIoControl(port, POS_CTL_SET_READ_TIMEOUT, timeout);
}

void alertMdm_FlushWriteBuffer(posIo* port) { posIoControl(port, POS_CTL_PURGE_OUTPUT, 0); }

// Overwriting the first character lets callers loop over one buffer without finding the same
// response again. "NO CARRIER" answers 3 and becomes "~O CARRIER", which answers 5 on the next
// call, and then 9.
int alertMdm_InterpretModemResponse(char* text) {
  for (const ModemResponse& r : ModemResponses)
    if (char* found = std::strstr(text, r.text); found != nullptr) {
      *found = '~';
      return r.code;
    }
  return kNoResponse;
}

// Only OK and ERROR end the wait; other responses, such as RING, are struck out and passed over.
// The text is kept between reads, so an "O" and a "K" arriving separately still match. The limit
// is tested between reads, so the wait can overrun by the length of one read.
int WaitForModemCmdResponse(posIo* port, uint32_t timeout_ms) {
  AlertReplyText<ALERT_MODEM_BUFFER> text;
  const uint32_t start = posTickCount();
  while (alert_ElapsedTimeInMilliseconds(start) < timeout_ms) {
    uint32_t n = 0;
    if (!read_into(port, text, &n)) {
      posTickSleep(kErrorPauseMs);
      continue;
    }
    if (n == 0) continue;
    // Every response the read brought is looked at, not only the first.
    for (int code = alertMdm_InterpretModemResponse(text.c_str()); code != kNoResponse;
         code = alertMdm_InterpretModemResponse(text.c_str()))
      if (code == 0 || code == 1) return code;
  }
  return kNoResponse;
}

bool WaitForOK(posIo* port, uint32_t timeout_ms) { return WaitForModemCmdResponse(port, timeout_ms) == 0; }

// Answers 0 or the error of the last try; with no tries at all it is ALERT_ERR_ATZ. Write results
// are ignored, since a command that did not go out shows up as a missing OK.
int alertMdm_InitModem(alertDialRecord* r, const char* command, int tries) {
  posIo* port = &r->port;
  // Drops old replies, so that a leftover OK is not taken as the answer to the reset.
  alertMdm_FlushRXBuffer(port);
  std::array<char, ALERT_MODEM_COMMAND_SIZE + 4> user{};
  // "AT" is added only when the command does not contain it: "S0=0" and "ATS0=0" both go out as
  // "ATS0=0" and CR.
  if (command != nullptr && command[0] != '\0')
    std::snprintf(user.data(), user.size(), std::strstr(command, "AT") != nullptr ? "%s\r" : "AT%s\r", command);
  int result = ALERT_ERR_ATZ;
  for (int k = 0; k < tries; ++k) {
    result = ALERT_ERR_ATZ;
    alertMdm_Write(port, "ATZ0\r");
    // Without an OK the user command is not sent in this try; the next try starts again with the
    // reset.
    if (!WaitForOK(port, 10000)) continue;
    result = 0;
    if (user[0] == '\0') return 0;
    alertMdm_Write(port, user.data());
    const int answer = WaitForModemCmdResponse(port, 4000);
    if (answer == 0) return 0;
    // Keeps apart a modem that answered ERROR and one that gave neither OK nor ERROR within 4 s.
    result = answer == 1 ? ALERT_ERR_USER_INIT : ALERT_ERR_USER_INIT_SILENT;
  }
  return result;
}

// Answers 0 once connected, else an error code. For a numeric page 0 only means that the dial
// string was written and the minute has passed, as no reply is read.
int alertMdm_DialModem(alertDialRecord* r, const char* dial, uint8_t type) {
  posIo* port = &r->port;
  // A destination of up to 50 characters with "ATDT", CR and the NUL takes 56 of the 59 bytes.
  std::array<char, ALERT_DESTINATION_SIZE + 8> command{};
  const bool own = std::strstr(dial, "ATDT") != nullptr || std::strstr(dial, "ATDP") != nullptr;
  std::snprintf(command.data(), command.size(), own ? "%s\r" : "ATDT%s\r", dial);
  alertMdm_FlushWriteBuffer(port);
  alertMdm_FlushRXBuffer(port);
  alertMdm_Write(port, "\r");
  // The result is ignored; this only gives the modem half a second to answer the bare CR, so that
  // its OK is read before dialling.
  WaitForOK(port, 500);
  alertMdm_Write(port, command.data());
  if (type == ALERT_TYPE_NUMERIC_PAGER) {
    posTickSleep(60000);  // the pager takes the digits of the dial string
    return 0;
  }
  AlertReplyText<ALERT_MODEM_BUFFER> text;
  const uint32_t start = posTickCount();
  while (alert_ElapsedTimeInMilliseconds(start) < 80000) {
    uint32_t n = 0;
    // Unlike the command wait, a port error ends the call at once instead of being retried.
    if (!read_into(port, text, &n)) return ALERT_ERR_READ;
    if (n == 0) continue;
    for (int code = alertMdm_InterpretModemResponse(text.c_str()); code != kNoResponse;
         code = alertMdm_InterpretModemResponse(text.c_str())) {
      switch (code) {
        case 2: return 0;
        case 3: return ALERT_ERR_CARRIER;
        case 4: return ALERT_ERR_NO_DIALTONE;
        case 6: return ALERT_ERR_BUSY;
        // OK, ERROR, CARRIER, RING and ACK do not decide the call, so the wait goes on to the next
        // response or to the 80 s limit.
        default: break;
      }
    }
  }
  return ALERT_ERR_NO_CONNECT;
}

int alertMdm_HangupModem(alertDialRecord* r) {
  posIo* port = &r->port;
  // The Hayes escape needs silence before and after "+++", and no CR behind it; otherwise the
  // modem takes the characters as data.
  posTickSleep(1500);
  alertMdm_Write(port, "+++");
  posTickSleep(1500);
  if (!WaitForOK(port, 4000)) return 1;  // taken as on-hook
  alertMdm_Write(port, "ATH\r");
  return WaitForOK(port, 10000) ? 1 : 0;
}

// Answers 1 for success and 0 for failure, the reverse of alertMdm_InitModem, where 0 is success.
int alertMdm_RestoreModemSettings(alertDialRecord* r) {
  alertMdm_Write(&r->port, "ATZ0\r");
  return WaitForOK(&r->port, 10000) ? 1 : 0;
}

// Fields are parted by TABs, and the time goes out as plain seconds, for example ALARM, TAB,
// "Site", TAB, 1700000000, TAB, 5, TAB, "Low flow". `size` must not be 0, because the answer is
// limited to size - 1, the characters really stored when the text is cut.
std::size_t alertVelorin_BuildMessage(const AlertRequest& request, char* out, std::size_t size) {
  std::array<char, ALERT_LOCATION_SIZE> location{};
  std::array<char, ALERT_MESSAGE_SIZE> message{};
  blank_controls(request.location.data(), location.data(), location.size());
  blank_controls(request.message.data(), message.data(), message.size());
  const int n =
      std::snprintf(out, size, "%s\t%s\t%ld\t%d\t%s\r\nEND\r\n", "\rBEGIN\r\nALARM", location.data(),
                    static_cast<long>(request.trigger_time), static_cast<int>(request.priority), message.data());
  return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), size - 1);
}

int alertVelorin_SendMessage(posIo* port, const AlertRequest& request) {
  // The longest request gives fewer than 220 characters, so the text is not cut here.
  std::array<char, 256> text{};
  alertVelorin_BuildMessage(request, text.data(), text.size());
  wake_line(port);
  // Kept across the attempts, so a late ACK to an earlier copy still ends the sending. Five
  // attempts of 6 s each give about 30 s before ALERT_ERR_NO_ACK.
  AlertReplyText<ALERT_SERVER_BUFFER> replies;
  for (int attempt = 0; attempt < 5; ++attempt) {
    alertMdm_Write(port, text.data());
    const uint32_t start = posTickCount();
    while (alert_ElapsedTimeInMilliseconds(start) < 6000) {
      uint32_t n = 0;
      if (!read_into(port, replies, &n)) {
        posTickSleep(kErrorPauseMs);
        continue;
      }
      if (n == 0) continue;
      // ACK is tested first: a server that acknowledges and then hangs up counts as success, even
      // when both texts are in the buffer.
      if (std::strstr(replies.c_str(), "ACK") != nullptr) return 0;
      if (std::strstr(replies.c_str(), "NO CARRIER") != nullptr) return ALERT_ERR_CARRIER;
    }
  }
  return ALERT_ERR_NO_ACK;
}

// No reply is awaited and no result is returned, so the caller can't learn from here whether the
// text arrived.
void alertAscii_SendMessage(posIo* port, const AlertRequest& request) {
  std::array<char, 50> time{};
  alert_ConvertTriggerTime(request.trigger_time, time.data(), 49);
  std::array<char, 320> text{};
  std::snprintf(text.data(), text.size(), "ALERT MESSAGE: %s%sFROM: %s%sTIME: %s%sPRIORITY %d%s",
                request.message.data(), "\r\n", request.location.data(), "\r\n", time.data(), "\r\n",
                static_cast<int>(request.priority), "\r\n");
  wake_line(port);
  alertMdm_Write(port, text.data());
}
