// The alert service's readers of what a modem, an alarm server or a paging
// terminal answers, on arbitrary bytes: the modem-response reader and the
// TAP exchange read the input through a port that hands it out in pieces
// and then stays silent (the fake tick runs the waits out). Each answers
// one of its codes; a reply text never holds more than its size and ends
// with its newest bytes; interpreting a text ends.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/pos_time.h"
#include "netmods/alert.h"

namespace fuzz {

struct AlertReplyFeed {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};
inline AlertReplyFeed& alert_reply_feed() {
  static AlertReplyFeed feed;
  return feed;
}

inline int alert_reply_read(posIo*, void* buffer, uint32_t length, uint32_t* count) {
  AlertReplyFeed& f = alert_reply_feed();
  *count = 0;
  if (f.at >= f.size) {
    POS_advance_fake_tick(100000);  // silence: the wait ends
    return POS_ERR_TIMEOUT;
  }
  // The first byte of each piece says how long it is.
  const std::size_t piece =
      std::min<std::size_t>({static_cast<std::size_t>(1 + f.data[f.at] % 64), f.size - f.at, std::size_t{length}});
  std::memcpy(buffer, f.data + f.at, piece);
  f.at += piece;
  *count = static_cast<uint32_t>(piece);
  return POS_OK;
}
inline int alert_reply_write(posIo*, const void*, uint32_t length, uint32_t* count) {
  *count = length;
  return POS_OK;
}
inline int alert_reply_control(posIo*, int, posIoArg) { return POS_OK; }

inline void alert_reply_input(const uint8_t* data, std::size_t size) {
  POS_use_fake_tick(true);
  posIo port;
  port.read = alert_reply_read;
  port.write = alert_reply_write;
  port.control = alert_reply_control;
  AlertReplyFeed& f = alert_reply_feed();
  f = AlertReplyFeed{data, size, 0};
  const int modem = WaitForModemCmdResponse(&port, 10000);
  check(modem == 0 || modem == 1 || modem == 9, "the modem reader answered no code of its own");

  f = AlertReplyFeed{data, size, 0};
  AlertRequest r;
  std::snprintf(r.pager_id.data(), r.pager_id.size(), "%s", "123");
  std::snprintf(r.message.data(), r.message.size(), "%s", "page");
  const int page = alertAlphaPager_SendMessage(&port, r);
  check(page == ALERT_SENT || page == ALERT_ERR_FORCED_DISCONNECT || page == ALERT_ERR_PAGING_TIMEOUT ||
            page == ALERT_ERR_CARRIER,
        "the TAP exchange answered no code of its own");

  AlertReplyText<ALERT_PAGER_BUFFER> text;
  text.append(reinterpret_cast<const char*>(data), size);
  check(text.held <= ALERT_PAGER_BUFFER, "a reply text beyond its size");
  if (size >= text.held && text.held > 0)
    check(std::memcmp(text.c_str(), data + size - text.held, text.held) == 0, "a reply text lost its newest bytes");
  std::string copy(reinterpret_cast<const char*>(data), size);
  std::size_t rounds = 0;
  while (alertMdm_InterpretModemResponse(copy.data()) != 9 && rounds <= copy.size()) ++rounds;
  check(rounds <= copy.size(), "interpreting a text did not end");
  std::size_t position = 0;
  const int reply = InterpretTAPResponse(copy.c_str(), &position);
  check(reply == TAP_NONE || position < copy.size(), "a TAP reply found outside the text");
  POS_use_fake_tick(false);
}

}  // namespace fuzz
