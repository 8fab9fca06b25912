// The Counter module (class 520, "Counter", prefix "CN"): counts the pulses
// of a pulse source, each worth Multiplier units, up or down from a Preset,
// and rolls the count back by whole ranges when it reaches RollValue,
// pulsing its Rollover output once per roll. The count is kept in single
// precision, as the meter keeps it.
//
// 50 instances, module handles 0x0A80 to 0x0AB1, manager 135. Inputs Count
// (pulse, must be linked to go online), Enable (boolean, always on while
// unlinked), Reset (pulse). Setups Multiplier, Count Mode ("Up", "Down"),
// Preset, RollValue (floats, -1e9 to 1e9; RollValue 0: no rollover).
// Outputs Accumulatr (numeric, time stamped) and Rollover (pulse).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t CNT_CLASS_ID = 520;
inline constexpr uint16_t CNT_FIRST_HANDLE = 0x0A80;
inline constexpr uint16_t CNT_NUM_INSTANCES = 50;
inline constexpr uint16_t CNT_MANAGER_HANDLE = 135;
inline constexpr std::size_t CNT_INPUTS = 3;
enum CntInput : std::size_t { CNT_IN_COUNT = 0, CNT_IN_ENABLE = 1, CNT_IN_RESET = 2 };
inline constexpr uint16_t CNT_MODE_DOWN = 1;  // Count Mode "Down"

MODHELP_DECLARE_STATE(CNT, CNT_NUM_INSTANCES, CNT_INPUTS);
extern std::array<double, CNT_NUM_INSTANCES> CNT_internal_count;
extern std::array<AnyData, CNT_NUM_INSTANCES> CNT_Count;  // Accumulatr
extern std::array<TimeStamp, CNT_NUM_INSTANCES> CNT_UpdateTime;
extern std::array<AnyData, CNT_NUM_INSTANCES> CNT_Rollover;
extern std::array<AnyData, CNT_NUM_INSTANCES> CNT_Mult, CNT_UpDown, CNT_Preset, CNT_RollValue;

extern const ModuleRegisters CNT_registers;
extern const ModuleType CNT_Type;

void CNT_Factory_Init();
void CNT_PowerUp_Init();

// The step, for each instance online at the class's speed.
void CNT_Operate(uint16_t instance);
