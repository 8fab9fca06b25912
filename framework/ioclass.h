// The on-board I/O port assignment: which module owns which I/O point, the
// free points a port register offers, and the assignment itself. The port
// enumeration registers (enumerated registers 31117 to 31291) hand their
// enumeration reads and their writes to these calls.
//
// Analog Output modules (class 503) own ports 19 to 22; Digital Input
// modules (504) ports 11 to 18 and 28 to 30; Digital Out (505), Pulser (506)
// and Calibration Pulser (574) modules ports 1 to 10 and 23 to 27. A port
// has at most one owner; "NotUsed" (0) is never owned.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/output.h"
#include "framework/regcat.h"

// The 31 port names of a port register, values 0 to 30 (framework/output.h).
extern const EnumList IO_Port_Enums;

// The handle of the module that owns each port, 0 when free.
extern std::array<uint16_t, IO_PORTS> IO_Handles;

// Every owner and Digital Input slot cleared, the on-board inputs to their
// initial state, the saved power-down state 0, no on-board input connected.
void IO_Factory();
// The on-board inputs to their initial state, both LEDs off, every output
// port off.
void IO_PowerUp();
// Ports 1 to 10 and 23 to 27 off; any other port nothing.
void IO_Reset(uint16_t port);

// Method 520 of a port register: the string list {count; texts} of
// "NotUsed", the register's own port when it has one, then every free port
// its module's class may own, in port order. 1, or 0 when the module's
// class owns no ports.
int IO_Read_Enumerations(uint16_t register_handle, AnyData* a);
// Methods 22 (by name, tag 28) and 30014 (by value, tag 17) of a port
// register: the module is asked (30003, 30004, each with the port's name in
// a buffer of our own), its old ports are freed and the new one taken, and
// the change logged. 1, or 0 with the exception in the AnyData: "Invalid
// String", "Out of Bounds", "Wrong Data Type", the module's refusal, or
// "Not This Port" for a port another module owns or the class may not own.
int IO_Write_Value(uint16_t register_handle, uint16_t method, AnyData* a, uint16_t requester);
