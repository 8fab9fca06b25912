// What the calendar says about one minute: the season, the schedule type,
// the rate and whether a self-read is due (see tou_calendar.h). They read a
// block that TOU_is_the_tou_configuration_valid has accepted.
#include "modules/tou_calendar.h"

namespace {

// The dates of a list that fall in the date's year: its year group (when
// the year lies between the first and last year) and the perpetual group.
template <typename Date, typename Match>
bool any_date(const TouDateList<Date>& list, const TouFullDate& date, Match match) {
  auto scan = [&](const TouYearGroup& g) {
    // The sum is widened to 32 bits so start plus count cannot wrap, and the TOU_MAX_DATES bound
    // keeps the index inside the array. A group with count 0 matches nothing.
    for (uint32_t k = g.start; k < static_cast<uint32_t>(g.start) + g.count && k < TOU_MAX_DATES; ++k)
      if (match(list.dates[k])) return true;
    return false;
  };
  // Year groups are indexed by distance from the first year: with first_year 2014, a date in 2016
  // scans group 2. A miss here still goes on to the perpetual group.
  if (list.first_year != TOU_NO_YEAR && date.year >= list.first_year && date.year <= list.last_year &&
      static_cast<uint32_t>(date.year - list.first_year) < TOU_MAX_YEARS)
    if (scan(list.year_groups[date.year - list.first_year])) return true;
  return scan(list.perpetual);
}

// The year is not compared, because any_date only offers dates from the matching year's group or
// the perpetual one.
bool on_day(const TouDateList<TouMonthDay>& list, const TouFullDate& date) {
  return any_date(list, date, [&](const TouMonthDay& d) { return d.month == date.month && d.day == date.day; });
}

}  // namespace

uint16_t TOU_determine_active_season(const TouConfiguration& b, const TouFullDate& date) {
  // With no season ranges at all, season 0 applies all year.
  if (b.dated_season_count == 0 && b.perpetual_season_count == 0) return 0;
  // Dated ranges take precedence; a date that none of them contains falls through to the perpetual
  // ranges below.
  if (b.dated_season_count != 0 && date.year >= b.min_season_year && date.year <= b.max_season_year) {
    const uint32_t row = date.year - b.min_season_year;
    for (uint16_t k = 0; k < b.dated_season_count && row < TOU_MAX_YEARS; ++k) {
      const uint16_t s = b.dated_seasons[k];
      // The index skips the season's ranges that end before this year.
      const uint8_t first = b.year_index[row][s];
      if (first == TOU_NO_RANGE || first >= b.season_range_count[s]) continue;
      for (uint16_t r = first; r < b.season_range_count[s]; ++r) {
        const TouRange& range = b.season_ranges[s][r];
        // Ranges are chronological, so once one starts after the date the later ones cannot hold
        // it. The break ends this season's search only.
        if (TOU_is_full_date_less_than(date, range.start)) break;
        if (TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(date, range.start, range.end)) return s;
      }
    }
  }
  for (uint16_t k = 0; k < b.perpetual_season_count; ++k) {
    const uint16_t s = b.perpetual_seasons[k];
    const TouRange& range = b.perpetual_range[s];
    if (TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(date, range.start, range.end)) return s;
  }
  return TOU_NONE16;
}

// The order of the tests is the precedence: holiday, alternative 1, alternative 2, weekday,
// weekend. A weekday of 7 or more can still match by date.
uint16_t TOU_determine_active_schedule_type(const TouConfiguration& b, const TouFullDate& date, uint16_t weekday) {
  if (on_day(b.holidays, date)) return TOU_HOLIDAY;
  for (uint16_t a = 0; a < TOU_NUM_ALTERNATIVES; ++a) {
    const TouAlternative& alt = b.alternatives[a];
    if ((weekday < 7 && alt.days[weekday] != 0) || on_day(alt.dates, date))
      return static_cast<uint16_t>(TOU_ALTERNATIVE_1 + a);
  }
  if (weekday < 7 && b.weekdays[weekday] != 0) return TOU_WEEKDAY;
  if (weekday < 7 && b.weekends[weekday] != 0) return TOU_WEEKEND;
  return TOU_NO_SCHEDULE_TYPE;
}

uint8_t TOU_determine_active_rate(const TouConfiguration& b, uint16_t season, uint16_t schedule_type,
                                  const TouFullDate& date) {
  if (season >= TOU_NUM_SEASONS || schedule_type >= TOU_NUM_SCHEDULE_TYPES) return TOU_NO_RATE;
  const TouSchedule& s = b.schedules[season][schedule_type];
  int chosen = -1;
  for (uint16_t j = 0; j < s.count && j < TOU_MAX_SUB_SCHEDULES; ++j) {
    const TouFullDate& start = s.start[j];
    if (start.year == TOU_NO_YEAR) {
      // A missing start date is accepted for the first sub-schedule only.
      if (j != 0) return TOU_NO_RATE;
      chosen = 0;
    } else if (j == 0) {
      if (TOU_is_full_date_less_than(date, start)) return TOU_NO_RATE;
      chosen = 0;
    } else {
      // Before the second start date, the first sub-schedule stays chosen.
      if (TOU_is_full_date_less_than(date, start)) break;
      chosen = j;
    }
  }
  if (chosen < 0) return TOU_NO_RATE;
  uint16_t previous_start = 0;
  int previous_rate = -1;
  for (const TouRateEntry& e : s.entries[static_cast<std::size_t>(chosen)]) {
    // Each pass tests the interval that ends at this entry's start, so the answer is the previous
    // entry's rate. With A at 0, B at 420 and a last A at 1260, minute 600 returns B (1) on the
    // third pass, while minute 1300 reaches the last-entry test and returns A (0).
    if (previous_start <= date.minute && date.minute < e.start)
      return previous_rate < 0 ? 0 : static_cast<uint8_t>(previous_rate);
    if (e.kind == TOU_ENTRY_LAST) return e.rate;
    if (e.kind == TOU_ENTRY_NONE) return TOU_NO_RATE;
    previous_start = e.start;
    previous_rate = e.rate;
  }
  return TOU_NO_RATE;
}

int TOU_is_a_self_read_required(const TouConfiguration& b, const TouFullDate& date) {
  return any_date(b.self_reads, date,
                  [&](const TouSelfReadDate& d) {
                    if (d.month != date.month || d.day != date.day) return false;
                    // An entry without a time is due at minute 0 only. The result stays 1 for the
                    // whole matching minute, so repeated calls within it all report the read.
                    return d.minute == TOU_NO_TIME ? date.minute == 0 : d.minute == date.minute;
                  })
             ? 1
             : 0;
}
