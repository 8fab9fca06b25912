/*
 * Drives the frame layer from both ends without a line between them: Sender turns a message into
 * frames, Receiver rebuilds it, and some tests feed in hand-made bytes. Sending goes cxTxBegin,
 * then for each frame cxTxFrameBegin, cxTxAcking, the acknowledgement and cxTxEnd, which returns 1
 * while frames remain. Receiving goes cxRxBegin, then cxRxFrameBegin and cxRxFrame for each frame,
 * with cxRxEnd playing the same part. Sequence and retry state lives in the context, so a check
 * depends on the calls made on that context before it. Parsing also reports how many input bytes
 * are used up.
 */
#include "comms/context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A transmitting and a receiving side with their messages.
struct Sender {
  cxContext context;
  cxMessage message;
  Bytes data;
  explicit Sender(Bytes payload, uint32_t type = CX_DEVICE_100AC, uint16_t source = 0x1234,
                  uint16_t destination = 0x0064, uint8_t flags = 0)
      : data(std::move(payload)) {
    message.flags = flags;
    message.device_type = type;
    message.source = source;
    message.destination = destination;
    message.length = static_cast<uint16_t>(data.size());
    // The message borrows the bytes of data, so the Sender must outlive its use and data must not
    // be resized after this.
    message.data = data.data();
  }
  // Every frame of the message, acknowledged at once.
  std::vector<Bytes> frames(int retries = 3) {
    std::vector<Bytes> out;
    if (cxTxBegin(&context, &message, retries, 0) != CX_OK) return out;
    do {
      Bytes frame(264);
      const int n = cxTxFrameBegin(&context, static_cast<uint16_t>(frame.size()), frame.data());
      if (n < 0) return out;
      frame.resize(static_cast<std::size_t>(n));
      out.push_back(frame);
      // No receiver answers here; ack_result is set by hand as if an ACK had come, so that cxTxEnd
      // moves on to the next frame.
      cxTxAcking(&context);
      context.ack_result = 1;
    } while (cxTxEnd(&context));
    return out;
  }
};

struct Receiver {
  cxContext context;
  cxMessage message;
  Bytes data;
  explicit Receiver(uint16_t own = 0x0064, uint16_t capacity = 4320, uint32_t type = CX_DEVICE_100AC, int retries = 3,
                    int group = 0)
      : data(capacity) {
    message.device_type = type;
    message.destination = own;
    // On entry length is the capacity of the buffer; after the last cxRxEnd it is the number of
    // bytes received, which received() relies on.
    message.length = capacity;
    message.data = data.data();
    cxInstall(&context);
    cxRxBegin(&context, &message, retries, group);
  }
  // Starts a new frame but keeps the message going, so successive calls feed successive frames of
  // one message.
  int take(const Bytes& bytes, uint16_t* consumed) {
    cxRxFrameBegin(&context);
    return cxRxFrame(&context, static_cast<uint16_t>(bytes.size()), bytes.data(), consumed);
  }
  Bytes received() const { return Bytes(data.begin(), data.begin() + message.length); }
};

// Appends the CRC of count bytes starting at from, low byte first. For a 0x100AC frame without pad
// bytes from is 2, since sync and type are left out, and count is L + 1.
Bytes with_crc(Bytes frame, std::size_t from, std::size_t count) {
  const uint16_t crc = crc16(count, frame.data() + from);
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(FrameLayerTransmit, OneFrameMessageByteExact) {
  // L counts itself, both addresses, the sequence byte, the zero byte and the data: 1 + 4 + 1 + 1
  // + 3 = 10, or 7 for an empty message.
  Sender tx(text("ABC"));
  const std::vector<Bytes> frames = tx.frames();
  ASSERT_EQ(frames.size(), 1u);
  // pad, sync, type, control (bit 7: direction flag clear), L, source, destination, sequence, 0, data, CRC
  EXPECT_EQ(frames[0], (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0x80, 0x0A, 0x34, 0x12, 0x64, 0x00, 0x40, 0x00, 0x41, 0x42, 0x43,
                              0x6C, 0x5E}));
  EXPECT_EQ(tx.context.ack_wanted, 0);  // a one-frame message never asks for an ACK

  // An empty message is one frame; the direction flag clears control bit 7.
  Sender empty(Bytes{}, CX_DEVICE_100AC, 0x1234, 0x0064, CX_FLAG_DIRECTION);
  cxSetPad(&empty.context, 0x55, 1);
  EXPECT_EQ(empty.frames(),
            (std::vector<Bytes>{{0x55, 0x14, 0xAC, 0x00, 0x07, 0x34, 0x12, 0x64, 0x00, 0x40, 0x00, 0xA4, 0x4C}}));
}

TEST(FrameLayerTransmit, MessagesOver240BytesAreSplitAndAskForAcks) {
  // One byte more than a frame holds, so the split is 240 + 1 and the frames are 12 + 240 and 12 +
  // 1 bytes long before padding.
  Bytes payload(241);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  Sender tx(payload);
  std::vector<Bytes> frames = tx.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 2u + 252u);
  EXPECT_EQ(frames[1].size(), 2u + 13u);
  EXPECT_EQ(frames[0][2 + 2], 0xA0);  // control: acknowledgement wanted
  EXPECT_EQ(frames[0][2 + 3], 247);   // L
  EXPECT_EQ(frames[0][2 + 8], 0x41);  // first frame, one remaining
  EXPECT_EQ(frames[1][2 + 8], 0x00);
  EXPECT_EQ(frames[1][2 + 10], 240);  // the last data byte
  EXPECT_EQ(frames[0], with_crc(Bytes(frames[0].begin(), frames[0].end() - 2), 4, 248));

  Sender quiet(payload);
  cxSetUseAcks(&quiet.context, 0);
  frames = quiet.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][2 + 2], 0x80);
}

TEST(FrameLayerTransmit, RefusedMessages) {
  Sender unknown(text("x"), 0x12345);
  EXPECT_EQ(cxTxBegin(&unknown.context, &unknown.message, 3, 0), CX_UNKNOWN_DEVICE);
  // 64 frames of 240 bytes fit the sequence byte; one byte more does not.
  Sender largest(Bytes(64 * 240));
  // The sequence byte has six bits below the first-frame bit 0x40 for the frames remaining, so 63
  // is the highest count and 15360 bytes the largest message.
  EXPECT_EQ(cxTxBegin(&largest.context, &largest.message, 3, 0), CX_OK);
  Sender too_large(Bytes(64 * 240 + 1));
  EXPECT_EQ(cxTxBegin(&too_large.context, &too_large.message, 3, 0), CX_NO_SPACE);
  // A frame that does not fit the buffer, pad bytes included.
  Sender tx(text("ABC"));
  ASSERT_EQ(cxTxBegin(&tx.context, &tx.message, 3, 0), CX_OK);
  uint8_t small[16];
  EXPECT_EQ(cxTxFrameBegin(&tx.context, sizeof small, small), CX_NO_SPACE);
}

TEST(FrameLayerReceive, MultiFrameMessageWithAcks) {
  Bytes payload(500);
  // Multiplying by 7 makes the 240-byte blocks differ: the second starts at 1680 mod 256 = 144, so
  // a block stored in the wrong place is seen.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  Sender tx(payload);
  const std::vector<Bytes> frames = tx.frames();
  ASSERT_EQ(frames.size(), 3u);

  Receiver rx;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    uint16_t consumed = 0;
    ASSERT_EQ(rx.take(frames[i], &consumed), CX_OK) << i;
    EXPECT_EQ(consumed, frames[i].size());
    // Each of the three frames, the last included, wants an acknowledgement, unlike the single
    // frame of a short message.
    ASSERT_EQ(cxRxAcking(&rx.context), 1);
    uint8_t ack[32];
    ASSERT_EQ(cxRxAcknak(&rx.context, sizeof ack, ack), 14);
    if (i == 0) {
      // ACK: control bit 7 = the direction flag (clear), bit 6 ACK/NAK frame,
      // bit 5 ACK; from the receiver to the sender; sequence as counted.
      EXPECT_EQ(Bytes(ack, ack + 14),
                (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0x60, 0x07, 0x64, 0x00, 0x34, 0x12, 0x42, 0x00, 0xA6, 0x52}));
    }
    EXPECT_EQ(cxRxFrameEnd(&rx.context), 0);
    EXPECT_EQ(cxRxEnd(&rx.context), i + 1 < frames.size() ? 1 : 0);
  }
  EXPECT_EQ(rx.received(), payload);
  EXPECT_EQ(rx.message.source, 0x1234);
  EXPECT_EQ(rx.message.destination, 0x0064);
  EXPECT_EQ(rx.message.flags & CX_FLAG_DIRECTION, 0);
}

TEST(FrameLayerReceive, BroadcastAndDirection) {
  Sender tx(text("hi"), CX_DEVICE_100AC, 0x0005, CX_BROADCAST, CX_FLAG_DIRECTION);
  Receiver rx(0x0777);
  uint16_t consumed = 0;
  ASSERT_EQ(rx.take(tx.frames()[0], &consumed), CX_OK);
  ASSERT_EQ(cxRxEnd(&rx.context), 0);
  EXPECT_EQ(rx.received(), text("hi"));
  EXPECT_EQ(rx.message.destination, CX_BROADCAST);
  EXPECT_NE(rx.message.flags & CX_FLAG_DIRECTION, 0);

  // Group mode compares the top 11 bits.
  Sender group(text("g"), CX_DEVICE_100AC, 0x0005, 0x0060);
  // Dropping the low five bits leaves 3 for both 0x0060 and 0x007F, but 4 for 0x0080.
  Receiver same_group(0x007F, 100, CX_DEVICE_100AC, 3, 1);
  EXPECT_EQ(same_group.take(group.frames()[0], &consumed), CX_OK);
  Receiver other_group(0x0080, 100, CX_DEVICE_100AC, 3, 1);
  EXPECT_EQ(other_group.take(group.frames()[0], &consumed), CX_NOT_ADDRESSED);
}

TEST(FrameLayerReceive, NoiseTruncationAndBadFrames) {
  const Bytes good = Sender(text("ABC")).frames()[0];  // 2 pad bytes, 15 frame bytes
  Bytes bad_crc = good;
  // Index 12 is the first data byte: 2 pad bytes and 10 header bytes come before it.
  bad_crc[12] ^= 0x01;
  // This frame and the other hand-made ones carry a correct CRC, so that the control bit, the
  // length or the sequence byte is what gets them refused.
  Bytes acknak = with_crc(Bytes{0x14, 0xAC, 0xE0, 0x07, 0x34, 0x12, 0x64, 0x00, 0x40, 0x00}, 2, 8);
  Bytes short_l = with_crc(Bytes{0x14, 0xAC, 0x80, 0x06, 0x34, 0x12, 0x64, 0x00, 0x40}, 2, 7);
  Bytes echo = Sender(text("e"), CX_DEVICE_100AC, 0x0064, 0x0064).frames()[0];
  Bytes elsewhere = Sender(text("e"), CX_DEVICE_100AC, 0x1234, 0x0065).frames()[0];
  Bytes later_frame = good;  // sequence byte without the first-frame bit
  later_frame[10] = 0x00;
  later_frame = with_crc(Bytes(later_frame.begin() + 2, later_frame.end() - 2), 2, 11);
  Bytes false_sync = {0x14, 0x00, 0x27, 0x13};  // syncs not followed by the type byte
  false_sync.insert(false_sync.end(), good.begin(), good.end());

  struct Case {
    const char* name;
    Bytes bytes;
    int result;
    // On CX_NOT_ENOUGH the bytes before a possible frame start are used up and the start is kept
    // for the next read. Our own frame gives the same code but is used up whole.
    uint16_t consumed;
  };
  const std::vector<Case> cases = {
      {"good after pad", good, CX_OK, 17},
      {"garbage before the frame", false_sync, CX_OK, 21},
      {"all noise", Bytes{0x01, 0x02, 0xBB}, CX_NOT_ENOUGH, 3},
      {"sync as last byte", Bytes{0xBB, 0x14}, CX_NOT_ENOUGH, 1},
      {"header cut", Bytes(good.begin(), good.begin() + 5), CX_NOT_ENOUGH, 2},
      {"frame cut", Bytes(good.begin(), good.end() - 1), CX_NOT_ENOUGH, 2},
      {"bad CRC", bad_crc, CX_BAD_CHECK, 17},
      {"ACK frame", acknak, CX_NOT_DATA, 12},
      {"length below 7", short_l, CX_SEQUENCE, 11},
      {"our own frame", echo, CX_NOT_ENOUGH, 15},
      {"not addressed to me", elsewhere, CX_NOT_ADDRESSED, 15},
      {"first frame without first bit", later_frame, CX_SEQUENCE, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver rx;
    uint16_t consumed = 0;
    EXPECT_EQ(rx.take(c.bytes, &consumed), c.result);
    EXPECT_EQ(consumed, c.consumed);
  }

  // Data that exceeds the message's capacity.
  Receiver small(0x0064, 2);
  uint16_t consumed = 0;
  EXPECT_EQ(small.take(good, &consumed), CX_NO_SPACE);
}

TEST(FrameLayerReceive, SequenceErrors) {
  Bytes payload(3 * 240);
  // The sequence bytes are 0x42, 0x01 and 0x00: the first-frame bit where it applies, plus the
  // frames remaining.
  const std::vector<Bytes> frames = Sender(payload).frames();
  ASSERT_EQ(frames.size(), 3u);
  uint16_t consumed = 0;

  // A second frame with the first-frame bit set.
  Receiver twice;
  ASSERT_EQ(twice.take(frames[0], &consumed), CX_OK);
  ASSERT_EQ(cxRxEnd(&twice.context), 1);
  EXPECT_EQ(twice.take(frames[0], &consumed), CX_SEQUENCE);

  // A remaining count that skips one.
  Receiver skipped;
  ASSERT_EQ(skipped.take(frames[0], &consumed), CX_OK);
  ASSERT_EQ(cxRxEnd(&skipped.context), 1);
  EXPECT_EQ(skipped.take(frames[2], &consumed), CX_SEQUENCE);

  // Failed frames that asked for acknowledgement count against the retries.
  Receiver limited(0x0064, 4320, CX_DEVICE_100AC, 1);
  ASSERT_EQ(limited.take(frames[0], &consumed), CX_OK);
  ASSERT_EQ(cxRxEnd(&limited.context), 1);
  // With a limit of 1 the first failure already uses it up, so the code is CX_MAX_RETRIES in place
  // of the CX_SEQUENCE seen above.
  EXPECT_EQ(limited.take(frames[2], &consumed), CX_MAX_RETRIES);
}

TEST(FrameLayerAcknak, AckNakAndBadAcknowledgements) {
  Bytes payload(300);
  Sender tx(payload);
  ASSERT_EQ(cxTxBegin(&tx.context, &tx.message, 3, 0), CX_OK);
  uint8_t frame[264];
  ASSERT_GT(cxTxFrameBegin(&tx.context, sizeof frame, frame), 0);
  ASSERT_EQ(cxTxAcking(&tx.context), 1);

  // Builds an answer from 0x0064 with sequence 0x41, as in the first of the two frames. Bit 6 of
  // control marks an ACK/NAK frame and bit 5 tells ACK from NAK: 0x60 is an ACK, 0x40 a NAK, 0x20
  // neither.
  auto acknak = [](uint8_t control, uint16_t destination) {
    return with_crc(Bytes{0x14, 0xAC, control, 0x07, 0x64, 0x00, static_cast<uint8_t>(destination),
                          static_cast<uint8_t>(destination >> 8), 0x41, 0x00},
                    2, 8);
  };
  uint16_t consumed = 0;
  // Noise, then a NAK: the frame goes again; the bytes after it stay.
  Bytes nak = acknak(0x40, 0x1234);
  Bytes bytes = {0x00, 0xBB};
  bytes.insert(bytes.end(), nak.begin(), nak.end());
  bytes.push_back(0x99);
  EXPECT_EQ(cxTxAcknak(&tx.context, bytes.data(), static_cast<uint16_t>(bytes.size()), &consumed), CX_OK);
  // Two noise bytes and the 12 of the NAK; the trailing 0x99 is left for the next read.
  EXPECT_EQ(consumed, 14);
  EXPECT_EQ(cxTxFrameEnd(&tx.context), 1);

  // A partial ACK: read on, nothing but the noise used up, and no retry
  // counted.
  const Bytes ack = acknak(0x60, 0x1234);
  bytes = {0x00};
  bytes.insert(bytes.end(), ack.begin(), ack.begin() + 6);
  EXPECT_EQ(cxTxAcknak(&tx.context, bytes.data(), static_cast<uint16_t>(bytes.size()), &consumed), CX_NOT_ENOUGH);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(tx.context.retry_count, 0);

  EXPECT_EQ(cxTxAcknak(&tx.context, ack.data(), static_cast<uint16_t>(ack.size()), &consumed), CX_OK);
  EXPECT_EQ(cxTxFrameEnd(&tx.context), 0);
  EXPECT_EQ(cxTxEnd(&tx.context), 1);

  // Bad acknowledgements count one retry each; the third reaches the limit.
  Bytes bad_crc = ack;
  bad_crc[11] ^= 0xFF;
  const Bytes not_me = acknak(0x60, 0x1235);
  const Bytes data_frame = acknak(0x20, 0x1234);
  EXPECT_EQ(cxTxAcknak(&tx.context, bad_crc.data(), 12, &consumed), CX_BAD_CHECK);
  EXPECT_EQ(consumed, 12);
  EXPECT_EQ(tx.context.retry_count, 1);
  EXPECT_EQ(cxTxAcknak(&tx.context, not_me.data(), 12, &consumed), CX_NOT_ADDRESSED);
  // The limit given to cxTxBegin was 3, so this third failure reports it instead of its own cause.
  EXPECT_EQ(cxTxAcknak(&tx.context, data_frame.data(), 12, &consumed), CX_MAX_RETRIES);
}

TEST(FrameLayerOtherTypes, FramesByteExactAndBackAgain) {
  struct Case {
    uint32_t type;
    uint8_t flags;
    Bytes message;
    Bytes frame;     // without pad bytes
    Bytes received;  // the message as the receiver rebuilds it
    bool padded;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {CX_DEVICE_100B7, 0, text("hiya"),
       {0x27, 0xB7, 0x00, 0x07, 0x12, 0x64, 0x68, 0x69, 0x79, 0x61, 0x6A, 0x75}, {}, true},
      {CX_DEVICE_100FD, CX_FLAG_DIRECTION, {0x5A, 0x99, 'x', 'y'},
       {0x14, 0xFD, 0x5A, 0x06, 0x34, 0x12, 0x64, 0x00, 0x78, 0x79, 0x07}, {0x5A, 0x00, 'x', 'y'}, true},
      {CX_DEVICE_200F5, 0, text("abc"),
       {0x27, 0xF5, 0x80, 0x08, 0x64, 0x40, 0x61, 0x62, 0x63, 0x53, 0x6F, 0xD8, 0xE1}, {}, true},
      {CX_DEVICE_200F2, CX_FLAG_DIRECTION, {0x22, 'k'}, {0x14, 0xF2, 0x22, 0x05, 0x64, 0x6B, 0x6C, 0x83, 0xEB, 0xC2},
       {}, false},
      {CX_DEVICE_200F3, CX_FLAG_DIRECTION, {0x33, 'q'}, {0x14, 0xF3, 0x33, 0x02, 0x64, 0x71, 0x02}, {}, false},
      {CX_DEVICE_20100, 0, {0x44, 'z'}, {0x27, 0x64, 0x44, 0x01, 0x7A, 0xDC}, {}, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type);
    // The 8-bit formats carry the low byte of the addresses.
    Sender tx(c.message, c.type, 0x1234, 0x0064, c.flags);
    // The expected frame has 0x12 as source, while the low byte of 0x1234 would be 0x34; this must
    // be set before frames() builds it.
    if (c.type == CX_DEVICE_100B7) tx.message.source = 0x12;
    const std::vector<Bytes> frames = tx.frames();
    ASSERT_EQ(frames.size(), 1u);
    Bytes expected = c.padded ? Bytes{0xBB, 0xBB} : Bytes{};
    expected.insert(expected.end(), c.frame.begin(), c.frame.end());
    EXPECT_EQ(frames[0], expected);

    Receiver rx(0x0064, 64, c.type);
    uint16_t consumed = 0;
    ASSERT_EQ(rx.take(frames[0], &consumed), CX_OK);
    EXPECT_EQ(consumed, frames[0].size());
    EXPECT_EQ(cxRxAcking(&rx.context), 0);
    EXPECT_EQ(cxRxEnd(&rx.context), 0);
    EXPECT_EQ(rx.received(), c.received.empty() ? c.message : c.received);
    // The cases show the direction in the sync byte: 0x14 with the flag, 0x27 without.
    EXPECT_EQ((rx.message.flags & CX_FLAG_DIRECTION) != 0, (c.flags & CX_FLAG_DIRECTION) != 0);

    Bytes corrupted = frames[0];
    // The last byte but one is part of the check, or of the data where the check is a single byte;
    // either way the two no longer agree.
    corrupted[corrupted.size() - 2] ^= 0x10;
    Receiver bad(0x0064, 64, c.type);
    EXPECT_EQ(bad.take(corrupted, &consumed), CX_BAD_CHECK);
  }
}

TEST(FrameLayerOtherTypes, ZeroLrcAndEchoOf100FD) {
  // A 0x100FD frame whose LRC byte is 0: data chosen so that the check holds.
  // The checked bytes sum to 0xFF.
  const Bytes frame = {0x14, 0xFD, 0x01, 0x05, 0x34, 0x12, 0x64, 0x00, 0x52, 0x00};
  ASSERT_EQ(lrc8(8, frame.data() + 1), 0);
  // The same receiver takes the frame three times, because the refusal of a zero LRC depends on
  // how many came before: two are refused, the third is accepted.
  Receiver rx(0x0064, 64, CX_DEVICE_100FD);
  uint16_t consumed = 0;
  EXPECT_EQ(rx.take(frame, &consumed), CX_MAX_RETRIES);
  EXPECT_EQ(rx.take(frame, &consumed), CX_MAX_RETRIES);
  EXPECT_EQ(rx.take(frame, &consumed), CX_OK);  // later ones pass the normal test

  // A frame from our own address is our own.
  Receiver self(0x1234, 64, CX_DEVICE_100FD);
  // The source bytes 0x34, 0x12 read low byte first as 0x1234. The own-address result wins over
  // the zero-LRC refusal, which a first frame would otherwise get.
  EXPECT_EQ(self.take(frame, &consumed), CX_NOT_ENOUGH);
}

TEST(FrameLayerRaw, BytesMoveUnframed) {
  Sender tx(text("raw!"), CX_DEVICE_100AC, 1, 2, CX_FLAG_RAW);
  EXPECT_EQ(tx.frames(), (std::vector<Bytes>{text("raw!")}));

  Receiver rx(0x0064, 4);
  // Set after the constructor's cxRxBegin, so the flag has to be read when bytes are taken.
  rx.message.flags = CX_FLAG_RAW;
  uint16_t consumed = 0;
  EXPECT_EQ(rx.take(text("ab"), &consumed), CX_OK);
  EXPECT_EQ(rx.take(text("cd"), &consumed), CX_OK);
  // Raw takes append to one another; the fifth byte exceeds the capacity of 4 and leaves the four
  // stored ones in place.
  EXPECT_EQ(rx.take(text("e"), &consumed), CX_NO_SPACE);
  EXPECT_EQ(cxRxEnd(&rx.context), 0);
  EXPECT_EQ(rx.received(), text("abcd"));
}

}  // namespace
