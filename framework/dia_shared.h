// The Diagnostics module's registers that other parts of the meter write,
// and its operations for them. The module (framework/dia.h) owns the cells;
// the 5 V rail registers it publishes belong to the calculation core
// (measure/qcalc_JZ.h).
#pragma once
#include <cstdint>

#include "framework/anydata.h"

extern AnyData DIA_Num_Unused_Labels;     // uint16, the free entries of the label table
extern AnyData DIA_proc_power_used;       // float, percent of processing power the sequences use
extern AnyData DIA_TotalLogMemory;        // uint32 KiB
extern AnyData DIA_FreeLogMemory;         // uint32 KiB
extern AnyData DIA_FreeContLogMemory;     // uint32 pages
extern AnyData DIA_Hardware_LockableReg;  // boolean: the hardware lock is enabled
extern AnyData DIA_Password_EnabledReg;   // boolean: password security is on
extern AnyData DIA_Hardware_LockedReg;    // boolean: enabled and locked
extern AnyData DIA_Security_State;        // uint32: bit value 1 password security, 2 advanced security
extern AnyData DIA_Main_Board_Temp;       // the main-board temperature, not available on the desktop host
extern AnyData DIA_PUP_Pulse;             // pulse once per start-up

// Sets one of the module's boolean outputs (any non-zero value is 1) and,
// for the time-stamped ones, stamps the change with the current time.
void DIA_set_boolean(AnyData* cell, uint32_t value);

// Setup Count := count (the Feature Manager publishes the meter's aggregate
// setup count here).
void DIA_setSetupCount(uint32_t count);
// Setup Count := the Feature Manager's aggregate (method 100 on handle 2),
// when it answers.
void DIA_updateSetupCount();
void DIA_setTimeSetCount(uint32_t count);
void DIA_incrementTimeSetCount();
