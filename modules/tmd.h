// The Thermal Demand module (class 509, "ThrmDemand", prefix "TD"; 70
// instances, handles 0x480 to 0x4C5, manager 0x81): a first-order lag of its
// Source whose response to a step reaches "Time Const" percent of the step
// after "Interval" seconds, as a thermal demand meter shows it. While Enable
// is false the output decays towards 0; a Reset pulse sets it to 0.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t TMD_CLASS_ID = 509;
inline constexpr uint16_t TMD_FIRST_HANDLE = 0x0480;
inline constexpr uint16_t TMD_NUM_INSTANCES = 70;
inline constexpr uint16_t TMD_MANAGER_HANDLE = 0x81;
inline constexpr std::size_t TMD_NUM_INPUTS = 3;  // Source, Enable, Reset
inline constexpr std::size_t TMD_SOURCE = 0, TMD_ENABLE = 1, TMD_RESET = 2;

extern std::array<AnyData, TMD_NUM_INSTANCES> TMD_NVReg;  // ThrmDemand
extern std::array<AnyData, TMD_NUM_INSTANCES> TMD_Period, TMD_Percentage;
// k = -ln(1 - Time Const / 100), 1.0 after factory init.
extern std::array<float, TMD_NUM_INSTANCES> TMD_PredBase;
MODHELP_DECLARE_STATE(TMD, TMD_NUM_INSTANCES, TMD_NUM_INPUTS);

extern const ModuleRegisters TMD_registers;
extern const ModuleType TMD_Type;

// Factory: every instance unlinked, offline, not created, k 1.0, the output
// not available. Power-up: links checked, k from the setup, the output not
// available (the lag starts again from 0).
void TMD_Factory_Init();
void TMD_PowerUp_Init();
// k of the instance's Time Const.
void TMD_compute_coefficient(uint16_t instance);

// The step, for each instance online at the class's speed.
void TMD_Operate(uint16_t instance);
