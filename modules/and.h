// The AND/OR module (class 521, "AND/OR", prefix "AN"; 50 instances,
// handles 0xB00 to 0xB31, manager 156): up to ten boolean sources combined
// by AND, NAND, OR or NOR in three-valued logic (on, off, not available);
// optionally latching an on result until a Latch Reset pulse; a Trigger
// pulse each time the Result turns on; optionally one event per source
// change that changed the Result.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t AND_CLASS_ID = 521;
inline constexpr uint16_t AND_FIRST_HANDLE = 0x0B00;
inline constexpr uint16_t AND_NUM_INSTANCES = 50;
inline constexpr uint16_t AND_MANAGER_HANDLE = 156;
inline constexpr std::size_t AND_NUM_SOURCES = 10;
inline constexpr std::size_t AND_NUM_INPUTS = 11;  // 10 sources, Latch Reset
inline constexpr std::size_t AND_LATCH_RESET = 10;

// Setup values.
inline constexpr uint16_t AND_MODE_AND = 0, AND_MODE_NAND = 1, AND_MODE_OR = 2, AND_MODE_NOR = 3;
inline constexpr uint16_t AND_UPDATE_LATCHING = 1;

// A source's or result's state: 0 off, 1 on, 2 not available; a result of 4
// is none yet (the first evaluation after power-up or going online).
inline constexpr uint8_t AND_OFF = 0, AND_ON = 1, AND_NOT_AVAILABLE = 2, AND_NONE = 4;

// The working record: the linked sources in input order (their slot
// numbers), the state each had at the last scan, and the last result.
struct AndInternal {
  std::array<uint8_t, AND_NUM_SOURCES> slots{};
  uint8_t count = 0;
  std::array<uint8_t, AND_NUM_SOURCES> last_state{};
  uint8_t last_result = AND_NONE;
};

extern std::array<AndInternal, AND_NUM_INSTANCES> AND_Internal;
// Outputs: Result and Inverse Result (one time stamp), Previous Latch
// Result, Trigger.
extern std::array<AnyData, AND_NUM_INSTANCES> AND_BVReg;
extern std::array<AnyData, AND_NUM_INSTANCES> AND_inverseResult;
extern std::array<AnyData, AND_NUM_INSTANCES> AND_prevLatchResult;
extern std::array<AnyData, AND_NUM_INSTANCES> AND_Trigger;
extern std::array<TimeStamp, AND_NUM_INSTANCES> AND_UpdateTime;
// Setups: Mode, EvLog Mode, Update Mode.
extern std::array<AnyData, AND_NUM_INSTANCES> AND_Mode;
extern std::array<AnyData, AND_NUM_INSTANCES> AND_EvLogMode;
extern std::array<AnyData, AND_NUM_INSTANCES> AND_updateMode;
MODHELP_DECLARE_STATE(AND, AND_NUM_INSTANCES, AND_NUM_INPUTS);

extern const ModuleRegisters AND_registers;
extern const ModuleType AND_Type;

// Factory: every instance unlinked, offline, not created, last result 4, the
// three boolean outputs not available.
void AND_Factory_Init();
// Power-up: links checked, last result 4, the source list rebuilt, the
// boolean outputs not available.
void AND_PowerUp_Init();
// The linked sources in input order into the working record.
void AND_Build_Compact_Source_Array(uint16_t instance);
// 1031 true: the source list rebuilt, outputs not available, last result 4.
void AND_went_online(uint16_t instance);

// The step, for each instance online at the class's speed.
void AND_Operate(uint16_t instance);
// The cost routine: cost B for an instance whose EvLog Mode is "Log Off",
// else cost A.
uint32_t AND_getProcessingPower(uint16_t handle, uint32_t cost_a, uint32_t cost_b);
