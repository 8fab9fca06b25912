// The Data Recorder: set up, linked and switched online through Map2 as a
// client does it, recording on one-second passes of a fixed clock.
#include "storage/dre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main.h"
#include "framework/logreg.h"
#include "framework/sqr.h"
#include "host/time_ravo.h"
#include "modules/ext.h"
#include "storage/dmm.h"
#include "support/log_read.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using logread::Read;
using modkit::Meter;

constexpr uint16_t kManager = 132;
constexpr uint16_t kRecorder1 = 0x0800;
// This handle and the five below reappear as literals in HandlesNamesAndTables, which compares
// them with the lists the module itself reports.
constexpr uint16_t kDataLog1 = 0x0F80;
constexpr uint16_t kLogState1 = 0x60AF;
constexpr uint16_t kDepth1 = 0x719C;
constexpr uint16_t kRecordMode1 = 0x7918;
constexpr uint16_t kInsertOutage1 = 0x8B7E;
constexpr uint16_t kLogMode1 = 0xC15E;
constexpr uint16_t kRecordPulse = 0x68AE;  // Ext Pulse 1 Trigger
constexpr uint16_t kRearmPulse = 0x68AF;   // Ext Pulse 2 Trigger
constexpr uint16_t kSwitch = 0x608F;       // Ext Bool 1 Switch
constexpr uint16_t kNumber1 = 0x5ADC;      // Ext Num 1 Number

// A meter with Data Recorder 1, Ext Num 1 to 16, Ext Pulse 1 and 2 and Ext
// Bool 1 made.
class DataRecorderTest : public ::testing::Test {
 protected:
  // meter_ is a member, so it is constructed before this body runs, and the modules are created on
  // a meter that already exists.
  DataRecorderTest() {
    Meter::create(kManager, kRecorder1);
    for (uint16_t k = 0; k < 16; ++k) Meter::create(ENV_MANAGER_HANDLE, static_cast<uint16_t>(ENV_FIRST_HANDLE + k));
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE);
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE + 1);
    Meter::create(EBV_MANAGER_HANDLE, EBV_FIRST_HANDLE);
  }

  // Sources Ext Num 1 to n, Record and (when asked) Rearm and Enable.
  static void link(uint16_t sources, bool rearm = false, bool enable = false) {
    // The list has 19 places: 0 to 15 for the sources, 16 for Enable, 17 for Record and 18 for
    // Rearm. A zero leaves that input unlinked, and Record is linked whatever the arguments.
    std::vector<uint16_t> h(19, 0);
    for (uint16_t k = 0; k < sources; ++k) h[k] = REGCAT_handle_of(ENV_registers.outputs[0], k);
    h[16] = enable ? kSwitch : 0;
    h[17] = kRecordPulse;
    h[18] = rearm ? kRearmPulse : 0;
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    c.a.type = ADT_HANDLE_LIST;
    // Element 0 carries the length, 19, so the handles themselves go to elements 1 to 19.
    AnyData_Set_UINT16_ARRAY_Element(&c.a, 19, 0);
    for (uint32_t k = 0; k < 19; ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, h[k], k + 1);
    // A failed ASSERT leaves only this helper. The calling test goes on with the old links, so
    // later failures may have their cause here.
    ASSERT_EQ(c.run(kRecorder1, VYN_WRITE_INPUT_HANDLES), 1) << c.exception().text;
  }
  // Call this while the recorder is offline: an online recorder refuses setup writes, and the
  // first ASSERT would then end the helper with the remaining values unwritten.
  static void setup(uint32_t depth, const char* mode, const char* log_mode = "High Speed Continuous",
                    const char* outage = "No") {
    ASSERT_EQ(Meter::write_u32(kDepth1, depth), 1);
    ASSERT_EQ(Meter::write_text(kRecordMode1, mode), 1);
    ASSERT_EQ(Meter::write_text(kLogMode1, log_mode), 1);
    ASSERT_EQ(Meter::write_text(kInsertOutage1, outage), 1);
  }
  // A Record pulse and one pass.
  void record() {
    ASSERT_EQ(Meter::pulse(kRecordPulse), 1);
    meter_.pass();
  }
  // The answer is the number the next record will get, which is also the count of records made
  // since the log began: 15 after records 0 to 14.
  static uint32_t position() {
    Call c;
    EXPECT_EQ(c.run(kDataLog1, 40), 1);
    return c.reply_u32();
  }
  // Tries the numbers from `from` up to but not including `to`, and keeps those that read
  // successfully. A refused read is no failure here, so the result shows exactly which window the
  // log offers.
  static std::vector<uint32_t> readable(uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t n = from; n < to; ++n)
      if (Read(kDataLog1, n).result == 1) out.push_back(n);
    return out;
  }
  // Read as signed because the count goes below zero once a full Stop-when-Full log refuses
  // records.
  static int32_t records_left() { return AnyData_CastTo_INT32(&DRE_RecordsLeft[0]); }
  static uint32_t log_state() { return AnyData_CastTo_Boolean(&DRE_LogState[0]); }

  Meter meter_;
};

// Half-open like readable(), so numbers(5, 15) is 5 to 14 and the two can be compared directly.
std::vector<uint32_t> numbers(uint32_t from, uint32_t to) {
  std::vector<uint32_t> out;
  for (uint32_t n = from; n < to; ++n) out.push_back(n);
  return out;
}

TEST_F(DataRecorderTest, HandlesNamesAndTables) {
  struct Instance {
    uint16_t module;
    std::vector<uint16_t> outputs;
    std::vector<uint16_t> setups;
    const char* name;
    const char* log_name;
  };
  // Module 0x0814 is 20 above the first recorder, but its other handles do not all follow that
  // step: the Data Log moves from 0x0F80 to 0x0FA2, which is 34. The expected handles are
  // therefore written out. The last output, 0x1100, is the same for both.
  Meter::create(kManager, 0x0814);  // Data Rec 21
  for (const Instance& k : {Instance{kRecorder1,
                                     {0x0F80, 0x60AF, 0x5D7B, 0x6A80, 0x1100},
                                     {0x719C, 0x7918, 0x8B7E, 0xC15E},
                                     "Data Rec 1",
                                     "RE1 Data Log"},
                            Instance{0x0814,
                                     {0x0FA2, 0x6320, 0x4F8C, 0x6F66, 0x1100},
                                     {0x4171, 0x7E1F, 0x8B92, 0xC172},
                                     "Data Rec 21",
                                     "RE21 Data Log"}}) {
    SCOPED_TRACE(k.name);
    Call name, outputs, setups, log_name;
    ASSERT_EQ(name.run(k.module, VYN_READ_NAME), 1);
    EXPECT_EQ(name.reply_text(), k.name);
    ASSERT_EQ(outputs.run(k.module, VYN_READ_OUTPUT_HANDLES), 1);
    EXPECT_EQ(outputs.list(), k.outputs);
    ASSERT_EQ(setups.run(k.module, VYN_READ_SETUP_HANDLES), 1);
    EXPECT_EQ(setups.list(), k.setups);
    ASSERT_EQ(log_name.run(k.outputs[0], VYN_READ_NAME), 1);
    EXPECT_EQ(log_name.reply_text(), k.log_name);
  }
  Call classes, names, security, parent;
  ASSERT_EQ(classes.run(kRecorder1, VYN_READ_INPUT_CLASSES), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&classes.a, 0), 23);
  ASSERT_EQ(security.run(kRecorder1, VYN_READ_ALL_SECURITY_LEVELS), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&security.a, 0), 44);  // 22 pairs
  ASSERT_EQ(parent.run(kRecorder1, VYN_READ_PARENT), 1);
  EXPECT_EQ(parent.reply_u32(), kManager);
  Call state_name;
  ASSERT_EQ(state_name.run(kLogState1, VYN_READ_NAME), 1);
  EXPECT_EQ(state_name.reply_text(), "RE1 Log State");
}

// Each step cures only the fault reported before it, so the next message proves which check comes
// next: depth, a source, Record, Rearm, then memory. Reordering the steps would hide one message
// behind another.
TEST_F(DataRecorderTest, OnlineChecksInTheirOrder) {
  Call log_class;
  ASSERT_EQ(log_class.run(kDataLog1, VYN_READ_CLASS), 1);  // the Data Log came with the module
  EXPECT_EQ(log_class.reply_u32(), 30u);
  EXPECT_EQ(log_state(), 1u);  // Depth 0
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Recorder Setup Error: Depth Must Be Greater Than 0");
  EXPECT_FALSE(modkit::available(DRE_LogState[0]));
  setup(10, "Stop-when-Full");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Recorder Setup Error: At Least One Source Input Must Be Linked");
  // link() cannot build this case because it links Record every time, so the list is made by hand
  // with one source and nothing else.
  std::vector<uint16_t> only_source(19, 0);
  only_source[0] = kNumber1;
  Call partial;
  partial.a = AnyData_MakeBuffer(partial.buffer.data());
  partial.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&partial.a, 19, 0);
  for (uint32_t k = 0; k < 19; ++k) AnyData_Set_UINT16_ARRAY_Element(&partial.a, only_source[k], k + 1);
  ASSERT_EQ(partial.run(kRecorder1, VYN_WRITE_INPUT_HANDLES), 1);
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Recorder Setup Error: Record Input Must Be Linked");
  // Record is now linked and Rearm is not, which Stop-when-Full refuses. The Circular setup
  // further down goes online with the same links.
  link(1);
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Recorder Setup Error: Rearm Input Must Be Linked");
  EXPECT_EQ(LOG_get_log_handle(0), 0);  // no log was made for a refused online
  // A log the pool cannot hold.
  setup(2000000000, "Circular");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Not Enough Memory");
  // The same depth is tried with the other log mode, so the refusal is checked for the high-speed
  // and the buffered log alike.
  setup(2000000000, "Circular", "Normal");
  EXPECT_EQ(Meter::state(kRecorder1, 1), "Not Enough Memory");
  EXPECT_EQ(LOG_get_log_handle(0), 0);
  setup(10, "Circular");
  // The same recorder goes online after six refusals, so a refused attempt leaves nothing behind
  // that blocks a later one.
  Meter::online(kRecorder1);
  EXPECT_EQ(log_state(), 0u);
  EXPECT_FALSE(modkit::available(DRE_RecordsLeft[0]));
  // Online, the setup is fixed.
  EXPECT_EQ(Meter::write_u32(kDepth1, 20), 0);
  Call update;
  ASSERT_EQ(update.run(kRecorder1, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(update.a.type, ADT_UPDATE_RATE_PTR);
  EXPECT_EQ(AnyData_CastTo_UINT8(&update.a), SQR_SPEED_ONE_SECOND);  // the Record input's speed
}

TEST_F(DataRecorderTest, RecordsHoldTheTimeAndTheTypedSources) {
  struct Case {
    uint16_t sources;
    uint32_t size;
  };
  for (const Case& k : {Case{3, 23}, Case{16, 88}}) {
    link(k.sources);
    setup(4, "Circular");
    // Each source gets its own value, 100, 101 and so on, so two sources stored in swapped places
    // would be noticed.
    for (uint16_t s = 0; s < k.sources; ++s)
      ASSERT_EQ(Meter::write_u32(REGCAT_handle_of(ENV_registers.outputs[0], s), 100u + s), 1);
    Meter::online(kRecorder1);
    const uint16_t memory = LOG_get_log_handle(0);
    // Memory handles count from 1 and the object table from 0, hence the minus one. The stored
    // size is 8 bytes plus 5 for each source: 8 + 15 = 23 and 8 + 80 = 88.
    EXPECT_EQ(DmmObject[memory - 1].record_size, k.size);
    EXPECT_EQ(DmmObject[memory - 1].depth, 5u);  // Depth + 1
    // Numbering runs on over the offline between the two rounds, so the second round starts at 1
    // and the position has to be asked for.
    const uint32_t first = position();
    record();
    Read r(kDataLog1, first);
    ASSERT_EQ(r.result, 1);
    // The reply is laid out wider than the stored record, with 6 bytes for each source: 26 for
    // three sources against 23 stored, and 104 against 88 for sixteen.
    EXPECT_EQ(r.at<uint32_t>(0), 8u + 6 * k.sources);
    EXPECT_EQ(r.seconds(), meter_.now());
    for (uint16_t s = 0; s < k.sources; ++s) {
      EXPECT_EQ(r.tag(s), ADT_UINT32) << s;
      EXPECT_EQ(r.value(s), 100u + s) << s;
    }
    EXPECT_EQ(DRE_RecordComplete[0].v.u16, first + 1);
    // The next round links and sets up the recorder again, and the setup can be written only while
    // it is offline.
    Meter::offline(kRecorder1);
  }
}

TEST_F(DataRecorderTest, CircularDepth10OffersTheLastTen) {
  link(1);
  setup(10, "Circular");
  Meter::online(kRecorder1);
  for (int n = 0; n < 15; ++n) record();
  EXPECT_EQ(position(), 15u);
  // With 15 records made and a depth of 10 the window starts at 15 - 10 = 5. Numbers 0 to 4 are
  // overwritten or no longer offered, and 15 to 19 do not exist yet.
  EXPECT_EQ(readable(0, 20), numbers(5, 15));
  EXPECT_FALSE(modkit::available(DRE_RecordsLeft[0]));
  EXPECT_EQ(log_state(), 0u);
}

TEST_F(DataRecorderTest, StopWhenFullStopsCountsRefusalsAndRearms) {
  link(1, true);
  setup(5, "Stop-when-Full");
  Meter::online(kRecorder1);
  EXPECT_EQ(records_left(), 5);
  for (int n = 0; n < 5; ++n) record();
  EXPECT_EQ(log_state(), 1u);
  EXPECT_EQ(records_left(), 0);
  EXPECT_EQ(readable(0, 10), numbers(0, 5));  // the whole log
  record();
  // A pulse on a full log makes no record and takes the count one further below zero. The position
  // stays at 5, and DRE_RecordsMissed is left alone because it counts a different kind of loss.
  EXPECT_EQ(records_left(), -1);
  record();
  EXPECT_EQ(records_left(), -2);
  EXPECT_EQ(position(), 5u);
  EXPECT_EQ(DRE_RecordsMissed[0], 0u);

  ASSERT_EQ(Meter::pulse(kRearmPulse), 1);
  meter_.pass();
  // Rearming starts again from the full depth: the two refused pulses are not deducted, so the
  // count goes from -2 to 5.
  EXPECT_EQ(records_left(), 5);
  EXPECT_EQ(log_state(), 0u);
  for (int n = 0; n < 5; ++n) record();
  EXPECT_EQ(position(), 10u);
  EXPECT_EQ(log_state(), 1u);
  // The new records continue the numbering at 5, and the five from before the rearm are no longer
  // readable.
  EXPECT_EQ(readable(0, 12), numbers(5, 10));
}

TEST_F(DataRecorderTest, RearmMethodFromNowOrAfterAPosition) {
  link(1, true);
  setup(5, "Stop-when-Full");
  Meter::online(kRecorder1);
  for (int n = 0; n < 5; ++n) record();
  // Only the type and the number are taken from `arg`; the argument is rebuilt on the call's own
  // buffer. With ADT_VOID neither setter runs, which means "from now". An empty string stands for
  // success, otherwise the exception text is returned.
  auto rearm = [](const AnyData& arg) {
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    c.a.type = arg.type;
    if (arg.type == ADT_UINT32_PTR) AnyData_Set_UINT32_POINT(&c.a, arg.v.u32);
    if (arg.type == ADT_BOOLEAN_PTR) AnyData_Set_Boolean_Point(&c.a, 1);
    if (c.run(kRecorder1, 1032) == 1) return std::string();
    return std::string(c.exception().text);
  };
  const AnyData now = AnyData_Make(ADT_VOID, 0);
  auto at = [](uint32_t u) { return AnyData_Make(ADT_UINT32_PTR, u); };
  EXPECT_EQ(rearm(AnyData_Make(ADT_BOOLEAN_PTR, 1)), "Wrong Data Type");
  EXPECT_EQ(rearm(at(5)), "position out of range");  // the record counter itself
  ASSERT_EQ(rearm(now), "");
  // The stop count is the record number at which the log will be full: 5 records made plus a depth
  // of 5 gives 10. Records left is that count less the position.
  EXPECT_EQ(DRE_StopWhenFullCount[0], 10u);
  EXPECT_EQ(records_left(), 5);
  record();
  record();                                          // records 5 and 6
  // The stop count is 10 and seven records exist. Position 4 lies before 10 - 5 = 5, and 7 is not
  // recorded yet, so just 5 and 6 can be named.
  EXPECT_EQ(rearm(at(4)), "position out of range");  // before F - Depth
  EXPECT_EQ(rearm(at(7)), "position out of range");
  ASSERT_EQ(rearm(at(5)), "");
  // Rearming after record 5 allows five more from number 6 on, so the log is full at 6 + 5 = 11.
  // Records 5 and 6 are made, which leaves 11 - 7 = 4.
  EXPECT_EQ(DRE_StopWhenFullCount[0], 11u);
  EXPECT_EQ(records_left(), 4);  // 5 records after record 5, one of them made
  ASSERT_EQ(rearm(at(6)), "");
  EXPECT_EQ(DRE_StopWhenFullCount[0], 12u);
  EXPECT_EQ(records_left(), 5);
  EXPECT_EQ(log_state(), 0u);
  // A Circular recorder takes the method and changes nothing.
  Meter::offline(kRecorder1);
  setup(5, "Circular");
  Meter::online(kRecorder1);
  ASSERT_EQ(rearm(at(2)), "");
  EXPECT_FALSE(modkit::available(DRE_RecordsLeft[0]));
}

TEST_F(DataRecorderTest, PulsesWhileDisabledAreDropped) {
  link(1, false, true);
  setup(10, "Circular");
  // The switch is off before the recorder goes online, so no pass sees it enabled while the two
  // pulses arrive.
  ASSERT_EQ(Meter::write_bool(kSwitch, 0), 1);
  Meter::online(kRecorder1);
  record();
  ASSERT_EQ(Meter::pulse(kRecordPulse), 1);
  meter_.pass();
  EXPECT_EQ(position(), 0u);
  ASSERT_EQ(Meter::write_bool(kSwitch, 1), 1);
  // A pass with no new pulse: had a pulse been held back while disabled, it would make its record
  // here.
  meter_.pass();
  EXPECT_EQ(position(), 0u);  // the earlier pulses are not made up
  record();
  EXPECT_EQ(position(), 1u);
}

TEST_F(DataRecorderTest, NumberingContinuesOverOfflineButTheRecordsGo) {
  link(1);
  setup(10, "Circular");
  Meter::online(kRecorder1);
  for (int n = 0; n < 3; ++n) record();
  const uint32_t free_pages = DMM_GetNumberOfFreePages();
  Meter::offline(kRecorder1);
  // The log's 11 blocks of 13 bytes fit in one page, so going offline gives back exactly one.
  EXPECT_EQ(DMM_GetNumberOfFreePages(), free_pages + 1);
  EXPECT_EQ(position(), 3u);
  EXPECT_EQ(Read(kDataLog1, 2).result, 0);
  Meter::online(kRecorder1);
  EXPECT_EQ(position(), 3u);
  record();
  // The new log starts empty. A window of ten would reach back to record 0, but only the record
  // made since the recorder came online again can be read.
  EXPECT_EQ(readable(0, 10), (std::vector<uint32_t>{3}));
}

TEST_F(DataRecorderTest, ABufferedLogTakesItsRingOfAHundred) {
  link(1);
  setup(1000, "Circular", "Normal");
  Meter::online(kRecorder1);
  EXPECT_EQ(DmmObject[LOG_get_log_handle(0) - 1].location, DMM_LOCATION_BUFFERED);
  for (int n = 0; n < 101; ++n) record();
  // The setup asks for 1000 records, yet the ring takes 100 and nothing empties it during this
  // test. The 101st record finds no room: it gets no number and is counted as missed, unlike a
  // refusal by a full Stop-when-Full log.
  EXPECT_EQ(position(), 100u);
  EXPECT_EQ(DRE_RecordsMissed[0], 1u);
  EXPECT_EQ(readable(0, 101), numbers(0, 100));
}

// ---- outage fill-in ----------------------------------------------------------------

class OutageFillInTest : public DataRecorderTest {
 protected:
  // Records every 900 s at T0, T0 + 900 and T0 + 1800 (= T), then a start
  // `outage` seconds after T.
  void record_then_restart(uint32_t depth, const char* outage, uint32_t off_for) {
    link(1);
    setup(depth, "Circular", "High Speed Continuous", outage);
    ASSERT_EQ(Meter::write_u32(kNumber1, 42), 1);
    Meter::online(kRecorder1);
    for (uint32_t k = 0; k < 3; ++k) {
      ASSERT_EQ(Meter::pulse(kRecordPulse), 1);
      // The clock is set between the pulse and the pass, so the record carries exactly this time.
      // meter_.pass() is not used because the records must lie 900 s apart.
      HOST_set_fixed_time(kT0 + 900 * k);
      MAIN_module_execution_pass();
    }
    // Three evenly spaced records are the fewest that bring the detector to state 3: the first
    // gives a time, the second an interval, the third confirms it. The fill-in cases build on that
    // confirmed interval.
    ASSERT_EQ(DRE_FillIn[0].state, 3);
    ASSERT_EQ(DRE_FillIn[0].interval, 900u);
    // Kept from before the start, so a test can tell how often the output moves during the fill-in
    // alone.
    complete_before_ = DRE_RecordComplete[0].v.u16;
    // The later time must be set before the two start calls, since they measure the outage from
    // it. The recorder is never taken offline, so its log and its measured interval are still
    // there.
    HOST_set_fixed_time(kT + off_for);
    DRE_PowerUp_Init();
    DRE_perform_data_recorder_log_fill_in();
  }
  // Record numbers from 3 on: their seconds and their value.
  struct Filled {
    uint32_t seconds;
    uint32_t value;
    bool operator==(const Filled&) const = default;
  };
  // Starts at 3 because the helper above made records 0 to 2. The type is checked on zero-filled
  // records too: a filled zero keeps the source's type. EXPECT is used because ASSERT cannot stand
  // in a function that returns a value.
  static std::vector<Filled> filled() {
    std::vector<Filled> out;
    for (uint32_t n = 3; n < position(); ++n) {
      Read r(kDataLog1, n);
      EXPECT_EQ(r.result, 1) << n;
      EXPECT_EQ(r.tag(0), ADT_UINT32) << n;
      out.push_back({r.seconds(), r.value(0)});
    }
    return out;
  }

  static constexpr uint32_t kT0 = modkit::kStart + 100;
  static constexpr uint32_t kT = kT0 + 1800;
  uint16_t complete_before_ = 0;
};

TEST_F(OutageFillInTest, ZeroFillInsertsEveryMissedInterval) {
  record_then_restart(100, "Yes - Zero Fill Enabled", 3000);
  // 3000 s hold three whole intervals of 900 s, and the remaining 300 s add nothing. The first
  // inserted record has the source's value, the later ones zero.
  EXPECT_EQ(filled(), (std::vector<Filled>{{kT + 900, 42}, {kT + 1800, 0}, {kT + 2700, 0}}));
  // Three records were inserted, but Record Complete moves by one for the whole fill-in.
  EXPECT_EQ(DRE_RecordComplete[0].v.u16, complete_before_ + 1);
}

TEST_F(OutageFillInTest, WithoutZeroFillOnlyTheFirstInterval) {
  record_then_restart(100, "Yes - Zero Fill Disabled", 3000);
  // The outage is the same 3000 s, but the intervals at T + 1800 and T + 2700 are left out instead
  // of being zero-filled.
  EXPECT_EQ(filled(), (std::vector<Filled>{{kT + 900, 42}}));
}

TEST_F(OutageFillInTest, ADepthOfTwoKeepsTheLastTwoIntervalsZeroFilled) {
  record_then_restart(2, "Yes - Zero Fill Enabled", 5 * 900 + 100);
  // 4600 s hold five intervals, of which a depth of 2 keeps the fourth and fifth. The interval
  // that would carry 42 is among those dropped, so both are zero. The dropped intervals use up no
  // record numbers.
  EXPECT_EQ(filled(), (std::vector<Filled>{{kT + 4 * 900, 0}, {kT + 5 * 900, 0}}));
  EXPECT_EQ(DRE_RecordComplete[0].v.u16, complete_before_ + 1);
}

TEST_F(OutageFillInTest, NoOutageNoRecordAndNoFillInWithoutTheSetting) {
  // The boundary case: a gap of exactly one interval does not count as an outage, so nothing is
  // inserted.
  record_then_restart(100, "Yes - Zero Fill Enabled", 900);
  EXPECT_TRUE(filled().empty());
}

TEST(IntervalDetector, StatesFollowTheIntervals) {
  // The detector's state is a global shared with the recorder tests and no fixture resets it here,
  // so it is cleared by hand.
  DRE_FillIn[0] = DreFillIn{};
  // A row gives a record time and the state expected after it. One odd interval only lowers the
  // matches, as at 4000, where 300 s against 600 s takes them from 2 to 1. A second one at 4300
  // uses them up, and 300 s becomes the new interval in state 2. A repeated time, 4600, sends the
  // detector back to state 1.
  struct Step {
    uint32_t t;
    uint8_t state;
    uint32_t interval;
    uint8_t matches;
  };
  // clang-format off
  const Step steps[] = {
      {1000, 1, 0, 0},    {1900, 2, 900, 0}, {2500, 2, 600, 0}, {3100, 3, 600, 1}, {3700, 3, 600, 2},
      {4000, 3, 600, 1},  {4300, 2, 300, 0}, {4600, 3, 300, 1}, {4600, 1, 0, 0},
  };
  // clang-format on
  for (const Step& s : steps) {
    DRE_update_interval_measurement_state(0, s.t, 7);
    EXPECT_EQ(DRE_FillIn[0].state, s.state) << s.t;
    EXPECT_EQ(DRE_FillIn[0].interval, s.interval) << s.t;
    EXPECT_EQ(DRE_FillIn[0].matches, s.matches) << s.t;
    // The last time moves on at every step, also after an odd interval, so the next interval is
    // measured from the newest record.
    EXPECT_EQ(DRE_FillIn[0].last_time, s.t);
  }
}

}  // namespace
