// The VYN bytes on the wire, byte for byte: the meter's frames (pad bytes,
// control, length, addresses, sequence, CRC), its ACK frames, the network
// and program-message headers of a reply and the value and exception
// encodings inside it, each compared with literal bytes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "meter_process.h"
#include "vyn_client.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;

constexpr uint16_t kClient = 0x0203;
constexpr uint16_t kMeter = 100;

// Exactly n bytes from the meter, or what came before the time-out.
Bytes read_exact(int fd, std::size_t n, std::chrono::milliseconds timeout = 5s) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (out.size() < n) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    pollfd p{fd, POLLIN, 0};
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
    if (::poll(&p, 1, ms) <= 0) break;
    uint8_t buf[512];
    const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

class VynWire : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, {"-n"});
    ASSERT_NE(port_, 0) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
  }
  void TearDown() override {
    client_.close();
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  }
  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};

TEST_F(VynWire, OneFrameRequestAndReplyByteForByte) {
  // Message id 0x1234, flags 0, addresses 0x01020304 / 0x05060708; a program
  // message (flags 0x0007, tag 7, frequency 0x11, priority 0x22) reading the
  // event log depth (29158) and calling the unsupported method 23 on it.
  const Bytes request = {0x14, 0xAC, 0x80, 0x25, 0x03, 0x02, 0x64, 0x00, 0x40, 0x00, 0x00, 0x1E, 0x12, 0x34,
                         0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x00, 0x00, 0x07, 0x00,
                         0x07, 0x11, 0x22, 0x00, 0x07, 0xF6, 0x71, 0xE6, 0x15, 0x71, 0xE6, 0x17, 0x5F, 0xCF};
  const Bytes reply = {
      0xBB, 0xBB,                                                                          // pad
      0x14, 0xAC, 0x80, 0x3F, 0x64, 0x00, 0x03, 0x02, 0x40, 0x00,                          // frame header
      0x00, 0x38, 0x12, 0x34, 0x00, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04, 0x01,  // network header
      0x00,                                                                                // program service
      0x00, 0x06, 0x00, 0x00, 0x07, 0x11, 0x22, 0x00, 0x20,  // flags, status, tag, freq, prio, results
      0x62, 0x01, 0xF4,                                      // unsigned 500
      0x77, 0x61, 0x04, 0x60, 0xFA, 0xE1, 0x4D, 0x14,        // exception 4, value 0, 20-byte text
      'U',  'n',  's',  'u',  'p',  'p',  'o',  'r',  't',  'e',  'd',  ' ',  'm',  'e',  't', 'h', 'o', 'd', 's', 0x00,
      0xF3,         // end of the exception
      0xA7, 0x68};  // CRC, low byte first
  ASSERT_TRUE(client_.send_raw(request));
  EXPECT_EQ(read_exact(client_.fd(), reply.size()), reply);
}

TEST_F(VynWire, TwoFrameRequestIsAckedAndItsReplyAsksForAcks) {
  // 90 reads of the depth: 294 message bytes, so two frames each way.
  vyn::NetMessage m;
  m.id = 0x0102;
  m.flags = 0;
  m.data = vyn::program_message(std::vector<vyn::Call>(90, vyn::Call{29158, 21, {}}));
  const Bytes message = vyn::encode_net(m);
  ASSERT_GT(message.size(), 240u);
  ASSERT_LE(message.size(), 480u);
  const Bytes first = vyn::make_frame(0xA0, kClient, kMeter, 0x41, message.data(), 240);
  const Bytes second = vyn::make_frame(0xA0, kClient, kMeter, 0x00, message.data() + 240, message.size() - 240);

  // The ACKs: direction bit 7 clear as the request's was set, the ACK bit,
  // the receiver's count of the frames, from the meter to the sender.
  ASSERT_TRUE(client_.send_raw(first));
  EXPECT_EQ(read_exact(client_.fd(), 14),
            (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0x60, 0x07, 0x64, 0x00, 0x03, 0x02, 0x41, 0x00, 0xA9, 0x13}));
  ASSERT_TRUE(client_.send_raw(second));
  EXPECT_EQ(read_exact(client_.fd(), 14),
            (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0x60, 0x07, 0x64, 0x00, 0x03, 0x02, 0x00, 0x00, 0x99, 0x43}));

  // The reply: 14 + 1 + 9 + 270 = 294 bytes, 240 in the first frame.
  const Bytes reply_first = read_exact(client_.fd(), 2 + 12 + 240);
  ASSERT_EQ(reply_first.size(), 254u);
  EXPECT_EQ(
      Bytes(reply_first.begin(), reply_first.begin() + 26),
      (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0xA0, 0xF7, 0x64, 0x00, 0x03, 0x02, 0x41, 0x00,              // frame header
             0x01, 0x26, 0x01, 0x02, 0x00, 0,    0,    0,    0,    0,    0,    0,    0, 0x01}));  // network header
  EXPECT_EQ(Bytes(reply_first.begin() + 26, reply_first.begin() + 39),
            (Bytes{0x00, 0x00, 0x06, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x0E, 0x62, 0x01, 0xF4}));
  ASSERT_TRUE(client_.send_raw(vyn::make_acknak(true, kClient, kMeter, 0x41)));
  const Bytes reply_second = read_exact(client_.fd(), 2 + 12 + 54);
  ASSERT_EQ(reply_second.size(), 68u);
  EXPECT_EQ(Bytes(reply_second.begin(), reply_second.begin() + 12),
            (Bytes{0xBB, 0xBB, 0x14, 0xAC, 0xA0, 0x3D, 0x64, 0x00, 0x03, 0x02, 0x00, 0x00}));
  ASSERT_TRUE(client_.send_raw(vyn::make_acknak(true, kClient, kMeter, 0x00)));
}

}  // namespace
