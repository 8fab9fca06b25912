// Boolean registers (class 21): handles 0x6000 + register number, numbers 0
// to 1871. Each register's value is a boolean (tag 10) or not available
// (tag 12) in its module's cell; byte 0 of the cell is its create flag
// (1 = the register does not exist). The rows come from the register
// catalogue (framework/regcat.h).
//
// Clients may write only the registers declared REG_WRITABLE (the External
// Boolean outputs); every other boolean register refuses method 22.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t BV_FIRST_HANDLE = 0x6000;
inline constexpr uint16_t BV_NUM_REGISTERS = 1872;
inline constexpr uint16_t BV_CLASS_ID = 21;

// The sentinel cell that numbers without a row stand for (create flag 1).
extern AnyData unused_bvreg;

// Method handler.
int BV_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

// Every register: value not available, create flag from the row.
void BV_Factory_Init();
// Values that are neither boolean 0/1 nor not available become not available
// (with an "Internal Error" / "Re-initialize" event); the create flag follows
// the existence of the parent module.
void BV_PowerUp_Init();

// Accessors by register handle; null / 0 for a handle that names no boolean
// register of this build.
AnyData* BV_Get_ValuePointer(uint16_t handle);
const char* BV_Get_OnNamePtr(uint16_t handle);   // default on-text ("ON" unless declared)
const char* BV_Get_OffNamePtr(uint16_t handle);  // default off-text ("OFF" unless declared)
int BV_Set_CreateFlag(uint16_t handle, uint8_t flag);
