// The Clock module (class 526, one instance, handle 0x1580, manager 159):
// turns the system time (UTC seconds) into local time with a time-zone
// offset and a table of twenty daylight-saving periods, publishes the
// calendar fields and the new-minute, new-hour, new-day, new-month and
// new-year pulses, keeps the time-synchronisation settings and schedules the
// NTP client.
//
// Its step `CLK_Operate` is in no execution sequence: the module-execution
// thread calls it once per wall-clock second, after the demo generator. The
// module is online from factory initialisation on; while online its setup
// registers cannot change.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/clk_time_settings.h"
#include "framework/common.h"
#include "framework/regcat.h"

inline constexpr uint16_t CLK_CLASS_ID = 526;
inline constexpr uint16_t CLK_MODULE_HANDLE = 0x1580;
inline constexpr uint16_t CLK_MANAGER_HANDLE = 159;
inline constexpr uint16_t CLK_NUM_DST_PERIODS = 20;

// Register handles.
inline constexpr uint16_t CLK_TZ_OFFSET_HANDLE = 29230;
inline constexpr uint16_t CLK_DST_START_FIRST_HANDLE = 30467;  // DST Start 1 to 20
inline constexpr uint16_t CLK_DST_END_FIRST_HANDLE = 30487;    // DST End 1 to 20
inline constexpr uint16_t CLK_DST_OFFSET_HANDLE = 29233;
inline constexpr uint16_t CLK_TIME_SYNC_SOURCE_HANDLE = 31671;
inline constexpr uint16_t CLK_TIME_SYNC_TYPE_HANDLE = 31672;
inline constexpr uint16_t CLK_CLOCK_SOURCE_HANDLE = 31780;
inline constexpr uint16_t CLK_USE_GPS_QUALITY_HANDLE = 49415;
inline constexpr uint16_t CLK_ENABLE_NTP_HANDLE = 36489;
inline constexpr uint16_t CLK_NTP_INTERVAL_HANDLE = 18407;
inline constexpr uint16_t CLK_UNIV_TIME_HANDLE = 23420;
inline constexpr uint16_t CLK_LOCAL_TIME_HANDLE = 23421;
inline constexpr uint16_t CLK_DST_FLAG_HANDLE = 24851;
inline constexpr uint16_t CLK_YEAR_HANDLE = 16023;      // 16023 to 16029: Year .. Day Of Week
inline constexpr uint16_t CLK_NEW_YEAR_HANDLE = 28662;  // 28662 to 28666: New Year .. New Minute

// Setup values.
inline constexpr uint16_t CLK_SOURCE_ETHERNET = 5;
inline constexpr uint16_t CLK_SOURCE_IRIGB = 6;
inline constexpr uint16_t CLK_SOURCE_ETHERNET_VYN = 7;
inline constexpr uint16_t CLK_SOURCE_ETHERNET_DNP = 8;
inline constexpr uint16_t CLK_SOURCE_ETHERNET_MODBUS = 9;
inline constexpr uint16_t CLK_TYPE_UTC = 0;
inline constexpr uint16_t CLK_NTP_YES = 1;
// The NTP client's task (the desktop host runs none: its answer to
// NTP_Is_Task_Running is always 1, so it is never triggered).
inline constexpr int CLK_NTP_TASK = 0;
// Every 2^21 seconds past the last DST period the reprogramming reminder is
// written again (about every 24.3 days).
inline constexpr uint32_t CLK_DST_REMINDER_PERIOD = 2097152;

// The built-in daylight-saving table: the North American rule for 2013 to
// 2032 (start 02:00 local standard time on the second Sunday of March, end
// 02:00 local daylight time on the first Sunday of November), in seconds of
// local time since 1970.
extern const std::array<uint32_t, CLK_NUM_DST_PERIODS> CLK_DST_start_dates;
extern const std::array<uint32_t, CLK_NUM_DST_PERIODS> CLK_DST_end_dates;

// Value cells. CLK_TZOffset, CLK_DSTOffset, CLK_TimeSyncType and CLK_DSTFlag
// are declared with the accessors of framework/clk_time_settings.h.
extern std::array<AnyData, CLK_NUM_DST_PERIODS> CLK_DST_Start;                                 // uint32
extern std::array<AnyData, CLK_NUM_DST_PERIODS> CLK_DST_End;                                   // uint32
extern AnyData CLK_TimeSyncSource, CLK_ClockSource, CLK_UseGPSQualityFlag, CLK_EnableNTP;      // enumerated
extern AnyData CLK_NTPInterval;                                                                // uint32 seconds
extern AnyData CLK_UnivTime, CLK_LocalTime;                                                    // uint32 seconds
extern AnyData CLK_Year, CLK_Month, CLK_Day, CLK_Hour, CLK_Minute, CLK_Second, CLK_DayOfWeek;  // uint32
extern AnyData CLK_NewYear, CLK_NewMonth, CLK_NewDay, CLK_NewHour, CLK_NewMinute;              // pulses

// Module state.
extern uint16_t CLK_State;  // 1 online, 0 offline
extern uint32_t CLK_SetupCount;
extern uint16_t CLK_Setup_Flag;
extern uint16_t CLK_Recalc_Flag;
extern uint16_t CLK_Prev_CRC;
extern uint32_t NTPUpdateIntervalCounter;  // seconds since the last NTP request
extern uint16_t CLK_Temp_src;              // the time sync source when a setup change began

// The module's registers in the catalogue, and its security levels.
extern const ModuleRegisters CLK_registers;
extern const std::array<MethodSecurity, 21> CLK_MethodSecurity;

// The one-second step (nothing while offline).
void CLK_Operate(uint16_t instance);
// Factory: sanity flags, DSTFlag not available, online, setup counter 0, the
// five pulse registers created, the built-in DST table installed.
void CLK_Factory_Init();
// Seeds the random generator with the current microseconds, starts the NTP
// interval counter at a random point of the interval and starts the NTP
// client.
void CLK_PowerUp_Init();

// 1 when for some pair j: seconds + tz >= DST Start j and seconds + tz + dst
// < DST End j.
int CLK_within_DST_period(uint16_t instance, uint32_t seconds, int32_t tz_offset, int32_t dst_offset);
// Of the forty differences (seconds + tz - DST Start j) and (seconds + tz +
// dst - DST End j), pairs 1 to 20 with the start before the end, the one of
// least magnitude, with its sign; on equal magnitude the first found.
int64_t CLK_getOffsetFromNearestDstBoundary(uint16_t instance, uint32_t seconds, int32_t tz_offset, int32_t dst_offset);
// Gregorian rule.
int CLK_is_year_a_leap_year(uint32_t year);
// 1 when the module is online and NTP time sync is enabled.
int CLK_getSntpTimeSyncSetupStatus(uint16_t instance);
// Whether a time sync that came in from `incoming` (a Time Sync Source
// value) by `protocol` (0 VYN, 4 DNP, 203 Modbus TCP) matches the configured
// source.
int CLK_doesTimesyncSourceMatchClockSetting(uint16_t incoming, uint16_t configured, uint16_t protocol);
// Copies the built-in table into the twenty DST Start and End registers.
void CLK_install_north_american_DST(uint16_t instance);
// Model hook: whether IRIG-B hardware is present (asks the host).
int CLK_IsIrigbHardwarePresent();
