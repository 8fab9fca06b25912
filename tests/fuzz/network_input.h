// The network header and the VYN application's services: an input is one
// received network message (header and application data, as the data link
// delivers it) served on the started meter under the framework lock, as a
// connection serves it: the header password checked, services 0 (program),
// 2 (upgrade), 17 (time set), 18 (wipe), 31 (password), 80 (CTTP) and
// unknown ones. A reply must fit its buffer and answer the request.
#pragma once
#include <algorithm>

#include "comms/napp.h"
#include "framework/authlog.h"
#include "framework/fwlock.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

// The connection whose working buffer the served messages use.
inline nappBuffer& network_connection() {
  static nappBuffer* buffer = [] {
    static nappBuffer b;
    nappInstall(&b, ":7700", MAIN_COMM_UNIT_ID, MAIN_COMM_BAUD, MAIN_COMM_RX_TIMEOUT_MS, MAIN_COMM_LINE);
    return &b;
  }();
  return *buffer;
}

// Serves one message as the connection's loop does; 1 when it is answered.
inline int serve_message(const uint8_t* data, std::size_t size, nlMessage* reply) {
  nappBuffer& connection = network_connection();
  if (size > connection.receive_buffer.size()) return 0;
  nlMessage request;
  nlBindMessage(&request, NL_MESSAGE_BUFFER_SIZE, connection.receive_buffer.data());
  std::copy_n(data, size, connection.receive_buffer.begin());
  if (nlDecodeHeader(&request, request.buffer, static_cast<uint32_t>(size)) == 0) return 0;
  check(request.data >= request.buffer && request.data_length >= 0 &&
            request.data + request.data_length <= request.buffer + size,
        "application data outside the message");
  if (request.service_type != NL_SERVICE_TYPE) return 0;
  nlBindMessage(reply, NL_MESSAGE_BUFFER_SIZE, connection.transmit_buffer.data());
  const int32_t capacity = reply->data_length;
  int send = 0;
  {
    FrameworkLock lock;
    send = nappServe(&connection, &request, reply);
  }
  if (send) {
    check(reply->data_length >= 1 && reply->data_length <= capacity, "a reply that does not fit its buffer");
    check(reply->message_id == request.message_id, "a reply with another message id");
    check(reply->data[0] == request.data[0], "a reply to another service");
    check((reply->flags & ~NL_REPLY_FLAG_MASK) == 0, "reply flags bit 0 or bits 8 to 15 set");
  }
  return send;
}

inline void network_input(const uint8_t* data, std::size_t size) {
  nlMessage reply;
  serve_message(data, size, &reply);
  // Security changes are configuration, not a fault: the next input starts
  // without password or advanced security or lockouts, as the meter does after
  // start-up.
  FrameworkLock lock;
  REVLK_Set_Password_Security_Disabled();
  SOP_set_security_phase_2_enabled_state(0);
  AUTHLOG_resetSessionData();
}

}  // namespace fuzz
