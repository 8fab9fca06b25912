// The Time Of Use module (class 573, "Time Of Use", prefix "TOU"; 2
// instances, handles 0x1F00 and 0x1F01, manager 0xAD): the meter's rate
// calendar. Once a minute (at hh:mm:01 of its Time input, the local time) it
// decides the active season, the day's schedule type (weekday, weekend,
// alternative 1 or 2, holiday), the rate A to D and whether a self-read is
// due, and publishes them as status booleans with change pulses. The
// calendar is programmed in 30 string setups (modules/tou_calendar.h),
// parsed as they are written and checked together when the module goes
// online. Each created instance charges its calendar block to the buffered
// log memory.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "modules/tou_calendar.h"

inline constexpr uint16_t TOU_CLASS_ID = 573;
inline constexpr uint16_t TOU_FIRST_HANDLE = 0x1F00;
inline constexpr uint16_t TOU_NUM_INSTANCES = 2;
inline constexpr uint16_t TOU_MANAGER_HANDLE = 0xAD;
inline constexpr std::size_t TOU_NUM_INPUTS = 2;  // Enable, Time
inline constexpr std::size_t TOU_ENABLE = 0, TOU_TIME = 1;
// The Clock's LocalTime output, the Time input's factory link.
inline constexpr uint16_t TOU_LOCAL_TIME_HANDLE = 0x5B7D;
// The buffered memory an instance takes: its block counted as 13416 bytes,
// in whole pages.
inline constexpr uint32_t TOU_BLOCK_BYTES = 13416;
inline constexpr uint32_t TOU_CHARGED_BYTES = 14336;

inline constexpr std::size_t TOU_NUM_RATES = 4, TOU_NUM_DAYS = 7;
// Setup text limits: the longest text accepted plus its terminator.
inline constexpr uint16_t TOU_SEASON_TEXT_SIZE = 1024;  // seasons and schedules
inline constexpr uint16_t TOU_DAYS_TEXT_SIZE = 40;      // weekdays, weekends
inline constexpr uint16_t TOU_DATES_TEXT_SIZE = 3584;   // alternatives, holidays, self-reads

extern std::array<TouConfiguration, TOU_NUM_INSTANCES> TOU_configurationStorage;
// The Time input seen by the previous step; -1 for none.
extern std::array<int64_t, TOU_NUM_INSTANCES> TOU_Previous_Execution_Time;

// Outputs, per register one array over the instances.
extern std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_RATES> TOU_Rate_Status;
extern std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_SEASONS> TOU_Season_Status;
extern std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_SCHEDULE_TYPES> TOU_Schedule_Status;
extern std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_DAYS> TOU_Day_Status;
extern std::array<AnyData, TOU_NUM_INSTANCES> TOU_Rate_Change, TOU_Season_Change, TOU_Schedule_Change,
    TOU_Day_Of_Week_Change, TOU_Self_Read;
MODHELP_DECLARE_STATE(TOU, TOU_NUM_INSTANCES, TOU_NUM_INPUTS);

extern const ModuleRegisters TOU_registers;
extern const ModuleType TOU_Type;

// Factory: every instance offline, not created, Enable unlinked, Time
// linked to the Clock's LocalTime, the status booleans false. Power-up:
// links checked, each created instance charges its block again.
void TOU_Factory_Init();
void TOU_PowerUp_Init();
// The outputs of one evaluation: in each group (rates, seasons, schedule
// types, days) the selected boolean on and the others off, an index out of
// the group's range selecting none; a change pulse for a group whose
// selection moved from one member to another (with a "Season Changed"
// event for the seasons).
void TOU_set_status_output_registers(uint16_t instance, uint16_t rate, uint16_t season, uint16_t schedule_type,
                                     uint16_t weekday);

// The Time input's link to the Clock's LocalTime (unlinked when it gives no value).
void TOU_link_local_time(ModuleInput& time);
// The step, for each instance online at the class's speed.
void TOU_Operate(uint16_t instance);
