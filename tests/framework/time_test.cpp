/*
 * Checks the conversion of seconds since 1970 into a calendar record and back, and the ISO 8601
 * text made from a stamp of seconds and microseconds. Known instants pin down the field
 * conventions, and a sweep up to the end of 2069 compares the record with gmtime_r. The text tests
 * fill their buffer with 'x' beforehand, so that what the formatter wrote can be told from what it
 * left alone.
 */
#include "framework/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

TIME_CalendarRecord Convert(uint32_t seconds, int hour24) {
  TIME_CalendarRecord c{};
  TIME_Convert_From_Seconds_To_Calendar(seconds, &c, hour24);
  return c;
}

std::string Utc(const TimeStamp& t, int form) {
  char buf[64];
  // The fill leaves no stray zero byte, so the returned string ends in the right place only if the
  // formatter wrote its own terminator.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(TIME_Format_UTC_DateTime_As_ISO8601_String(buf, 31, &t, form), 1);
  return buf;
}

std::string Local(const TimeStamp& t, int32_t offset, int form) {
  char buf[64];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(TIME_Format_Local_DateTime_As_ISO8601_String(buf, 31, &t, offset, form), 1);
  return buf;
}

}  // namespace

TEST(TimeCalendar, WordFormOfKnownInstants) {
  const TIME_CalendarRecord epoch = Convert(0, 1);
  EXPECT_EQ(epoch.century, 19);
  EXPECT_EQ(epoch.year, 1970);
  EXPECT_EQ(epoch.month, 1);
  EXPECT_EQ(epoch.day, 1);
  EXPECT_EQ(epoch.weekday, 3);  // Thursday, 0 = Monday
  EXPECT_EQ(epoch.hour, 0);
  EXPECT_EQ(epoch.minute, 0);
  EXPECT_EQ(epoch.second, 0);
  EXPECT_EQ(epoch.pm, 0u);

  const TIME_CalendarRecord leap = Convert(951782400, 1);  // 2000-02-29
  EXPECT_EQ(leap.century, 20);
  EXPECT_EQ(leap.year, 2000);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.weekday, 1);  // Tuesday
  const TIME_CalendarRecord next = Convert(951782400 + 86400, 1);
  EXPECT_EQ(next.month, 3);
  EXPECT_EQ(next.day, 1);
}

TEST(TimeCalendar, WordFormMatchesCLibrary) {
  // The step is about 14.3 days, so the time of day shifts from one sample to the next. The sweep
  // ends with 2069 because the two-digit year 70 means 1970 on the way back.
  for (uint64_t s = 11; s <= 3155759999u; s += 1234577u) {
    const TIME_CalendarRecord c = Convert(static_cast<uint32_t>(s), 1);
    const time_t t = static_cast<time_t>(s);
    struct tm tm {};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    ASSERT_EQ(c.year, tm.tm_year + 1900) << s;
    ASSERT_EQ(c.century, (tm.tm_year + 1900) / 100) << s;
    ASSERT_EQ(c.month, tm.tm_mon + 1) << s;
    ASSERT_EQ(c.day, tm.tm_mday) << s;
    // tm_wday starts at Sunday and the record at Monday: Sunday gives (0 + 6) % 7 = 6, Monday (1 +
    // 6) % 7 = 0.
    ASSERT_EQ(c.weekday, (tm.tm_wday + 6) % 7) << s;
    ASSERT_EQ(c.hour, tm.tm_hour) << s;
    ASSERT_EQ(c.minute, tm.tm_min) << s;
    ASSERT_EQ(c.second, tm.tm_sec) << s;
    ASSERT_EQ(TIME_Convert_From_Calendar_To_Seconds(static_cast<uint8_t>(tm.tm_year % 100),
                                                    static_cast<uint8_t>(tm.tm_mon + 1),
                                                    static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_hour),
                                                    static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_sec)),
              static_cast<uint32_t>(s));
  }
}

// Midnight and noon both read 12 and differ only in pm. The 24-hour form leaves pm at 0 even in
// the afternoon, so pm has meaning only in the 12-hour form.
TEST(TimeCalendar, TwelveHourForm) {
  struct Case {
    uint32_t seconds_of_day;
    uint16_t hour12;
    uint32_t pm;
  };
  const Case cases[] = {
      {0 * 3600 + 30 * 60, 12, 0},  // 00:30
      {1 * 3600, 1, 0},
      {11 * 3600 + 59 * 60, 11, 0},
      {12 * 3600 + 30 * 60, 12, 1},  // 12:30
      {13 * 3600, 1, 1},
      {23 * 3600 + 59 * 60, 11, 1},
  };
  for (const auto& c : cases) {
    const TIME_CalendarRecord twelve = Convert(86400 * 3 + c.seconds_of_day, 0);
    EXPECT_EQ(twelve.hour, c.hour12) << c.seconds_of_day;
    EXPECT_EQ(twelve.pm, c.pm) << c.seconds_of_day;
    EXPECT_EQ(twelve.minute, (c.seconds_of_day / 60) % 60);
    const TIME_CalendarRecord full = Convert(86400 * 3 + c.seconds_of_day, 1);
    EXPECT_EQ(full.hour, c.seconds_of_day / 3600);
    EXPECT_EQ(full.pm, 0u);
  }
}

TEST(TimeIso8601, RefusesShortBuffers) {
  char buf[31];
  std::memset(buf, 'x', sizeof buf);
  const TimeStamp t{0, 250000};
  // The minimum of 31 bytes does not depend on the form: this text would fit in 25 with its
  // terminator, yet 30 is refused. A refusal leaves the buffer untouched.
  EXPECT_EQ(TIME_Format_UTC_DateTime_As_ISO8601_String(buf, 30, &t, 0), 0);
  EXPECT_EQ(TIME_Format_Local_DateTime_As_ISO8601_String(buf, 30, &t, 3600, 1), 0);
  EXPECT_EQ(TIME_Format_UTC_DateTime_As_ISO8601_String(buf, 0, &t, 0), 0);
  for (char ch : buf) EXPECT_EQ(ch, 'x');

  EXPECT_EQ(TIME_Format_UTC_DateTime_As_ISO8601_String(buf, sizeof buf, &t, 0), 1);
  EXPECT_STREQ(buf, "1970-01-01T00:00:00.250Z");
}

TEST(TimeIso8601, UtcForms) {
  EXPECT_EQ(Utc({0, 250000}, 1), "1970-01-01T00:00:00.250+00:00");
  EXPECT_EQ(Utc({951868799, 999999}, 0), "2000-02-29T23:59:59.999Z");
  // 59.9996 s is still second 59: the milliseconds are truncated, never
  // rounded up into "60.000".
  EXPECT_EQ(Utc({59, 999600}, 0), "1970-01-01T00:00:59.999Z");
  EXPECT_EQ(Utc({3155759999u, 999999}, 1), "2069-12-31T23:59:59.999+00:00");
  EXPECT_EQ(Utc({1, 1000}, 0), "1970-01-01T00:00:01.001Z");
}

TEST(TimeIso8601, OtherFormsWriteNothing) {
  char buf[40];
  std::memset(buf, 'x', sizeof buf);
  const TimeStamp t{0, 0};
  // An unknown form still answers 1, so a caller cannot take that answer as proof that the buffer
  // holds a string.
  EXPECT_EQ(TIME_Format_UTC_DateTime_As_ISO8601_String(buf, sizeof buf, &t, 2), 1);
  EXPECT_EQ(TIME_Format_Local_DateTime_As_ISO8601_String(buf, sizeof buf, &t, 0, -1), 1);
  for (char ch : buf) EXPECT_EQ(ch, 'x');
}

TEST(TimeIso8601, LocalFormsShareOneOffsetConvention) {
  // The offset is east of UTC: local = UTC + offset.
  EXPECT_EQ(Local({3600, 500000}, 3600, 0), "1970-01-01T00:00:00.500Z");
  // The stamp passed in is already local time. Form 1 prints it unchanged and appends the offset,
  // while form 0 subtracts the offset to reach UTC: 86400 + 19800 = 106200 s, which is 05:30 on
  // January 2.
  EXPECT_EQ(Local({3600, 500000}, 3600, 1), "1970-01-01T01:00:00.500+01:00");
  EXPECT_EQ(Local({86400, 0}, -19800, 0), "1970-01-02T05:30:00.000Z");
  EXPECT_EQ(Local({86400, 0}, -19800, 1), "1970-01-02T00:00:00.000-05:30");
  EXPECT_EQ(Local({86400, 0}, 0, 1), "1970-01-02T00:00:00.000+00:00");
  EXPECT_EQ(Local({59, 999600}, 0, 1), "1970-01-01T00:00:59.999+00:00");
}
