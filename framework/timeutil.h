// Time utilities: arithmetic on time stamps, conversions between time
// stamps, microsecond counts and time-base ticks, the byte-form calendar and
// the switch between UTC and the meter's local time.
//
// All operations are stateless, allocation-free and lock-free. A time
// stamp's microseconds are taken to be below 1,000,000 on input.
#pragma once
#include <array>
#include <cstdint>

#include "host/timestamp.h"

// The processor time base counts this many ticks per second
// (4.124672 ticks per microsecond).
inline constexpr uint32_t TMB_TICKS_PER_SECOND = 4124672;
inline constexpr uint32_t TIMEUTIL_US_PER_SECOND = 1000000;

// Month lengths of a common year; February 29 is handled apart.
inline constexpr std::array<uint16_t, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Calendar bytes filled by TimeConvertToCalendar, in this order.
enum TimeCalendarByte : int {
  TIMECAL_SECOND = 0,   // 0-59
  TIMECAL_MINUTE = 1,   // 0-59
  TIMECAL_HOUR = 2,     // 0-23
  TIMECAL_DAY = 3,      // 1-31
  TIMECAL_MONTH = 4,    // 1-12
  TIMECAL_YEAR = 5,     // year modulo 100
  TIMECAL_WEEKDAY = 6,  // 1 = Monday ... 7 = Sunday
  TIMECAL_CENTURY = 7,  // 19 or 20
  TIMECAL_BYTES = 8
};

// --- Time stamp arithmetic (every difference is a minus b) ---------------

uint32_t TimeGetSecs(const TimeStamp* t);
uint32_t TimeGetUsecs(const TimeStamp* t);
void Time_Copy(const TimeStamp* source, TimeStamp* destination);

// a.seconds - b.seconds in unsigned 32-bit arithmetic.
uint32_t Time_Get_DiffS(const TimeStamp* a, const TimeStamp* b);
// Difference in milliseconds; the microsecond part is truncated toward zero.
int32_t Time_Get_DiffMS(const TimeStamp* a, const TimeStamp* b);
// Difference in milliseconds; the microsecond part is rounded half away
// from zero.
int32_t TIMEUTIL_getRoundedDiffInMs(const TimeStamp* a, const TimeStamp* b);
// Difference in microseconds; exact only below about 2,147 s.
int32_t Time_Get_DiffUS(const TimeStamp* a, const TimeStamp* b);
// result = a - b, normalised (microseconds 0 to 999,999).
void Time_Subtract(TimeStamp* result, const TimeStamp* a, const TimeStamp* b);
// Adds a signed microsecond offset and normalises. A result that would lie
// before second 0 becomes {0, 0}.
void Time_Add_OffsetUS(TimeStamp* t, int32_t offset_us);
// Rounded mean (sum + count / 2) / count; 0 for a count of 0.
int32_t Time_Calc_Ave(const int32_t* values, uint32_t count);
// Time-base ticks needed to send `bytes` 10-bit characters at `baud`;
// 0 for a baud rate of 0.
uint64_t Time_Calc_byte_delay(uint32_t baud, uint32_t bytes);

// --- Conversions -----------------------------------------------------------

// seconds x 1,000,000 + microseconds.
uint64_t TimeStampToSWClk(uint32_t seconds, uint32_t microseconds);
void SWClkToTimeStamp(uint64_t microsecond_count, TimeStamp* out);
// Time-base ticks of a time stamp.
uint64_t TimeStampToTMB(uint32_t seconds, uint32_t microseconds);
// ticks x 1,000,000 / 4,124,672, truncated toward zero, over the whole
// signed 64-bit range.
int64_t TIMEUTIL_tmbTicksToMicroseconds(int64_t ticks);

// Seconds since 1970 to the eight calendar bytes (see TimeCalendarByte).
// Leap years are every fourth year, so results are right through
// February 2100.
void TimeConvertToCalendar(uint32_t seconds, uint8_t calendar[TIMECAL_BYTES]);
// Calendar fields to seconds since 1970. A two-digit year below 70 means
// 2000 + year, otherwise 1900 + year. No field is validated.
uint32_t TimeConvertToSeconds(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);

// When the clock keeps local time (time sync type 1) these add (or take
// away) the time-zone offset and, while daylight saving is on, the
// daylight-saving offset. Otherwise they leave the seconds as they are.
void Time_Convert_UTC_to_LOCAL_if_Necessary(uint32_t* seconds);
void Time_Convert_LOCAL_to_UTC_if_Necessary(uint32_t* seconds);
