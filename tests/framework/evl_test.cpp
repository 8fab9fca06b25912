/*
 * Checks what the event log answers when it is asked through its handle. Events go in through
 * EVR_write_event, and the tests then read records, counters and refusals back through Map2.
 * Request and reply share a_ and buffer_, so a reply has to be examined before the next call
 * replaces it. The log memory behind ELC_MHandle is shared state too: two tests free it to see a
 * small log and no log, and SetUp builds it anew for the next test.
 */
#include "framework/evl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/elc.h"
#include "framework/evr.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "support/fixture_classes.h"

namespace {

constexpr uint32_t kNow = 1'700'000'000;

// A fresh event log of the factory depth at a fixed time.
class EvlTest : public ::testing::Test {
 protected:
  // Depth and cutoff get their values before the log's own init calls, and the memory manager is
  // initialized ahead of the log, whose records live in memory obtained from it.
  void SetUp() override {
    HOST_set_fixed_time(kNow);
    ELC_Depth = AnyData_Make(ADT_UINT32, ELC_DEPTH_DEFAULT);
    ELC_CutoffPri = AnyData_Make(ADT_UINT32, ELC_CUTOFF_DEFAULT);
    LABELS_Factory_Init();
    DMM_Factory_Init(1);
    ELC_Factory_Init();
    EVL_Factory_Init();
    ELC_PowerUp_Init();
  }
  void TearDown() override { HOST_clear_fixed_time(); }

  // Method 21 for record n, as a protocol asks it.
  int read_event(uint32_t n) {
    // buffer_ carries the record number in and is also the only storage a_ offers for the reply,
    // so n is copied in afresh for each read.
    std::memcpy(buffer_.data(), &n, sizeof n);
    a_ = AnyData{0, ADT_UINT32_PTR, {.ptr = buffer_.data()}};
    return Map2(HANDLE_EVENT_LOG, VYN_READ_VALUE, &a_, 0x0C04);
  }
  // For methods that take no argument: a_ is turned back into an empty buffer, since the previous
  // answer has replaced its type and value.
  int call(uint16_t method) {
    a_ = AnyData_MakeBuffer(buffer_.data());
    return Map2(HANDLE_EVENT_LOG, method, &a_, 0x0C04);
  }
  // A reply of another type is reported but does not end the test; the caller then compares
  // against a zeroed entry.
  EVL_Entry entry() const {
    EVL_Entry e{};
    EXPECT_TRUE(EVL_Get_Entry(&a_, &e));
    return e;
  }
  // A failed ASSERT leaves only this helper, so the caller goes on with its next check.
  void expect_exception(uint16_t code, int32_t value, const char* text) const {
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&a_, &e));
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.value, value);
    EXPECT_STREQ(e.text, text);
  }
  // The stamp is given explicitly, with 250 microseconds that the host clock does not supply, so a
  // read can prove that the caller's time was stored.
  static void write_event(uint16_t cause, AnyData cause_value, uint16_t effect, AnyData effect_value) {
    TimeStamp t{kNow, 250};
    EVR_write_event(&t, 20, 1, cause, &cause_value, effect, &effect_value);
  }

  AnyBuffer<EVL_ENTRY_BUFFER> buffer_{};
  AnyData a_{};
};

TEST_F(EvlTest, ReadsEventsAndRefusesRecordsNotHeld) {
  for (uint32_t k = 0; k < 3; ++k) write_event(0x0C04, AnyData_Make(ADT_UINT32, k), ELC_MODULE_HANDLE, AnyStr_Reset);
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(read_event(n), 1);
    EXPECT_EQ(a_.type, ADT_EVENT_LOG_ENTRY);
    EVL_Entry e = entry();
    // The stored size adds up as 8 bytes of time, 1 of priority, 1 of state, and twice a 2-byte
    // handle with a 6-byte value: 8 + 2 + 16 = 26.
    EXPECT_EQ(e.size, 26u);
    EXPECT_EQ(e.record.time.seconds, kNow);
    EXPECT_EQ(e.record.time.microseconds, 250u);
    EXPECT_EQ(e.record.priority, 20);
    EXPECT_EQ(e.record.state, 1);
    EXPECT_EQ(e.record.cause_handle, 0x0C04);
    EXPECT_EQ(e.record.cause_value.type, ADT_UINT32);
    EXPECT_EQ(e.record.cause_value.v.u32, n);
    EXPECT_EQ(e.record.effect_handle, ELC_MODULE_HANDLE);
    EXPECT_STREQ(static_cast<const char*>(e.record.effect_value.v.ptr), "Reset");
  }
  EXPECT_EQ(read_event(3), 0);  // not written yet
  // The exception's value repeats the record number that was refused.
  expect_exception(5, 3, Str_OutOfBounds);

  // The argument must be a uint32 pointer.
  for (AnyData wrong : {AnyData{0, ADT_UINT16_PTR, {.ptr = buffer_.data()}}, AnyData_Make(ADT_UINT32, 1),
                        AnyData{0, ADT_UINT32_PTR, {.ptr = nullptr}}}) {
    SCOPED_TRACE(int(wrong.type));
    // Wiping the buffer removes the previous reply. It also makes the number behind the uint16
    // pointer 0, a record that is held, so that refusal can only be due to the argument's type.
    std::memset(buffer_.data(), 0, sizeof buffer_.bytes);
    a_ = wrong;
    EXPECT_EQ(Map2(HANDLE_EVENT_LOG, VYN_READ_VALUE, &a_, 0x0C04), 0);
    expect_exception(3, 0, Str_WrongDataType);
  }

  // A small log keeps the newest depth - 1 records only.
  ASSERT_EQ(DMM_DeallocateMemory(&ELC_MHandle), 1);
  // With a depth of 4 the log holds three records. Ten events are numbered 0 to 9, which leaves 7,
  // 8 and 9; record 6 is the newest one lost and 7 the oldest one readable.
  ASSERT_EQ(DMM_AllocateMemory(HANDLE_EVENT_LOG, &ELC_MHandle, EVR_RECORD_SIZE, 4), 1);
  ELC_reset_event_counter();
  for (uint32_t k = 0; k < 10; ++k) write_event(0x0C04, AnyData_Make(ADT_UINT32, k), 0, AnyStr_Reset);
  for (uint32_t n : {5u, 6u}) {
    EXPECT_EQ(read_event(n), 0);
    expect_exception(5, static_cast<int32_t>(n), Str_OutOfBounds);
  }
  ASSERT_EQ(read_event(7), 1);
  EXPECT_EQ(entry().record.cause_value.v.u32, 7u);
}

TEST_F(EvlTest, CountersNamesAndFixedAnswers) {
  for (int k = 0; k < 4; ++k) write_event(0x0C04, AnyData_Make(ADT_UINT32, 0), 0, AnyStr_Reset);
  struct Number {
    uint16_t method;
    uint32_t value;
  };
  // Methods 35 and 40 follow the log: both give 4 after the four events above, and 0 once the log
  // memory has been freed at the end of this test.
  const Number numbers[] = {{35, 4}, {40, 4}, {37, 0xFFFFFFFF}, {560, 0xFFFFFFFF}, {1, 31}, {131, 0x0B80}};
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.method);
    ASSERT_EQ(call(n.method), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&a_), n.value);
  }
  ASSERT_EQ(call(45), 1);
  EXPECT_EQ(a_.type, ADT_LOG_POSITION_LIST);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&a_, 0), 0u);
  for (uint16_t method : {2, 3}) {
    ASSERT_EQ(call(method), 1);
    EXPECT_STREQ(static_cast<const char*>(AnyData_CastTo_VoidPtr(&a_)), "EL1 Event Log");
  }
  // The class number is passed by pointer, like a record number. 31 is also what method 1 answers,
  // so the question is answered with true.
  const uint32_t cls = 31;
  std::memcpy(buffer_.data(), &cls, sizeof cls);
  a_ = AnyData{0, ADT_UINT32_PTR, {.ptr = buffer_.data()}};
  ASSERT_EQ(Map2(HANDLE_EVENT_LOG, 133, &a_, 0x0C04), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&a_), 1u);

  struct Refusal {
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // Two kinds of refusal are told apart by code and text, 4 with Str_ToBeDone and 6 with
  // Str_GetLost; the exception's value is 0 in both.
  const Refusal refusals[] = {{20, 4, Str_ToBeDone},  {22, 4, Str_ToBeDone}, {36, 4, Str_ToBeDone},
                              {41, 4, Str_ToBeDone},  {46, 4, Str_ToBeDone}, {999, 6, Str_GetLost},
                              {30011, 6, Str_GetLost}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.method);
    EXPECT_EQ(call(r.method), 0);
    expect_exception(r.code, 0, r.text);
  }

  // Reads stamp the access time; other methods do not.
  HOST_set_fixed_time(kNow + 5);
  // The clock is five seconds on, but the last stamping read was made at kNow. Asking for the
  // access time must not itself move it, or the second query below would fail.
  ASSERT_EQ(call(30030), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), kNow);
  ASSERT_EQ(call(1), 1);
  ASSERT_EQ(call(30030), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a_), kNow);
  for (uint16_t method : {21, 35, 37, 40, 45, 560}) {
    SCOPED_TRACE(method);
    // A different second for each method keeps a stamp left by the one before from passing: 21
    // expects kNow + 31, and 35 expects kNow + 45.
    HOST_set_fixed_time(kNow + 10 + method);
    if (method == 21)
      read_event(0);
    else
      call(method);
    ASSERT_EQ(call(30030), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&a_), kNow + 10 + method);
  }

  // Without a log: nothing held, nothing to read.
  ASSERT_EQ(DMM_DeallocateMemory(&ELC_MHandle), 1);
  for (uint16_t method : {35, 40}) {
    ASSERT_EQ(call(method), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&a_), 0u);
  }
  EXPECT_EQ(read_event(0), 0);
  expect_exception(5, 0, Str_OutOfBounds);
  write_event(0x0C04, AnyData_Make(ADT_UINT32, 0), 0, AnyStr_Reset);  // dropped, no harm
  EXPECT_EQ(EVL_Record_Counter(), 0u);
}

// A value is turned into text only if the handle is a register of the fitting kind and the value
// has the fitting type; failing either, it is returned unchanged.
TEST_F(EvlTest, BooleanAndEnumeratedValuesReadAsTheirTexts) {
  fixture::Map2Override map2;
  fixture::Module module(map2);
  ASSERT_EQ(module.create(0), 1);
  const uint16_t state = module.output_handle(0, 1);  // boolean
  const uint16_t mode = module.setup_handle(0, 1);    // enumerated: 0 "Off", 1 "On"
  ASSERT_NE(state, 0);
  ASSERT_NE(mode, 0);

  struct Case {
    uint16_t handle;
    AnyData value;
    const char* text;  // null: the value stays as stored
  };
  // clang-format off
  const Case cases[] = {
      {state, AnyData_Make(ADT_BOOLEAN, 1), "ON"},
      {state, AnyData_Make(ADT_BOOLEAN, 0), "OFF"},
      {mode, AnyData_Make(ADT_UINT16, 1), "On"},
      {mode, AnyData_Make(ADT_UINT16, 0), "Off"},
      {state, AnyData_Make(ADT_UINT16, 1), nullptr},          // not a boolean value
      {mode, AnyData_Make(ADT_BOOLEAN, 1), nullptr},          // not a uint16 value
      {ELC_MODULE_HANDLE, AnyData_Make(ADT_BOOLEAN, 1), nullptr},  // not a register
      {module.setup_handle(0, 0), AnyData_Make(ADT_UINT16, 1), nullptr},  // a bounded numeric register
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.handle << " tag " << std::dec << int(c.value.type));
    // The counter before the write is the number the new event will get.
    uint32_t n = EVL_Record_Counter();
    // The same register as cause and as effect.
    write_event(c.handle, c.value, c.handle, c.value);
    ASSERT_EQ(read_event(n), 1);
    EVL_Entry e = entry();
    for (const AnyData& v : {e.record.cause_value, e.record.effect_value}) {
      if (c.text == nullptr) {
        EXPECT_EQ(v.type, c.value.type);
        EXPECT_EQ(v.v.u32, c.value.v.u32);
      } else {
        ASSERT_EQ(v.type, ADT_UINT8_ARRAY);
        EXPECT_STREQ(static_cast<const char*>(v.v.ptr), c.text);
      }
    }
    // The stored record keeps the value itself.
    EventRecord stored;
    // This read goes past the handle and shows that the text is put into the answer, not into the
    // log.
    ASSERT_EQ(EVL_Read_EventRecord(n, &stored), 1);
    EXPECT_EQ(stored.effect_value.type, c.value.type);
  }

  // A programmed on-label takes the default text's place.
  char label[] = "Running";
  AnyData text{0, ADT_UINT8_ARRAY, {.ptr = label}};
  ASSERT_EQ(Map2(state, VYN_WRITE_ON_LABEL, &text, 0x0C04), 1);
  uint32_t n = EVL_Record_Counter();
  // The cause is an ordinary number here, so only the effect can pick up the new label.
  write_event(0x0C04, AnyData_Make(ADT_UINT32, 0), state, AnyData_Make(ADT_BOOLEAN, 1));
  ASSERT_EQ(read_event(n), 1);
  EXPECT_STREQ(static_cast<const char*>(entry().record.effect_value.v.ptr), "Running");
}

}  // namespace
