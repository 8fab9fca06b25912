// The COMTRADE module on one-second passes: its setup checks, the memory it
// reserves and gives back, and its buffers as the program runs them without
// a file writer (every buffer stays filled).
#include "storage/cmt.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/logreg.h"
#include "framework/record_fields.h"
#include "storage/dmm.h"
#include "storage/ufsi.h"
#include "support/comtrade_kit.h"

namespace {

using cmtkit::Meter;
using comtest::Call;

uint32_t reserved_kib(uint16_t i) {
  Call c;
  EXPECT_EQ(c.u32(0).run(cmtkit::module(i), 1033), 1);
  return c.reply_u32();
}

class ComtradeModule : public ::testing::Test {
 protected:
  ComtradeModule() { cmtkit::make_triggers(); }
  Meter meter_;
};

TEST_F(ComtradeModule, MethodsOfTheClass) {
  Meter::create(CMT_MANAGER_HANDLE, cmtkit::module(1));
  const uint16_t m = cmtkit::module(1);
  Call c;
  ASSERT_EQ(c.run(m, VYN_READ_CLASS), 1);
  EXPECT_EQ(c.reply_u32(), 610u);
  ASSERT_EQ(c.run(m, VYN_READ_PARENT), 1);
  EXPECT_EQ(c.reply_u32(), 206u);
  Call memory;
  ASSERT_EQ(memory.u32(7).run(m, 1033), 1);
  EXPECT_EQ(memory.a.type, ADT_UINT32_PTR);
  EXPECT_EQ(memory.reply_u32(), 0u);
  for (uint16_t method : {81, 134, 1006, 1021, 1022}) {
    Call refused;
    refused.run(m, method);
    comtest::expect_exception(refused, 4, "Not implemented");
  }
  Call inputs;
  ASSERT_EQ(inputs.run(m, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(inputs.list(), (std::vector<uint16_t>(7, 0)));
  Call outputs;
  ASSERT_EQ(outputs.run(m, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{0x6741, 0xB697, 0x35A6, 0x1100}));
  Call setups;
  ASSERT_EQ(setups.run(m, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{0xC141, 0xC142, 0xC15D, 0xB95E}));
  Call other;
  other.run(m, 1040);
  comtest::expect_exception(other, 6, "Invalid request");
}

TEST_F(ComtradeModule, SetupChecksInTheirOrder) {
  for (uint16_t n = 0; n < 3; ++n) cmtkit::make_recorder(n, static_cast<uint16_t>(cmtkit::kV1 + n));
  cmtkit::make_comtrade(0, {1}, "Stop-when-Full");
  const uint16_t m = cmtkit::module(0);
  Call wrong;
  EXPECT_EQ(wrong.u32(1).run(m, VYN_WRITE_STATE), 0);
  EXPECT_STREQ(wrong.exception().text, "Wrong Data Type");

  // Stop-when-Full needs its delete-all trigger.
  Meter::link(m, {cmtkit::record_complete(0), 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(m, 1), "Invalid Setup");
  ASSERT_EQ(Meter::write_text(cmtkit::record_mode_of(0), "Circular"), 1);
  Meter::link(m, {cmtkit::kOtherTrigger, 0, 0, 0, 0, 0, cmtkit::kDeleteAll});
  EXPECT_EQ(Meter::state(m, 1), "Input not connected to WRE module");
  // A recorder output that is no Record Complete (linking checks only the
  // class, so the record is set here as a link would leave it).
  CMT_Input[0][0].handle = 0x60C3;  // Wform Rec 1 Log State
  EXPECT_EQ(Meter::state(m, 1), "Input not connected to 'record complete output'");
  Meter::link(m, {0, 0, 0, 0, 0, 0, cmtkit::kDeleteAll});
  EXPECT_EQ(Meter::state(m, 1), "No inputs are connected");
  Meter::link(m, {cmtkit::record_complete(0), cmtkit::record_complete(0), 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(m, 1), "WRE connected to more than one input.");

  cmtkit::make_comtrade(1, {2});
  Meter::online(cmtkit::module(1));
  Meter::link(m, {cmtkit::record_complete(0), cmtkit::record_complete(1), 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(m, 1), "WRE connected to more than one CMT module.");
  Meter::offline(cmtkit::module(1));

  Meter::offline(cmtkit::recorder(1));
  ASSERT_EQ(Meter::write_text(0x7939, "16x72"), 1);  // Wform Rec 2 Format
  Meter::online(cmtkit::recorder(1));
  EXPECT_EQ(Meter::state(m, 1), "Connected WREs have inconsistent register setup");
  Meter::link(m, {cmtkit::record_complete(0), cmtkit::record_complete(2), 0, 0, 0, 0, 0});
  Meter::offline(cmtkit::recorder(2));
  EXPECT_EQ(Meter::state(m, 1), "Invalid WRE Source. Make sure connected WREs are Online.");
  Meter::online(cmtkit::recorder(2));

  // High Speed Continuous with the page pool taken: no ring.
  ASSERT_EQ(Meter::write_text(cmtkit::log_mode_of(0), "High Speed Continuous"), 1);
  uint16_t filler = 0;
  uint8_t* address = nullptr;
  ASSERT_EQ(DMM_AllocateBlockMemory(0x0800, &filler, (DMM_GetNumberOfFreePages() - 8) * DMM_PAGE_SIZE, &address), 1);
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  EXPECT_EQ(Meter::state(m, 1), "Not enough memory");
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);  // the charge came back
  DMM_DeallocateBlockMemory(filler);
  // The budget too small for the folder's charge.
  DMM_decreaseAvailableBufferedMemory(budget - 1000);
  EXPECT_EQ(Meter::state(m, 1), "Out of log space");
  DMM_increaseAvailableBufferedMemory(budget);
  EXPECT_EQ(CMT_State[0], 0);
  EXPECT_EQ(Meter::state(m, 1), "");
}

TEST_F(ComtradeModule, MemoryReservedAndGivenBack) {
  for (uint16_t n = 0; n < 6; ++n) cmtkit::make_recorder(n, static_cast<uint16_t>(cmtkit::kV1 + n));
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  // Depth 5, three recorders of "16x96": (21,504 + 808) x 5 = 111,560, in
  // pages 111,616.
  cmtkit::make_comtrade(0, {1, 2, 3}, "Circular", "Normal", 5);
  for (int round = 0; round < 3; ++round) {
    Meter::online(cmtkit::module(0));
    EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget - 111616);
    EXPECT_EQ(reserved_kib(0), 111616u / 1024);
    EXPECT_EQ(cmt_vynWfBuffInfo[0].buffers, CMT_STATIC_BUFFERS);
    Meter::offline(cmtkit::module(0));
    EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);
    EXPECT_EQ(reserved_kib(0), 0u);
  }
  // Depth 10 and six recorders in log memory: one buffer of 6 x 5043 + 4
  // bytes in 30 pages, 11 of them; 315,392 + 333,824 bytes = 634 KiB.
  cmtkit::make_comtrade(1, {4, 5, 6, 1, 2, 3}, "Circular", "High Speed Continuous", 10);
  Meter::offline(cmtkit::module(1));
  for (int round = 0; round < 3; ++round) {
    const uint16_t pages = DMM_GetNumberOfFreePages();
    Meter::online(cmtkit::module(1));
    EXPECT_EQ(reserved_kib(1), 634u);
    EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget - 315392);
    const DmmObjectRecord& ring = DmmObject[cmt_vynWfBuffInfo[1].dmm_handle - 1];
    EXPECT_EQ(ring.page_count, 30);
    EXPECT_EQ(ring.depth, 11u);
    EXPECT_EQ(DMM_GetNumberOfFreePages(), pages - 330);
    Meter::offline(cmtkit::module(1));
    EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);
    EXPECT_EQ(DMM_GetNumberOfFreePages(), pages);
  }
  // A destroyed online module gives its memory back too.
  Meter::online(cmtkit::module(1));
  Call destroy;
  ASSERT_EQ(destroy.u16(cmtkit::module(1)).run(CMT_MANAGER_HANDLE, 1501), 1) << destroy.exception().text;
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);
}

TEST_F(ComtradeModule, ADisabledModuleReservesAndStepsNothing) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  cmtkit::make_comtrade(0, {1}, "Circular", "Normal", 2, "Disabled");
  Meter::online(cmtkit::module(0));
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), budget);
  EXPECT_EQ(reserved_kib(0), 0u);
  EXPECT_EQ(CMTOBJ_getHalfCycleDestLocation(0), nullptr);
  cmtkit::fill({0});
  cmtkit::trigger(meter_);
  EXPECT_EQ(cmt_vynWfBufHeadTailInfo[0].head, 0u);
  EXPECT_FALSE(modkit::available(CMT_LogState[0]));
}

TEST_F(ComtradeModule, WithoutAWriterNormalBuffersFillUp) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_recorder(1, static_cast<uint16_t>(cmtkit::kV1 + 1), cmtkit::kOtherTrigger);
  cmtkit::make_comtrade(0, {1, 2}, "Circular", "Normal", 2);
  Meter::online(cmtkit::module(0));
  EXPECT_EQ(AnyData_CastTo_UINT32(&CMT_LogState[0]), 0u);
  // The half cycles of the connected recorders go to the head buffer too.
  const uint8_t* head = cmt_getWfBufferPointerAtHead(0);
  EXPECT_EQ(CMTOBJ_getHalfCycleDestLocation(1), head + 4 + 5043 + 51);
  for (int event = 1; event <= 19; ++event) {
    cmtkit::fill({0, 1});
    cmtkit::trigger(meter_);  // only recorder 1 is triggered
    ASSERT_EQ(cmt_vynWfBufHeadTailInfo[0].head, static_cast<uint32_t>(event));
  }
  // The first buffer: recorder 1's header present, recorder 2 absent.
  const uint8_t* first = CMT_staticWfBuffer[0][0].data();
  EXPECT_EQ(record_field::get<uint32_t>(first), CMT_BUFFER_FILLED);
  EXPECT_EQ(record_field::get<uint32_t>(first + 4), 1u);
  EXPECT_EQ(record_field::get<uint16_t>(first + 4 + 21 + 14), 192);  // its slot count
  EXPECT_EQ(record_field::get<uint32_t>(first + 4 + 5043), 0u);
  // Nothing takes them: after 19 the ring is full and Log State says so.
  meter_.pass();
  EXPECT_EQ(AnyData_CastTo_UINT32(&CMT_LogState[0]), 1u);
  cmtkit::fill({0, 1});
  cmtkit::trigger(meter_);
  EXPECT_EQ(cmt_vynWfBufHeadTailInfo[0].head, 19u);
  EXPECT_EQ(CMT_RecordComplete[0].v.u16, 0);
}

TEST_F(ComtradeModule, ARefusedOnlineLeavesNothingBehind) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1}, "Circular", "Normal", 3);
  cmtkit::make_comtrade(1, {1}, "Circular", "Normal", 2);
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  UFSI_setCmtUfsiLimits(0, 7, 7000);
  DMM_decreaseAvailableBufferedMemory(budget - 1000);
  EXPECT_EQ(Meter::state(cmtkit::module(0), 1), "Out of log space");
  DMM_increaseAvailableBufferedMemory(budget);
  uint32_t files = 0;
  uint32_t bytes = 0;
  UFSI_getCmtUfsiLimits(0, &files, &bytes);
  EXPECT_EQ(files, 7u);  // the folder's limits are put back
  EXPECT_EQ(bytes, 7000u);
  uint16_t instance = 9;
  uint16_t position = 9;
  EXPECT_EQ(CMT_getConnectedCmtInfo(cmtkit::recorder(0), &instance, &position), 0);
  // Once instance 1 went offline the recorder may serve instance 2.
  Meter::online(cmtkit::module(1));
  Meter::offline(cmtkit::module(1));
  Meter::online(cmtkit::module(0));
  ASSERT_EQ(CMT_getConnectedCmtInfo(cmtkit::recorder(0), &instance, &position), 1);
  EXPECT_EQ(instance, 0);
  EXPECT_EQ(CMTOBJ_getHalfCycleDestLocation(0), cmt_getWfBufferPointerAtHead(0) + 4 + 51);
  UFSI_getCmtUfsiLimits(0, &files, &bytes);
  EXPECT_EQ(files, 6u);  // 2 x Depth
  EXPECT_EQ(bytes, 3u * (808 + 192 * 10 * 8));
}

TEST_F(ComtradeModule, WaitingBuffersAndFreePlaces) {
  cmtkit::make_recorder(0, cmtkit::kV1);
  cmtkit::make_comtrade(0, {1}, "Stop-when-Full", "High Speed Continuous", 3);
  Meter::online(cmtkit::module(0));
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), 3);
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {5, 3}, {9, 3}};
  for (const auto& [filled, waiting] : cases) {
    cmt_setCurrentWfBufHead(0, filled);
    EXPECT_EQ(cmt_getNumWaitingBuffers(0), waiting) << filled;  // min(head - tail, 4) - 1
    EXPECT_EQ(cmt_getNumFreeFiles(0, true), 3 - waiting) << filled;
  }
  // No place left: a trigger lowers Records Left below 0.
  cmt_setCurrentWfBufHead(0, 4);
  meter_.pass();
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&CMT_LogState[0]), 1u);
  cmtkit::fill({0});
  cmtkit::trigger(meter_);
  EXPECT_EQ(AnyData_CastTo_INT32(&CMT_RecordsLeft[0]), -1);
  EXPECT_EQ(cmt_vynWfBufHeadTailInfo[0].head, 4u);
}

}  // namespace
