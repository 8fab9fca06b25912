// The Feedback module (class 567, "Feedback", prefix "FBK"; 70 instances,
// handles 0x1C00 to 0x1C45, manager 0xA8): repeats the pulses of its Source
// on "Pulse Out" while Enable is true, once per step whatever the number of
// pulses. It goes online at one second without depending on its Source, so
// a loop of links that it closes is no circular linkage. No setup
// registers.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t FBK_CLASS_ID = 567;
inline constexpr uint16_t FBK_FIRST_HANDLE = 0x1C00;
inline constexpr uint16_t FBK_NUM_INSTANCES = 70;
inline constexpr uint16_t FBK_MANAGER_HANDLE = 0xA8;
inline constexpr std::size_t FBK_NUM_INPUTS = 2;  // Source, Enable
inline constexpr std::size_t FBK_SOURCE = 0, FBK_ENABLE = 1;

extern std::array<AnyData, FBK_NUM_INSTANCES> FBK_pulse_out;
MODHELP_DECLARE_STATE(FBK, FBK_NUM_INSTANCES, FBK_NUM_INPUTS);

extern const ModuleRegisters FBK_registers;
extern const ModuleType FBK_Type;

void FBK_Factory_Init();
void FBK_PowerUp_Init();
// 1 when the Source's count moved since the count seen last.
int FBK_check_for_a_new_source_pulse(uint16_t instance);

// The step, for each instance online at the class's speed.
void FBK_Operate(uint16_t instance);
