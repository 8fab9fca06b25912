/*
 * Turns a link message into framed bytes and back, driven by one table row per device type that
 * tells where length, addresses, data and checks sit. On transmit cxTxBegin splits the message,
 * cxTxFrameBegin builds each frame, cxTxAcknak judges the answer and cxTxEnd steps to the next
 * frame; receive mirrors this, with take_frame parsing for cxRxFrame. The cxContext carries
 * offset, first_frame and frames_remaining between the calls, so it serves one message at a time
 * and the calls must keep their order. Raw messages are copied without framing.
 */
#include "comms/context.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "comms/commtrace.h"
#include "framework/crc.h"

namespace {

// What follows the data of a frame.
enum class Check : uint8_t {
  CrcFrom2,    // CRC-16 over L + 1 bytes from offset 2, low byte first
  Lrc,         // LRC-8 over L + 3 bytes from offset 1
  CrcSyncLrc,  // CRC-16 over L bytes from offset 1; ~sync; ~LRC-8 over L + 3 bytes from offset 1
};

// Where the addresses sit.
enum class Addresses : uint8_t {
  Pair16,       // source 4..5, destination 6..7
  Pair8,        // source 4, destination 5
  Dest8,        // destination 4 (gives both addresses)
  Dest8AtType,  // destination 1, in place of the type byte
};

// Builder and parser read the same row, so a format has to be right only here. data_at, l_extra
// and check must agree: n data bytes of 0x100AC end before offset 10 + n, L is n + 7, and the CRC
// goes to L + 3 = 10 + n.
struct Layout {
  uint32_t type;
  uint8_t data_at;  // offset of the data
  uint8_t l_extra;  // L = data + l_extra
  uint8_t min_l;    // shortest L accepted on receive
  Check check;
  Addresses addresses;
  bool multi;              // control and sequence bytes as 0x100AC, up to 64 frames
  uint8_t prefix;          // message bytes in the header: 1 the control byte, 2 the control byte and a 0 not sent
  bool sync_by_direction;  // sync 0x14 with the direction flag set, 0x27 without
  bool no_pad;
  bool echo_same_addresses;  // a frame from and to the same address is our own
  bool echo_own_source;      // a frame from our own address is our own
  bool zero_lrc_check;       // the first two frames with a zero LRC byte are refused
};

// For the formats whose header holds message byte 0 the shortest L is at
// least the header's own share, so a frame never has fewer than no data
// bytes.
constexpr std::array<Layout, 13> kLayouts = {{
    {CX_DEVICE_100AC, 10, 7, 7, Check::CrcFrom2, Addresses::Pair16, true, 0, false, false, true, false, false},
    {CX_DEVICE_100CD, 10, 7, 7, Check::CrcFrom2, Addresses::Pair16, true, 0, false, false, true, false, false},
    {CX_DEVICE_200F5, 6, 5, 7, Check::CrcSyncLrc, Addresses::Dest8, true, 0, true, false, false, false, false},
    {CX_DEVICE_100B7, 6, 3, 7, Check::CrcFrom2, Addresses::Pair8, false, 0, true, false, false, false, false},
    {CX_DEVICE_100FD, 8, 4, 5, Check::Lrc, Addresses::Pair16, false, 2, true, false, false, true, true},
    {CX_DEVICE_200F2, 5, 4, 4, Check::CrcSyncLrc, Addresses::Dest8, false, 1, true, true, false, false, false},
    {CX_DEVICE_200F7, 5, 4, 4, Check::CrcSyncLrc, Addresses::Dest8, false, 1, true, false, false, false, false},
    {CX_DEVICE_200FC, 5, 4, 4, Check::CrcSyncLrc, Addresses::Dest8, false, 1, true, false, false, false, false},
    {CX_DEVICE_200F3, 5, 1, 1, Check::Lrc, Addresses::Dest8, false, 1, true, true, false, false, false},
    {CX_DEVICE_200F8, 5, 1, 1, Check::Lrc, Addresses::Dest8, false, 1, true, false, false, false, false},
    {CX_DEVICE_200FA, 5, 1, 1, Check::Lrc, Addresses::Dest8, false, 1, true, false, false, false, false},
    {CX_DEVICE_200FE, 5, 1, 1, Check::Lrc, Addresses::Dest8, false, 1, true, false, false, false, false},
    {CX_DEVICE_20100, 4, 0, 0, Check::Lrc, Addresses::Dest8AtType, false, 1, true, false, false, false, false},
}};

// 240 data bytes of 0x100AC give L = 247 and a frame of 252 bytes, pad not counted.
constexpr int kFrameOverhead = 5;  // a frame is L + 5 bytes
constexpr uint8_t kControlDirection = 0x80;
constexpr uint8_t kControlAckNak = 0x40;
constexpr uint8_t kControlAck = 0x20;  // data frame: acknowledge me; ACK/NAK frame: ACK
constexpr uint8_t kSequenceFirst = 0x40;
constexpr uint8_t kSequenceRemaining = 0x3F;
// Clears the low five bits: in group mode 0x0105 and 0x011F match, while 0x0120 belongs to the
// next group.
constexpr uint16_t kGroupMask16 = 0xFFE0;
constexpr uint8_t kGroupMask8 = 0xE0;
constexpr uint8_t kAckNakL = 7;

// Searches by the full type, since a frame carries at most its low byte. The answer points into
// the constant table and stays valid; null means an unsupported type, which callers turn into
// CX_UNKNOWN_DEVICE.
const Layout* layout_of(uint32_t type) {
  for (const Layout& layout : kLayouts) {
    if (layout.type == type) return &layout;
  }
  return nullptr;
}

bool is_raw(const cxMessage* message) { return (message->flags & CX_FLAG_RAW) != 0; }
bool direction_set(const cxMessage* message) { return (message->flags & CX_FLAG_DIRECTION) != 0; }

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

bool matches16(uint16_t own, uint16_t address, bool group) {
  return group ? (own & kGroupMask16) == (address & kGroupMask16) : own == address;
}
bool matches8(uint8_t own, uint8_t address, bool group) {
  return group ? (own & kGroupMask8) == (address & kGroupMask8) : own == address;
}

uint8_t sync_for(const Layout& layout, const cxMessage* message) {
  if (!layout.sync_by_direction) return CX_SYNC;
  return direction_set(message) ? CX_SYNC : CX_SYNC_ALT;
}

// Writes the checks after the data of a frame whose header and data are in
// place.
void put_checks(const Layout& layout, uint8_t* frame, int l) {
  switch (layout.check) {
    // The CRC leaves out sync and type byte: for L = 17 it covers offsets 2..19 and is stored at
    // 20 and 21.
    case Check::CrcFrom2: put16(frame + l + 3, crc16(static_cast<std::size_t>(l) + 1, frame + 2)); break;
    case Check::Lrc: frame[l + 4] = lrc8(static_cast<std::size_t>(l) + 3, frame + 1); break;
    case Check::CrcSyncLrc:
      // The order of these three steps matters: the closing LRC covers offsets 1..L + 3, which
      // takes in the CRC and the inverted sync just written.
      put16(frame + l + 1, crc16(static_cast<std::size_t>(l), frame + 1));
      frame[l + 3] = static_cast<uint8_t>(~frame[0]);
      frame[l + 4] = static_cast<uint8_t>(~lrc8(static_cast<std::size_t>(l) + 3, frame + 1));
      break;
  }
}

// 1 when the checks of a whole received frame hold.
bool checks_hold(const Layout& layout, const uint8_t* frame, int l) {
  switch (layout.check) {
    case Check::CrcFrom2: return get16(frame + l + 3) == crc16(static_cast<std::size_t>(l) + 1, frame + 2);
    case Check::Lrc: return frame[l + 4] == lrc8(static_cast<std::size_t>(l) + 3, frame + 1);
    case Check::CrcSyncLrc:
      // The ~ works on an int, so without the cast the inverted sync would be negative and never
      // equal a received byte.
      return get16(frame + l + 1) == crc16(static_cast<std::size_t>(l), frame + 1) &&
             frame[l + 3] == static_cast<uint8_t>(~frame[0]) &&
             frame[l + 4] == static_cast<uint8_t>(~lrc8(static_cast<std::size_t>(l) + 3, frame + 1));
  }
  return false;
}

// Skips noise up to a sync byte (0x14 or 0x27) that is followed by `type`
// (any byte when `any_type`). Answers the offset of the sync byte, or
// `count` when there is none. A sync byte that is the last byte is kept:
// its type byte has not come yet.
uint16_t find_sync(const uint8_t* bytes, uint16_t count, uint8_t type, bool any_type) {
  for (uint16_t i = 0; i < count; ++i) {
    if (bytes[i] != CX_SYNC && bytes[i] != CX_SYNC_ALT) continue;
    if (i + 1 >= count) return i;
    if (any_type || bytes[i + 1] == type) return i;
  }
  return count;
}

// Builds an ACK/NAK frame (the same layout for every device type) without
// pad bytes.
void build_acknak(uint8_t* frame, uint8_t type, uint8_t control, uint16_t source, uint16_t destination,
                  uint8_t sequence) {
  frame[0] = CX_SYNC;
  frame[1] = type;
  frame[2] = control;
  frame[3] = kAckNakL;
  put16(frame + 4, source);
  put16(frame + 6, destination);
  frame[8] = sequence;
  frame[9] = 0;
  // With L = 7 the usual position L + 3 is offset 10, so cxTxAcknak finds this CRC by the same
  // formula as in a data frame.
  put16(frame + 10, crc16(kAckNakL + 1, frame + 2));
}

int pad_count_of(const cxContext* context, const Layout& layout) { return layout.no_pad ? 0 : context->pad_count; }

// One received frame; `asked_ack` is set when it asked for acknowledgement.
int take_frame(cxContext* context, const Layout& layout, uint16_t count, const uint8_t* received, uint16_t* consumed,
               bool* asked_ack) {
  // Length, addresses, check bytes, sequence and space are tested in that order, and message bytes
  // are stored only after all of them pass.
  cxMessage* message = context->message;
  const bool any_type = layout.addresses == Addresses::Dest8AtType;
  const uint16_t at = find_sync(received, count, static_cast<uint8_t>(layout.type), any_type);
  *consumed = at;
  if (at >= count) {
    debugMessage("DL: RxFrame() - received all noise=%d\n", count);
    return CX_NOT_ENOUGH;
  }
  const uint8_t* frame = received + at;
  const int available = count - at;
  // The length byte is read only once four bytes are present. A partial frame leaves consumed at
  // its sync byte, so the noise ahead is dropped and the frame is parsed again with more input: L
  // = 17 waits for 22 bytes.
  if (available < 4 || available < frame[3] + kFrameOverhead) {
    debugMessage("DL: RxFrame() - received not enough(2a)\n");
    return CX_NOT_ENOUGH;
  }
  const int l = frame[3];
  *consumed = static_cast<uint16_t>(at + l + kFrameOverhead);
  const uint8_t control = frame[2];
  // Taken before the frame is judged, so that cxRxFrame can count a refused frame against the
  // retry limit when its sender asked for an answer.
  if (layout.multi) *asked_ack = (control & kControlAck) != 0;
  // Keeps data_length below from going negative. consumed already covers the frame, so the caller
  // drops it.
  if (l < layout.min_l || l < layout.l_extra) return CX_SEQUENCE;

  // Addresses of the frame.
  uint16_t source = 0;
  uint16_t destination = 0;
  switch (layout.addresses) {
    case Addresses::Pair16:
      source = get16(frame + 4);
      destination = get16(frame + 6);
      break;
    case Addresses::Pair8:
      source = frame[4];
      destination = frame[5];
      break;
    case Addresses::Dest8: source = destination = frame[4]; break;
    case Addresses::Dest8AtType: source = destination = frame[1]; break;
  }
  // Reported as not enough with consumed past the frame, so the data link drops the echo and
  // simply reads on.
  if (layout.echo_same_addresses && source == destination) {
    debugMessage("DL: RxFrame() - I sent this! (2)\n");
    return CX_NOT_ENOUGH;
  }
  if (layout.echo_own_source && source == context->own_address) {
    debugMessage("DL: RxFrame() - I sent this! (1)\n");
    return CX_NOT_ENOUGH;
  }
  const bool group = context->group_mode != 0;
  // Broadcast passes in either width; the 8-bit formats otherwise compare only the low byte of
  // own_address.
  const bool addressed = layout.addresses == Addresses::Pair16
                             ? destination == CX_BROADCAST || matches16(context->own_address, destination, group)
                             : destination == CX_BROADCAST8 || matches8(static_cast<uint8_t>(context->own_address),
                                                                        static_cast<uint8_t>(destination), group);
  if (!addressed) {
    debugMessage("DL: RxFrame() - not addressed to me(2b)\n");
    return CX_NOT_ADDRESSED;
  }

  // The count runs across messages, because cxInstall resets it and cxRxBegin does not. From the
  // third such frame on, a zero byte goes through the ordinary LRC check.
  if (layout.zero_lrc_check && frame[l + 4] == 0 && context->zero_lrc_count < 2) {
    ++context->zero_lrc_count;
    debugMessage("DL: RxFrame() - zero LRC\n");
    return CX_MAX_RETRIES;
  }
  if (!checks_hold(layout, frame, l)) {
    debugMessage(layout.check == Check::Lrc ? "DL: RxFrame() - bad LRC\n" : "DL: RxFrame() - bad CRC\n");
    return CX_BAD_CHECK;
  }

  const bool direction = layout.sync_by_direction ? frame[0] == CX_SYNC : (control & kControlDirection) == 0;
  if (layout.multi) {
    if (control & kControlAckNak) {
      debugMessage("DL: RxFrame() - not data frame\n");
      return CX_NOT_DATA;
    }
    context->ack_wanted = (control & kControlAck) ? 1 : 0;
    const uint8_t sequence = frame[layout.type == CX_DEVICE_200F5 ? 5 : 8];
    const uint16_t first = (sequence & kSequenceFirst) ? 1 : 0;
    // first_frame stays 1 until cxRxEnd, so a message cannot begin with a continuation, nor can a
    // new first frame slip into one under way.
    if (first != context->first_frame) {
      debugMessage("DL: RxFrame() - not first frame\n");
      return CX_SEQUENCE;
    }
    const uint16_t remaining = sequence & kSequenceRemaining;
    // Later frames must count down without a gap: after a first frame with 0x42 come 0x01 and
    // 0x00, as cxRxEnd lowers the expected number each time. A repeated frame is therefore
    // refused.
    if (!first && remaining != context->frames_remaining) {
      debugMessage("DL: RxFrame() - frame out of sequence\n");
      return CX_SEQUENCE;
    }
  } else {
    context->ack_wanted = 0;
  }

  // The message bytes: the header's share, then the data.
  const int data_length = l - layout.l_extra;
  const int total = layout.prefix + data_length;
  if (context->offset + total > context->capacity) {
    debugMessage("DL: RxFrame() - out of data space(2)\n");
    return CX_NO_SPACE;
  }
  uint8_t* out = message->data + context->offset;
  // In these formats the control byte belongs to the message. With prefix 2 a 0 stands in for
  // message byte 1, which transmit leaves out, so the data starts at index 2 on both sides.
  if (layout.prefix >= 1) out[0] = control;
  if (layout.prefix >= 2) out[1] = 0;
  if (data_length > 0) std::memcpy(out + layout.prefix, frame + layout.data_at, static_cast<std::size_t>(data_length));
  context->offset = static_cast<uint16_t>(context->offset + total);

  if (context->first_frame) {
    message->flags =
        static_cast<uint8_t>(direction ? message->flags | CX_FLAG_DIRECTION : message->flags & ~CX_FLAG_DIRECTION);
    message->source = source;
    message->destination = destination;
    const uint8_t sequence = layout.multi ? frame[layout.type == CX_DEVICE_200F5 ? 5 : 8] : 0;
    context->frames_remaining = sequence & kSequenceRemaining;
  }
  // cxRxFrame cleared this before, so an earlier return leaves it 0; set, it makes cxRxAcknak
  // build an ACK and cxRxFrameEnd answer 0.
  context->ack_result = 1;
  return CX_OK;
}

}  // namespace

// Starts the zero-LRC allowance afresh; the data link calls this on opening and for each new
// connection.
void cxInstall(cxContext* context) { context->zero_lrc_count = 0; }

void cxRemove(cxContext*) {}

void cxSetPad(cxContext* context, uint8_t pad_byte, uint8_t pad_count) {
  context->pad_byte = pad_byte;
  context->pad_count = pad_count;
}

void cxSetUseAcks(cxContext* context, int use_acks) { context->use_acks = use_acks ? 1 : 0; }

int cxTxBegin(cxContext* context, cxMessage* message, int retries, int group_mode) {
  if (context == nullptr || message == nullptr) return CX_NO_SPACE;
  context->message = message;
  context->offset = 0;
  context->retries = static_cast<uint16_t>(retries);
  context->group_mode = static_cast<uint16_t>(group_mode);
  context->retry_count = 0;
  context->ack_result = 0;
  const Layout* layout = layout_of(message->device_type);
  if (layout == nullptr) {
    debugMessage("DL: TxBegin() - unknown device type\n");
    return CX_UNKNOWN_DEVICE;
  }
  // An empty message may come without data, a longer one may not, because cxTxFrameBegin copies
  // from the pointer without a test.
  if (message->data == nullptr && message->length > 0) return CX_NO_SPACE;
  context->first_frame = 1;
  if (layout->multi && !is_raw(message)) {
    // Rounds up: 240 bytes give 1 frame, 241 give 2, and 64 * 240 = 15360 bytes is the longest
    // message. An empty message still goes out as one frame.
    const uint16_t count =
        message->length == 0 ? 1 : static_cast<uint16_t>((message->length - 1) / CX_FRAME_DATA_MAX + 1);
    // The sequence byte counts at most 63 frames after the first.
    if (count > CX_FRAMES_MAX) {
      debugMessage("DL: TxFrame() - out of space\n");
      return CX_NO_SPACE;
    }
    context->frame_count = count;
    context->frames_remaining = static_cast<uint16_t>(count - 1);
    // A single-frame message asks for no ACK even with use_acks on; from two frames on, each frame
    // asks.
    context->ack_wanted = (context->use_acks && count >= 2) ? 1 : 0;
  } else {
    context->frame_count = 1;
    context->frames_remaining = 0;
    context->ack_wanted = 0;
  }
  return CX_OK;
}

// Builds the frame at offset and moves offset past its data, so a second call yields the next
// bytes. To repeat a frame, the caller must write the same buffer again.
int cxTxFrameBegin(cxContext* context, uint16_t buffer_size, uint8_t* buffer) {
  cxMessage* message = context->message;
  context->retry_count = 0;
  context->ack_result = 0;
  const Layout* layout = message == nullptr ? nullptr : layout_of(message->device_type);
  if (layout == nullptr) {
    debugMessage("DL: TxFrame() - unknown device type\n");
    return CX_UNKNOWN_DEVICE;
  }
  const int left = message->length - context->offset;
  if (is_raw(message)) {
    if (left > buffer_size) {
      debugMessage("DL: TxFrame() - out of space\n");
      return CX_NO_SPACE;
    }
    if (left > 0) std::memcpy(buffer, message->data + context->offset, static_cast<std::size_t>(left));
    context->offset = message->length;
    return left;
  }

  const int pad = pad_count_of(context, *layout);
  // Data bytes of this frame and the header's share of the message.
  int data_length = 0;
  uint8_t control = 0;
  if (layout->multi) {
    data_length = std::min<int>(CX_FRAME_DATA_MAX, left);
    control = static_cast<uint8_t>((direction_set(message) ? 0 : kControlDirection) |
                                   (context->ack_wanted ? kControlAck : 0));
  } else {
    // With a prefix the control byte is message byte 0 instead of direction and ACK bits. A
    // 10-byte message of 0x100FD sends byte 0 as control, skips byte 1 and carries 8 data bytes,
    // so L = 12.
    if (layout->prefix > 0 && message->length > 0) control = message->data[0];
    data_length = std::max(0, message->length - layout->prefix);
  }
  const int l = data_length + layout->l_extra;
  const int frame_length = l + kFrameOverhead;
  // L has to fit its one byte: with l_extra 1 that allows 254 data bytes. The writes below rely on
  // this size test.
  if (l > 0xFF || pad + frame_length > buffer_size) {
    debugMessage("DL: TxFrame() - out of space\n");
    return CX_NO_SPACE;
  }
  std::memset(buffer, context->pad_byte, static_cast<std::size_t>(pad));
  uint8_t* frame = buffer + pad;
  // Clears the header bytes that no later line sets, such as offset 9 of 0x100AC.
  std::memset(frame, 0, static_cast<std::size_t>(frame_length));
  frame[0] = sync_for(*layout, message);
  frame[1] = static_cast<uint8_t>(layout->type);
  frame[2] = control;
  frame[3] = static_cast<uint8_t>(l);
  switch (layout->addresses) {
    case Addresses::Pair16:
      put16(frame + 4, message->source);
      put16(frame + 6, message->destination);
      break;
    case Addresses::Pair8:
      frame[4] = static_cast<uint8_t>(message->source);
      frame[5] = static_cast<uint8_t>(message->destination);
      break;
    case Addresses::Dest8: frame[4] = static_cast<uint8_t>(message->destination); break;
    case Addresses::Dest8AtType: frame[1] = static_cast<uint8_t>(message->destination); break;
  }
  // An empty message may come without data at all.
  const std::size_t data_at = layout->multi ? context->offset : layout->prefix;
  if (data_length > 0)
    std::memcpy(frame + layout->data_at, message->data + data_at, static_cast<std::size_t>(data_length));
  if (layout->multi) {
    frame[layout->type == CX_DEVICE_200F5 ? 5 : 8] = static_cast<uint8_t>(
        (context->first_frame ? kSequenceFirst : 0) | (context->frames_remaining & kSequenceRemaining));
    context->offset = static_cast<uint16_t>(context->offset + data_length);
  } else {
    context->offset = message->length;
  }
  // Comes last, because the checks cover header, sequence byte and data; the pad stays outside.
  put_checks(*layout, frame, l);
  return pad + frame_length;
}

void cxTxFrame(cxContext*) {}

int cxTxAcking(cxContext* context) {
  if (!context->ack_wanted) context->ack_result = 1;
  return context->ack_wanted;
}

int cxTxAcknak(cxContext* context, const uint8_t* received, uint16_t count, uint16_t* consumed) {
  const cxMessage* message = context->message;
  const bool any_type = message->device_type == CX_DEVICE_20100;
  const uint16_t at = find_sync(received, count, static_cast<uint8_t>(message->device_type), any_type);
  *consumed = at;
  // Not enough yet, or only noise: read on. These do not count as failed
  // acknowledgements; the data link's time-out ends the wait.
  if (at >= count || count - at < 4 || count - at < received[at + 3] + kFrameOverhead) {
    debugMessage("DL: TxAcknak() - received not enough(1)\n");
    return CX_NOT_ENOUGH;
  }
  const uint8_t* frame = received + at;
  const int l = frame[3];
  *consumed = static_cast<uint16_t>(at + l + kFrameOverhead);
  // The first test that fails gives the result. The destination is compared with message->source,
  // because the answer comes back to the sender of the data frame.
  int result = CX_OK;
  if (l < kAckNakL) {
    result = CX_SEQUENCE;
  } else if (!matches16(message->source, get16(frame + 6), context->group_mode != 0)) {
    debugMessage("DL: TxAcknak() - received not addressed to me\n");
    result = CX_NOT_ADDRESSED;
  } else if ((frame[2] & kControlAckNak) == 0) {
    debugMessage("DL: TxAcknak() - received not acknak frame\n");
    result = CX_NOT_ACKNAK;
  } else if (get16(frame + l + 3) != crc16(static_cast<std::size_t>(l) + 1, frame + 2)) {
    debugMessage("DL: TxAcknak() - received bad CRC\n");
    result = CX_BAD_CHECK;
  }
  if (result != CX_OK) {
    // cxTxFrameBegin restarts the count at 0: with retries = 3 the third bad answer becomes
    // CX_MAX_RETRIES, while the first two keep their own code.
    if (++context->retry_count >= context->retries) {
      debugMessage("DL: TxAcknak() - max retries\n");
      return CX_MAX_RETRIES;
    }
    return result;
  }
  // A NAK is a valid answer and also gives CX_OK; ack_result, read through cxTxFrameEnd, tells the
  // two apart.
  context->ack_result = (frame[2] & kControlAck) ? 1 : 0;
  if (!context->ack_result) debugMessage("DL: TxAcknak() - received NAK\n");
  return CX_OK;
}

int cxTxFrameEnd(cxContext* context) { return context->ack_result ? 0 : 1; }

// Sets the header values of the next frame, so it must run exactly once per finished frame. A
// three-frame message answers 1, 1, 0.
int cxTxEnd(cxContext* context) {
  if (context->frames_remaining == 0) return 0;
  context->first_frame = 0;
  --context->frames_remaining;
  return 1;
}

void cxRxBegin(cxContext* context, cxMessage* message, int retries, int group_mode) {
  context->message = message;
  context->offset = 0;
  context->frames_remaining = 0;
  context->first_frame = 1;
  context->frame_count = 0;
  context->retries = static_cast<uint16_t>(retries);
  context->group_mode = static_cast<uint16_t>(group_mode);
  context->retry_count = 0;
  context->ack_wanted = 0;
  context->ack_result = 0;
  // Kept apart because the first frame overwrites message->destination, possibly with a broadcast
  // address, and later frames must still be matched against the receiver's own.
  context->own_address = message->destination;
  // length is the capacity now and becomes the byte count in cxRxEnd, so it must be set again
  // before the next reception. Without data the capacity is 0 and any byte is refused.
  context->capacity = message->data == nullptr ? 0 : message->length;
}

void cxRxFrameBegin(cxContext* context) { context->retry_count = 0; }

int cxRxFrame(cxContext* context, uint16_t count, const uint8_t* received, uint16_t* consumed) {
  cxMessage* message = context->message;
  *consumed = 0;
  context->ack_result = 0;
  // Whatever has arrived counts as the complete frame. frames_remaining stays 0, so cxRxEnd
  // finishes the message after this one piece.
  if (is_raw(message)) {
    if (context->offset + count > context->capacity) {
      debugMessage("DL: RxFrame() - received too much\n");
      return CX_NO_SPACE;
    }
    if (count > 0) std::memcpy(message->data + context->offset, received, count);
    context->offset = static_cast<uint16_t>(context->offset + count);
    *consumed = count;
    context->ack_wanted = 0;
    context->ack_result = 1;
    return CX_OK;
  }
  const Layout* layout = layout_of(message->device_type);
  if (layout == nullptr) {
    debugMessage("DL: RxFrame() - unknown device type\n");
    return CX_UNKNOWN_DEVICE;
  }
  bool asked_ack = false;
  const int result = take_frame(context, *layout, count, received, consumed, &asked_ack);
  // These do not count as retries: more bytes may complete the frame, or a good one may follow the
  // damaged one.
  if (result == CX_OK || result == CX_NOT_ENOUGH || result == CX_BAD_CHECK) return result;
  if (asked_ack && ++context->retry_count >= context->retries) {
    debugMessage("DL: RxFrame() - max retries\n");
    return CX_MAX_RETRIES;
  }
  debugMessage("DL: RxFrame() - bad frame %d\n", result);
  return result;
}

int cxRxAcking(cxContext* context) {
  if (!context->ack_wanted) context->ack_result = 1;
  return context->ack_wanted;
}

// Must run before cxRxEnd, which changes first_frame and frames_remaining: the sequence byte
// repeats that of the frame being answered.
int cxRxAcknak(cxContext* context, uint16_t buffer_size, uint8_t* buffer) {
  const cxMessage* message = context->message;
  const int pad = context->pad_count;
  if (pad + CX_ACKNAK_LENGTH > buffer_size) return CX_NO_SPACE;
  std::memset(buffer, context->pad_byte, static_cast<std::size_t>(pad));
  // The answer travels the other way, so bit 7 is the opposite of the received one: a 0x100AC data
  // frame with the bit clear sets the direction flag, and the flag sets the bit here.
  const uint8_t control = static_cast<uint8_t>((direction_set(message) ? kControlDirection : 0) | kControlAckNak |
                                               (context->ack_result ? kControlAck : 0));
  const uint8_t sequence = static_cast<uint8_t>((context->first_frame ? kSequenceFirst : 0) |
                                                (context->frames_remaining & kSequenceRemaining));
  // The addresses are swapped: the receiver is the source, and the sender named by the first frame
  // is the destination.
  build_acknak(buffer + pad, static_cast<uint8_t>(message->device_type), control, context->own_address, message->source,
               sequence);
  return pad + CX_ACKNAK_LENGTH;
}

int cxRxFrameEnd(cxContext* context) { return context->ack_result ? 0 : 1; }

int cxRxEnd(cxContext* context) {
  if (context->frames_remaining > 0) {
    context->first_frame = 0;
    --context->frames_remaining;
    return 1;
  }
  // Written only at the end, so a reception that breaks off leaves the capacity in length.
  context->message->length = context->offset;
  return 0;
}
