#include "comms/dlkvt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A scripted port: reads hand out the queued chunks one per call (a timeout
// when none is left), writes are recorded and may queue the peer's answer.
struct FakePort {
  struct Chunk {
    int result = POS_OK;
    Bytes bytes;
    bool new_peer = false;  // the channel takes its next peer in this read (result must not be POS_OK)
  };
  std::deque<Chunk> reads;
  std::vector<Bytes> writes;
  std::vector<int> write_results;  // one per write, then POS_OK
  int new_peer_at_write = -1;      // the write of this index takes the next peer (and fails)
  std::vector<int> controls;
  std::vector<posIoArg> control_values;
  uint32_t baud = 0;  // 0: the port cannot tell
  int read_calls = 0;
  std::function<void(const Bytes&)> on_write;
};
FakePort* g_port = nullptr;

void fill(posIo* port) {
  port->open = [](posIo*) { return POS_OK; };
  port->close = [](posIo*) { return POS_OK; };
  port->control = [](posIo*, int code, posIoArg argument) {
    g_port->controls.push_back(code);
    g_port->control_values.push_back(argument);
    if (code == POS_CTL_GET_BAUD) {
      if (g_port->baud == 0) return POS_ERR_NOT_SUPPORTED;
      *reinterpret_cast<uint32_t*>(argument) = g_port->baud;
      return POS_OK;
    }
    return code == POS_CTL_PURGE_INPUT || code == POS_CTL_SET_READ_TIMEOUT || code == POS_CTL_SET_WRITE_TIMEOUT
               ? POS_OK
               : POS_ERR_NOT_SUPPORTED;
  };
  port->read = [](posIo* self, void* buffer, uint32_t length, uint32_t* count) {
    ++g_port->read_calls;
    *count = 0;
    if (g_port->reads.empty()) return POS_ERR_TIMEOUT;
    FakePort::Chunk& chunk = g_port->reads.front();
    if (chunk.result != POS_OK) {
      const int result = chunk.result;
      if (chunk.new_peer) ++self->connection;
      g_port->reads.pop_front();
      return result;
    }
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(chunk.bytes.size()));
    std::memcpy(buffer, chunk.bytes.data(), n);
    chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + n);
    if (chunk.bytes.empty()) g_port->reads.pop_front();
    *count = n;
    return POS_OK;
  };
  port->write = [](posIo* self, const void* data, uint32_t length, uint32_t* count) {
    const auto* p = static_cast<const uint8_t*>(data);
    g_port->writes.emplace_back(p, p + length);
    int result = POS_OK;
    if (!g_port->write_results.empty()) {
      result = g_port->write_results.front();
      g_port->write_results.erase(g_port->write_results.begin());
    }
    if (static_cast<int>(g_port->writes.size()) - 1 == g_port->new_peer_at_write) {
      ++self->connection;
      result = POS_ERR_BROKEN;
    }
    *count = result == POS_OK ? length : 0;
    if (result == POS_OK && g_port->on_write) g_port->on_write(g_port->writes.back());
    return result;
  };
  port->type = POS_IO_TYPE_SOCKET;
}

// A link over the fake port with the network layer's settings: time-out
// base 1000 ms, 2 time-out characters (1532 ms on a port without a baud
// rate).
class DataLink : public testing::Test {
 protected:
  void SetUp() override {
    g_port = &fake;
    link.port = &link.port_object;
    fill(link.port);
    cxInstall(&link.context);
    dlControl control;
    control.timeout_base = 1000;
    dlSetControl(&link, &control);
  }
  void TearDown() override { g_port = nullptr; }

  // Frames of a message from `source` to `destination`, as a peer builds them.
  static std::vector<Bytes> frames_of(const Bytes& payload, uint16_t source = 0x0200, uint16_t destination = 100) {
    cxContext context;
    Bytes data = payload;
    cxMessage message;
    message.source = source;
    message.destination = destination;
    message.length = static_cast<uint16_t>(data.size());
    message.data = data.data();
    std::vector<Bytes> out;
    cxTxBegin(&context, &message, 3, 0);
    do {
      Bytes frame(264);
      frame.resize(static_cast<std::size_t>(cxTxFrameBegin(&context, 264, frame.data())));
      out.push_back(frame);
      cxTxAcking(&context);
      context.ack_result = 1;
    } while (cxTxEnd(&context));
    return out;
  }

  int receive(Bytes* out, uint16_t own = 100) {
    buffer.assign(4320, 0);
    message = cxMessage{};
    message.destination = own;
    message.length = static_cast<uint16_t>(buffer.size());
    message.data = buffer.data();
    const int result = dlReceive(&link, &message);
    if (result == DL_OK) out->assign(buffer.begin(), buffer.begin() + message.length);
    return result;
  }

  int transmit(Bytes payload, uint16_t destination = 0x0200) {
    tx_data = std::move(payload);
    cxMessage m;
    m.source = 100;
    m.destination = destination;
    m.length = static_cast<uint16_t>(tx_data.size());
    m.data = tx_data.data();
    return dlTransmit(&link, &m);
  }

  bool purged_input() const { return std::count(fake.controls.begin(), fake.controls.end(), POS_CTL_PURGE_INPUT) > 0; }

  FakePort fake;
  dlLink link;
  Bytes buffer;
  Bytes tx_data;
  cxMessage message;
};

Bytes payload_of(std::size_t size, uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
  return b;
}

TEST(DataLinkTimeout, FromBaudRateAndCharacters) {
  EXPECT_EQ(timeout(9600, 2), 2082);
  EXPECT_EQ(timeout(19200, 1), 520);
  EXPECT_EQ(timeout(0, 2), 0);
  EXPECT_EQ(timeout(1, INT32_MAX), INT32_MAX);  // limited, never overflowing
}

TEST_F(DataLink, TimeoutOnAPortWithoutBaudRate) {
  EXPECT_EQ(dlLinkTimeout(&link), 1532);
  fake.baud = 19200;
  EXPECT_EQ(dlLinkTimeout(&link), 1266);
  dlControl control;
  dlGetControl(&link, &control);
  control.timeout_base = INT32_MAX;
  dlSetControl(&link, &control);
  EXPECT_EQ(dlLinkTimeout(&link), INT32_MAX);
}

TEST_F(DataLink, TransmitsOneFrameWithPadAndKeepsPendingBytes) {
  // Bytes of the peer's next request already pending.
  const Bytes early = {0x14, 0xAC, 0x80};
  std::copy(early.begin(), early.end(), link.receive_buffer.begin());
  link.pending = static_cast<uint16_t>(early.size());

  ASSERT_EQ(transmit(payload_of(10, 1)), DL_OK);
  ASSERT_EQ(fake.writes.size(), 1u);
  EXPECT_EQ(fake.writes[0], frames_of(payload_of(10, 1), 100, 0x0200)[0]);
  EXPECT_EQ(Bytes(fake.writes[0].begin(), fake.writes[0].begin() + 3), (Bytes{0xBB, 0xBB, 0x14}));
  EXPECT_FALSE(purged_input());
  EXPECT_EQ(link.pending, early.size());
  // The write time-out is the link time-out.
  const auto at = std::find(fake.controls.begin(), fake.controls.end(), POS_CTL_SET_WRITE_TIMEOUT);
  ASSERT_NE(at, fake.controls.end());
  EXPECT_EQ(fake.control_values[static_cast<std::size_t>(at - fake.controls.begin())], 1532u);
}

TEST_F(DataLink, ARequestSentEarlyIsNotLost) {
  const Bytes first = frames_of(payload_of(20, 1))[0];
  const Bytes second = frames_of(payload_of(30, 2))[0];
  // The first request and the head of the second arrive in one read; the
  // rest of the second arrives while the reply is being sent.
  Bytes chunk = first;
  chunk.insert(chunk.end(), second.begin(), second.begin() + 10);
  fake.reads.push_back({POS_OK, chunk});

  Bytes got;
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(20, 1));
  EXPECT_EQ(link.pending, 10);

  fake.reads.push_back({POS_OK, Bytes(second.begin() + 10, second.end())});
  ASSERT_EQ(transmit(payload_of(5, 9)), DL_OK);
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(30, 2));
  EXPECT_FALSE(purged_input());
}

TEST_F(DataLink, FrameInPiecesIsAssembledAndWhatFollowsStays) {
  const Bytes frame = frames_of(payload_of(40, 5))[0];
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) fake.reads.push_back({POS_OK, Bytes{frame[i]}});
  fake.reads.push_back({POS_OK, Bytes{frame.back(), 0x14}});  // with the start of something further
  Bytes got;
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(40, 5));
  EXPECT_EQ(fake.read_calls, static_cast<int>(frame.size()));
  EXPECT_EQ(link.pending, 1);
  // Nothing further comes: the pending start is dropped with the time-out.
  fake.reads.push_back({POS_OK, Bytes{0xAC}});
  EXPECT_EQ(receive(&got), CX_NOT_ENOUGH);
  EXPECT_EQ(link.pending, 0);
}

TEST_F(DataLink, ReceiveFailures) {
  Bytes got;
  EXPECT_EQ(receive(&got), DL_TIMEOUT);  // nothing at all

  Bytes bad = frames_of(payload_of(8, 1))[0];
  bad[bad.size() - 1] ^= 0x5A;
  fake.reads.push_back({POS_OK, bad});
  EXPECT_EQ(receive(&got), CX_BAD_CHECK);  // the time-out after a bad CRC

  fake.reads.push_back({POS_ERR_BROKEN, {}});
  EXPECT_EQ(receive(&got), DL_BROKEN);
  fake.reads.push_back({POS_ERR_IO, {}});
  EXPECT_EQ(receive(&got), DL_FAILED);

  // A frame for another station ends the reception at once.
  fake.reads.push_back({POS_OK, frames_of(payload_of(8, 1), 0x0200, 101)[0]});
  EXPECT_EQ(receive(&got), CX_NOT_ADDRESSED);
}

TEST_F(DataLink, ReceivesAMultiFrameMessageAndAcksEachFrame) {
  const Bytes payload = payload_of(600, 7);
  const std::vector<Bytes> frames = frames_of(payload);
  ASSERT_EQ(frames.size(), 3u);
  for (const Bytes& f : frames) fake.reads.push_back({POS_OK, f});
  Bytes got;
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload);
  EXPECT_EQ(message.source, 0x0200);
  ASSERT_EQ(fake.writes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes& ack = fake.writes[i];
    ASSERT_EQ(ack.size(), 14u);
    EXPECT_EQ(Bytes(ack.begin(), ack.begin() + 6), (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0x60, 0x07}));
    EXPECT_EQ(ack[8], 0x00);  // to the sender 0x0200
    EXPECT_EQ(ack[9], 0x02);
    EXPECT_EQ(ack[10], i == 0 ? 0x42 : 2 - i);
    EXPECT_EQ(crc16(8, ack.data() + 4), ack[12] | (ack[13] << 8));
  }
}

// The peer of a transmission: takes each frame written and answers with the
// ACK its frame layer builds (a NAK for the writes listed in `nak`).
struct Peer {
  cxContext context;
  cxMessage message;
  Bytes data = Bytes(4320);
  std::vector<int> nak;
  int writes = 0;
  Bytes received;
  explicit Peer(FakePort* port) {
    message.destination = 0x0200;
    message.length = static_cast<uint16_t>(data.size());
    message.data = data.data();
    cxRxBegin(&context, &message, 3, 0);
    port->on_write = [this, port](const Bytes& frame) {
      const int index = writes++;
      cxRxFrameBegin(&context);
      uint16_t consumed = 0;
      if (cxRxFrame(&context, static_cast<uint16_t>(frame.size()), frame.data(), &consumed) != CX_OK) return;
      if (!cxRxAcking(&context)) return;
      const bool refuse = std::find(nak.begin(), nak.end(), index) != nak.end();
      if (refuse) context.ack_result = 0;
      uint8_t ack[32];
      const int n = cxRxAcknak(&context, sizeof ack, ack);
      port->reads.push_back({POS_OK, Bytes(ack, ack + n)});
      if (refuse) {
        // The same frame comes again: forget this one.
        context.offset = static_cast<uint16_t>(context.offset - (frame[5] - 7));
        if (context.first_frame) context.frames_remaining = 0;
        return;
      }
      if (!cxRxEnd(&context)) received.assign(data.begin(), data.begin() + message.length);
    };
  }
};

TEST_F(DataLink, TransmitsAMultiFrameMessageAndResendsAfterANak) {
  Peer peer(&fake);
  peer.nak = {1};
  const Bytes payload = payload_of(500, 3);
  ASSERT_EQ(transmit(payload), DL_OK);
  ASSERT_EQ(fake.writes.size(), 4u);  // three frames, the second one twice
  EXPECT_EQ(fake.writes[1], fake.writes[2]);
  EXPECT_EQ(peer.received, payload);
  EXPECT_FALSE(purged_input());
}

TEST_F(DataLink, TransmitFailures) {
  // No ACK within the time-out.
  EXPECT_EQ(transmit(payload_of(300, 1)), DL_TIMEOUT);
  EXPECT_EQ(link.pending, 0);

  // Something other than an ACK: the bytes are dropped and the input purged.
  fake.reads.push_back({POS_OK, frames_of(payload_of(4, 1), 0x0200, 100)[0]});
  EXPECT_EQ(transmit(payload_of(300, 1)), DL_FAILED);
  EXPECT_TRUE(purged_input());
  EXPECT_EQ(link.pending, 0);

  // Write errors: the output is purged and the error mapped.
  const std::vector<std::pair<int, int>> errors = {
      {POS_ERR_TIMEOUT, DL_TIMEOUT}, {POS_ERR_BROKEN, DL_BROKEN}, {POS_ERR_IO, DL_FAILED}};
  for (const auto& [port_code, result] : errors) {
    fake.controls.clear();
    fake.write_results = {port_code};
    EXPECT_EQ(transmit(payload_of(10, 1)), result) << port_code;
    EXPECT_NE(std::find(fake.controls.begin(), fake.controls.end(), POS_CTL_PURGE_OUTPUT), fake.controls.end());
  }

  // An ACK frame whose write fails on receive.
  fake.reads.push_back({POS_OK, frames_of(payload_of(300, 1))[0]});
  fake.write_results = {POS_ERR_BROKEN};
  Bytes got;
  EXPECT_EQ(receive(&got), DL_FAILED);
}

// A channel that takes its next peer inside a read or a write (the TCP
// server does): nothing the link holds of the peer before, pending bytes,
// a partial frame, the frames of a message or a reply, reaches the next.
TEST_F(DataLink, NothingOfOnePeerReachesTheNext) {
  const Bytes old_request = frames_of(payload_of(20, 1))[0];
  const Bytes new_request = frames_of(payload_of(12, 4))[0];
  Bytes got;

  // The reply's write finds the peer gone while its next request (and a cut
  // one) are still pending.
  Bytes early = old_request;
  early.insert(early.end(), old_request.begin(), old_request.begin() + 6);
  std::copy(early.begin(), early.end(), link.receive_buffer.begin());
  link.pending = static_cast<uint16_t>(early.size());
  fake.new_peer_at_write = 0;
  EXPECT_EQ(transmit(payload_of(10, 1)), DL_BROKEN);
  EXPECT_EQ(link.pending, 0);
  fake.reads.push_back({POS_OK, new_request});
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(12, 4));

  // A partial frame, then the read that meets the close takes the next peer.
  fake.reads.push_back({POS_OK, Bytes{0x14, 0xAC, 0x80, 0xFF}});
  fake.reads.push_back({POS_ERR_BROKEN, {}, true});
  EXPECT_EQ(receive(&got), DL_BROKEN);
  fake.reads.push_back({POS_OK, new_request});
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(12, 4));

  // The first frame of a two-frame message, and the peer is gone when it is
  // acknowledged: the next peer's one-frame message stands on its own.
  fake.writes.clear();
  fake.reads.push_back({POS_OK, frames_of(payload_of(300, 2))[0]});
  fake.new_peer_at_write = 0;
  EXPECT_EQ(receive(&got), DL_BROKEN);
  fake.reads.push_back({POS_OK, new_request});
  ASSERT_EQ(receive(&got), DL_OK);
  EXPECT_EQ(got, payload_of(12, 4));

  // The peer is gone while the link waits for an ACK of its reply.
  fake.writes.clear();
  fake.new_peer_at_write = -1;
  fake.reads.push_back({POS_ERR_BROKEN, {}, true});
  EXPECT_EQ(transmit(payload_of(300, 1)), DL_BROKEN);
  EXPECT_EQ(fake.writes.size(), 1u);

  // A reply for a peer that left between its request and the reply is not
  // sent to the next one.
  fake.writes.clear();
  ++link.port->connection;
  EXPECT_EQ(transmit(payload_of(10, 1)), DL_BROKEN);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(transmit(payload_of(10, 1)), DL_OK);
}

TEST_F(DataLink, NoLastReceiveTimeFromThesePorts) {
  const SCUTILS_Timetag time = dlLastReceiveTime(&link);
  EXPECT_EQ(time.time_value, 0u);
  EXPECT_EQ(time.offset, 0);
}

TEST(DataLinkOpen, MalformedPortNameFailsAndCloses) {
  dlLink link;
  EXPECT_EQ(dlOpenWithName(&link, "bad host:1"), 0);
  EXPECT_EQ(link.control.retries, 3);
  EXPECT_EQ(link.control.timeout_base, 1800);
  EXPECT_EQ(dlClose(&link), 1);
}

}  // namespace
