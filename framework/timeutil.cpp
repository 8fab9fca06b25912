/*
 * Does arithmetic on time stamps and converts them to and from microsecond counts, ticks and
 * calendar fields. Sums and products that can outgrow 32 bits are formed in 64 bits and narrowed
 * on return, so callers must keep results within the return type. The difference functions share
 * two helpers, one for the seconds and one for the microseconds. The UTC and local converters
 * share one adjustment read from the clock settings; the rest depends on its arguments alone.
 */
#include "framework/timeutil.h"

#include "framework/clk_time_settings.h"

namespace {

constexpr uint32_t kSecondsPerFourYears = 126230400;  // 1461 days
constexpr uint32_t kHoursPerFourYears = 35064;
constexpr uint32_t kSecondsPerWeek = 604800;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr int64_t kUsPerSecond = TIMEUTIL_US_PER_SECOND;

// Differences are taken in 64 bits and brought back to 32 bits modulo 2^32,
// which is the result the 32-bit arithmetic of these operations defines.
int64_t timeutil_seconds_diff(const TimeStamp* a, const TimeStamp* b) {
  // Seconds 5 and 7 give 4294967294 unsigned, which the cast turns into -2. The sign is right only
  // while the two times lie less than 2^31 seconds apart.
  return static_cast<int32_t>(a->seconds - b->seconds);
}

int64_t timeutil_us_diff(const TimeStamp* a, const TimeStamp* b) {
  return static_cast<int64_t>(a->microseconds) - static_cast<int64_t>(b->microseconds);
}

// 1900 is a multiple of 4, so counting from it keeps the remainder: 124 stands for 2024 and 124 %
// 4 is 0.
bool timeutil_is_leap(uint32_t years_since_1900) { return years_since_1900 % 4 == 0; }

// Signed time-zone and daylight-saving adjustment of the clock settings, or
// 0 when the clock keeps UTC.
int64_t timeutil_local_adjustment() {
  if (CLK_get_TimeSyncType() != 1) return 0;
  int64_t adjust = CLK_get_TZOffset();
  if (CLK_get_DSTFlag() != 0) adjust += CLK_get_DSTOffset();
  return adjust;
}

}  // namespace

uint32_t TimeGetSecs(const TimeStamp* t) { return t->seconds; }

uint32_t TimeGetUsecs(const TimeStamp* t) { return t->microseconds; }

void Time_Copy(const TimeStamp* source, TimeStamp* destination) {
  destination->seconds = source->seconds;
  destination->microseconds = source->microseconds;
}

uint32_t Time_Get_DiffS(const TimeStamp* a, const TimeStamp* b) { return a->seconds - b->seconds; }

// Only the microsecond part is truncated, not the whole difference: 2 s 100 us less 1 s 200 us
// gives 1000 + 0 ms.
int32_t Time_Get_DiffMS(const TimeStamp* a, const TimeStamp* b) {
  // C++ integer division truncates toward zero.
  return static_cast<int32_t>(timeutil_seconds_diff(a, b) * 1000 + timeutil_us_diff(a, b) / 1000);
}

int32_t TIMEUTIL_getRoundedDiffInMs(const TimeStamp* a, const TimeStamp* b) {
  int64_t us = timeutil_us_diff(a, b);
  // Division truncates toward zero, so the half is added with the sign of the value: 1500 us
  // becomes 2 ms and -1500 us becomes -2 ms.
  us += (us >= 0) ? 500 : -500;
  return static_cast<int32_t>(timeutil_seconds_diff(a, b) * 1000 + us / 1000);
}

// The result fits 32 bits only for gaps up to about 2147 seconds, so use it for short intervals.
int32_t Time_Get_DiffUS(const TimeStamp* a, const TimeStamp* b) {
  return static_cast<int32_t>(timeutil_seconds_diff(a, b) * kUsPerSecond + timeutil_us_diff(a, b));
}

void Time_Subtract(TimeStamp* result, const TimeStamp* a, const TimeStamp* b) {
  // Both parts are computed before the result is written, so it may be the same object as either
  // operand. For 5 s 200 us less 3 s 700 us, -500 us borrows a second and gives 1 s 999500 us.
  uint32_t seconds = a->seconds - b->seconds;
  int64_t us = timeutil_us_diff(a, b);
  if (us < 0) {
    us += kUsPerSecond;
    seconds -= 1;
  } else if (us >= kUsPerSecond) {
    us -= kUsPerSecond;
    seconds += 1;
  }
  result->seconds = seconds;
  result->microseconds = static_cast<uint32_t>(us);
}

void Time_Add_OffsetUS(TimeStamp* t, int32_t offset_us) {
  int64_t sum = static_cast<int64_t>(t->microseconds) + offset_us;
  if (sum >= 0) {
    t->seconds += static_cast<uint32_t>(sum / kUsPerSecond);
    t->microseconds = static_cast<uint32_t>(sum % kUsPerSecond);
    return;
  }
  // Borrow as many whole seconds as the negative sum needs.
  int64_t borrow = (-sum + kUsPerSecond - 1) / kUsPerSecond;
  // A time that would fall before zero is held at zero instead of wrapping to a far future one.
  if (borrow > t->seconds) {
    t->seconds = 0;
    t->microseconds = 0;
    return;
  }
  // From 10 s 300 us, an offset of -1500000 gives the sum -1499700, borrows 2 seconds and leaves 8
  // s 500300 us.
  t->seconds -= static_cast<uint32_t>(borrow);
  t->microseconds = static_cast<uint32_t>(sum + borrow * kUsPerSecond);
}

int32_t Time_Calc_Ave(const int32_t* values, uint32_t count) {
  if (count == 0) return 0;
  int64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += values[i];
  const int64_t n = count;
  // Adding half the count rounds a non-negative average to the nearest integer: 3 and 4 give (7 +
  // 1) / 2 = 4.
  return static_cast<int32_t>((sum + n / 2) / n);
}

uint64_t Time_Calc_byte_delay(uint32_t baud, uint32_t bytes) {
  if (baud == 0) return 0;
  // Ten bit times are counted per byte. Ticks per bit are rounded down first, so a baud rate above
  // the tick rate gives 0.
  return static_cast<uint64_t>(TMB_TICKS_PER_SECOND / baud) * 10u * bytes;
}

uint64_t TimeStampToSWClk(uint32_t seconds, uint32_t microseconds) {
  return static_cast<uint64_t>(seconds) * TIMEUTIL_US_PER_SECOND + microseconds;
}

void SWClkToTimeStamp(uint64_t microsecond_count, TimeStamp* out) {
  out->seconds = static_cast<uint32_t>(microsecond_count / TIMEUTIL_US_PER_SECOND);
  out->microseconds = static_cast<uint32_t>(microsecond_count % TIMEUTIL_US_PER_SECOND);
}

uint64_t TimeStampToTMB(uint32_t seconds, uint32_t microseconds) {
  // Multiplying before dividing keeps the sub-second ticks; any fraction of a tick is cut off.
  return static_cast<uint64_t>(seconds) * TMB_TICKS_PER_SECOND +
         static_cast<uint64_t>(microseconds) * TMB_TICKS_PER_SECOND / TIMEUTIL_US_PER_SECOND;
}

int64_t TIMEUTIL_tmbTicksToMicroseconds(int64_t ticks) {
  // ticks x 1,000,000 would overflow beyond about 26 days of ticks; split
  // into whole seconds and the ticks left over. Both parts truncate toward
  // zero and carry the sign of `ticks`, so the sum equals the truncated
  // quotient of the full product.
  const int64_t per_second = TMB_TICKS_PER_SECOND;
  const int64_t whole = ticks / per_second;
  const int64_t rest = ticks % per_second;
  return whole * kUsPerSecond + rest * kUsPerSecond / per_second;
}

void TimeConvertToCalendar(uint32_t seconds, uint8_t calendar[TIMECAL_BYTES]) {
  // Whole four-year blocks are skipped first. Four consecutive years hold one leap year here,
  // 35064 hours in all, so the loop below advances at most three years.
  uint32_t year = 70 + 4 * (seconds / kSecondsPerFourYears);  // years since 1900
  uint32_t hours = (seconds / 3600) % kHoursPerFourYears;
  for (;;) {
    const uint32_t year_hours = timeutil_is_leap(year) ? 8784 : 8760;
    if (hours < year_hours) break;
    hours -= year_hours;
    ++year;
  }

  const uint32_t hour = hours % 24;
  const uint32_t day_of_year = hours / 24;  // 0-based
  const bool leap = timeutil_is_leap(year);
  uint32_t month;
  uint32_t day;
  // January and February's first 28 days fill 0 to 58, so 59 is February 29. Later days of a leap
  // year are moved back by one to fit the common-year month table.
  if (leap && day_of_year == 59) {
    month = 2;
    day = 29;
  } else {
    day = (!leap || day_of_year < 60) ? day_of_year + 1 : day_of_year;
    uint32_t m = 0;
    while (m < Days.size() - 1 && day > Days[m]) {
      day -= Days[m];
      ++m;
    }
    month = m + 1;
  }

  // January 1, 1970 was a Thursday, hence the 3.
  const uint32_t weekday = ((seconds % kSecondsPerWeek) / kSecondsPerDay + 3) % 7;  // 0 = Monday

  calendar[TIMECAL_SECOND] = static_cast<uint8_t>(seconds % 60);
  calendar[TIMECAL_MINUTE] = static_cast<uint8_t>((seconds / 60) % 60);
  calendar[TIMECAL_HOUR] = static_cast<uint8_t>(hour);
  calendar[TIMECAL_DAY] = static_cast<uint8_t>(day);
  calendar[TIMECAL_MONTH] = static_cast<uint8_t>(month);
  calendar[TIMECAL_YEAR] = static_cast<uint8_t>(year % 100);
  calendar[TIMECAL_WEEKDAY] = static_cast<uint8_t>(weekday + 1);
  calendar[TIMECAL_CENTURY] = static_cast<uint8_t>(year / 100 + 19);
}

uint32_t TimeConvertToSeconds(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
  const int64_t y = (year < 70) ? year + 100 : year;  // years since 1900
  const bool leap = y % 4 == 0;
  // March 1 gives 91 - 2 + 1 - 30 = 60. The next step makes it 0-based, 59, but a leap year keeps
  // 60 because February 29 comes before it.
  int64_t day_of_year = (275 * month) / 9 - 2 * ((month + 9) / 12) + day - 30;  // 1-based, common year
  if (!leap || month <= 2) day_of_year -= 1;
  // Years of 365.25 days in hundredths, set so that 1970 gives 0: y = 71 gives 365, 72 gives 730
  // and 73 gives 1096.
  const int64_t days_before_year = (y * 36525 - 2556710) / 100;
  const int64_t total = (days_before_year + day_of_year) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return static_cast<uint32_t>(total);
}

// Changes the value in place, so a second call shifts it again.
void Time_Convert_UTC_to_LOCAL_if_Necessary(uint32_t* seconds) {
  *seconds = static_cast<uint32_t>(*seconds + timeutil_local_adjustment());
}

// Subtracts the same adjustment, undoing the function above as long as the clock settings have not
// changed in between.
void Time_Convert_LOCAL_to_UTC_if_Necessary(uint32_t* seconds) {
  *seconds = static_cast<uint32_t>(*seconds - timeutil_local_adjustment());
}
