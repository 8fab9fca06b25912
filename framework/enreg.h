// Enumerated registers (class 22, a kind of string register): register
// numbers 0 to 4888 at handles 0x7800 + n (n < 2048), 0x8800 + (n - 2048)
// (n < 4096) and 0xC000 + (n - 4096). The value cell holds tag 5 and the
// enumeration value; byte 0 of the cell is its create flag (1 = the register
// does not exist). The rows come from the register catalogue
// (framework/regcat.h), each with its enumeration and factory default.
//
// Registers 31117 to 31291 assign the on-board I/O ports: their writes and
// their enumeration are answered by the I/O layer (host/ioclass.h).
#pragma once
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t EN_NUM_REGISTERS = 4889;
inline constexpr uint16_t EN_CLASS_ID = 22;

// The sentinel cell that numbers without a row stand for (create flag 1).
extern AnyData unused_enreg;

// The method handler, by register number (the Map2 rows of the blocks have
// the index bases 0, 2048 and 4096).
int EN_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester);
inline constexpr uint16_t EN_BLOCK2_BASE = 2048;
inline constexpr uint16_t EN_BLOCK3_BASE = 4096;

// Register number and handle; 0 for a handle outside the three blocks (and
// for a number beyond them).
uint16_t EN_convert_index_to_handle(uint16_t number);
uint16_t EN_convert_handle_to_index(uint16_t handle);

// Mode 1: every register takes its default value and its factory create
// flag. Any other mode runs the partial factory initialisation, which keeps
// the registers declared REG_KEEP (that still hold a uint16).
void EN_Factory_Init(int mode);
void ENReg_Partial_Factory_Init();
void EN_PowerUp_Init();

// Accessors by register handle (0 / null for a handle that names no
// enumerated register of this build).
uint16_t EN_Get_Value(uint16_t handle);
// Sets the value when it is one of the register's enumeration values: 1, else 0.
int EN_Set_Value(uint16_t handle, uint16_t value);
int EN_Set_CreateFlag(uint16_t handle, uint8_t flag);
AnyData* EN_Get_ValuePointer(uint16_t handle);
// 1 when the register holds a uint16 equal to its factory default.
int EN_isRegisterSetToFactoryValue(uint16_t handle);
