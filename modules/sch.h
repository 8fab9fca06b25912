// The Scheduler module (class 539, "Scheduler", prefix "SCH"): switches
// eight Status outputs by a two-year day calendar, the value of its
// calendar register (framework/calreg.h): each day names, for each output,
// one of fifteen daily profiles or none, and a profile is a list of time
// ranges within the day. Each output has a Start and an End pulse output.
// Events warn when the calendar is about to run out.
//
// 11 instances, module handles 0x1480 to 0x148A, manager 146. Inputs Enable
// (boolean) and Time (numeric seconds; linked at factory init to the
// Clock's local time, 23421). Setup: the calendar register 0x1380 + n - 1.
// Each created instance takes its 8686-byte calendar, rounded to whole
// pages (9216), of the buffered-memory budget.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/calreg.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t SCH_CLASS_ID = 539;
inline constexpr uint16_t SCH_FIRST_HANDLE = 0x1480;
inline constexpr uint16_t SCH_NUM_INSTANCES = CAL_REGISTERS;
inline constexpr uint16_t SCH_MANAGER_HANDLE = 146;
inline constexpr std::size_t SCH_INPUTS = 2;  // Enable, Time
inline constexpr std::size_t SCH_OUTPUTS = 8;
inline constexpr uint32_t SCH_NO_TIME = 0xFFFFFFFF;

MODHELP_DECLARE_STATE(SCH, SCH_NUM_INSTANCES, SCH_INPUTS);
extern std::array<std::array<AnyData, SCH_OUTPUTS>, SCH_NUM_INSTANCES> SCH_Status, SCH_Start, SCH_End;
extern std::array<std::array<TimeStamp, SCH_OUTPUTS>, SCH_NUM_INSTANCES> SCH_UpdateTime;
extern std::array<uint32_t, SCH_NUM_INSTANCES> SCH_PrevTime;  // SCH_NO_TIME: none
extern std::array<uint32_t, SCH_NUM_INSTANCES> SCH_Internal;  // the Enable value of the last step

extern const ModuleRegisters SCH_registers;
extern const ModuleType SCH_Type;

uint32_t SCH_memory_needed();
void SCH_Factory_Init();
void SCH_PowerUp_Init();
// The Time input on the Clock's local time.
void SCH_link_time(uint16_t instance);
// The step, for each instance online at the class's speed.
void SCH_Operate(uint16_t instance);
// The Time value as u32, SCH_NO_TIME when it is not available.
uint32_t SCH_Get_CurrentTime(uint16_t instance);
// The 4-bit profile number of output k (0 to 7) on calendar day `day`.
uint8_t SCH_Get_ProfileNumber(uint16_t instance, uint16_t output, uint16_t day);
void SCH_Set_Status_Outputs_To_Not_Available(uint16_t instance, const TimeStamp& now);
