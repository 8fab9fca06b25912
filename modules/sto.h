// The Store module (class 572, "Store", prefix "STO"; 50 instances,
// handles 0x1E80 to 0x1EB1, manager 0xAC): on each pulse of its Store input
// a snapshot of up to eight sources, each "Source Out" taking the source's
// value (type and value) and the source's own time stamp, then one "Store
// Complete" pulse. A Reset pulse makes the outputs not available; Store
// pulses while Enable is false are dropped. No setup registers.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t STO_CLASS_ID = 572;
inline constexpr uint16_t STO_FIRST_HANDLE = 0x1E80;
inline constexpr uint16_t STO_NUM_INSTANCES = 50;
inline constexpr uint16_t STO_MANAGER_HANDLE = 0xAC;
inline constexpr std::size_t STO_NUM_SOURCES = 8;
inline constexpr std::size_t STO_NUM_INPUTS = 11;  // 8 sources, Enable, Store, Reset
inline constexpr std::size_t STO_ENABLE = 8, STO_STORE = 9, STO_RESET = 10;

// Source Out k of instance i is STO_Output[k][i].
extern std::array<std::array<AnyData, STO_NUM_INSTANCES>, STO_NUM_SOURCES> STO_Output;
extern std::array<std::array<TimeStamp, STO_NUM_INSTANCES>, STO_NUM_SOURCES> STO_Source_Out_UpdateTime;
extern std::array<AnyData, STO_NUM_INSTANCES> STO_Store_Complete;
MODHELP_DECLARE_STATE(STO, STO_NUM_INSTANCES, STO_NUM_INPUTS);

extern const ModuleRegisters STO_registers;
extern const ModuleType STO_Type;

// Factory: every instance unlinked, offline, not created, each Source Out a
// float 0.0 stamped now. Power-up: links checked, the values kept.
void STO_Factory_Init();
void STO_PowerUp_Init();
// Pulses on Store and Reset since the last look (taken as seen).
uint16_t STO_Check_Store(uint16_t instance);
uint16_t STO_Check_Reset(uint16_t instance);
void STO_Set_Source_Out_Outputs_To_Not_Available(uint16_t instance, const TimeStamp& stamp);

// The step, for each instance online at the class's speed.
void STO_Operate(uint16_t instance);
