// The TIME_ operations: seconds since 1970 to and from the word-form
// calendar record (24-hour or 12-hour), and ISO 8601 date-time text.
//
// Include this header as "framework/time.h".
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/timestamp.h"

// Month lengths of a common year; February 29 is handled apart.
inline constexpr std::array<uint16_t, 12> TIME_Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Word-form calendar record.
struct TIME_CalendarRecord {
  uint16_t century;  // 19 or 20
  uint16_t year;     // four digits
  uint16_t month;    // 1-12
  uint16_t day;      // 1-31
  uint16_t weekday;  // 0 = Monday ... 6 = Sunday
  uint16_t hour;     // 0-23, or 1-12 in the 12-hour form
  uint16_t minute;
  uint16_t second;
  uint32_t pm;  // 1 for afternoon hours in the 12-hour form, else 0
};

// Fills the record from seconds since 1970; a 24-hour flag of 0 gives the
// 12-hour form (00:30 is 12:30 with pm 0, 12:30 is 12:30 with pm 1).
void TIME_Convert_From_Seconds_To_Calendar(uint32_t seconds, TIME_CalendarRecord* out, int hour24);
// As TimeConvertToSeconds: a two-digit year below 70 means 2000 + year.
uint32_t TIME_Convert_From_Calendar_To_Seconds(uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                                               uint8_t second);

// The ISO 8601 writers refuse buffers of this many bytes or fewer.
inline constexpr size_t TIME_ISO8601_MAX_REFUSED_LENGTH = 30;

// Writes the time stamp (UTC) as ISO 8601 text: form 0 ends in "Z", form 1
// in "+00:00"; any other form writes nothing. The seconds are written with
// three decimals of the truncated milliseconds. Returns 0 and writes nothing
// when the buffer is 30 bytes or shorter, else 1.
int TIME_Format_UTC_DateTime_As_ISO8601_String(char* buffer, size_t length, const TimeStamp* t, int form);

// `offset_seconds` is the local time's offset east of UTC (local = UTC +
// offset). Form 0 takes the time stamp as local time and writes the UTC
// time (seconds - offset) ending in "Z"; form 1 writes the time stamp's own
// date and time followed by "+hh:mm" for a zero or positive offset or
// "-hh:mm" for a negative one. Other forms write nothing. Buffer rule and
// result as for the UTC writer.
int TIME_Format_Local_DateTime_As_ISO8601_String(char* buffer, size_t length, const TimeStamp* t,
                                                 int32_t offset_seconds, int form);
