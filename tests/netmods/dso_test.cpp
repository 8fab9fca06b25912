// The DNP Slave Options module: a fixed object online from the start, the
// checks of its comm port and master address, the event capacities, and the
// parameter record the DNP3 engine reads on its own task, byte for byte.
#include "netmods/dso.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwlock.h"
#include "host/ravo_interfaces.h"
#include "support/dnp_engine.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t DSO1 = 0x1A80, DSO2 = 0x1A81, DSO3 = 0x1A82;
constexpr uint16_t COMM_COM2 = 0x0C02;
// "CommPort" and "MasterIPAddr" of instance i at + i.
constexpr uint16_t COMM_PORT = 0x8EE6, MASTER_ADDRESS = 0x57E9;

class Options : public ::testing::Test {
 protected:
  // A state change tells the engine, whose task reads the record under the
  // framework lock: the change is made under it too, as a connection makes
  // it, and the engine's reading is waited for.
  std::string state(uint16_t module, uint32_t on) {
    std::string refusal;
    {
      FrameworkLock lock;
      refusal = Meter::state(module, on);
    }
    engine_.settle();
    return refusal;
  }
  static std::string write_text(uint16_t reg, const char* text) {
    Call c;
    if (c.text(text).run(reg, VYN_WRITE_VALUE) == 1) return "";
    return c.exception().text != nullptr ? c.exception().text : "(no text)";
  }
  static std::vector<int32_t> capacities(uint16_t i) {
    std::vector<int32_t> out;
    for (const AnyData& cell : DSO_Capacity[i]) out.push_back(AnyData_CastTo_INT32(&cell));
    return out;
  }

  // The host's comm card first: its ports make the Comm modules exist.
  struct CommCard {
    CommCard() { RAVO_INT_Init(); }
  } card_;
  dnptest::Engine engine_;  // before the meter: its power-up starts the engine
  Meter meter_;
};

TEST_F(Options, AFixedObjectOnlineFromTheStart) {
  EXPECT_EQ(engine_.calls("commPowerUpInit").size(), 1u);
  EXPECT_EQ(engine_.calls("dbasPowerUpInit").size(), 1u);
  for (uint16_t i = 0; i < DSO_NUM_INSTANCES; ++i) {
    const uint16_t module = DSO1 + i;
    SCOPED_TRACE(i);
    Call c;
    ASSERT_EQ(c.run(module, VYN_READ_CLASS), 1);
    EXPECT_EQ(c.reply_u32(), 563u);
    ASSERT_EQ(c.run(module, VYN_READ_NAME), 1);
    EXPECT_EQ(c.reply_text(), "DNP Slave Options " + std::to_string(i + 1));
    ASSERT_EQ(c.run(module, VYN_READ_STATE), 1);
    EXPECT_EQ(c.reply_u32(), 1u);
    ASSERT_EQ(c.run(module, VYN_READ_PARENT), 1);
    EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), 0xA6);
    ASSERT_EQ(c.run(module, VYN_READ_UPDATE_PERIOD), 1);
    EXPECT_EQ(c.reply_u32(), 3u);
    EXPECT_EQ(capacities(i), (std::vector<int32_t>{25, 25, 25, 25, 50}));
    for (uint16_t method : {1000, 1001, 1002, 1006, 1007}) {
      Call m;
      m.run(module, method, 0);
      comtest::expect_exception(m, 4, "Not implemented");
    }
    for (uint16_t method : {30011, 30012}) {
      Call m;
      m.run(module, method, 0);
      comtest::expect_exception(m, 6, "Invalid request");
    }
    for (uint16_t method : {30037, 30062}) {
      Call m;
      ASSERT_EQ(m.boolean(0).run(module, method, 0), 1) << method;
      EXPECT_EQ(m.reply_u32(), 1u);
    }
  }
  Call outputs;
  ASSERT_EQ(outputs.run(DSO3, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{0xAFF5, 0xAFF7, 0xAFF9, 0xAFFB, 0xAFFD, 0x1100}));
  ASSERT_EQ(outputs.run(DSO1, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{0x5CEF, 0x5CF0, 0x5CF1, 0x5CF2, 0x5CF3, 0x1100}));
  Call setups;
  ASSERT_EQ(setups.run(DSO2, VYN_READ_SETUP_HANDLES), 1);
  const std::vector<uint16_t> list = setups.list();
  ASSERT_EQ(list.size(), 31u);
  EXPECT_EQ(list.front(), 0x8ECE);
  EXPECT_EQ(list[16], 0x97F6);  // SelectTimeout
  EXPECT_EQ(list[22], 0x8EF0);  // ApplCnfrm, before CommPort
  EXPECT_EQ(list[23], 0x8EE7);
  EXPECT_EQ(list.back(), 0x47FE);
  Call name;
  ASSERT_EQ(name.run(DSO2, VYN_INT_REGISTER_NAME, COMM_PORT + 1), 1);
  EXPECT_EQ(name.reply_text(), "DSO2 CommPort");

  EXPECT_EQ(write_text(COMM_PORT, "COM1"), "No Setup Changes in ONLINE State");
}

TEST_F(Options, CommPortChecks) {
  ASSERT_EQ(state(DSO1, 0), "");
  ASSERT_EQ(state(DSO2, 0), "");
  EXPECT_EQ(write_text(COMM_PORT, "COM2"), "");
  EXPECT_EQ(write_text(COMM_PORT + 1, "COM2"),
            "Another DSO has this commport setting.  Change the other DSO before proceeding or try saving the module "
            "configuration again.");
  // Ethernet and None may be shared.
  EXPECT_EQ(write_text(COMM_PORT + 1, "ETHERNET"), "");
  EXPECT_EQ(write_text(COMM_PORT, "ETHERNET"), "");
  EXPECT_EQ(write_text(COMM_PORT, "None"), "");
  EXPECT_EQ(write_text(COMM_PORT + 1, "None"), "");
  EXPECT_EQ(write_text(COMM_PORT, "COM9"), "Invalid String");  // the register's own refusal

  // A port left while its Comm module runs DNP.
  EXPECT_EQ(write_text(COMM_PORT, "COM2"), "");
  Call setups;
  ASSERT_EQ(setups.run(COMM_COM2, VYN_READ_SETUP_HANDLES), 1);
  const uint16_t protocol = setups.list().at(0);
  Meter::offline(COMM_COM2);
  ASSERT_EQ(write_text(protocol, "DNP V3.00"), "");
  Meter::online(COMM_COM2);
  EXPECT_EQ(write_text(COMM_PORT, "COM3"),
            "The current commport is running DNP. Change to another protocol before proceeding.");
  EXPECT_EQ(write_text(COMM_PORT, "COM2"), "");  // the same port: accepted

  // Two instances on one serial port (a setup stored so) do not both go
  // online.
  AnyData_Set_UINT16(&DSO_Setup[1][DSO_COMM_PORT], DSO_PORT_COM2);
  EXPECT_EQ(state(DSO2, 1), "Serial port already selected on other DSO module.");
  EXPECT_EQ(state(DSO1, 1), "Serial port already selected on other DSO module.");
  AnyData_Set_UINT16(&DSO_Setup[1][DSO_COMM_PORT], DSO_PORT_NONE);
  EXPECT_EQ(state(DSO1, 1), "");
  EXPECT_EQ(state(DSO2, 1), "");
}

TEST_F(Options, MasterAddressOnEthernet) {
  ASSERT_EQ(state(DSO3, 0), "");
  ASSERT_EQ(write_text(COMM_PORT + 2, "ETHERNET"), "");
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {{"10.1.2.3", true},   {"None", true},        {"", true},        {"10.1.2", false}, {"NONE", false},
               {"300.1.2.3", false}, {"10.1.2.3.4", false}, {"0.0.0.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_EQ(write_text(MASTER_ADDRESS + 2, c.address), "");
    EXPECT_EQ(state(DSO3, 1), c.accepted ? "" : "Invalid IP address string.");
    if (c.accepted) {
      ASSERT_EQ(state(DSO3, 0), "");
    }
  }
  EXPECT_NE(write_text(MASTER_ADDRESS + 2, "123456789012345678901234567890"), "");  // 29 characters at most
  // Off Ethernet the address is not looked at.
  ASSERT_EQ(write_text(COMM_PORT + 2, "None"), "");
  EXPECT_EQ(state(DSO3, 1), "");
}

TEST_F(Options, EventCapacitiesStopAtZeroAndRefillGoingOnline) {
  for (int n = 0; n < 30; ++n) DSO_use_event_capacity(1, DsoCapacity::AnalogChange);
  for (int n = 0; n < 26; ++n) DSO_use_event_capacity(1, DsoCapacity::BinaryInput);
  EXPECT_EQ(capacities(1), (std::vector<int32_t>{0, 25, 25, 25, 20}));
  EXPECT_EQ(capacities(0), (std::vector<int32_t>{25, 25, 25, 25, 50}));
  DSO_use_event_capacity(3, DsoCapacity::BinaryInput);  // no such port: nothing
  ASSERT_EQ(state(DSO2, 0), "");
  EXPECT_EQ(capacities(1), (std::vector<int32_t>{0, 25, 25, 25, 20}));
  ASSERT_EQ(state(DSO2, 1), "");
  EXPECT_EQ(capacities(1), (std::vector<int32_t>{25, 25, 25, 25, 50}));
  // The engine was told of both changes, and read the record after each.
  std::vector<int> told;
  for (const dnptest::Call& c : engine_.calls("notifyThatDSOChanged")) told.push_back(c.port);
  EXPECT_EQ(told, (std::vector<int>{1, 1}));
  EXPECT_EQ(engine_.parameter_reads(1), 2);
  EXPECT_EQ(engine_.parameters(1)[0], 1);
}

// The record of a port at its factory setup, then of one set up in every
// field, as the engine's task reads it after being told.
TEST_F(Options, ParameterRecordByteForByte) {
  DsoParameterRecord factory{};
  engine_.run([&] { EXPECT_EQ(DSO_readParameters(0, &factory), 1); });
  const DsoParameterRecord kFactory = {
      0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x64, 0x00,  // state, dest, port, "None", 100
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // confirm, unsolicited
      0x07, 0x01, 0x00, 0x60, 0xEA, 0x00, 0x00,                                // mask, retries, 60000 ms
      0x01, 0x01, 0x06, 0x0A, 0x02, 0x02, 0x04, 0x06, 0x02, 0x02, 0x02,        // the variations
      0x10, 0x27, 0x00, 0x00, 0x00, 0x5C, 0x26, 0x05, 0x01, 0x00,              // 10000 ms, 86400000 ms, on, 0
      0x00, 0x00, 0xD0, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,              // "Never", 2000 ms, 2048
  };
  EXPECT_EQ(factory, kFactory);
  DsoParameterRecord none{};
  EXPECT_EQ(DSO_readParameters(3, &none), 0);

  // Instance 1 of the first 22 setups is at the second handle, of the last
  // nine at the handle + 1.
  ASSERT_EQ(state(DSO2, 0), "");
  const struct {
    uint16_t reg;
    const char* text;
    float number;
  } writes[] = {
      {0x47FB, nullptr, 1234},  // UnsolDestAddress
      {COMM_PORT + 1, "ETHERNET", 0},
      {MASTER_ADDRESS + 1, "192.168.1.20", 0},
      {0x47FE, nullptr, 4660},  // DLAddrForEthernet
      {0x8EF0, "Always", 0},
      {0x8EED, "Class 1/3", 0},
      {0x47F5, nullptr, 7},   // UnsolMaxRetries
      {0x47F8, nullptr, 90},  // UnsolRetryPeriod
      {0x8ECE, "Binary Input With Status", 0},
      {0x8ED0, "Binary Input Change With Relative Time", 0},
      {0x8ED2, "32-Bit Binary Counter", 0},
      {0x8ED4, "32-Bit Frozen Counter Without Flag", 0},
      {0x8ED8, "32-Bit Counter Change Event With Time", 0},
      {0x8ED6, "16-Bit Frozen Counter Event With Time", 0},
      {0x8EDA, "Long Floating Analog Input", 0},
      {0x8EDC, "32-Bit Frozen Analog Input", 0},
      {0x8EE0, "Long Floating Point Analog Change Event With Time", 0},
      {0x8EDE, "32-Bit Frozen Analog Event With Time", 0},
      {0x8EE2, "Long Floating Point Analog Output Status", 0},
      {0x97F6, nullptr, 2.5f},  // SelectTimeout: whole seconds, 2000 ms
      {0x97F8, nullptr, 3600},  // TimeSyncPeriod
      {0x97FE, nullptr, 3},     // DLNumRetries
      {0x8EE4, "Multi-Packet Only", 0},
      {0x97FC, nullptr, 5.75f},  // DLTimeout: 5000 ms
      {0x97FA, nullptr, 249},    // ALFragSize
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.reg);
    if (w.text != nullptr)
      ASSERT_EQ(write_text(w.reg, w.text), "");
    else
      ASSERT_EQ(Meter::write_float(w.reg, w.number), 1);
  }
  ASSERT_EQ(state(DSO2, 1), "");
  const DsoParameterRecord kSetUp = {
      0x01, 0x00, 0xD2, 0x04, 0x05, 0x00, 0xC0, 0xA8, 0x01, 0x14, 0x34, 0x12,  // 1234, ETHERNET, 192.168.1.20
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // "Always"
      0x05, 0x07, 0x00, 0x90, 0x5F, 0x01, 0x00,                                // Class 1/3, 7, 90000 ms
      0x02, 0x03, 0x01, 0x09, 0x05, 0x06, 0x06, 0x01, 0x08, 0x03, 0x04,        // the variations
      0xD0, 0x07, 0x00, 0x00, 0x80, 0xEE, 0x36, 0x00, 0x01, 0x03,              // 2000 ms, 3600000 ms, on, 3
      0x01, 0x00, 0x88, 0x13, 0x00, 0x00, 0xF9, 0x00, 0x00, 0x00,              // multi-packet, 5000 ms, 249
  };
  EXPECT_EQ(engine_.parameters(1), kSetUp);
  ASSERT_EQ(state(DSO2, 0), "");
  EXPECT_EQ(engine_.parameters(1)[0], 0);
  EXPECT_EQ(engine_.parameter_reads(1), 3);
}

}  // namespace
