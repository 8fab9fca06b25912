// The Modbus Master Options module: the TCP connection strings, the
// connection status, the queue mapping and registration, and the TCP task's
// state machine.
#include "netmods/mmo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/pos_time.h"
#include "netmods/mmi.h"
#include "support/master_task.h"
#include "support/module_kit.h"

namespace {

using modkit::Meter;

constexpr uint16_t kImportManager = MMI_MANAGER_HANDLE;
constexpr uint16_t kImport1 = 0x2500;
constexpr uint16_t kImport1Connection = 0x8F54;
constexpr uint16_t kSerial1 = 0x8FCC;
constexpr uint16_t kSerialStatus1 = 0x6662, kTcpStatus1 = 0x6663;

// Connection indexes start at 0: the four serial connections take 0 to 3 and the ten TCP ones 4 to
// 13. TCP Connection n is therefore index n + 3, and connection 2 is checked as valid(5).
bool valid(uint32_t connection) { return MMO_GetConnectionStatusPtr(connection)->valid.load() == 1; }
bool in_use(uint32_t connection) { return MMO_GetConnectionStatusPtr(connection)->in_use.load() == 1; }
// Reads a status register by a method call, as a client would, whereas valid() and in_use() look
// straight into the shared status record. A reply other than 0 counts as on.
bool status(uint16_t handle) {
  comtest::Call c;
  EXPECT_EQ(c.run(handle, VYN_READ_VALUE), 1);
  return c.reply_u32() != 0;
}

// The port text the engine opens for a connection.
std::string port_text(uint32_t connection) {
  // A serial connection hands back the port name given in the settings; a TCP connection writes
  // its own address instead. The buffer starts as "Invalid" so that a call that writes nothing
  // cannot match an expected port.
  MODMASTSettings settings;
  std::snprintf(settings.port_name, sizeof settings.port_name, "/dev/ttyS0");
  char text[MODMAST_PORT_TEXT] = "Invalid";
  EXPECT_EQ(MMO_getCommportString(&settings, connection, text), 1);
  return text;
}

TEST(ModbusMasterOptions, TcpConnectionStrings) {
  Meter meter;
  // An unused string is accepted but leaves the connection not valid. The port is null where there
  // is nothing to open, and the port check is then skipped.
  struct Case {
    const char* text;
    bool refused;
    bool used;
    const char* port;  // what the engine opens
  };
  // Without a suffix the port text gains /TCP; with /RTU, matched by case, the bare address is
  // opened. Leading zeros are dropped. 65536 wraps to 0 and is refused like a plain 0. 123456
  // would wrap to 57920, but it has six digits where the format has five.
  const std::vector<Case> cases = {
      {"192.168.1.10:502", false, true, "192.168.1.10:502/TCP"},
      {"192.168.1.10:502/RTU", false, true, "192.168.1.10:502"},
      {"010.000.000.001:70000", false, true, "10.0.0.1:4464/TCP"},  // 70000 modulo 65536
      {"none", false, false, nullptr},
      {"ENTER IP ADDRESS", false, false, nullptr},
      {"", false, false, nullptr},
      {"192.168.1.10:502/RTUX", true, false, nullptr},
      {"192.168.1.10:502/rtu", true, false, nullptr},
      {"192.168.1.10", true, false, nullptr},
      {"0.0.0.0:502", true, false, nullptr},
      {"255.255.255.255:502", true, false, nullptr},
      {"10.0.0.1:0", true, false, nullptr},
      {"10.0.0.1:65536", true, false, nullptr},
      {"10.0.0.1:", true, false, nullptr},
      {"10.0.0.1:123456", true, false, nullptr},
      {"10.0.0.1:5:6", true, false, nullptr},
      {"10.0.0:502", true, false, nullptr},
      {"10.0.0.256:502", true, false, nullptr},
      {"/RTU", true, false, nullptr},
      {"host.example:502", true, false, nullptr},
  };
  for (const Case& c : cases) {
    const std::string refusal = mmtest::set_tcp_connection(2, c.text);
    if (c.refused) {
      EXPECT_EQ(refusal,
                "MMO TCP Connection 2: Invalid IP Address. Use the following format xxx.xxx.xxx.xxx:yyyyy where "
                "yyyyy is the port number.")
          << c.text;
      // Refused and unused strings look the same in the status record, as both leave valid at 0;
      // the refusal text is what tells them apart.
      EXPECT_FALSE(valid(5)) << c.text;
      continue;
    }
    EXPECT_EQ(refusal, "") << c.text;
    EXPECT_EQ(valid(5), c.used) << c.text;
    if (c.port != nullptr) {
      EXPECT_EQ(port_text(5), c.port) << c.text;
    }
  }
  // The first bad string is named; the later ones are not examined.
  ASSERT_EQ(mmtest::set_tcp_connection(2, "10.0.0.2:502"), "");
  comtest::Call c;
  // Setup writes are refused online, so the module goes offline first. Connection 4 then gets a
  // good string behind connection 3's bad one, and its valid flag shows whether the examination
  // went on past the error.
  ASSERT_EQ(c.boolean(0).run(MMO_HANDLE, VYN_WRITE_STATE), 1);
  ASSERT_EQ(c.text("10.0.0.4:502").run(0x9A74 + 3, VYN_WRITE_VALUE), 1);
  ASSERT_EQ(mmtest::set_tcp_connection(3, "bad"),
            "MMO TCP Connection 3: Invalid IP Address. Use the following format xxx.xxx.xxx.xxx:yyyyy where yyyyy "
            "is the port number.");
  // Indexes 5, 6 and 7 are TCP connections 2, 3 and 4: the first passes before the error, the
  // second causes it.
  EXPECT_TRUE(valid(5));
  EXPECT_FALSE(valid(6));
  EXPECT_FALSE(valid(7)) << "connection 4 was not examined";
  EXPECT_EQ(port_text(0), "/dev/ttyS0") << "a serial connection opens its task's port";
}

TEST(ModbusMasterOptions, QueuesAndConnectionStatus) {
  Meter meter;
  // 14 is one past the last connection. The first and the last TCP connection, 4 and 13, share
  // queue 2, while a serial connection's queue follows from the port chosen for it.
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(14), -1);
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(0), -1) << "no serial port chosen";
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(4), 2);
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(13), 2);
  comtest::Call c;
  // The mapping follows the register at once: COM4 already gives queue 1 while the module is still
  // offline.
  ASSERT_EQ(c.boolean(0).run(MMO_HANDLE, VYN_WRITE_STATE), 1);
  ASSERT_EQ(c.text("COM4").run(kSerial1, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(0), 1);
  ASSERT_EQ(c.text("COM1").run(kSerial1, VYN_WRITE_VALUE), 1);
  ASSERT_EQ(c.boolean(1).run(MMO_HANDLE, VYN_WRITE_STATE), 1);
  EXPECT_EQ(MMO_getConnectionMappingToQIndex(0), 0);
  EXPECT_TRUE(valid(0));

  // Registration uses the queue index that the handle mapping gives. A handle without a queue
  // yields -1 from both calls, and MMO_isRegistered answers 0 for that -1, so a result can be
  // passed on without a test.
  EXPECT_EQ(MMO_getHandleMappingToQIndex(0x0C01), -1);
  EXPECT_EQ(MMO_Register_Comm_Task(0x0C01), -1);
  EXPECT_EQ(MMO_isRegistered(2), 0);
  EXPECT_EQ(MMO_Register_Comm_Task(0x0C04), 2);
  EXPECT_EQ(MMO_isRegistered(2), 1);
  EXPECT_EQ(MMO_isRegistered(-1), 0);
  EXPECT_EQ(MMO_UnRegister_Comm_Task(0x0C04), 2);
  EXPECT_EQ(MMO_isRegistered(2), 0);

  // A TCP connection shows valid and in use; a serial one only once its
  // master opens it (no comm task of its own runs the master here).
  ASSERT_EQ(mmtest::set_tcp_connection(1, "127.0.0.1:502"), "");
  // The connection is valid by now, but no module uses it yet, so the register still reads off.
  EXPECT_FALSE(status(kTcpStatus1));
  meter.create(kImportManager, kImport1);
  // The import module picks its connection by name while offline. Going online is what marks the
  // connection in use, and going offline releases it.
  ASSERT_EQ(c.text("TCP Connection 1").run(kImport1Connection, VYN_WRITE_VALUE), 1);
  meter.online(kImport1);
  EXPECT_TRUE(in_use(4));
  EXPECT_TRUE(status(kTcpStatus1));
  meter.offline(kImport1);
  EXPECT_FALSE(in_use(4));
  EXPECT_FALSE(status(kTcpStatus1));

  ASSERT_EQ(c.text("Serial Connection 1").run(kImport1Connection, VYN_WRITE_VALUE), 1);
  meter.online(kImport1);
  EXPECT_TRUE(in_use(0));
  EXPECT_FALSE(status(kSerialStatus1)) << "its port has no comm task record to ask";
  // Reports the port open by hand. The register needs this value and the in-use flag together, so
  // taking the module offline below turns it off although nothing sets the value back.
  MMO_Set_Connection_Status_Value(0, 1);
  EXPECT_TRUE(status(kSerialStatus1));
  meter.offline(kImport1);
  EXPECT_FALSE(status(kSerialStatus1)) << "an open connection no longer in use shows closed";
}

TEST(ModbusMasterOptions, TcpTaskStateMachine) {
  // With the fake tick, time moves only when a step advances it, so the 4 s limit can be tested to
  // the millisecond.
  POS_use_fake_tick(true);
  Meter meter;
  meter.create(kImportManager, kImport1);
  comtest::Call c;
  ASSERT_EQ(c.text("TCP Connection 1").run(kImport1Connection, VYN_WRITE_VALUE), 1);
  // Each step starts from the state the one before it left, so adding or removing a step changes
  // what the later ones test.
  struct Step {
    const char* what;
    std::function<void()> act;
    uint8_t state;
  };
  // The returned act runs later, so ms is captured by value. A scan does its work once more than
  // 4000 ms have passed: 4000 changes nothing, and 1 more makes 4001. A scan that comes too early
  // does not restart the count.
  const auto scan_after = [](uint32_t ms) {
    return [ms] {
      POS_advance_fake_tick(ms);
      MMO_ScanForConfigChanges();
    };
  };
  const auto signal = [](uint16_t handle, uint32_t bits) { return [=] { MMO_SignalEvent(handle, bits); }; };
  // clang-format off
  const std::vector<Step> steps = {
      {"nothing to run", scan_after(4001), MMO_TASK_STOPPED},
      {"a connection valid", [] { ASSERT_EQ(mmtest::set_tcp_connection(1, "127.0.0.1:502"), ""); },
       MMO_TASK_STOPPED},
      {"and in use", [&] { meter.online(kImport1); }, MMO_TASK_STOPPED},
      {"no scan before 4 s", scan_after(4000), MMO_TASK_STOPPED},
      {"the scan", scan_after(1), MMO_TASK_START_REQUESTED},
      {"another port's events", signal(0x0C00, MMO_EVENT_READY), MMO_TASK_START_REQUESTED},
      {"start", signal(0x0C04, MMO_EVENT_START), MMO_TASK_STARTING},
      {"ready", signal(0x0C04, MMO_EVENT_READY), MMO_TASK_RUNNING},
      {"the scan while running", scan_after(4001), MMO_TASK_RUNNING},
      {"a change of the options", [] { ASSERT_EQ(mmtest::set_tcp_connection(2, "none"), ""); },
       MMO_TASK_STOP_REQUESTED},
      {"ready does not count now", signal(0x0C04, MMO_EVENT_READY), MMO_TASK_STOP_REQUESTED},
      {"ended", signal(0x0C04, MMO_EVENT_ENDED), MMO_TASK_STOPPED},
      {"started again", scan_after(4001), MMO_TASK_START_REQUESTED},
      {"ready at once", signal(0x0C04, MMO_EVENT_READY), MMO_TASK_RUNNING},
      {"nothing in use", [&] { meter.offline(kImport1); }, MMO_TASK_RUNNING},
      {"the scan stops it", scan_after(4001), MMO_TASK_STOP_REQUESTED},
      {"ended", signal(0x0C04, MMO_EVENT_ENDED), MMO_TASK_STOPPED},
      {"in use again", [&] { meter.online(kImport1); }, MMO_TASK_STOPPED},
      {"the scan", scan_after(4001), MMO_TASK_START_REQUESTED},
      {"no longer wanted before it started", [&] { meter.offline(kImport1); }, MMO_TASK_START_REQUESTED},
      {"the next event stops it", signal(0x0C04, MMO_EVENT_START), MMO_TASK_STOP_REQUESTED},
  };
  // clang-format on
  for (const Step& s : steps) {
    // A change of the options requests the stop at once, while losing the last user waits for the
    // next scan or event. Ready leads to RUNNING from START_REQUESTED as well as from STARTING,
    // but is ignored once a stop is requested; then ENDED leads to STOPPED, and a later scan can
    // request a new start.
    s.act();
    EXPECT_EQ(MMO_GetFSMState(), s.state) << s.what;
  }
  POS_use_fake_tick(false);
}

TEST(ModbusMasterOptions, AnswersOfTheModule) {
  Meter meter;
  comtest::Call c;
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_READ_CLASS), 1);
  EXPECT_EQ(c.reply_u32(), MMO_CLASS_ID);
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_READ_STATE), 1);
  EXPECT_EQ(c.reply_u32(), 1u) << "online from factory init";
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  // The order is that of connection indexes 0 to 13. TCP Connection n is at 0x9A74 + n - 1, but
  // the serial registers are not consecutive: the second is 0x8FEE, not 0x8FCD.
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x8FCC, 0x8FEE, 0x8FEF, 0x8FF0, 0x9A74, 0x9A75, 0x9A76, 0x9A77, 0x9A78,
                                             0x9A79, 0x9A7A, 0x9A7B, 0x9A7C, 0x9A7D}));
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  // The status registers keep the same order, again with a gap after the first serial one: 0x6662
  // is followed by 0x668B, and 0x6663 already belongs to TCP Connection 1.
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x6662, 0x668B, 0x668C, 0x668D, 0x6663, 0x6664, 0x6665, 0x6666, 0x6667,
                                             0x6668, 0x6669, 0x666A, 0x666B, 0x666C, 0x1100}));
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_INT_REGISTER_NAME, 0x9A75), 1);
  EXPECT_EQ(c.reply_text(), "MMO1 TCP Connection 2");
  // This default counts as unused: TcpConnectionStrings has the same words in capitals accepted
  // without making the connection valid.
  ASSERT_EQ(c.run(0x9A74, VYN_READ_VALUE), 1);
  EXPECT_EQ(c.reply_text(), "Enter IP Address");
  ASSERT_EQ(c.run(0x8FCC, VYN_READ_VALUE), 1);
  EXPECT_EQ(c.reply_text(), "None");
  for (uint16_t m : {1000, 1002, 1007, 1021, 81, 1006})
    comtest::expect_exception((c.run(MMO_HANDLE, m), c), 4, "Not implemented");
  comtest::expect_exception((c.run(MMO_HANDLE, VYN_INT_CREATE), c), 6, "Invalid request");
  // The module is online, so even a good port name is refused. Code 3 also stands for the wrong
  // data type below, where the state must come as a boolean and not as a number, so the text has
  // to be compared too.
  comtest::expect_exception((c.text("COM1").run(kSerial1, VYN_WRITE_VALUE), c), 3, "No Setup Changes in ONLINE State");
  ASSERT_EQ(c.run(MMO_HANDLE, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(c.reply_u32(), SQR_SPEED_ONE_SECOND);
  comtest::expect_exception((c.u32(1).run(MMO_HANDLE, VYN_WRITE_STATE), c), 3, "Wrong Data Type");
}

}  // namespace
