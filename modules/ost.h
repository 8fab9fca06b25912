// The One-Shot Timer module (class 519, "OneShot Tmr", prefix "OS"): a
// Start pulse turns State on, and the expiry of a kernel timer of Duration
// turns it off again with a Trigger pulse.
//
// 30 instances, module handles 0x0A00 to 0x0A1D, manager 141. Inputs Enable
// (boolean, always on while unlinked) and Start (pulse). Setup Duration
// (thousandths of a second, 0.010 s to 2,000,000 s, 1 s). Outputs State
// (boolean, time stamped) and Trigger (pulse).
//
// Kernel timers never expire on this host, so a started one-shot stays on
// until the module goes online again (off, no Trigger) or the meter restarts.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/amx_ravo.h"
#include "host/timestamp.h"

inline constexpr uint16_t OST_CLASS_ID = 519;
inline constexpr uint16_t OST_FIRST_HANDLE = 0x0A00;
inline constexpr uint16_t OST_NUM_INSTANCES = 30;
inline constexpr uint16_t OST_MANAGER_HANDLE = 141;
inline constexpr std::size_t OST_INPUTS = 2;
enum OstInput : std::size_t { OST_IN_ENABLE = 0, OST_IN_START = 1 };

MODHELP_DECLARE_STATE(OST, OST_NUM_INSTANCES, OST_INPUTS);
extern std::array<uint32_t, OST_NUM_INSTANCES> OST_Internal;  // 1 while a one-shot is timing
extern std::array<AnyData, OST_NUM_INSTANCES> OST_StateOut, OST_TriggerOut, OST_Period;
extern std::array<TimeStamp, OST_NUM_INSTANCES> OST_UpdateTime;
// Each instance's timer; its expiry ends that instance's one-shot.
extern std::array<KernelTimer, OST_NUM_INSTANCES> OST_Timers;

extern const ModuleRegisters OST_registers;
extern const ModuleType OST_Type;

void OST_Factory_Init();
void OST_PowerUp_Init();
// The step, for each instance online at the class's speed.
void OST_Operate(uint16_t instance);
// The timer's expiry: State off with a Trigger pulse.
void OST_EndOfOneShot(uint16_t instance);
