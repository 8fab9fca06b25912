// The IEC 61850 GGIO Exp logical node (class 608, "IEC 61850 GGIO Exp", prefix
// "GIE", one instance at 0xC9C0, manager 0xCC):
// an expansion board's digital outputs and inputs as the
// logical node "EXP1_GGIO2" to "EXP4_GGIO2" (the first the configuration
// names): eight single-point controls SPCSO1 to SPCSO8 (outputs 0x6742 to
// 0x6749, control modes 0xC143 to 0xC14A), eight status points Ind1 to Ind8
// (0x66D3 to 0x66DA) and four integer controls ISCSO1 to ISCSO4 (numeric,
// 0xB634 to 0xB637).
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t GIE_CLASS_ID = 608;
inline constexpr uint16_t GIE_MODULE_HANDLE = 0xC9C0;
inline constexpr uint16_t GIE_MANAGER_HANDLE = 0xCC;
inline constexpr std::size_t GIE_NUM_CONTROLS = 8;  // SPCSO1 to SPCSO8, inputs 1 to 8
inline constexpr std::size_t GIE_NUM_STATUS = 8;    // Ind1 to Ind8
inline constexpr std::size_t GIE_NUM_INTEGER_CONTROLS = 4;
inline constexpr std::size_t GIE_NUM_INPUTS = GIE_NUM_CONTROLS + GIE_NUM_STATUS;
inline constexpr std::size_t GIE_NUM_OUTPUTS = GIE_NUM_INPUTS + GIE_NUM_INTEGER_CONTROLS;

// A single-point control (an integer control has no input and no mode).
using GIEControlLeaf = Iec61850ControlLeaf;

MODHELP_DECLARE_STATE(GIE, 1, GIE_NUM_INPUTS);
// SPCSO outputs, then Ind outputs, then the integer controls' outputs.
extern std::array<AnyData, GIE_NUM_OUTPUTS> GIE_Output;
extern std::array<TimeStamp, GIE_NUM_OUTPUTS> GIE_updateTime;
extern std::array<AnyData, GIE_NUM_CONTROLS> GIE_ControlMode;
extern int32_t gieobj_previousStackState;
extern const std::array<GIEControlLeaf, GIE_NUM_CONTROLS> gieobj_digitalOutputList;
extern const std::array<Iec61850StatusLeaf, GIE_NUM_STATUS> gieobj_digitalInputList;

extern const ModuleRegisters GIE_registers;
extern const ModuleType GIE_Type;

void GIEOBJ_factoryInit();
void GIEOBJ_powerUpInit();
void GIEOBJ_destroyCleanup(uint16_t instance);
void GIEOBJ_resetOutputRegisters(uint16_t instance);
void GIEOBJ_operate(uint16_t instance);
int GIE_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
// 1 when the control leaf named by `text` (its whole control reference, or
// its data object "SPCSO3") is in mode 1; 0 for a text that names none.
int GIE_isIec61850ControlModeSelected(const char* text);
