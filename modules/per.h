// The Periodic Timer module (class 518, "Periodic Tmr", prefix "PT"):
// pulses its Trigger output once every Period while enabled. Without a Sync
// input, whole-second Periods are aligned to the local clock (a pulse
// whenever the local time is a multiple of the Period) and fractional ones
// run from the last pulse; a Sync pulse restarts the period and, in
// "Trigger on Sync" mode, pulses Trigger itself.
//
// 20 instances, module handles 0x0980 to 0x0993, manager 142. Inputs Enable
// (boolean, always on while unlinked) and Sync (pulse). Setups Period
// (thousandths of a second, 0.005 s to 2,000,000 s, 900 s) and Sync Mode.
// Output Trigger (pulse).
//
// Elapsed time is compared with the Period in 64-bit microseconds, so
// fractional Periods of any length time right. The high-speed sequence runs
// once a second on this host, so a fractional Period pulses at most once a
// run, its start advancing by one Period.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t PER_CLASS_ID = 518;
inline constexpr uint16_t PER_FIRST_HANDLE = 0x0980;
inline constexpr uint16_t PER_NUM_INSTANCES = 20;
inline constexpr uint16_t PER_MANAGER_HANDLE = 142;
inline constexpr std::size_t PER_INPUTS = 2;
enum PerInput : std::size_t { PER_IN_ENABLE = 0, PER_IN_SYNC = 1 };

MODHELP_DECLARE_STATE(PER, PER_NUM_INSTANCES, PER_INPUTS);
// The period start in meter time.
extern std::array<uint32_t, PER_NUM_INSTANCES> PER_currentsecs, PER_currentusecs;
extern std::array<AnyData, PER_NUM_INSTANCES> PER_Period, PER_RstMod, PER_DTReg;

extern const ModuleRegisters PER_registers;
extern const ModuleType PER_Type;

void PER_Factory_Init();
void PER_PowerUp_Init();
// The Period in thousandths of a second.
uint32_t PER_period_ms(uint16_t instance);
// The step, for each instance online at the class's speed.
void PER_Operate(uint16_t instance);
// The period start := the meter time now.
void PER_reinitialize(uint16_t instance);
