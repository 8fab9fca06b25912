// The Clock module's data, its registers in the catalogue, its
// initialisation and its one-second step.
#include <array>
#include <cstdlib>

#include "framework/clk.h"
#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/rand32767.h"
#include "framework/regdecl.h"
#include "framework/timeutil.h"
#include "host/amx_ravo.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a date of the Gregorian calendar.
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last. That way the day-of-year formula needs no leap test.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year cycle has 146097 days, and 719468 moves the zero from 0000-03-01 to 1970-01-01. For
  // 2013-03-10, doy is 9 and doe 4757, so the result is 5 * 146097 + 4757 - 719468 = 15774.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The day (1 to 31) of the n-th Sunday of a month.
constexpr unsigned nth_sunday(int64_t year, unsigned month, unsigned n) {
  const int64_t first = days_from_civil(year, month, 1);
  const unsigned weekday = static_cast<unsigned>((first + 4) % 7);  // 0 = Sunday; 1970-01-01 was a Thursday
  // The outer remainder keeps a month that begins on a Sunday at day 1 instead of 8. March 2013
  // begins on a Friday (5), so its second Sunday is 1 + 2 + 7 = 10.
  return 1 + (7 - weekday) % 7 + 7 * (n - 1);
}

// The result is wall-clock time counted as if it were UTC: no zone offset goes in, because the DST
// registers are compared with local time. 10 March 2013 gives 15774 * 86400 + 7200 = 1362880800.
constexpr uint32_t at_two_am(int64_t year, unsigned month, unsigned day) {
  return static_cast<uint32_t>(days_from_civil(year, month, day) * kSecondsPerDay + 2 * 3600);
}

constexpr uint32_t CLK_FIRST_DST_YEAR = 2013;

constexpr std::array<uint32_t, CLK_NUM_DST_PERIODS> make_dst_starts() {
  std::array<uint32_t, CLK_NUM_DST_PERIODS> out{};
  for (unsigned j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    const int64_t year = CLK_FIRST_DST_YEAR + j;
    out[j] = at_two_am(year, 3, nth_sunday(year, 3, 2));
  }
  return out;
}

constexpr std::array<uint32_t, CLK_NUM_DST_PERIODS> make_dst_ends() {
  std::array<uint32_t, CLK_NUM_DST_PERIODS> out{};
  for (unsigned j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    const int64_t year = CLK_FIRST_DST_YEAR + j;
    // DST ends on the first Sunday of November. This 2 am is read on the daylight clock, which is
    // why the functions that compare with it add the DST offset first.
    out[j] = at_two_am(year, 11, nth_sunday(year, 11, 1));
  }
  return out;
}

}  // namespace

constexpr std::array<uint32_t, CLK_NUM_DST_PERIODS> CLK_DST_start_dates = make_dst_starts();
constexpr std::array<uint32_t, CLK_NUM_DST_PERIODS> CLK_DST_end_dates = make_dst_ends();
// Pins the calendar arithmetic at build time: a slip in it, or another first year, stops the
// build.
static_assert(CLK_DST_start_dates[0] == 1362880800u && CLK_DST_end_dates[0] == 1383444000u);
static_assert(CLK_DST_start_dates[19] == 1962842400u && CLK_DST_end_dates[19] == 1983405600u);

AnyData CLK_TZOffset{0, ADT_INT32, {.i32 = 0}};
namespace {
constexpr std::array<AnyData, CLK_NUM_DST_PERIODS> uint32_cells(uint32_t value) {
  std::array<AnyData, CLK_NUM_DST_PERIODS> cells{};
  for (AnyData& c : cells) c = AnyData{0, ADT_UINT32, {.u32 = value}};
  return cells;
}
}  // namespace
// These initial pairs are all alike and do not pass setup_error: start 0 of the second pair is not
// after end 86400 of the first. CLK_Factory_Init replaces them with the computed dates.
std::array<AnyData, CLK_NUM_DST_PERIODS> CLK_DST_Start = uint32_cells(0);
std::array<AnyData, CLK_NUM_DST_PERIODS> CLK_DST_End = uint32_cells(kSecondsPerDay);
AnyData CLK_DSTOffset{0, ADT_INT32, {.i32 = 3600}};
AnyData CLK_TimeSyncSource{0, ADT_UINT16, {.u16 = 2}};
AnyData CLK_TimeSyncType{0, ADT_UINT16, {.u16 = CLK_TYPE_UTC}};
AnyData CLK_ClockSource{0, ADT_UINT16, {.u16 = 1}};
AnyData CLK_UseGPSQualityFlag{0, ADT_UINT16, {.u16 = 0}};
AnyData CLK_EnableNTP{0, ADT_UINT16, {.u16 = 0}};
AnyData CLK_NTPInterval{0, ADT_UINT32, {.u32 = 86400}};

AnyData CLK_UnivTime{0, ADT_EXCEPTION, {0}};
AnyData CLK_LocalTime{0, ADT_EXCEPTION, {0}};
// Stays an exception while the DST offset is 0, and is made one again by factory init and on going
// online. Its type tells CLK_Operate whether there is an earlier state to compare with.
AnyData CLK_DSTFlag{0, ADT_EXCEPTION, {0}};
AnyData CLK_Year{0, ADT_EXCEPTION, {0}};
AnyData CLK_Month{0, ADT_EXCEPTION, {0}};
AnyData CLK_Day{0, ADT_EXCEPTION, {0}};
AnyData CLK_Hour{0, ADT_EXCEPTION, {0}};
AnyData CLK_Minute{0, ADT_EXCEPTION, {0}};
AnyData CLK_Second{0, ADT_EXCEPTION, {0}};
AnyData CLK_DayOfWeek{0, ADT_EXCEPTION, {0}};
AnyData CLK_NewYear{0, ADT_DELTA, {0}};
AnyData CLK_NewMonth{0, ADT_DELTA, {0}};
AnyData CLK_NewDay{0, ADT_DELTA, {0}};
AnyData CLK_NewHour{0, ADT_DELTA, {0}};
AnyData CLK_NewMinute{0, ADT_DELTA, {0}};

uint16_t CLK_State = 1;
uint32_t CLK_SetupCount = 0;
uint16_t CLK_Setup_Flag = 0;
uint16_t CLK_Recalc_Flag = 1;
uint16_t CLK_Prev_CRC = 0;
uint32_t NTPUpdateIntervalCounter = 0;
uint16_t CLK_Temp_src = 2;

namespace {

// Names used in the default names of the Clock module's registers
// ("CL1 DST Start 3"), by register-name index.
// clang-format off
constexpr std::array<const char*, 27> CLK_Register_Names = {
    "TZ Offset", "DST Start",   "DST End",     "DST Offset", "Time Sync Source", "Time Sync Type",
    "Clock Source", "Enable NTP Time Sync", "NTP Time Sync Interval", "Use GPS Quality Flag", "UnivTime",
    "LocalTime", "DSTFlag", "Year", "Month", "Day", "Hour", "Minute", "Second", "Day Of Week", "New Year",
    "New Month", "New Day", "New Hour", "New Minute", "Event", "Startup",
};
// clang-format on
enum ClkName : uint16_t {
  // The values index CLK_Register_Names, so both lists must keep the same order: N_NEW_MINUTE is
  // 24, the place of "New Minute". The last two names, Event and Startup, have no enumerator here.
  N_TZ_OFFSET,
  N_DST_START,
  N_DST_END,
  N_DST_OFFSET,
  N_SYNC_SOURCE,
  N_SYNC_TYPE,
  N_CLOCK_SOURCE,
  N_ENABLE_NTP,
  N_NTP_INTERVAL,
  N_USE_GPS,
  N_UNIV_TIME,
  N_LOCAL_TIME,
  N_DST_FLAG,
  N_YEAR,
  N_MONTH,
  N_DAY,
  N_HOUR,
  N_MINUTE,
  N_SECOND,
  N_DAY_OF_WEEK,
  N_NEW_YEAR,
  N_NEW_MONTH,
  N_NEW_DAY,
  N_NEW_HOUR,
  N_NEW_MINUTE,
};

using regdecl::i32;
// In seconds: 12 hours behind UTC to 13 hours ahead. The middle number in each of these bounds
// equals the register's initial value.
constexpr NBBounds CLK_TZBounds{ADT_INT32, i32(-43200), 0, i32(46800), ADT_INT32};
constexpr NBBounds CLK_DSTStartBounds{ADT_UINT32, 0, 0, 0xFFFFFFFFu, ADT_UINT32};
constexpr NBBounds CLK_DSTEndBounds{ADT_UINT32, kSecondsPerDay, kSecondsPerDay, 0xFFFFFFFFu, ADT_UINT32};
constexpr NBBounds CLK_DSTOffsetBounds{ADT_INT32, i32(-10800), i32(3600), i32(10800), ADT_INT32};
constexpr NBBounds CLK_NTPIntervalBounds{ADT_UINT32, 60, 86400, 31536000, ADT_UINT32};

// The number is what the register stores, while the position just orders the list: IRIG-B stands
// last but is 6, and 4 is not offered.
constexpr std::array<EnumEntry, 9> CLK_SyncSourceEntries = {{
    {0, "COM1"},
    {1, "COM2"},
    {2, "COM3"},
    {3, "COM4"},
    {5, "ETHERNET"},
    {7, "ETHERNET - VYN"},
    {8, "ETHERNET - DNP"},
    {9, "ETHERNET - MODBUS"},
    {6, "IRIG-B"},
}};
constexpr std::array<EnumEntry, 2> CLK_SyncTypeEntries = {{{0, "UTC"}, {1, "LOCAL"}}};
constexpr std::array<EnumEntry, 3> CLK_ClockSourceEntries = {{{0, "Internal"}, {1, "Line Freq"}, {2, "COMM"}}};
constexpr std::array<EnumEntry, 2> CLK_GPSFlagEntries = {{{0, "Use Flag"}, {1, "Ignore Flag"}}};
constexpr std::array<EnumEntry, 2> CLK_NoYesEntries = {{{0, "No"}, {1, "Yes"}}};

template <std::size_t N>
constexpr EnumList enum_list(const std::array<EnumEntry, N>& entries) {
  // The list keeps a pointer into the array, not a copy, so the entries must be static data.
  return EnumList{entries.data(), static_cast<uint16_t>(N)};
}
constexpr EnumList CLK_SyncSourceEnum = enum_list(CLK_SyncSourceEntries);
constexpr EnumList CLK_SyncTypeEnum = enum_list(CLK_SyncTypeEntries);
constexpr EnumList CLK_ClockSourceEnum = enum_list(CLK_ClockSourceEntries);
constexpr EnumList CLK_GPSFlagEnum = enum_list(CLK_GPSFlagEntries);
constexpr EnumList CLK_NoYesEnum = enum_list(CLK_NoYesEntries);

// Eight single setups and two per DST period. A register added to make_setups has to be counted
// here, or the write past the array stops the build.
constexpr std::size_t CLK_NUM_SETUPS = 8 + 2 * CLK_NUM_DST_PERIODS;

// In the order of the setup-handle list (method 1004): TZ Offset, the DST
// pairs interleaved, then the rest.
constexpr std::array<RegisterDecl, CLK_NUM_SETUPS> make_setups() {
  using regdecl::bounded;
  using regdecl::enumerated;
  std::array<RegisterDecl, CLK_NUM_SETUPS> out{};
  std::size_t n = 0;
  out[n++] = bounded(0, N_TZ_OFFSET, CLK_TZ_OFFSET_HANDLE, &CLK_TZOffset, &CLK_TZBounds);
  for (uint16_t j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    const auto pair = static_cast<uint16_t>(j + 1);
    out[n++] = bounded(0, N_DST_START, static_cast<uint16_t>(CLK_DST_START_FIRST_HANDLE + j), &CLK_DST_Start[j],
                       &CLK_DSTStartBounds, pair);
    out[n++] = bounded(0, N_DST_END, static_cast<uint16_t>(CLK_DST_END_FIRST_HANDLE + j), &CLK_DST_End[j],
                       &CLK_DSTEndBounds, pair);
  }
  out[n++] = bounded(0, N_DST_OFFSET, CLK_DST_OFFSET_HANDLE, &CLK_DSTOffset, &CLK_DSTOffsetBounds);
  out[n++] = enumerated(0, N_SYNC_SOURCE, CLK_TIME_SYNC_SOURCE_HANDLE, &CLK_TimeSyncSource, &CLK_SyncSourceEnum, 2);
  out[n++] = enumerated(0, N_SYNC_TYPE, CLK_TIME_SYNC_TYPE_HANDLE, &CLK_TimeSyncType, &CLK_SyncTypeEnum, 0);
  out[n++] = enumerated(0, N_CLOCK_SOURCE, CLK_CLOCK_SOURCE_HANDLE, &CLK_ClockSource, &CLK_ClockSourceEnum, 1);
  out[n++] = enumerated(0, N_USE_GPS, CLK_USE_GPS_QUALITY_HANDLE, &CLK_UseGPSQualityFlag, &CLK_GPSFlagEnum, 0);
  out[n++] = enumerated(0, N_ENABLE_NTP, CLK_ENABLE_NTP_HANDLE, &CLK_EnableNTP, &CLK_NoYesEnum, 0);
  out[n++] = bounded(0, N_NTP_INTERVAL, CLK_NTP_INTERVAL_HANDLE, &CLK_NTPInterval, &CLK_NTPIntervalBounds);
  return out;
}
constexpr std::array<RegisterDecl, CLK_NUM_SETUPS> CLK_Setup_Registers = make_setups();

constexpr std::array<RegisterDecl, 15> make_outputs() {
  using regdecl::boolean;
  using regdecl::numeric;
  using regdecl::pulse;
  return {{
      numeric(0, N_UNIV_TIME, CLK_UNIV_TIME_HANDLE, &CLK_UnivTime),
      numeric(0, N_LOCAL_TIME, CLK_LOCAL_TIME_HANDLE, &CLK_LocalTime),
      boolean(0, N_DST_FLAG, CLK_DST_FLAG_HANDLE, &CLK_DSTFlag, nullptr, "DST ON", "DST OFF"),
      numeric(0, N_YEAR, CLK_YEAR_HANDLE, &CLK_Year),
      numeric(0, N_MONTH, CLK_YEAR_HANDLE + 1, &CLK_Month),
      numeric(0, N_DAY, CLK_YEAR_HANDLE + 2, &CLK_Day),
      numeric(0, N_HOUR, CLK_YEAR_HANDLE + 3, &CLK_Hour),
      numeric(0, N_MINUTE, CLK_YEAR_HANDLE + 4, &CLK_Minute),
      numeric(0, N_SECOND, CLK_YEAR_HANDLE + 5, &CLK_Second),
      numeric(0, N_DAY_OF_WEEK, CLK_YEAR_HANDLE + 6, &CLK_DayOfWeek),
      pulse(0, N_NEW_YEAR, CLK_NEW_YEAR_HANDLE, &CLK_NewYear),
      pulse(0, N_NEW_MONTH, CLK_NEW_YEAR_HANDLE + 1, &CLK_NewMonth),
      pulse(0, N_NEW_DAY, CLK_NEW_YEAR_HANDLE + 2, &CLK_NewDay),
      pulse(0, N_NEW_HOUR, CLK_NEW_YEAR_HANDLE + 3, &CLK_NewHour),
      pulse(0, N_NEW_MINUTE, CLK_NEW_YEAR_HANDLE + 4, &CLK_NewMinute),
  }};
}
// In the order of the output-handle list (method 1003), before the event
// register.
constexpr std::array<RegisterDecl, 15> CLK_Output_Registers = make_outputs();

bool flag_is_available(const AnyData& flag) { return flag.type == ADT_BOOLEAN; }

void write_reprogramming_reminder() {
  EVR_writeEventWithCurrentTime(30, 0, CLK_MODULE_HANDLE, &AnyStr_DSTEnd, CLK_MODULE_HANDLE,
                                &AnyStr_DSTNeedsReprogramming);
}

// Month length of `month` (1 to 12) in `year`.
uint32_t days_in_month(uint32_t month, uint32_t year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return CLK_is_year_a_leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

// The calendar pulses of one step: each rollover only when the smaller one
// fired with it.
void clk_pulses(const std::array<uint32_t, 6>& before) {
  // Positions in the before array; they must match the order in which CLK_Operate fills it.
  enum { SECOND, MINUTE, HOUR, DAY, MONTH, YEAR };
  const uint32_t second = AnyData_CastTo_UINT32(&CLK_Second);
  const uint32_t minute = AnyData_CastTo_UINT32(&CLK_Minute);
  const uint32_t hour = AnyData_CastTo_UINT32(&CLK_Hour);
  const uint32_t day = AnyData_CastTo_UINT32(&CLK_Day);
  const uint32_t month = AnyData_CastTo_UINT32(&CLK_Month);
  // The step has to go from second 59 straight to 0. A clock set from 12:30:15 to 13:00:00 gives
  // no pulse, though the hour changed.
  if (!(second == 0 && before[SECOND] == 59)) return;
  DT_GenPulse(&CLK_NewMinute);
  if (!(minute == 0 && before[MINUTE] == 59)) return;
  DT_GenPulse(&CLK_NewHour);
  if (!(hour == 0 && before[HOUR] == 23)) return;
  DT_GenPulse(&CLK_NewDay);
  // The length is that of the month just left, in its own year: going from 28 February 2023 to 1
  // March, before holds month 2 of 2023, which has 28 days, and the pulse fires. In 2024 the day
  // before must be 29.
  if (!(day == 1 && before[DAY] == days_in_month(before[MONTH], before[YEAR]))) return;
  DT_GenPulse(&CLK_NewMonth);
  if (!(month == 1 && before[MONTH] == 12)) return;
  DT_GenPulse(&CLK_NewYear);
}

}  // namespace

const ModuleRegisters CLK_registers{
    CLK_CLASS_ID, CLK_MODULE_HANDLE, 0, 1, CLK_Output_Registers, CLK_Setup_Registers, {}, CLK_Register_Names,
};

uint16_t CLK_get_TimeSyncType() { return AnyData_CastTo_UINT16(&CLK_TimeSyncType); }
int32_t CLK_get_TZOffset() { return AnyData_CastTo_INT32(&CLK_TZOffset); }
uint32_t CLK_get_DSTFlag() {
  return flag_is_available(CLK_DSTFlag) && AnyData_CastTo_Boolean(&CLK_DSTFlag) != 0 ? 1 : 0;
}
int32_t CLK_get_DSTOffset() { return AnyData_CastTo_INT32(&CLK_DSTOffset); }

// Local standard time is compared with the start as it is, but with the end after adding the
// offset, since the end is daylight time. With a zone of -18000 and an offset of 3600, the end
// 1383444000 is reached at UTC 1383458400; the second before is still inside. The sums are 64-bit,
// so a negative zone cannot wrap below 0.
int CLK_within_DST_period(uint16_t, uint32_t seconds, int32_t tz_offset, int32_t dst_offset) {
  const int64_t local = static_cast<int64_t>(seconds) + tz_offset;
  for (uint16_t j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    const int64_t start = AnyData_CastTo_UINT32(&CLK_DST_Start[j]);
    const int64_t end = AnyData_CastTo_UINT32(&CLK_DST_End[j]);
    if (local >= start && local + dst_offset < end) return 1;
  }
  return 0;
}

// Signed seconds to the closest start or end: negative before the boundary, positive after it, on
// the same time base as CLK_within_DST_period. Ten seconds before a start gives -10. At equal
// distance the boundary looked at first stays.
int64_t CLK_getOffsetFromNearestDstBoundary(uint16_t, uint32_t seconds, int32_t tz_offset, int32_t dst_offset) {
  const int64_t local = static_cast<int64_t>(seconds) + tz_offset;
  int64_t nearest = 0;
  bool found = false;
  auto consider = [&](int64_t difference) {
    // Without found, the initial 0 would count as the nearest distance and no boundary could
    // replace it.
    if (!found || std::llabs(difference) < std::llabs(nearest)) {
      nearest = difference;
      found = true;
    }
  };
  for (uint16_t j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    consider(local - AnyData_CastTo_UINT32(&CLK_DST_Start[j]));
    consider(local + dst_offset - AnyData_CastTo_UINT32(&CLK_DST_End[j]));
  }
  return nearest;
}

int CLK_is_year_a_leap_year(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

int CLK_getSntpTimeSyncSetupStatus(uint16_t) {
  return CLK_State == 1 && AnyData_CastTo_UINT16(&CLK_EnableNTP) == CLK_NTP_YES ? 1 : 0;
}

// A time message over Ethernet can name its protocol's own source, while the clock is set to the
// general ETHERNET; so these three match by protocol number and not by equality. Other sources
// must equal the setting exactly.
int CLK_doesTimesyncSourceMatchClockSetting(uint16_t incoming, uint16_t configured, uint16_t protocol) {
  switch (incoming) {
    case CLK_SOURCE_ETHERNET_VYN: return protocol == 0 && configured == CLK_SOURCE_ETHERNET ? 1 : 0;
    case CLK_SOURCE_ETHERNET_DNP: return protocol == 4 && configured == CLK_SOURCE_ETHERNET ? 1 : 0;
    case CLK_SOURCE_ETHERNET_MODBUS: return protocol == 203 && configured == CLK_SOURCE_ETHERNET ? 1 : 0;
    default: return incoming == configured ? 1 : 0;
  }
}

// Overwrites the DST pairs in the setup. The registers are set directly, so neither CLK_SetupCount
// nor CLK_Setup_Flag moves.
void CLK_install_north_american_DST(uint16_t) {
  for (uint16_t j = 0; j < CLK_NUM_DST_PERIODS; ++j) {
    AnyData_Set_UINT32(&CLK_DST_Start[j], CLK_DST_start_dates[j]);
    AnyData_Set_UINT32(&CLK_DST_End[j], CLK_DST_end_dates[j]);
  }
}

// DSTFlag goes back to an exception so that the next step sets it without logging a transition.
// Setups other than the DST pairs keep their values.
void CLK_Factory_Init() {
  CLK_Setup_Flag = 0;
  CLK_Recalc_Flag = 1;
  AnyData_Set_Exception(&CLK_DSTFlag, 0);
  CLK_State = 1;
  CLK_SetupCount = 0;
  for (AnyData* pulse : {&CLK_NewYear, &CLK_NewMonth, &CLK_NewDay, &CLK_NewHour, &CLK_NewMinute}) pulse->flag = 0;
  CLK_install_north_american_DST(0);
}

void CLK_PowerUp_Init() {
  TimeStamp now{};
  TimeGet(&now);
  RAND32767_seed(now.microseconds);
  const uint32_t interval = AnyData_CastTo_UINT32(&CLK_NTPInterval);
  // The counter starts between 0 and the interval less 20, which leaves some steps before the
  // first request and spreads the requests of units started together. With 86400 and a draw
  // halfway, it starts at 43190. An interval of 20 or less starts at 0 instead of wrapping.
  const uint32_t span = interval > 20 ? interval - 20 : 0;
  NTPUpdateIntervalCounter =
      static_cast<uint32_t>(static_cast<double>(RAND32767_next()) / RAND32767_MAX * static_cast<double>(span));
  NTP_Init_Client();
}

void CLK_Operate(uint16_t instance) {
  if (CLK_State == 0) return;
  TimeStamp now{};
  TimeGet(&now);
  const uint32_t s = now.seconds;

  if (AnyData_CastTo_UINT16(&CLK_EnableNTP) == CLK_NTP_YES) {
    // A task still running holds the trigger back; the counter goes on rising, so the next step
    // tries again. After a trigger the reset and the increment below leave 1, so with an interval
    // of 60 the next one comes 60 steps later.
    if (NTPUpdateIntervalCounter >= AnyData_CastTo_UINT32(&CLK_NTPInterval) && NTP_Is_Task_Running() == 0) {
      cjtktrigger(CLK_NTP_TASK);
      NTPUpdateIntervalCounter = 0;
    }
    NTPUpdateIntervalCounter += 1;
  }

  const int32_t t = AnyData_CastTo_INT32(&CLK_TZOffset);
  const int32_t d = AnyData_CastTo_INT32(&CLK_DSTOffset);
  // Copied before the flag is overwritten below; the transition test needs the old state.
  const AnyData previous_flag = CLK_DSTFlag;
  const bool in_dst = CLK_within_DST_period(instance, s, t, d) != 0;
  int64_t local = static_cast<int64_t>(s) + t;
  if (in_dst) local += d;
  if (d != 0) AnyData_Set_Boolean(&CLK_DSTFlag, in_dst ? 1 : 0);

  const int64_t last_end = AnyData_CastTo_UINT32(&CLK_DST_End[CLK_NUM_DST_PERIODS - 1]);
  // A transition needs a state to change from: the first step after the
  // flag was made not available (factory init, going online) only sets it.
  if (d != 0 && flag_is_available(previous_flag) && (AnyData_CastTo_Boolean(&previous_flag) != 0) != in_dst) {
    if (in_dst) {
      EVR_writeEventWithCurrentTime(25, 0, CLK_MODULE_HANDLE, &AnyStr_DSTStart, CLK_DST_FLAG_HANDLE, &CLK_DSTFlag);
    } else {
      EVR_writeEventWithCurrentTime(25, 0, CLK_MODULE_HANDLE, &AnyStr_DSTEnd, CLK_DST_FLAG_HANDLE, &CLK_DSTFlag);
      // Just after DST ends, local no longer includes the offset: for an end of 1983405600 and an
      // offset of 3600 it is 1983402000, and adding d gives the end again. Equality means the last
      // programmed period ended in this very second.
      if (local + d == last_end) write_reprogramming_reminder();
    }
  }
  // Past the last end the reminder repeats whenever a whole number of reminder periods has gone
  // by; the strict comparison leaves out the end itself.
  if (d != 0 && local > last_end && (local - last_end) % CLK_DST_REMINDER_PERIOD == 0) write_reprogramming_reminder();

  AnyData_Set_UINT32(&CLK_UnivTime, s);
  AnyData_Set_UINT32(&CLK_LocalTime, static_cast<uint32_t>(local));

  // Taken before the registers are overwritten, in the order second to year that clk_pulses
  // indexes.
  const std::array<uint32_t, 6> before = {
      AnyData_CastTo_UINT32(&CLK_Second), AnyData_CastTo_UINT32(&CLK_Minute), AnyData_CastTo_UINT32(&CLK_Hour),
      AnyData_CastTo_UINT32(&CLK_Day),    AnyData_CastTo_UINT32(&CLK_Month),  AnyData_CastTo_UINT32(&CLK_Year),
  };
  uint8_t calendar[TIMECAL_BYTES];
  TimeConvertToCalendar(static_cast<uint32_t>(local), calendar);
  // The remainder accepts a year byte counted within the century or from 1900: century 20 with 13
  // or with 113 gives 2013.
  AnyData_Set_UINT32(&CLK_Year, calendar[TIMECAL_CENTURY] * 100u + calendar[TIMECAL_YEAR] % 100u);
  AnyData_Set_UINT32(&CLK_Month, calendar[TIMECAL_MONTH]);
  AnyData_Set_UINT32(&CLK_Day, calendar[TIMECAL_DAY]);
  AnyData_Set_UINT32(&CLK_Hour, calendar[TIMECAL_HOUR]);
  AnyData_Set_UINT32(&CLK_Minute, calendar[TIMECAL_MINUTE]);
  AnyData_Set_UINT32(&CLK_Second, calendar[TIMECAL_SECOND]);
  AnyData_Set_UINT32(&CLK_DayOfWeek, calendar[TIMECAL_WEEKDAY] - 1u);
  clk_pulses(before);
}
