// The VYN protocol over TCP: the program runs on a free port and our own
// client talks to it frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "meter_process.h"
#include "vyn_client.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kElcModule = 0x0B80;
constexpr uint16_t kElcDepth = 29158;       // 500
constexpr uint16_t kElcProtection = 29159;  // 128
constexpr uint16_t kElcCutoff = 29445;      // 5
constexpr uint16_t kReadValue = 21;
constexpr uint16_t kWriteValue = 22;
constexpr uint16_t kReadLabel = 3;
constexpr uint16_t kWriteLabel = 128;

class VynE2E : public ::testing::Test {
 protected:
  void start(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), "-n");
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, extra);
    ASSERT_NE(port_, 0) << meter_->output();
  }
  void TearDown() override {
    if (!meter_) return;
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  }
  static Call read(uint16_t handle) { return Call{handle, kReadValue, {}}; }
  static void expect_unsigned(const Value& v, uint64_t expected) {
    EXPECT_EQ(v.kind, Value::Unsigned);
    EXPECT_EQ(v.u, expected);
  }
  // A program message with `calls` reads of the depth register.
  static Bytes many_reads(int calls) {
    std::vector<Call> c(static_cast<std::size_t>(calls), read(kElcDepth));
    vyn::NetMessage m;
    m.id = 9;
    m.data = vyn::program_message(c);
    return vyn::encode_net(m);
  }
  static void expect_reply_of_reads(const Bytes& message, int calls) {
    auto net = vyn::decode_net(message);
    ASSERT_TRUE(net);
    auto program = vyn::decode_program_reply(net->data);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->status, 0);
    auto values = vyn::ValueReader(program->results).all();
    ASSERT_EQ(values.size(), static_cast<std::size_t>(calls));
    for (const Value& v : values) expect_unsigned(v, 500);
  }

  // How often `text` has appeared in the output read so far.
  int count_of(const std::string& text) const {
    int seen = 0;
    for (std::size_t at = meter_->output().find(text); at != std::string::npos;
         at = meter_->output().find(text, at + 1))
      ++seen;
    return seen;
  }

  // Reads the meter's output until `text` has appeared `count` times.
  bool wait_for_count(const std::string& text, int count, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (count_of(text) >= count) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      meter_->wait_for("\x01", 50ms);  // reads what has come meanwhile
    }
  }

  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
};

TEST_F(VynE2E, ReadWriteAndSeveralCallsInOneMessage) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  auto one = c.call({read(kElcDepth)});
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  expect_unsigned((*one)[0], 500);

  auto three = c.call({read(kElcDepth), read(kElcCutoff), read(kElcProtection)});
  ASSERT_TRUE(three);
  ASSERT_EQ(three->size(), 3u);
  expect_unsigned((*three)[0], 500);
  expect_unsigned((*three)[1], 5);
  expect_unsigned((*three)[2], 128);

  // A label written and read back; a setup write to the online controller
  // is refused with an exception inside the results, and the calls after it
  // still run.
  auto written = c.call({Call{kElcModule, kWriteLabel, vyn::enc_text("Events")}, Call{kElcModule, kReadLabel, {}},
                         Call{kElcDepth, kWriteValue, vyn::enc_unsigned(600)}, read(kElcDepth)});
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 4u);
  EXPECT_FALSE((*written)[0].is_exception()) << (*written)[0].exception_text();
  EXPECT_EQ((*written)[1].kind, Value::Text);
  EXPECT_EQ((*written)[1].text, "Events");
  EXPECT_TRUE((*written)[2].is_exception()) << "no exception";
  EXPECT_EQ((*written)[2].exception_text(), "No Setup Changes in ONLINE State");
  expect_unsigned((*written)[3], 500);
}

TEST_F(VynE2E, UnknownServiceAndNoReplyFlag) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  vyn::NetMessage unknown;
  unknown.id = 41;
  unknown.flags = 0x0101;  // bit 0 and bit 8 never come back
  unknown.address_1 = 0x11111111;
  unknown.address_2 = 0x22222222;
  unknown.data = {7, 1, 2, 3};
  auto reply = c.exchange(unknown);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->id, 41);
  EXPECT_EQ(reply->data, Bytes{7});
  EXPECT_EQ(reply->flags, 0x0040);
  EXPECT_EQ(reply->address_1, 0x22222222u);
  EXPECT_EQ(reply->address_2, 0x11111111u);

  // A request with flag 0x08 is served without a reply: the next reply that
  // comes is the one of the request after it.
  vyn::NetMessage quiet;
  quiet.id = 42;
  quiet.flags = 0x08;
  quiet.data = vyn::program_message({Call{kElcModule, kWriteLabel, vyn::enc_text("Quiet")}});
  ASSERT_TRUE(c.send_message(vyn::encode_net(quiet)));
  auto labels = c.call({Call{kElcModule, kReadLabel, {}}});
  ASSERT_TRUE(labels);
  ASSERT_EQ(labels->size(), 1u);
  EXPECT_EQ((*labels)[0].text, "Quiet");

  // A message whose service type is not 1 is dropped without reply.
  vyn::NetMessage other_type;
  other_type.id = 43;
  other_type.service_type = 0;
  other_type.data = {7};
  ASSERT_TRUE(c.send_message(vyn::encode_net(other_type)));
  EXPECT_FALSE(c.read_frame(1500ms));
}

TEST_F(VynE2E, MultiFrameRequestAndReplyWithAcks) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  const Bytes request = many_reads(120);
  ASSERT_GT(request.size(), vyn::kFrameData);
  ASSERT_TRUE(c.send_message(request));  // each frame waits for the meter's ACK
  auto first = c.read_frame();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->ack_wanted());
  EXPECT_EQ(first->sequence & 0x40, 0x40);
  ASSERT_GT(first->remaining(), 0);
  Bytes reply = first->data;
  ASSERT_TRUE(c.send_raw(vyn::make_acknak(true, vyn::kClientAddress, vyn::kMeterAddress, first->sequence)));
  for (int remaining = first->remaining(); remaining > 0;) {
    auto next = c.read_frame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->remaining(), remaining - 1);
    remaining = next->remaining();
    reply.insert(reply.end(), next->data.begin(), next->data.end());
    ASSERT_TRUE(c.send_raw(vyn::make_acknak(true, vyn::kClientAddress, vyn::kMeterAddress, next->sequence)));
  }
  expect_reply_of_reads(reply, 120);
}

TEST_F(VynE2E, NakAndRetransmission) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  // The meter's frame answered with a NAK comes again.
  ASSERT_TRUE(c.send_message(many_reads(120)));
  auto first = c.read_frame();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->ack_wanted());
  ASSERT_TRUE(c.send_raw(vyn::make_acknak(false, vyn::kClientAddress, vyn::kMeterAddress, first->sequence)));
  auto again = c.read_frame();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sequence, first->sequence);
  EXPECT_EQ(again->data, first->data);
  Bytes reply = again->data;
  ASSERT_TRUE(c.send_raw(vyn::make_acknak(true, vyn::kClientAddress, vyn::kMeterAddress, again->sequence)));
  for (int remaining = again->remaining(); remaining > 0;) {
    auto next = c.read_frame();
    ASSERT_TRUE(next);
    remaining = next->remaining();
    reply.insert(reply.end(), next->data.begin(), next->data.end());
    ASSERT_TRUE(c.send_raw(vyn::make_acknak(true, vyn::kClientAddress, vyn::kMeterAddress, next->sequence)));
  }
  expect_reply_of_reads(reply, 120);

  // A request frame with a bad CRC is not taken; the same frame sent again
  // intact is.
  Bytes frame = vyn::message_frames(many_reads(1))[0];
  Bytes bad = frame;
  bad.back() ^= 0x5A;
  ASSERT_TRUE(c.send_raw(bad));
  EXPECT_FALSE(c.read_frame(300ms));
  ASSERT_TRUE(c.send_raw(frame));
  auto single = c.receive_message();
  ASSERT_TRUE(single);
  expect_reply_of_reads(*single, 1);
}

TEST_F(VynE2E, RequestsSentTogetherAreAllAnswered) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  // Two requests in one write: the second arrives with the first and must
  // not be dropped while the first is answered.
  Bytes both = vyn::message_frames(many_reads(2))[0];
  Bytes second = vyn::message_frames(many_reads(3))[0];
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(c.send_raw(both));
  auto r1 = c.receive_message();
  ASSERT_TRUE(r1);
  expect_reply_of_reads(*r1, 2);
  auto r2 = c.receive_message();
  ASSERT_TRUE(r2);
  expect_reply_of_reads(*r2, 3);
}

TEST_F(VynE2E, TwoClientsAtOnce) {
  start({"-c", "2"});
  vyn::Client a;
  vyn::Client b;
  // Each client waits until the meter has taken the one before, so both
  // are connected when the rounds begin.
  ASSERT_TRUE(a.connect(port_));
  ASSERT_TRUE(wait_for_count("**** Client connected ****", 1));
  ASSERT_TRUE(b.connect(port_));
  ASSERT_TRUE(wait_for_count("**** Client connected ****", 2)) << meter_->output();
  for (int round = 0; round < 3; ++round) {
    auto rb = b.call({read(kElcCutoff)});
    auto ra = a.call({read(kElcDepth)});
    ASSERT_TRUE(ra);
    ASSERT_TRUE(rb);
    expect_unsigned(ra->at(0), 500);
    expect_unsigned(rb->at(0), 5);
  }
  // Both connections are served from their own threads at the same time.
  std::thread ta([&] {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(a.call({read(kElcDepth)}));
  });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(b.call({read(kElcCutoff)}));
  ta.join();
}

TEST_F(VynE2E, ClientDisconnectingMidFrameOrBeforeItsReply) {
  start();
  // With one connection each step waits for the meter's own report of the
  // connection, so each client is the one its step is about.
  const std::string connected = "**** Client connected ****";
  const std::string disconnected = "**** Client disconnected";  // also "... due to socket_ERROR"
  {
    vyn::Client c;
    ASSERT_TRUE(c.connect(port_));
    ASSERT_TRUE(wait_for_count(connected, 1));
    Bytes frame = vyn::message_frames(many_reads(1))[0];
    frame.resize(frame.size() / 2);
    ASSERT_TRUE(c.send_raw(frame));
  }
  ASSERT_TRUE(wait_for_count(disconnected, 1)) << meter_->output();
  {
    vyn::Client c;  // the request arrives, the client is gone before the reply
    ASSERT_TRUE(c.connect(port_));
    ASSERT_TRUE(wait_for_count(connected, 2));
    ASSERT_TRUE(c.send_raw(vyn::message_frames(many_reads(120))[0]));
  }
  ASSERT_TRUE(wait_for_count(disconnected, 2)) << meter_->output();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  auto r = c.call({read(kElcDepth)});
  ASSERT_TRUE(r) << meter_->output();
  expect_unsigned(r->at(0), 500);
}

TEST_F(VynE2E, GarbageAndTruncatedMessagesThenAGoodRequest) {
  start();
  {
    vyn::Client c;
    ASSERT_TRUE(c.connect(port_));
    ASSERT_TRUE(c.send_raw({0x00, 0xFF, 0x14, 0xAC, 0x80, 0x02, 0x01, 0x00, 0x64, 0x00, 0x40, 0x00, 0x13, 0x37}));
    // A header that claims more bytes than were sent, and one shorter than
    // its own fields: both dropped.
    Bytes longer = many_reads(1);
    longer[1] = static_cast<uint8_t>(longer[1] + 20);
    ASSERT_TRUE(c.send_message(longer));
    ASSERT_TRUE(c.send_message({0x00, 0x05, 0x00, 0x01, 0x00}));
    // Service requests shorter than their fields: a time set without its
    // seconds gets nothing, a password request without its value answers 0.
    vyn::NetMessage time_set;
    time_set.data = {17, 1, 2};
    ASSERT_TRUE(c.send_message(vyn::encode_net(time_set)));
    EXPECT_FALSE(c.read_frame(1500ms));
    vyn::NetMessage password;
    password.id = 5;
    password.data = {31, 2, 0x12};
    auto reply = c.exchange(password);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, (Bytes{31, 0}));
    auto r = c.call({read(kElcDepth)});
    ASSERT_TRUE(r);
  }
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  auto r = c.call({read(kElcDepth), read(kElcCutoff)});
  ASSERT_TRUE(r);
  expect_unsigned(r->at(0), 500);
  expect_unsigned(r->at(1), 5);
}

// Clients that come and go while others are still served: four that send a
// request each and leave without reading, then one that sends garbage mixed
// with good and cut requests and resets the connection, and at once a
// sixth with a good request. Whichever connection takes the sixth client
// must answer it promptly, with its own reply and nothing of the clients
// before it. The pattern runs for many rounds, since the order in which the
// connection threads meet the closes and the reset varies.
TEST_F(VynE2E, ClientsComingAndGoingNeverGetAnotherClientsState) {
  start({"-c", "4"});
  const std::string connected = "**** Client connected ****";
  const std::string disconnected = "**** Client disconnected";  // also "... due to socket_ERROR"
  auto request = [](uint16_t id) {
    vyn::NetMessage m;
    m.id = id;
    m.data = vyn::program_message({read(kElcDepth)});
    return vyn::message_frames(vyn::encode_net(m))[0];
  };
  auto reset = [](vyn::Client& c) {
    const linger hard{1, 0};  // close with a reset, not a FIN
    setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    c.close();
  };

  const auto deadline = std::chrono::steady_clock::now() + 90s;
  constexpr int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round;
    // Every connection waits for a client again.
    const int base = count_of(connected);
    ASSERT_TRUE(wait_for_count(disconnected, base)) << "round " << round << "\n" << meter_->output();
    // Four quick clients, one for each connection; each waits until its
    // connection is back from the client before. Those that were not taken
    // in time come again.
    for (int attempt = 0; attempt < 10 && count_of(connected) < base + 4; ++attempt) {
      std::vector<vyn::Client> quick(static_cast<std::size_t>(base + 4 - count_of(connected)));
      for (std::size_t i = 0; i < quick.size(); ++i) {
        ASSERT_TRUE(quick[i].connect(port_));
        ASSERT_TRUE(quick[i].send_raw(request(static_cast<uint16_t>(0x1000 + i))));
      }
      quick.clear();
      wait_for_count(connected, base + 4, 1s);
    }
    ASSERT_TRUE(wait_for_count(connected, base + 4) && wait_for_count(disconnected, base + 4))
        << "round " << round << "\n"
        << meter_->output();

    Bytes noisy = {0x00, 0xFF, 0x13, 0x37, 0x55};
    const Bytes first = request(0x5101);
    const Bytes second = request(0x5102);
    vyn::append(noisy, first);
    noisy.insert(noisy.end(), first.begin(), first.begin() + static_cast<long>(first.size() / 2));
    vyn::append(noisy, second);
    noisy.insert(noisy.end(), second.begin(), second.begin() + 7);
    for (int i = 0; i < 60; ++i) vyn::append(noisy, Bytes{0x14, 0xAC});
    vyn::NetMessage elsewhere;
    elsewhere.id = 0x5103;
    elsewhere.data = vyn::program_message({read(kElcDepth)});
    vyn::append(noisy, vyn::message_frames(vyn::encode_net(elsewhere), vyn::kClientAddress, 101)[0]);
    vyn::Client fifth;
    ASSERT_TRUE(fifth.connect(port_));
    ASSERT_TRUE(fifth.send_raw(noisy));
    reset(fifth);

    vyn::Client sixth;
    ASSERT_TRUE(sixth.connect(port_));
    const uint16_t id = static_cast<uint16_t>(0x6000 + round);
    ASSERT_TRUE(sixth.send_raw(request(id)));
    auto reply = sixth.receive_message(3s);
    ASSERT_TRUE(reply) << "round " << round << ": no reply in time\n" << meter_->output();
    auto net = vyn::decode_net(*reply);
    ASSERT_TRUE(net) << "round " << round;
    ASSERT_EQ(net->id, id) << "round " << round << ": the reply of another client's request";
    expect_reply_of_reads(*reply, 1);
    EXPECT_FALSE(sixth.read_frame(50ms)) << "round " << round << ": more than its own reply";
  }
}

TEST_F(VynE2E, QuitWhileAClientIsConnected) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  ASSERT_TRUE(c.call({read(kElcDepth)}));
  meter_->send("q\r");
  EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  EXPECT_NE(meter_->output().find("\n **** Exiting VYN Offline Programming ****\n"), std::string::npos);
  meter_.reset();
}

TEST_F(VynE2E, ListensOnLoopbackUnlessAnotherAddressIsGiven) {
  start();
  vyn::Client other;
  EXPECT_FALSE(other.connect(port_, "127.0.0.2", 300ms));
  TearDown();
  meter_.reset();

  start({"-l", "127.0.0.2"});
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_, "127.0.0.2"));
  ASSERT_TRUE(c.call({read(kElcDepth)}));
}

TEST_F(VynE2E, AListenAddressThatIsNoDottedQuadIsRefused) {
  MeterProcess p(METER_BIN_A, {"-l", "localhost"});
  EXPECT_EQ(p.wait_exit(), 1);
  EXPECT_NE(p.output().find("Usage:"), std::string::npos);
}

}  // namespace
