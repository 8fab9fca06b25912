// The Modbus Master Import module on one-second passes, with a stand-in
// master task answering from a device in memory: the formats as the values
// they give, scaling, the online checks, short replies, failures, ReadNow
// and results of other requests.
#include "netmods/mmi.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "host/pos_time.h"
#include "netmods/mmformat.h"
#include "netmods/mmo.h"
#include "support/master_task.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t kMaxImports = MMI_NUM_INSTANCES;

// Counts instances from 0, like the setup handles below.
uint16_t module(uint16_t i) { return static_cast<uint16_t>(MMI_FIRST_HANDLE + i); }
// Setup handles of instance i.
uint16_t connection(uint16_t i) { return static_cast<uint16_t>(0x8F54 + i); }
// One handle per instance. Several of these blocks lie 0x40 apart, so an i of 64 would reach the
// next setup: slave_addr(64) is 0x4374, which is num_reg(0).
uint16_t slave_addr(uint16_t i) { return static_cast<uint16_t>(0x4334 + i); }
uint16_t reg_addr(uint16_t i) { return static_cast<uint16_t>(0x552A + i); }
uint16_t num_reg(uint16_t i) { return static_cast<uint16_t>(0x4374 + i); }
uint16_t format(uint16_t i) { return static_cast<uint16_t>(0x7F3A + i); }
uint16_t scaling(uint16_t i) { return static_cast<uint16_t>(0x7F7A + i); }
uint16_t in_min(uint16_t i) { return static_cast<uint16_t>(0x43B4 + i); }
uint16_t in_max(uint16_t i) { return static_cast<uint16_t>(0x43F4 + i); }
uint16_t out_min(uint16_t i) { return static_cast<uint16_t>(0x4434 + i); }
uint16_t out_max(uint16_t i) { return static_cast<uint16_t>(0x4474 + i); }

// Reads need no trigger here: with no inputs linked, an online instance queues a read on a pass by
// itself. Tests that want control link Enable and ReadNow themselves.
class ModbusImport : public ::testing::Test {
 protected:
  void SetUp() override {
    POS_use_fake_tick(true);
    // make() refers to this connection by name. An empty answer means it was accepted.
    ASSERT_EQ(mmtest::set_tcp_connection(1, "127.0.0.1:502"), "");
  }
  void TearDown() override { POS_use_fake_tick(false); }

  // Instance i made and set up to read from the device on TCP connection 1.
  static void make(uint16_t i, const char* reference, uint32_t registers, const char* format_text) {
    // The instance stays offline so that a test can still add scaling or links. Unit 7 is set so
    // that the first test can find the Slave Addr again in the request.
    Meter::create(MMI_MANAGER_HANDLE, module(i));
    ASSERT_EQ(Meter::write_text(connection(i), "TCP Connection 1"), 1);
    ASSERT_EQ(Meter::write_u32(slave_addr(i), 7), 1);
    ASSERT_EQ(Meter::write_text(reg_addr(i), reference), 1);
    ASSERT_EQ(Meter::write_u32(num_reg(i), registers), 1);
    ASSERT_EQ(Meter::write_text(format(i), format_text), 1);
  }
  // Bounds are stored as given. Whether they suit each other and the format is decided on going
  // online.
  static void scale(uint16_t i, float in_low, float in_high, float out_low, float out_high) {
    ASSERT_EQ(Meter::write_text(scaling(i), "Yes"), 1);
    ASSERT_EQ(Meter::write_float(in_min(i), in_low), 1);
    ASSERT_EQ(Meter::write_float(in_max(i), in_high), 1);
    ASSERT_EQ(Meter::write_float(out_min(i), out_low), 1);
    ASSERT_EQ(Meter::write_float(out_max(i), out_high), 1);
  }
  // A pass (the modules queue), the master serves, a pass (they publish).
  int read_cycle() {
    meter_.pass();
    // The advance lies between queuing and the answer, so a successful read reports an update
    // period of 250.
    POS_advance_fake_tick(250);
    const int served = master_.serve();
    // Results reach the outputs on this pass, so a test must not look at values straight after
    // serve().
    meter_.pass();
    return served;
  }

  Meter meter_;
  mmtest::StandInMaster master_;
};

// Places each value twice in the device and reads both copies, which also shows that the second
// value starts at the right word. Input registers, packed booleans and discrete inputs follow on
// three more instances.
TEST_F(ModbusImport, EachFormatGivesItsValues) {
  struct Case {
    const char* format;
    // In register order, the same layouts the export module writes: {1, 4464} is 1 * 65536 + 4464
    // = 70000, and the M10k pair {7, 1234} is 7 * 10000 + 1234 = 71234.
    std::vector<uint16_t> words;
    // The type the value must carry. Unscaled values keep the type of their format and are not
    // turned into floats.
    uint8_t tag;
    double value;  // of value 1 (value 2, where there is one, reads the same words again)
  };
  const std::vector<Case> cases = {
      {"IEEE Float", {0x4049, 0x0FDB}, ADT_FLOAT, 3.1415927410125732},
      {"IEEE Float Little Endian", {0x0FDB, 0x4049}, ADT_FLOAT, 3.1415927410125732},
      {"Signed 16B", {0xFFFE}, ADT_INT16, -2},
      {"Signed 32B", {0xFFFF, 0xFFFE}, ADT_INT32, -2},
      {"Signed 32B Little Endian", {0xFFFE, 0xFFFF}, ADT_INT32, -2},
      {"Signed 32B-M10k", {0xFFFF, static_cast<uint16_t>(-2345)}, ADT_INT32, -12345},
      {"Signed 32B-M10k Little Endian", {static_cast<uint16_t>(-2345), 0xFFFF}, ADT_INT32, -12345},
      {"Unsigned 16B", {65535}, ADT_UINT16, 65535},
      {"Unsigned 32B", {1, 4464}, ADT_UINT32, 70000},
      {"Unsigned 32B Little Endian", {4464, 1}, ADT_UINT32, 70000},
      {"Unsigned 32B-M10k", {7, 1234}, ADT_UINT32, 71234},
      {"Unsigned 32B-M10k Little Endian", {1234, 7}, ADT_UINT32, 71234},
  };
  for (uint16_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const uint16_t at = static_cast<uint16_t>(10 * i);
    // The value twice, one after the other.
    for (std::size_t k = 0; k < 2 * c.words.size(); ++k) master_.device().holding[at + k] = c.words[k % c.words.size()];
    // Twice the words of one value gives two values: 2 registers for a 16-bit format, 4 for a
    // 32-bit one. The temporary string lives until the call returns.
    make(i, std::to_string(40001 + at).c_str(), static_cast<uint32_t>(2 * c.words.size()), c.format);
    meter_.online(module(i));
  }
  EXPECT_EQ(read_cycle(), static_cast<int>(cases.size()));
  for (uint16_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    for (std::size_t k = 0; k < 2; ++k) {
      const AnyData& v = MMI_Value[i][k];
      EXPECT_EQ(v.type, c.tag) << c.format;
      // An exact comparison works for the float too, as the expected number is the float nearest
      // to pi written out as a double.
      EXPECT_EQ(modkit::number(v), c.value) << c.format;
    }
    // Two values were read, so the third output has nothing to show and stays not available.
    EXPECT_FALSE(modkit::available(MMI_Value[i][2])) << c.format;
    EXPECT_EQ(MMI_Status[i].v.u32, 1u) << c.format;
    EXPECT_EQ(modkit::count(MMI_SuccessfulRead[i]), 1) << c.format;
    // The code is there after an exception reply and not otherwise.
    EXPECT_FALSE(modkit::available(MMI_ExceptionCode[i]));
    EXPECT_EQ(MMI_UpdatePeriod[i].type, ADT_FIXED3);
    EXPECT_EQ(AnyData_CastTo_Fixed3(&MMI_UpdatePeriod[i]), 250) << "from queuing to the result";
  }
  // The first request as the device saw it. The connection chosen by the text "TCP Connection 1"
  // arrives as number 4.
  const MODMASTTransaction& t = master_.device().requests[0];
  EXPECT_EQ(t.unit, 7);
  EXPECT_EQ(t.connection, 4);
  EXPECT_EQ(t.operation, 0u);

  // Input registers, four words, Unsigned 32B: two values, each first word
  // high; packed booleans: bit 15 first; discrete inputs: one per input.
  const uint16_t u = static_cast<uint16_t>(cases.size());
  // Word 2 is left at 0, so the second value is 0 * 65536 + 7 = 7.
  master_.device().input[0] = 1, master_.device().input[1] = 4464, master_.device().input[3] = 7;
  make(u, "30001", 4, "Unsigned 32B");
  // Index 1000 is reference 41001. Bits 15 and 0 are set, which become values 0 and 15.
  master_.device().holding[1000] = 0x8001;
  make(u + 1, "41001", 1, "Packed Boolean");
  // Index 4 is reference 10005. The 9 shows that any non-zero input reads as true, giving 1.
  master_.device().discrete[4] = 9;
  make(u + 2, "10001", 16, "IEEE Float");
  for (uint16_t i = u; i < u + 3; ++i) meter_.online(module(i));
  // The count is not compared, because the instances from the table are still online.
  read_cycle();
  EXPECT_EQ(modkit::number(MMI_Value[u][0]), 70000);
  EXPECT_EQ(modkit::number(MMI_Value[u][1]), 7);
  EXPECT_FALSE(modkit::available(MMI_Value[u][2]));
  EXPECT_EQ(MMI_Value[u + 1][0].type, ADT_BOOLEAN);
  EXPECT_EQ(MMI_Value[u + 1][0].v.u32, 1u);
  EXPECT_EQ(MMI_Value[u + 1][1].v.u32, 0u);
  EXPECT_EQ(MMI_Value[u + 1][15].v.u32, 1u);
  EXPECT_EQ(MMI_Value[u + 2][4].type, ADT_BOOLEAN) << "inputs are booleans whatever the format";
  EXPECT_EQ(MMI_Value[u + 2][4].v.u32, 1u);
  EXPECT_EQ(MMI_Value[u + 2][3].v.u32, 0u);
  EXPECT_TRUE(modkit::available(MMI_Value[u + 2][15]));
}

// Values outside the input range are held at its ends and not extrapolated.
TEST_F(ModbusImport, ScalingHoldsAtTheScales) {
  make(0, "40001", 3, "Signed 16B");
  // 0..1000 maps to 0..100, a factor of 0.1: 500 gives 50, -20 is held at 0 and 2000 at 100.
  scale(0, 0, 1000, 0, 100);
  meter_.online(module(0));
  master_.device().holding[0] = 500;
  // Stored as the 16-bit pattern of -20, which the signed format reads back as -20.
  master_.device().holding[1] = static_cast<uint16_t>(-20);
  master_.device().holding[2] = 2000;
  read_cycle();
  // Scaling turns the INT16 of this format into a float.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(MMI_Value[0][k].type, ADT_FLOAT) << k;
  EXPECT_EQ(modkit::number(MMI_Value[0][0]), 50.0);
  EXPECT_EQ(modkit::number(MMI_Value[0][1]), 0.0);
  EXPECT_EQ(modkit::number(MMI_Value[0][2]), 100.0);
  // Calls the scaling directly for instance 0: 250 / 1000 * 100 = 25. The comparison allows for
  // float rounding.
  EXPECT_FLOAT_EQ(MMI_ScaleValue(250, 0), 25.0f);
}

// One instance per case. The accepted rows mark the edges of the refused ones.
TEST_F(ModbusImport, GoingOnlineChecksTheSetup) {
  struct Case {
    const char* reference;
    // The limits agree with 16 values at most: 16 coils pass and 17 do not, one packed-boolean
    // register already gives 16, and 32 registers pass for a 32-bit format. Such a format also
    // needs an even number, as a value takes two.
    uint32_t registers;
    const char* format;
    bool scaled;
    // The input bounds alone vary. The output bounds are fixed at 0 and 1 where scaling is
    // written.
    float in_low, in_high;
    const char* refusal;  // "" when it goes online
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"20001", 1, "Unsigned 16B", false, 0, 1, "MMI Setup Error: Reg Addr Is Not Valid"},
      {"10001", 16, "IEEE Float", false, 0, 1, ""},
      {"00001", 17, "Unsigned 16B", false, 0, 1, "MMI Setup Error: NumReg Too Large For This Register Class"},
      {"10001", 16, "IEEE Float", true, 5, 1, ""},  // coils and inputs are not scaled
      {"40001", 2, "Packed Boolean", false, 0, 1, "MMI Setup Error: NumReg Too Large For This Format"},
      {"40001", 17, "Signed 16B", false, 0, 1, "MMI Setup Error: NumReg Too Large For This Format"},
      {"40001", 3, "Signed 32B", false, 0, 1, "MMI Setup Error: NumReg Must Be Even For This Format"},
      {"40001", 32, "Unsigned 32B-M10k", false, 0, 1, ""},
      {"40001", 2, "IEEE Float", true, 0, 1, "MMI Setup Error: Scaling Cannot Be Applied To This Format"},
      {"40001", 1, "Unsigned 16B", true, 5, 5, "MMI Setup Error: ModbusInMinScale Must Be Less Than ModbusInMaxScale"},
      {"40001", 1, "Unsigned 16B", true, -1, 5, "MMI Setup Error: ModbusInMinScale Is Below Valid Range For Chosen Format"},
      {"40001", 1, "Signed 16B", true, 40000, 50000,
       "MMI Setup Error: ModbusInMinScale Is Above Valid Range For Chosen Format"},
      {"40001", 1, "Signed 16B", true, 0, 40000, "MMI Setup Error: ModbusInMaxScale Is Above Valid Range For Chosen Format"},
      {"400001", 1, "Signed 16B", true, -32768, 32767, ""},
  };
  // clang-format on
  for (uint16_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    make(i, c.reference, c.registers, c.format);
    if (c.scaled) scale(i, c.in_low, c.in_high, 0, 1);
    // The text shows which check refused the setup. It is empty when the module went online.
    EXPECT_EQ(Meter::state(module(i), 1), c.refusal) << c.reference << " " << c.format;
    if (c.refusal[0] != 0) {
      EXPECT_FALSE(modkit::available(MMI_Status[i])) << "a refusal leaves no outputs";
    }
  }
}

// Runs one instance through a good read, a short reply, an exception, silence and a foreign
// result, each step building on the values the one before left.
TEST_F(ModbusImport, FailuresShortRepliesAndForeignResults) {
  make(0, "40001", 4, "Unsigned 16B");
  meter_.online(module(0));
  for (uint16_t k = 0; k < 4; ++k) master_.device().holding[k] = static_cast<uint16_t>(10 + k);
  read_cycle();
  EXPECT_EQ(modkit::number(MMI_Value[0][3]), 13);

  // A reply of fewer words gives fewer values; the others keep theirs.
  for (uint16_t k = 0; k < 4; ++k) master_.device().holding[k] = static_cast<uint16_t>(20 + k);
  // Two of the four words arrive, so values 0 and 1 become 20 and 21 while 2 and 3 keep 12 and 13
  // from the first read.
  master_.device().short_by = 2;
  read_cycle();
  EXPECT_EQ(modkit::number(MMI_Value[0][1]), 21);
  EXPECT_EQ(modkit::number(MMI_Value[0][2]), 12);
  // Cleared so that the next failure is due to the exception alone.
  master_.device().short_by = 0;

  // An exception: Status false, the failure pulse and the code; the values
  // stay.
  master_.device().exception = 2;
  read_cycle();
  EXPECT_EQ(MMI_Status[0].v.u32, 0u);
  EXPECT_EQ(modkit::count(MMI_UnsuccessfulRead[0]), 1);
  EXPECT_EQ(modkit::number(MMI_ExceptionCode[0]), 2);
  // A failed read has no period to report, so the earlier one is withdrawn, unlike the values.
  EXPECT_FALSE(modkit::available(MMI_UpdatePeriod[0]));
  EXPECT_EQ(modkit::number(MMI_Value[0][0]), 20);
  // No reply: no exception code.
  master_.device().exception = 0;
  master_.device().silent = true;
  read_cycle();
  // The count runs on from the exception above.
  EXPECT_EQ(modkit::count(MMI_UnsuccessfulRead[0]), 2);
  // The 2 from the last failure must not linger, since this time no device answered.
  EXPECT_FALSE(modkit::available(MMI_ExceptionCode[0]));

  // A result of another request is ignored: the request stays pending.
  master_.device().silent = false;
  meter_.pass();
  ASSERT_EQ(MMI_Pending[0].v.u32, 1u);
  ModbusMasterResult stale;
  stale.module = module(0);
  // One past the id of the pending request, so it cannot match. The module handle does match,
  // which shows that the handle alone is not enough.
  stale.request_id = MMI_Request[0].id + 1;
  stale.success = 1;
  MMI_ResultCallback(&stale);
  EXPECT_EQ(MMI_Request[0].pending, 1u);
  // The real request is still in the queue and can be answered. Its flag then clears in the result
  // callback, before any pass.
  EXPECT_EQ(master_.serve(), 1);
  EXPECT_EQ(MMI_Request[0].pending, 0u);
}

// Linking ReadNow makes reads wait for a pulse, and linking Enable lets the module be held still
// without going offline.
TEST_F(ModbusImport, ReadNowAndEnable) {
  const uint16_t read_now = sources::pulse(0);
  const uint16_t enable = sources::boolean(0);
  make(0, "40001", 1, "Unsigned 16B");
  // The order is that of the module's inputs: Enable first, then ReadNow.
  Meter::link(module(0), {enable, read_now});
  // Enable is set before going online so that the passes below are idle for want of a pulse and
  // not because the module is disabled.
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  meter_.online(module(0));
  meter_.passes(3);
  EXPECT_EQ(master_.queued(), 0u) << "no request without a pulse";
  sources::pulses(read_now, 2);
  meter_.pass();
  // Pulses are not counted up: a pass with at least one of them queues one read.
  EXPECT_EQ(master_.queued(), 1u) << "two pulses in one second: one request";
  EXPECT_EQ(master_.serve(), 1);
  meter_.pass();
  EXPECT_EQ(modkit::count(MMI_SuccessfulRead[0]), 1);

  // Pulses while disabled are dropped; disabling takes a queued request out.
  sources::pulses(read_now, 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 1u);
  // Disabling with a read still in the queue withdraws it, and the values read earlier become not
  // available.
  ASSERT_EQ(Meter::write_bool(enable, 0), 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 0u);
  EXPECT_FALSE(modkit::available(MMI_Value[0][0]));
  // This pulse arrives and is used up while disabled. Enabling again must not bring it back as a
  // late read.
  sources::pulses(read_now, 1);
  meter_.pass();
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 0u);

  // With the Options module offline nothing is queued.
  Meter::offline(MMO_HANDLE);
  // The module is enabled and pulsed, so the Options module being offline is the one thing that
  // holds the read back.
  sources::pulses(read_now, 1);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 0u);
}

// Covers both sides of the task ending: the read already queued is answered as failed, and later
// passes queue nothing more.
TEST_F(ModbusImport, NothingQueuedWithoutAMasterTask) {
  make(0, "40001", 1, "Unsigned 16B");
  meter_.online(module(0));
  meter_.pass();
  ASSERT_EQ(master_.queued(), 1u);
  // Ends the task with the read still waiting, so it is this call and not serve() that answers it.
  master_.end();
  meter_.passes(3);
  EXPECT_EQ(MMI_Pending[0].v.u32, 0u);
  EXPECT_EQ(MMO_isRegistered(2), 0);
  // Its request was answered as failed when the task ended.
  EXPECT_EQ(modkit::count(MMI_UnsuccessfulRead[0]), 1);
  comtest::Call c;
  // The module also answers 0 when asked for its communication status.
  ASSERT_EQ(c.run(module(0), MMREQ_COMM_STATUS_METHOD), 1);
  EXPECT_EQ(c.reply_u32(), 0u);
}

}  // namespace
