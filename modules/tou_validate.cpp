// Whether the 30 calendar texts of a Time Of Use instance fit together, and
// the derived season data the season look-up uses (see tou_calendar.h).
#include <algorithm>

#include "modules/tou_calendar.h"

namespace {

// Membership is one number per weekday slot and zero means the day is not in the set, so a set
// with all slots zero counts as not programmed.
bool empty(const TouDaySet& days) {
  return std::all_of(days.begin(), days.end(), [](uint32_t d) { return d == 0; });
}

// The perpetual ranges of the listed seasons follow each other without gap
// or overlap round the whole year.
const char* check_perpetual_chain(const TouConfiguration& b) {
  // Needs at least one listed season, because element 0 of the list is read straight away. The
  // caller tests the count first.
  const uint16_t count = b.perpetual_season_count;
  // Indexed by position in perpetual_seasons, not by season number. Position 0 is the fixed
  // starting point of the chain.
  std::array<bool, TOU_NUM_SEASONS> used{};
  const uint16_t first = b.perpetual_seasons[0];
  used[0] = true;
  const TouFullDate s0 = b.perpetual_range[first].start;
  TouFullDate end = b.perpetual_range[first].end;
  bool found = true;
  // Each pass appends the one season that starts right after the current end, so count - 1 passes
  // place them all. With three seasons that is two passes; with one season the loop does not run.
  // A pass without a match ends the search.
  for (uint16_t pass = 1; pass < count && found; ++pass) {
    const TouFullDate next = TOU_determine_the_next_full_date(end);
    found = false;
    for (uint16_t k = 1; k < count; ++k) {
      const uint16_t s = b.perpetual_seasons[k];
      if (used[k] || !TOU_is_full_date_equal_to(b.perpetual_range[s].start, next)) continue;
      // The circle is already closed here, yet an unplaced season starts on the same date as the
      // first one, so the two overlap.
      if (TOU_is_full_date_equal_to(next, s0)) return TOU_Perpetual_Gaps_Exception;
      used[k] = true;
      end = b.perpetual_range[s].end;
      found = true;
      break;
    }
  }
  // A season the chain never reached starts neither right after another one nor at the closing
  // point, which shows up as an unused position.
  for (uint16_t k = 0; k < count; ++k)
    if (!used[k]) return TOU_Perpetual_Gaps_Exception;
  // All seasons are placed now, and the last end must lead back to the first start. A single
  // season must therefore be followed by itself.
  if (!TOU_is_full_date_equal_to(TOU_determine_the_next_full_date(end), s0)) return TOU_Perpetual_Not_A_Year_Exception;
  return nullptr;
}

// Range k of season s enters the year index for the years it touches.
void enter_range(TouConfiguration& b, uint16_t s, uint16_t k, uint16_t* last_year) {
  const TouRange& r = b.season_ranges[s][k];
  for (uint32_t y = r.start.year; y <= r.end.year; ++y) {
    // Row 0 of the index is the earliest year of all dated ranges, so min_season_year has to be
    // stored before any range is entered.
    const uint32_t row = y - b.min_season_year;
    if (row >= TOU_MAX_YEARS) break;
    uint8_t& entry = b.year_index[row][s];
    // The first range to touch a year keeps the entry, so the index gives the lowest range number
    // from which a look-up can start. With row 0 as 2020, range 1 from late 2021 into 2022 fills
    // rows 1 and 2, and range 2 in late 2022 leaves row 2 at 1.
    if (entry == TOU_NO_RANGE) entry = static_cast<uint8_t>(k);
  }
  *last_year = r.end.year;
}

// The dated ranges of all seasons alternate from the earliest start on
// without gap or overlap; the year index is built on the way.
const char* check_dated_chain(TouConfiguration& b) {
  // Both end years count, so 2020 to 2029 is 10 years. Tested before the index is touched, as the
  // index has a row for no more than TOU_MAX_YEARS years.
  if (b.max_season_year - b.min_season_year + 1 > static_cast<int>(TOU_MAX_YEARS))
    return TOU_Seasons_Too_Many_Years_Exception;
  // enter_range fills only unset entries, so values from an earlier validation would survive
  // without this reset.
  for (auto& year : b.year_index) year.fill(TOU_NO_RANGE);
  // For a season s, consumed[s] is both the number of its ranges already in the chain and the
  // number of the range to try next. Ranges of a season are thus taken strictly in stored order.
  std::array<uint16_t, TOU_NUM_SEASONS> consumed{};

  uint16_t current = b.dated_seasons[0];
  for (uint16_t k = 1; k < b.dated_season_count; ++k) {
    const uint16_t s = b.dated_seasons[k];
    // Comparing range 0 alone finds the earliest start only as long as each season's ranges are
    // stored in ascending order.
    if (TOU_is_full_date_less_than(b.season_ranges[s][0].start, b.season_ranges[current][0].start)) current = s;
  }
  uint16_t last_year = 0;
  enter_range(b, current, 0, &last_year);
  consumed[current] = 1;
  TouFullDate end = b.season_ranges[current][0].end;

  bool found = true;
  // A pass either places one range and raises a consumed count or leaves found false, so the loop
  // comes to an end.
  while (found && last_year <= b.max_season_year) {
    const TouFullDate next = TOU_determine_the_next_full_date(end);
    found = false;
    for (uint16_t k = 0; k < b.dated_season_count; ++k) {
      const uint16_t s = b.dated_seasons[k];
      // A season may not follow itself: if the only fitting range belongs to the current season,
      // the chain stops and that range is reported as a gap. The second test keeps the index below
      // within the stored ranges.
      if (s == current || consumed[s] >= b.season_range_count[s]) continue;
      if (!TOU_is_full_date_equal_to(b.season_ranges[s][consumed[s]].start, next)) continue;
      enter_range(b, s, consumed[s], &last_year);
      end = b.season_ranges[s][consumed[s]].end;
      ++consumed[s];
      current = s;
      found = true;
      break;
    }
  }
  // Gaps and overlaps end the same way: the range does not start exactly at the expected date, is
  // never placed, and leaves its season's count short.
  for (uint16_t k = 0; k < b.dated_season_count; ++k) {
    const uint16_t s = b.dated_seasons[k];
    if (consumed[s] < b.season_range_count[s]) return TOU_Season_Gaps_Exception;
  }
  return nullptr;
}

// The schedule of one type is programmed for every active season.
bool programmed_everywhere(const TouConfiguration& b, uint16_t type) {
  // Without active seasons the first season's row serves the whole year, so it alone has to be
  // programmed.
  if (b.dated_season_count == 0 && b.perpetual_season_count == 0) return b.schedules[0][type].count != 0;
  for (uint16_t k = 0; k < b.dated_season_count; ++k)
    if (b.schedules[b.dated_seasons[k]][type].count == 0) return false;
  for (uint16_t k = 0; k < b.perpetual_season_count; ++k)
    if (b.schedules[b.perpetual_seasons[k]][type].count == 0) return false;
  return true;
}

struct RequiredTexts {
  const char* season_1;
  const char* all_seasons;
};
// Indexed by schedule type, so the order must stay the same as that of the needed array in
// check_schedules.
constexpr std::array<RequiredTexts, TOU_NUM_SCHEDULE_TYPES> kRequired = {{
    {"The Weekday TOU schedule must be programmed for season 1",
     "The Weekday TOU schedule must be programmed for all active seasons"},
    {"The Weekend TOU schedule must be programmed for season 1",
     "The Weekend TOU schedule must be programmed for all active seasons"},
    {"The Alternative 1 TOU schedule must be programmed for season 1",
     "The Alternative 1 TOU schedule must be programmed for all active seasons"},
    {"The Alternative 2 TOU schedule must be programmed for season 1",
     "The Alternative 2 TOU schedule must be programmed for all active seasons"},
    {"The Holiday TOU schedule must be programmed for season 1",
     "The Holiday TOU schedule must be programmed for all active seasons"},
}};

const char* check_schedules(const TouConfiguration& b) {
  // A schedule is required once something can select it: a weekday, or for the alternatives and
  // holidays also a date.
  std::array<bool, TOU_NUM_SCHEDULE_TYPES> needed = {
      !empty(b.weekdays),
      !empty(b.weekends),
      !empty(b.alternatives[0].days) || b.alternatives[0].dates.count != 0,
      !empty(b.alternatives[1].days) || b.alternatives[1].dates.count != 0,
      b.holidays.count != 0,
  };
  const bool only_season_1 = b.dated_season_count == 0 && b.perpetual_season_count == 0;
  for (uint16_t type = 0; type < TOU_NUM_SCHEDULE_TYPES; ++type)
    if (needed[type] && !programmed_everywhere(b, type))
      return only_season_1 ? kRequired[type].season_1 : kRequired[type].all_seasons;
  return nullptr;
}

}  // namespace

// Rebuilds the season lists, year span and year index from the parsed texts, then tests the rules
// in turn and stops at the first one broken. The derived data is written even when the answer is
// 0, and *refusal is set only in that case.
int TOU_is_the_tou_configuration_valid(TouConfiguration& b, const char** refusal) {
  auto refuse = [&](const char* text) {
    *refusal = text;
    return 0;
  };
  // The season lists and the span of the dated ranges.
  b.dated_season_count = 0;
  b.perpetual_season_count = 0;
  b.min_season_year = TOU_NO_YEAR;
  b.max_season_year = TOU_NO_YEAR;
  uint16_t min_year = TOU_NO_YEAR, max_year = TOU_NO_YEAR;
  for (uint16_t s = 0; s < TOU_NUM_SEASONS; ++s) {
    if (b.season_range_count[s] != 0) {
      // The count is still 0 for the first dated season, so that one sets both limits whatever
      // they held. The increment therefore has to stay after these two tests. Spans 2021 to 2023
      // and 2020 to 2022 give 2020 and 2023.
      if (b.dated_season_count == 0 || b.season_first_year[s] < min_year) min_year = b.season_first_year[s];
      if (b.dated_season_count == 0 || b.season_last_year[s] > max_year) max_year = b.season_last_year[s];
      b.dated_seasons[b.dated_season_count++] = s;
    }
    if (b.perpetual_flag[s] != 0) b.perpetual_seasons[b.perpetual_season_count++] = s;
  }
  // check_dated_chain and enter_range read the span from the block, so it is stored before they
  // run.
  b.min_season_year = min_year;
  b.max_season_year = max_year;

  if (b.perpetual_season_count != 0)
    if (const char* text = check_perpetual_chain(b)) return refuse(text);
  if (b.dated_season_count != 0)
    if (const char* text = check_dated_chain(b)) return refuse(text);

  for (std::size_t d = 0; d < 7; ++d)
    if (b.weekdays[d] != 0 && b.weekends[d] != 0) return refuse(TOU_Weekday_And_Weekend_Exception);
  // Days must be covered by a day set. Dates listed for an alternative or a holiday do not count,
  // since they cover single dates only.
  for (std::size_t d = 0; d < 7; ++d)
    if (b.weekdays[d] == 0 && b.weekends[d] == 0 && b.alternatives[0].days[d] == 0 && b.alternatives[1].days[d] == 0)
      return refuse(TOU_Every_Day_Defined_Exception);
  if (const char* text = check_schedules(b)) return refuse(text);
  return 1;
}
