// A VYN connection and a Modbus TCP connection served by one program's
// framework: what one client writes, the other reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "comms/modapp.h"
#include "comms/napp.h"
#include "comms/vynt_writer.h"
#include "e2e/vyn_client.h"
#include "host/amx_ravo.h"
#include "host/console_io.h"
#include "host/startup.h"
#include "host/tcp_channel.h"
#include "support/modbus_client.h"
#include "support/system_modules.h"
#include "support/loopback.h"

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
    vyn_port_ = loopback_free_port();
    modbus_port_ = loopback_free_port();
    napp_ = std::make_unique<nappBuffer>();
    modapp_ = std::make_unique<modappBuffer>();
    const std::string vyn_name = ":" + std::to_string(vyn_port_);
    const std::string modbus_name = ":" + std::to_string(modbus_port_) + "/TCP";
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
  EXPECT_EQ(modbus(3, mbclient::read_holding(1700, 3)), mbclient::mbap(3, 100, {3, 6, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF}));
  const auto out = vyn({{0x5B7E, 21, {}}, {0x5B82, 21, {}}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].u, 0x1234u);
  EXPECT_EQ(out[1].u, 0x5678u);
}

}  // namespace
