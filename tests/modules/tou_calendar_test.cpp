// The Time Of Use calendar texts: what each register's parser accepts and
// stores, its refusals with the input marked at the fault (the calendar data
// untouched), the check of a whole configuration and the look-ups.
#include "modules/tou_calendar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The kind picks the parser that parse() calls. SEASON and ALT also use the index a, and SCHEDULE
// uses a and b; for the other kinds both are ignored.
enum Kind { SEASON, SCHEDULE, WEEKDAYS, WEEKENDS, ALT, HOLIDAYS, SELF_READ };

// One register text: the kind, the season or alternative (a), the schedule
// type (b).
struct Text {
  Kind kind;
  const char* text;
  uint16_t a = 0;
  uint16_t b = 0;
};

// Puts the parsers' differing argument lists behind one call, so that the tables below can hold
// texts of any kind. The length goes along without the terminating zero and is narrowed to 16
// bits, so a text must stay below 65536 characters. The parser's answer is passed on: 1 for a
// stored text, 0 for a refused one.
int parse(TouConfiguration& block, Kind kind, const std::string& text, uint16_t a = 0, uint16_t b = 0) {
  const auto n = static_cast<uint16_t>(text.size());
  const char* t = text.c_str();
  switch (kind) {
    case SEASON: return TOU_parse_season_active_dates_string(t, block, a, n);
    case SCHEDULE: return TOU_parse_tou_schedule_string(t, block, a, b, n);
    case WEEKDAYS: return TOU_parse_weekday_days_string(t, block, n);
    case WEEKENDS: return TOU_parse_weekend_days_string(t, block, n);
    case ALT: return TOU_parse_alternative_dates_string(t, block, a, n);
    case HOLIDAYS: return TOU_parse_holiday_dates_string(t, block, n);
    case SELF_READ: return TOU_parse_self_read_dates_string(t, block, n);
  }
  // Reached when the kind is none of the enumerators; the 0 then reads as a refusal, so a test
  // that expects an accepted text fails.
  return 0;
}

// The block is initialized before any text is parsed into it, and the caller owns it. Tests that
// need a register left unprogrammed start from here.
std::unique_ptr<TouConfiguration> fresh() {
  auto block = std::make_unique<TouConfiguration>();
  TOU_initialize_configuration(*block);
  return block;
}

// Copies up to the first zero byte, so whatever the exception array holds behind the terminator
// takes no part in the comparisons.
std::string exception_text(const TouConfiguration& block) { return std::string(block.exception.data()); }

// A block holding something in every register kind, so that a refusal that
// changed anything would show.
std::unique_ptr<TouConfiguration> programmed() {
  // The index fields stay at their defaults, so the texts land in season 0, schedule type 0 and
  // alternative 0, the same places that the refused texts below are aimed at.
  auto block = fresh();
  const Text texts[] = {
      {SEASON, "JAN01-JUN30, JAN01 2014-MAR31 2014"},
      {SCHEDULE, "A 00:00, B 08:00."},
      {WEEKDAYS, "MON-FRI"},
      {WEEKENDS, "SAT, SUN"},
      {ALT, "WED, DEC24"},
      {HOLIDAYS, "DEC25"},
      {SELF_READ, "JAN01 12:00"},
  };
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns the block.
  for (const Text& t : texts) EXPECT_EQ(parse(*block, t.kind, t.text, t.a, t.b), 1) << t.text;
  return block;
}

struct Refusal {
  Kind kind;
  const char* text;
  // The message in braces stands right behind the last token read, and the unread rest of the
  // input follows it. "JAN01 2014, A 00:00" fails at its first token, so ", A 00:00" comes after
  // the message; with the fault in the last token the text ends in the space behind the brace.
  const char* marked;  // the exception text, byte for byte
};

// Runs each refused text against index 0 of a programmed block and checks two things: the exact
// marked text, and that nothing but the exception text differs afterwards. A new case needs the
// input echoed with its own spacing and letter case, as in "jan 1-jun 30".
TEST(TouTexts, RefusalsMarkTheInputAndChangeNothing) {
  // clang-format off
  const Refusal cases[] = {
      // Seasons.
      {SEASON, "jan 1-jun 30, JUL01-DEC31",
       "jan 1-jun 30, JUL01-DEC31 {too many perpetual dates have been programmed for this register} "},
      {SEASON, "JAN01 2014-DEC31 2014, JAN01 2014-DEC31 2015",
       "JAN01 2014-DEC31 2014, JAN01 2014-DEC31 2015 {Dates must be entered in chronological order} "},
      {SEASON, "JAN01 2014-JUN30 2014, JUL01-DEC31",
       "JAN01 2014-JUN30 2014, JUL01-DEC31 {Perpetual dates must be entered before dates with specific years} "},
      {SEASON, "JAN01 2014-DEC31 2035",
       "JAN01 2014-DEC31 2035 {season active dates span too many years} "},
      {SEASON, "MAR31 2014-JAN01 2014", "MAR31 2014-JAN01 2014 {syntax error near here} "},
      {SEASON, "JAN01 2014-JUN30", "JAN01 2014-JUN30 {syntax error near here} "},  // forms differ
      {SEASON, "JAN01", "JAN01 {syntax error near here} "},                        // no range
      // Schedules.
      {SCHEDULE, "A 00:00, B 07:30, C 07:30",
       "A 00:00, B 07:30, C 07:30 {Rate start times must be entered in chronological order and in 24 hour time "
       "format} "},
      {SCHEDULE, "B 00:01", "B 00:01 {The first rate must start at time 00:00} "},
      {SCHEDULE, "JAN01 2014, A 00:00", "JAN01 2014 {The first TOU schedule cannot have a start date} , A 00:00"},
      {SCHEDULE, "A 00:00. B 00:00", "A 00:00. B 00:00 {This TOU schedule requires a start date} "},
      {SCHEDULE, "A 00:00. JUN01 2014",
       "A 00:00. JUN01 2014 {TOU schedule information must be entered after a start date} "},
      {SCHEDULE, "A 00:00. .", "A 00:00. . {syntax error near here} "},
      {SCHEDULE, "A 00:00. JUN01 2014, JUL01 2014, A 00:00",
       "A 00:00. JUN01 2014, JUL01 2014 {each TOU schedule can only have one start date} , A 00:00"},
      {SCHEDULE, "A 00:00. JUN01 2014, A 00:00. JUL01 2014",
       "A 00:00. JUN01 2014, A 00:00. JUL01 2014 {too many time of use schedules have been programmed for this "
       "register} "},
      {SCHEDULE, "A 00:00, JUN01 2014, A 00:00, JUL01 2014",
       "A 00:00, JUN01 2014, A 00:00, JUL01 2014 {too many time of use schedules have been programmed for this "
       "register} "},
      {SCHEDULE, "A 24:00", "A 24:00 {syntax error near here} "},
      {SCHEDULE, "A 00:00, B 7:5", "A 00:00, B 7:5 {syntax error near here} "},
      {SCHEDULE, "E 00:00", "E 00:00 {syntax error near here} "},
      {SCHEDULE, "JUN01, A 00:00", "JUN01 {syntax error near here} , A 00:00"},  // not an allowed type
      // Days of the week.
      {WEEKDAYS, "MON, TUE, MON", "MON, TUE, MON {A day of the week has been specified more than once} "},
      {WEEKENDS, "SAT-MON, MON", "SAT-MON, MON {A day of the week has been specified more than once} "},
      {WEEKDAYS, "MONDAY", "MONDAY {syntax error near here} "},
      {WEEKDAYS, "MON, ", "MON,  {syntax error near here} "},
      {WEEKDAYS, "MON, TUE, WED, THU, FRI, SAT, SUN, MON",
       "MON, TUE, WED, THU, FRI, SAT, SUN {this configuration cannot be stored since there are too many tokens} , "
       "MON"},
      // Dates.
      {HOLIDAYS, "FEB29 2013", "FEB29 2013 {syntax error near here} "},
      {HOLIDAYS, "JANUARY", "JANUARY {syntax error near here} "},
      {HOLIDAYS, "JAN 12014", "JAN 12014 {syntax error near here} "},
      {HOLIDAYS, "APR31", "APR31 {syntax error near here} "},
      {HOLIDAYS, "DEC25, JAN01", "DEC25, JAN01 {Dates must be entered in chronological order} "},
      {HOLIDAYS, "JAN01 2014, DEC25",
       "JAN01 2014, DEC25 {Perpetual dates must be entered before dates with specific years} "},
      {HOLIDAYS, "JAN01 2014, JAN01 2036", "JAN01 2014, JAN01 2036 {dates span too many years} "},
      {HOLIDAYS, "JUL04, JUL04", "JUL04, JUL04 {A date has been specified more than once} "},
      {HOLIDAYS, "MON", "MON {syntax error near here} "},
      {SELF_READ, "JAN01 12:00, JAN01 13:00",
       "JAN01 12:00, JAN01 13:00 {A date has been specified more than once} "},
      {ALT, "MON, DEC24, SUN-MON", "MON, DEC24, SUN-MON {A day of the week has been specified more than once} "},
      {ALT, "  ", "   {syntax error near here} "},
  };
  // clang-format on
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.text);
    // Built anew for each case, so that neither the exception text nor any data of one case can
    // carry over into the next.
    auto block = programmed();
    // The copy must be taken before the parse, since it is the reference for the comparison at the
    // end of the loop.
    const TouConfiguration before = *block;
    EXPECT_EQ(parse(*block, k.kind, k.text), 0);
    EXPECT_EQ(exception_text(*block), k.marked);
    TouConfiguration after = *block;
    // A refusal is meant to change the exception text, so the copy gets the old text back. The
    // comparison of whole blocks then answers for the calendar data alone.
    after.exception = before.exception;
    EXPECT_TRUE(after == before) << "the calendar data changed";
  }
}

// One block serves the whole test. The texts go to different seasons, types and alternatives, and
// the clearing checks at the end depend on what the earlier steps stored, so the order of the
// steps matters.
TEST(TouTexts, AcceptedTextsAndWhatIsStored) {
  auto block = fresh();
  // Two sub-schedules; the second from 1 June 2014.
  ASSERT_EQ(parse(*block, SCHEDULE, "A 00:00, B 07:00, C 11:00, B 17:00, A 21:00. JUN01 2014, A 00:00, D 12:00.", 2, 3),
            1);
  // The indexes are those given to the parser: season index 2, schedule type 3.
  const TouSchedule& s = block->schedules[2][3];
  EXPECT_EQ(s.count, 2);
  // The first sub-schedule has no start date of its own and holds the empty date instead; a text
  // that gives it one is refused in the test above.
  EXPECT_TRUE(s.start[0] == TOU_EMPTY_DATE);
  EXPECT_TRUE((s.start[1] == TouFullDate{2014, 6, 1, TOU_NO_TIME}));
  // An entry is a marker, the rate (A is 0) and the start in minutes: B 07:00 becomes {1, 1, 420}
  // from 7 * 60, and A 21:00 becomes {2, 0, 1260}. The marker is 1 while another entry follows, 2
  // on the last entry and 0 in the unused place behind it.
  const TouRateEntry first[] = {{1, 0, 0}, {1, 1, 420}, {1, 2, 660}, {1, 1, 1020}, {2, 0, 1260}, {0, 0, 0}};
  for (std::size_t k = 0; k < std::size(first); ++k) EXPECT_TRUE(s.entries[0][k] == first[k]) << k;
  EXPECT_TRUE((s.entries[1][0] == TouRateEntry{1, 0, 0}));
  // D is rate 3 and 12:00 is minute 720. The marker 2 shows that each sub-schedule closes its own
  // list of entries.
  EXPECT_TRUE((s.entries[1][1] == TouRateEntry{2, 3, 720}));
  // A start date right after the entries begins the second sub-schedule.
  ASSERT_EQ(parse(*block, SCHEDULE, "a 00:00, b 7:30, JUN01 2014 12:00, c 00:00", 0, 0), 1);
  EXPECT_EQ(block->schedules[0][0].count, 2);
  // The start date may carry a time, here 12:00 as minute 720. Without one the field holds
  // TOU_NO_TIME, as for 1 June above.
  EXPECT_EQ(block->schedules[0][0].start[1].minute, 720);
  // B 7:30 is minute 450, and a one-digit hour is accepted. The entry has the end marker 2
  // although a comma and not a full stop follows it, because the start date ends the list.
  EXPECT_TRUE((block->schedules[0][0].entries[0][1] == TouRateEntry{2, 1, 450}));

  // Seasons: the yearless range and the dated ranges with their years.
  ASSERT_EQ(parse(*block, SEASON, "NOV01-FEB28", 1), 1);
  // A yearless range is kept apart from the dated ones: it sets the flag and leaves the count of
  // dated ranges at 0. It may also run over the new year, as November to February does here.
  EXPECT_EQ(block->perpetual_flag[1], 1u);
  EXPECT_EQ(block->season_range_count[1], 0);
  ASSERT_EQ(parse(*block, SEASON, "FEB29-MAR31, JAN012014-MAR31 2014, MAR31 2014-DEC31 2015", 2), 1);
  // Three ranges were given, but the yearless one is not counted. MAR31 2014 both ends the first
  // dated range and starts the second, which still passes as chronological order within one text.
  EXPECT_EQ(block->season_range_count[2], 2);
  // The first and last year come from the dated ranges alone: 2014 from the first start and 2015
  // from the last end.
  EXPECT_EQ(block->season_first_year[2], 2014);
  EXPECT_EQ(block->season_last_year[2], 2015);
  // "JAN012014" without a space is read as 1 January 2014, and the missing time is stored as
  // TOU_NO_TIME.
  EXPECT_TRUE((block->season_ranges[2][0].start == TouFullDate{2014, 1, 1, TOU_NO_TIME}));
  ASSERT_EQ(parse(*block, SEASON, "JAN01 00:00-JUL01 00:00", 3), 1);
  // An explicit 00:00 is stored as minute 0 and not as TOU_NO_TIME. The two must stay distinct,
  // because an end date without a time takes in its whole day while an end at 00:00 stops before
  // it.
  EXPECT_EQ(block->perpetual_range[3].end.minute, 0);

  // Days: ranges wrap over Sunday.
  ASSERT_EQ(parse(*block, WEEKENDS, "SAT-MON"), 1);
  // The set starts with Monday at index 0. SAT-MON therefore fills indexes 5 and 6 and wraps round
  // to index 0.
  EXPECT_EQ(block->weekends, (TouDaySet{1, 0, 0, 0, 0, 1, 1}));
  ASSERT_EQ(parse(*block, WEEKDAYS, "tue-fri"), 1);
  EXPECT_EQ(block->weekdays, (TouDaySet{0, 1, 1, 1, 1, 0, 0}));

  // Dates: yearless first, then grouped by year.
  ASSERT_EQ(parse(*block, HOLIDAYS, "JAN01, DEC25, JAN01 2014, JUL04 2014, jly04 2016"), 1);
  // The five dates lie in one array in the order of the text; the year groups only point into it.
  const TouDateList<TouMonthDay>& h = block->holidays;
  EXPECT_EQ(h.count, 5);
  EXPECT_EQ(h.first_year, 2014);
  EXPECT_EQ(h.last_year, 2016);
  // A group is the index of its first date and the number of dates. The yearless JAN01 and DEC25
  // take indexes 0 and 1, so the group for 2014 starts at 2.
  EXPECT_TRUE((h.perpetual == TouYearGroup{0, 2}));
  EXPECT_TRUE((h.year_groups[0] == TouYearGroup{2, 2}));
  // Groups are indexed by year minus first_year, so 2015, which has no date, still takes a place
  // with an empty group. This keeps 2016 at index 2.
  EXPECT_TRUE((h.year_groups[1] == TouYearGroup{0, 0}));
  EXPECT_TRUE((h.year_groups[2] == TouYearGroup{4, 1}));
  // "jly04" is taken as 4 July, so JLY is accepted for the month besides JUL.
  EXPECT_TRUE((h.dates[4] == TouMonthDay{7, 4}));
  // 2012 is a leap year, so 29 February passes; the same day in 2013 is among the refusals above.
  ASSERT_EQ(parse(*block, HOLIDAYS, "FEB29 2012"), 1);

  // An alternative mixes days of the week with dates, and the two may alternate in the text. The
  // days collect in the set (Saturday, Monday, Tuesday) and the two dates in the list, where the
  // yearless one still has to come first.
  ASSERT_EQ(parse(*block, ALT, "DEC24, SAT, JAN02 2015, MON-TUE", 1), 1);
  EXPECT_EQ(block->alternatives[1].days, (TouDaySet{1, 1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(block->alternatives[1].dates.count, 2);

  ASSERT_EQ(parse(*block, SELF_READ, "JAN01, FEB01 12:30, MAR01 2015 06:00"), 1);
  // A self-read without a time keeps TOU_NO_TIME. The others are minutes of the day: 12:30 is 12 *
  // 60 + 30 = 750 and 06:00 is 360.
  EXPECT_EQ(block->self_reads.dates[0].minute, TOU_NO_TIME);
  EXPECT_EQ(block->self_reads.dates[1].minute, 750);
  EXPECT_EQ(block->self_reads.dates[2].minute, 360);

  // An empty text clears its register's part.
  ASSERT_EQ(parse(*block, SCHEDULE, "", 2, 3), 1);
  // This schedule held two sub-schedules from the first step of the test, so a count of 0 shows
  // that the empty text removed them.
  EXPECT_EQ(block->schedules[2][3].count, 0);
  ASSERT_EQ(parse(*block, SEASON, "", 2), 1);
  EXPECT_EQ(block->season_range_count[2], 0);
  // Season 2 held a yearless range and two dated ones; the empty text has to drop both sorts.
  EXPECT_EQ(block->perpetual_flag[2], 0u);
  ASSERT_EQ(parse(*block, WEEKDAYS, ""), 1);
  EXPECT_EQ(block->weekdays, TouDaySet{});
}

// The limits of the long registers: the 272nd token, the 265th date.
TEST(TouTexts, TokenAndDateLimits) {
  // Twenty-eight days a month give valid dates in any year and in rising order. Nine months make
  // 252, and OCT1 to OCT18 fill up to 270, so the date at index 264 is OCT13.
  std::vector<std::string> dates;
  for (uint8_t month = 1; month <= 12 && dates.size() < 270; ++month)
    for (uint8_t day = 1; day <= 28 && dates.size() < 270; ++day) {
      static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
      dates.push_back(std::string(kMonths[month - 1]) + std::to_string(day));
    }
  // Joins with ", " and no trailing separator, so that the joined text can be compared directly
  // with the input echoed in an exception.
  auto join = [](const std::vector<std::string>& tokens) {
    std::string out;
    for (const std::string& t : tokens) out += (out.empty() ? "" : ", ") + t;
    return out;
  };
  const std::vector<std::string> days = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

  std::vector<std::string> tokens = days;
  // Seven days and 264 dates make 271 tokens, the most this register takes.
  tokens.insert(tokens.end(), dates.begin(), dates.begin() + 264);
  auto block = fresh();
  ASSERT_EQ(parse(*block, ALT, join(tokens)), 1);  // 271 tokens, 264 dates
  EXPECT_EQ(block->alternatives[0].dates.count, 264);
  const std::string full = join(tokens);
  // The 272nd token. OCT01 is also already in the list and out of order, yet the answer is the
  // token limit, so that check comes before the ones on the date itself.
  tokens.push_back("OCT01");
  ASSERT_EQ(parse(*block, ALT, join(tokens)), 0);
  EXPECT_EQ(exception_text(*block),
            full + " {this configuration cannot be stored since there are too many tokens} , OCT01");

  // Without the days, 265 dates are only 265 tokens, well inside the limit of 271. It is therefore
  // the limit on dates that refuses the text, with the message behind the last date.
  const std::vector<std::string> many(dates.begin(), dates.begin() + 265);
  ASSERT_EQ(parse(*block, ALT, join(many)), 0);
  EXPECT_EQ(exception_text(*block), join(many) + " {too many dates have been programmed for this register} ");
  // The same text meets another limit in the holiday register, which takes 264 tokens. The message
  // stands behind the 264th date and the 265th follows it unread.
  ASSERT_EQ(parse(*block, HOLIDAYS, join(many)), 0);
  EXPECT_EQ(exception_text(*block), join(std::vector<std::string>(dates.begin(), dates.begin() + 264)) +
                                        " {this configuration cannot be stored since there are too many tokens} , " +
                                        dates[264]);
}

// Checks the classification of single tokens. Types 1 to 4 are one date without or with a year and
// a time, 5 to 8 the ranges of those forms, 9 a rate with its start, 10 the full stop, and 11 and
// 12 a day and a range of days. A range needs the same form at both ends: "JAN01-FEB01 2014" gives
// 0.
TEST(TouTexts, TokenShapes) {
  struct Shape {
    const char* token;
    // Zero stands for a token that fits no form, the empty one included. An hour may have one
    // digit but minutes need two: "7:05" passes and "7:5" does not.
    uint8_t type;
  };
  // clang-format off
  const Shape shapes[] = {
      {"JAN01", 1},          {"jan 1", 1},           {"JAN01 12:00", 2},   {"JAN0112:00", 2},
      {"JAN01 2014", 3},     {"JAN012014", 3},       {"JAN01 2014 7:05", 4}, {"jan 1-jun 30", 5},
      {"JAN01 1:00-FEB01 2:00", 6}, {"JAN01 2014-FEB01 2014", 7}, {"JAN01 2014 00:00-FEB01 2014 00:00", 8},
      {"A 00:00", 9},        {"d23:59", 9},          {".", 10},            {".  ", 10},
      {"MON", 11},           {"sun ", 11},           {"SAT-MON", 12},      {"sat - mon", 12},
      {"JAN 12014", 0},      {"JAN32", 0},           {"JAN00", 0},         {"JAN01 1969", 0},
      {"JAN01 2107", 0},     {"JAN01 20140", 0},     {"JAN01-FEB01 2014", 0}, {"A 7:5", 0},
      {"A 123:00", 0},       {"A 00:60", 0},         {"MONDAY", 0},        {"MON-", 0},
      {"JANUARY", 0},        {"", 0},                {"X", 0},             {"JAN01-FEB01-MAR01", 0},
  };
  // clang-format on
  for (const Shape& s : shapes) {
    // Zeroed for each shape, so that nothing parsed from one token is left for the next.
    TouToken t{};
    EXPECT_EQ(TOU_parse_determine_token_type(s.token, static_cast<uint16_t>(std::strlen(s.token)), &t), s.type)
        << s.token;
  }
}

TEST(TouFullDates, ComparisonsAndSteps) {
  // The same day with and without a time, and the day after. A missing time is a value of its own,
  // which the comparisons treat specially.
  const TouFullDate jan1{2014, 1, 1, TOU_NO_TIME}, jan1_noon{2014, 1, 1, 720}, jan2{2014, 1, 2, TOU_NO_TIME};
  const TouFullDate yearless{TOU_NO_YEAR, 1, 1, TOU_NO_TIME};
  EXPECT_TRUE(TOU_is_full_date_less_than(jan1, jan2));
  EXPECT_FALSE(TOU_is_full_date_less_than(jan1_noon, jan1));  // b without time
  // When the second date has no time, the whole day counts as equal. Noon on 1 January is thus
  // "less than or equal to" 1 January, but not less than it.
  EXPECT_TRUE(TOU_is_full_date_less_than_or_equal_to(jan1_noon, jan1));
  EXPECT_TRUE(TOU_is_full_date_less_than(jan1, yearless));
  // Against a yearless second date the answer is true even for equal dates. The function is
  // therefore no strict ordering and cannot serve as the comparison of a sort that mixes in
  // yearless dates.
  EXPECT_TRUE(TOU_is_full_date_less_than(yearless, yearless));
  // For equality a missing time stands for 00:00, so minute 0 matches and noon does not. This
  // differs from the comparisons above, where the time is left out.
  EXPECT_TRUE(TOU_is_full_date_equal_to(TouFullDate{2014, 1, 1, 0}, jan1));
  EXPECT_FALSE(TOU_is_full_date_equal_to(jan1_noon, jan1));
  EXPECT_TRUE((TOU_determine_the_next_full_date(TouFullDate{2014, 12, 31, TOU_NO_TIME}) ==
               TouFullDate{2015, 1, 1, TOU_NO_TIME}));
  // A yearless 31 December steps to 1 January and stays yearless; with a year the step carries
  // into 2015.
  EXPECT_TRUE((TOU_determine_the_next_full_date(TouFullDate{TOU_NO_YEAR, 12, 31, TOU_NO_TIME}) == yearless));
  // 2013 has no 29 February, so the step goes to 1 March. The yearless case after it does step to
  // 29 February, since a yearless date has to allow for leap years.
  EXPECT_TRUE((TOU_determine_the_next_full_date(TouFullDate{2013, 2, 28, TOU_NO_TIME}) ==
               TouFullDate{2013, 3, 1, TOU_NO_TIME}));
  EXPECT_TRUE((TOU_determine_the_next_full_date(TouFullDate{TOU_NO_YEAR, 2, 28, TOU_NO_TIME}) ==
               TouFullDate{TOU_NO_YEAR, 2, 29, TOU_NO_TIME}));
  // A date with a time comes back unchanged. The step turns an end day without a time into the
  // midnight that follows it, and an end with a time is already an exact bound.
  EXPECT_TRUE(TOU_determine_the_next_full_date(jan1_noon) == jan1_noon);
  // Counted with a 29-day February, 31 + 29 = 60 full days lie before 1 March, at 1440 minutes
  // each.
  EXPECT_EQ(TOU_get_minutes_into_year(TouFullDate{TOU_NO_YEAR, 3, 1, TOU_NO_TIME}, true, true), 60u * 1440);
  EXPECT_EQ(TOU_get_minutes_into_year(TouFullDate{TOU_NO_YEAR, 2, 29, TOU_NO_TIME}, false, false), 59u * 1440);
  // One full day lies before 2 January, and the 30 minutes of the time are added to it.
  EXPECT_EQ(TOU_get_minutes_into_year(TouFullDate{2014, 1, 2, 30}, false, true), 1440u + 30);
  // A yearless range over the new year, and one that covers the whole year.
  const TouFullDate nov1{TOU_NO_YEAR, 11, 1, TOU_NO_TIME}, feb28{TOU_NO_YEAR, 2, 28, TOU_NO_TIME};
  // The start lies later in the year than the end, so the range wraps: 15 January is inside and 1
  // March is past the end.
  EXPECT_TRUE(
      TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(TouFullDate{2014, 1, 15, 0}, nov1, feb28));
  EXPECT_FALSE(
      TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(TouFullDate{2014, 3, 1, 0}, nov1, feb28));
  const TouFullDate nov1_midnight{TOU_NO_YEAR, 11, 1, 0};
  // Equal bounds with a time span the whole year. Without a time, as in the check after this one,
  // the same bounds mean that single day, so 2 November is outside.
  EXPECT_TRUE(TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(TouFullDate{2014, 3, 1, 0},
                                                                                nov1_midnight, nov1_midnight));
  EXPECT_FALSE(
      TOU_is_full_date_greater_than_or_equal_to_start_and_less_than_end(TouFullDate{2014, 11, 2, 0}, nov1, nov1));
  EXPECT_TRUE(TOU_is_year_a_leap_year(2000));
  // 2100 divides by 100 but not by 400, so it is no leap year, while 2000 is.
  EXPECT_FALSE(TOU_is_year_a_leap_year(2100));
}

// ---- the whole configuration ---------------------------------------------------

struct Configuration {
  // Parsed in this order into an empty block. Each text must be acceptable by itself, so that a
  // refusal can only come from how the texts fit together.
  std::vector<Text> texts;
  const char* refusal;  // null: valid
};

// Schedules are needed only for day types in use and for active seasons. Ranges must join without
// gap or overlap: JAN01-JUN30 with JUL02-DEC31 leaves out 1 July. Two adjoining dated ranges of
// one season are refused as well, as the case with APR01 2014 shows. The messages count seasons
// and alternatives from 1, the texts from 0.
TEST(TouValidation, ConfigurationsAcceptedAndRefused) {
  // In the schedules below the first number is the season and the second the day type: 0 weekday,
  // 1 weekend, 2 and 3 the alternatives, 4 holiday. An ALT text with index 1 thus belongs to
  // schedule type 3.
  const Text weekdays{WEEKDAYS, "MON-FRI"}, weekends{WEEKENDS, "SAT-SUN"};
  const Text s1_weekday{SCHEDULE, "A 00:00", 0, 0}, s1_weekend{SCHEDULE, "B 00:00", 0, 1};
  const Text s2_weekday{SCHEDULE, "A 00:00", 1, 0}, s2_weekend{SCHEDULE, "B 00:00", 1, 1};
  // clang-format off
  const Configuration cases[] = {
      {{weekdays, weekends, s1_weekday, s1_weekend}, nullptr},
      {{weekdays, weekends, s1_weekday}, "The Weekend TOU schedule must be programmed for season 1"},
      {{weekdays, weekends, s1_weekend}, "The Weekday TOU schedule must be programmed for season 1"},
      {{weekdays, {WEEKENDS, "SAT"}, s1_weekday, s1_weekend},
       "Each day of the week must be defined as either a Weekday, Weekend or Alternative Day"},
      {{weekdays, {WEEKENDS, "SAT"}, {ALT, "SUN"}, s1_weekday, s1_weekend},
       "The Alternative 1 TOU schedule must be programmed for season 1"},
      {{weekdays, {WEEKENDS, "SAT"}, {ALT, "SUN", 1}, s1_weekday, s1_weekend, {SCHEDULE, "C 00:00", 0, 3}}, nullptr},
      {{{WEEKDAYS, "MON-SAT"}, weekends, s1_weekday, s1_weekend},
       "Weekday and Weekend Days cannot be programmed for the same days"},
      {{weekdays, weekends, s1_weekday, s1_weekend, {HOLIDAYS, "DEC25"}},
       "The Holiday TOU schedule must be programmed for season 1"},
      {{weekdays, weekends, s1_weekday, s1_weekend, {SELF_READ, "JAN01"}}, nullptr},
      // Perpetual seasons.
      {{{SEASON, "JAN01-JUN30", 0}, {SEASON, "JUL01-DEC31", 1}, weekdays, weekends, s1_weekday, s1_weekend,
        s2_weekday, s2_weekend},
       nullptr},
      {{{SEASON, "JAN01-JUN30", 0}, {SEASON, "JUL02-DEC31", 1}, weekdays, weekends, s1_weekday, s1_weekend,
        s2_weekday, s2_weekend},
       "The perpetual season active dates either overlap or have gaps between them"},
      {{{SEASON, "JAN01-DEC30", 0}, weekdays, weekends, s1_weekday, s1_weekend},
       "The perpetual season active dates either overlap or do not span a whole year"},
      {{{SEASON, "JAN01-DEC31", 0}, weekdays, weekends, s1_weekday, s1_weekend}, nullptr},
      {{{SEASON, "JAN01 00:00-JUL01 00:00", 0}, {SEASON, "JUL01 00:00-JAN01 00:00", 1}, weekdays, weekends,
        s1_weekday, s1_weekend, s2_weekday, s2_weekend},
       nullptr},
      // A missing time and 00:00 link.
      {{{SEASON, "JAN01-JUN30", 0}, {SEASON, "JUL01 00:00-JAN01 00:00", 1}, weekdays, weekends, s1_weekday,
        s1_weekend, s2_weekday, s2_weekend},
       nullptr},
      {{{SEASON, "JAN01-JUN30", 0}, {SEASON, "JUL01-DEC31", 1}, weekdays, weekends, s1_weekday, s1_weekend,
        s2_weekday},
       "The Weekend TOU schedule must be programmed for all active seasons"},
      // Dated seasons.
      {{{SEASON, "JAN01 2014-MAR31 2014, OCT01 2014-MAR31 2015", 0}, {SEASON, "APR01 2014-SEP30 2014", 1}, weekdays,
        weekends, s1_weekday, s1_weekend, s2_weekday, s2_weekend},
       nullptr},
      {{{SEASON, "JAN01 2014-MAR31 2014, APR01 2014-JUN30 2014", 0}, weekdays, weekends, s1_weekday, s1_weekend},
       "The season active dates either overlap or have gaps between them"},
      {{{SEASON, "JAN01 2014-DEC31 2014", 0}, {SEASON, "JAN01 2015-DEC31 2035", 1}, weekdays, weekends, s1_weekday,
        s1_weekend, s2_weekday, s2_weekend},
       "The seasons are configured for too many years"},
      {{{SEASON, "JAN01 2014-JUN30 2014", 0}, {SEASON, "JUL01 2014-DEC31 2014", 1}, weekdays, weekends, s1_weekday,
        s1_weekend, s2_weekday, s2_weekend, {HOLIDAYS, "DEC25"}, {SCHEDULE, "A 00:00", 0, 4}},
       "The Holiday TOU schedule must be programmed for all active seasons"},
  };
  // clang-format on
  for (const Configuration& k : cases) {
    SCOPED_TRACE(k.texts.front().text);
    // A new block for each case: those that expect a missing schedule or day need whatever they do
    // not program to be empty.
    auto block = fresh();
    for (const Text& t : k.texts) ASSERT_EQ(parse(*block, t.kind, t.text, t.a, t.b), 1) << t.text;
    const char* refusal = nullptr;
    EXPECT_EQ(TOU_is_the_tou_configuration_valid(*block, &refusal), k.refusal == nullptr ? 1 : 0);
    // The pointer starts as null and has to stay so for a valid configuration. EXPECT_STREQ takes
    // two null pointers as equal, so one line covers both outcomes.
    EXPECT_STREQ(refusal, k.refusal);
  }
}

// Two seasons have dated ranges from January 2014 to March 2015, and two others have yearless
// ranges that together fill the year. The look-up can then be checked inside the dated span, after
// it and before it.
TEST(TouValidation, YearIndexAndSeasonLookUp) {
  auto block = fresh();
  ASSERT_EQ(parse(*block, SEASON, "JAN01 2014-MAR31 2014, OCT01 2014-MAR31 2015", 0), 1);
  ASSERT_EQ(parse(*block, SEASON, "APR01 2014-SEP30 2014", 1), 1);
  ASSERT_EQ(parse(*block, SEASON, "APR01-DEC31", 3), 1);
  ASSERT_EQ(parse(*block, SEASON, "JAN01-MAR31", 2), 1);
  ASSERT_EQ(parse(*block, WEEKDAYS, "MON-SUN"), 1);
  // With MON-SUN as weekdays no other day type is in use, so one schedule for each of the four
  // seasons is enough to make the block valid.
  for (uint16_t s = 0; s < 4; ++s) ASSERT_EQ(parse(*block, SCHEDULE, "A 00:00", s, 0), 1);
  const char* refusal = nullptr;
  ASSERT_EQ(TOU_is_the_tou_configuration_valid(*block, &refusal), 1) << refusal;
  EXPECT_EQ(block->min_season_year, 2014);
  EXPECT_EQ(block->max_season_year, 2015);
  EXPECT_EQ(block->year_index[0][0], 0);  // 2014: season 1 range 0
  // Range 1 starts in October 2014 but is the one still running in January 2015. The index for
  // 2014 stays at range 0, the first that touches that year.
  EXPECT_EQ(block->year_index[1][0], 1);  // 2015: season 1 range 1
  EXPECT_EQ(block->year_index[0][1], 0);
  EXPECT_EQ(block->year_index[1][1], TOU_NO_RANGE);
  // Dated ranges win over yearless ones: 31 March 2014 at 23:59 gives season 0 although the
  // yearless JAN01-MAR31 of season 2 covers it too. After the last dated range ends, 1 April 2015
  // falls to the yearless season 3, and so does the last day of 2013.
  struct Day {
    TouFullDate date;
    uint16_t season;
  };
  // clang-format off
  const Day days[] = {
      {{2014, 3, 31, 1439}, 0}, {{2014, 4, 1, 0}, 1},    {{2014, 9, 30, 600}, 1}, {{2014, 10, 1, 0}, 0},
      {{2015, 3, 31, 0}, 0},    {{2015, 4, 1, 0}, 3},    {{2016, 2, 1, 0}, 2},    {{2013, 12, 31, 0}, 3},
  };
  // clang-format on
  for (const Day& d : days)
    EXPECT_EQ(TOU_determine_active_season(*block, d.date), d.season) << d.date.year << "-" << +d.date.month;
}

// The look-ups run here without the check of the whole configuration. Only the weekday schedule of
// season 0 is programmed, so this block would not pass it.
TEST(TouLookUps, ScheduleTypeRateAndSelfRead) {
  auto block = fresh();
  ASSERT_EQ(parse(*block, WEEKDAYS, "MON-FRI"), 1);
  ASSERT_EQ(parse(*block, WEEKENDS, "SAT-SUN"), 1);
  // Wednesday is now in both the weekday set and this alternative. The look-up below expects the
  // alternative to win.
  ASSERT_EQ(parse(*block, ALT, "WED, DEC24", 0), 1);
  ASSERT_EQ(parse(*block, HOLIDAYS, "DEC25, JUL04 2014"), 1);
  ASSERT_EQ(parse(*block, SCHEDULE, "A 00:00, B 08:00, A 20:00. JUN01 2014, C 00:00, D 12:00.", 0, 0), 1);
  ASSERT_EQ(parse(*block, SELF_READ, "JAN01, FEB01 12:30"), 1);
  // 2014-12-24 is a Wednesday and an alternative date; 2014-12-25 a
  // holiday on a Thursday; 2014-07-04 a dated holiday.
  EXPECT_EQ(TOU_determine_active_schedule_type(*block, {2014, 12, 24, 0}, 2), TOU_ALTERNATIVE_1);
  // The last argument is the day of the week with Monday as 0; the look-up takes it from the
  // caller. Thursday is also a weekday, and the yearless holiday comes before it.
  EXPECT_EQ(TOU_determine_active_schedule_type(*block, {2014, 12, 25, 0}, 3), TOU_HOLIDAY);
  EXPECT_EQ(TOU_determine_active_schedule_type(*block, {2014, 7, 4, 0}, 4), TOU_HOLIDAY);
  // JUL04 2014 counts in its own year only. In 2015 the same day is a Saturday and comes out as a
  // weekend.
  EXPECT_EQ(TOU_determine_active_schedule_type(*block, {2015, 7, 4, 0}, 5), TOU_WEEKEND);
  EXPECT_EQ(TOU_determine_active_schedule_type(*block, {2015, 7, 6, 0}, 0), TOU_WEEKDAY);

  struct Rate {
    TouFullDate date;
    uint8_t rate;
  };
  // The edges are one minute apart: 479 is 07:59 and still A, 480 is 08:00 and B. From 1 June 2014
  // the second sub-schedule applies, and with no later start date it still does in 2020.
  const Rate rates[] = {
      {{2014, 5, 31, 479}, 0}, {{2014, 5, 31, 480}, 1}, {{2014, 5, 31, 1199}, 1}, {{2014, 5, 31, 1200}, 0},
      {{2014, 6, 1, 0}, 2},    {{2014, 6, 1, 719}, 2},  {{2014, 6, 1, 720}, 3},   {{2020, 1, 1, 1439}, 3},
  };
  for (const Rate& r : rates)
    EXPECT_EQ(TOU_determine_active_rate(*block, 0, TOU_WEEKDAY, r.date), r.rate)
        << +r.date.month << " " << r.date.minute;
  EXPECT_EQ(TOU_determine_active_rate(*block, 1, TOU_WEEKDAY, {2014, 5, 31, 0}), TOU_NO_RATE);  // not programmed

  EXPECT_EQ(TOU_is_a_self_read_required(*block, {2015, 1, 1, 0}), 1);
  // A self-read without a time is due in minute 0 of its day and no longer one minute later.
  EXPECT_EQ(TOU_is_a_self_read_required(*block, {2015, 1, 1, 1}), 0);
  EXPECT_EQ(TOU_is_a_self_read_required(*block, {2015, 2, 1, 750}), 1);
  // With a time given, midnight of that day no longer counts; 12:30 is minute 750.
  EXPECT_EQ(TOU_is_a_self_read_required(*block, {2015, 2, 1, 0}), 0);

  TouFullDate date{};
  // Starts outside 0 to 6, so the check at the end cannot pass unless the conversion wrote the
  // weekday.
  uint16_t weekday = 9;
  TOU_convert_time_to_full_date(1419465661, &date, &weekday);  // 2014-12-25 00:01:01, a Thursday
  // The time is 61 seconds past midnight. The date keeps whole minutes, so the odd second is
  // dropped and the minute is 1.
  EXPECT_TRUE((date == TouFullDate{2014, 12, 25, 1}));
  EXPECT_EQ(weekday, 3);
}

}  // namespace
