/*
 * Turns seconds since 1970 into word-form calendar records and time stamps into ISO 8601 text.
 * Both public formatters check the buffer length and choose the suffix, then hand over to one
 * shared writer, which takes its date fields from the 24-hour calendar conversion. The calendar
 * arithmetic itself is left to the timeutil functions, and no state is kept between calls.
 */
#include "framework/time.h"

#include <cstdio>

#include "framework/timeutil.h"

namespace {

// Date, time and seconds-with-milliseconds of an ISO 8601 text. The
// milliseconds are truncated from the microseconds, so 59.9996 s reads
// 59.999 and never rounds up into a 60th second.
int time_write_iso(char* buffer, size_t length, uint32_t seconds, uint32_t microseconds, const char* suffix) {
  TIME_CalendarRecord c{};
  TIME_Convert_From_Seconds_To_Calendar(seconds, &c, 1);
  std::snprintf(buffer, length, "%04u-%02u-%02uT%02u:%02u:%02u.%03u%s", static_cast<unsigned>(c.year),
                static_cast<unsigned>(c.month), static_cast<unsigned>(c.day), static_cast<unsigned>(c.hour),
                static_cast<unsigned>(c.minute), static_cast<unsigned>(c.second),
                static_cast<unsigned>(microseconds / 1000), suffix);
  return 1;
}

}  // namespace

void TIME_Convert_From_Seconds_To_Calendar(uint32_t seconds, TIME_CalendarRecord* out, int hour24) {
  uint8_t cal[TIMECAL_BYTES];
  TimeConvertToCalendar(seconds, cal);
  out->century = cal[TIMECAL_CENTURY];
  // Century 20 and year 24 make 2024.
  out->year = static_cast<uint16_t>(cal[TIMECAL_CENTURY] * 100 + cal[TIMECAL_YEAR]);
  out->month = cal[TIMECAL_MONTH];
  out->day = cal[TIMECAL_DAY];
  // The byte calendar counts weekdays from 1, the record from 0.
  out->weekday = static_cast<uint16_t>(cal[TIMECAL_WEEKDAY] - 1);
  out->hour = cal[TIMECAL_HOUR];
  out->minute = cal[TIMECAL_MINUTE];
  out->second = cal[TIMECAL_SECOND];
  out->pm = 0;
  if (hour24 == 0) {
    // The afternoon test must come before the hour is reduced: 13 becomes 1 with pm set, while
    // noon stays 12.
    if (out->hour >= 12) out->pm = 1;
    if (out->hour >= 13) {
      out->hour = static_cast<uint16_t>(out->hour - 12);
    } else if (out->hour == 0) {
      out->hour = 12;
    }
  }
}

uint32_t TIME_Convert_From_Calendar_To_Seconds(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                               uint8_t second) {
  return TimeConvertToSeconds(year, month, day, hour, minute, second);
}

int TIME_Format_UTC_DateTime_As_ISO8601_String(char* buffer, size_t length, const TimeStamp* t, int form) {
  // Date and time take 23 characters and "+hh:mm" six more; with the NUL that is 30 bytes, so an
  // accepted buffer holds the usual text whole.
  if (length <= TIME_ISO8601_MAX_REFUSED_LENGTH) return 0;
  switch (form) {
    case 0: return time_write_iso(buffer, length, t->seconds, t->microseconds, "Z");
    case 1: return time_write_iso(buffer, length, t->seconds, t->microseconds, "+00:00");
    default: return 1;
  }
}

int TIME_Format_Local_DateTime_As_ISO8601_String(char* buffer, size_t length, const TimeStamp* t,
                                                 int32_t offset_seconds, int form) {
  if (length <= TIME_ISO8601_MAX_REFUSED_LENGTH) return 0;
  switch (form) {
    case 0:
      // The unsigned subtraction works modulo 2^32, so a negative offset correctly adds: -3600
      // moves the time one hour forward.
      return time_write_iso(buffer, length, t->seconds - static_cast<uint32_t>(offset_seconds), t->microseconds, "Z");
    case 1: {
      // Widened before negating, since the lowest 32-bit value has no positive counterpart. An
      // offset of -12600 gives 3 hours and 1800 s left over, written "-03:30"; odd seconds are
      // dropped.
      const int64_t magnitude = offset_seconds < 0 ? -static_cast<int64_t>(offset_seconds) : offset_seconds;
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%c%02u:%02u", offset_seconds < 0 ? '-' : '+',
                    static_cast<unsigned>(magnitude / 3600), static_cast<unsigned>((magnitude % 3600) / 60));
      return time_write_iso(buffer, length, t->seconds, t->microseconds, suffix);
    }
    default: return 1;
  }
}
