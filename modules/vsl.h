// The Voltage Selection module (class 582, "Voltage Selection", prefix
// "VSL"; 2 instances, handles 0x2280 and 0x2281, manager 0xB6): hands on one
// set of phase voltages that suits the wiring: the line-to-neutral inputs on
// wye systems, the line-to-line inputs on 3-wire systems (Volts Mode 1) or
// always when "Use Vll Always" is "Yes", and V2 suppressed where the wiring
// does not measure it when "V2 Behavior" is "Suppress". An output copies its
// input's value and tag; an unlinked input gives a not-available output.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"

inline constexpr uint16_t VSL_CLASS_ID = 582;
inline constexpr uint16_t VSL_FIRST_HANDLE = 0x2280;
inline constexpr uint16_t VSL_NUM_INSTANCES = 2;
inline constexpr uint16_t VSL_MANAGER_HANDLE = 0xB6;
inline constexpr std::size_t VSL_NUM_INPUTS = 9;
enum VslInputIndex : std::size_t {
  VSL_VLN_A = 0,   // Vln a, b, c, avg
  VSL_VLL_AB = 4,  // Vll ab, bc, ca, avg
  VSL_VOLTS_MODE = 8,
};
inline constexpr std::size_t VSL_NUM_OUTPUTS = 4;  // V1, V2, V3, V avg
inline constexpr uint16_t VSL_SUPPRESS = 1;        // V2 Behavior: 0 "Propagate", 1 "Suppress"
inline constexpr uint16_t VSL_USE_VLL_ALWAYS = 0;  // Use Vll Always: 1 "No", 0 "Yes"

extern std::array<std::array<AnyData, VSL_NUM_INSTANCES>, VSL_NUM_OUTPUTS> VSL_Output;
extern std::array<AnyData, VSL_NUM_INSTANCES> VSL_V2Behavior, VSL_UseVllAlways;
MODHELP_DECLARE_STATE(VSL, VSL_NUM_INSTANCES, VSL_NUM_INPUTS);

extern const ModuleRegisters VSL_registers;
extern const ModuleType VSL_Type;

// Factory: both instances unlinked, offline, not created, outputs not
// available. Power-up: links checked, outputs not available.
void VSL_Factory_Init();
void VSL_PowerUp_Init();
// The four outputs not available.
void VSL_Initialise_Outputs(uint16_t instance);

// The step, for each instance online at the class's speed.
void VSL_Operate(uint16_t instance);
