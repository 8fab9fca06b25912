// The programs as a Modbus slave, talked to as a user's tools would: the
// libmodbus C client and mbpoll on Modbus TCP (-t), pymodbus with its RTU
// framer on Modbus RTU over TCP (-m), and our own raw client for the bytes
// on the wire and malformed input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/command_output.h"
#include "meter_process.h"
#include "support/modbus_client.h"

#ifdef METER_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace {

using namespace std::chrono_literals;
using mbclient::Bytes;
using mbclient::mbap;
using mbclient::rtu;

std::string run(const std::string& command) { return e2e_command_output(command); }

bool have(const std::string& program) { return run("command -v " + program).find('/') != std::string::npos; }

class ModbusE2E : public ::testing::Test {
 protected:
  void start(const std::string& protocol, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"-n", protocol};
    args.insert(args.end(), more.begin(), more.end());
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, args);
    ASSERT_NE(port_, 0) << meter_->output();
  }
  void TearDown() override {
    if (!meter_) return;
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  }
  Bytes ask(mbclient::Connection& c, const Bytes& request, std::size_t reply) {
    EXPECT_TRUE(c.send(request));
    return c.read(reply);
  }
  // A new client's first request: the client waits until a connection
  // thread takes it.
  Bytes ask_new(mbclient::Connection& c, const Bytes& request, std::size_t reply) {
    if (!c.connect(port_)) return {};
    return ask(c, request, reply);
  }
  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
};

// Byte for byte on Modbus TCP: replies, exceptions, and malformed headers
// after which the next connection is served.
TEST_F(ModbusE2E, ModbusTcpRepliesAndMalformedHeaders) {
  start("-t");
  mbclient::Connection c;
  ASSERT_TRUE(c.connect(port_));
  EXPECT_EQ(ask(c, mbap(0x0102, 17, mbclient::read_holding(1900, 4)), 17),
            mbap(0x0102, 17, {3, 8, 'T', 'u', 'l', 'm', 'V', '4', '0', '3'}));
  EXPECT_EQ(ask(c, mbap(2, 100, mbclient::read_holding(0, 126)), 9), mbap(2, 100, {0x83, 1}));
  EXPECT_EQ(ask(c, mbap(3, 100, mbclient::read_holding(0, 0)), 9), mbap(3, 100, {0x83, 2}));
  EXPECT_EQ(ask(c, mbap(4, 100, {4, 0, 0, 0, 1}), 9), mbap(4, 100, {0x84, 1}));
  EXPECT_EQ(ask(c, mbap(5, 100, {0x2B, 0x0E, 1, 0}), 9), mbap(5, 100, {0xAB, 1}));
  EXPECT_EQ(ask(c, mbap(6, 100, {8, 0, 0, 0xCA, 0xFE}), 12), mbap(6, 100, {8, 0, 0, 0xCA, 0xFE}));
  EXPECT_EQ(ask(c, mbap(7, 100, {8, 0, 1, 0, 0}), 9), mbap(7, 100, {0x88, 1}));
  // A write refused by its register (out of bounds) and one to a register
  // that does not exist.
  EXPECT_EQ(ask(c, mbap(8, 100, mbclient::write_holding(6000, {0x7FFF, 0xFFFF})), 9), mbap(8, 100, {0x90, 3}));
  EXPECT_EQ(ask(c, mbap(9, 100, mbclient::write_holding(405640 - 400001, {1})), 9), mbap(9, 100, {0x90, 2}));
  // Malformed headers (length 0, above 256, protocol 7) close the
  // connection; the next client is served.
  c.close();
  for (const Bytes& bad : {Bytes{0, 1, 0, 0, 0, 0}, Bytes{0, 1, 0, 0, 0x01, 0x01, 100, 3}, Bytes{0, 1, 0, 7, 0, 6}}) {
    mbclient::Connection m;
    ASSERT_TRUE(m.connect(port_));
    ASSERT_TRUE(m.send(bad));
    EXPECT_TRUE(m.closed_by_peer(5s));
    mbclient::Connection next;
    ASSERT_TRUE(next.connect(port_));
    EXPECT_EQ(ask(next, mbap(10, 100, mbclient::read_holding(1900, 1)), 11), mbap(10, 100, {3, 2, 'T', 'u'}));
  }
  // A header that promises more than comes: after the frame time-out the
  // bytes that came are served as they are, then the connection goes.
  mbclient::Connection short_body;
  ASSERT_TRUE(short_body.connect(port_));
  ASSERT_TRUE(short_body.send({0, 11, 0, 0, 0, 20, 100, 3, 0x07, 0x6C, 0, 1}));
  EXPECT_TRUE(short_body.read(1, 1s).empty()) << "nothing before the time-out";
  EXPECT_EQ(short_body.read_mbap(), mbap(11, 100, {3, 2, 'T', 'u'}));
  EXPECT_TRUE(short_body.closed_by_peer(5s));
}

// A write of one register is answered with the request's address and value,
// whatever its register did: written, skipped as not writable, a zero pulse
// word, unmapped; each after a read that left a word of its own behind. A
// write of several registers answers address and count; function 5 (coils)
// is refused.
TEST_F(ModbusE2E, AWriteOfOneRegisterEchoesTheRequest) {
  start("-t");
  mbclient::Connection c;
  ASSERT_TRUE(c.connect(port_));
  struct Case {
    const char* what;
    uint16_t address;  // zero-based
    uint16_t word;
  };
  const Case cases[] = {
      {"an External Boolean written", 2213, 0},
      {"an enumerated register written", 4391, 5},
      {"the nominal frequency, not writable", 4395, 1},
      {"a zero pulse word", 2000, 0},
      {"unmapped", 1900, 0x1234},
  };
  uint16_t id = 1;
  for (const Case& k : cases) {
    ASSERT_EQ(ask(c, mbap(id, 100, mbclient::read_holding(1900, 1)), 11), mbap(id, 100, {3, 2, 'T', 'u'}));
    ++id;
    const Bytes request = mbap(id, 100, mbclient::write_one(k.address, k.word));
    EXPECT_EQ(ask(c, request, request.size()), request) << k.what;
    ++id;
  }
  EXPECT_EQ(ask(c, mbap(id, 100, mbclient::write_holding(2213, {1})), 12), mbap(id, 100, {16, 0x08, 0xA5, 0, 1}));
  ++id;
  EXPECT_EQ(ask(c, mbap(id, 100, mbclient::write_one(0, 0xFF00, 5)), 9), mbap(id, 100, {0x85, 1}));
}

// Byte for byte on RTU framing over TCP: a bad CRC is never answered, a
// request split over several writes is served, two requests in one write
// are both answered, unit 0 is executed without reply.
TEST_F(ModbusE2E, ModbusRtuFramingOverTcp) {
  start("-m");
  mbclient::Connection c;
  ASSERT_TRUE(c.connect(port_));
  const Bytes request = rtu({100, 3, 0x07, 0x6C, 0, 2});
  const Bytes reply = rtu({100, 3, 4, 'T', 'u', 'l', 'm'});
  Bytes bad = request;
  bad.at(bad.size() - 1) ^= 0x5A;
  ASSERT_TRUE(c.send(bad));
  EXPECT_TRUE(c.read(1, 3s).empty()) << "a bad CRC gets no answer";
  EXPECT_EQ(ask(c, request, reply.size()), reply);
  ASSERT_TRUE(c.send(Bytes(request.begin(), request.begin() + 3)));
  std::this_thread::sleep_for(100ms);  // a client slow between the two parts: the pause is the case
  EXPECT_EQ(ask(c, Bytes(request.begin() + 3, request.end()), reply.size()), reply) << "split over two writes";
  Bytes two = request;
  const Bytes second = rtu({100, 3, 0x07, 0x6E, 0, 1});
  two.insert(two.end(), second.begin(), second.end());
  const Bytes second_reply = rtu({100, 3, 2, 'V', '4'});
  Bytes both = reply;
  both.insert(both.end(), second_reply.begin(), second_reply.end());
  EXPECT_EQ(ask(c, two, both.size()), both) << "two requests in one write";
  ASSERT_TRUE(c.send(rtu({0, 6, 0x17, 0x70, 0, 0})));
  EXPECT_TRUE(c.read(1, 3s).empty()) << "unit 0 is never answered";
  EXPECT_EQ(ask(c, rtu({17, 3, 0x07, 0x6C, 0, 2}), 1).size(), 0u) << "another unit";
  EXPECT_EQ(ask(c, request, reply.size()), reply);
  ASSERT_TRUE(c.send(Bytes(300, 0x11)));
  EXPECT_TRUE(c.read(1, 3s).empty()) << "above 256 bytes";
  EXPECT_EQ(ask(c, request, reply.size()), reply);
}

TEST_F(ModbusE2E, TwoConnectionsAndQuitWithAClientConnected) {
  start("-t", {"-c", "2"});
  mbclient::Connection a, b;
  // Both clients connect while the connection threads start: each waits
  // until a thread takes it.
  ASSERT_EQ(ask_new(a, mbap(1, 1, mbclient::read_holding(1900, 1)), 11), mbap(1, 1, {3, 2, 'T', 'u'}));
  ASSERT_EQ(ask_new(b, mbap(2, 1, mbclient::read_holding(1901, 1)), 11), mbap(2, 1, {3, 2, 'l', 'm'}));
  EXPECT_EQ(ask(a, mbap(3, 1, mbclient::read_holding(1902, 1)), 11), mbap(3, 1, {3, 2, 'V', '4'}))
      << "both served at once";
  meter_->send("q\r");
  EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  meter_.reset();
}

TEST_F(ModbusE2E, MbpollReadsAndIsRefusedInputRegisters) {
  if (!have("mbpoll")) GTEST_SKIP() << "mbpoll is not installed (scripts/deps.sh installs it)";
  start("-t");
  const std::string base = "mbpoll -m tcp -p " + std::to_string(port_) + " -a 100 -1 -0 ";
  // The port listens from before the banner.
  const std::string revision = run(base + "-r 1900 -c 4 -t 4:hex 127.0.0.1");
  EXPECT_NE(revision.find("[1900]: \t0x5475"), std::string::npos) << revision;
  EXPECT_NE(revision.find("[1903]: \t0x3033"), std::string::npos) << revision;
  const std::string input = run(base + "-r 0 -c 1 -t 3 127.0.0.1");
  EXPECT_NE(input.find("Illegal function"), std::string::npos) << input;
  // The default framework's Modbus map "Volts" at 40203: the demo voltages
  // in tenths of a volt (120 V line to neutral, 207.8 V line to line at the
  // PT ratio 120:120), once its first step has run.
  std::string volts;
  for (int i = 0; i < 40; ++i) {
    volts = run(base + "-r 202 -c 8 -t 4 127.0.0.1");
    if (volts.find("65535") == std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  const auto word = [&](int reference) {
    const std::string key = "[" + std::to_string(reference) + "]: \t";
    const std::size_t at = volts.find(key);
    return at == std::string::npos ? -1 : std::stoi(volts.substr(at + key.size()));
  };
  for (int r = 202; r < 206; ++r) EXPECT_NEAR(word(r), 1200, 4) << volts;  // Vln a, b, c, avg
  for (int r = 206; r < 210; ++r) EXPECT_NEAR(word(r), 2078, 6) << volts;  // Vll ab, bc, ca, avg
  const std::string write = run(base + "-r 6000 -t 4 127.0.0.1 0 480");
  EXPECT_NE(write.find("Written 2 references"), std::string::npos) << write;
  const std::string back = run(base + "-r 6000 -c 2 -t 4 127.0.0.1");
  EXPECT_NE(back.find("[6001]: \t480"), std::string::npos) << back;
  // The external-register window: the default framework's "Sag/Swell Enble".
  const std::string boolean = run(base + "-r 2203 -c 1 -t 4 127.0.0.1");
  EXPECT_NE(boolean.find("[2203]: \t1"), std::string::npos) << boolean;
}

TEST_F(ModbusE2E, PymodbusWithTheRtuFramer) {
  if (run("/usr/bin/python3 -c 'import pymodbus' && echo yes").find("yes") == std::string::npos)
    GTEST_SKIP() << "python3-pymodbus is not installed (scripts/deps.sh installs it)";
  start("-m");
  const std::string out = run(std::string("/usr/bin/python3 ") + METER_SOURCE_DIR +
                              "/tests/e2e/pymodbus_rtu_client.py " + std::to_string(port_));
  EXPECT_NE(out.find("connected True"), std::string::npos) << out;
  EXPECT_NE(out.find("revision 5475 6C6D 5634 3033"), std::string::npos) << out;
  EXPECT_NE(out.find("input_registers 1"), std::string::npos) << out;
  EXPECT_NE(out.find("coils 1"), std::string::npos) << out;
  EXPECT_NE(out.find("unit0 silent"), std::string::npos) << out;
  EXPECT_NE(out.find("write ok"), std::string::npos) << out;
  EXPECT_NE(out.find("read_back 0 480"), std::string::npos) << out;
  EXPECT_NE(out.find("recorder_select ok"), std::string::npos) << out;
  EXPECT_NE(out.find("recorder_info 2 0 0 16 3 0 0 0 65535 65535"), std::string::npos) << out;
  EXPECT_NE(out.find("recorder_request 3"), std::string::npos) << out;
  EXPECT_NE(out.find("write_single 4395 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("write_single 2213 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("write_coil 1\n"), std::string::npos) << out;
}

#ifdef METER_HAVE_LIBMODBUS
TEST_F(ModbusE2E, LibmodbusClient) {
  start("-t");
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port_);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, 100);
  modbus_set_response_timeout(ctx, 5, 0);
  // The port listens from before the banner.
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  uint16_t words[8] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 1900, 4, words), 4) << modbus_strerror(errno);
  EXPECT_EQ(words[0], 0x5475);
  EXPECT_EQ(words[3], 0x3033);
  EXPECT_EQ(modbus_read_input_registers(ctx, 0, 1, words), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  uint8_t bits[8] = {};
  EXPECT_EQ(modbus_read_bits(ctx, 0, 1, bits), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  const uint16_t setup[2] = {0, 480};
  ASSERT_EQ(modbus_write_registers(ctx, 6000, 2, setup), 2);
  ASSERT_EQ(modbus_read_registers(ctx, 6000, 2, words), 2);
  EXPECT_EQ(words[1], 480);
  EXPECT_EQ(modbus_write_register(ctx, 405640 - 400001, 1), -1) << "a register of a type not built";
  EXPECT_EQ(errno, EMBXILADD);
  // The default framework's Modbus Slave modules publish the Power Meter's
  // values once their first step has run.
  bool published = false;
  for (int i = 0; i < 40 && !published; ++i) {
    ASSERT_EQ(modbus_read_registers(ctx, 10, 1, words), 1);
    published = words[0] != 0xFFFF;
    if (!published) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(published);
  // The external-register window: the default framework's External Boolean
  // "Sag/Swell Enble" (output 0x6092, the fourth of the first run) at
  // 402204, on at start-up; written off and on again.
  ASSERT_EQ(modbus_read_registers(ctx, 2203, 1, words), 1) << modbus_strerror(errno);
  EXPECT_EQ(words[0], 1);
  ASSERT_EQ(modbus_write_register(ctx, 2203, 0), 1) << modbus_strerror(errno);
  ASSERT_EQ(modbus_read_registers(ctx, 2203, 2, words), 2);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 1) << "\"Rev Log Enble\"";
  ASSERT_EQ(modbus_write_register(ctx, 2203, 1), 1);
  ASSERT_EQ(modbus_read_registers(ctx, 2232, 1, words), 1);
  EXPECT_EQ(words[0], 0xFFFF) << "External Boolean 33, which the framework does not hold";
  EXPECT_EQ(modbus_write_register(ctx, 2232, 1), -1) << "not created";
  EXPECT_EQ(errno, EMBXILADD);
  // A write of one register, taken or skipped, is answered with the
  // request's address and value (the raw reply shows the value, which this
  // libmodbus does not compare).
  for (const uint16_t address : {uint16_t{2203}, uint16_t{4395}}) {
    ASSERT_EQ(modbus_read_registers(ctx, 1900, 1, words), 1);
    EXPECT_EQ(modbus_write_register(ctx, address, 1), 1) << address << ": " << modbus_strerror(errno);
    const uint8_t single[] = {100, 6, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0, 1};
    ASSERT_GT(modbus_send_raw_request(ctx, single, sizeof single), 0);
    uint8_t echo[MODBUS_TCP_MAX_ADU_LENGTH];
    ASSERT_EQ(modbus_receive_confirmation(ctx, echo), 12);
    EXPECT_EQ(std::vector<uint8_t>(echo + 6, echo + 12), std::vector<uint8_t>(single, single + 6)) << address;
  }
  // The data-recorder window: recorder 39 is not in the default framework;
  // recorder 2 (the Sag/Swell Log, 16 sources) is, and has recorded nothing.
  EXPECT_EQ(modbus_write_register(ctx, 3000, 39), -1);
  EXPECT_EQ(errno, EMBXILVAL);
  EXPECT_EQ(modbus_read_registers(ctx, 3000, 11, words), -1);
  EXPECT_EQ(errno, EMBXILVAL);
  ASSERT_EQ(modbus_write_register(ctx, 3000, 2), 1) << modbus_strerror(errno);
  uint16_t info[11] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 3000, 11, info), 11) << modbus_strerror(errno);
  const std::vector<uint16_t> got(info, info + 11);
  EXPECT_EQ(got, (std::vector<uint16_t>{2, 0, 0, 16, info[4], 3, 0, 0, 0, 0xFFFF, 0xFFFF}))
      << "an empty log: no record in the window";
  const uint16_t record0[2] = {0, 0};
  EXPECT_EQ(modbus_write_registers(ctx, 3001, 2, record0), -1) << "record 0 is not held";
  EXPECT_EQ(errno, EMBXILVAL);
  ASSERT_EQ(modbus_read_registers(ctx, 3137, 1, words), 1);
  EXPECT_EQ(words[0], 0x5AFD) << "its first source";
  // Function 8, sub-function 0, through a raw request: echoed (libmodbus
  // reads no further than the sub-function's first byte of the echo).
  const uint8_t diag[] = {100, 8, 0, 0, 0x12, 0x34};
  ASSERT_GT(modbus_send_raw_request(ctx, diag, sizeof diag), 0);
  uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
  ASSERT_GE(modbus_receive_confirmation(ctx, reply), 9);
  EXPECT_EQ(reply[7], 8) << "not an exception";
  EXPECT_EQ(reply[8], 0);
  modbus_close(ctx);
  modbus_free(ctx);
}
#endif

}  // namespace
