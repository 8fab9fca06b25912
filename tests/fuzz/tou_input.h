// The Time Of Use calendar texts on arbitrary input: one input is a register
// kind and a text, parsed by that register's parser into a programmed block.
//   byte 0        the parser (mod 7: season, schedule, weekdays, weekends,
//                 alternative, holidays, self-read)
//   byte 1        the season (low 2 bits), the schedule type or alternative
//                 (bits 2 to 4, mod 5 or mod 2)
//   the rest      the text, cut to the register's limit (its longest text)
// What must hold: a refused text leaves the calendar data as it was and a
// terminated marked text in the exception buffer; after an accepted text,
// every date group of the block stays inside its dates, the configuration
// check answers a known text, and the look-ups of a day in each month of a
// few years answer values in their ranges.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "modules/tou_calendar.h"

namespace fuzz {

namespace tou {

inline TouConfiguration& programmed_block() {
  static const std::unique_ptr<TouConfiguration> block = [] {
    auto b = std::make_unique<TouConfiguration>();
    TOU_initialize_configuration(*b);
    const char* weekdays = "MON-FRI";
    const char* holidays = "JAN01, DEC25, JUL04 2014";
    const char* season = "JAN01-JUN30, JAN01 2014-MAR31 2014";
    const char* schedule = "A 00:00, B 08:00, A 20:00. JUN01 2014, C 00:00.";
    TOU_parse_weekday_days_string(weekdays, *b, static_cast<uint16_t>(std::strlen(weekdays)));
    TOU_parse_holiday_dates_string(holidays, *b, static_cast<uint16_t>(std::strlen(holidays)));
    TOU_parse_season_active_dates_string(season, *b, 0, static_cast<uint16_t>(std::strlen(season)));
    TOU_parse_tou_schedule_string(schedule, *b, 0, 0, static_cast<uint16_t>(std::strlen(schedule)));
    return b;
  }();
  return *block;
}

template <typename Date>
void check_groups(const TouDateList<Date>& list) {
  check(list.count <= TOU_MAX_DATES, "more dates than a list holds");
  check(static_cast<uint32_t>(list.perpetual.start) + list.perpetual.count <= list.count,
        "the yearless group runs past the dates");
  for (const TouYearGroup& g : list.year_groups)
    check(static_cast<uint32_t>(g.start) + g.count <= list.count, "a year group runs past the dates");
  if (list.first_year != TOU_NO_YEAR)
    check(list.last_year >= list.first_year && list.last_year - list.first_year < 21, "dates over more than 21 years");
}

inline void check_block(const TouConfiguration& b) {
  check_groups(b.holidays);
  check_groups(b.self_reads);
  for (const TouAlternative& a : b.alternatives) check_groups(a.dates);
  for (uint16_t s = 0; s < TOU_NUM_SEASONS; ++s)
    check(b.season_range_count[s] <= TOU_MAX_SEASON_RANGES, "more season ranges than a season holds");
  for (const auto& season : b.schedules)
    for (const TouSchedule& s : season) check(s.count <= TOU_MAX_SUB_SCHEDULES, "more than two sub-schedules");
}

inline void look_up(TouConfiguration& b) {
  const char* refusal = nullptr;
  if (!TOU_is_the_tou_configuration_valid(b, &refusal))
    check(refusal != nullptr && refusal[0] != 0, "a refused configuration without its text");
  for (uint16_t year : {2013, 2014, 2015, 2036}) {
    for (uint8_t month = 1; month <= 12; ++month) {
      const TouFullDate date{year, month, static_cast<uint8_t>(month * 2), static_cast<uint16_t>(month * 119)};
      const uint16_t season = TOU_determine_active_season(b, date);
      check(season < TOU_NUM_SEASONS || season == TOU_NONE16, "a season out of range");
      const uint16_t type = TOU_determine_active_schedule_type(b, date, month % 7);
      check(type <= TOU_NO_SCHEDULE_TYPE, "a schedule type out of range");
      const uint8_t rate = TOU_determine_active_rate(b, season, type, date);
      check(rate < 4 || rate == TOU_NO_RATE, "a rate out of range");
      (void)TOU_is_a_self_read_required(b, date);
    }
  }
}

}  // namespace tou

inline void tou_input(const uint8_t* data, std::size_t size) {
  using namespace tou;
  if (size < 2) return;
  const uint8_t kind = data[0] % 7;
  const uint16_t season = data[1] & 3;
  const uint16_t type = static_cast<uint16_t>(((data[1] >> 2) & 7) % 5);
  const uint16_t alternative = (data[1] >> 2) & 1;
  static constexpr std::size_t kLimits[] = {1024, 1024, 40, 40, 3584, 3584, 3584};
  const std::size_t length = std::min(size - 2, kLimits[kind] - 1);
  const std::string text(reinterpret_cast<const char*>(data + 2), length);

  TouConfiguration& block = programmed_block();
  const TouConfiguration before = block;
  const auto n = static_cast<uint16_t>(text.size());
  int ok = 0;
  switch (kind) {
    case 0: ok = TOU_parse_season_active_dates_string(text.c_str(), block, season, n); break;
    case 1: ok = TOU_parse_tou_schedule_string(text.c_str(), block, season, type, n); break;
    case 2: ok = TOU_parse_weekday_days_string(text.c_str(), block, n); break;
    case 3: ok = TOU_parse_weekend_days_string(text.c_str(), block, n); break;
    case 4: ok = TOU_parse_alternative_dates_string(text.c_str(), block, alternative, n); break;
    case 5: ok = TOU_parse_holiday_dates_string(text.c_str(), block, n); break;
    default: ok = TOU_parse_self_read_dates_string(text.c_str(), block, n); break;
  }
  if (!ok) {
    check(std::memchr(block.exception.data(), 0, block.exception.size()) != nullptr, "an unterminated marked text");
    check(std::strstr(block.exception.data(), " {") != nullptr, "a refusal without its marked message");
    TouConfiguration data_after = block;
    data_after.exception = before.exception;
    check(data_after == before, "a refused text changed the calendar");
    return;
  }
  check_block(block);
  TouConfiguration copy = block;
  look_up(copy);
  block = before;  // the next input starts from the programmed block again
}

}  // namespace fuzz
