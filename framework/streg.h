// String registers (class 47): register numbers 0 to 2924 at handles
// 0x1300 + n (n < 128), 0x5000 + (n - 128) (n < 2176) and 0x9800 + (n - 2176).
// The value cell holds tag 28 and a pointer to the text; byte 0 of the cell
// is its create flag (1 = the register does not exist). The rows come from
// the register catalogue (framework/regcat.h), each with its buffer size
// (longest text plus NUL), factory default and storage kind (StringKind).
#pragma once
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t ST_NUM_REGISTERS = 2925;
inline constexpr uint16_t ST_CLASS_ID = 47;

// The sentinel cell that numbers without a row stand for (create flag 1).
extern AnyData unused_streg;

// Set by every factory initialisation: the string data changed, so the next
// sanity check stores a new checksum.
extern uint16_t ST_Setup_Flag;

// The method handler, by register number (the Map2 rows of the blocks have
// the index bases 0, 128 and 2176).
int ST_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester);
inline constexpr uint16_t ST_BLOCK2_BASE = 128;
inline constexpr uint16_t ST_BLOCK3_BASE = 2176;

// Mode 2: partial (only the registers that
// ST_Does_Register_Require_Initialization_On_Partial_Factory_Init selects);
// any other mode: every register through ST_Factory_Initialize.
void ST_Factory_Init(int mode);
// One register to its factory state by its storage kind: a buffer gets the
// default copied in and the value points at it; a default-text register
// points at its default; both take their factory create flag. A copy-into
// register has the default copied into its current text; a constant one is
// left alone.
void ST_Factory_Initialize(uint16_t number);
// 1 when a partial factory initialisation must initialise the register; 0
// for the kept registers (the network addresses, modem setup, default web
// page, serial number, device namespace and name, and any declared
// REG_KEEP). The Modbus Master Options IP addresses answer 0 while they hold
// a text: they keep it, are re-pointed at their buffers, take their factory
// create flag and trigger a persistent-store backup.
int ST_Does_Register_Require_Initialization_On_Partial_Factory_Init(uint16_t number);
// Nothing to do on this meter.
void ST_RTCString_Initialize();
// Every buffer register's value points at its own buffer again.
void ST_PowerUp_Init();

// Accessors by register handle.
// The text, or null for a handle that names no string register of this build.
const char* ST_Get_Value(uint16_t handle);
// Copies the text into the register's text when it is shorter than the
// buffer size: 1, else 0. Registers whose value is a constant text are not
// written (0).
int ST_Set_Value(uint16_t handle, const char* text);
int ST_Set_CreateFlag(uint16_t handle, uint8_t flag);
