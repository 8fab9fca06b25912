// The Modbus Master Export module on one-second passes, with a stand-in
// master task writing into a device in memory: the formats as the words
// they write, values beyond a format's range, scaling, packed booleans and
// coils, broadcasts, the busy event, the online checks and a queued write
// the sanity check removes.
#include "netmods/mme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/pos_time.h"
#include "netmods/mmo.h"
#include "support/master_task.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

// Handles run on from the first instance, so the i used throughout this file counts from 0. The
// cast takes the int sum back to 16 bits.
uint16_t module(uint16_t i) { return static_cast<uint16_t>(MME_FIRST_HANDLE + i); }
// Setup handles lie in blocks with one handle per instance, so the same i in any of these helpers
// addresses the same module. From vyn_min to modbus_max the blocks are 0x40 apart: an i of 64
// would run into the next one, as vyn_min(64) is 0x4534, which is vyn_max(0).
uint16_t connection(uint16_t i) { return static_cast<uint16_t>(0x8F14 + i); }
uint16_t slave_addr(uint16_t i) { return static_cast<uint16_t>(0x44B4 + i); }
uint16_t reg_addr(uint16_t i) { return static_cast<uint16_t>(0x556A + i); }
uint16_t request_type(uint16_t i) { return static_cast<uint16_t>(0x8800 + i); }
uint16_t format(uint16_t i) { return static_cast<uint16_t>(0x8840 + i); }
uint16_t scaling(uint16_t i) { return static_cast<uint16_t>(0x8880 + i); }
uint16_t vyn_min(uint16_t i) { return static_cast<uint16_t>(0x44F4 + i); }
uint16_t vyn_max(uint16_t i) { return static_cast<uint16_t>(0x4534 + i); }
uint16_t modbus_min(uint16_t i) { return static_cast<uint16_t>(0x4574 + i); }
uint16_t modbus_max(uint16_t i) { return static_cast<uint16_t>(0x45B4 + i); }

// Builds the whole input list the module expects. Sources fill the slots from 0 on, and a slot
// left at 0 is unlinked, so a 0 inside `sources` makes a gap on purpose. Enable and WriteNow go in
// last, by their own index. `sources` must not be longer than MME_NUM_INPUTS, as the loop does not
// check.
std::vector<uint16_t> links(const std::vector<uint16_t>& sources, uint16_t write_now, uint16_t enable = 0) {
  std::vector<uint16_t> l(MME_NUM_INPUTS, 0);
  for (std::size_t k = 0; k < sources.size(); ++k) l[k] = sources[k];
  l[MME_INPUT_ENABLE] = enable;
  l[MME_INPUT_WRITE_NOW] = write_now;
  return l;
}
// Sends the list as one handle-list write. A failed ASSERT leaves this helper but not the calling
// test, which runs on.
void link(uint16_t m, const std::vector<uint16_t>& handles) {
  comtest::Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  c.a.type = ADT_HANDLE_LIST;
  // Element 0 carries the number of handles, so the handles themselves start at element 1.
  AnyData_Set_UINT16_ARRAY_Element(&c.a, static_cast<uint16_t>(handles.size()), 0);
  for (uint32_t k = 0; k < handles.size(); ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, handles[k], k + 1);
  ASSERT_EQ(c.run(m, VYN_WRITE_INPUT_HANDLES), 1) << c.exception().text;
}

class ModbusExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the fake tick, time moves just when a test advances it, which is what lets the update
    // period be compared exactly.
    POS_use_fake_tick(true);
    ASSERT_EQ(mmtest::set_tcp_connection(1, "127.0.0.1:502"), "");
    // Must exist before make() runs, since make() links this handle into each instance it creates.
    write_now_ = sources::pulse(0);
  }
  // The tick setting lives outside the fixture, so it has to be undone here or it would carry over
  // to the next test.
  void TearDown() override { POS_use_fake_tick(false); }

  // Instance i on TCP connection 1, linked to `values` sources (External
  // Numerics from `first_source` on) and WriteNow.
  std::vector<uint16_t> make(uint16_t i, const char* reference, const char* format_text, std::size_t values,
                             uint16_t first_source, const char* request = "Multiple") {
    Meter::create(MME_MANAGER_HANDLE, module(i));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_EQ(Meter::write_text(connection(i), "TCP Connection 1"), 1);
    EXPECT_EQ(Meter::write_text(reg_addr(i), reference), 1);
    EXPECT_EQ(Meter::write_text(format(i), format_text), 1);
    EXPECT_EQ(Meter::write_text(request_type(i), request), 1);
    std::vector<uint16_t> numbers;
    // Sources are numbered from first_source so that instances can keep apart: two instances given
    // overlapping ranges would share values.
    for (std::size_t k = 0; k < values; ++k)
      numbers.push_back(sources::number(static_cast<uint16_t>(first_source + k)));
    // The instance is left offline. One WriteNow source goes to each instance made here, so a
    // single pulse makes them write in the same pass.
    link(module(i), links(numbers, write_now_));
    return numbers;
  }
  // The bounds are written without comparing them with each other. A reversed or out-of-range pair
  // is accepted here and judged when the module goes online, which the setup test depends on.
  static void scale(uint16_t i, float vyn_low, float vyn_high, float modbus_low, float modbus_high) {
    ASSERT_EQ(Meter::write_text(scaling(i), "Yes"), 1);
    ASSERT_EQ(Meter::write_float(vyn_min(i), vyn_low), 1);
    ASSERT_EQ(Meter::write_float(vyn_max(i), vyn_high), 1);
    ASSERT_EQ(Meter::write_float(modbus_min(i), modbus_low), 1);
    ASSERT_EQ(Meter::write_float(modbus_max(i), modbus_high), 1);
  }
  // WriteNow pulsed, a pass (the writes are queued), the master serves, a
  // pass (the results are reported).
  int write_cycle() {
    Meter::pulse(write_now_);
    meter_.pass();
    // This advance falls between queuing and the result, so it is the update period the tests
    // expect: 40.
    POS_advance_fake_tick(40);
    // Serving has to come between the two passes. Before the first there is nothing queued, and
    // after the second the result would not be reported until a later pass.
    const int served = master_.serve();
    meter_.pass();
    return served;
  }
  // `at` counts from 0 where references count from 1: holding(100, 2) copies the registers 40101
  // and 40102. The range must lie inside the device's table.
  std::vector<uint16_t> holding(uint16_t at, std::size_t n) {
    return std::vector<uint16_t>(master_.device().holding.begin() + at, master_.device().holding.begin() + at + n);
  }

  // Declared before master_, so the meter is built first and destroyed last, and the master has a
  // meter around it for its whole life.
  Meter meter_;
  mmtest::StandInMaster master_;
  uint16_t write_now_ = 0;
};

// Gives each case its own instance, source and stretch of ten registers, then checks them after
// one common pulse.
TEST_F(ModbusExport, EachFormatWritesItsWords) {
  struct Case {
    const char* format;
    float value;
    // In register order. 70000 is 1 * 65536 + 4464, so the plain format writes {1, 4464}. The M10k
    // formats split by 10000: 71234 gives {7, 1234}, and -12345 gives -1 (0xFFFF) and -2345, both
    // words carrying the sign. Little Endian swaps the two words and leaves the bytes within a
    // word alone. For -4e8 the high word would be -40000, so the pair is held at {-32768, 0}.
    std::vector<uint16_t> words;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // clang-format off
  const std::vector<Case> cases = {
      {"IEEE Float", 3.1415927f, {0x4049, 0x0FDB}},
      {"IEEE Float Little Endian", 3.1415927f, {0x0FDB, 0x4049}},
      {"Signed 16B", -2, {0xFFFE}},
      {"Signed 16B", 40000, {0x7FFF}},   // held at the format's range
      {"Signed 16B", -40000, {0x8000}},
      {"Signed 16B", nan, {0}},          // NaN as 0
      {"Signed 16B", -2.9f, {0xFFFE}},   // truncated toward zero
      {"Signed 32B", -2, {0xFFFF, 0xFFFE}},
      {"Signed 32B", 3e9f, {0x7FFF, 0xFFFF}},
      {"Signed 32B Little Endian", -2, {0xFFFE, 0xFFFF}},
      {"Signed 32B-M10k", -12345, {0xFFFF, static_cast<uint16_t>(-2345)}},
      {"Signed 32B-M10k", -4e8f, {static_cast<uint16_t>(-32768), 0}},
      {"Signed 32B-M10k Little Endian", -12345, {static_cast<uint16_t>(-2345), 0xFFFF}},
      {"Unsigned 16B", 65535, {65535}},
      {"Unsigned 16B", -5, {0}},
      {"Unsigned 32B", 70000, {1, 4464}},
      {"Unsigned 32B", -1, {0xFFFF, 0xFFFF}},  // the low 32 bits
      {"Unsigned 32B Little Endian", 70000, {4464, 1}},
      {"Unsigned 32B-M10k", 71234, {7, 1234}},
      {"Unsigned 32B-M10k Little Endian", 71234, {1234, 7}},
  };
  // clang-format on
  for (uint16_t i = 0; i < cases.size(); ++i) {
    // Kept in a named string so that the pointer passed to make() stays valid. Case 3 writes from
    // 40031 on, which is index 30 in the device.
    const std::string at = std::to_string(40001 + 10 * i);
    const std::vector<uint16_t> numbers = make(i, at.c_str(), cases[i].format, 1, i);
    ASSERT_EQ(Meter::write_float(numbers[0], cases[i].value), 1);
    meter_.online(module(i));
  }
  // One pulse on the shared WriteNow queues one write per instance, so the number served equals
  // the number of cases.
  EXPECT_EQ(write_cycle(), static_cast<int>(cases.size()));
  for (uint16_t i = 0; i < cases.size(); ++i) {
    // Compares as many registers as the case lists, one for the 16-bit formats and two for the
    // 32-bit ones.
    EXPECT_EQ(holding(static_cast<uint16_t>(10 * i), cases[i].words.size()), cases[i].words)
        << cases[i].format << " " << cases[i].value;
    EXPECT_EQ(MME_Status[i].v.u32, 1u);
    // Exactly one: a result must not be counted again on a later pass.
    EXPECT_EQ(modkit::count(MME_SuccessfulWrite[i]), 1);
    EXPECT_EQ(AnyData_CastTo_Fixed3(&MME_UpdatePeriod[i]), 40);
    EXPECT_EQ(MME_Busy[i].v.u32, 0u);
  }
  // make() leaves Slave Addr alone, so the unit seen here is the default. `single` is 0 because
  // make() asks for "Multiple" unless told otherwise.
  const mmtest::Device::Write& w = master_.device().writes[0];
  EXPECT_EQ(w.unit, 1) << "the factory Slave Addr";
  EXPECT_EQ(w.single, 0u);
}

// Sets up four instances for one pulse. The device records the writes in instance order, so
// writes[k] below belongs to instance k.
TEST_F(ModbusExport, ScalingPackedBooleansCoilsAndBroadcast) {
  // Scaling VYNIn 0..100 to ModbusOut 0..4000, Unsigned 16B.
  std::vector<uint16_t> numbers = make(0, "40001", "Unsigned 16B", 2, 0);
  // The factor is 4000 / 100 = 40. 25.7 gives 1028, while 150 lies above the input range, is held
  // at 100 and gives 4000.
  scale(0, 0, 100, 0, 4000);
  ASSERT_EQ(Meter::write_float(numbers[0], 25.7f), 1);
  ASSERT_EQ(Meter::write_float(numbers[1], 150), 1);
  meter_.online(module(0));
  // Single, Packed Boolean, 16 Sources: one register, Source 1 in bit 15.
  const uint16_t first_boolean = 0;
  std::vector<uint16_t> booleans;
  // Sixteen sources are needed to fill the one register. Those not written below count as 0 bits.
  for (uint16_t k = 0; k < 16; ++k) booleans.push_back(sources::boolean(static_cast<uint16_t>(first_boolean + k)));
  Meter::create(MME_MANAGER_HANDLE, module(1));
  ASSERT_EQ(Meter::write_text(connection(1), "TCP Connection 1"), 1);
  ASSERT_EQ(Meter::write_text(reg_addr(1), "40101"), 1);
  ASSERT_EQ(Meter::write_text(format(1), "Packed Boolean"), 1);
  ASSERT_EQ(Meter::write_text(request_type(1), "Single"), 1);
  link(module(1), links(booleans, write_now_));
  // The first source is bit 15 and the last is bit 0, so these two give 0x8000 + 0x0001 = 0x8001.
  ASSERT_EQ(Meter::write_bool(booleans[0], 1), 1);
  ASSERT_EQ(Meter::write_bool(booleans[15], 1), 1);
  meter_.online(module(1));
  // Coils; a not-available Source writes 0.
  numbers = make(2, "00011", "Unsigned 16B", 3, 10);
  // Any value other than zero sets a coil, negative ones too: 3, not available and -1 become 1, 0,
  // 1. The chosen register format plays no part here.
  ASSERT_EQ(Meter::write_float(numbers[0], 3), 1);
  ASSERT_EQ(Meter::write_not_available(numbers[1]), 1);
  ASSERT_EQ(Meter::write_float(numbers[2], -1), 1);
  meter_.online(module(2));
  // A broadcast: no update period.
  numbers = make(3, "40201", "Signed 16B", 1, 20);
  // Address 0 is the Modbus broadcast address, which slaves act on without replying.
  ASSERT_EQ(Meter::write_u32(slave_addr(3), 0), 1);
  meter_.online(module(3));

  EXPECT_EQ(write_cycle(), 4);
  EXPECT_EQ(holding(0, 2), (std::vector<uint16_t>{1028, 4000}));
  // The second register is read to show that nothing was written past the first.
  EXPECT_EQ(holding(100, 2), (std::vector<uint16_t>{0x8001, 0})) << "one register";
  const std::vector<mmtest::Device::Write>& writes = master_.device().writes;
  // Fatal, because the lines below index up to writes[3].
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[1].single, 1u);
  EXPECT_EQ(writes[2].table, 0);
  EXPECT_EQ(writes[2].items, (std::vector<uint16_t>{1, 0, 1}));
  EXPECT_EQ(writes[3].unit, 0);
  // A broadcast counts as successful although nothing answers it. The missing update period is the
  // one sign of it in the outputs.
  EXPECT_EQ(MME_Status[3].v.u32, 1u);
  EXPECT_FALSE(modkit::available(MME_UpdatePeriod[3])) << "a broadcast has no reply to time";
  EXPECT_TRUE(modkit::available(MME_UpdatePeriod[2]));
}

// Follows one write through its two stages. While it is queued, a new pulse replaces the values to
// be sent. Once the master has taken the values, the buffer is locked and a new pulse is refused
// with an event.
TEST_F(ModbusExport, WriteNowWhileBusyIsAnEventAndRenewsNothing) {
  const std::vector<uint16_t> numbers = make(0, "40001", "Unsigned 16B", 1, 0);
  ASSERT_EQ(Meter::write_float(numbers[0], 5), 1);
  meter_.online(module(0));
  Meter::pulse(write_now_);
  meter_.pass();
  // serve() is not called in this test, so the request stays queued until the callbacks are called
  // by hand.
  ASSERT_EQ(master_.queued(), 1u);
  // A pulse while the write is queued renews the snapshot it sends.
  ASSERT_EQ(Meter::write_float(numbers[0], 6), 1);
  // The source has gone from 5 to 6. The pulse must not add a second request, only replace the 5
  // in the waiting one.
  Meter::pulse(write_now_);
  meter_.pass();
  EXPECT_EQ(master_.queued(), 1u);

  // The master takes it (the buffer locks) but its result has not come.
  ModbusMasterRequestDescriptor d;
  // Stands for the master's own item buffer, which the callback fills. One 16-bit value needs one
  // word, so four are ample.
  std::array<uint16_t, 4> words{};
  d.module = module(0);
  d.items = words.data();
  {
    // The framework lock is held for the callback and released at the closing brace, before the
    // checks and the next pass.
    FrameworkLock lock;
    MME_RequestCallback(&d);
  }
  // 6 and not 5: the words come from the renewed snapshot.
  EXPECT_EQ(words[0], 6);
  EXPECT_EQ(MME_IsLocalBufferLocked(0), 1u);
  // Drops what has been logged so far, so that the single event expected below can only come from
  // the next pulse.
  comtest::reset_event_log();
  // This 7 must not get into the write under way. The buffer check further down looks for the 6.
  ASSERT_EQ(Meter::write_float(numbers[0], 7), 1);
  Meter::pulse(write_now_);
  meter_.pass();
  EXPECT_EQ(MME_Busy[0].v.u32, 1u);
  const std::vector<EventRecord> events = meter_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 30);
  // The event names the source that pulsed as the cause and the module that refused the pulse as
  // the effect.
  EXPECT_EQ(events[0].cause_handle, write_now_);
  EXPECT_EQ(comtest::event_text(events[0].cause_value), "Pulsed");
  EXPECT_EQ(events[0].effect_handle, module(0));
  EXPECT_EQ(comtest::event_text(events[0].effect_value), "Write Now Pulsed While Busy");
  EXPECT_EQ(AnyData_CastTo_UINT32(&MME_LocalValueBuffer[0].values[0]), 6u) << "the snapshot being sent stays";

  ModbusMasterResult r;
  r.module = module(0);
  // The result has to carry the id of the outstanding request to be matched with it.
  r.request_id = MME_Request[0].id;
  r.success = 1;
  {
    FrameworkLock lock;
    MME_ResultCallback(&r);
  }
  meter_.pass();
  EXPECT_EQ(MME_Busy[0].v.u32, 0u);
  // Three pulses in total gave one write: the first queued it, the second renewed it and the third
  // was refused.
  EXPECT_EQ(modkit::count(MME_SuccessfulWrite[0]), 1);
}

// A removed write must leave no trace: not pending, no result pulse, and no hindrance to the next
// WriteNow.
TEST_F(ModbusExport, TheSanityCheckTakesAQueuedWriteOutForGood) {
  const std::vector<uint16_t> numbers = make(0, "40001", "Unsigned 16B", 1, 0);
  meter_.online(module(0));
  Meter::pulse(write_now_);
  meter_.pass();
  ASSERT_EQ(master_.queued(), 1u);
  comtest::Call c;
  // The answer to the call is not looked at. What counts is its effect on the queue.
  c.run(module(0), VYN_INT_SANITY_CHECK);
  EXPECT_EQ(master_.queued(), 0u);
  EXPECT_EQ(MME_IsRequestPending(0), 0u) << "a removed write is no longer pending";
  meter_.pass();
  // The request's own pending flag clears at once, while this output is checked after the next
  // pass.
  EXPECT_EQ(MME_Pending[0].v.u32, 0u);
  // The sum covers both outcomes, so a removal reported as a failure would show up here as well.
  EXPECT_EQ(modkit::count(MME_SuccessfulWrite[0]) + modkit::count(MME_UnsuccessfulWrite[0]), 0)
      << "no result is reported for it";
  // The next WriteNow writes again.
  EXPECT_EQ(write_cycle(), 1);
  EXPECT_EQ(modkit::count(MME_SuccessfulWrite[0]), 1);
}

// Tries to take one new instance per case online and compares the refusal text, which is empty
// when the module goes online.
TEST_F(ModbusExport, GoingOnlineChecksTheSetup) {
  // Number 2 is left out. The gap case puts a 0 in the third slot, between linked sources.
  const uint16_t n0 = sources::number(0), n1 = sources::number(1), n3 = sources::number(3);
  std::vector<uint16_t> sixteen;
  for (uint16_t k = 0; k < 16; ++k) sixteen.push_back(sources::boolean(k));
  struct Case {
    std::vector<uint16_t> links;
    const char* reference;
    const char* request;
    const char* format;
    bool scaled;
    // Written to the module just when `scaled` is set.
    float vyn_low, vyn_high, modbus_low, modbus_high;
    const char* refusal;
  };
  const std::vector<uint16_t> one = links({n0}, write_now_);
  // Some rows break several rules and so fix which check speaks first: two sources on a single
  // coil are reported although the VYNIn scales 5 and 1 are reversed as well. With one source the
  // same coil row goes online, since coils are not scaled. The ModbusOut bounds are held against
  // the format, 0 to 65535 for Unsigned 16B, so -1 and 70000 are refused. VYNIn must rise, but
  // ModbusOut may fall, as 4000 to -4000 in the last row.
  const std::vector<Case> cases = {
      {links({}, write_now_), "40001", "Multiple", "Unsigned 16B", false, 0, 1, 0, 1,
       "MME Setup Error: At Least One Source Input Must Be Linked"},
      {links({n0, n1, 0, n3}, write_now_), "40001", "Multiple", "Unsigned 16B", false, 0, 1, 0, 1,
       "MME Setup Error: No Gaps Allowed In Source Input Links"},
      {links({n0}, 0), "40001", "Multiple", "Unsigned 16B", false, 0, 1, 0, 1,
       "MME Setup Error: WriteNow Input Must Be Linked"},
      {one, "4000x", "Multiple", "Unsigned 16B", false, 0, 1, 0, 1, "MME Setup Error: Reg Addr Is Not Valid"},
      {one, "30001", "Multiple", "Unsigned 16B", false, 0, 1, 0, 1, "MME Setup Error: Invalid Modbus Register Class"},
      {links({n0, n1}, write_now_), "00001", "Single", "IEEE Float", true, 5, 1, 0, 1,
       "MME Setup Error: Only One Source Input Can Be Linked To Write Single Coil"},
      {one, "00001", "Single", "IEEE Float", true, 5, 1, 0, 1, ""},
      {one, "40001", "Single", "Packed Boolean", false, 0, 1, 0, 1,
       "MME Setup Error: Must Be Exactly 16 Source Inputs Linked To Write Single Packed Boolean Register"},
      {links({n0, n1}, write_now_), "40001", "Single", "Signed 16B", false, 0, 1, 0, 1,
       "MME Setup Error: Only One Source Input Can Be Linked To Write Single Register"},
      {one, "40001", "Single", "Unsigned 32B", false, 0, 1, 0, 1,
       "MME Setup Error: This Format Requires Multiple Request Type"},
      {links({n0, n1}, write_now_), "40001", "Multiple", "Packed Boolean", false, 0, 1, 0, 1,
       "MME Setup Error: Number Of Source Inputs Must Be Multiple Of 16"},
      {links(sixteen, write_now_), "40001", "Multiple", "Packed Boolean", false, 0, 1, 0, 1, ""},
      {one, "40001", "Multiple", "IEEE Float", true, 0, 1, 0, 1,
       "MME Setup Error: Scaling Cannot Be Applied To This Format"},
      {one, "40001", "Multiple", "Unsigned 16B", true, 1, 1, 0, 1,
       "MME Setup Error: VYNInMinScale Must Be Less Than VYNInMaxScale"},
      {one, "40001", "Multiple", "Unsigned 16B", true, 0, 1, -1, 1,
       "MME Setup Error: ModbusOutMinScale Is Below Valid Range For Chosen Format"},
      {one, "40001", "Multiple", "Unsigned 16B", true, 0, 1, 70000, 1,
       "MME Setup Error: ModbusOutMinScale Is Above Valid Range For Chosen Format"},
      {one, "40001", "Multiple", "Unsigned 16B", true, 0, 1, 0, -1,
       "MME Setup Error: ModbusOutMaxScale Is Below Valid Range For Chosen Format"},
      {one, "40001", "Multiple", "Unsigned 16B", true, 0, 1, 0, 70000,
       "MME Setup Error: ModbusOutMaxScale Is Above Valid Range For Chosen Format"},
      {one, "40001", "Multiple", "Signed 16B", true, 0, 100, 4000, -4000, ""},  // a falling mapping
  };
  for (uint16_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Meter::create(MME_MANAGER_HANDLE, module(i));
    // The connection is left as created, because this test stops at going online and sends
    // nothing.
    ASSERT_EQ(Meter::write_text(reg_addr(i), c.reference), 1);
    ASSERT_EQ(Meter::write_text(request_type(i), c.request), 1);
    ASSERT_EQ(Meter::write_text(format(i), c.format), 1);
    if (c.scaled) scale(i, c.vyn_low, c.vyn_high, c.modbus_low, c.modbus_high);
    link(module(i), c.links);
    // Asks for state 1, online, and gives back the refusal.
    EXPECT_EQ(Meter::state(module(i), 1), c.refusal) << i;
  }
}

}  // namespace
