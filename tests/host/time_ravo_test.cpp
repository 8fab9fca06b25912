/*
 * Exercises the host's time calls with the clock pinned to a chosen second and with the wall
 * clock. The pinned time outlives a test, so the fixture clears it before and after each one.
 * While it is set, the getters answer that second with zero microseconds and the setters leave it
 * alone; the stubs print a line and do no more.
 */
#include "host/time_ravo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

class TimeRavo : public ::testing::Test {
 protected:
  void SetUp() override { HOST_clear_fixed_time(); }
  void TearDown() override { HOST_clear_fixed_time(); }
};

TEST_F(TimeRavo, EveryCallReadsTheSameSecondWithZeroMicroseconds) {
  HOST_set_fixed_time(1234567890u);
  // Both stamps start with different non-zero values, so a field left unwritten would show.
  TimeStamp a{1, 1};
  TimeStamp b{2, 2};
  TimeGet(&a);
  TimeGet(&b);
  EXPECT_EQ(a.seconds, 1234567890u);
  EXPECT_EQ(a.microseconds, 0u);
  EXPECT_EQ(b.seconds, a.seconds);
  EXPECT_EQ(b.microseconds, 0u);

  using Reader = uint32_t (*)(TimeStamp*);
  for (Reader read : {Reader{TimeGet_MeterTime}, Reader{TimeNow}, Reader{TimeNow_MeterTime}}) {
    TimeStamp t{9, 9};
    EXPECT_EQ(read(&t), 1234567890u);
    EXPECT_EQ(t.seconds, 1234567890u);
    EXPECT_EQ(t.microseconds, 0u);
  }
  TimeStamp half{9, 9};
  TimeGetCurrentHalfCycle(&half);
  EXPECT_EQ(half.seconds, 1234567890u);
  EXPECT_EQ(half.microseconds, 0u);
  EXPECT_EQ(TimeGet_MeterSecs(), 1234567890u);
}

TEST_F(TimeRavo, WallClockWithoutOverride) {
  // The second may tick over between the calls, so the reading is held between two others instead
  // of compared with one.
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  const uint32_t seconds = TimeGet_MeterSecs();
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST_F(TimeRavo, SettingTheTimeChangesNothing) {
  HOST_set_fixed_time(1000u);
  TimeSet(5000u, 250000u, nullptr);
  const TimeStamp other{6000, 1};
  Time_Discrete_Set(&other);
  TimeSetFrequencyInRangeForLineSync(1);
  TimeStamp t{};
  TimeGet(&t);
  EXPECT_EQ(t.seconds, 1000u);
  EXPECT_EQ(t.microseconds, 0u);
}

TEST_F(TimeRavo, FixedAnswersAndStubs) {
  EXPECT_DOUBLE_EQ(TimeGetOnesecPeriodInCrystalSecs(), 1.0);
  EXPECT_FLOAT_EQ(TIME_getOneSecInActualSecs(), 1.0f);
  EXPECT_EQ(TIME_get_meter_startuptime(), 0u);

  // The stub must leave its output untouched: 11 and 22 are still there at the end.
  TimeStamp out{11, 22};
  testing::internal::CaptureStdout();
  TMBToTimeStamp(4124672u, &out);
  Time_SyncLost_DueTo_CLK_SetupChange();
  TimeInitLineSync();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TMBToTimeStamp() stub\nTime_SyncLost_DueTo_CLK_SetupChange() stub\nTimeInitLineSync() stub\n\n> ");
  EXPECT_EQ(out.seconds, 11u);
  EXPECT_EQ(out.microseconds, 22u);
}

}  // namespace
