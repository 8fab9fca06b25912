/*
 * Checks the time helpers in three groups: calendar bytes to and from seconds, arithmetic on
 * stamps, and conversion between stamps, microsecond counts, time base ticks and local time. The
 * calendar is compared with the C library for the years 1970 to 2069, and the tick conversion with
 * exact 128-bit arithmetic. The local time tests depend on global clock settings, which their
 * fixture resets before and after each test.
 */
#include "framework/timeutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "framework/clk_time_settings.h"

namespace {

constexpr uint32_t kLastSecondOf2069 = 3155759999u;

// One row of expected bytes. The year has two digits, the weekday runs from 1 for Monday to 7 for
// Sunday, and the century is the leading part of the year, 19 or 20.
struct CalendarCase {
  uint32_t seconds;
  uint8_t second, minute, hour, day, month, year, weekday, century;
};

// Checks the byte form of `s` against the C library's UTC calendar and the
// conversion back to seconds against both TimeConvertToSeconds and timegm.
void ExpectMatchesCLibrary(uint32_t s) {
  uint8_t cal[TIMECAL_BYTES];
  TimeConvertToCalendar(s, cal);
  const time_t t = static_cast<time_t>(s);
  struct tm tm {};
  ASSERT_NE(gmtime_r(&t, &tm), nullptr);
  ASSERT_EQ(cal[TIMECAL_SECOND], tm.tm_sec) << s;
  ASSERT_EQ(cal[TIMECAL_MINUTE], tm.tm_min) << s;
  ASSERT_EQ(cal[TIMECAL_HOUR], tm.tm_hour) << s;
  ASSERT_EQ(cal[TIMECAL_DAY], tm.tm_mday) << s;
  ASSERT_EQ(cal[TIMECAL_MONTH], tm.tm_mon + 1) << s;
  ASSERT_EQ(cal[TIMECAL_YEAR], tm.tm_year % 100) << s;
  // tm_year counts from 1900, so 1970 gives 70 / 100 + 19 = 19 and 2000 gives 100 / 100 + 19 = 20.
  ASSERT_EQ(cal[TIMECAL_CENTURY], tm.tm_year / 100 + 19) << s;
  ASSERT_EQ(cal[TIMECAL_WEEKDAY], tm.tm_wday == 0 ? 7 : tm.tm_wday) << s;  // 1 = Monday

  // The century byte is not passed back, so the round trip also proves that the two-digit year
  // alone is enough within this range.
  const uint32_t back = TimeConvertToSeconds(cal[TIMECAL_YEAR], cal[TIMECAL_MONTH], cal[TIMECAL_DAY], cal[TIMECAL_HOUR],
                                             cal[TIMECAL_MINUTE], cal[TIMECAL_SECOND]);
  ASSERT_EQ(back, s);
  ASSERT_EQ(static_cast<uint32_t>(timegm(&tm)), s);
}

}  // namespace

TEST(TimeUtilCalendar, KnownInstants) {
  // clang-format off
  const CalendarCase cases[] = {
      {0, 0, 0, 0, 1, 1, 70, 4, 19},                     // 1970-01-01 Thursday
      {68169599, 59, 59, 23, 28, 2, 72, 1, 19},          // 1972-02-28 Monday, first leap year
      {68169600, 0, 0, 0, 29, 2, 72, 2, 19},             // 1972-02-29
      {68256000, 0, 0, 0, 1, 3, 72, 3, 19},              // 1972-03-01
      {946684799, 59, 59, 23, 31, 12, 99, 5, 19},        // 1999-12-31 Friday
      {946684800, 0, 0, 0, 1, 1, 0, 6, 20},              // 2000-01-01 Saturday
      {951782400, 0, 0, 0, 29, 2, 0, 2, 20},             // 2000-02-29 Tuesday
      {951868800, 0, 0, 0, 1, 3, 0, 3, 20},              // 2000-03-01
      {978307199, 59, 59, 23, 31, 12, 0, 7, 20},         // 2000-12-31, day 366, Sunday
      {kLastSecondOf2069, 59, 59, 23, 31, 12, 69, 2, 20},  // 2069-12-31 Tuesday
  };
  // clang-format on
  for (const auto& c : cases) {
    uint8_t cal[TIMECAL_BYTES];
    TimeConvertToCalendar(c.seconds, cal);
    // The order here must follow the TIMECAL_ byte indexes, because the loop below compares by
    // position.
    const uint8_t expected[TIMECAL_BYTES] = {c.second, c.minute, c.hour, c.day, c.month, c.year, c.weekday, c.century};
    for (int i = 0; i < TIMECAL_BYTES; ++i) EXPECT_EQ(cal[i], expected[i]) << c.seconds << " byte " << i;
  }
}

TEST(TimeUtilCalendar, FirstAndLastSecondOfEveryDayMatchCLibrary) {
  // 36525 days are 100 years of 365 days plus 25 leap days, 2000 included, so the last pass ends
  // exactly at kLastSecondOf2069.
  for (uint32_t day = 0; day < 36525; ++day) {
    ExpectMatchesCLibrary(day * 86400u);
    ExpectMatchesCLibrary(day * 86400u + 86399u);
    // A failed ASSERT leaves only the helper, so the loop has to stop itself or it would repeat
    // the failure for thousands of days.
    if (HasFatalFailure()) return;
  }
}

TEST(TimeUtilCalendar, ScatteredInstantsMatchCLibrary) {
  // The step is coprime to 86,400, so the instants spread over all times of
  // day as well as over the years.
  for (uint64_t s = 7; s <= kLastSecondOf2069; s += 337907u) {
    ExpectMatchesCLibrary(static_cast<uint32_t>(s));
    if (HasFatalFailure()) return;
  }
}

// Years 70 to 99 belong to the 1900s and 0 to 69 to the 2000s, which makes year 69 the latest and
// year 70 second 0. The last two lines lie 86400 s apart, so February 2000 has its 29th day.
TEST(TimeUtilCalendar, TwoDigitYearWindow) {
  EXPECT_EQ(TimeConvertToSeconds(69, 12, 31, 23, 59, 59), kLastSecondOf2069);
  EXPECT_EQ(TimeConvertToSeconds(70, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(TimeConvertToSeconds(99, 12, 31, 23, 59, 59), 946684799u);
  EXPECT_EQ(TimeConvertToSeconds(0, 1, 1, 0, 0, 0), 946684800u);
  EXPECT_EQ(TimeConvertToSeconds(0, 2, 29, 0, 0, 0), 951782400u);
  EXPECT_EQ(TimeConvertToSeconds(0, 3, 1, 0, 0, 0), 951868800u);
}

TEST(TimeUtilArithmetic, Differences) {
  struct Case {
    TimeStamp a, b;
    uint32_t diff_s;
    int32_t diff_ms, rounded_ms, diff_us;
  };
  // The seconds difference ignores the microseconds and wraps below zero, so 5 - 10 gives
  // 0xFFFFFFFB. The plain millisecond difference cuts the fraction before adding the seconds: in
  // the borrow row 1000 - 999 = 1, although only 300 us passed. The rounded one works from the
  // whole difference and rounds halves away from zero, so 500 us gives 1 and -500 us gives -1.
  const Case cases[] = {
      {{10, 1500}, {10, 0}, 0, 1, 2, 1500},
      {{10, 0}, {10, 1500}, 0, -1, -2, -1500},
      {{10, 499}, {10, 0}, 0, 0, 0, 499},
      {{10, 500}, {10, 0}, 0, 0, 1, 500},
      {{10, 0}, {10, 500}, 0, 0, -1, -500},
      {{11, 200}, {10, 999900}, 1, 1, 0, 300},  // borrow across a second
      {{5, 0}, {10, 0}, 0xFFFFFFFBu, -5000, -5000, -5000000},
      {{2000, 0}, {0, 0}, 2000, 2000000, 2000000, 2000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Time_Get_DiffS(&c.a, &c.b), c.diff_s);
    EXPECT_EQ(Time_Get_DiffMS(&c.a, &c.b), c.diff_ms) << c.a.seconds << "." << c.a.microseconds;
    EXPECT_EQ(TIMEUTIL_getRoundedDiffInMs(&c.a, &c.b), c.rounded_ms) << c.a.seconds << "." << c.a.microseconds;
    EXPECT_EQ(Time_Get_DiffUS(&c.a, &c.b), c.diff_us) << c.a.seconds << "." << c.a.microseconds;
  }
}

TEST(TimeUtilArithmetic, SubtractNormalises) {
  TimeStamp r{};
  const TimeStamp a{10, 200}, b{3, 500};
  // The microseconds would be negative, so one second is borrowed: 10 - 3 - 1 = 6 s and 1000200 -
  // 500 = 999700 us.
  Time_Subtract(&r, &a, &b);
  EXPECT_EQ(r.seconds, 6u);
  EXPECT_EQ(r.microseconds, 999700u);
  const TimeStamp c{10, 500}, d{3, 200};
  Time_Subtract(&r, &c, &d);
  EXPECT_EQ(r.seconds, 7u);
  EXPECT_EQ(r.microseconds, 300u);
}

TEST(TimeUtilArithmetic, AddOffsetCarriesBorrowsAndClamps) {
  struct Case {
    TimeStamp in;
    int32_t offset;
    TimeStamp out;
  };
  // The most negative offset is -2147.483648 s, so 5000.000001 s becomes 2852.516353 s. Landing
  // exactly on 0 is a valid result, while one microsecond less is clamped to the same value, so
  // the two cannot be told apart afterwards.
  const Case cases[] = {
      {{10, 999999}, 1, {11, 0}},
      {{10, 0}, -1, {9, 999999}},
      {{10, 0}, -1000000, {9, 0}},
      {{10, 500000}, 2500000, {13, 0}},
      {{10, 0}, -2500001, {7, 499999}},
      {{5000, 1}, std::numeric_limits<int32_t>::min(), {2852, 516353}},
      {{0, 500000}, -500000, {0, 0}},
      // Results before second 0 are clamped.
      {{0, 500000}, -500001, {0, 0}},
      {{1, 0}, -3000000, {0, 0}},
      {{2, 7}, std::numeric_limits<int32_t>::min(), {0, 0}},
  };
  for (const auto& c : cases) {
    TimeStamp t = c.in;
    Time_Add_OffsetUS(&t, c.offset);
    EXPECT_EQ(t.seconds, c.out.seconds) << c.in.seconds << "." << c.in.microseconds << " " << c.offset;
    EXPECT_EQ(t.microseconds, c.out.microseconds) << c.in.seconds << "." << c.in.microseconds << " " << c.offset;
  }
}

TEST(TimeUtilArithmetic, AverageAndByteDelay) {
  const int32_t pair[] = {1, 2};
  // The average is rounded, not truncated: 1.5 becomes 2, and so does 5 / 3. Two maximum values
  // need a sum wider than 32 bits, and a count of 0 yields 0 instead of dividing.
  EXPECT_EQ(Time_Calc_Ave(pair, 2), 2);
  const int32_t three[] = {1, 2, 2};
  EXPECT_EQ(Time_Calc_Ave(three, 3), 2);
  const int32_t big[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
  EXPECT_EQ(Time_Calc_Ave(big, 2), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Time_Calc_Ave(pair, 0), 0);

  // The quotient is truncated before it is multiplied by the second argument and a fixed 10, so
  // the result is 42900 and not the 42965 of an exact division. A first argument of 0 returns 0.
  EXPECT_EQ(Time_Calc_byte_delay(9600, 10), 429u * 10u * 10u);  // 4,124,672 / 9600 = 429
  EXPECT_EQ(Time_Calc_byte_delay(115200, 1), 35u * 10u);
  EXPECT_EQ(Time_Calc_byte_delay(0, 10), 0u);
}

TEST(TimeUtilConversion, MicrosecondCounts) {
  // The largest possible stamp must survive both ways, which requires the seconds to be widened to
  // 64 bits before the multiplication.
  EXPECT_EQ(TimeStampToSWClk(0xFFFFFFFFu, 999999), 4294967295ull * 1000000ull + 999999ull);
  TimeStamp t{};
  SWClkToTimeStamp(4294967295ull * 1000000ull + 999999ull, &t);
  EXPECT_EQ(t.seconds, 0xFFFFFFFFu);
  EXPECT_EQ(t.microseconds, 999999u);
}

TEST(TimeUtilConversion, TimeBaseTicks) {
  EXPECT_EQ(TimeStampToTMB(1, 500000), 4124672u + 2062336u);
  EXPECT_EQ(TimeStampToTMB(0, 1), 4u);  // 4.124672 truncated
  EXPECT_EQ(TimeStampToTMB(0xFFFFFFFFu, 999999), 4294967295ull * 4124672ull + 999999ull * 4124672ull / 1000000ull);

  const int64_t ticks[] = {0,
                           1,
                           -1,
                           5,
                           4124672,
                           -4124672,
                           4124672LL * 86400 * 365 * 100 + 12345,  // a century: past the naive overflow
                           -(4124672LL * 86400 * 365 * 100 + 12345),
                           std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()};
  for (int64_t k : ticks) {
    // Multiplying by 1000000 in 64 bits would overflow for the large values, so the reference is
    // computed in 128 bits. Division truncates toward zero, so both 1 and -1 tick give 0 us.
    const __int128 exact = static_cast<__int128>(k) * 1000000 / 4124672;
    EXPECT_EQ(TIMEUTIL_tmbTicksToMicroseconds(k), static_cast<int64_t>(exact)) << k;
  }
  EXPECT_EQ(TIMEUTIL_tmbTicksToMicroseconds(4124672), 1000000);
  EXPECT_EQ(TIMEUTIL_tmbTicksToMicroseconds(-4124672), -1000000);
}

// The clock settings are globals shared by the whole test program. Type 0 means no conversion, so
// clearing them afterwards keeps a local time setup from reaching later tests.
class TimeUtilLocal : public ::testing::Test {
 protected:
  void SetUp() override { Set(0, 0, 0, 0); }
  void TearDown() override { Set(0, 0, 0, 0); }
  static void Set(uint16_t type, int32_t tz, uint32_t dst_flag, int32_t dst) {
    AnyData_Set_UINT16(&CLK_TimeSyncType, type);
    AnyData_Set_INT32(&CLK_TZOffset, tz);
    AnyData_Set_Boolean(&CLK_DSTFlag, dst_flag);
    AnyData_Set_INT32(&CLK_DSTOffset, dst);
  }
  // The conversion changes its argument in place; taking it by value leaves the caller's instant
  // intact.
  static uint32_t ToLocal(uint32_t s) {
    Time_Convert_UTC_to_LOCAL_if_Necessary(&s);
    return s;
  }
  static uint32_t ToUtc(uint32_t s) {
    Time_Convert_LOCAL_to_UTC_if_Necessary(&s);
    return s;
  }
};

TEST_F(TimeUtilLocal, SwitchFollowsClockSettings) {
  const uint32_t utc = 1362898799;  // 2013-03-10 06:59:59 UTC
  struct Case {
    uint16_t type;
    int32_t tz;
    uint32_t dst_flag;
    int32_t dst;
    uint32_t local;
  };
  // clang-format off
  const Case cases[] = {
      {0, -18000, 1, 3600, utc},  // the clock keeps UTC: no change
      {1, -18000, 0, 3600, utc - 18000},
      {1, -18000, 1, 3600, utc - 14400},
      {1, 19800, 0, 3600, utc + 19800},
      {2, -18000, 1, 3600, utc},  // only type 1 is local time
  };
  // clang-format on
  for (const auto& c : cases) {
    // Both conversions read the globals, so the settings must be in place first and stay the same
    // for the way back.
    Set(c.type, c.tz, c.dst_flag, c.dst);
    EXPECT_EQ(ToLocal(utc), c.local) << c.type << " " << c.tz << " " << c.dst_flag;
    EXPECT_EQ(ToUtc(c.local), utc) << c.type << " " << c.tz << " " << c.dst_flag;
  }
}
