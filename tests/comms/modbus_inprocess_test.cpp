// A VYN connection and a Modbus TCP connection served by one program's
// framework: what one client writes, the other reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "app/main.h"
#include "app/startup.h"
#include "comms/modapp.h"
#include "comms/napp.h"
#include "comms/vynt_writer.h"
#include "e2e/vyn_client.h"
#include "framework/elc.h"
#include "framework/fwlock.h"
#include "host/amx_ravo.h"
#include "host/console_io.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "support/event_log.h"
#include "support/loopback.h"
#include "support/modbus_client.h"
#include "support/system_modules.h"
#include "support/tcp_listen.h"

namespace {

using namespace std::chrono_literals;
using mbclient::Bytes;

// A text argument in the value encoding, of any length.
vyn::Bytes text(const char* t) {
  uint8_t buffer[128] = {};
  ipStream s{};
  init_ip_stream(&s, buffer, sizeof buffer);
  EXPECT_EQ(ip_write_string(&s, t), 1);
  EXPECT_EQ(s.half_byte, 0) << "the text ends on a whole byte";
  return vyn::Bytes(buffer, s.position);
}

class VynAndModbus : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    STARTUP_run();
    vyn_port_ = loopback_listening_port();
    modbus_port_ = loopback_listening_port();
    napp_ = std::make_unique<nappBuffer>();
    modapp_ = std::make_unique<modappBuffer>();
    const std::string vyn_name = loopback_port_name("", vyn_port_);
    const std::string modbus_name = loopback_port_name("", modbus_port_, "/TCP");
    nappInstall(napp_.get(), vyn_name.c_str(), 100, 9600, 1000, 0);
    nappSetDonePtr(napp_.get(), &done_);
    modappInstall(modapp_.get(), modbus_name.c_str(), 100, 9600, 1000, 0);
    modappSetDonePtr(modapp_.get(), &done_);
    vyn_thread_ = std::thread([this] {
      HOST_set_task_id(1);
      nappMain(napp_.get());
    });
    modbus_thread_ = std::thread([this] {
      HOST_set_task_id(2);
      modappMain(modapp_.get());
    });
    ASSERT_TRUE(vyn_.connect(vyn_port_));
    ASSERT_TRUE(modbus_.connect(modbus_port_));
  }
  void TearDown() override {
    vyn_.close();
    modbus_.close();
    done_.store(-1);
    TCPCH_shutdown_all();
    vyn_thread_.join();
    modbus_thread_.join();
    TCPCH_restart();
    CON_set_sink(nullptr);
  }
  Bytes modbus(uint16_t transaction, const Bytes& pdu) {
    EXPECT_TRUE(modbus_.send(mbclient::mbap(transaction, 100, pdu)));
    return modbus_.read_mbap();
  }
  std::vector<vyn::Value> vyn(const std::vector<vyn::Call>& calls) {
    auto values = vyn_.call(calls);
    EXPECT_TRUE(values.has_value());
    return values.value_or(std::vector<vyn::Value>{});
  }

  int vyn_port_ = 0, modbus_port_ = 0;
  std::atomic<int16_t> done_{0};
  std::unique_ptr<nappBuffer> napp_;
  std::unique_ptr<modappBuffer> modapp_;
  std::thread vyn_thread_, modbus_thread_;
  vyn::Client vyn_;
  mbclient::Connection modbus_;
};

TEST_F(VynAndModbus, ASetupWrittenOverModbusReadsBackOverVyn) {
  // The Power Meter's PT primary (0x7000) at 406001-406002.
  EXPECT_EQ(modbus(1, mbclient::write_holding(6000, {0, 480})), mbclient::mbap(1, 100, {16, 0x17, 0x70, 0, 2}));
  const auto values = vyn({{0x7000, 21, {}}});
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].kind, vyn::Value::Float);
  EXPECT_EQ(values[0].raw, (vyn::Bytes{0x43, 0xF0, 0x00, 0x00})) << "480.0";
}

TEST_F(VynAndModbus, AModbusSlaveSetUpOverVynServesItsWindow) {
  // The default framework's first Modbus Slave module gives way.
  ASSERT_FALSE(vyn({{0x00A0, 1501, vyn::enc_unsigned(0x1680)}}).at(0).is_exception());
  const auto made = vyn({{0x00A0, 1500, text("Modbus Slave 1")},
                         {0x7A53, 22, text("Unsigned 16B Input Mode")},
                         {0x7237, 22, vyn::enc_unsigned(41701)},
                         {0x1680, 1031, vyn::enc_boolean(true)}});
  ASSERT_EQ(made.size(), 4u);
  for (const vyn::Value& v : made) EXPECT_FALSE(v.is_exception()) << v.exception_text();
  EXPECT_EQ(modbus(2, mbclient::write_holding(1700, {0x1234, 0x5678})), mbclient::mbap(2, 100, {16, 0x06, 0xA4, 0, 2}));
  EXPECT_EQ(modbus(3, mbclient::read_holding(1700, 3)),
            mbclient::mbap(3, 100, {3, 6, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF}));
  const auto out = vyn({{0x5B7E, 21, {}}, {0x5B82, 21, {}}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].u, 0x1234u);
  EXPECT_EQ(out[1].u, 0x5678u);
}

// The external windows reach the External modules' outputs: booleans at
// 402201 on, numerics at 402301 on (two registers each), pulses at 402001 on.
// The instances are high ones the default framework leaves alone.
TEST_F(VynAndModbus, ExternalModulesThroughTheirWindows) {
  const auto made = vyn({{144, 1500, text("Ext Bool 70")},
                         {143, 1500, text("Ext Num 35")},
                         {145, 1500, text("Ext Pulse 120")},
                         {0x77D9, 22, vyn::enc_unsigned(20)}});  // Ext Num 35 logs its writes
  ASSERT_EQ(made.size(), 4u);
  for (const vyn::Value& v : made) EXPECT_FALSE(v.is_exception()) << v.exception_text();
  const auto ok = [](uint16_t t, uint16_t start, uint16_t count) {
    return mbclient::mbap(
        t, 100, {16, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), 0, static_cast<uint8_t>(count)});
  };
  const auto refused = [](uint16_t t, uint8_t code) { return mbclient::mbap(t, 100, {0x90, code}); };

  // Ext Bool 70 (0x64F9) at 402270; Ext Bool 71 was not created, 402281 on
  // lie beyond the build's 80 instances.
  EXPECT_EQ(modbus(1, mbclient::write_holding(2269, {1})), ok(1, 2269, 1));
  EXPECT_EQ(modbus(2, mbclient::write_holding(2270, {1})), refused(2, 2)) << "not created";
  EXPECT_EQ(modbus(3, mbclient::write_holding(2280, {1})), refused(3, 2)) << "no such register";
  EXPECT_EQ(modbus(4, mbclient::read_holding(2269, 2)), mbclient::mbap(4, 100, {3, 4, 0, 1, 0xFF, 0xFF}));
  EXPECT_EQ(modbus(5, mbclient::read_holding(2280, 1)), mbclient::mbap(5, 100, {3, 2, 0xFF, 0xFF}));

  // Ext Num 35 (0x4B88) at 402369-402370: a pair, then each half alone (a
  // new second of the event limit: no module pass runs here).
  {
    FrameworkLock lock;
    ELC_reset_event_counter();
  }
  EXPECT_EQ(modbus(6, mbclient::write_holding(2368, {0x0001, 0x2345})), ok(6, 2368, 2));
  EXPECT_EQ(modbus(7, mbclient::write_holding(2369, {0xBEEF})), ok(7, 2369, 1));
  EXPECT_EQ(modbus(8, mbclient::write_holding(2368, {0x0002})), ok(8, 2368, 1));
  EXPECT_EQ(modbus(9, mbclient::read_holding(2368, 2)), mbclient::mbap(9, 100, {3, 4, 0x00, 0x02, 0xBE, 0xEF}));
  EXPECT_EQ(modbus(10, mbclient::read_holding(2369, 1)), mbclient::mbap(10, 100, {3, 2, 0xBE, 0xEF}));

  // Ext Pulse 120 (0x6925) at 402120: a zero word pulses nothing, any other
  // word one pulse.
  const auto count = [&](uint16_t t) {
    const Bytes reply = modbus(t, mbclient::read_holding(2119, 1));
    return reply.size() == 11 ? (reply[9] << 8) | reply[10] : -1;
  };
  const int before = count(11);
  ASSERT_GE(before, 0);
  EXPECT_EQ(modbus(12, mbclient::write_holding(2119, {0})), ok(12, 2119, 1));
  EXPECT_EQ(count(13), before);
  EXPECT_EQ(modbus(14, mbclient::write_holding(2119, {7})), ok(14, 2119, 1));
  EXPECT_EQ(count(15), (before + 1) & 0xFFFF);

  // What Modbus wrote, VYN reads; the numeric's writes were logged with the
  // Ethernet port as the writer.
  const auto values = vyn({{0x64F9, 21, {}}, {0x4B88, 21, {}}});
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].kind, vyn::Value::Boolean);
  EXPECT_EQ(values[0].u, 1u);
  EXPECT_EQ(values[1].kind, vyn::Value::Signed) << "written as int32";
  EXPECT_EQ(values[1].s, 0x0002BEEF);
  FrameworkLock lock;
  std::size_t writes = 0;
  for (const EventRecord& r : fixture::logged_events())
    if (r.effect_handle == 0x4B88 && r.priority == 20 && r.cause_handle == 0x0C04) ++writes;
  EXPECT_EQ(writes, 3u);
}

// The data-recorder flow: a recorder the default framework leaves free (Data
// Recorder 40) set up over VYN, its Record input (Ext Pulse 121) pulsed over
// Modbus, its records read through the window.
TEST_F(VynAndModbus, TheDataRecorderFlowOverModbus) {
  const auto made =
      vyn({{132, 1500, text("Data Rec 40")},
           {143, 1500, text("Ext Num 36")},
           {145, 1500, text("Ext Pulse 121")},
           {0x4B89, 22, vyn::enc_unsigned(1234)},
           {0x0827, 1001, vyn::enc_handles({0x4B89, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6926, 0})},
           {0x4184, 22, vyn::enc_unsigned(10)},
           {0x0827, 1031, vyn::enc_boolean(true)}});
  ASSERT_EQ(made.size(), 7u);
  for (const vyn::Value& v : made) ASSERT_FALSE(v.is_exception()) << v.exception_text();
  constexpr uint32_t kFirst = 1700000000;
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(modbus(static_cast<uint16_t>(1 + k), mbclient::write_holding(2120, {1})),
              mbclient::mbap(static_cast<uint16_t>(1 + k), 100, {16, 0x08, 0x48, 0, 1}));
    HOST_set_fixed_time(kFirst + k);
    MAIN_module_execution_pass();
  }
  // Recorder 40, from record 1 on: 2 records in the window of 3.
  EXPECT_EQ(modbus(4, mbclient::write_holding(3000, {40, 0, 1})), mbclient::mbap(4, 100, {16, 0x0B, 0xB8, 0, 3}));
  const Bytes reply = modbus(5, mbclient::read_holding(3000, 27));
  HOST_clear_fixed_time();
  ASSERT_EQ(reply.size(), 9u + 54u);
  std::vector<uint16_t> w;
  for (std::size_t i = 9; i + 1 < reply.size(); i += 2)
    w.push_back(static_cast<uint16_t>(reply[i] << 8 | reply[i + 1]));
  const uint16_t count = w[4];
  EXPECT_EQ(std::vector<uint16_t>(w.begin(), w.begin() + 11),
            (std::vector<uint16_t>{40, 0, 1, 1, count, 14, 2, 0, 0, 0, 2}))
      << "114 / 8 records per request";
  for (uint16_t k = 0; k < 2; ++k) {
    const uint32_t seconds = kFirst + 1 + k;
    EXPECT_EQ(std::vector<uint16_t>(w.begin() + 11 + 8 * k, w.begin() + 19 + 8 * k),
              (std::vector<uint16_t>{0, static_cast<uint16_t>(1 + k), static_cast<uint16_t>(seconds >> 16),
                                     static_cast<uint16_t>(seconds), 0, 0, 0x449A, 0x4000}))
        << "record " << 1 + k << ": 1234.0";
  }
}

}  // namespace
