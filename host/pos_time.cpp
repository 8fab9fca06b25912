/*
 * Reads the host's clocks for the millisecond tick and for calendar time, and formats a calendar
 * time as text. The tick comes either from the steady clock or from a settable counter, and one
 * shared flag picks the source for both reading and sleeping. Calendar reads go through one helper
 * that breaks the time into UTC or local fields and counts those fields back into seconds.
 */
#include "host/pos_time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

const auto tick_origin = std::chrono::steady_clock::now();
// Relaxed order is enough here, since the flag and the counter guard no other data.
std::atomic<bool> fake_tick_on{false};
std::atomic<uint32_t> fake_tick{0};

// Days from 1970-01-01 to the given Gregorian date (month 1..12).
int64_t days_since_epoch(int64_t year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end. For 1970-01-01 this gives year
  // 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 + 135080 -
  // 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int fill_from_calendar(posTime* out, bool local) {
  if (out == nullptr) return POS_ERR_NOT_DONE;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm fields{};
  if (local) {
    localtime_r(&now.tv_sec, &fields);
  } else {
    gmtime_r(&now.tv_sec, &fields);
  }
  // Local fields are counted as if they were UTC, so at two hours ahead of UTC the result is 7200
  // larger than the UTC one.
  const int64_t days = days_since_epoch(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  const int64_t seconds = days * 86400 + fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
  // Cut to whole milliseconds: 123456789 ns is stored as 123000000.
  const int32_t milliseconds = static_cast<int32_t>(now.tv_nsec / 1000000);
  out->seconds = static_cast<int32_t>(seconds);
  out->nanoseconds = milliseconds * 1000000;
  return 0;
}

}  // namespace

uint32_t posTickCount() {
  if (fake_tick_on.load(std::memory_order_relaxed)) return fake_tick.load(std::memory_order_relaxed);
  const auto elapsed = std::chrono::steady_clock::now() - tick_origin;
  // The cast keeps the low 32 bits, so the tick returns to 0 after about 49.7 days; compare ticks
  // by unsigned difference.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void posTickSleep(uint32_t milliseconds) {
  if (fake_tick_on.load(std::memory_order_relaxed)) {
    POS_advance_fake_tick(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Switching leaves the counter as it is, so a fake tick goes on from its last value.
void POS_use_fake_tick(bool on) { fake_tick_on.store(on, std::memory_order_relaxed); }

void POS_advance_fake_tick(uint32_t milliseconds) { fake_tick.fetch_add(milliseconds, std::memory_order_relaxed); }

int posTimeGet(posTime* out) { return fill_from_calendar(out, false); }

int posTimeGetLocal(posTime* out) { return fill_from_calendar(out, true); }

int posTimeToString(const posTime* time, char* buffer) {
  if (time == nullptr || buffer == nullptr) return POS_ERR_NOT_DONE;
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Broken down as UTC, so a value from posTimeGetLocal prints as local time. 0 gives "Thu Jan 01
  // 00:00:00 1970" and a newline.
  const std::time_t seconds = time->seconds;
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  // Seconds of 32 bits give a four-digit year, so the text always takes 25
  // characters; format with room to spare and hand over at most that.
  char text[64];
  std::snprintf(text, sizeof text, "%3.3s %3.3s %2.2d %2.2d:%2.2d:%2.2d %4.4d\n", kWeekdays[fields.tm_wday],
                kMonths[fields.tm_mon], fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                fields.tm_year + 1900);
  const std::size_t length = std::min(std::strlen(text), POS_TIME_STRING_SIZE - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return 0;
}

int posTimeSet(const posTime*) { return POS_ERR_NOT_DONE; }
