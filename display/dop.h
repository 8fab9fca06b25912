// The Display Options module (class 570, "Display Options", prefix DOP): the
// one module that holds the panel's global settings, handle 7552 (0x1D80),
// manager 170. It has no inputs and no step and is online from factory
// initialisation. Its setup changes while it is offline collect change bits
// (below); going online posts display message 19 with them and 0x2, going
// offline posts 19 with 0x1.
#pragma once
#include <array>
#include <cstdint>

#include "framework/modhelp.h"

inline constexpr uint16_t DOP_CLASS_ID = 570;
inline constexpr uint16_t DOP_HANDLE = 0x1D80;
inline constexpr uint16_t DOP_MANAGER_HANDLE = 170;

MODHELP_DECLARE_FIXED_STATE(DOP, 1, 0);
extern uint32_t DOP_ModuleChanges;

extern const ModuleRegisters DOP_registers;
extern const ModuleType DOP_Type;

void DOP_Factory_Init();
void DOP_PowerUp_Init();
// The change bit of a setup register (0 for "Delta Vector Display Type" and
// for a handle that is none of them).
uint32_t DOP_change_bit(uint16_t register_handle);
