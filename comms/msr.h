// Modbus Slave module (class 553): what other classes ask of it.
//
// Until the module type is built, framework/pending_numregs.cpp holds
// placeholder definitions (no output is writable, no instance allows
// writes); the module type replaces them.
#pragma once
#include <cstdint>

// 1 when the register handle is one of the 32 "ModVal" outputs of an
// instance that allows client writes.
int MSR_is_register_a_write_output_register(uint16_t handle);
// 1 when the instance (module handle) is online, has no linked inputs and
// uses the client-written format.
int MSR_are_writes_allowed(uint16_t module);
