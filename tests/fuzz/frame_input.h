// The frame layer, for device type 0x100AC and every other device type:
// bytes arriving in chunks of any size through the in-memory channel into
// frame reception (the data link gathers them), with group addressing, raw
// messages and acknowledgements; and a message of the input's bytes cut into
// frames, which a receiver of the same type must take back whole, ACK/NAK
// frames included.
//
// Input: device type (index), switches (bit 0 group mode, bit 1 raw, bit 2
// acknowledgements, bit 3 direction), own address (2 bytes), then the
// received bytes as chunks {size; bytes} up to a zero size, then the bytes
// of the message to send.
#pragma once
#include <algorithm>
#include <array>

#include "comms/context.h"
#include "comms/dlkvt.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline constexpr std::array<uint32_t, 13> kDeviceTypes = {
    CX_DEVICE_100AC, CX_DEVICE_100CD, CX_DEVICE_200F5, CX_DEVICE_100B7, CX_DEVICE_100FD,
    CX_DEVICE_200F2, CX_DEVICE_200F7, CX_DEVICE_200FC, CX_DEVICE_200F3, CX_DEVICE_200F8,
    CX_DEVICE_200FA, CX_DEVICE_200FE, CX_DEVICE_20100};

inline constexpr std::size_t kMessageCapacity = 4320;

// Message bytes that travel in the header of a single-frame format: the
// control byte (1), or the control byte and a byte sent as 0 (2).
inline std::size_t header_share(uint32_t type) {
  switch (type) {
    case CX_DEVICE_100FD: return 2;
    case CX_DEVICE_200F2:
    case CX_DEVICE_200F7:
    case CX_DEVICE_200FC:
    case CX_DEVICE_200F3:
    case CX_DEVICE_200F8:
    case CX_DEVICE_200FA:
    case CX_DEVICE_200FE:
    case CX_DEVICE_20100: return 1;
    default: return 0;
  }
}

// The shortest length byte a receiver takes: a shorter message makes a
// frame that its own format refuses.
inline int shortest_length(uint32_t type) {
  switch (type) {
    case CX_DEVICE_100AC:
    case CX_DEVICE_100CD:
    case CX_DEVICE_100B7:
    case CX_DEVICE_200F5: return 7;
    case CX_DEVICE_100FD: return 5;
    default: return 0;
  }
}

inline bool is_multi_frame(uint32_t type) {
  return type == CX_DEVICE_100AC || type == CX_DEVICE_100CD || type == CX_DEVICE_200F5;
}

// The length byte of a frame built with its pad bytes ahead.
inline int frame_length_byte(const uint8_t* frame, int length) {
  int at = 0;
  while (at < length && frame[at] != CX_SYNC && frame[at] != CX_SYNC_ALT) ++at;
  return at + 3 < length ? frame[at + 3] : 0;
}

// Receives from chunks through the data link until the client has gone.
inline void receive_chunks(uint32_t type, uint8_t switches, uint16_t own, std::deque<memch::Step> chunks) {
  memch::MemoryChannel channel;
  channel.add_client(memch::Client{std::move(chunks), false});
  dlLink link;
  check(dlOpenWithName(&link, ":1") == 1, "the link does not open on the memory channel");
  dlControl control;
  dlGetControl(&link, &control);
  control.group_mode = (switches & 1) ? 1 : 0;
  control.use_acks = (switches & 4) ? 1 : 0;
  dlSetControl(&link, &control);
  std::array<uint8_t, kMessageCapacity> buffer{};
  for (int i = 0; i < 64 && channel.clients_served() == 1 && !channel.down(); ++i) {
    cxMessage message;
    message.flags = (switches & 2) ? CX_FLAG_RAW : 0;
    message.device_type = type;
    message.destination = own;
    message.length = static_cast<uint16_t>(buffer.size());
    message.data = buffer.data();
    const int result = dlReceive(&link, &message);
    check(link.pending <= DL_BUFFER_SIZE, "more bytes pending than the receive buffer holds");
    check(result <= 0 && result >= -16, "a receive result outside the link's codes");
    if (result == DL_OK) check(message.length <= buffer.size(), "a message longer than its buffer");
  }
  dlClose(&link);
}

// Cuts the message into frames and gives them to a receiver of the same
// type, answering each acknowledgement the sender asks for with the
// receiver's ACK: the receiver must rebuild the message.
inline void round_trip(uint32_t type, uint8_t switches, uint16_t own, const Bytes& payload) {
  const bool raw = (switches & 2) != 0;
  const bool eight_bit = type != CX_DEVICE_100AC && type != CX_DEVICE_100CD && type != CX_DEVICE_100FD;
  const uint16_t destination = eight_bit ? static_cast<uint16_t>(own & 0xFF) : own;
  const uint16_t source = static_cast<uint16_t>(destination ^ (eight_bit ? 0x5A : 0x5A5A));
  Bytes data = payload;
  cxMessage sent;
  sent.flags = static_cast<uint8_t>((raw ? CX_FLAG_RAW : 0) | ((switches & 8) ? CX_FLAG_DIRECTION : 0));
  sent.device_type = type;
  sent.source = source;
  sent.destination = destination;
  sent.length = static_cast<uint16_t>(data.size());
  sent.data = data.data();
  cxContext sender;
  cxSetUseAcks(&sender, (switches & 4) ? 1 : 0);
  if (cxTxBegin(&sender, &sent, 3, 0) != CX_OK) return;

  std::array<uint8_t, kMessageCapacity> buffer{};
  cxMessage got;
  got.device_type = type;
  got.flags = raw ? CX_FLAG_RAW : 0;
  got.destination = destination;
  got.length = static_cast<uint16_t>(buffer.size());
  got.data = buffer.data();
  cxContext receiver;
  cxInstall(&receiver);
  cxRxBegin(&receiver, &got, 3, (switches & 1) ? 1 : 0);
  for (;;) {
    std::array<uint8_t, DL_BUFFER_SIZE> frame{};
    const int length = cxTxFrameBegin(&sender, static_cast<uint16_t>(frame.size()), frame.data());
    if (length <= 0) return;  // a message too long for a single-frame format
    cxRxFrameBegin(&receiver);
    uint16_t consumed = 0;
    const int result = cxRxFrame(&receiver, static_cast<uint16_t>(length), frame.data(), &consumed);
    // A zero check byte of 0x100FD is refused on purpose, and so is a frame
    // shorter than its format takes.
    if (type == CX_DEVICE_100FD && result == CX_MAX_RETRIES) return;
    if (!raw && result == CX_SEQUENCE && frame_length_byte(frame.data(), length) < shortest_length(type)) return;
    check(result == CX_OK, "a frame the frame layer built is not taken back");
    if (result != CX_OK) return;
    check(consumed == length, "a frame taken back is not used up whole");
    const bool acking = cxTxAcking(&sender) != 0;
    check(acking == (cxRxAcking(&receiver) != 0), "sender and receiver disagree on acknowledging");
    check(!acking || is_multi_frame(type), "a single-frame format asks for an ACK");
    if (acking && type != CX_DEVICE_200F5) {
      std::array<uint8_t, DL_ACKNAK_BUFFER> ack{};
      const int n = cxRxAcknak(&receiver, static_cast<uint16_t>(ack.size()), ack.data());
      check(n > 0, "no ACK frame built");
      uint16_t used = 0;
      check(n > 0 && cxTxAcknak(&sender, ack.data(), static_cast<uint16_t>(n), &used) == CX_OK,
            "the receiver's ACK is not taken by the sender");
      check(cxTxFrameEnd(&sender) == 0, "the receiver's ACK reads as a NAK");
    }
    const int more_sent = cxTxEnd(&sender);
    const int more_expected = cxRxEnd(&receiver);
    check(more_sent == more_expected, "sender and receiver disagree on the frames left");
    if (more_sent == 0 || more_sent != more_expected) break;
  }
  if (data.size() < header_share(type) && !raw) return;  // too short for its own header
  Bytes expected = data;
  if (!raw && header_share(type) == 2) expected[1] = 0;
  check(got.length == expected.size() && std::equal(expected.begin(), expected.end(), buffer.begin()),
        "the message taken back differs from the one sent");
  if (!raw) check((got.flags & CX_FLAG_DIRECTION) == (sent.flags & CX_FLAG_DIRECTION), "the direction is lost");
}

inline void frame_input(const uint8_t* bytes, std::size_t size) {
  Reader in(bytes, size);
  const uint32_t type = kDeviceTypes[in.byte() % kDeviceTypes.size()];
  const uint8_t switches = in.byte();
  const uint16_t own = in.u16();
  std::deque<memch::Step> chunks;
  for (;;) {
    const uint8_t n = in.byte();
    if (n == 0) break;
    chunks.push_back(memch::Step{memch::Step::Arrive, in.take(n), 0});
  }
  receive_chunks(type, switches, own, std::move(chunks));
  Bytes payload = in.rest();
  if (payload.size() > kMessageCapacity) payload.resize(kMessageCapacity);
  round_trip(type, switches, own, payload);
}

}  // namespace fuzz
