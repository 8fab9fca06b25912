// The program as a Modbus master (-M), set up over VYN as configuration
// software does, against slaves a user would have: pymodbus on Modbus TCP
// and with its RTU framer over TCP ("/RTU"), a libmodbus slave of the
// test's own, and a second program of ours as Modbus RTU slave (-m). The
// values read arrive over VYN, the values written at the peer; a slave that
// stops answering and comes back; and without -M nothing is asked.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_session.h"
#include "meter_process.h"
#include "vyn_client.h"

#ifdef METER_HAVE_LIBMODBUS
#include <arpa/inet.h>
#include <modbus.h>
#endif

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kMmo = 0x2A80, kMmoTcp1 = 0x9A74, kMmoTcpStatus1 = 0x6663;
constexpr uint16_t kImportManager = 0xBC, kExportManager = 0xBD, kMapManager = 0xC1, kDeviceManager = 0xC2;
constexpr uint16_t kNumberManager = 0x8F, kPulseManager = 0x91;
constexpr uint16_t kNumber = 0x4B84, kPulse = 0x68CB;  // Ext Num 31's Number, Ext Pulse 30's Trigger
constexpr uint16_t kLocalTime = 0x5B7D;

// Import instance i's registers.
uint16_t import(uint16_t i) { return static_cast<uint16_t>(0x2500 + i); }
uint16_t import_value(uint16_t i, uint16_t k) { return static_cast<uint16_t>(0x8000 + 64 * (k - 1) + i); }
uint16_t import_pending(uint16_t i) { return static_cast<uint16_t>(0x63B0 + i); }
uint16_t import_status(uint16_t i) { return static_cast<uint16_t>(0x63F0 + i); }
uint16_t import_read(uint16_t i) { return static_cast<uint16_t>(0x3014 + i); }

float as_float(const Value& v) {
  uint32_t bits = 0;
  for (uint8_t b : v.raw) bits = bits << 8 | b;
  return v.kind == Value::Float && v.raw.size() == 4 ? std::bit_cast<float>(bits) : -1.0f;
}

// A pymodbus slave (tests/e2e/pymodbus_slave.py) and the port it took.
struct PymodbusSlave {
  explicit PymodbusSlave(bool rtu) {
    std::vector<std::string> args = {METER_SOURCE_DIR "/tests/e2e/pymodbus_slave.py"};
    if (rtu) args.push_back("rtu");
    process = std::make_unique<MeterProcess>("/usr/bin/python3", args);
    if (process->wait_for("ready ") && process->wait_for("\n")) {
      const std::string& out = process->output();
      port = std::atoi(out.c_str() + out.find("ready ") + 6);
    }
  }
  ~PymodbusSlave() {
    process->signal(SIGCONT);
    process->signal(SIGTERM);
    process->wait_exit(10s);
  }
  // The holding registers as the slave prints them ("1 4464").
  std::string get(int address, int count) {
    const std::string tag = std::to_string(++tags);
    process->send("get " + tag + " " + std::to_string(address) + " " + std::to_string(count) + "\n");
    return line_after("holding " + tag + ": ");
  }
  void set(int address, const std::string& values) {
    const std::string tag = std::to_string(++tags);
    process->send("set " + tag + " " + std::to_string(address) + " " + values + "\n");
    line_after("set " + tag);
  }
  // The rest of the line that starts with `head`, once the line is whole.
  std::string line_after(const std::string& head) {
    if (!process->wait_for(head)) return "";
    const std::size_t at = process->output().find(head) + head.size();
    for (int k = 0; k < 100 && process->output().find('\n', at) == std::string::npos; ++k)
      process->wait_for(head + "\n\n", 20ms);  // reads on for a moment
    const std::size_t end = process->output().find('\n', at);
    return end == std::string::npos ? "" : process->output().substr(at, end - at);
  }
  std::unique_ptr<MeterProcess> process;
  int port = 0;
  int tags = 0;
};

#ifdef METER_HAVE_LIBMODBUS
// A libmodbus Modbus TCP slave in a thread of the test: pi in holding
// registers 10 and 11, 123 in 12.
class LibmodbusSlave {
 public:
  LibmodbusSlave() {
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    mapping_ = modbus_mapping_new(0, 0, 100, 0);
    mapping_->tab_registers[10] = 0x4049;
    mapping_->tab_registers[11] = 0x0FDB;
    mapping_->tab_registers[12] = 123;
    listener_ = modbus_tcp_listen(ctx_, 4);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LibmodbusSlave() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    modbus_mapping_free(mapping_);
    modbus_free(ctx_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int listener = listener_;
      const int client = modbus_tcp_accept(ctx_, &listener);
      while (!stop_ && client >= 0) {
        pollfd q{client, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        const int rc = modbus_receive(ctx_, query);
        if (rc < 0) break;
        if (rc > 0) modbus_reply(ctx_, query, rc, mapping_);
      }
      if (client >= 0) ::close(client);
    }
  }
  modbus_t* ctx_ = nullptr;
  modbus_mapping_t* mapping_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
#endif

class ModbusMasterE2E : public ClientSession {
 protected:
  // Every call's answer; the texts of those refused.
  std::vector<std::string> refusals(const std::vector<Call>& calls) {
    std::vector<std::string> out;
    auto values = client_.call(calls);
    if (!values) return {"no reply"};
    for (std::size_t k = 0; k < values->size(); ++k)
      if ((*values)[k].is_exception()) out.push_back(std::to_string(k) + ": " + (*values)[k].exception_text());
    return out;
  }
  // TCP connection n of the Options module.
  std::vector<Call> tcp_connection(uint16_t n, const std::string& text) {
    return {Call{kMmo, 1031, vyn::enc_boolean(false)},
            Call{static_cast<uint16_t>(kMmoTcp1 + n - 1), 22, vyn::enc_text(text)},
            Call{kMmo, 1031, vyn::enc_boolean(true)}};
  }
  // Import instance i (created as "Modbus Import i+1") reading `count`
  // registers in `format` from `reference` of `unit` on TCP connection n.
  std::vector<Call> import_setup(uint16_t i, uint16_t n, uint32_t unit, const std::string& reference, uint32_t count,
                                 const std::string& format) {
    return {Call{kImportManager, 1500, vyn::enc_text("Modbus Import " + std::to_string(i + 1))},
            Call{static_cast<uint16_t>(0x8F54 + i), 22, vyn::enc_text("TCP Connection " + std::to_string(n))},
            Call{static_cast<uint16_t>(0x4334 + i), 22, vyn::enc_unsigned(unit)},
            Call{static_cast<uint16_t>(0x552A + i), 22, vyn::enc_text(reference)},
            Call{static_cast<uint16_t>(0x4374 + i), 22, vyn::enc_unsigned(count)},
            Call{static_cast<uint16_t>(0x7F3A + i), 22, vyn::enc_text(format)},
            Call{import(i), 1031, vyn::enc_boolean(true)}};
  }
  // Reads until `done` holds for the value (20 s at most).
  template <typename Done>
  bool wait_for(uint16_t handle, Done done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (done(one(Call{handle, 21, {}}))) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool wait_for_unsigned(uint16_t handle, uint64_t expected) {
    return wait_for(handle, [expected](const Value& v) {
      return (v.kind == Value::Unsigned || v.kind == Value::Boolean) && v.u == expected;
    });
  }
  bool wait_for_float(uint16_t handle, float expected) {
    return wait_for(handle, [expected](const Value& v) { return std::abs(as_float(v) - expected) < 1e-4f; });
  }
};

TEST_F(ModbusMasterE2E, ReadsAndWritesTheSlavesOfAUser) {
  PymodbusSlave tcp(false), rtu(true);
  ASSERT_NE(tcp.port, 0) << tcp.process->output();
  ASSERT_NE(rtu.port, 0) << rtu.process->output();
  tcp.set(0, "1 4464");
  rtu.set(0, "1 4464");
  std::unique_ptr<MeterProcess> second;
  const int second_port = e2e_start_on_a_free_port(second, METER_BIN_A, {"-n", "-m"});
  ASSERT_NE(second_port, 0) << second->output();
  start({"-n", "-M"});

  std::vector<Call> setup;
  for (const Call& c : tcp_connection(1, "127.0.0.1:" + std::to_string(tcp.port))) setup.push_back(c);
  setup.insert(setup.end() - 1, Call{static_cast<uint16_t>(kMmoTcp1 + 1), 22,
                                     vyn::enc_text("127.0.0.1:" + std::to_string(rtu.port) + "/RTU")});
  setup.insert(setup.end() - 1, Call{static_cast<uint16_t>(kMmoTcp1 + 3), 22,
                                     vyn::enc_text("127.0.0.1:" + std::to_string(second_port) + "/RTU")});
  for (const Call& c : import_setup(0, 1, 7, "40001", 2, "Unsigned 32B")) setup.push_back(c);
  for (const Call& c : import_setup(1, 2, 7, "40001", 2, "Unsigned 32B")) setup.push_back(c);
  for (const Call& c : import_setup(3, 4, 100, "41901", 4, "Unsigned 16B")) setup.push_back(c);
  // An Export of Ext Num 31 to holding registers 101 and 102 of the
  // pymodbus slave, on each pulse of Ext Pulse 30.
  std::vector<uint16_t> links(18, 0);
  links[0] = kNumber;
  links[17] = kPulse;
  for (const Call& c : std::vector<Call>{
           Call{kNumberManager, 1500, vyn::enc_text("Ext Num 31")},
           Call{kPulseManager, 1500, vyn::enc_text("Ext Pulse 30")},
           Call{kExportManager, 1500, vyn::enc_text("Modbus Export 1")},
           Call{0x8F14, 22, vyn::enc_text("TCP Connection 1")},
           Call{0x44B4, 22, vyn::enc_unsigned(7)},
           Call{0x556A, 22, vyn::enc_text("40101")},
           Call{0x8840, 22, vyn::enc_text("Signed 32B")},
           Call{0x2580, 1001, vyn::enc_handles(links)},
           Call{0x2580, 1031, vyn::enc_boolean(true)},
       })
    setup.push_back(c);
  EXPECT_EQ(refusals(setup), std::vector<std::string>{});

  EXPECT_TRUE(wait_for_unsigned(import_value(0, 1), 70000)) << "pymodbus, Modbus TCP";
  EXPECT_TRUE(wait_for_unsigned(import_value(1, 1), 70000)) << "pymodbus, RTU framing over TCP";
  EXPECT_TRUE(wait_for_unsigned(import_value(3, 1), 0x5475)) << "our own slave (-m), \"Tu\"";
  EXPECT_EQ(one(Call{import_value(3, 4), 21, {}}).u, 0x3033u);
  EXPECT_EQ(one(Call{kMmoTcpStatus1, 21, {}}).u, 1u) << "TCP connection 1 valid and in use";

  // Written at the peer.
  EXPECT_FALSE(one(Call{kNumber, 22, vyn::enc_unsigned(70000)}).is_exception());
  EXPECT_FALSE(one(Call{kPulse, 22, vyn::enc_unsigned(1)}).is_exception());
  const auto until = std::chrono::steady_clock::now() + 20s;
  std::string written;
  while (std::chrono::steady_clock::now() < until && (written = tcp.get(100, 2)) != "1 4464")
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(written, "1 4464");

  // The slave stops answering (stopped, its port still taking connections)
  // and comes back with a new value.
  tcp.process->signal(SIGSTOP);
  EXPECT_TRUE(wait_for_unsigned(import_status(0), 0)) << "the failed reads show";
  EXPECT_EQ(one(Call{import_value(0, 1), 21, {}}).u, 70000u) << "a failed read keeps the values";
  tcp.process->signal(SIGCONT);
  tcp.set(0, "0 5");
  EXPECT_TRUE(wait_for_unsigned(import_value(0, 1), 5));
  EXPECT_TRUE(wait_for_unsigned(import_status(0), 1));
  second->send("q\r");
  EXPECT_EQ(second->wait_exit(30s), 0) << second->output();
}

#ifdef METER_HAVE_LIBMODBUS
TEST_F(ModbusMasterE2E, ADeviceMapReadFromALibmodbusSlave) {
  LibmodbusSlave slave;
  start({"-n", "-M"});
  std::vector<Call> setup = tcp_connection(3, "127.0.0.1:" + std::to_string(slave.port()));
  for (const Call& c : import_setup(2, 3, 1, "40011", 2, "IEEE Float")) setup.push_back(c);
  for (const Call& c : std::vector<Call>{
           Call{kMapManager, 1500, vyn::enc_text("Modbus Master Map 1")},
           Call{0x9908, 22, vyn::enc_text("lib-meter")},
           Call{0x9912, 22, vyn::enc_text("Lbpi,SR40011,FIEEEFloat,NR2,S1,O0,Lbn,SR40013,FSINT16,NR1,S10,O0")},
           Call{0x2980, 1031, vyn::enc_boolean(true)},
           Call{kDeviceManager, 1500, vyn::enc_text("Modbus Master Device 1")},
           Call{0xC032, 22, vyn::enc_text("TCP Connection 3")},
           Call{0x991C, 22, vyn::enc_text("lib-meter")},
           Call{0x2A00, 1031, vyn::enc_boolean(true)},
       })
    setup.push_back(c);
  EXPECT_EQ(refusals(setup), std::vector<std::string>{});
  EXPECT_TRUE(wait_for_float(import_value(2, 1), 3.1415927f)) << "an Import";
  EXPECT_TRUE(wait_for_float(0xA9F4, 3.1415927f)) << "the Device's entry pi";
  EXPECT_TRUE(wait_for_float(0xAA34, 12.3f)) << "its entry n, scaled";
  const Value label = one(Call{0xA9F4, 3, {}});
  EXPECT_EQ(label.text, "pi@MD1");
}
#endif

TEST_F(ModbusMasterE2E, WithoutTheOptionNothingIsAsked) {
  PymodbusSlave tcp(false);
  ASSERT_NE(tcp.port, 0) << tcp.process->output();
  start({"-n"});
  std::vector<Call> setup = tcp_connection(1, "127.0.0.1:" + std::to_string(tcp.port));
  for (const Call& c : import_setup(0, 1, 7, "40001", 2, "Unsigned 32B")) setup.push_back(c);
  EXPECT_EQ(refusals(setup), std::vector<std::string>{});
  // Three passes of the modules later, no request was ever pending.
  const uint64_t start_time = one(Call{kLocalTime, 21, {}}).u;
  ASSERT_TRUE(wait_for(kLocalTime, [start_time](const Value& v) { return v.u >= start_time + 3; }));
  EXPECT_EQ(one(Call{import_pending(0), 21, {}}).u, 0u);
  EXPECT_TRUE(one(Call{import_status(0), 21, {}}).is_exception()) << "no read ever completed";
  EXPECT_TRUE(one(Call{import_read(0), 21, {}}).is_exception()) << "nor failed";
  EXPECT_EQ(one(Call{kMmoTcpStatus1, 21, {}}).u, 1u) << "the connection's status still follows its setup";
}

}  // namespace
