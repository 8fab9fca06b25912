// Modbus Master Options module (class 595): what the Modbus master engine
// asks of it. Until the module type is built, netmods/pending_mmo.cpp holds
// a minimal stand-in of weak definitions; the module type's own replace
// them.
#pragma once
#include <cstdint>

struct MMO_ConnectionStatus;
struct MODMASTSettings;

// The engine's queue index of a Comm module handle (0x0C00 -> 0, 0x0C05 ->
// 1, 0x0C04 -> 2), -1 when it is not listed.
int MMO_getHandleMappingToQIndex(uint16_t comm_handle);
// Records (or clears) that the comm task of the handle runs the master; the
// queue index, or -1.
int MMO_Register_Comm_Task(uint16_t comm_handle);
int MMO_UnRegister_Comm_Task(uint16_t comm_handle);
// Task events (2 started, 8 stopped) of the Modbus master TCP task (0x0C04).
void MMO_SignalEvent(uint16_t comm_handle, uint32_t bits);
// The connection's status {valid; in use}; null above 13.
MMO_ConnectionStatus* MMO_GetConnectionStatusPtr(uint32_t connection);
// The port text of a connection: 0-3 the task's own port name, 4-13 the
// device's address with "/TCP" (or without its "/RTU"); always 1.
int MMO_getCommportString(const MODMASTSettings* settings, uint32_t connection, char* text);
// Whether a serial connection (0-3) is open.
void MMO_Set_Connection_Status_Value(uint32_t connection, uint32_t open);
