// The Modbus slave service and its register map over the whole framework
// after start-up, the Modbus Slave module and the Comm module, as a Modbus
// client reaches them (requester 0x0C04).
#include "comms/modslv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/startup.h"
#include "comms/cmm.h"
#include "comms/modpl.h"
#include "comms/msr.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "framework/shared_constants.h"
#include "framework/sop.h"
#include "framework/str_texts.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "modules/ext.h"
#include "storage/dre.h"
#include "support/common_calls.h"
#include "support/enum_texts.h"
#include "support/module_kit.h"
#include "support/security.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;
using modkit::Meter;

struct Answer {
  int sent = 0;
  uint8_t exception = 0;
  std::vector<uint16_t> words;
};

// One request served as the slave application serves it.
class Slave {
 public:
  Slave() : t_(std::make_unique<modslvTransaction>()) { modslvResetWindow(t_.get()); }

  Answer read(uint32_t reg, uint16_t count, uint16_t table = MODPL_HOLDING_REGISTERS) {
    t_->request = modplPdu{};
    t_->request.flags = MODPL_OP_READ | MODPL_WORDS;
    t_->request.function = 3;
    t_->request.table = table;
    t_->request.start = static_cast<uint16_t>(reg - MODSLV_FIRST_REGISTER);
    t_->request.count = count;
    return serve();
  }
  Answer write(uint32_t reg, const std::vector<uint16_t>& words) {
    t_->request = modplPdu{};
    t_->request.flags = MODPL_OP_WRITE | MODPL_WORDS;
    t_->request.function = 16;
    t_->request.table = MODPL_HOLDING_REGISTERS;
    t_->request.start = static_cast<uint16_t>(reg - MODSLV_FIRST_REGISTER);
    t_->request.count = static_cast<uint16_t>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) t_->request_items[i] = words[i];
    return serve();
  }
  // A write of one register (function 6): the response PDU's bytes as the
  // slave sends them.
  std::vector<uint8_t> write_one(uint32_t reg, uint16_t word) {
    t_->request = modplPdu{};
    t_->request.flags = MODPL_OP_WRITE | MODPL_WORDS | MODPL_SINGLE;
    t_->request.function = 6;
    t_->request.table = MODPL_HOLDING_REGISTERS;
    t_->request.start = static_cast<uint16_t>(reg - MODSLV_FIRST_REGISTER);
    t_->request.count = 1;
    t_->request_items[0] = word;
    if (modslvServiceRequest(t_.get()) != 1) return {};
    std::vector<uint8_t> bytes(16);
    bytes.resize(modplBuildResponse(&t_->response, bytes.data(), static_cast<uint16_t>(bytes.size())));
    return bytes;
  }
  modslvTransaction& t() { return *t_; }

 private:
  Answer serve() {
    Answer a;
    a.sent = modslvServiceRequest(t_.get());
    if ((t_->response.function & MODPL_EXCEPTION_BIT) != 0) {
      a.exception = static_cast<uint8_t>(t_->response.table);
      return a;
    }
    if ((t_->request.flags & MODPL_OP_MASK) == MODPL_OP_READ)
      a.words.assign(t_->response_items.begin(), t_->response_items.begin() + t_->response.count);
    return a;
  }
  std::unique_ptr<modslvTransaction> t_;
};

constexpr uint16_t kVPrim = 0x7000;  // Power Meter PT primary, float 120.0: 406001-406002
constexpr uint32_t kVPrimRegister = 406001;
constexpr uint16_t kPowerMeter = 0x0100;
constexpr uint16_t kCom1 = 0x0C00;
constexpr uint32_t kCom1Protocol = 404001 + (0x7A4F - 0x7800);    // 404592
constexpr uint32_t kCom1UnitId = 406001 + 2 * (0x71E9 - 0x7000);  // 406979-406980
constexpr uint16_t kMsrManager = MSR_MANAGER_HANDLE;

class ModbusSlave : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    STARTUP_run();
    HOST_set_fixed_time(0x12345678);
    // The tests set up Modbus Slave modules of their own.
    for (uint16_t i = 0; i < MSR_NUM_MODULES; ++i) {
      Call c;
      ASSERT_EQ(c.u16(static_cast<uint16_t>(MSR_MODULE_HANDLE + i)).run(MSR_MANAGER_HANDLE, 1501), 1) << i;
    }
  }
  void TearDown() override {
    modslvSetHost(nullptr);
    HOST_clear_fixed_time();
    CON_set_sink(nullptr);
  }
  static double value(uint16_t handle) {
    Call c;
    EXPECT_EQ(c.run(handle, VYN_READ_VALUE), 1) << handle;
    return AnyData_CastTo_Double(&c.a);
  }
  static uint32_t state(uint16_t module) {
    Call c;
    EXPECT_EQ(c.run(module, VYN_READ_STATE), 1);
    return AnyData_CastTo_Boolean(&c.a);
  }
  Slave slave;
};

TEST_F(ModbusSlave, FixedWindowsRead) {
  struct Case {
    const char* what;
    uint32_t reg;
    uint16_t count;
    std::vector<uint16_t> words;
  };
  const Case cases[] = {
      {"firmware revision", 401901, 5, {0x5475, 0x6C6D, 0x5634, 0x3033, 0}},
      {"revision from its middle, into the gap", 401911, 4, {0, 0, 0xFFFF, 0xFFFF}},
      {"clock", 401926, 4, {0x1234, 0x5678, 0, 0}},
      {"no Modbus Slave module mapped", 400001, 2, {0xFFFF, 0xFFFF}},
      {"float register as int32, both words", kVPrimRegister, 2, {0x0000, 0x0078}},
      {"its low word alone", kVPrimRegister + 1, 1, {0x0078}},
      {"its high word alone", kVPrimRegister, 1, {0x0000}},
      {"an odd register at the end of a request", kVPrimRegister - 1, 2, {0xFFFF, 0x0000}},
      {"COM1 unit id", kCom1UnitId, 2, {0, 100}},
      {"COM1 protocol", kCom1Protocol, 1, {0}},
      {"unmapped", 402129, 3, {0xFFFF, 0xFFFF, 0xFFFF}},
      {"a register of a module not created", 404001 + (0x7A53 - 0x7800), 1, {0xFFFF}},
      {"a Security Options setting (Enable Advanced Security)", 404001 + (0x7F32 - 0x7800), 1, {0}},
      {"a handle this model does not have", 405980, 1, {0xFFFF}},
  };
  for (const Case& c : cases) {
    const Answer a = slave.read(c.reg, c.count);
    EXPECT_EQ(a.sent, 1) << c.what;
    EXPECT_EQ(a.exception, 0) << c.what;
    EXPECT_EQ(a.words, c.words) << c.what;
  }
}

TEST_F(ModbusSlave, RequestsOutOfRange) {
  EXPECT_EQ(slave.read(400001, 0).exception, MODPL_ILLEGAL_ADDRESS);
  EXPECT_EQ(slave.read(465535, 2).exception, MODPL_ILLEGAL_ADDRESS);
  EXPECT_EQ(slave.read(400001, 1, MODPL_INPUT_REGISTERS).exception, MODPL_ILLEGAL_FUNCTION);
}

TEST_F(ModbusSlave, WritesOfTwoWordAndHalfRegisters) {
  // One word to the odd register changes only the high half; the Power
  // Meter is back online afterwards.
  Answer a = slave.write(kVPrimRegister, {0x0001});
  EXPECT_EQ(a.exception, 0);
  EXPECT_EQ(value(kVPrim), 65536.0 + 120.0);
  EXPECT_EQ(state(kPowerMeter), 1u);
  a = slave.write(kVPrimRegister, {0x0000, 0x01F4});
  EXPECT_EQ(a.exception, 0);
  EXPECT_EQ(value(kVPrim), 500.0);
  EXPECT_EQ(slave.read(kVPrimRegister, 2).words, (std::vector<uint16_t>{0, 500}));
  // Out of bounds: the register exists, exception 3, the value stays.
  EXPECT_EQ(slave.write(kVPrimRegister, {0x7FFF, 0xFFFF}).exception, MODPL_ILLEGAL_VALUE);
  EXPECT_EQ(value(kVPrim), 500.0);
  EXPECT_EQ(state(kPowerMeter), 1u);
}

TEST_F(ModbusSlave, WritesThatAreSkippedOrRefused) {
  // The Factory module's nominal frequency is not writable from Modbus.
  const double nominal = slave.read(404396, 1).words.at(0);
  EXPECT_EQ(slave.write(404396, {1}).exception, 0);
  EXPECT_EQ(slave.read(404396, 1).words.at(0), nominal);
  EXPECT_EQ(slave.write(402001, {0}).exception, 0) << "a zero pulse word does nothing";
  EXPECT_EQ(slave.write(401901, {1, 2}).exception, 0) << "the revision text is not written";
  // An enumerated register that does not exist (its Modbus Slave module is
  // not created): its parent cannot be taken offline, so the write fails as
  // for an absent register.
  EXPECT_EQ(slave.write(404001 + (0x7A53 - 0x7800), {1}).exception, MODPL_ILLEGAL_ADDRESS);
}

TEST_F(ModbusSlave, AWriteOfOneRegisterEchoesAddressAndValue) {
  struct Case {
    const char* what;
    uint32_t reg;
    uint16_t word;
  };
  const Case cases[] = {
      {"written", kVPrimRegister + 1, 0x01F4},
      {"skipped as not writable", 404396, 1},
      {"a zero pulse word", 402001, 0},
      {"unmapped", 401901, 0x1234},
  };
  for (const Case& c : cases) {
    // A read first, so the response buffer holds a word of its own.
    ASSERT_EQ(slave.read(401901, 2).sent, 1);
    const uint16_t address = static_cast<uint16_t>(c.reg - MODSLV_FIRST_REGISTER);
    EXPECT_EQ(slave.write_one(c.reg, c.word),
              (std::vector<uint8_t>{6, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                    static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)}))
        << c.what;
  }
  // A refused write stays an exception.
  EXPECT_EQ(slave.write_one(404001 + (0x7A53 - 0x7800), 1), (std::vector<uint8_t>{0x86, MODPL_ILLEGAL_ADDRESS}));
}

TEST_F(ModbusSlave, AParentThatCannotGoBackOnlineFailsTheWrite) {
  EXPECT_EQ(slave.write(kCom1Protocol, {CMM_PROTOCOL_MODBUS_RTU}).exception, 0);
  EXPECT_EQ(state(kCom1), 1u);
  // Unit id 248 is out of range for Modbus RTU: the value is written, COM1
  // cannot come back online.
  EXPECT_EQ(slave.write(kCom1UnitId, {0, 248}).exception, MODPL_ILLEGAL_VALUE);
  EXPECT_EQ(value(0x71E9), 248.0);
  EXPECT_EQ(state(kCom1), 0u);
}

TEST_F(ModbusSlave, ClockWritesPassTheTimeSyncCheck) {
  static std::vector<uint32_t> set;
  static int auth_required = 0, valid_password = 1, advanced = 0, map_access = 0, broadcast = 0;
  set.clear();
  // clang-format off
  static const modslvHost host = {
      [] { return advanced; }, [] { return map_access; }, [] { return broadcast; }, [] { return auth_required; },
      [](uint32_t bits) { return bits == 4 ? valid_password : 1; },
      [](uint32_t seconds, uint32_t micro, const SCUTILS_Timetag*) {
        set.push_back(seconds);
        set.push_back(micro);
      },
      nullptr,
  };
  // clang-format on
  modslvSetHost(&host);
  EXPECT_EQ(slave.write(401926, {0x0102, 0x0304}).exception, 0);
  EXPECT_EQ(set, (std::vector<uint32_t>{0x01020304, 0}));
  // Authorisation required and the connection's login lacks the time-sync
  // right: the clock is not reached.
  set.clear();
  auth_required = 1;
  valid_password = 0;
  EXPECT_EQ(slave.write(401926, {0x0102, 0x0304}).exception, 0);
  EXPECT_TRUE(set.empty());
  valid_password = 1;
  EXPECT_EQ(slave.write(401926, {0x0102, 0x0305}).exception, 0);
  EXPECT_EQ(set.size(), 2u);
  // Advanced security without "Modbus Map Access": the clock reads 0xFFFF
  // and takes no write unless broadcast time syncs are allowed.
  set.clear();
  auth_required = 0;
  advanced = 1;
  EXPECT_EQ(slave.read(401926, 2).words, (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
  EXPECT_EQ(slave.write(401926, {0, 1}).exception, 0);
  EXPECT_TRUE(set.empty());
  broadcast = 1;
  EXPECT_EQ(slave.write(401926, {0, 1}).exception, 0);
  EXPECT_EQ(set.size(), 2u);
  map_access = 1;
  EXPECT_EQ(slave.read(401926, 2).words, (std::vector<uint16_t>{0x1234, 0x5678}));
}

TEST_F(ModbusSlave, RecorderNumbersOutsideTheBuildAreRefused) {
  for (uint16_t n : {0, 51, 1000}) {
    EXPECT_EQ(slave.write(403001, {n}).exception, MODPL_ILLEGAL_VALUE) << n;
    EXPECT_EQ(slave.t().window[0], 1) << n << ": selection unchanged";
  }
  // A recorder the framework does not create (the default framework's
  // recorders are 1 to 38): every window access fails.
  EXPECT_EQ(slave.write(403001, {39}).exception, MODPL_ILLEGAL_VALUE);
  EXPECT_EQ(slave.read(403001, 11).exception, MODPL_ILLEGAL_VALUE);
}

// ---- the data-recorder window over a recording Data Recorder ---------------------

// Data Recorder 3 with Ext Num 1 (int32 7) and Ext Num 2 (float 2.5) as
// its sources and Ext Pulse 1 as its Record input, circular, depth 3, on
// one-second passes of a fixed clock.
class RecorderWindow : public ::testing::Test {
 protected:
  static constexpr uint16_t kRecorder = 0x0802;
  static constexpr uint16_t kDepth = 0x719E;
  static constexpr uint16_t kRecord = 0x68AE;
  static constexpr uint16_t kNumber1 = 0x5ADC, kNumber2 = 0x5ADD;

  RecorderWindow() {
    Meter::create(DRE_MANAGER_HANDLE, kRecorder);
    Meter::create(ENV_MANAGER_HANDLE, ENV_FIRST_HANDLE);
    Meter::create(ENV_MANAGER_HANDLE, ENV_FIRST_HANDLE + 1);
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE);
    EXPECT_EQ(Meter::write_i32(kNumber1, 7), 1);
    EXPECT_EQ(Meter::write_float(kNumber2, 2.5f), 1);
    Meter::link(kRecorder, {kNumber1, kNumber2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kRecord, 0});
    EXPECT_EQ(Meter::write_u32(kDepth, 3), 1);
    Meter::online(kRecorder);
  }
  void record(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(Meter::pulse(kRecord), 1);
      meter_.pass();
    }
  }
  // Words 403001-403011: recorder, requested record, sources, setup count,
  // records per request, records in the window, first and last.
  std::vector<uint16_t> info() {
    const Answer a = slave_.read(403001, 11);
    EXPECT_EQ(a.exception, 0);
    return a.words;
  }
  static uint16_t hi(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
  static uint16_t lo(uint32_t v) { return static_cast<uint16_t>(v); }

  modkit::Meter meter_;
  Slave slave_;
};

TEST_F(RecorderWindow, SelectRequestAndReadRecords) {
  ASSERT_EQ(slave_.write(403001, {3}).exception, 0);
  const uint32_t count = DRE_SetupCount[2];
  // An empty log: no record in the window, and none to request.
  EXPECT_EQ(info(), (std::vector<uint16_t>{3, 0, 0, 2, lo(count), 11, 0, 0, 0, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(slave_.write(403002, {0, 0}).exception, MODPL_ILLEGAL_VALUE);
  // The sources in input order, Record not among them.
  EXPECT_EQ(slave_.read(403138, 3).words, (std::vector<uint16_t>{kNumber1, kNumber2, 0xFFFF}));

  // Five records into a depth of 3: records 2 to 4 are held.
  record(5);
  EXPECT_EQ(slave_.write(403002, {0, 1}).exception, MODPL_ILLEGAL_VALUE) << "record 1 is gone";
  EXPECT_EQ(slave_.read(403012, 1).words, (std::vector<uint16_t>{0xFFFF}));
  ASSERT_EQ(slave_.write(403002, {0, 2}).exception, 0);
  EXPECT_EQ(info(), (std::vector<uint16_t>{3, 0, 2, 2, lo(count), 11, 3, 0, 2, 0, 4}));
  // Per record: number, seconds, microseconds, then each source as float.
  const Answer area = slave_.read(403012, 30);
  ASSERT_EQ(area.exception, 0);
  for (uint16_t k = 0; k < 3; ++k) {
    const uint32_t seconds = modkit::kStart + 3 + k;  // records 0 to 4 at the passes 1 to 5
    const std::vector<uint16_t> expected = {
        0, static_cast<uint16_t>(2 + k), hi(seconds), lo(seconds), 0, 0, 0x40E0, 0, 0x4020, 0};
    EXPECT_EQ(std::vector<uint16_t>(area.words.begin() + 10 * k, area.words.begin() + 10 * k + 10), expected) << k;
  }
  EXPECT_EQ(slave_.read(403042, 1).words, (std::vector<uint16_t>{0xFFFF})) << "beyond the records";
}

TEST_F(RecorderWindow, RecordInformationNeverWraps) {
  ASSERT_EQ(slave_.write(403001, {3}).exception, 0);
  record(2);
  // Beyond the last record, even far beyond: no record in the window.
  for (uint32_t requested : {2u, 3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(slave_.write(403002, {hi(requested), lo(requested)}).exception, MODPL_ILLEGAL_VALUE) << requested;
    EXPECT_EQ(slave_.read(403007, 1).words, (std::vector<uint16_t>{0})) << requested;
  }
  ASSERT_EQ(slave_.write(403002, {0, 1}).exception, 0);
  EXPECT_EQ(slave_.read(403007, 1).words, (std::vector<uint16_t>{1}));
}

TEST_F(RecorderWindow, ASetupChangeMakesTheClientStartOver) {
  ASSERT_EQ(slave_.write(403001, {3, 0, 0}).exception, MODPL_ILLEGAL_VALUE) << "nothing recorded yet";
  record(1);
  ASSERT_EQ(slave_.write(403002, {0, 0}).exception, 0);
  EXPECT_EQ(slave_.read(403007, 1).words, (std::vector<uint16_t>{1}));
  Meter::offline(kRecorder);
  Meter::online(kRecorder);
  const Answer changed = slave_.read(403001, 11);
  EXPECT_EQ(changed.exception, MODPL_ILLEGAL_VALUE);
  // Read again: the window took the new setup count; the records went with
  // the log (numbering goes on).
  const std::vector<uint16_t> again = info();
  ASSERT_EQ(again.size(), 11u);
  EXPECT_EQ(again[4], lo(DRE_SetupCount[2]));
  EXPECT_EQ(again[6], 0);
}

TEST_F(ModbusSlave, AReadRepeatsWhileTheOutputsAreRewritten) {
  static int bumps = 0;
  static modslvHost host = {};
  host = {[] { return 0; },           [] { return 0; }, [] { return 0; }, [] { return 0; },
          [](uint32_t) { return 1; }, TimeSet,          nullptr};
  // Two attempts see a step rewrite the outputs, the first one also with an
  // exception of its own: the third attempt is answered, clean.
  host.after_read_register = [](modslvTransaction* t) {
    if (bumps > 0) {
      if (bumps == 2) modslvReportException(t, MODPL_ILLEGAL_VALUE);
      MSR_incrementMapWriteCounter();
      --bumps;
    }
  };
  modslvSetHost(&host);
  MSR_resetReadMissCounters();
  bumps = 2;
  Answer a = slave.read(401901, 1);
  EXPECT_EQ(a.sent, 1);
  EXPECT_EQ(a.exception, 0);
  EXPECT_EQ(a.words, (std::vector<uint16_t>{0x5475}));
  EXPECT_EQ(MSR_getReadMissCounter(2), 1u);
  // Rewritten during all 8 attempts: nothing is sent.
  bumps = 100;
  EXPECT_EQ(slave.read(401901, 1).sent, 0);
  EXPECT_EQ(MSR_getReadMissCounter(8), 1u);
}

// ---- the Modbus Slave module --------------------------------------------------------

uint16_t create_msr(uint16_t instance) {
  Call c;
  c.text(("Modbus Slave " + std::to_string(instance + 1)).c_str());
  EXPECT_EQ(c.run(kMsrManager, 1500), 1);
  return static_cast<uint16_t>(MSR_MODULE_HANDLE + instance);
}

// Sets a module's setups through their registers (the module is offline).
void setup(uint16_t instance, uint16_t format, uint32_t base, uint16_t scaling = 0) {
  Call c;
  ASSERT_EQ(c.u16(format).run(REGCAT_handle_of(MSR_registers.setups[0], instance), 30014), 1);
  ASSERT_EQ(c.u32(base).run(REGCAT_handle_of(MSR_registers.setups[1], instance), VYN_WRITE_VALUE), 1);
  ASSERT_EQ(c.u16(scaling).run(REGCAT_handle_of(MSR_registers.setups[2], instance), 30014), 1);
}

int link(uint16_t module, std::initializer_list<uint16_t> sources) {
  std::vector<uint16_t> list(sources);
  list.resize(MSR_NUM_INPUTS, 0);
  Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  c.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&c.a, MSR_NUM_INPUTS, 0);
  for (uint16_t i = 0; i < MSR_NUM_INPUTS; ++i) AnyData_Set_UINT16_ARRAY_Element(&c.a, list[i], i + 1u);
  return c.run(module, VYN_WRITE_INPUT_HANDLES);
}

std::string online(uint16_t module) {
  Call c;
  if (c.boolean(1).run(module, VYN_WRITE_STATE) == 1) return "online";
  ExtException e{};
  AnyData_Get_ExtExcept(&c.a, &e);
  return std::string(e.text != nullptr ? e.text : "") + " (" + std::to_string(e.value) + ")";
}

TEST(ModbusSlaveFormats, WordsOfOneInput) {
  struct Case {
    const char* what;
    uint16_t format;
    bool scaled;
    double in_zero, in_full, out_zero, out_full;
    AnyData value;
    std::vector<uint16_t> words;
  };
  // clang-format off
  const Case cases[] = {
      {"unsigned 16 clips high", 0, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, 70000), {65535}},
      {"unsigned 16 clips low", 0, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, static_cast<uint32_t>(-5)), {0}},
      {"signed 16", 1, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, static_cast<uint32_t>(-5)), {0xFFFB}},
      {"unsigned 32", 2, false, 0, 0, 0, 0, AnyData_Make(ADT_UINT32, 70000), {0x0001, 0x1170}},
      {"signed 32", 3, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, static_cast<uint32_t>(-2)), {0xFFFF, 0xFFFE}},
      {"M10K", 4, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, 123456789), {12345, 6789}},
      {"signed M10K", 5, false, 0, 0, 0, 0, AnyData_Make(ADT_INT32, static_cast<uint32_t>(-123456789)),
       {static_cast<uint16_t>(-12345), static_cast<uint16_t>(-6789)}},
      {"scaled 0..10 -> 0..1000", 0, true, 0, 10, 0, 1000, AnyData{0, ADT_FLOAT, {}}, {250}},
  };
  // clang-format on
  for (const Case& c : cases) {
    MSR_Format[0] = AnyData_Make(ADT_UINT16, c.format);
    MSR_Scaling[0] = AnyData_Make(ADT_UINT16, c.scaled ? 1 : 0);
    AnyData_Set_Float(&MSR_InZero[0], static_cast<float>(c.in_zero));
    AnyData_Set_Float(&MSR_InFull[0], static_cast<float>(c.in_full));
    AnyData_Set_INT32(&MSR_OutZero[0], static_cast<int32_t>(c.out_zero));
    AnyData_Set_INT32(&MSR_OutFull[0], static_cast<int32_t>(c.out_full));
    AnyData v = c.value;
    if (v.type == ADT_FLOAT) AnyData_Set_Float(&v, 2.5f);
    std::array<uint16_t, MSR_NUM_OUTPUTS> words{};
    const uint16_t n = MSR_convert_value(MSR_conversion_of(0), &v, words.data(), 0);
    EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + n), c.words) << c.what;
  }
}

TEST(ModbusSlaveFormats, PackedBooleanPutsInputOneFirst) {
  MSR_Factory_Init();
  MSR_Conversion[0].format = MSR_FORMAT_PACKED_BOOLEAN;
  MSR_Input[0][0].value = BV_always_on_ptr;
  MSR_Input[0][1].value = BV_always_off_ptr;
  MSR_Input[0][2].value = BV_always_on_ptr;
  MSR_LinkedCount[0] = 3;
  const uint16_t before = MSR_getMapWriteCounter();
  MSR_Operate(0);
  EXPECT_EQ(AnyData_CastTo_UINT16(&MSR_ModVal[0][0]), 0xA000);
  EXPECT_EQ(MSR_getMapWriteCounter(), static_cast<uint16_t>(before + 1));
  MSR_Factory_Init();
}

TEST_F(ModbusSlave, ModbusSlaveModulePublishesItsWindow) {
  const uint16_t m = create_msr(0);
  setup(0, MSR_FORMAT_UNSIGNED_16, 40011);
  // Power Meter one-second outputs.
  ASSERT_EQ(link(m, {0x5800, 0x5801}), 1);
  EXPECT_EQ(online(m), "online");
  MSR_Operate(0);
  const Answer a = slave.read(400011, 3);
  ASSERT_EQ(a.exception, 0);
  EXPECT_EQ(a.words[0], static_cast<uint16_t>(std::lround(value(0x5800))));
  EXPECT_EQ(a.words[1], static_cast<uint16_t>(std::lround(value(0x5801))));
  EXPECT_EQ(a.words[2], 0xFFFF) << "an output no step wrote is not available";
  EXPECT_EQ(slave.write(400011, {7}).exception, MODPL_ILLEGAL_VALUE) << "outputs of format 0 are not written";
}

TEST_F(ModbusSlave, ModbusSlaveRefusalsAndOverlap) {
  const uint16_t m = create_msr(0);
  EXPECT_EQ(online(m), "at least one Source input must be linked (0)");
  setup(0, MSR_FORMAT_INPUT_MODE, 40011);
  ASSERT_EQ(link(m, {0x5800}), 1);
  EXPECT_EQ(online(m), "No inputs can be linked with this format (0)");
  setup(0, MSR_FORMAT_SIGNED_16, 40011, 1);
  Call c;
  ASSERT_EQ(c.u32(static_cast<uint32_t>(-40000)).run(REGCAT_handle_of(MSR_registers.setups[5], 0), VYN_WRITE_VALUE), 0)
      << "OutZero takes int32 only through its own bounds";
  AnyData_Set_INT32(&MSR_OutZero[0], -40000);
  EXPECT_EQ(online(m), "OutZero is below valid range for selected Format (2)");
  AnyData_Set_INT32(&MSR_OutZero[0], 0);
  AnyData_Set_INT32(&MSR_OutFull[0], 40000);
  EXPECT_EQ(online(m), "OutFull is above valid range for selected Format (4)");
  AnyData_Set_INT32(&MSR_OutFull[0], 100);
  AnyData_Set_Float(&MSR_InZero[0], 5.0f);
  AnyData_Set_Float(&MSR_InFull[0], 5.0f);
  EXPECT_EQ(online(m), "InZero must be less than InFull (6)");
  setup(0, MSR_FORMAT_UNSIGNED_16, 40011);
  ASSERT_EQ(link(m, {0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800}), 1);
  EXPECT_EQ(online(m), "online");
  const uint16_t second = create_msr(1);
  setup(1, MSR_FORMAT_UNSIGNED_16, 40020);
  ASSERT_EQ(link(second, {0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800, 0x5800}), 1);
  EXPECT_EQ(online(second), "Modbus addresses overlap with another Modbus Module (6)");
}

// The instances take their output handles from three families (0-3, 4-9,
// 10-19): client writes reach an Input Mode module's last output in each,
// and no other format's outputs.
TEST_F(ModbusSlave, ClientWritesReachInputModeOutputsOfEveryHandleFamily) {
  struct Module {
    uint16_t instance;
    uint32_t base;
  };
  for (const Module& m : {Module{2, 40011}, Module{7, 40043}, Module{15, 40075}}) {
    const uint16_t handle = create_msr(m.instance);
    setup(m.instance, MSR_FORMAT_INPUT_MODE, m.base);
    ASSERT_EQ(online(handle), "online") << m.instance;
    const uint16_t word = static_cast<uint16_t>(0x1100 + m.instance);
    EXPECT_EQ(slave.write(360000 + m.base + 31, {word}).exception, 0) << m.instance;
    EXPECT_EQ(AnyData_CastTo_UINT16(&MSR_ModVal[m.instance][31]), word) << m.instance;
    EXPECT_EQ(MSR_is_register_a_write_output_register(MSR_ModBase_handle(m.instance)), 0) << "not an output";
  }
  const uint16_t linked = create_msr(3);
  setup(3, MSR_FORMAT_UNSIGNED_16, 40107);
  ASSERT_EQ(link(linked, {0x5800}), 1);
  ASSERT_EQ(online(linked), "online");
  EXPECT_EQ(MSR_is_register_a_write_output_register(MSR_ModVal_handle(3, 0)), 0);
  EXPECT_EQ(slave.write(400107, {1}).exception, MODPL_ILLEGAL_VALUE);
}

TEST_F(ModbusSlave, OnlineWindowWinsOverAnOfflineOne) {
  // Module 2 at 40011 goes online and then offline: it keeps its window.
  const uint16_t kept = create_msr(1);
  setup(1, MSR_FORMAT_INPUT_MODE, 40011);
  EXPECT_EQ(online(kept), "online");
  EXPECT_EQ(slave.write(400012, {0x4242}).exception, 0) << "format 7 outputs take client writes";
  Call off;
  ASSERT_EQ(off.boolean(0).run(kept, VYN_WRITE_STATE), 1);
  // Module 1 at 40005 covers 400005-400036, over the kept window.
  const uint16_t m = create_msr(0);
  setup(0, MSR_FORMAT_INPUT_MODE, 40005);
  EXPECT_EQ(online(m), "online");
  EXPECT_EQ(slave.write(400012, {0x0707}).exception, 0);
  EXPECT_EQ(AnyData_CastTo_UINT16(&MSR_ModVal[0][7]), 0x0707);
  EXPECT_EQ(AnyData_CastTo_UINT16(&MSR_ModVal[1][1]), 0x4242);
  EXPECT_EQ(slave.read(400012, 1).words, (std::vector<uint16_t>{0x0707}));
}

// A read looks the Modbus Slave map up run by run: over windows that
// overlap, an online window over one an offline module kept, the end of an
// online module's used registers and the end of the map, a long read
// answers what each register answers read alone.
TEST_F(ModbusSlave, ALongReadAnswersAsItsRegistersReadOneByOne) {
  struct Module {
    uint16_t instance;
    uint16_t format;
    uint32_t base;
    bool stays_online;
  };
  // Module 2 keeps 400011-400042 offline under module 1's 400005-400036.
  // Module 3 uses 400050-400052 of its window; module 6 keeps 400052-400083
  // offline, which answers from 400053 on. Module 4 follows a gap, module
  // 5 has the highest base.
  const Module modules[] = {{1, MSR_FORMAT_INPUT_MODE, 40011, false}, {0, MSR_FORMAT_INPUT_MODE, 40005, true},
                            {5, MSR_FORMAT_INPUT_MODE, 40052, false}, {2, MSR_FORMAT_UNSIGNED_16, 40050, true},
                            {3, MSR_FORMAT_INPUT_MODE, 40090, true},  {4, MSR_FORMAT_INPUT_MODE, 41800, true}};
  for (const Module& m : modules) {
    const uint16_t handle = create_msr(m.instance);
    setup(m.instance, m.format, m.base);
    if (m.format != MSR_FORMAT_INPUT_MODE) {
      ASSERT_EQ(link(handle, {0x5800, 0x5801, 0x5802}), 1);
    }
    ASSERT_EQ(online(handle), "online") << m.instance;
    if (m.format == MSR_FORMAT_INPUT_MODE) {
      std::vector<uint16_t> words(MSR_NUM_OUTPUTS);
      for (uint16_t k = 0; k < MSR_NUM_OUTPUTS; ++k) words[k] = static_cast<uint16_t>(0x100 * (m.instance + 1) + k);
      ASSERT_EQ(slave.write(360000 + m.base, words).exception, 0) << m.instance;
    } else {
      MSR_Operate(m.instance);
    }
    if (!m.stays_online) {
      Call off;
      ASSERT_EQ(off.boolean(0).run(handle, VYN_WRITE_STATE), 1);
    }
  }
  for (const uint32_t first : {400001u, 400040u, 401780u}) {
    const Answer all = slave.read(first, 125);
    ASSERT_EQ(all.exception, 0) << first;
    ASSERT_EQ(all.words.size(), 125u);
    for (uint16_t k = 0; k < 125; ++k) {
      const Answer one = slave.read(first + k, 1);
      ASSERT_EQ(one.words.size(), 1u);
      EXPECT_EQ(all.words[k], one.words[0]) << first + k;
    }
  }
  EXPECT_EQ(slave.read(400012, 1).words, (std::vector<uint16_t>{0x0107})) << "the online window";
  EXPECT_EQ(slave.read(400040, 1).words, (std::vector<uint16_t>{0x021D})) << "the kept window after it";
  EXPECT_EQ(slave.read(400053, 1).words, (std::vector<uint16_t>{0x0601})) << "after the used registers";
  EXPECT_EQ(slave.read(400084, 1).words, (std::vector<uint16_t>{0xFFFF})) << "the gap";
  EXPECT_EQ(slave.read(400091, 1).words, (std::vector<uint16_t>{0x0401}));
}

// The map's advanced-security conditions with the Security Options
// module's own answers (only the clock setting is recorded here, since the
// host's TimeSet changes nothing).
TEST_F(ModbusSlave, AdvancedSecurityConditionsOfTheMap) {
  // A Modbus Slave module whose outputs clients write, at 400011.
  const uint16_t m = create_msr(0);
  setup(0, MSR_FORMAT_INPUT_MODE, 40011);
  ASSERT_EQ(online(m), "online");
  sectest::SecurityRestore restore;
  REVLK_SetTaskProtocol(REVLK_PROTOCOL_MODBUS_TCP);
  static std::vector<uint32_t> set;
  set.clear();
  // clang-format off
  static const modslvHost host = {
      SOP_is_the_security_phase_2_system_enabled, SOP_is_the_modbus_map_accessible,
      SOP_are_broadcast_timesyncs_allowed,         REVLK_TimesyncAuthorizationRequired,
      REVLK_ValidTaskPassword,
      [](uint32_t seconds, uint32_t, const SCUTILS_Timetag*) { set.push_back(seconds); },
      nullptr,
  };
  // clang-format on
  modslvSetHost(&host);
  const auto permit = [](AnyData* cell, uint16_t on) { AnyData_Set_UINT16(cell, on); };
  struct Case {
    const char* what;
    uint32_t advanced;
    uint16_t broadcast, map_access;
    bool clock_mapped, clock_set, window, objects;
    uint8_t object_write, msr_write;  // exception of a write
  };
  // Under advanced security every write needs a login, which a Modbus
  // client cannot carry (the access gate's "Invalid Password"): 3; an object
  // the map rule keeps from the client does not even show its class: 2.
  // clang-format off
  const Case cases[] = {
      {"no advanced security", 0, 0, 0, true, true, true, true, 0, 0},
      {"advanced security", 1, 0, 0, false, false, false, false, MODPL_ILLEGAL_ADDRESS, MODPL_ILLEGAL_VALUE},
      {"broadcast time syncs allowed", 1, 1, 0, false, true, false, false, MODPL_ILLEGAL_ADDRESS,
       MODPL_ILLEGAL_VALUE},
      // The clock is mapped, but a time sync needs a login with the
      // time-sync right.
      {"Modbus Map Access", 1, 0, 1, true, false, true, true, MODPL_ILLEGAL_VALUE, MODPL_ILLEGAL_VALUE},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SOP_set_security_phase_2_enabled_state(c.advanced);
    permit(&SOP_Allow_Broadcast_Timesyncs, c.broadcast);
    permit(&SOP_Modbus_Map_Access, c.map_access);
    set.clear();
    EXPECT_EQ(slave.write(401926, {0x0102, 0x0304}).exception, 0) << "an unmapped clock is skipped";
    EXPECT_EQ(set, c.clock_set ? std::vector<uint32_t>{0x01020304} : std::vector<uint32_t>{});
    EXPECT_EQ(slave.read(401926, 2).words,
              (c.clock_mapped ? std::vector<uint16_t>{0x1234, 0x5678} : std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    // The window: recorder 2 (the default framework's Sag/Swell Log).
    slave.t().window[0] = 1;
    EXPECT_EQ(slave.write(403001, {2}).exception, 0);
    EXPECT_EQ(slave.t().window[0], c.window ? 2 : 1);
    EXPECT_EQ(slave.read(403001, 1).words, (std::vector<uint16_t>{c.window ? uint16_t{2} : uint16_t{0xFFFF}}));
    // Other objects only with Modbus Map Access; the Modbus Slave modules
    // always.
    EXPECT_EQ(slave.read(kVPrimRegister, 2).words,
              (c.objects ? std::vector<uint16_t>{0, 120} : std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(slave.write(kVPrimRegister, {0, 120}).exception, c.object_write);
    EXPECT_EQ(slave.write(400012, {0x4242}).exception, c.msr_write);
    EXPECT_EQ(slave.read(400012, 1).words, (std::vector<uint16_t>{0x4242}));
  }
  permit(&SOP_Allow_Broadcast_Timesyncs, 0);
  permit(&SOP_Modbus_Map_Access, 0);
}

// ---- the Comm module ----------------------------------------------------------------

TEST_F(ModbusSlave, CommModuleAnswers) {
  Call c;
  ASSERT_EQ(c.run(kCom1, VYN_READ_CLASS), 1);
  EXPECT_EQ(c.reply_u32(), 524u);
  ASSERT_EQ(c.run(kCom1, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "Comm 1 - 232/485");
  EXPECT_EQ(c.run(0x0C06, VYN_READ_CLASS), 0);
  comtest::expect_exception(c, EXC_BAD_ARGUMENT, "VYN Object Does Not Exist");
  ASSERT_EQ(c.run(0x0C06, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_TRUE(c.list().empty());
  ASSERT_EQ(c.run(0x0C01, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_TRUE(c.list().empty()) << "the front panel has no setups";
  ASSERT_EQ(c.run(0x0C04, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(c.list().size(), 10u);
  ASSERT_EQ(c.run(0x0C04, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&c.a), 255u);
  EXPECT_EQ(sysmod::read_text(0x1348), "0.0.0.0");
  ASSERT_EQ(c.run(0x7A4F, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "CM1 Protocol");
  ASSERT_EQ(c.run(0x1348, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "ETH1 IP Address");
  ASSERT_EQ(c.run(0x7DB3, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "CM4 Baud Rate");
  EXPECT_EQ(c.run(0x8FEB, VYN_READ_VALUE), 0) << "the fifth port's registers do not exist";
  // COM1's protocol list offers the Modbus master in variant A; the modem
  // port's does not.
  EXPECT_EQ(fixture::enumeration(0x7A4F), (std::vector<std::string>{"VYN", "Modbus RTU", "Modbus Master", "DNP V3.00",
                                                                    "Zelmorin", "GPS:Truetime/Datum", "GPS:Arbiter",
                                                                    "GPS:Arbiter-Vorne", "Factory", "Quarvine"}));
  EXPECT_EQ(fixture::enumeration(0x7A50),
            (std::vector<std::string>{"VYN", "Modbus RTU", "DNP V3.00", "GPS:Truetime/Datum", "GPS:Arbiter",
                                      "GPS:Arbiter-Vorne", "Factory"}));
}

TEST_F(ModbusSlave, CommUnitIdsAndTheConfigurationInhibit) {
  Call c;
  ASSERT_EQ(c.boolean(0).run(kCom1, VYN_WRITE_STATE), 1);
  ASSERT_EQ(c.u16(CMM_PROTOCOL_MODBUS_RTU).run(0x7A4F, 30014), 1);
  ASSERT_EQ(c.u32(248).run(0x71E9, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(c.boolean(1).run(kCom1, VYN_WRITE_STATE), 0);
  comtest::expect_exception(c, EXC_BAD_ARGUMENT, "Error:  UnitID range is 1 to 247 for Modbus Protocol");
  EXPECT_EQ(c.run(0x0C00, 30040), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&c.a), 0u) << "the inhibit needs every port online";
  ASSERT_EQ(c.u32(247).run(0x71E9, VYN_WRITE_VALUE), 1);
  ASSERT_EQ(c.boolean(1).run(kCom1, VYN_WRITE_STATE), 1);
  ASSERT_EQ(c.run(0x0C00, 30040), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&c.a), 1u);
  EXPECT_EQ(c.boolean(0).run(0x0C02, VYN_WRITE_STATE), 0);
  comtest::expect_exception(c, EXC_NOT_AVAILABLE, "No Setups. Alert Active.");
  ASSERT_EQ(c.run(0x0C00, 30039), 1);
  EXPECT_EQ(c.boolean(0).run(0x0C02, VYN_WRITE_STATE), 1);
}

}  // namespace
