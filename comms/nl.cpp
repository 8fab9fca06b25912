/*
 * Converts between an nlMessage and the bytes that the data link carries, working inside the
 * message's own buffer. nlOpen resets the link's time-out, counters and last result, so the baud,
 * time-out and line setters come after it. A message is bound with nlBindMessage before use: nlGet
 * then fills the buffer from its start and nlDecodeHeader points the data behind the header, while
 * nlPut puts a header into the free room in front of the data. Because receiving moves the data
 * pointer, a received message must be bound again before it is sent.
 */
#include "comms/nl.h"

#include <cstring>

#include "comms/bbuf.h"

namespace {

// Called for receives only, so a failed send changes no failure counter.
void count_failure(nlStatistics* statistics, int result) {
  switch (result) {
    case DL_BROKEN: ++statistics->broken; break;
    case CX_NOT_ENOUGH:
    case CX_MAX_RETRIES: ++statistics->noise; break;
    case CX_BAD_CHECK: ++statistics->bad_checksum; break;
    case CX_SEQUENCE:
    case CX_NOT_DATA:
    case CX_NOT_ACKNAK:
    case CX_UNKNOWN_DEVICE: ++statistics->bad_frames; break;
    case DL_FAILED: ++statistics->port_failures; break;
    default:  // time-outs and the other results are not counted
      break;
  }
}

// Shared by decoding and encoding so that both agree on the header's size. With both mask bits set
// the answer is 0, as with none.
uint32_t password_size(uint16_t flags) {
  switch (flags & NL_FLAG_PASSWORD_MASK) {
    case NL_FLAG_PASSWORD_2: return 2;
    case NL_FLAG_PASSWORD_8: return NL_PASSWORD_SIZE;
    default: return 0;
  }
}

}  // namespace

int nlOpen(nlLink* link, const char* port_name) {
  const int opened = dlOpenWithName(&link->dl, port_name);
  dlControl control;
  // The control block is read, changed and written back so that the fields not named here keep
  // their values.
  dlGetControl(&link->dl, &control);
  control.group_mode = 0;
  control.timeout_characters = 2;
  control.timeout_base = NL_DEFAULT_TIMEOUT_BASE;
  dlSetControl(&link->dl, &control);
  link->statistics = nlStatistics{};
  link->last_result = 0;
  return opened;
}

void nlClose(nlLink* link) { dlClose(&link->dl); }

int nlSetBaud(nlLink* link, int32_t baud) {
  return posIoControl(link->dl.port, POS_CTL_SET_BAUD, static_cast<posIoArg>(baud)) == POS_OK ? 1 : 0;
}

void nlSetRxTimeout(nlLink* link, int32_t milliseconds) {
  dlControl control;
  dlGetControl(&link->dl, &control);
  control.timeout_base = milliseconds;
  dlSetControl(&link->dl, &control);
}

void nlSetLine(nlLink* link, int32_t code) {
  posIoFraming framing{0, 0};
  // The current framing is read first because only its code is to change.
  posIoControl(link->dl.port, POS_CTL_GET_FRAMING, posIoArgOf(&framing));
  framing.code = static_cast<uint32_t>(code);
  posIoControl(link->dl.port, POS_CTL_SET_FRAMING, posIoArgOf(&framing));
}

SCUTILS_Timetag nlLastReceiveTime(nlLink* link) { return dlLastReceiveTime(&link->dl); }

void nlBindMessage(nlMessage* message, uint16_t size, uint8_t* buffer) {
  message->buffer_size = size;
  message->buffer = buffer;
  // A buffer smaller than the header room gets capacity 0 instead of a negative one: size 4352
  // gives 4320 bytes of data room, size 20 gives none, with data at the buffer's end.
  const uint16_t room = size > NL_HEADER_ROOM ? NL_HEADER_ROOM : size;
  message->data = buffer == nullptr ? nullptr : buffer + room;
  message->data_length = static_cast<int32_t>(size - room);
}

// Fields are collected in locals and stored only after the last check, so a header that fails
// leaves the message unchanged.
uint32_t nlDecodeHeader(nlMessage* message, uint8_t* bytes, uint32_t length) {
  cbuf cb;
  if (!cbufOpen(&cb, length, bytes)) return 0;
  uint32_t total = 0;
  uint16_t id = 0;
  uint16_t flags = 0;
  uint32_t address_1 = 0;
  uint32_t address_2 = 0;
  if (!cbufGetXLong(&cb, &total) || !cbufGetShort(&cb, &id) || !cbufGetXShort(&cb, &flags) ||
      !cbufGetLong(&cb, &address_1) || !cbufGetLong(&cb, &address_2))
    return 0;
  std::array<uint8_t, NL_PASSWORD_SIZE> password{};
  const uint32_t password_bytes = password_size(flags);
  // A 2-byte password sits in the last two bytes of a zero field (user 0).
  if (password_bytes > 0 && !cbufGetN(&cb, password_bytes, password.data() + NL_PASSWORD_SIZE - password_bytes))
    return 0;
  uint8_t service_type = 0;
  if (!cbufGetChar(&cb, &service_type)) return 0;
  // With a 2-byte total, 1-byte flags and no password the header is 2 + 2 + 1 + 4 + 4 + 1 = 14
  // bytes, so a message without data must have total 14.
  const uint32_t header_length = cbufPos(&cb);
  // The header must describe exactly the bytes that arrived.
  if (total != length || total < header_length) return 0;

  message->message_id = id;
  message->flags = flags;
  message->address_1 = address_1;
  message->address_2 = address_2;
  message->password = password;
  message->service_type = service_type;
  // The data is not copied; it stays valid only until the buffer is filled again.
  message->data = bytes + header_length;
  message->data_length = static_cast<int32_t>(total - header_length);
  return header_length;
}

int nlGet(nlLink* link, nlMessage* message) {
  cxMessage frame_message;
  frame_message.flags = 0;
  frame_message.device_type = NL_DEVICE_TYPE;
  frame_message.destination = message->link_destination;
  frame_message.source = 0;
  frame_message.data = message->buffer;
  frame_message.length = message->buffer_size;
  const int result = dlReceive(&link->dl, &frame_message);
  // Kept for successes too, so nappMain can tell a failed port from a time-out after nlGet answers
  // 0.
  link->last_result = result;
  if (result != DL_OK) {
    count_failure(&link->statistics, result);
    return 0;
  }
  message->link_source = frame_message.source;
  // A header that does not decode also answers 0, but last_result stays DL_OK and no counter
  // changes.
  if (nlDecodeHeader(message, message->buffer, frame_message.length) == 0) return 0;
  ++link->statistics.received;
  return 1;
}

int nlPut(nlLink* link, nlMessage* message) {
  if (message->buffer == nullptr || message->buffer_size < NL_HEADER_ROOM || message->data_length < 0 ||
      message->data_length > message->buffer_size - NL_HEADER_ROOM)
    return 0;
  // The header goes first into the start of the buffer, then moves up so
  // that it ends where the data begins.
  std::array<uint8_t, NL_HEADER_ROOM> header{};
  // The longest header is 4 + 2 + 2 + 4 + 4 + 8 + 1 = 25 bytes, so it fits in the 32 bytes of
  // room.
  cbuf cb;
  cbufOpen(&cb, NL_HEADER_ROOM, header.data());
  const uint32_t password_bytes = password_size(message->flags);
  // The data length only holds the place of the total, which is known once the header's own length
  // is.
  bool ok = cbufPutXLong(&cb, static_cast<uint32_t>(message->data_length)) && cbufPutShort(&cb, message->message_id) &&
            cbufPutXShort(&cb, message->flags) && cbufPutLong(&cb, message->address_1) &&
            cbufPutLong(&cb, message->address_2) &&
            (password_bytes == 0 ||
             cbufPutN(&cb, password_bytes, message->password.data() + NL_PASSWORD_SIZE - password_bytes)) &&
            cbufPutChar(&cb, message->service_type);
  if (!ok) return 0;
  const uint32_t header_length = cbufPos(&cb);
  const uint32_t total = header_length + static_cast<uint32_t>(message->data_length);
  // Both lengths are below 0x8000, so the XLong takes two bytes either way.
  header[0] = static_cast<uint8_t>(total >> 8);
  header[1] = static_cast<uint8_t>(total);
  // For 10 data bytes and a 14-byte header the total is 24, stored as 00 18, and the frame starts
  // 18 bytes into the buffer, directly in front of the data at 32.
  uint8_t* start = message->buffer + NL_HEADER_ROOM - header_length;
  std::memcpy(start, header.data(), header_length);

  cxMessage frame_message;
  // Unit id 9999 still sends without the direction flag; 10000 is the first to set it.
  frame_message.flags = message->link_source > NL_DIRECTION_UNIT_ID ? CX_FLAG_DIRECTION : 0;
  frame_message.device_type = NL_DEVICE_TYPE;
  frame_message.source = message->link_source;
  frame_message.destination = message->link_destination;
  frame_message.data = start;
  frame_message.length = static_cast<uint16_t>(total);
  if (dlTransmit(&link->dl, &frame_message) != DL_OK) return 0;
  ++link->statistics.sent;
  return 1;
}
