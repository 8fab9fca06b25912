// Pulse registers (class 26): a pulse register's value is a 16-bit counter
// (tag 9) that its module steps to emit a pulse; a consumer sees a pulse
// whenever the counter differs from the count it saw last, so several pulses
// between two looks count as one. Register numbers 0 to 3494 at handles
// 0x6800 + n (n < 2048) and 0x3000 + (n - 2048). Byte 0 of the cell is the
// register's create flag (1 = the register does not exist). The rows come
// from the register catalogue (framework/regcat.h).
//
// Clients may write (pulse) only the registers declared REG_WRITABLE (the
// External Pulse outputs).
#pragma once
#include <cstdint>

#include "framework/anydata.h"

inline constexpr uint16_t DT_CLASS_ID = 26;
inline constexpr uint16_t DT_NUM_REGISTERS = 3495;

// The sentinel cell that numbers without a row stand for (create flag 1,
// never created).
extern AnyData unused_dtreg;

// The method handler, by register number (the Map2 row of the second block
// has the index base 2048).
int DT_Map(uint16_t number, uint16_t method, AnyData* a, uint16_t requester);
inline constexpr uint16_t DT_BLOCK2_BASE = 2048;

// The one way a module emits a pulse: tag 9, counter + 1 (65535 steps to
// 0); returns the new count. The create flag is left alone.
uint16_t DT_GenPulse(AnyData* value);

// Every register: tag 9, counter 0, create flag 1.
void DT_Factory_Init();
// Run late in the factory order: registers whose parent module exists get
// create flag 0.
void DT_Factory_Init_Create_Flags();
// Every register: tag 9, counter 0, and the create flag from the existence
// of its parent module.
void DT_PowerUp_Init();
