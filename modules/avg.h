// The Averaging module (class 592, "Averaging", prefix "AVG"; 50 instances,
// handles 0x2900 to 0x2931, manager 196): for each of up to sixteen numeric
// sources the running mean (Calc Mode "Average Mode") or root mean square
// ("RMS Mode") of every sample since the latest of going online, power-up,
// a Reset pulse, Enable turning on and the source being not available.
// Samples are taken at every step, or only on Operate Now pulses when that
// input is linked.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t AVG_CLASS_ID = 592;
inline constexpr uint16_t AVG_FIRST_HANDLE = 0x2900;
inline constexpr uint16_t AVG_NUM_INSTANCES = 50;
inline constexpr uint16_t AVG_MANAGER_HANDLE = 196;
inline constexpr std::size_t AVG_NUM_SOURCES = 16;
inline constexpr std::size_t AVG_NUM_INPUTS = 19;  // 16 sources, Enable, Reset, Operate Now
inline constexpr std::size_t AVG_ENABLE = 16, AVG_RESET = 17, AVG_OPERATE_NOW = 18;

// A source's running sum (of values, or of their squares) and sample count.
struct AvgSum {
  double sum = 0.0;
  uint64_t count = 0;
};

extern std::array<std::array<AvgSum, AVG_NUM_SOURCES>, AVG_NUM_INSTANCES> AVG_Sums;
// Value k of instance i is AVG_Output[k][i] (one array per register).
extern std::array<std::array<AnyData, AVG_NUM_INSTANCES>, AVG_NUM_SOURCES> AVG_Output;
extern std::array<std::array<TimeStamp, AVG_NUM_INSTANCES>, AVG_NUM_SOURCES> AVG_UpdateTime;
extern std::array<AnyData, AVG_NUM_INSTANCES> AVG_CalcMode;  // 0 "Average Mode", 1 "RMS Mode"
extern std::array<uint32_t, AVG_NUM_INSTANCES> AVG_LastEnableValue;
MODHELP_DECLARE_STATE(AVG, AVG_NUM_INSTANCES, AVG_NUM_INPUTS);

extern const ModuleRegisters AVG_registers;
extern const ModuleType AVG_Type;

// Factory: every instance unlinked, offline, not created, all Values not
// available with time stamp {0, 0}.
void AVG_Factory_Init();
// Power-up: links checked, last Enable 0, all Values not available (now),
// all sums 0.
void AVG_PowerUp_Init();
void AVG_Reinitialize(uint16_t instance, std::size_t source);
void AVG_Reinitialize_All(uint16_t instance);
void AVG_Set_Outputs_To_Not_Available(uint16_t instance, const TimeStamp& time);
uint16_t AVG_GetModuleIndexFromHandle(uint16_t handle);
// 1031 true: all Values not available (now), all sums cleared. 1031 false:
// all Values not available (now).
void AVG_went_online(uint16_t instance);

// The step, for each instance online at the class's speed.
void AVG_Operate(uint16_t instance);
