/*
 * Runs one connection from opening its port to closing it: the loop in nappMain receives a
 * message, serves it under the framework lock and sends the reply that was built in the transmit
 * buffer. A login carried by the message is judged before its service runs, because the services
 * ask for access rights through the calling task's security record. The settings are read when the
 * link opens, so nappInstall has to run before nappMain. A lost port does not end the loop; it is
 * closed and reopened until the done flag is set.
 */
#include "comms/napp.h"

#include <algorithm>
#include <cstring>

#include "comms/prot.h"
#include "framework/authlog.h"
#include "framework/fwlock.h"
#include "framework/revlk.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"

namespace {

bool is_done(const nappBuffer* buffer) { return PROT_IsDone(buffer->done); }
void pause_unless_done(const nappBuffer* buffer, uint32_t ms) { PROT_PauseUnlessDone(buffer->done, ms); }

// Big-endian: 00 00 01 02 gives 258. The casts come before the shifts because a promoted byte is a
// signed int, and 0x80 shifted by 24 would not fit in it.
uint32_t get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Opens the link with the connection's settings; 1 when the port is open.
int open_link(nappBuffer* buffer) {
  const int opened = nlOpen(&buffer->link, buffer->port_name);
  // The settings follow the open because nlOpen puts its own default in the receive time-out; set
  // earlier, the connection's value would be lost.
  nlSetBaud(&buffer->link, buffer->baud);
  nlSetRxTimeout(&buffer->link, buffer->rx_timeout_ms);
  nlSetLine(&buffer->link, buffer->line);
  return opened;
}

bool port_is_open(nappBuffer* buffer) { return posIoIsOpen(buffer->link.dl.port) != 0; }

// Opens the link, and while that fails closes it and tries again after a
// pause, until the done flag is set.
void open_link_until_done(nappBuffer* buffer) {
  while (!is_done(buffer)) {
    if (open_link(buffer) && port_is_open(buffer)) return;
    nlClose(&buffer->link);
    pause_unless_done(buffer, NAPP_REOPEN_PAUSE_MS);
  }
}

// The header password of a request: accepted or refused by the login log,
// and recorded in the calling task's security record.
void check_password(const nlMessage* request) {
  const uint16_t form = request->flags & NL_FLAG_PASSWORD_MASK;
  // Mask values 0 and 6 both count as no password. The record is cleared then, so a login from an
  // earlier message does not carry over to this one.
  if (form != NL_FLAG_PASSWORD_2 && form != NL_FLAG_PASSWORD_8) {
    REVLK_ClearTaskPassword();
    return;
  }
  const uint8_t* field = request->password.data();
  // The 2-byte form leaves this byte zero, so it always logs in as user 0, with its value in
  // field[6] and field[7].
  const uint16_t user = field[1];
  PasswordField expected{};
  // A user without a stored password skips the comparison and counts as no match, but the attempt
  // is still registered below.
  const bool stored = REVLK_GetUserPassword(user, expected.data()) != 0;
  const int match = stored && REVLK_PasswordFieldsEqual(expected.data(), field) != 0 ? 1 : 0;
  uint32_t locked_out = 0;
  const uint16_t interface = AUTHLOG_getAuthlogIfaceFromCmmId(CommTaskModuleEnum());
  // The login log has the last word: a matching password of a user who is
  // locked out is refused.
  const int accepted = AUTHLOG_registerAuthEvent(interface, AUTHLOG_PROTOCOL_VYN, user, match, field + 2, &locked_out);
  if (accepted == 1) {
    REVLK_setTaskAuthValidFlag(1);
    REVLK_SetEightByteTaskPassword(field);
  } else {
    REVLK_setTaskAuthValidFlag(0);
    REVLK_setTaskLockoutFlag(locked_out);
  }
  REVLK_SetTaskProtocol(0);
  REVLK_SetTaskCommFlag(1);
}

// The password service: reply byte 1 is the result.
uint8_t password_service(const uint8_t* data, int32_t length) {
  // The length test comes first because data[1] is read next. Result 0 covers a short request,
  // missing access and a refused change alike.
  if (length < 2 || !REVLK_ValidTaskPassword(NAPP_ACCESS_SECURITY)) return 0;
  switch (data[1] & NL_FLAG_PASSWORD_MASK) {
    case 2: {
      if (length < 4) return 0;
      uint8_t field[REVLK_PASSWORD_FIELD_SIZE] = {};
      // The two characters go where nlDecodeHeader puts a 2-byte header password, so the stored
      // field and a later login have the same layout.
      field[6] = data[2];
      field[7] = data[3];
      return static_cast<uint8_t>(REVLK_SetUserPassword(0, field));
    }
    case 4:
      // Needs 10 bytes: service, form and the 8-byte field in data[2] to data[9]. The user is byte
      // 1 of that field, hence data[3].
      if (length < 2 + static_cast<int32_t>(REVLK_PASSWORD_FIELD_SIZE)) return 0;
      return static_cast<uint8_t>(REVLK_SetUserPassword(data[3], data + 2));
    case 0: REVLK_Set_Password_Security_Disabled(); return 1;
    default: return 0;
  }
}

}  // namespace

void nappInstall(nappBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                 int32_t line) {
  PROT_StoreSettings(buffer, port_name, unit_id, baud, rx_timeout_ms, line);
}

void nappSetDonePtr(nappBuffer* buffer, std::atomic<int16_t>* done) { PROT_StoreDonePtr(buffer, done); }

SCUTILS_Timetag nappLastReceiveTime(nappBuffer* buffer) { return nlLastReceiveTime(&buffer->link); }

int nappServe(nappBuffer* buffer, const nlMessage* request, nlMessage* reply) {
  check_password(request);

  const uint8_t* data = request->data;
  const int32_t length = request->data_length;
  uint16_t flags = request->flags;
  // On entry data_length is the room for a reply; at the end it becomes the reply's length. The
  // reply must therefore be bound again before each call.
  const int32_t capacity = reply->data_length;
  uint8_t* out = reply->data;
  int32_t reply_length = -1;  // none
  if (length <= 0) return 0;  // no service byte: nothing to serve
  const uint8_t service = data[0];
  {
    switch (service) {
      case NAPP_SERVICE_PROGRAM: {
        uint32_t built = 0;
        // The service byte is not passed to the handler, so both lengths shrink by one; it is
        // added back to the reply's length.
        if (capacity > 1 && pmhHandle(&buffer->handler, request->address_1, static_cast<uint32_t>(length - 1),
                                      request->data + 1, static_cast<uint32_t>(capacity - 1), out + 1, &built))
          reply_length = static_cast<int32_t>(built) + 1;
        break;
      }
      case NAPP_SERVICE_UPGRADE: {
        // Both directions carry the service byte and a 4-byte word before the payload. With n = 10
        // the word is 10 and the reply is 15 bytes. A count of zero or less, or one beyond the
        // room, gives no reply.
        if (length < 5 || capacity < 5) break;
        const int n = UPSERV_upgrade_service(static_cast<uint16_t>(get32(data + 1)), data + 5, capacity - 5, out + 5);
        if (n > 0 && n <= capacity - 5) {
          put32(out + 1, static_cast<uint32_t>(n));
          reply_length = n + 5;
        }
        break;
      }
      case NAPP_SERVICE_TIME_SET:
        // A request too short for its seconds field sets nothing.
        if (length < 5) break;
        if (REVLK_TimesyncAuthorizationRequired() && !REVLK_ValidTaskPassword(NAPP_ACCESS_TIME_SYNC)) break;
        {
          const uint32_t seconds = get32(data + 1);
          // The microseconds are optional: a request of 5 to 8 bytes sets whole seconds, and from
          // 9 bytes data[5] to data[8] are used.
          const uint32_t microseconds = length >= 9 ? get32(data + 5) : 0;
          const SCUTILS_Timetag received = nlLastReceiveTime(&buffer->link);
          TimeSet(seconds, microseconds, &received);
        }
        break;
      case NAPP_SERVICE_WIPE: pmhWipe(&buffer->handler); break;
      case NAPP_SERVICE_PASSWORD:
        if (capacity < 2) break;
        out[1] = password_service(data, length);
        reply_length = 2;
        break;
      case NAPP_SERVICE_CTTP: {
        const int n = capacity > 1 ? CTTP_SERV_Service(data + 1, length - 1, out + 1, capacity - 1) : -1;
        // A positive count is a reply, a negative one a failure and zero means silence. The failed
        // bit is cleared on success because the flags started as a copy of the request's.
        if (n > 0 && n <= capacity - 1) {
          flags &= static_cast<uint16_t>(~NL_FLAG_FAILED);
          reply_length = n + 1;
        } else if (n < 0) {
          flags |= NL_FLAG_FAILED;
          reply_length = 1;
        }
        break;
      }
      default:
        flags |= NL_FLAG_FAILED;
        reply_length = 1;
        break;
    }
  }

  // The service has already run at this point, so the no-reply flag suppresses only the answer,
  // not the effect.
  if (reply_length < 0 || (request->flags & NL_FLAG_NO_REPLY) != 0 || capacity < 1) return 0;
  out[0] = service;
  reply->data_length = reply_length;
  reply->flags = flags & NL_REPLY_FLAG_MASK;
  reply->message_id = request->message_id;
  reply->service_type = request->service_type;
  // The reply mask keeps the password form bits, so nlPut still writes a password field; zeroing
  // it keeps the requester's password from being echoed.
  reply->password.fill(0);
  reply->address_1 = request->address_2;
  reply->address_2 = request->address_1;
  reply->link_destination = request->link_source;
  reply->link_source = static_cast<uint16_t>(buffer->unit_id);
  return 1;
}

int nappServeLocked(nappBuffer* buffer, const nlMessage* request, nlMessage* reply) {
  // Locals are destroyed in reverse order, so the record is released while the lock is still held.
  FrameworkLock lock;
  RevlkRequestRecord record;
  return nappServe(buffer, request, reply);
}

void nappMain(nappBuffer* buffer) {
  pmhFactory(&buffer->handler);
  pmhInstall(&buffer->handler);
  open_link_until_done(buffer);
  pmhReset(&buffer->handler);
  PROT_SetLastRXTimeFncPtr(buffer->port_name, 0);

  nlMessage request;
  nlMessage reply;
  while (!is_done(buffer)) {
    // Bound anew on each pass: nlGet moves the request's data pointer behind the received header,
    // and serving shortens the reply's data_length.
    nlBindMessage(&request, NL_MESSAGE_BUFFER_SIZE, buffer->receive_buffer.data());
    nlBindMessage(&reply, NL_MESSAGE_BUFFER_SIZE, buffer->transmit_buffer.data());
    request.link_destination = static_cast<uint16_t>(buffer->unit_id);
    if (!nlGet(&buffer->link, &request)) {
      // A port that is lost (or shut down) is opened again after a pause
      // rather than failing every receive at once.
      if (buffer->link.last_result == DL_FAILED && !port_is_open(buffer)) {
        nlClose(&buffer->link);
        pause_unless_done(buffer, NAPP_REOPEN_PAUSE_MS);
        open_link_until_done(buffer);
      }
      continue;
    }
    // Other service types are dropped before the password check, so they leave the task's login
    // untouched.
    if (request.service_type != NL_SERVICE_TYPE) continue;
    if (nappServeLocked(buffer, &request, &reply))
      nlPut(&buffer->link, &reply);  // a reply that cannot be sent is dropped
  }
  pmhRemove(&buffer->handler);
  nlClose(&buffer->link);
}
