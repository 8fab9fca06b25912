// The on-board I/O port assignment: which module owns which I/O point, the
// free points a port register offers, and the assignment itself. The port
// enumeration registers (enumerated registers 31117 to 31291) hand their
// enumeration reads and their writes to these calls.
//
// Until the I/O layer is built, placeholder definitions in
// framework/pending_registers.cpp answer both with exception 4
// "Not implemented"; the I/O layer replaces them.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

// Method 520 of a port register: the string list of the entries the
// register may take. 1, or 0 with the exception in the AnyData.
int IO_Read_Enumerations(uint16_t register_handle, AnyData* a);
// Methods 22 (by text) and 30014 (by value) of a port register. 1, or 0 with
// the exception in the AnyData.
int IO_Write_Value(uint16_t register_handle, uint16_t method, AnyData* a, uint16_t requester);
