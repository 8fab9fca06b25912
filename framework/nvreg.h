// Numeric registers (class 25): the numeric outputs of the modules. Register
// numbers 0 to 13980 at handles 0x5800 + n (n < 2048), 0x4800 + (n - 2048),
// 0x3800 + (n - 4096), 0x8000 + (n - 6144) and 0xA000 + (n - 8192). The
// value is a simple numeric form or not available (tag 12); byte 0 of the
// cell is the register's create flag (1 = the register does not exist). The
// rows come from the register catalogue (framework/regcat.h).
//
// Clients may write the registers declared REG_WRITABLE (the External
// Numeric outputs and the Diagnostics module's battery-remaining register),
// the Integrator Result outputs (routed to the Integrator as a preset) and
// the writable outputs of Modbus Slave modules that allow writes. The output
// values of Modbus Master Device modules may be written but never labelled.
#pragma once
#include <cstdint>
#include <span>

#include "framework/anydata.h"
#include "framework/common.h"

inline constexpr uint16_t NV_CLASS_ID = 25;
inline constexpr uint16_t NV_NUM_REGISTERS = 13981;

// The sentinel cell that numbers without a row stand for (create flag 1,
// never created).
extern AnyData unused_nvreg;

// The method handler, by register number. The class's handle blocks are
// Map2 rows of 2048 whose index base is the number of the block's first
// register.
int NV_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester);
inline constexpr uint16_t NV_BLOCK2_BASE = 2048;
inline constexpr uint16_t NV_BLOCK3_BASE = 4096;
inline constexpr uint16_t NV_BLOCK4_BASE = 6144;
inline constexpr uint16_t NV_BLOCK5_BASE = 8192;
inline constexpr uint16_t NV_BLOCK6_BASE = 10240;
inline constexpr uint16_t NV_BLOCK7_BASE = 12288;

// Register number and handle; 0 for a handle outside the blocks (and for a
// number beyond them).
uint16_t NV_convert_index_to_handle(uint16_t number);
uint16_t NV_convert_handle_to_index(uint16_t handle);

// Every register: not available, factory create flag.
void NV_Factory_Init();
// A value that is not a simple numeric form becomes not available (with an
// "Internal Error" / "Re-initialize" event); the create flag follows the
// existence of the parent module.
void NV_PowerUp_Init();

// The register's security table: read-write for the writable registers
// above, the table without label writes (128 never, 22 at setup level) for
// the Modbus Master Device output values, read-only (22 never) for all
// others and for handles that name no numeric register.
std::span<const MethodSecurity> NV_Get_SecurityPtr(uint16_t handle);
