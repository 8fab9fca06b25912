// Bounded numeric registers (class 24): numeric setup parameters, each with
// a value tag, a low and a high bound, a factory default and an optional
// conversion tag (the NBBounds record of its declaration in the register
// catalogue, framework/regcat.h). Register numbers 0 to 6521 at handles
// 0x7000 + n (n < 2048), 0x4000 + (n - 2048) (n < 4096), 0x9000 + (n - 4096)
// (n < 6144) and 0xB800 + (n - 6144). Byte 0 of a value cell is the
// register's create flag (1 = the register does not exist).
//
// Writes (method 22) take a numeric pointer form, check it against the
// bounds (typed comparison in the bounds' tag), convert it (to the bounds'
// conversion tag, or a whole float to int32 when there is none), ask the
// owning module (30003), store it, notify the module (30004) and log a
// "Changed Setup" event. Registers declared REG_READ_ONLY refuse every
// write; those declared REG_KEEP keep their value at a partial factory
// initialisation.
#pragma once
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/common.h"

inline constexpr uint16_t NB_CLASS_ID = 24;
inline constexpr uint16_t NB_NUM_REGISTERS = 6522;

// The sentinel cell that numbers without a row stand for (create flag 1,
// never created).
extern AnyData unused_nbreg;

// The method handler, by register number (the Map2 rows of the blocks have
// the index bases 0, 2048, 4096 and 6144).
int NB_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester);
inline constexpr uint16_t NB_BLOCK2_BASE = 2048;
inline constexpr uint16_t NB_BLOCK3_BASE = 4096;
inline constexpr uint16_t NB_BLOCK4_BASE = 6144;

// Register number and handle; 0 for a handle outside the four blocks (and
// for a number beyond them).
uint16_t NB_convert_index_to_handle(uint16_t number);
uint16_t NB_convert_handle_to_index(uint16_t handle);

// Mode 1 (full): every register takes its factory default (tag and value)
// and its factory create flag. Any other mode runs the partial
// initialisation. Both then call NB_Set_POW_DataTypes and
// NB_Set_FAC_DataTypes.
void NB_Factory_Init(int mode);
// Registers not declared REG_KEEP take their default; every register takes
// its factory create flag.
void NBReg_Partial_Factory_Init();
// Nothing to do.
void NB_PowerUp_Init();

// Convert the Power Meter's PT and CT primary and secondary registers
// (VPrim, VSec, IPrim, ISec, I4Prim, I4Sec) and the Factory module's nominal
// voltage and current (Vnom, Inom) to float (AnyData_ConvertTo). Defined by
// those module types, which own the cells.
void NB_Set_POW_DataTypes();
void NB_Set_FAC_DataTypes();

// Accessors. By register number:
// Sets tag and 32-bit value as given (no bounds check): 1, or 0 when the
// number has no register.
int NB_Set_Value(uint16_t number, uint8_t tag, uint32_t bits);
// The bound in the bounds' tag (flag byte of `out` untouched): 1, or 0 when
// the number has no register.
int NB_Get_LowBound(uint16_t number, AnyData* out);
int NB_Get_HighBound(uint16_t number, AnyData* out);
// By register handle:
// 1 when the register holds its factory default (tag and value), else 0.
int NB_isRegisterSetToFactoryValue(uint16_t handle);
// The value cell, or null for a handle that names no bounded register.
AnyData* NB_Get_ValuePointer(uint16_t handle);
// 1, or 0 for a handle that names no bounded register.
int NB_Set_CreateFlag(uint16_t handle, uint8_t flag);
// The register's security table: the read-only one (method 22 never
// allowed) for registers declared REG_READ_ONLY and for handles that name no
// bounded register, else the read-write one.
std::span<const MethodSecurity> NB_Get_SecurityPtr(uint16_t handle);
