/*
 * Runs the clock module on a fixed host time and checks its time cells, pulse counters, logged
 * events and register replies. Every test starts after a factory and a power-up pass, with the
 * module online and the built-in daylight saving table loaded. step_at() sets the time and runs
 * CLK_Operate once. Daylight saving events and pulses depend on the step before, so the order and
 * spacing of the steps are part of each test.
 */
#include "framework/clk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/evr.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// Seconds of 1970-01-01 of a date (UTC reading).
constexpr uint32_t at(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
  // Adds whole years, whole months and d - 1 days, so at(1970, 1, 2, 0, 0, 0) is 86400. Local wall
  // times are built the same way, as if they were UTC.
  unsigned days = 0;
  for (unsigned year = 1970; year < y; ++year)
    days += (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
  constexpr unsigned kMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The leap day counts once February is complete, that is from March on. The short test by 4 is
  // exact for the years 1970 to 2099.
  for (unsigned m = 1; m < mo; ++m) days += kMonth[m - 1] + ((m == 2 && y % 4 == 0) ? 1 : 0);
  return (days + d - 1) * 86400u + h * 3600u + mi * 60u + s;
}

class ClkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::factory_pass();
    sysmod::power_up_pass();
  }
  // The fixed time is global to the host, so it must not stay set for later tests.
  void TearDown() override { HOST_clear_fixed_time(); }

  // Writes the cells directly, past the register checks, so it also works while the module is
  // online and refuses setup changes.
  static void set_offsets(int32_t tz, int32_t dst) {
    AnyData_Set_INT32(&CLK_TZOffset, tz);
    AnyData_Set_INT32(&CLK_DSTOffset, dst);
  }
  static void step_at(uint32_t utc) {
    HOST_set_fixed_time(utc);
    CLK_Operate(0);
  }
  // The pulse cells are counters, so tests compare the difference between two readings and not a
  // single value.
  static uint16_t count(const AnyData& pulse) { return pulse.v.u16; }
  static std::vector<std::string> clock_events() {
    std::vector<std::string> texts;
    // Keeps only events caused by the clock module and turns each into "cause/effect". An effect
    // on the flag register is named by its handle, the others by their event text.
    for (const EventRecord& r : comtest::logged_events())
      if (r.cause_handle == CLK_MODULE_HANDLE)
        texts.push_back(
            comtest::event_text(r.cause_value) + "/" +
            (r.effect_handle == CLK_DST_FLAG_HANDLE ? std::string("DSTFlag") : comtest::event_text(r.effect_value)));
    return texts;
  }
  static uint32_t u32(const AnyData& cell) { return AnyData_CastTo_UINT32(&cell); }
  // Until a step has set it, the flag holds an exception, so the type is checked before the value.
  static bool dst_on() { return CLK_DSTFlag.type == ADT_BOOLEAN && CLK_DSTFlag.v.u32 == 1; }
  static void go_offline() {
    Call c;
    ASSERT_EQ(c.boolean(0).run(CLK_MODULE_HANDLE, VYN_WRITE_STATE), 1);
  }
};

TEST_F(ClkTest, BuiltInTableAndHandleLists) {
  // The table holds local wall times read as UTC: entry 0 is 2013-03-10 02:00 to 2013-11-03 02:00,
  // and entry 19 is the year 2032.
  EXPECT_EQ(u32(CLK_DST_Start[0]), 1362880800u);
  EXPECT_EQ(u32(CLK_DST_End[0]), 1383444000u);
  EXPECT_EQ(u32(CLK_DST_Start[19]), 1962842400u);
  EXPECT_EQ(u32(CLK_DST_End[19]), 1983405600u);
  EXPECT_EQ(u32(CLK_DST_Start[3]), at(2016, 3, 13, 2, 0, 0));  // second Sunday of March 2016
  EXPECT_EQ(u32(CLK_DST_End[3]), at(2016, 11, 6, 2, 0, 0));    // first Sunday of November 2016

  Call setups;
  ASSERT_EQ(setups.run(CLK_MODULE_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  const std::vector<uint16_t> s = setups.list();
  // One handle, then 20 pairs of start and end, then seven more: 1 + 40 + 7 = 48. Start and end
  // alternate, so index 40 is the last end, 30487 + 19.
  ASSERT_EQ(s.size(), 48u);
  EXPECT_EQ(s[0], 29230);
  EXPECT_EQ(s[1], 30467);
  EXPECT_EQ(s[2], 30487);
  EXPECT_EQ(s[3], 30468);
  EXPECT_EQ(s[40], 30506);
  EXPECT_EQ((std::vector<uint16_t>(s.begin() + 41, s.end())),
            (std::vector<uint16_t>{29233, 31671, 31672, 31780, 49415, 36489, 18407}));

  Call outputs;
  ASSERT_EQ(outputs.run(CLK_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{23420, 23421, 24851, 16023, 16024, 16025, 16026, 16027, 16028, 16029,
                                                   28662, 28663, 28664, 28665, 28666, 4352}));

  Call name;
  // Names count from 1, so 30467 + 2 is the third start.
  ASSERT_EQ(name.run(30469, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "CL1 DST Start 3");
  ASSERT_EQ(name.run(28666, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "CL1 New Minute");
  Call rate;
  ASSERT_EQ(rate.run(CLK_MODULE_HANDLE, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), 3);
  Call dst_text;
  ASSERT_EQ(dst_text.run(CLK_DST_FLAG_HANDLE, 28), 1);
  EXPECT_EQ(dst_text.reply_text(), "DST ON");
}

TEST_F(ClkTest, DaylightSavingStartsAndEnds) {
  set_offsets(-18000, 3600);
  const uint32_t spring = at(2013, 3, 10, 6, 59, 58);  // 01:59:58 EST
  step_at(spring);                                     // the first step only sets the flag
  step_at(spring + 1);
  EXPECT_EQ(u32(CLK_LocalTime), at(2013, 3, 10, 1, 59, 59));
  EXPECT_FALSE(dst_on());
  EXPECT_EQ(CLK_DSTFlag.type, ADT_BOOLEAN);
  EXPECT_TRUE(clock_events().empty());

  // At 07:00:00 UTC standard time reaches 02:00, the start in the table, and the local clock jumps
  // to 03:00.
  step_at(spring + 2);
  EXPECT_EQ(u32(CLK_LocalTime), at(2013, 3, 10, 3, 0, 0));
  EXPECT_EQ(u32(CLK_UnivTime), spring + 2);
  EXPECT_EQ(u32(CLK_Hour), 3u);
  EXPECT_TRUE(dst_on());
  EXPECT_EQ(clock_events(), (std::vector<std::string>{"DST Started/DSTFlag"}));
  EXPECT_EQ(CLK_get_DSTFlag(), 1u);

  // The end in the table is meant in daylight time, so 02:00 comes at 06:00:00 UTC. Jumping here
  // from March logs nothing, because both steps lie within the same period.
  const uint32_t autumn = at(2013, 11, 3, 5, 59, 59);  // 01:59:59 EDT
  step_at(autumn);
  EXPECT_EQ(u32(CLK_LocalTime), at(2013, 11, 3, 1, 59, 59));
  EXPECT_TRUE(dst_on());
  step_at(autumn + 1);
  EXPECT_EQ(u32(CLK_LocalTime), at(2013, 11, 3, 1, 0, 0));  // the hour repeats in standard time
  EXPECT_FALSE(dst_on());
  EXPECT_EQ(clock_events(), (std::vector<std::string>{"DST Started/DSTFlag", "DST Ended/DSTFlag"}));
}

TEST_F(ClkTest, ZeroDstOffsetWritesNoEventAndLeavesTheFlag) {
  set_offsets(-18000, 0);
  const uint32_t spring = at(2013, 3, 10, 6, 59, 59);
  // Five steps that cross the start of the period at the fourth. The last one is spring + 2, which
  // the local time below is computed from.
  for (uint32_t s = spring - 2; s < spring + 3; ++s) step_at(s);
  EXPECT_EQ(CLK_DSTFlag.type, ADT_EXCEPTION);
  EXPECT_EQ(u32(CLK_LocalTime), spring + 2 - 18000);
  EXPECT_TRUE(clock_events().empty());
}

TEST_F(ClkTest, LastPeriodEndingAsksForReprogramming) {
  set_offsets(0, 3600);
  const uint32_t last_end = u32(CLK_DST_End[19]);
  step_at(last_end - 3601);  // in the last period
  step_at(last_end - 3600);  // local + offset reaches its end
  EXPECT_EQ(clock_events(), (std::vector<std::string>{"DST Ended/DSTFlag", "DST Ended/DST Needs Reprogramming"}));
  // The reminder is timed from the end in the table, not from the first event an hour earlier. The
  // two steps on either side of the limit pin it to the second.
  step_at(last_end + CLK_DST_REMINDER_PERIOD - 1);
  EXPECT_EQ(clock_events().size(), 2u);
  step_at(last_end + CLK_DST_REMINDER_PERIOD);  // about 24 days later
  EXPECT_EQ(clock_events().size(), 3u);
}

TEST_F(ClkTest, CalendarPulsesOverAYearBoundary) {
  set_offsets(3600, 3600);  // local = UTC + 1 h, no DST in winter
  step_at(at(2013, 12, 31, 22, 59, 59));
  EXPECT_EQ(u32(CLK_Year), 2013u);
  // Days of the week count from Monday as 0.
  EXPECT_EQ(u32(CLK_DayOfWeek), 1u);  // a Tuesday
  // Taken one second before local midnight on New Year's Eve, where all five pulses fall together.
  const std::array<uint16_t, 5> before = {count(CLK_NewMinute), count(CLK_NewHour), count(CLK_NewDay),
                                          count(CLK_NewMonth), count(CLK_NewYear)};
  step_at(at(2013, 12, 31, 23, 0, 0));
  EXPECT_EQ(u32(CLK_Year), 2014u);
  EXPECT_EQ(u32(CLK_Month), 1u);
  EXPECT_EQ(u32(CLK_Day), 1u);
  EXPECT_EQ(u32(CLK_Hour), 0u);
  EXPECT_EQ(u32(CLK_DayOfWeek), 2u);  // a Wednesday
  const std::array<uint16_t, 5> after = {count(CLK_NewMinute), count(CLK_NewHour), count(CLK_NewDay),
                                         count(CLK_NewMonth), count(CLK_NewYear)};
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 1) << i;

  // A second later nothing rolls over.
  step_at(at(2013, 12, 31, 23, 0, 1));
  EXPECT_EQ(count(CLK_NewMinute), after[0]);

  Call pulse;
  ASSERT_EQ(pulse.run(28662, VYN_READ_VALUE), 1);  // the pulse registers exist
}

TEST_F(ClkTest, PulsesAtMonthEndsAndSkippedSeconds) {
  set_offsets(0, 0);
  struct Case {
    uint32_t from;
    uint32_t to;
    int minute, hour, day, month, year;
  };
  const Case cases[] = {
      {at(2016, 2, 28, 23, 59, 59), at(2016, 2, 29, 0, 0, 0), 1, 1, 1, 0, 0},  // leap day: no new month
      {at(2016, 2, 29, 23, 59, 59), at(2016, 3, 1, 0, 0, 0), 1, 1, 1, 1, 0},
      {at(2015, 2, 28, 23, 59, 59), at(2015, 3, 1, 0, 0, 0), 1, 1, 1, 1, 0},
      {at(2015, 4, 30, 23, 59, 59), at(2015, 5, 1, 0, 0, 0), 1, 1, 1, 1, 0},
      {at(2015, 5, 1, 12, 59, 59), at(2015, 5, 1, 13, 0, 0), 1, 1, 0, 0, 0},
      {at(2015, 5, 1, 12, 30, 59), at(2015, 5, 1, 12, 31, 0), 1, 0, 0, 0, 0},
      {at(2013, 12, 31, 23, 59, 58), at(2014, 1, 1, 0, 0, 0), 0, 0, 0, 0, 0},  // a skipped second
  };
  for (const Case& k : cases) {
    step_at(k.from);
    // Read after the step to k.from, so pulses caused by the jump from the previous case do not
    // count.
    const int m = count(CLK_NewMinute), h = count(CLK_NewHour), d = count(CLK_NewDay), mo = count(CLK_NewMonth),
              y = count(CLK_NewYear);
    step_at(k.to);
    EXPECT_EQ(count(CLK_NewMinute) - m, k.minute) << k.to;
    EXPECT_EQ(count(CLK_NewHour) - h, k.hour) << k.to;
    EXPECT_EQ(count(CLK_NewDay) - d, k.day) << k.to;
    EXPECT_EQ(count(CLK_NewMonth) - mo, k.month) << k.to;
    EXPECT_EQ(count(CLK_NewYear) - y, k.year) << k.to;
  }
  // 2000 is divisible by 400 and is a leap year, 2100 is divisible by 100 only and is not.
  EXPECT_EQ(CLK_is_year_a_leap_year(2000), 1);
  EXPECT_EQ(CLK_is_year_a_leap_year(2100), 0);
}

TEST_F(ClkTest, GoingOnlineChecksTheSetup) {
  // Each case changes one part of a valid setup. The limits are strict: an end equal to its start
  // counts as before it, and a start equal to the previous end counts as an overlap.
  struct Case {
    const char* what;
    void (*apply)();
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      {"ntp over COM3", [] { AnyData_Set_UINT16(&CLK_EnableNTP, 1); }, "CLK Setup Error: Time Sync Source must be set to ETHERNET for NTP time sync"},
      {"ntp local",
       [] {
         AnyData_Set_UINT16(&CLK_EnableNTP, 1);
         // With the source already right, the check of the time type is the one that fails.
         AnyData_Set_UINT16(&CLK_TimeSyncSource, CLK_SOURCE_ETHERNET);
         AnyData_Set_UINT16(&CLK_TimeSyncType, 1);
       },
       "CLK Setup Error: NTP Time Sync uses UTC Time Type."},
      {"ntp ok",
       [] {
         AnyData_Set_UINT16(&CLK_EnableNTP, 1);
         AnyData_Set_UINT16(&CLK_TimeSyncSource, CLK_SOURCE_ETHERNET);
       },
       nullptr},
      {"irig-b present", [] { AnyData_Set_UINT16(&CLK_TimeSyncSource, CLK_SOURCE_IRIGB); }, nullptr},
      {"end before start", [] { AnyData_Set_UINT32(&CLK_DST_End[4], u32(CLK_DST_Start[4])); }, "DST Setup Error: DST END before DST START"},
      {"period of 1800 s", [] { AnyData_Set_UINT32(&CLK_DST_End[7], u32(CLK_DST_Start[7]) + 1800); }, "DST Setup Error: DST period shorter than DST offset"},
      {"overlap", [] { AnyData_Set_UINT32(&CLK_DST_Start[2], u32(CLK_DST_End[1])); }, "DST Setup Error: DST periods overlap"},
  };
  // clang-format on
  for (const Case& k : cases) {
    // A case that succeeded leaves the module online. Going offline and restoring the cells and
    // the whole table keeps one case from affecting the next.
    go_offline();
    AnyData_Set_UINT16(&CLK_EnableNTP, 0);
    AnyData_Set_UINT16(&CLK_TimeSyncSource, 2);
    AnyData_Set_UINT16(&CLK_TimeSyncType, 0);
    CLK_install_north_american_DST(0);
    k.apply();
    const uint32_t setups = CLK_SetupCount;
    Call c;
    c.boolean(1).run(CLK_MODULE_HANDLE, VYN_WRITE_STATE);
    if (k.error == nullptr) {
      EXPECT_EQ(c.result, 1) << k.what;
      EXPECT_EQ(CLK_State, 1) << k.what;
      // Going online drops the old flag, and the next step has to work it out again.
      EXPECT_EQ(CLK_DSTFlag.type, ADT_EXCEPTION);
    } else {
      expect_exception(c, 3, k.error);
      EXPECT_EQ(CLK_State, 0) << k.what;
      // A refused attempt must not raise the setup count either.
      EXPECT_EQ(CLK_SetupCount, setups) << k.what;
    }
  }
}

TEST_F(ClkTest, SetupChangesThroughRegisters) {
  Call online;
  online.text("LOCAL").run(CLK_TIME_SYNC_TYPE_HANDLE, VYN_WRITE_VALUE);
  expect_exception(online, 3, "No Setup Changes in ONLINE State");

  go_offline();
  Call type;
  ASSERT_EQ(type.text("LOCAL").run(CLK_TIME_SYNC_TYPE_HANDLE, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(CLK_get_TimeSyncType(), 1);

  Call tz;
  // The value is written through the pointer in tz.a, so it needs a buffer first.
  tz.a = AnyData_MakeBuffer(tz.buffer.data());
  AnyData_Set_INT32_POINT(&tz.a, -18000);
  ASSERT_EQ(tz.run(CLK_TZ_OFFSET_HANDLE, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(CLK_get_TZOffset(), -18000);
  // One second more than 13 hours.
  AnyData_Set_INT32_POINT(&tz.a, 46801);
  tz.run(CLK_TZ_OFFSET_HANDLE, VYN_WRITE_VALUE);
  expect_exception(tz, 3, "Out of Bounds");

  // A new time sync source loses the time sync.
  testing::internal::CaptureStdout();
  Call source;
  ASSERT_EQ(source.text("ETHERNET").run(CLK_TIME_SYNC_SOURCE_HANDLE, VYN_WRITE_VALUE), 1);
  Call same;
  ASSERT_EQ(same.text("ETHERNET").run(CLK_TIME_SYNC_SOURCE_HANDLE, VYN_WRITE_VALUE), 1);
  // Two writes but one line of output: writing the source that is already set does not lose the
  // time sync.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Time_SyncLost_DueTo_CLK_SetupChange() stub\n");
}

TEST_F(ClkTest, ConvertsTimeStampsToLocalTime) {
  set_offsets(-18000, 3600);
  struct Case {
    uint32_t utc;
    uint32_t local;
  };
  // The same UTC noon becomes 07:00 in January (-5 h) and 08:00 in July (-5 h + 1 h). The
  // microseconds pass through unchanged.
  const Case cases[] = {
      {at(2013, 1, 15, 12, 0, 0), at(2013, 1, 15, 7, 0, 0)},
      {at(2013, 7, 4, 12, 0, 0), at(2013, 7, 4, 8, 0, 0)},
  };
  for (const Case& k : cases) {
    Call c;
    const TimeStamp stamp{k.utc, 250000};
    std::memcpy(c.buffer.bytes, &stamp, sizeof stamp);
    c.a = AnyData{0, ADT_TIMESTAMP_PTR, {.ptr = c.buffer.data()}};
    ASSERT_EQ(c.run(CLK_MODULE_HANDLE, 30048), 1);
    // The converted stamp replaces the request in the caller's buffer.
    TimeStamp out{};
    std::memcpy(&out, c.buffer.bytes, sizeof out);
    EXPECT_EQ(out.seconds, k.local);
    EXPECT_EQ(out.microseconds, 250000u);
  }
  Call wrong;
  wrong.u32(5).run(CLK_MODULE_HANDLE, 30048);
  expect_exception(wrong, 3, "Wrong Data Type");
}

TEST_F(ClkTest, HelpersAndNtpScheduling) {
  set_offsets(0, 3600);
  const uint32_t start = u32(CLK_DST_Start[0]);
  // The start second itself belongs to the period, the one before does not.
  EXPECT_EQ(CLK_within_DST_period(0, start - 1, 0, 3600), 0);
  EXPECT_EQ(CLK_within_DST_period(0, start, 0, 3600), 1);
  // The result is negative before a boundary and positive after it. The end is moved back by 3600
  // because the table gives it in daylight time.
  EXPECT_EQ(CLK_getOffsetFromNearestDstBoundary(0, start - 5, 0, 3600), -5);
  EXPECT_EQ(CLK_getOffsetFromNearestDstBoundary(0, u32(CLK_DST_End[0]) - 3600 + 7, 0, 3600), 7);

  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(7, 5, 0), 1);
  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(7, 5, 203), 0);
  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(8, 5, 4), 1);
  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(9, 5, 203), 1);
  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(9, 2, 203), 0);
  EXPECT_EQ(CLK_doesTimesyncSourceMatchClockSetting(2, 2, 0), 1);
  EXPECT_EQ(CLK_IsIrigbHardwarePresent(), 1);

  EXPECT_EQ(CLK_getSntpTimeSyncSetupStatus(0), 0);
  AnyData_Set_UINT16(&CLK_EnableNTP, 1);
  EXPECT_EQ(CLK_getSntpTimeSyncSetupStatus(0), 1);
  // The power-up start lies within the interval; the host's NTP task is
  // always running, so the counter only counts.
  CLK_PowerUp_Init();
  EXPECT_LE(NTPUpdateIntervalCounter, 86400u - 20u);
  // One step from here gives 86401, so reaching the interval does not by itself start the counter
  // over.
  NTPUpdateIntervalCounter = 86400;
  step_at(at(2020, 1, 1, 0, 0, 0));
  EXPECT_EQ(NTPUpdateIntervalCounter, 86401u);
}

}  // namespace
