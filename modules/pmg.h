// The Pulse Merge module (class 542, "Pulse Merge", prefix "PG"; 70
// instances, handles 0x1280 to 0x12C5, manager 157): the pulses arriving on
// up to ten pulse inputs added up and passed on through one Pulse Out
// register; optionally one event per merged pulse.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t PMG_CLASS_ID = 542;
inline constexpr uint16_t PMG_FIRST_HANDLE = 0x1280;
inline constexpr uint16_t PMG_NUM_INSTANCES = 70;
inline constexpr uint16_t PMG_MANAGER_HANDLE = 157;
inline constexpr std::size_t PMG_NUM_SOURCES = 10;
inline constexpr std::size_t PMG_NUM_INPUTS = 11;  // 10 Pulse In, Enable
inline constexpr std::size_t PMG_ENABLE = 10;

// The linked sources in slot order, 255 after them, and their number.
struct PmgInternal {
  std::array<uint8_t, PMG_NUM_SOURCES> slots{};
  uint8_t count = 0;
};

extern std::array<PmgInternal, PMG_NUM_INSTANCES> PMG_Internal;
extern std::array<AnyData, PMG_NUM_INSTANCES> PMG_PulseOut;
extern std::array<AnyData, PMG_NUM_INSTANCES> PMG_EvLogMode;
MODHELP_DECLARE_STATE(PMG, PMG_NUM_INSTANCES, PMG_NUM_INPUTS);

extern const ModuleRegisters PMG_registers;
extern const ModuleType PMG_Type;

void PMG_Factory_Init();
// Power-up: links checked, then PMG_Initialize_Internals.
void PMG_PowerUp_Init();
// The linked-source list rebuilt, and each linked source's current count
// taken as seen, so pulses counted while the module did not run are not
// merged.
void PMG_Initialize_Internals(uint16_t instance);

// The step, for each instance online at the class's speed.
void PMG_Operate(uint16_t instance);
// The cost routine: cost B for an instance whose EvLog Mode is "Log Off",
// else cost A.
uint32_t PMG_getProcessingPower(uint16_t handle, uint32_t cost_a, uint32_t cost_b);
