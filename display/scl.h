// The Scroll module type (class 571, "Scroll", prefix SCL): 10 instances
// 0x1E00 to 0x1E09, manager 171. A module steps through up to 40 trigger
// outputs, one after another (each usually linked to a Display module's Show
// input), one step every Scroll Delay + 1 seconds. Up and Down pulses step
// backward and forward by hand and freeze the scroll, Freeze freezes it, and
// Enable switches the module on and off.
//
// Two per-instance countdowns keep the time, a scroll countdown (seconds to
// the next automatic step) and a freeze countdown, each with a running
// flag; they tick once a second at the end of the one-second pass
// (`SCL_tick_countdowns`). The step runs in the high-speed sequence.
#pragma once
#include <array>
#include <cstdint>

#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t SCL_CLASS_ID = 571;
inline constexpr uint16_t SCL_FIRST_HANDLE = 0x1E00;
inline constexpr uint16_t SCL_NUM_INSTANCES = 10;
inline constexpr uint16_t SCL_MANAGER_HANDLE = 171;
inline constexpr std::size_t SCL_NUM_INPUTS = 4;
enum SclInput : std::size_t { SCL_IN_UP = 0, SCL_IN_DOWN = 1, SCL_IN_FREEZE = 2, SCL_IN_ENABLE = 3 };
inline constexpr std::size_t SCL_NUM_TRIGGERS = 40;
// The high-speed register the sequence build adds to the inputs.
inline constexpr uint16_t SCL_SPEED_REGISTER = 22568;

struct SclTimer {
  uint32_t running;
  uint32_t countdown;  // seconds
};

MODHELP_DECLARE_STATE(SCL, SCL_NUM_INSTANCES, SCL_NUM_INPUTS);
extern std::array<std::array<AnyData, SCL_NUM_TRIGGERS>, SCL_NUM_INSTANCES> SCL_Trigger;
extern std::array<AnyData, SCL_NUM_INSTANCES> SCL_FreezeState;
extern std::array<AnyData, SCL_NUM_INSTANCES> SCL_LastTrigger;
extern std::array<AnyData, SCL_NUM_INSTANCES> SCL_ScrollDelay;
extern std::array<AnyData, SCL_NUM_INSTANCES> SCL_Wraparound;
extern std::array<AnyData, SCL_NUM_INSTANCES> SCL_FreezeTime;
extern std::array<TimeStamp, SCL_NUM_INSTANCES> SCL_UpdateTime;
extern std::array<uint32_t, SCL_NUM_INSTANCES> SCL_prev_enable_value;
extern std::array<SclTimer, SCL_NUM_INSTANCES> SCL_Scroll_Timer_Array;
extern std::array<SclTimer, SCL_NUM_INSTANCES> SCL_Freeze_Timer_Array;

extern const ModuleRegisters SCL_registers;
extern const ModuleType SCL_Type;

void SCL_Factory_Init();
// Every running flag set, as the countdowns start; each instance's inputs
// checked, its previous-enable flag set and its outputs not available.
void SCL_PowerUp_Init();
void SCL_Operate(uint16_t instance);
// One second of both countdowns: each above 0 goes down by one, each at 0
// clears its running flag.
void SCL_tick_countdowns();
// The state of a freshly destroyed or factory instance.
void SCL_destroy_cleanup(uint16_t instance);
// The kernel-timer hooks of the meter build: nothing here.
void SCL_kill_os_timers(uint16_t instance);
// FreezeState and LastTrigger not available, stamped now.
void SCL_outputs_not_available(uint16_t instance);
