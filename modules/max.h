// The Maximum and Minimum modules, exact mirrors of each other: the largest
// (smallest) value a numeric Source has taken since the last Reset pulse,
// with the time it was first reached, and a Trigger pulse at every new
// extreme. An Enable input gates the evaluation; Reset pulses are honoured
// while disabled. No setup registers.
//
//   Maximum  class 512 "Maximum" (MX), 245 instances: 1-128 at 0x600-0x67F,
//            129-245 at 0x900-0x974 (a second Map2 row), manager 131
//   Minimum  class 511 "Minimum" (MN), 100 instances 0x580-0x5E3, manager 130
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t MAX_CLASS_ID = 512;
inline constexpr uint16_t MAX_FIRST_HANDLE = 0x0600;
inline constexpr uint16_t MAX_SECOND_BLOCK = 0x0900;
inline constexpr uint16_t MAX_NUM_INSTANCES = 245;
inline constexpr uint16_t MAX_MANAGER_HANDLE = 131;
inline constexpr uint16_t MIN_CLASS_ID = 511;
inline constexpr uint16_t MIN_FIRST_HANDLE = 0x0580;
inline constexpr uint16_t MIN_NUM_INSTANCES = 100;
inline constexpr uint16_t MIN_MANAGER_HANDLE = 130;
inline constexpr std::size_t MAX_NUM_INPUTS = 3;  // Source, Enable, Reset
inline constexpr std::size_t MAX_SOURCE = 0, MAX_ENABLE = 1, MAX_RESET = 2;

using ExtremeInputs = std::array<ModuleInput, MAX_NUM_INPUTS>;

// The extreme value (numeric or not available) and the time it was reached,
// the Trigger; per instance.
extern std::array<AnyData, MAX_NUM_INSTANCES> MAX_NVReg;
extern std::array<TimeStamp, MAX_NUM_INSTANCES> MAX_UpdateTime;
extern std::array<AnyData, MAX_NUM_INSTANCES> MAX_DTReg;
MODHELP_DECLARE_STATE(MAX, MAX_NUM_INSTANCES, MAX_NUM_INPUTS);
extern std::array<AnyData, MIN_NUM_INSTANCES> MIN_NVReg;
extern std::array<TimeStamp, MIN_NUM_INSTANCES> MIN_UpdateTime;
extern std::array<AnyData, MIN_NUM_INSTANCES> MIN_DTReg;
MODHELP_DECLARE_STATE(MIN, MIN_NUM_INSTANCES, MAX_NUM_INPUTS);

extern const ModuleRegisters MAX_registers, MIN_registers;
extern const ModuleType MAX_Type, MIN_Type;

// Factory: every instance unlinked, offline, not created, the extreme not
// available. Power-up: links checked; the extreme, its time and the Trigger
// are kept (the desktop program's factory pass precedes every power-up, so
// every start begins with the extreme not available).
void MAX_Factory_Init();
void MAX_PowerUp_Init();
void MIN_Factory_Init();
void MIN_PowerUp_Init();
// Module handle of a Maximum instance: index + 0x600 below 128, else index
// + 0x880.
uint16_t MAX_convert_index_to_handle(uint16_t index);

// The step, for each instance online at the class's speed.
void MAX_Operate(uint16_t instance);
void MIN_Operate(uint16_t instance);
