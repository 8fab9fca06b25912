// The Time Of Use calendar texts: full dates, the tokens of a text and the
// six register parsers (see tou_calendar.h).
#include "modules/tou_calendar.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "framework/timeutil.h"

// Each message with its length without the terminator. sizeof gives that length only while the
// messages are arrays; with pointers it would give the pointer size.
const std::array<TouText, 19> TOU_Parse_Exception_Strings = {{
#define TOU_TEXT(name) \
  { name, static_cast<uint16_t>(sizeof(name) - 1) }
    TOU_TEXT(TOU_Invalid_Token_Exception),
    TOU_TEXT(TOU_Season_Active_Dates_Span_Too_Many_Years_Exception),
    TOU_TEXT(TOU_Too_Many_Years_Of_Season_Active_Dates_Exception),
    TOU_TEXT(TOU_Too_Many_Tokens_Exception),
    TOU_TEXT(TOU_Too_Many_Tou_Schedules_In_One_Register_Exception),
    TOU_TEXT(TOU_Too_Many_Entries_In_Tou_Schedules_Exception),
    TOU_TEXT(TOU_Start_Date_Already_Programmed_For_Tou_Schedule_Exception),
    TOU_TEXT(TOU_No_Start_Date_Programmed_For_Tou_Schedule_Exception),
    TOU_TEXT(TOU_Schedule_Information_Required_After_Start_Date_Exception),
    TOU_TEXT(TOU_The_First_Tou_Rate_Must_Start_At_Midnight_Exception),
    TOU_TEXT(TOU_Rates_Must_Be_Entered_In_Chronological_Order_And_In_24_Hr_Clock_Exception),
    TOU_TEXT(TOU_Day_Of_Week_Already_Specified_Exception),
    TOU_TEXT(TOU_Too_Many_Dates_Programmed_Exception),
    TOU_TEXT(TOU_Too_Many_Perpetual_Dates_Programmed_Exception),
    TOU_TEXT(TOU_Dates_Span_Too_Many_Years_Exception),
    TOU_TEXT(TOU_Dates_Must_Be_Entered_In_Chronological_Order_Exception),
    TOU_TEXT(TOU_Perpetual_Dates_Must_Be_Entered_First_Exception),
    TOU_TEXT(TOU_Duplicate_Dates_Have_Been_Entered_Exception),
    TOU_TEXT(TOU_The_First_Tou_Schedule_Cannot_Have_A_Start_Date_Exception),
#undef TOU_TEXT
}};

namespace {

// The text must be upper case, because keyword() converts the input and not the table, and at
// least as long as the length passed to keyword().
struct Keyword {
  const char* text;
  uint8_t value;
};
// JUL and JLY both stand for month 7.
constexpr std::array<Keyword, 13> TOU_Month_Strings_And_Values = {{{"JAN", 1},
                                                                   {"FEB", 2},
                                                                   {"MAR", 3},
                                                                   {"APR", 4},
                                                                   {"MAY", 5},
                                                                   {"JUN", 6},
                                                                   {"JUL", 7},
                                                                   {"JLY", 7},
                                                                   {"AUG", 8},
                                                                   {"SEP", 9},
                                                                   {"OCT", 10},
                                                                   {"NOV", 11},
                                                                   {"DEC", 12}}};
constexpr std::array<Keyword, 7> TOU_Day_Of_Week_Strings_And_Values = {
    {{"MON", 0}, {"TUE", 1}, {"WED", 2}, {"THU", 3}, {"FRI", 4}, {"SAT", 5}, {"SUN", 6}}};
constexpr std::array<Keyword, 4> TOU_Rate_Strings_And_Values = {{{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}}};

// Types 5 to 8 are the date ranges: the date form 1 to 4 of both ends plus 4.
constexpr std::array<uint8_t, 4> TOU_Season_Active_Dates_Allowed_Token_Types = {5, 6, 7, 8};
// TOU_parse_tou_schedule_string takes whatever is neither a rate nor an end as a start date, so
// apart from those two this list may hold date types only.
constexpr std::array<uint8_t, 4> TOU_Tou_Schedule_Allowed_Token_Types = {9, 3, 4, 10};
// parse_days hands its tokens to add_days without looking at their type, so only day tokens may be
// listed here.
constexpr std::array<uint8_t, 2> TOU_Weekday_Or_Weekend_Days_Allowed_Token_Types = {11, 12};
constexpr std::array<uint8_t, 4> TOU_Alternative_Dates_Allowed_Token_Types = {11, 12, 1, 3};
constexpr std::array<uint8_t, 2> TOU_Holiday_Dates_Allowed_Token_Types = {1, 3};
constexpr std::array<uint8_t, 4> TOU_Self_Read_Dates_Allowed_Token_Types = {1, 2, 3, 4};

constexpr uint16_t kSeasonTokenLimit = 22;
constexpr uint16_t kScheduleTokenLimit = 66;
// A day may be named once per register, so seven tokens are enough.
constexpr uint16_t kDaysTokenLimit = 7;
// The 264 tokens of the other date registers plus one for each of the seven days.
constexpr uint16_t kAlternativeTokenLimit = 271;
constexpr uint16_t kDatesTokenLimit = 264;

// For a year of 365 days; TOU_get_minutes_into_year adds the leap day for dates after February.
constexpr std::array<uint16_t, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A read position inside one token.
struct Cursor {
  // The token is a slice of the whole setup text and has no terminator of its own, so reads must
  // stop at end.
  const char* p;
  const char* end;
  bool at_end() const { return p == end; }
  bool next_is(char c) const { return p != end && *p == c; }
  void skip_space() {
    while (p != end && is_space(*p)) ++p;
  }
};

// A keyword of `length` letters from the table, in any case.
template <std::size_t N>
bool keyword(Cursor& c, const std::array<Keyword, N>& table, std::size_t length, uint8_t* value) {
  // A match takes the letters, a miss leaves the cursor where it was. Only a prefix is compared:
  // JANUARY matches JAN and leaves UARY, on which the day that must follow then fails.
  if (static_cast<std::size_t>(c.end - c.p) < length) return false;
  for (const Keyword& k : table) {
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = upper(c.p[i]) == k.text[i];
    if (same) {
      *value = k.value;
      c.p += length;
      return true;
    }
  }
  return false;
}

// One or two digits (two whenever two follow); `*value` their number.
bool one_or_two_digits(Cursor& c, uint32_t* value) {
  if (c.at_end() || !is_digit(*c.p)) return false;
  uint32_t v = static_cast<uint32_t>(*c.p++ - '0');
  // The second digit is taken greedily: "JAN 112:00" is read as day 11 and time 2:00.
  if (!c.at_end() && is_digit(*c.p)) v = v * 10 + static_cast<uint32_t>(*c.p++ - '0');
  *value = v;
  return true;
}

bool day_of_month(Cursor& c, uint8_t* day) {
  uint32_t v = 0;
  // Only the range common to all months; token_dates_valid later refuses dates such as April 31.
  // The cursor may have moved on failure, so a caller has to give up the token.
  if (!one_or_two_digits(c, &v) || v < 1 || v > 31) return false;
  *day = static_cast<uint8_t>(v);
  return true;
}

// h:mm or hh:mm, 00:00 to 23:59; nothing is taken when it fails.
bool time_of_day(Cursor& c, uint16_t* minute) {
  // Works on a copy because date_shape tries a time first and then a year at the same place. For
  // "2025" this reads hour 20, finds no colon and fails, and year_number still sees all four
  // digits.
  Cursor t = c;
  uint32_t hour = 0;
  if (!one_or_two_digits(t, &hour) || hour > 23 || !t.next_is(':')) return false;
  ++t.p;
  // The minutes need two digits: 7:05 is taken, 7:5 is not.
  if (t.end - t.p < 2 || !is_digit(t.p[0]) || !is_digit(t.p[1])) return false;
  const uint32_t minutes = static_cast<uint32_t>(t.p[0] - '0') * 10 + static_cast<uint32_t>(t.p[1] - '0');
  if (minutes > 59) return false;
  t.p += 2;
  *minute = static_cast<uint16_t>(hour * 60 + minutes);
  c = t;
  return true;
}

// Exactly four digits, 1970 to 2106; nothing is taken when it fails.
bool year_number(Cursor& c, uint16_t* year) {
  if (c.end - c.p < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (!is_digit(c.p[i])) return false;
    v = v * 10 + static_cast<uint32_t>(c.p[i] - '0');
  }
  // 2106 is the year in which an unsigned 32-bit count of seconds from 1970 runs out.
  if (v < 1970 || v > 2106) return false;
  c.p += 4;
  *year = static_cast<uint16_t>(v);
  return true;
}

// month, white space, day, white space, then [time | year [white space,
// time]] and white space: the form 1 to 4, 0 when the shape does not hold.
uint8_t date_shape(Cursor& c, TouFullDate* date) {
  TouFullDate d{};
  // Minute 0 is midnight, so a date without a time needs this mark of its own.
  d.minute = TOU_NO_TIME;
  if (!keyword(c, TOU_Month_Strings_And_Values, 3, &d.month)) return 0;
  c.skip_space();
  if (!day_of_month(c, &d.day)) return 0;
  c.skip_space();
  uint8_t form = TOU_TOKEN_DATE;
  // A time straight after the day ends the shape, so the year has to come before the time: "JAN 5
  // 12:00 2025" leaves 2025 over, and the caller refuses the token.
  if (time_of_day(c, &d.minute)) {
    form = TOU_TOKEN_DATE_TIME;
  } else if (year_number(c, &d.year)) {
    form = TOU_TOKEN_DATE_YEAR;
    c.skip_space();
    if (time_of_day(c, &d.minute)) form = TOU_TOKEN_DATE_YEAR_TIME;
  }
  // Takes the space before a "-" or at the end of the token, so that callers can test for either
  // directly.
  c.skip_space();
  *date = d;
  return form;
}

// Returns 0, the parsers' failure result, so that a caller can report and leave in one statement.
// A parser that succeeds does not touch the exception text, so an older message stays in the
// block.
int fail(TouConfiguration& block, const char* message, const char* text, uint16_t length, uint16_t position) {
  TOU_create_exception_string(block, message, text, length, position);
  return 0;
}

uint16_t token_end(const TouToken& t) { return static_cast<uint16_t>(t.start + t.length); }

// Puts the message right behind the token that broke the rule.
int fail_at(TouConfiguration& block, const char* message, const char* text, uint16_t length, const TouToken& t) {
  return fail(block, message, text, length, token_end(t));
}

// A register the block has no part for (a season or type out of range).
int refuse_unknown(TouConfiguration& block) {
  // There is no place in the text to point at, so the default message replaces whatever an earlier
  // failure left.
  TOU_clear_exception_string(block);
  return 0;
}

// The days in the month of a date (February 29 days without a year).
uint8_t days_in_month(const TouFullDate& d) {
  // 0 days makes TOU_is_date_valid refuse every day of an unknown month.
  if (d.month < 1 || d.month > 12) return 0;
  if (d.month == 2) return d.year == TOU_NO_YEAR || TOU_is_year_a_leap_year(d.year) ? 29 : 28;
  return static_cast<uint8_t>(Days[d.month - 1u]);
}

// The dates of a token are real dates, and a range does not end before it
// starts.
bool token_dates_valid(const TouToken& t) {
  // For a range without years the order test passes for any two dates, because such a range may
  // run over New Year, as in NOV 1 - FEB 28. Both ends have the same form, so a year is present in
  // both or in neither.
  if (t.type >= TOU_TOKEN_DATE && t.type <= TOU_TOKEN_DATE_YEAR_TIME) return TOU_is_date_valid(t.first);
  if (t.type >= TOU_TOKEN_RANGE && t.type <= TOU_TOKEN_RANGE_YEAR_TIME)
    return TOU_is_date_valid(t.first) && TOU_is_date_valid(t.second) &&
           TOU_is_full_date_less_than_or_equal_to(t.first, t.second);
  return true;
}

bool is_dated(const TouToken& t) {
  return t.type == TOU_TOKEN_DATE_YEAR || t.type == TOU_TOKEN_DATE_YEAR_TIME || t.type == TOU_TOKEN_RANGE_YEAR ||
         t.type == TOU_TOKEN_RANGE_YEAR_TIME;
}

// (year, month, day) as one number, for the order and duplicate checks.
uint32_t day_key(const TouFullDate& d) { return (static_cast<uint32_t>(d.year) << 16) | (d.month << 8) | d.day; }

// The days of a day token or range, wrapping over Sunday; false when one of
// them is already in the set.
bool add_days(TouDaySet& set, const TouToken& t) {
  // FRI-MON sets 4, 5, 6 and 0; MON-MON sets just 0. The walk ends at last or at the first day
  // already set, so after seven days at the latest.
  const uint8_t last = t.type == TOU_TOKEN_DAY_RANGE ? t.last_day : t.value;
  for (uint8_t d = t.value;; d = static_cast<uint8_t>((d + 1) % 7)) {
    if (set[d] != 0) return false;
    // When a later day of the range fails, the earlier ones stay set; callers therefore fill a
    // local set and drop it on failure.
    set[d] = 1;
    if (d == last) return true;
  }
}

// Splits a text for a parser; false with the exception text set.
bool tokens_of(TouConfiguration& block, const char* text, uint16_t length, std::span<const uint8_t> allowed,
               uint16_t limit, std::span<TouToken> tokens, uint16_t* count) {
  // The limit is cut to the size of the array, since TOU_are_all_tokens_valid gets a bare pointer
  // and has nothing but this number to stop its writes.
  uint16_t n = std::min<uint16_t>(limit, static_cast<uint16_t>(tokens.size()));
  if (!TOU_are_all_tokens_valid(block, text, length, allowed, &n, tokens.data())) return false;
  *count = n;
  return true;
}

// The dates of holidays, alternatives and self-reads, in input order:
// yearless first, each not before the one before it.
template <typename Date>
struct DateCollector {
  // Used in two passes: add() takes the dates one by one and checks their order, then finish()
  // goes over the same tokens and records which slice of list.dates belongs to which year. The
  // dates themselves need not hold a year, so without finish() they could not be told apart by
  // year.
  TouDateList<Date> list{};
  uint16_t yearless = 0;
  bool seen_dated = false;
  uint32_t previous = 0;
  bool has_previous = false;

  // The message of the rule the date breaks, or null once it is taken.
  const char* add(const TouToken& t, const Date& date) {
    const bool dated = is_dated(t);
    // finish() describes the yearless dates as one run from index 0, which holds only if none
    // follows a dated one.
    if (!dated && seen_dated) return TOU_Perpetual_Dates_Must_Be_Entered_First_Exception;
    if (list.count >= TOU_MAX_DATES) return TOU_Too_Many_Dates_Programmed_Exception;
    // Without this, the first dated date would be measured against the last yearless one, whose
    // key has no real year in it.
    if (dated && !seen_dated) has_previous = false;  // the dated dates are an order of their own
    // The key leaves out the time, so two self-reads on one day count as duplicates even at
    // different hours.
    const uint32_t key = day_key(t.first);
    if (has_previous && key < previous) return TOU_Dates_Must_Be_Entered_In_Chronological_Order_Exception;
    if (has_previous && key == previous) return TOU_Duplicate_Dates_Have_Been_Entered_Exception;
    previous = key;
    has_previous = true;
    if (dated) {
      // The dates arrive in order, so the first dated one has the lowest year and the latest one
      // the highest.
      if (!seen_dated) list.first_year = t.first.year;
      seen_dated = true;
      list.last_year = t.first.year;
    } else {
      ++yearless;
    }
    list.dates[list.count++] = date;
    return nullptr;
  }

  // The year groups once every date is in; false when the dates span more
  // than 21 years.
  bool finish(const std::span<const TouToken> tokens) {
    list.perpetual = TouYearGroup{0, yearless};
    if (!seen_dated) return true;
    // Both end years count: 2005 to 2025 is 21 years and fits. This has to come before the loop,
    // which uses the distance from first_year as an index into year_groups.
    if (list.last_year - list.first_year + 1 > static_cast<int>(TOU_MAX_YEARS)) return false;
    // Runs in step with list.dates, so yearless dates advance it and day tokens, which are not in
    // the list, do not. For "JAN 1, DEC 25, JUL 4 2024, JUL 3 2025, NOV 27 2025" the yearless
    // group is start 0, count 2; 2024 gets start 2, count 1, and 2025 start 3, count 2.
    uint16_t index = 0;
    for (const TouToken& t : tokens) {
      if (t.type != TOU_TOKEN_DATE_YEAR && t.type != TOU_TOKEN_DATE_YEAR_TIME) {
        if (t.type == TOU_TOKEN_DATE || t.type == TOU_TOKEN_DATE_TIME) ++index;
        continue;
      }
      TouYearGroup& g = list.year_groups[t.first.year - list.first_year];
      // The dates of one year are neighbours because of the order check, so a start and a count
      // describe them. A year without dates keeps count 0.
      if (g.count == 0) g.start = index;
      ++g.count;
      ++index;
    }
    return true;
  }
};

// Drops the year, which the year groups of the list keep.
TouMonthDay month_day(const TouToken& t) { return TouMonthDay{t.first.month, t.first.day}; }

// The dates (and, for alternatives, the days) of a date register.
template <typename Date, typename Make>
int parse_dates(const char* text, TouConfiguration& block, uint16_t length, std::span<const uint8_t> allowed,
                uint16_t limit, Make make, TouDateList<Date>* dates_out, TouDaySet* days_out) {
  // Everything is built in locals and copied out after the last check, so a refused text changes
  // nothing in the block but the exception text. An empty text has no tokens and succeeds, which
  // empties the lists.
  std::array<TouToken, TOU_MAX_TOKENS> tokens{};
  uint16_t n = 0;
  if (!tokens_of(block, text, length, allowed, limit, tokens, &n)) return 0;
  DateCollector<Date> dates;
  TouDaySet days{};
  for (uint16_t k = 0; k < n; ++k) {
    const TouToken& t = tokens[k];
    // Days and dates may be mixed in any order; the order rules concern the dates alone.
    if (t.type == TOU_TOKEN_DAY || t.type == TOU_TOKEN_DAY_RANGE) {
      if (!add_days(days, t)) return fail_at(block, TOU_Day_Of_Week_Already_Specified_Exception, text, length, t);
      continue;
    }
    // Must precede add(), which checks order and duplicates but not whether the day exists.
    if (!token_dates_valid(t)) return fail_at(block, TOU_Invalid_Token_Exception, text, length, t);
    if (const char* broken = dates.add(t, make(t))) return fail_at(block, broken, text, length, t);
  }
  if (!dates.finish(std::span<const TouToken>(tokens.data(), n)))
    return fail(block, TOU_Dates_Span_Too_Many_Years_Exception, text, length, n > 0 ? token_end(tokens[n - 1]) : 0);
  *dates_out = dates.list;
  // Null for the holidays and self-reads, which have no days of the week.
  if (days_out != nullptr) *days_out = days;
  return 1;
}

int parse_days(const char* text, TouConfiguration& block, uint16_t length, TouDaySet* out) {
  std::array<TouToken, kDaysTokenLimit> tokens{};
  uint16_t n = 0;
  if (!tokens_of(block, text, length, TOU_Weekday_Or_Weekend_Days_Allowed_Token_Types, kDaysTokenLimit, tokens, &n))
    return 0;
  // Collected apart from the block, so that a day named twice leaves the old set in place. An
  // empty text gives an empty set and succeeds.
  TouDaySet days{};
  for (uint16_t k = 0; k < n; ++k)
    if (!add_days(days, tokens[k]))
      return fail_at(block, TOU_Day_Of_Week_Already_Specified_Exception, text, length, tokens[k]);
  *out = days;
  return 1;
}

}  // namespace

// ---- exception text ---------------------------------------------------------

void TOU_clear_exception_string(TouConfiguration& block) {
  block.exception.fill(0);
  // sizeof includes the terminator.
  std::memcpy(block.exception.data(), TOU_No_Specified_Exception, sizeof TOU_No_Specified_Exception);
}

// Builds the text with the message in braces at the position. For "JAN 5, FOO" and an unknown
// token the position is 10, the end of FOO, so the message follows FOO. What does not fit is cut
// at the end, so after a long text the message itself can be shortened or lost.
void TOU_create_exception_string(TouConfiguration& block, const char* message, const char* text, uint16_t length,
                                 uint16_t position) {
  // The text may end before length, so the terminator counts as the end too.
  const std::string_view input(text, std::min(length, static_cast<uint16_t>(strnlen(text, length))));
  // substr throws when its start lies beyond the end of the text; the clamp rules that out.
  const std::size_t at = std::min<std::size_t>(position, input.size());
  std::size_t n = 0;
  auto put = [&](std::string_view s) {
    // One byte stays reserved for the terminator written at the end. n cannot pass that limit, so
    // the subtraction does not wrap.
    const std::size_t room = block.exception.size() - 1 - n;
    const std::size_t k = std::min(room, s.size());
    std::memcpy(block.exception.data() + n, s.data(), k);
    n += k;
  };
  put(input.substr(0, at));
  put(" {");
  put(message);
  put("} ");
  put(input.substr(at));
  block.exception[n] = 0;
}

// ---- tokens -------------------------------------------------------------------

uint8_t TOU_parse_determine_token_type(const char* token, uint16_t length, TouToken* out) {
  // Every form is tried from the start of the token and must use it up completely; anything left
  // over makes it invalid. The contents of out count only when the result is not
  // TOU_TOKEN_INVALID.
  const Cursor whole{token, token + length};
  Cursor c = whole;
  uint8_t value = 0;

  // A date or a date range.
  if (keyword(c, TOU_Month_Strings_And_Values, 3, &value)) {
    c = whole;
    const uint8_t form = date_shape(c, &out->first);
    if (form == 0) return TOU_TOKEN_INVALID;
    if (c.at_end()) return form;
    if (!c.next_is('-')) return TOU_TOKEN_INVALID;
    ++c.p;
    c.skip_space();
    // Both ends need the same form, so "JAN 1 - MAR 31 2025" is refused.
    if (date_shape(c, &out->second) != form || !c.at_end()) return TOU_TOKEN_INVALID;
    // Relies on the range types following the date types in the same order, 4 higher.
    return static_cast<uint8_t>(form + 4);
  }
  // A rate entry.
  c = whole;
  if (keyword(c, TOU_Rate_Strings_And_Values, 1, &value)) {
    c.skip_space();
    if (!time_of_day(c, &out->minute)) return TOU_TOKEN_INVALID;
    c.skip_space();
    if (!c.at_end()) return TOU_TOKEN_INVALID;
    out->value = value;
    return TOU_TOKEN_RATE;
  }
  // A day of the week or a range of them.
  c = whole;
  if (keyword(c, TOU_Day_Of_Week_Strings_And_Values, 3, &value)) {
    out->value = value;
    c.skip_space();
    if (c.at_end()) return TOU_TOKEN_DAY;
    if (!c.next_is('-')) return TOU_TOKEN_INVALID;
    ++c.p;
    c.skip_space();
    // last_day is filled for a range only; for a single day add_days uses value instead.
    if (!keyword(c, TOU_Day_Of_Week_Strings_And_Values, 3, &out->last_day)) return TOU_TOKEN_INVALID;
    c.skip_space();
    return c.at_end() ? TOU_TOKEN_DAY_RANGE : TOU_TOKEN_INVALID;
  }
  // The end of a sub-schedule.
  c = whole;
  // The splitter leaves the white space after the period inside this token.
  if (c.next_is('.')) {
    ++c.p;
    c.skip_space();
    if (c.at_end()) return TOU_TOKEN_END;
  }
  return TOU_TOKEN_INVALID;
}

// On entry *limit is the room in tokens, on success the number of tokens found; on failure it is
// unchanged. Tokens are separated by commas, while a period is a token by itself and needs no
// comma around it. The first bad token stops the split.
int TOU_are_all_tokens_valid(TouConfiguration& block, const char* text, uint16_t length,
                             std::span<const uint8_t> allowed, uint16_t* limit, TouToken* tokens) {
  uint16_t n = 0;
  uint16_t pos = 0;
  uint16_t last_end = 0;
  while (pos < length) {
    // Tested while text remains, so a text with exactly *limit tokens passes. The message goes
    // behind the last token that still fitted.
    if (n == *limit) return fail(block, TOU_Too_Many_Tokens_Exception, text, length, last_end);
    while (pos < length && is_space(text[pos])) ++pos;
    // One comma is skipped before a token. A second comma, or a comma at the end of the text,
    // leaves an empty token, which has no valid type and is refused.
    if (pos < length && text[pos] == ',') {
      ++pos;
      while (pos < length && is_space(text[pos])) ++pos;
    }
    const uint16_t start = pos;
    while (pos < length && text[pos] != ',' && text[pos] != '.') ++pos;
    // A period takes the white space after it along. Left behind at the end of the text, that
    // space would start another, empty token and the text would be refused.
    if (pos == start && pos < length && text[pos] == '.') {
      ++pos;
      while (pos < length && is_space(text[pos])) ++pos;
    }
    TouToken t{};
    t.start = start;
    t.length = static_cast<uint16_t>(pos - start);
    t.type = TOU_parse_determine_token_type(text + start, t.length, &t);
    // A well-formed token of a type this register does not take gets the same message as an
    // unreadable one.
    if (t.type == TOU_TOKEN_INVALID || std::find(allowed.begin(), allowed.end(), t.type) == allowed.end())
      return fail(block, TOU_Invalid_Token_Exception, text, length, pos);
    tokens[n++] = t;
    last_end = pos;
  }
  *limit = n;
  return 1;
}

// ---- parsers ----------------------------------------------------------------

int TOU_parse_season_active_dates_string(const char* text, TouConfiguration& block, uint16_t season, uint16_t length) {
  // The season indexes the block's arrays below, so it is checked before anything else.
  if (season >= TOU_NUM_SEASONS) return refuse_unknown(block);
  std::array<TouToken, kSeasonTokenLimit> tokens{};
  uint16_t n = 0;
  if (!tokens_of(block, text, length, TOU_Season_Active_Dates_Allowed_Token_Types, kSeasonTokenLimit, tokens, &n))
    return 0;
  std::array<TouRange, TOU_MAX_SEASON_RANGES> ranges{};
  uint16_t dated = 0;
  bool perpetual = false;
  TouRange perpetual_range{};
  for (uint16_t k = 0; k < n; ++k) {
    const TouToken& t = tokens[k];
    if (!token_dates_valid(t)) return fail_at(block, TOU_Invalid_Token_Exception, text, length, t);
    // At most one range without years is taken, and it has to stand before the dated ones.
    if (!is_dated(t)) {
      if (perpetual) return fail_at(block, TOU_Too_Many_Perpetual_Dates_Programmed_Exception, text, length, t);
      if (dated > 0) return fail_at(block, TOU_Perpetual_Dates_Must_Be_Entered_First_Exception, text, length, t);
      perpetual = true;
      perpetual_range = TouRange{t.first, t.second};
      continue;
    }
    if (dated == TOU_MAX_SEASON_RANGES)
      return fail_at(block, TOU_Too_Many_Years_Of_Season_Active_Dates_Exception, text, length, t);
    // Compares days without their times, and an equal day passes: a range may start on the day the
    // previous one ends.
    if (dated > 0 && day_key(t.first) < day_key(ranges[dated - 1u].end))
      return fail_at(block, TOU_Dates_Must_Be_Entered_In_Chronological_Order_Exception, text, length, t);
    ranges[dated++] = TouRange{t.first, t.second};
  }
  // Measured from the first start to the last end. A dated range implies at least one token, so
  // tokens[n - 1] exists.
  if (dated > 0 && ranges[dated - 1u].end.year - ranges[0].start.year + 1 > static_cast<int>(TOU_MAX_YEARS))
    return fail(block, TOU_Season_Active_Dates_Span_Too_Many_Years_Exception, text, length, token_end(tokens[n - 1]));

  // Reached only when the whole text is good. An empty text stores no ranges and TOU_NO_YEAR, the
  // same state as the initialisers give.
  block.season_ranges[season] = ranges;
  block.season_range_count[season] = dated;
  block.season_first_year[season] = dated > 0 ? ranges[0].start.year : TOU_NO_YEAR;
  block.season_last_year[season] = dated > 0 ? ranges[dated - 1u].end.year : TOU_NO_YEAR;
  block.perpetual_flag[season] = perpetual ? 1 : 0;
  block.perpetual_range[season] = perpetual ? perpetual_range : TouRange{};
  return 1;
}

int TOU_parse_tou_schedule_string(const char* text, TouConfiguration& block, uint16_t season, uint16_t schedule_type,
                                  uint16_t length) {
  if (season >= TOU_NUM_SEASONS || schedule_type >= TOU_NUM_SCHEDULE_TYPES) return refuse_unknown(block);
  std::array<TouToken, kScheduleTokenLimit> tokens{};
  uint16_t n = 0;
  if (!tokens_of(block, text, length, TOU_Tou_Schedule_Allowed_Token_Types, kScheduleTokenLimit, tokens, &n)) return 0;
  // The sub-schedules are built in this local. completed is also the index of the one being
  // filled, and it moves on when a period or the next start date closes it. "A 0:00, B 7:30, A
  // 22:00." stores the starts 0, 450 and 1320, marks the third entry as the last and leaves count
  // at 1.
  TouSchedule s{};
  uint16_t completed = 0;  // sub-schedules ended by "." or by the next start date
  uint16_t entries = 0;    // entries of the current sub-schedule
  bool has_start = false;  // the current sub-schedule has its start date
  // Needs at least one entry, since it marks entries - 1; the callers check that first.
  auto end_current = [&] {
    s.entries[completed][entries - 1u].kind = TOU_ENTRY_LAST;
    ++completed;
    entries = 0;
    has_start = false;
  };
  for (uint16_t k = 0; k < n; ++k) {
    const TouToken& t = tokens[k];
    // Once all sub-schedules are closed, a further token would be written behind the arrays. The
    // test stands at the top because a closing period as the very last token is still allowed.
    if (completed == TOU_MAX_SUB_SCHEDULES)
      return fail_at(block, TOU_Too_Many_Tou_Schedules_In_One_Register_Exception, text, length, t);
    switch (t.type) {
      case TOU_TOKEN_RATE: {
        // The first sub-schedule has no start date; each later one must name it before its rates.
        if (completed > 0 && !has_start)
          return fail_at(block, TOU_No_Start_Date_Programmed_For_Tou_Schedule_Exception, text, length, t);
        if (entries == TOU_MAX_RATE_ENTRIES)
          return fail_at(block, TOU_Too_Many_Entries_In_Tou_Schedules_Exception, text, length, t);
        // With the first rate at 0:00 there is no time of day before the first entry.
        if (entries == 0 && t.minute != 0)
          return fail_at(block, TOU_The_First_Tou_Rate_Must_Start_At_Midnight_Exception, text, length, t);
        // Also refuses two rates at the same time, since the start must be strictly later.
        if (entries > 0 && t.minute <= s.entries[completed][entries - 1u].start)
          return fail_at(block, TOU_Rates_Must_Be_Entered_In_Chronological_Order_And_In_24_Hr_Clock_Exception, text,
                         length, t);
        s.entries[completed][entries++] = TouRateEntry{TOU_ENTRY, t.value, t.minute};
        break;
      }
      case TOU_TOKEN_END:
        // A period without rates before it closes nothing, and end_current could not mark a last
        // entry.
        if (entries == 0) return fail_at(block, TOU_Invalid_Token_Exception, text, length, t);
        end_current();
        break;
      default: {  // a start date
        if (!token_dates_valid(t)) return fail_at(block, TOU_Invalid_Token_Exception, text, length, t);
        // Nothing has been entered yet, so this date would belong to the first sub-schedule.
        if (completed == 0 && entries == 0)
          return fail_at(block, TOU_The_First_Tou_Schedule_Cannot_Have_A_Start_Date_Exception, text, length, t);
        if (has_start && entries == 0)
          return fail_at(block, TOU_Start_Date_Already_Programmed_For_Tou_Schedule_Exception, text, length, t);
        // A start date after rates closes the current sub-schedule without a period: "A 0:00, JAN
        // 1 2026, B 0:00" gives two. completed has just grown, so the limit is tested again before
        // start[completed] is written.
        if (entries > 0) {
          end_current();
          if (completed == TOU_MAX_SUB_SCHEDULES)
            return fail_at(block, TOU_Too_Many_Tou_Schedules_In_One_Register_Exception, text, length, t);
        }
        s.start[completed] = t.first;
        has_start = true;
        break;
      }
    }
  }
  // The text ended straight after a start date.
  if (has_start && entries == 0)
    return fail(block, TOU_Schedule_Information_Required_After_Start_Date_Exception, text, length,
                token_end(tokens[n - 1]));
  // The period after the last sub-schedule may be left out.
  if (entries > 0) end_current();
  s.count = completed;
  block.schedules[season][schedule_type] = s;
  return 1;
}

int TOU_parse_weekday_days_string(const char* text, TouConfiguration& block, uint16_t length) {
  return parse_days(text, block, length, &block.weekdays);
}

int TOU_parse_weekend_days_string(const char* text, TouConfiguration& block, uint16_t length) {
  return parse_days(text, block, length, &block.weekends);
}

int TOU_parse_alternative_dates_string(const char* text, TouConfiguration& block, uint16_t alternative,
                                       uint16_t length) {
  // Checked before the reference is formed, as the index would otherwise reach past the array.
  if (alternative >= TOU_NUM_ALTERNATIVES) return refuse_unknown(block);
  TouAlternative& alt = block.alternatives[alternative];
  return parse_dates<TouMonthDay>(text, block, length, TOU_Alternative_Dates_Allowed_Token_Types,
                                  kAlternativeTokenLimit, month_day, &alt.dates, &alt.days);
}

int TOU_parse_holiday_dates_string(const char* text, TouConfiguration& block, uint16_t length) {
  return parse_dates<TouMonthDay>(text, block, length, TOU_Holiday_Dates_Allowed_Token_Types, kDatesTokenLimit,
                                  month_day, &block.holidays, nullptr);
}

int TOU_parse_self_read_dates_string(const char* text, TouConfiguration& block, uint16_t length) {
  // Keeps the time of the token, which is TOU_NO_TIME when the text names none.
  auto self_read = [](const TouToken& t) { return TouSelfReadDate{t.first.month, t.first.day, t.first.minute}; };
  return parse_dates<TouSelfReadDate>(text, block, length, TOU_Self_Read_Dates_Allowed_Token_Types, kDatesTokenLimit,
                                      self_read, &block.self_reads, nullptr);
}

// ---- initialisers -------------------------------------------------------------

void TOU_initialize_season_active_dates(TouConfiguration& block, uint16_t season) {
  // Resets the dated ranges alone; the range without years has its own initialiser below, and a
  // full reset of a season needs both.
  block.season_ranges[season] = {};
  block.season_range_count[season] = 0;
  block.season_first_year[season] = TOU_NO_YEAR;
  block.season_last_year[season] = TOU_NO_YEAR;
}

void TOU_initialize_perpetual_season_active_dates(TouConfiguration& block, uint16_t season) {
  block.perpetual_flag[season] = 0;
  block.perpetual_range[season] = TouRange{};
}

void TOU_initialize_all_holiday_dates(TouConfiguration& block) { block.holidays = {}; }
void TOU_initialize_weekday_days_of_the_week(TouConfiguration& block) { block.weekdays = {}; }
void TOU_initialize_weekend_days_of_the_week(TouConfiguration& block) { block.weekends = {}; }
void TOU_initialize_all_alternative_dates_and_days_of_the_week(TouConfiguration& block) { block.alternatives = {}; }
void TOU_initialize_all_self_read_dates(TouConfiguration& block) { block.self_reads = {}; }
void TOU_initialize_all_tou_schedules(TouConfiguration& block) { block.schedules = {}; }

void TOU_initialize_configuration(TouConfiguration& block) {
  block.min_season_year = TOU_NO_YEAR;
  block.max_season_year = TOU_NO_YEAR;
  block.dated_season_count = 0;
  block.dated_seasons = {};
  block.perpetual_season_count = 0;
  block.perpetual_seasons = {};
  // Filled explicitly, since the mark for no range is TOU_NO_RANGE.
  for (auto& year : block.year_index) year.fill(TOU_NO_RANGE);
  for (uint16_t s = 0; s < TOU_NUM_SEASONS; ++s) {
    TOU_initialize_season_active_dates(block, s);
    TOU_initialize_perpetual_season_active_dates(block, s);
  }
  TOU_initialize_all_holiday_dates(block);
  TOU_initialize_weekday_days_of_the_week(block);
  TOU_initialize_weekend_days_of_the_week(block);
  TOU_initialize_all_alternative_dates_and_days_of_the_week(block);
  TOU_initialize_all_self_read_dates(block);
  TOU_initialize_all_tou_schedules(block);
  // Leaves an empty text, unlike TOU_clear_exception_string, which writes the default message.
  block.exception.fill(0);
}

// ---- full dates ----------------------------------------------------------------

namespace {

// -1, 0, 1 for a before, on, after b's day; 2 when both are yearless.
int compare_days(const TouFullDate& a, const TouFullDate& b) {
  // Two dates without years have no before or after, as the year repeats; the three order
  // functions below answer true for this 2.
  if (a.year == TOU_NO_YEAR && b.year == TOU_NO_YEAR) return 2;
  const uint32_t ka = day_key(a), kb = day_key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

}  // namespace

bool TOU_is_full_date_less_than(const TouFullDate& a, const TouFullDate& b) {
  const int c = compare_days(a, b);
  if (c == 2) return true;
  if (c != 0) return c < 0;
  // On the same day, a b without a time stands for the whole day, and nothing within that day is
  // earlier than it.
  if (b.minute == TOU_NO_TIME) return false;
  return a.minute < b.minute;
}

bool TOU_is_full_date_less_than_or_equal_to(const TouFullDate& a, const TouFullDate& b) {
  const int c = compare_days(a, b);
  if (c == 2) return true;
  if (c != 0) return c < 0;
  // Here the whole day of b counts as reached, so an end date without a time includes all of its
  // day.
  if (b.minute == TOU_NO_TIME) return true;
  return a.minute <= b.minute;
}

bool TOU_is_full_date_greater_than_or_equal_to(const TouFullDate& a, const TouFullDate& b) {
  const int c = compare_days(a, b);
  if (c == 2) return true;
  if (c != 0) return c > 0;
  // On the same day any time is at or after a b without a time.
  if (b.minute == TOU_NO_TIME) return true;
  return a.minute >= b.minute;
}

// Unlike the order functions, this reads a missing time as midnight: JAN 5 2025 equals JAN 5 2025
// 0:00.
bool TOU_is_full_date_equal_to(const TouFullDate& a, const TouFullDate& b) {
  if (a.year != b.year || a.month != b.month || a.day != b.day) return false;
  const uint16_t ma = a.minute == TOU_NO_TIME ? 0 : a.minute;
  const uint16_t mb = b.minute == TOU_NO_TIME ? 0 : b.minute;
  return ma == mb;
}

TouFullDate TOU_determine_the_next_full_date(const TouFullDate& date) {
  // A date with a time is already an exact moment and is returned as it is; one without becomes
  // the day after it.
  if (date.minute != TOU_NO_TIME) return date;
  TouFullDate next = date;
  // Without a year February has 29 days here, so FEB 28 goes to FEB 29 and not to MAR 1.
  if (next.day < days_in_month(next)) {
    ++next.day;
    return next;
  }
  next.day = 1;
  if (next.month < 12) {
    ++next.month;
    return next;
  }
  // DEC 31 2025 becomes JAN 1 2026; without a year the date just wraps to JAN 1.
  next.month = 1;
  if (next.year != TOU_NO_YEAR) ++next.year;
  return next;
}

// A date without a time gives the first minute of its day as a start and the first minute of the
// next day as an end. DEC 31 as an end in a 365-day year gives 1440 * 365 = 525600, one past the
// last minute.
uint32_t TOU_get_minutes_into_year(const TouFullDate& date, bool leap_year, bool start) {
  if (date.month < 1 || date.month > 12) return 0;
  uint32_t day = date.day;
  // FEB 29 counts as FEB 28 in a year that lacks it.
  if (date.month == 2 && day == 29 && !leap_year) day = 28;
  uint32_t day_of_year = kDaysBeforeMonth[date.month - 1u] + day - 1;
  // MAR 1 is day 59 counted from 0, or day 60 in a leap year.
  if (leap_year && date.month > 2) ++day_of_year;
  // An exact time is the same moment for a start and for an end, so start plays no part.
  if (date.minute != TOU_NO_TIME) return 1440 * day_of_year + date.minute;
  return 1440 * (start ? day_of_year : day_of_year + 1);
}

bool TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(const TouFullDate& date,
                                                                       const TouFullDate& start,
                                                                       const TouFullDate& end) {
  if (start.year == TOU_NO_YEAR && end.year == TOU_NO_YEAR) {
    // Start and end are laid out in the year of the date itself, so all three share one day count.
    const bool leap = date.year != TOU_NO_YEAR && TOU_is_year_a_leap_year(date.year);
    const uint32_t s = TOU_get_minutes_into_year(start, leap, true);
    const uint32_t e = TOU_get_minutes_into_year(end, leap, false);
    const uint32_t d = TOU_get_minutes_into_year(date, leap, true);
    if (s < e) return s <= d && d < e;
    // MAR 1 - FEB 28 in a 365-day year puts both at 59 * 1440 and covers the whole year. In a leap
    // year the start moves to 60 * 1440, and FEB 29 falls outside.
    if (s == e) return true;
    // The range runs over New Year. For NOV 1 - FEB 28 in a 365-day year s is 437760 and e is
    // 84960; JAN 15 at 20160 lies before e and is inside.
    return d >= s || d < e;
  }
  if (!TOU_is_full_date_greater_than_or_equal_to(date, start)) return false;
  // An end without a time includes its whole day; an end with a time is itself outside the range.
  if (end.minute == TOU_NO_TIME) return TOU_is_full_date_less_than_or_equal_to(date, end);
  return TOU_is_full_date_less_than(date, end);
}

// 2000 is a leap year, 2100 is not.
bool TOU_is_year_a_leap_year(uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool TOU_is_date_valid(const TouFullDate& date) { return date.day >= 1 && date.day <= days_in_month(date); }

void TOU_copy_full_date(const TouFullDate& source, TouFullDate& destination) { destination = source; }

void TOU_initialize_full_date(TouFullDate& date) { date = TOU_EMPTY_DATE; }

void TOU_convert_time_to_full_date(uint32_t seconds, TouFullDate* date, uint16_t* weekday) {
  uint8_t cal[TIMECAL_BYTES] = {};
  TimeConvertToCalendar(seconds, cal);
  // Century 20 and year 25 give 2025.
  date->year = static_cast<uint16_t>(cal[TIMECAL_CENTURY] * 100 + cal[TIMECAL_YEAR]);
  date->month = cal[TIMECAL_MONTH];
  date->day = cal[TIMECAL_DAY];
  // 13:05 gives 785; the seconds are dropped.
  date->minute = static_cast<uint16_t>(cal[TIMECAL_HOUR] * 60 + cal[TIMECAL_MINUTE]);
  *weekday = static_cast<uint16_t>(cal[TIMECAL_WEEKDAY] - 1);
}
