/*
 * The event log controller answers numbered methods on one handle and owns the memory block that
 * holds the log. Its state gates setup: online it refuses depth and cutoff changes, and after a
 * client writes 0 to the state they go through. A new depth replaces the log with another block
 * from a shared page pool, so the depth tests fill the pool to a chosen level first and count free
 * pages afterwards. Each test starts from a fresh log. Replies and exceptions land in the
 * fixture's single argument cell, so a result has to be checked before the next call.
 */
#include "framework/elc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/evl.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/regcat.h"
#include "framework/str_texts.h"
#include "framework/vynnames.h"
#include "storage/dmm.h"
#include "support/event_log.h"

namespace {

class ElcTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::fresh_event_log(); }

  // Calls the controller through Map2 with a fresh result buffer.
  int call(uint16_t method, uint16_t requester = 0x0C04) {
    a_ = AnyData_MakeBuffer(buffer_.data());
    return Map2(ELC_MODULE_HANDLE, method, &a_, requester);
  }
  int call_with(uint16_t method, AnyData value, uint16_t requester) {
    a_ = value;
    return Map2(ELC_MODULE_HANDLE, method, &a_, requester);
  }
  // Element 0 is the count, and the loop runs to n inclusive so that the count comes back too: {3,
  // 29158, 29159, 29445} means three handles.
  std::vector<uint16_t> handles() const {
    std::vector<uint16_t> list;
    uint16_t n = AnyData_Get_UINT16_ARRAY_Element(&a_, 0);
    for (uint16_t i = 0; i <= n; ++i) list.push_back(AnyData_Get_UINT16_ARRAY_Element(&a_, i));
    return list;
  }
  void expect_exception(uint16_t code, const char* text) const {
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&a_, &e));
    EXPECT_EQ(e.code, code);
    EXPECT_STREQ(e.text, text);
  }
  std::string text() const { return static_cast<const char*>(AnyData_CastTo_VoidPtr(&a_)); }

  // The value a bounded register passes with 30003: a uint32 pointer.
  AnyData depth_value(uint32_t depth) { return word_value(ADT_UINT32_PTR, depth); }
  // This counts as a setup change itself, so a test comparing ELC_SetupCount reads it beforehand.
  // A failed ASSERT leaves only this helper, not the calling test.
  void go_offline() {
    ASSERT_EQ(call_with(1031, word_value(ADT_BOOLEAN_PTR, 0), 0x0C04), 1);
    ASSERT_EQ(ELC_State, 0);
  }
  static void write_events(int n) {
    for (int i = 0; i < n; ++i)
      EVR_writeEventWithCurrentTime(10, 0, 0x0C04, &AnyStr_ChangedSetup, 0x0B80, &AnyStr_Reset);
  }
  // Memory handles start at 1, so the record sits at handle minus one. The handle is looked up on
  // each call because a depth change replaces it.
  static uint16_t log_depth() { return static_cast<uint16_t>(DmmObject[ELC_MHandle - 1].depth); }

  AnyBuffer<512> buffer_{};
  AnyData a_{};
  // A pointer-form argument: the word in a buffer that also holds an
  // exception, should the call fail.
  AnyData word_value(uint8_t tag, uint32_t word) {
    // There is one shared word, so building a second value overwrites the one an earlier cell
    // points to.
    std::memcpy(word_.data(), &word, sizeof word);
    return AnyData{0, tag, {.ptr = word_.data()}};
  }
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> word_{};
};

TEST_F(ElcTest, FactoryStateAndAccessors) {
  auto modules = REGCAT_all_modules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), &ELC_registers), modules.end());
  ASSERT_NE(ELC_MHandle, 0);
  const DmmObjectRecord& log = DmmObject[ELC_MHandle - 1];
  EXPECT_EQ(log.owner, HANDLE_EVENT_LOG);
  EXPECT_EQ(log.record_size, 26u);
  // One record more than the depth setting of 500. At 26 bytes each, 501 records take 13026 bytes,
  // or 13 pages of 1024.
  EXPECT_EQ(log.depth, 501u);
  EXPECT_EQ(ELC_State, 1);
  EXPECT_EQ(ELC_SetupCount, 0u);
  EXPECT_EQ(ELC_Recalc_Flag, 1);
  EXPECT_EQ(ELC_event_log_enable.load(), 1);
  EXPECT_EQ(ELC_Get_EvDepthHandle(), 29158);
  EXPECT_EQ(ELC_Get_CutoffPriPointer(), &ELC_CutoffPri);
  // Starting at -1 makes the 0 written by the successful lookup visible.
  int32_t index = -1;
  EXPECT_EQ(ELC_getModuleIndexForLogRegister(0x1000, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ELC_getModuleIndexForLogRegister(0x0F80, &index), 0);
}

TEST_F(ElcTest, HandleListsAndFixedAnswers) {
  ASSERT_EQ(call(1004), 1);
  EXPECT_EQ(a_.type, ADT_HANDLE_LIST);
  EXPECT_EQ(handles(), (std::vector<uint16_t>{3, 29158, 29159, 29445}));
  ASSERT_EQ(call(1003), 1);
  EXPECT_EQ(handles(), (std::vector<uint16_t>{1, 4096}));
  ASSERT_EQ(call(1000), 1);
  // A count of 1 followed by a zero handle, which is not the same as an empty list.
  EXPECT_EQ(handles(), (std::vector<uint16_t>{1, 0}));
  ASSERT_EQ(call(1005), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), 255u);
  ASSERT_EQ(call(1), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), 522u);
  ASSERT_EQ(call(131), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), 147u);
  ASSERT_EQ(call(1007), 1);
  EXPECT_STREQ(AnyData_Get_StrPtr_ARRAY_Element(&a_, 1), "Event");
  // Without a label the label read answers the name.
  LABELS_Factory_Init();
  ASSERT_EQ(call(2), 1);
  const std::string name = text();
  EXPECT_EQ(name, "EventLogCtl 1");
  ASSERT_EQ(call(3), 1);
  EXPECT_EQ(a_.type, ADT_UINT8_ARRAY);
  EXPECT_EQ(text(), name);

  struct Refusal {
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // Code 4 answers methods that are recognised but not implemented, code 6 those the controller
  // does not know.
  const Refusal refusals[] = {
      {81, 4, Str_ToBeDone}, {1006, 4, Str_ToBeDone}, {999, 6, Str_GetLost}, {21, 6, Str_GetLost}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.method);
    EXPECT_EQ(call(r.method), 0);
    expect_exception(r.code, r.text);
  }
}

TEST_F(ElcTest, DefaultNamesOfItsRegisters) {
  struct Name {
    uint16_t requester;
    const char* text;
  };
  // The requester selects the name: the same method gives a different text for each register that
  // asks. 29160, one past the protection register, belongs to none and is refused.
  const Name names[] = {
      {4096, "EL1 Event Log"}, {29158, "EL1 Depth"}, {29159, "EL1 Protection"}, {29445, "EL1 Cutoff"}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.requester);
    ASSERT_EQ(call(30002, n.requester), 1);
    EXPECT_EQ(a_.type, ADT_UINT8_ARRAY);
    EXPECT_EQ(text(), n.text);
  }
  EXPECT_EQ(call(30002, 29160), 0);
  expect_exception(5, Str_BadHandle);
}

TEST_F(ElcTest, OnlineStateGuardsTheSetup) {
  // The requester is the register whose value would change, here the depth and then the cutoff.
  EXPECT_EQ(call_with(30003, depth_value(1000), 29158), 0);
  expect_exception(3, Str_NoSetupChanges);
  EXPECT_EQ(call_with(30003, depth_value(5), 29445), 0);
  EXPECT_EQ(log_depth(), 501);

  // State writes take a boolean pointer holding 0 or 1.
  EXPECT_EQ(call_with(1031, word_value(ADT_BOOLEAN_PTR, 2), 0x0C04), 0);
  expect_exception(3, Str_WrongDataType);
  // The value 0 is acceptable but the type is not; in the case before, the type was right and the
  // value 2 was not. Both get the same answer.
  EXPECT_EQ(call_with(1031, word_value(ADT_UINT32_PTR, 0), 0x0C04), 0);
  expect_exception(3, Str_WrongDataType);
  EXPECT_EQ(ELC_State, 1);

  uint32_t count = ELC_SetupCount;
  go_offline();
  EXPECT_EQ(ELC_SetupCount, count + 1);
  ASSERT_EQ(call(1030), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), 0u);
  EXPECT_EQ(call_with(30003, depth_value(5), 29445), 1);  // the cutoff may change now
  // Asking with 30003 and reporting with 30004 together add one to the count, not two.
  EXPECT_EQ(call(30004, 29445), 1);
  EXPECT_EQ(ELC_SetupCount, count + 2);
}

TEST_F(ElcTest, DepthChangeTakesTheNewLogBeforeFreeingTheOld) {
  write_events(3);
  go_offline();
  // Saved first because the change overwrites ELC_MHandle. The handles differ because the new
  // block is taken while the old one is still held.
  uint16_t old = ELC_MHandle;
  ASSERT_EQ(call_with(30003, depth_value(1000), 29158), 1);
  EXPECT_NE(ELC_MHandle, old);
  EXPECT_EQ(DmmObject[old - 1].owner, 0);  // the old log is free again
  EXPECT_EQ(log_depth(), 1001);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120 - 26);  // ceil(1001 x 26 / 1024)
  EXPECT_EQ(EVL_Record_Counter(), 0u);               // the events went with the old log
  ELC_reset_event_counter();
  write_events(2);
  EXPECT_EQ(EVL_Num_Events(), 2u);
}

TEST_F(ElcTest, DepthChangeThatDoesNotFitKeepsTheOldLog) {
  write_events(4);
  go_offline();
  uint16_t old = ELC_MHandle;
  uint16_t filler = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &filler, 1024, DMM_GetNumberOfFreePages()), 1);
  ASSERT_EQ(DMM_GetNumberOfFreePages(), 0);

  // 2001 records need 51 pages, and even giving up the old log would yield only 13. The refusal
  // therefore has to come before the old log is released, or its events would be lost.
  EXPECT_EQ(call_with(30003, depth_value(2000), 29158), 0);
  expect_exception(5, Str_NotEnoughMemory);
  EXPECT_EQ(ELC_MHandle, old);
  EXPECT_EQ(log_depth(), 501);
  EXPECT_EQ(EVL_Num_Events(), 4u);
  EventRecord r;
  // Index 3 is the last of the four events; reading it shows that the contents survived, not just
  // the count.
  EXPECT_EQ(EVL_Read_EventRecord(3, &r), 1);
  EXPECT_EQ(r.effect_value.v.ptr, AnyStr_Reset.v.ptr);

  // A smaller log fits into the pages the old one holds: it takes their place.
  ASSERT_EQ(call_with(30003, depth_value(100), 29158), 1);
  EXPECT_EQ(log_depth(), 101);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 13 - 3);  // 13 pages held, 3 taken again
}

TEST_F(ElcTest, DepthChangeWhenThePoolCannotHoldBothLogs) {
  go_offline();
  uint16_t filler = 0;
  // With 5 pages left, the new log cannot be taken beside the old one. Only after the old log's
  // pages are freed are there 18 to draw on, so here the order of the two steps is reversed.
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &filler, 1024, DMM_GetNumberOfFreePages() - 5), 1);
  // 601 x 26 bytes need 16 pages: 5 free beside the old log's 13.
  ASSERT_EQ(call_with(30003, depth_value(600), 29158), 1);
  EXPECT_EQ(log_depth(), 601);
  EXPECT_EQ(DmmObject[ELC_MHandle - 1].owner, HANDLE_EVENT_LOG);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 18 - 16);
}

TEST_F(ElcTest, DepthWrittenThroughItsRegister) {
  AnyBuffer<64> value;
  auto write_depth = [&](uint32_t depth) {
    // Filled again for each call, because the reply or exception is written over the same buffer.
    std::memcpy(value.data(), &depth, sizeof depth);
    a_ = AnyData{0, ADT_UINT32_PTR, {.ptr = value.data()}};
    return Map2(ELC_DEPTH_HANDLE, 22, &a_, 0x0C04);
  };
  // The register checks its bounds before the controller is asked: although the state is online,
  // the answer is out of bounds and not the setup refusal.
  EXPECT_EQ(write_depth(20001), 0);
  expect_exception(3, Str_OutOfBounds);
  EXPECT_EQ(write_depth(1000), 0);
  expect_exception(3, Str_NoSetupChanges);
  EXPECT_EQ(AnyData_CastTo_UINT32(&ELC_Depth), 500u);

  go_offline();
  ASSERT_EQ(write_depth(1000), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&ELC_Depth), 1000u);
  EXPECT_EQ(log_depth(), 1001);
  // The new log opens with the setup change that made it.
  ASSERT_EQ(EVL_Num_Events(), 1u);
  EventRecord r;
  ASSERT_EQ(EVL_Read_EventRecord(0, &r), 1);
  EXPECT_EQ(r.effect_handle, ELC_DEPTH_HANDLE);
  EXPECT_EQ(AnyData_CastTo_UINT32(&r.effect_value), 1000u);
  EXPECT_EQ(r.cause_value.v.ptr, AnyStr_ChangedSetup.v.ptr);
}

}  // namespace
