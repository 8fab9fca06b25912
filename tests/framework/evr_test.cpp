/*
 * Follows events from the writing calls into the log and checks which ones are let through and in
 * what form they are stored. The numbered events, the current-time events and the alarm path share
 * one per-second count and its limit, while the direct path adds to the count without being held
 * back. That count, the cutoff priority, the eventing switch and the event lock are global, so a
 * test that changes one has to put it back or rely on SetUp. Moving the host clock is not what
 * reopens a used-up second here; ELC_reset_event_counter does that. The remaining tests cover the
 * 26-byte record layout and the answers of the event register.
 */
#include "framework/evr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/map2.h"
#include "framework/rtdiag.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "support/event_log.h"

namespace {

constexpr uint32_t kSecond = 1'700'000'000;

// A fresh event log of the factory depth, eventing on, default cutoff.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HOST_set_fixed_time(kSecond);
    fixture::reset_event_log();
  }
  void TearDown() override { HOST_clear_fixed_time(); }

  // The oldest record still held is the counter minus the number held: with 71 of each, the loop
  // reads 0 to 70. A failed read is reported with its number, and the loop goes on.
  static std::vector<EventRecord> logged() {
    std::vector<EventRecord> records;
    uint32_t counter = EVL_Record_Counter();
    uint32_t held = EVL_Num_Events();
    for (uint32_t n = counter - held; n < counter; ++n) {
      EventRecord r;
      EXPECT_EQ(EVL_Read_EventRecord(n, &r), 1) << n;
      records.push_back(r);
    }
    return records;
  }

  // Event number k of a burst: priority 10, state 1, cause 0x1234 with k,
  // effect 0x0600 with "Reset".
  static void write_numbered(uint32_t k) {
    TimeStamp t{1000, k};
    AnyData cause = AnyData_Make(ADT_UINT32, k);
    EVR_write_event(&t, 10, 1, 0x1234, &cause, 0x0600, &AnyStr_Reset);
  }
};

// Compares the address, not the characters: a shared text is stored by index and comes back as the
// same constant.
bool is_threshold_text(const AnyData& v) {
  return v.type == ADT_UINT8_ARRAY && v.v.ptr == AnyStr_eventLimitReached.v.ptr;
}

// Events of one wall-clock second, stamped with the current time: k is the
// event's number within the second, carried as its cause value.
void write_now(uint32_t k) {
  AnyData cause = AnyData_Make(ADT_UINT32, k);
  EVR_writeEventWithCurrentTime(10, 1, 0x1234, &cause, 0x0600, &AnyStr_Reset);
}

// Seventy events pass unchanged, the 71st is logged with the threshold text as its effect, and
// later ones leave no trace until the count is reset.
TEST_F(EventLogTest, PerSecondLimitAndThresholdEvent) {
  // Stops one short of the limit, so that the steps below cross it one event at a time.
  for (uint32_t k = 1; k <= 69; ++k) write_now(k);
  struct Step {
    uint32_t k;  // event number within the second
    bool logged;
    bool threshold;
  };
  const Step steps[] = {{70, true, false}, {71, true, true}, {72, false, false}, {73, false, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.k);
    uint32_t before = EVL_Record_Counter();
    write_now(s.k);
    ASSERT_EQ(EVL_Record_Counter() - before, s.logged ? 1u : 0u);
    // A dropped event leaves the counter where it was, so there is no record with the number in
    // before to look at.
    if (!s.logged) continue;
    EventRecord r;
    ASSERT_EQ(EVL_Read_EventRecord(before, &r), 1);
    EXPECT_EQ(r.time.seconds, kSecond);
    EXPECT_EQ(r.priority, 10);
    EXPECT_EQ(r.cause_handle, 0x1234);
    EXPECT_EQ(r.cause_value.type, ADT_UINT32);
    // The cause survives even in the threshold record, which therefore still tells which event
    // reached the limit: 71.
    EXPECT_EQ(r.cause_value.v.u32, s.k);
    if (s.threshold) {
      // The event was written with state 1; on this path the threshold record is given state 0.
      EXPECT_EQ(r.state, 0);
      EXPECT_EQ(r.effect_handle, ELC_MODULE_HANDLE);
      EXPECT_TRUE(is_threshold_text(r.effect_value));
    } else {
      EXPECT_EQ(r.state, 1);
      EXPECT_EQ(r.effect_handle, 0x0600);
      EXPECT_EQ(r.effect_value.v.ptr, AnyStr_Reset.v.ptr);
    }
  }
  // The 70 ordinary events and the threshold event make 71. The two dropped ones raise neither the
  // log counter nor the count for the second.
  EXPECT_EQ(EVL_Record_Counter(), 71u);
  EXPECT_EQ(ELC_number_events_this_second.load(), 71u);

  // The next second: the module-execution thread resets the count and
  // logging resumes with the event as built.
  HOST_set_fixed_time(kSecond + 1);
  ELC_reset_event_counter();
  write_now(1);
  std::vector<EventRecord> records = logged();
  ASSERT_EQ(records.size(), 72u);
  EXPECT_EQ(records.back().time.seconds, kSecond + 1);
  EXPECT_EQ(records.back().cause_value.v.u32, 1u);
  EXPECT_EQ(records.back().effect_handle, 0x0600);
  EXPECT_EQ(ELC_number_events_this_second.load(), 1u);
}

TEST_F(EventLogTest, DirectAndAlarmPaths) {
  EventRecord r;
  r.time = {2000, 0};
  r.priority = 20;
  r.state = 2;
  r.cause_handle = 0x1400;
  r.cause_value = AnyStr_DisturbanceEnd;
  r.effect_handle = 0x60D1;
  r.effect_value = AnyData_Make(ADT_BOOLEAN, 0);

  // Setting the count to 70 makes the next event the 71st without writing seventy first.
  ELC_number_events_this_second.store(70);
  ELC_write_log_alarm(&r);  // the 71st: threshold effect, its own state kept
  ELC_write_log_alarm(&r);  // beyond: dropped
  EXPECT_EQ(ELC_number_events_this_second.load(), 71u);
  ELC_write_log(&r);  // the direct path counts but is not limited
  ELC_write_log(&r);
  // 71 after the alarm path plus two direct writes gives 73, so the count may pass the limit.
  EXPECT_EQ(ELC_number_events_this_second.load(), 73u);

  std::vector<EventRecord> records = logged();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].state, 2);
  EXPECT_EQ(records[0].effect_handle, ELC_MODULE_HANDLE);
  EXPECT_TRUE(is_threshold_text(records[0].effect_value));
  // Both direct records keep their own effect although the count was already at 71 when they were
  // written.
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(records[i].effect_handle, 0x60D1);
    EXPECT_EQ(records[i].effect_value.type, ADT_BOOLEAN);
  }
}

TEST_F(EventLogTest, CutoffPriorityAndEventingOff) {
  struct Case {
    uint32_t cutoff;
    uint8_t priority;
    bool logged;
  };
  // A priority must be strictly above the cutoff: with cutoff 5, priority 5 is dropped and 6 is
  // logged. Cutoff 0 still drops priority 0, and cutoff 255 leaves no 8-bit priority that could
  // pass.
  const Case cases[] = {{5, 5, false}, {5, 6, true}, {5, 0, false},    {5, 255, true},
                        {0, 0, false}, {0, 1, true}, {255, 255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff << " priority " << int(c.priority));
    ELC_CutoffPri = AnyData_Make(ADT_UINT32, c.cutoff);
    uint32_t before = EVL_Record_Counter();
    EVR_writeEventWithCurrentTime(c.priority, 0, 3073, &AnyStr_ChangedSetup, 0x0B80, &AnyStr_InputsChanged);
    EXPECT_EQ(EVL_Record_Counter() - before, c.logged ? 1u : 0u);
  }

  // The last case left the cutoff at 255, which would drop the events below by itself. With the
  // default back and the count at 0, what is dropped next can be put down to the switch.
  ELC_CutoffPri = AnyData_Make(ADT_UINT32, ELC_CUTOFF_DEFAULT);
  ELC_reset_event_counter();
  EVR_disable_eventing();
  uint32_t before = EVL_Record_Counter();
  write_numbered(1);
  EventRecord r;
  // Priority 200 keeps the cutoff out of the way, so that the direct and alarm paths are seen to
  // obey the switch too.
  r.priority = 200;
  ELC_write_log(&r);
  ELC_write_log_alarm(&r);
  EXPECT_EQ(EVL_Record_Counter(), before);
  EXPECT_EQ(ELC_number_events_this_second.load(), 0u);
  EVR_enable_eventing();
  write_numbered(2);
  EXPECT_EQ(EVL_Record_Counter(), before + 1);
}

// A second thread takes the lock and keeps it while this one writes. stage orders the two: 1 means
// that the lock is held, 2 tells the holder to let go.
TEST_F(EventLogTest, EventIsDroppedWhenTheEventLockIsNotHad) {
  std::atomic<int> stage{0};
  std::thread holder([&] {
    ASSERT_EQ(cjsmwait(&semevnt, 0, CJ_WAIT_FOREVER), CJ_OK);
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    cjsmrls(&semevnt);
  });
  while (stage.load() != 1) std::this_thread::yield();
  write_numbered(1);  // waits 40 ticks, then drops the event
  EXPECT_EQ(EVL_Record_Counter(), 0u);
  // An event that never got the lock uses up none of the second's allowance.
  EXPECT_EQ(ELC_number_events_this_second.load(), 0u);
  // The holder spins until it sees 2, so this has to come before join, which would otherwise wait
  // forever. After join the lock has been released, and the next event must get through.
  stage.store(2);
  holder.join();
  write_numbered(2);
  EXPECT_EQ(EVL_Record_Counter(), 1u);
}

// Several threads write at once; each second window logs exactly 70 events
// and one threshold event, never two.
TEST_F(EventLogTest, ConcurrentWritersShareTheLimit) {
  // Eight threads with 40 events each make 320, far over the limit. Three windows log 3 * 71 = 213
  // records, which fits the log's depth of 501, so the records of each window can still be read.
  constexpr int kThreads = 8;
  constexpr int kEventsPerThread = 40;
  for (int window = 0; window < 3; ++window) {
    SCOPED_TRACE(window);
    // Opens the window before any writer exists; a reset during the burst would let more than 71
    // events through.
    ELC_reset_event_counter();
    uint32_t start = EVL_Record_Counter();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The threads wait on go so that they write at the same time instead of one after another. t
      // is captured by value because the loop changes it; go may be a reference, as the threads
      // are joined within its scope.
      threads.emplace_back([&go, t] {
        while (!go.load()) std::this_thread::yield();
        // Keeps the numbers of different threads apart: event 5 of thread 3 carries 3005.
        for (int i = 0; i < kEventsPerThread; ++i) write_numbered(static_cast<uint32_t>(t * 1000 + i));
      });
    }
    go.store(true);
    for (auto& th : threads) th.join();
    EXPECT_EQ(EVL_Record_Counter() - start, 71u);
    EXPECT_EQ(ELC_number_events_this_second.load(), 71u);
    int thresholds = 0;
    for (uint32_t n = start; n < start + 71; ++n) {
      EventRecord r;
      ASSERT_EQ(EVL_Read_EventRecord(n, &r), 1);
      if (r.effect_handle == ELC_MODULE_HANDLE) {
        ++thresholds;
        // The threshold event must be the last record of the window, at start + 70. That holds
        // only if events enter the log in the order in which they were counted.
        EXPECT_EQ(n, start + 70);
        EXPECT_EQ(r.state, 0);
      }
    }
    EXPECT_EQ(thresholds, 1);
  }
}

// Needs no fixture, since encoding and decoding a record do not use the log. Multi-byte fields are
// stored low byte first.
TEST(EventRecordLayout, TwentySixBytesWithConstantTextsByIndex) {
  char own_text[] = "not a constant";
  uint32_t word = 77;
  EventRecord r;
  r.time = {0x01020304, 0x000A0B0C};
  r.priority = 0xFE;
  r.state = 3;
  r.cause_handle = 0x0C01;
  r.cause_value = AnyStr_ChangedSetup;
  r.effect_handle = 0x71E6;
  r.effect_value = AnyStr_CalibrationKAL;  // index 0
  EventRecordBytes b = EVR_encode_record(r);
  // Time takes bytes 0 to 7, priority and state 8 and 9, and the cause handle 10 and 11, where
  // 0x0C01 becomes 01 0C. The cause value therefore starts at byte 12.
  const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x0A, 0x00, 0xFE, 0x03, 0x01, 0x0C};
  EXPECT_EQ(std::memcmp(b.data(), head, sizeof head), 0);
  uint32_t changed_setup = static_cast<uint32_t>(AnyStr_IndexOf(&AnyStr_ChangedSetup));
  // A value takes six bytes: flag, type, then four for the content. A shared text stores its index
  // there, since an address would mean nothing to a later reader of the log.
  const uint8_t cause[] = {0, ADT_UINT8_ARRAY, uint8_t(changed_setup), 0, 0, 0};
  EXPECT_EQ(std::memcmp(&b[12], cause, 6), 0);
  // The cause value ends at 17, so the effect handle is at 18 and 19 and its value runs from 20 to
  // 25, the last byte of the record.
  EXPECT_EQ(b[18], 0xE6);
  EXPECT_EQ(b[19], 0x71);
  const uint8_t effect[] = {0, ADT_UINT8_ARRAY, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&b[20], effect, 6), 0);

  EventRecord back = EVR_decode_record(b.data());
  EXPECT_EQ(back.time.seconds, 0x01020304u);
  EXPECT_EQ(back.time.microseconds, 0x000A0B0Cu);
  EXPECT_EQ(back.priority, 0xFE);
  EXPECT_EQ(back.state, 3);
  EXPECT_EQ(back.cause_handle, 0x0C01);
  EXPECT_EQ(back.cause_value.v.ptr, AnyStr_ChangedSetup.v.ptr);
  EXPECT_EQ(back.effect_handle, 0x71E6);
  EXPECT_STREQ(static_cast<const char*>(back.effect_value.v.ptr), "Standard calibration");

  // Values: in place kept, constants by index, other pointers named nothing.
  struct Case {
    AnyData value;
    uint32_t stored;
  };
  // A text that is not one of the shared constants has no index and is stored as EVR_NO_REFERENCE.
  // A pointer of another type is stored as 0, which only its type keeps apart from text index 0.
  AnyData own = {0, ADT_UINT8_ARRAY, {.ptr = own_text}};
  AnyData pointer = {0, ADT_UINT32_PTR, {.ptr = &word}};
  AnyData flagged = AnyData_Make(ADT_FLOAT, 0x3F800000);
  flagged.flag = 1;
  const Case cases[] = {
      {AnyData_Make(ADT_UINT32, 0xDEADBEEF), 0xDEADBEEF},
      {AnyData_Make(ADT_INT16, 0xFFFF), 0xFFFF},
      {flagged, 0x3F800000},
      {AnyStr_Void, 0},
      {AnyStr_eventLimitReached, static_cast<uint32_t>(AnyStr_IndexOf(&AnyStr_eventLimitReached))},
      {own, EVR_NO_REFERENCE},
      {pointer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.value.type));
    uint8_t out[EVR_VALUE_SIZE];
    EVR_encode_value(&c.value, out);
    // The top byte is made unsigned before the shift: 0xDE moved up by 24 bits does not fit a
    // signed int.
    uint32_t stored = out[2] | (out[3] << 8) | (out[4] << 16) | (uint32_t(out[5]) << 24);
    EXPECT_EQ(out[0], c.value.flag);
    EXPECT_EQ(out[1], c.value.type);
    EXPECT_EQ(stored, c.stored);
    AnyData d = EVR_decode_value(out);
    EXPECT_EQ(d.flag, c.value.flag);
    EXPECT_EQ(d.type, c.value.type);
    // A pointer without an index cannot be recovered from the record and decodes to null, though
    // its flag and type survive. Other values return bit for bit.
    if (AnyData_IsPointerTag(c.value.type) && AnyStr_IndexOf(&c.value) < 0)
      EXPECT_EQ(d.v.ptr, nullptr);
    else
      EXPECT_EQ(d.v.raw, c.value.v.raw);
  }
}

TEST_F(EventLogTest, LogMemoryHoldsTheStoredForm) {
  TimeStamp t{42, 7};
  EVR_write_event(&t, 30, 0, 3456, &AnyStr_Warning, 0x0B80, &AnyStr_Information);
  // State is not set here, so the comparison relies on a new record's state matching the 0 passed
  // to the write above.
  EventRecord expected;
  expected.time = t;
  expected.priority = 30;
  expected.cause_handle = 3456;
  expected.cause_value = AnyStr_Warning;
  expected.effect_handle = 0x0B80;
  expected.effect_value = AnyStr_Information;
  EventRecordBytes bytes = EVR_encode_record(expected);
  // Memory handles count from 1 while the object table starts at 0.
  const DmmObjectRecord& object = DmmObject[ELC_MHandle - 1];
  EXPECT_EQ(object.owner, HANDLE_EVENT_LOG);
  EXPECT_EQ(object.record_size, 26u);
  EXPECT_EQ(object.depth, 501u);
  // The first event after a reset lies at the very start of the log's first page, so the page can
  // be compared directly with the encoded record.
  EXPECT_EQ(std::memcmp(DMM_GetMemoryPtr(object.first_page), bytes.data(), bytes.size()), 0);
}

// The handle passed in comes back as the effect, with the host clock's second as the stamp.
// Priority 255 takes the event past any cutoff below 255.
TEST_F(EventLogTest, DiagnosticEvent) {
  RTD_generate_event(0x0093, RTD_CODE_SETUP_CHANGED);
  std::vector<EventRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  const EventRecord& r = records[0];
  EXPECT_EQ(r.time.seconds, kSecond);
  EXPECT_EQ(r.priority, 255);
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.cause_handle, 3456);
  EXPECT_EQ(r.cause_value.type, ADT_UINT32);
  EXPECT_EQ(r.cause_value.v.u32, 500u);
  EXPECT_EQ(r.effect_handle, 0x0093);
  EXPECT_STREQ(static_cast<const char*>(r.effect_value.v.ptr), "Internal Event");
}

TEST(EventRegister, AnswersOfTheEventStream) {
  AnyBuffer<64> buffer{};
  AnyData a{};
  auto call = [&](uint16_t method) {
    // The answer replaces the type and value in a, so it is made an empty buffer again before each
    // call.
    a = AnyData_MakeBuffer(buffer.data());
    return Map2(EVR_HANDLE, method, &a, 0x0C04);
  };
  ASSERT_EQ(call(1), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a), 33u);
  for (uint16_t method : {2, 3}) {
    ASSERT_EQ(call(method), 1);
    EXPECT_STREQ(static_cast<const char*>(AnyData_CastTo_VoidPtr(&a)), "Event");
  }
  ASSERT_EQ(call(131), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a), 256u);
  struct Refusal {
    uint16_t method;
    uint16_t code;
    const char* text;
  };
  // Str_ToBeDone comes with code 5 here, where the event log's own handle gives 4. Method 35,
  // which the log answers with a count, is refused here like an unknown one.
  const Refusal refusals[] = {{20, 5, Str_ToBeDone},  {21, 5, Str_ToBeDone}, {22, 5, Str_ToBeDone},
                              {128, 5, Str_ToBeDone}, {35, 6, Str_GetLost},  {999, 6, Str_GetLost}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.method);
    EXPECT_EQ(call(r.method), 0);
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&a, &e));
    EXPECT_EQ(e.code, r.code);
    EXPECT_STREQ(e.text, r.text);
  }
}

}  // namespace
