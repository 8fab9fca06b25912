// The IEC 61850 GGIO Onb logical node (class 607, "IEC 61850 GGIO Onb", prefix
// "GIO", one instance at 0xC980, manager 0xCB):
// the meter's own digital outputs and inputs as the logical
// node "ONB1_GGIO1" or "ONB2_GGIO1" (whichever the configuration names
// first): five single-point controls SPCSO1 to SPCSO5 (outputs 0x66C4 to
// 0x66C8, control modes 0xC0FC to 0xC100) and three status points Ind1 to
// Ind3 (0x66CB to 0x66CD), all boolean.
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t GIO_CLASS_ID = 607;
inline constexpr uint16_t GIO_MODULE_HANDLE = 0xC980;
inline constexpr uint16_t GIO_MANAGER_HANDLE = 0xCB;
inline constexpr std::size_t GIO_NUM_CONTROLS = 5;  // SPCSO1 to SPCSO5, inputs 1 to 5
inline constexpr std::size_t GIO_NUM_STATUS = 3;    // Ind1 to Ind3
inline constexpr std::size_t GIO_NUM_INTEGER_CONTROLS = 0;
inline constexpr std::size_t GIO_NUM_INPUTS = GIO_NUM_CONTROLS + GIO_NUM_STATUS;
inline constexpr std::size_t GIO_NUM_OUTPUTS = GIO_NUM_INPUTS + GIO_NUM_INTEGER_CONTROLS;

// A single-point control.
using GIOControlLeaf = Iec61850ControlLeaf;

MODHELP_DECLARE_STATE(GIO, 1, GIO_NUM_INPUTS);
// SPCSO outputs, then Ind outputs, then the integer controls' outputs.
extern std::array<AnyData, GIO_NUM_OUTPUTS> GIO_Output;
extern std::array<TimeStamp, GIO_NUM_OUTPUTS> GIO_updateTime;
extern std::array<AnyData, GIO_NUM_CONTROLS> GIO_ControlMode;
extern int32_t gioobj_previousStackState;
extern const std::array<GIOControlLeaf, GIO_NUM_CONTROLS> gioobj_digitalOutputList;
extern const std::array<Iec61850StatusLeaf, GIO_NUM_STATUS> gioobj_digitalInputList;

extern const ModuleRegisters GIO_registers;
extern const ModuleType GIO_Type;

void GIOOBJ_factoryInit();
void GIOOBJ_powerUpInit();
void GIOOBJ_destroyCleanup(uint16_t instance);
void GIOOBJ_resetOutputRegisters(uint16_t instance);
void GIOOBJ_operate(uint16_t instance);
int GIO_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
// 1 when the control leaf named by `text` (its whole control reference, or
// its data object "SPCSO3") is in mode 1; 0 for a text that names none.
int GIO_isIec61850ControlModeSelected(const char* text);
