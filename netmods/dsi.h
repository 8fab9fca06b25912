// The DNP Slave Import module (class 562, "DNP Slave Import", prefix "DSI";
// 16 instances 0x1A00 to 0x1A0F, manager 0xA4): one DNP3 output point that a
// master writes, as module outputs. An "Analog Output" point becomes
// "AnalogOut" (signed 32-bit); a "Binary Output" point (a control relay
// output) switches "Relay1", and with "2 points per address" "Relay2", on,
// off or on for a pulse time. No inputs and no step: the DNP3 engine
// delivers the master's commands through method 30035 and reads the point
// back through 30036. A pulse ends when the relay's kernel timer expires;
// timers never expire on this host, so a pulsed relay stays on until the
// next command.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/amx_ravo.h"

inline constexpr uint16_t DSI_CLASS_ID = 562;
inline constexpr uint16_t DSI_FIRST_HANDLE = 0x1A00;
inline constexpr uint16_t DSI_NUM_INSTANCES = 16;
inline constexpr uint16_t DSI_MANAGER_HANDLE = 0xA4;

// "DNPObjGrp" and "RelayMode" values.
inline constexpr uint16_t DSI_ANALOG_OUTPUT = 0, DSI_BINARY_OUTPUT = 1;
inline constexpr uint16_t DSI_ONE_POINT = 0, DSI_TWO_POINTS = 1;

// The engine's methods: 30035 a command {count; value or command code;
// on-time in ms} (signed 32-bit array), 30036 the point's state.
inline constexpr uint16_t DSI_METHOD_COMMAND = 30035;
inline constexpr uint16_t DSI_METHOD_READ_POINT = 30036;

MODHELP_DECLARE_STATE(DSI, DSI_NUM_INSTANCES, 0);
extern std::array<AnyData, DSI_NUM_INSTANCES> DSI_DNPPoint, DSI_DNPObjGrp, DSI_RelayMode;
extern std::array<AnyData, DSI_NUM_INSTANCES> DSI_AnalogOut, DSI_Relay1, DSI_Relay2;
// The relays' pulse timers; the expiry of instance i's switches its relay
// off (DSI_end_relay1 / DSI_end_relay2).
extern std::array<KernelTimer, DSI_NUM_INSTANCES> DSI_Relay1_Timer_IDs, DSI_Relay2_Timer_IDs;

extern const ModuleRegisters DSI_registers;
extern const ModuleType DSI_Type;

// Factory: every instance offline, not created, setup count 0, its outputs
// not available. Power-up: the point of every online instance registered
// with the DNP3 database.
void DSI_Factory_Init();
void DSI_PowerUp_Init();

// A relay's pulse ended: the relay off.
void DSI_end_relay1(uint16_t instance);
void DSI_end_relay2(uint16_t instance);
