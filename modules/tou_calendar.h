// The Time Of Use calendar: the configuration block of one Time Of Use
// instance, the texts of its 30 setup registers and their parsers, the
// check of a whole configuration, and the look-ups the module's step makes.
//
// The calendar language (one register kind per parser):
//   season active dates   date ranges "JAN01-JUN30" (yearless, at most one)
//                         and "JAN01 2014-MAR31 2014" (dated, chronological)
//   TOU schedule          rate entries "A 00:00, B 07:00, A 21:00." with an
//                         optional second sub-schedule after a start date
//                         ("... A 21:00. JUN01 2014, A 00:00, D 12:00.")
//   weekdays / weekends   days "MON, TUE" and ranges "SAT-MON"
//   alternative days      days, day ranges and dates "DEC25", "JUL04 2014"
//   holidays              dates
//   self-read dates       dates, optionally with a time "JAN01 12:00"
// Tokens are separated by commas; "." ends a sub-schedule. Keywords are
// three letters (months, days) or one (rates A to D) in any case; a day is
// one or two digits (two when two follow), a year four (1970 to 2106), a
// time h:mm or hh:mm (00:00 to 23:59). White space inside a token is zero or
// more of the C library's isspace set.
//
// A refused text leaves the calendar data as it was and puts the input,
// marked with the message at the fault, into the block's exception text:
//   "MON, TUE, MON {A day of the week has been specified more than once} "
//
// Everything here works on the block it is given and keeps no state of its
// own; the module calls it under the framework lock.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint16_t TOU_NO_YEAR = 0xFFFF;  // a perpetual date, valid every year
inline constexpr uint16_t TOU_NO_TIME = 0xFFFF;  // a date without time
inline constexpr uint16_t TOU_NONE16 = 0xFFFF;
inline constexpr uint8_t TOU_NO_RANGE = 0xFF;
inline constexpr uint8_t TOU_NO_RATE = 255;

inline constexpr std::size_t TOU_NUM_SEASONS = 4;
inline constexpr std::size_t TOU_NUM_SCHEDULE_TYPES = 5;  // weekday, weekend, alt 1, alt 2, holiday
inline constexpr std::size_t TOU_NUM_ALTERNATIVES = 2;
inline constexpr std::size_t TOU_MAX_YEARS = 21;
inline constexpr std::size_t TOU_MAX_SEASON_RANGES = 21;
inline constexpr std::size_t TOU_MAX_DATES = 264;
inline constexpr std::size_t TOU_MAX_SUB_SCHEDULES = 2;
inline constexpr std::size_t TOU_MAX_RATE_ENTRIES = 32;
inline constexpr std::size_t TOU_EXCEPTION_SIZE = 3684;
inline constexpr std::size_t TOU_MAX_TOKENS = 271;

// Schedule types and the "none" answers of the look-ups.
enum TouScheduleType : uint16_t {
  TOU_WEEKDAY = 0,
  TOU_WEEKEND = 1,
  TOU_ALTERNATIVE_1 = 2,
  TOU_ALTERNATIVE_2 = 3,
  TOU_HOLIDAY = 4,
  TOU_NO_SCHEDULE_TYPE = 5,
};

// A date and time: year 1970..2106 or TOU_NO_YEAR, month 1..12, day 1..31,
// minute of the day 0..1439 or TOU_NO_TIME.
struct TouFullDate {
  uint16_t year = TOU_NO_YEAR;
  uint8_t month = 0;
  uint8_t day = 0;
  uint16_t minute = 0;
  bool operator==(const TouFullDate&) const = default;
};
// The empty full date: no year, month 0, day 0, minute 0.
inline constexpr TouFullDate TOU_EMPTY_DATE{};

struct TouRange {
  TouFullDate start{};
  TouFullDate end{};
  bool operator==(const TouRange&) const = default;
};

struct TouYearGroup {
  uint16_t start = 0;  // index of the group's first date
  uint16_t count = 0;
  bool operator==(const TouYearGroup&) const = default;
};

struct TouMonthDay {
  uint8_t month = 0;
  uint8_t day = 0;
  bool operator==(const TouMonthDay&) const = default;
};
struct TouSelfReadDate {
  uint8_t month = 0;
  uint8_t day = 0;
  uint16_t minute = TOU_NO_TIME;
  bool operator==(const TouSelfReadDate&) const = default;
};

// Dates of one register: yearless ones first (the perpetual group), then the
// dated ones in input order, grouped by year from `first_year` on.
template <typename Date>
struct TouDateList {
  uint16_t first_year = TOU_NO_YEAR;
  uint16_t last_year = TOU_NO_YEAR;
  std::array<TouYearGroup, TOU_MAX_YEARS> year_groups{};
  TouYearGroup perpetual{};
  uint16_t count = 0;
  std::array<Date, TOU_MAX_DATES> dates{};
  bool operator==(const TouDateList&) const = default;
};

using TouDaySet = std::array<uint32_t, 7>;  // 1 per day of the week, 0 = Monday

struct TouAlternative {
  TouDaySet days{};
  TouDateList<TouMonthDay> dates{};
  bool operator==(const TouAlternative&) const = default;
};

// Rate entry kinds.
enum TouEntryKind : uint8_t { TOU_ENTRY_NONE = 0, TOU_ENTRY = 1, TOU_ENTRY_LAST = 2 };
struct TouRateEntry {
  uint8_t kind = TOU_ENTRY_NONE;
  uint8_t rate = 0;    // 0..3 for A..D
  uint16_t start = 0;  // minute of the day
  bool operator==(const TouRateEntry&) const = default;
};

// One rate schedule: up to two sub-schedules, the second from its start.
struct TouSchedule {
  uint16_t count = 0;
  std::array<TouFullDate, TOU_MAX_SUB_SCHEDULES> start{};
  std::array<std::array<TouRateEntry, TOU_MAX_RATE_ENTRIES>, TOU_MAX_SUB_SCHEDULES> entries{};
  bool operator==(const TouSchedule&) const = default;
};

// The configuration block of one instance (`TOU_configurationStorage`).
// The derived season data (minimum and maximum season year, the lists of
// seasons with dated and perpetual ranges, the year index) are built by
// TOU_is_the_tou_configuration_valid when the instance goes online.
struct TouConfiguration {
  uint16_t min_season_year = TOU_NO_YEAR;
  uint16_t max_season_year = TOU_NO_YEAR;
  std::array<uint16_t, TOU_NUM_SEASONS> season_first_year{};
  std::array<uint16_t, TOU_NUM_SEASONS> season_last_year{};
  std::array<uint16_t, TOU_NUM_SEASONS> season_range_count{};
  uint16_t dated_season_count = 0;
  std::array<uint16_t, TOU_NUM_SEASONS> dated_seasons{};
  uint16_t perpetual_season_count = 0;
  std::array<uint16_t, TOU_NUM_SEASONS> perpetual_seasons{};
  // [year - minimum season year][season]: the first range of the season
  // that touches the year, TOU_NO_RANGE for none.
  std::array<std::array<uint8_t, TOU_NUM_SEASONS>, TOU_MAX_YEARS> year_index{};
  std::array<std::array<TouRange, TOU_MAX_SEASON_RANGES>, TOU_NUM_SEASONS> season_ranges{};
  std::array<uint32_t, TOU_NUM_SEASONS> perpetual_flag{};
  std::array<TouRange, TOU_NUM_SEASONS> perpetual_range{};
  TouDateList<TouMonthDay> holidays{};
  std::array<TouAlternative, TOU_NUM_ALTERNATIVES> alternatives{};
  TouDaySet weekdays{};
  TouDaySet weekends{};
  TouDateList<TouSelfReadDate> self_reads{};
  std::array<std::array<TouSchedule, TOU_NUM_SCHEDULE_TYPES>, TOU_NUM_SEASONS> schedules{};
  std::array<char, TOU_EXCEPTION_SIZE> exception{};  // the text of the last refused write
  bool operator==(const TouConfiguration&) const = default;
};

// ---- messages -----------------------------------------------------------
inline constexpr const char TOU_Invalid_Token_Exception[] = "syntax error near here";
inline constexpr const char TOU_Season_Active_Dates_Span_Too_Many_Years_Exception[] =
    "season active dates span too many years";
inline constexpr const char TOU_Too_Many_Years_Of_Season_Active_Dates_Exception[] =
    "too many years of active dates have been programmed for this season";
inline constexpr const char TOU_Too_Many_Tokens_Exception[] =
    "this configuration cannot be stored since there are too many tokens";
inline constexpr const char TOU_Too_Many_Tou_Schedules_In_One_Register_Exception[] =
    "too many time of use schedules have been programmed for this register";
inline constexpr const char TOU_Too_Many_Entries_In_Tou_Schedules_Exception[] =
    "too many rate changes in this TOU schedule";
inline constexpr const char TOU_Start_Date_Already_Programmed_For_Tou_Schedule_Exception[] =
    "each TOU schedule can only have one start date";
inline constexpr const char TOU_No_Start_Date_Programmed_For_Tou_Schedule_Exception[] =
    "This TOU schedule requires a start date";
inline constexpr const char TOU_Schedule_Information_Required_After_Start_Date_Exception[] =
    "TOU schedule information must be entered after a start date";
inline constexpr const char TOU_The_First_Tou_Rate_Must_Start_At_Midnight_Exception[] =
    "The first rate must start at time 00:00";
inline constexpr const char TOU_Rates_Must_Be_Entered_In_Chronological_Order_And_In_24_Hr_Clock_Exception[] =
    "Rate start times must be entered in chronological order and in 24 hour time format";
inline constexpr const char TOU_Day_Of_Week_Already_Specified_Exception[] =
    "A day of the week has been specified more than once";
inline constexpr const char TOU_Too_Many_Dates_Programmed_Exception[] =
    "too many dates have been programmed for this register";
inline constexpr const char TOU_Too_Many_Perpetual_Dates_Programmed_Exception[] =
    "too many perpetual dates have been programmed for this register";
inline constexpr const char TOU_Dates_Span_Too_Many_Years_Exception[] = "dates span too many years";
inline constexpr const char TOU_Dates_Must_Be_Entered_In_Chronological_Order_Exception[] =
    "Dates must be entered in chronological order";
inline constexpr const char TOU_Perpetual_Dates_Must_Be_Entered_First_Exception[] =
    "Perpetual dates must be entered before dates with specific years";
inline constexpr const char TOU_Duplicate_Dates_Have_Been_Entered_Exception[] =
    "A date has been specified more than once";
inline constexpr const char TOU_The_First_Tou_Schedule_Cannot_Have_A_Start_Date_Exception[] =
    "The first TOU schedule cannot have a start date";
inline constexpr const char TOU_No_Specified_Exception[] = "String write failed with no specified exception";

struct TouText {
  const char* text;
  uint16_t length;
};
// The parse messages, in the order above.
extern const std::array<TouText, 19> TOU_Parse_Exception_Strings;

// The texts of the configuration check.
inline constexpr const char TOU_Perpetual_Gaps_Exception[] =
    "The perpetual season active dates either overlap or have gaps between them";
inline constexpr const char TOU_Perpetual_Not_A_Year_Exception[] =
    "The perpetual season active dates either overlap or do not span a whole year";
inline constexpr const char TOU_Seasons_Too_Many_Years_Exception[] = "The seasons are configured for too many years";
inline constexpr const char TOU_Season_Gaps_Exception[] =
    "The season active dates either overlap or have gaps between them";
inline constexpr const char TOU_Weekday_And_Weekend_Exception[] =
    "Weekday and Weekend Days cannot be programmed for the same days";
inline constexpr const char TOU_Every_Day_Defined_Exception[] =
    "Each day of the week must be defined as either a Weekday, Weekend or Alternative Day";

// ---- tokens -------------------------------------------------------------
// Token types (the numbers of the allowed-type tables).
enum TouTokenType : uint8_t {
  TOU_TOKEN_INVALID = 0,
  TOU_TOKEN_DATE = 1,            // month day
  TOU_TOKEN_DATE_TIME = 2,       // month day time
  TOU_TOKEN_DATE_YEAR = 3,       // month day year
  TOU_TOKEN_DATE_YEAR_TIME = 4,  // month day year time
  TOU_TOKEN_RANGE = 5,           // 5 to 8: two dates of form 1 to 4 joined by "-"
  TOU_TOKEN_RANGE_TIME = 6,
  TOU_TOKEN_RANGE_YEAR = 7,
  TOU_TOKEN_RANGE_YEAR_TIME = 8,
  TOU_TOKEN_RATE = 9,        // rate time
  TOU_TOKEN_END = 10,        // "."
  TOU_TOKEN_DAY = 11,        // day of the week
  TOU_TOKEN_DAY_RANGE = 12,  // day "-" day
};

// One token of a text and what its shape holds.
struct TouToken {
  uint8_t type = TOU_TOKEN_INVALID;
  uint16_t length = 0;
  uint16_t start = 0;
  TouFullDate first{};   // the date, or a range's start
  TouFullDate second{};  // a range's end
  uint8_t value = 0;     // rate 0..3, or the (first) day of the week 0..6
  uint8_t last_day = 0;  // a day range's last day
  uint16_t minute = 0;   // a rate entry's start
};

// Splits and classifies a text: 1 with `*limit` replaced by the number of
// tokens when every token has an allowed shape and there are at most
// `*limit` of them; 0 with the block's exception text set otherwise.
int TOU_are_all_tokens_valid(TouConfiguration& block, const char* text, uint16_t length,
                             std::span<const uint8_t> allowed, uint16_t* limit, TouToken* tokens);
// The shape of one token (TOU_TOKEN_INVALID when it has none).
uint8_t TOU_parse_determine_token_type(const char* token, uint16_t length, TouToken* out);

// ---- parsers --------------------------------------------------------------
// Each: 1 when the text is valid and its result replaced that register's part
// of the block, 0 when refused (the calendar data unchanged, the exception
// text marked). `length` is the text's length without its terminator.
int TOU_parse_season_active_dates_string(const char* text, TouConfiguration& block, uint16_t season, uint16_t length);
int TOU_parse_tou_schedule_string(const char* text, TouConfiguration& block, uint16_t season, uint16_t schedule_type,
                                  uint16_t length);
int TOU_parse_weekday_days_string(const char* text, TouConfiguration& block, uint16_t length);
int TOU_parse_weekend_days_string(const char* text, TouConfiguration& block, uint16_t length);
int TOU_parse_alternative_dates_string(const char* text, TouConfiguration& block, uint16_t alternative,
                                       uint16_t length);
int TOU_parse_holiday_dates_string(const char* text, TouConfiguration& block, uint16_t length);
int TOU_parse_self_read_dates_string(const char* text, TouConfiguration& block, uint16_t length);

// The exception text: the "no specified exception" text, or the input up to
// `position`, " {", the message, "} " and the rest of the input (cut to the
// buffer, always terminated).
void TOU_clear_exception_string(TouConfiguration& block);
void TOU_create_exception_string(TouConfiguration& block, const char* message, const char* text, uint16_t length,
                                 uint16_t position);

// Initialisers: nothing programmed in that part of the block.
void TOU_initialize_season_active_dates(TouConfiguration& block, uint16_t season);
void TOU_initialize_perpetual_season_active_dates(TouConfiguration& block, uint16_t season);
void TOU_initialize_all_holiday_dates(TouConfiguration& block);
void TOU_initialize_weekday_days_of_the_week(TouConfiguration& block);
void TOU_initialize_weekend_days_of_the_week(TouConfiguration& block);
void TOU_initialize_all_alternative_dates_and_days_of_the_week(TouConfiguration& block);
void TOU_initialize_all_self_read_dates(TouConfiguration& block);
void TOU_initialize_all_tou_schedules(TouConfiguration& block);
// The whole block in the state of nothing programmed (the exception text
// emptied).
void TOU_initialize_configuration(TouConfiguration& block);

// ---- full dates -------------------------------------------------------------
// a < b, a <= b, a >= b: true for all three when both are yearless; else
// years, months and days as numbers (a yearless date after every dated
// one); on the same day, a b without time makes a < b false and the others
// true, else the minutes decide.
bool TOU_is_full_date_less_than(const TouFullDate& a, const TouFullDate& b);
bool TOU_is_full_date_less_than_or_equal_to(const TouFullDate& a, const TouFullDate& b);
bool TOU_is_full_date_greater_than_or_equal_to(const TouFullDate& a, const TouFullDate& b);
// Same day and the same minute, where no time equals 00:00.
bool TOU_is_full_date_equal_to(const TouFullDate& a, const TouFullDate& b);
// A date with a time is its own successor; one without steps to the next day.
TouFullDate TOU_determine_the_next_full_date(const TouFullDate& date);
// The date lies in the range (yearless: by minutes into the year, wrapping
// over the new year; dated: end day included when the range has no times).
bool TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(const TouFullDate& date,
                                                                       const TouFullDate& start,
                                                                       const TouFullDate& end);
// 1440 x day of the year + minute; no time is the start of the day (start
// flag set) or of the next day.
uint32_t TOU_get_minutes_into_year(const TouFullDate& date, bool leap_year, bool start);
bool TOU_is_year_a_leap_year(uint16_t year);
bool TOU_is_date_valid(const TouFullDate& date);
void TOU_copy_full_date(const TouFullDate& source, TouFullDate& destination);
void TOU_initialize_full_date(TouFullDate& date);

// ---- the whole configuration --------------------------------------------------
// 1 when the 30 registers fit together, building the derived season data on
// the way; else 0 with `*refusal` the reason.
int TOU_is_the_tou_configuration_valid(TouConfiguration& block, const char** refusal);

// ---- look-ups of the step --------------------------------------------------------
uint16_t TOU_determine_active_season(const TouConfiguration& block, const TouFullDate& date);  // 0..3, TOU_NONE16
uint16_t TOU_determine_active_schedule_type(const TouConfiguration& block, const TouFullDate& date,
                                            uint16_t weekday);  // TouScheduleType
uint8_t TOU_determine_active_rate(const TouConfiguration& block, uint16_t season, uint16_t schedule_type,
                                  const TouFullDate& date);  // 0..3, TOU_NO_RATE
int TOU_is_a_self_read_required(const TouConfiguration& block, const TouFullDate& date);
// A local time as a full date and a weekday 0..6 (0 = Monday).
void TOU_convert_time_to_full_date(uint32_t seconds, TouFullDate* date, uint16_t* weekday);
