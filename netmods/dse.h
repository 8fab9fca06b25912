// The DNP Slave Export module (class 561, "DNP Slave Export", prefix "DSE";
// 100 instances 0x1980 to 0x19E3, manager 0xA5): up to four meter registers
// published as the DNP3 points "BasePoint" to "BasePoint" + 3 of the meter's
// DNP3 slave, as binary inputs, binary counters or analog inputs, with
// optional linear scaling, change events beyond a dead-band and frozen
// values on a Freeze pulse or a master's freeze command. All instances
// together export at most 100 points. The DNP3 engine holds the points and
// the event buffers: the module registers its points when it goes online and
// at power-up, answers the engine's reads of the current values, and queues
// change events and frozen values for each of the three DNP ports, counting
// down each port's remaining capacity (the DNP Slave Options outputs).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/dnp_ravo.h"

inline constexpr uint16_t DSE_CLASS_ID = 561;
inline constexpr uint16_t DSE_FIRST_HANDLE = 0x1980;
inline constexpr uint16_t DSE_NUM_INSTANCES = 100;
inline constexpr uint16_t DSE_MANAGER_HANDLE = 0xA5;
inline constexpr std::size_t DSE_NUM_SOURCES = 4;
inline constexpr std::size_t DSE_NUM_INPUTS = 5;  // Source 1 to 4, Freeze
inline constexpr std::size_t DSE_FREEZE = 4;
// The most points all instances may export.
inline constexpr uint32_t DSE_MAX_POINTS = 100;

// "StaticObj" values.
inline constexpr uint16_t DSE_BINARY_INPUT = 0, DSE_BINARY_COUNTER = 1, DSE_ANALOG_INPUT = 2;
// The enable enumerations: 0 enabled, 1 disabled; "Scaling" 0 "ON", 1 "OFF".
inline constexpr uint16_t DSE_ENABLED = 0, DSE_SCALING_ON = 0;

// DNP3 quality flags.
inline constexpr uint8_t DSE_FLAG_ONLINE = 0x01;
inline constexpr uint8_t DSE_FLAG_COMM_LOST = 0x04;
inline constexpr uint8_t DSE_FLAG_STATE = 0x80;

// The setup registers in the order of the setup list (1004).
enum DseSetup : std::size_t {
  DSE_BASE_POINT,
  DSE_STATIC_OBJ,
  DSE_EVENT_OBJ,
  DSE_DEADBAND,
  DSE_FROZ_STA_OBJ,
  DSE_FROZ_EVT_OBJ,
  DSE_EVENT_CLASS,
  DSE_SCALING,
  DSE_VYN_ZERO,
  DSE_VYN_FULL,
  DSE_DNP_ZERO,
  DSE_DNP_FULL,
  DSE_NUM_SETUPS
};

// The value last reported in an event for one source.
struct DseReported {
  uint32_t value = 0;  // unsigned for counters, the float's bits for analog inputs
  uint8_t flags = 0;
  bool taken = false;  // a first value has been remembered
};

MODHELP_DECLARE_STATE(DSE, DSE_NUM_INSTANCES, DSE_NUM_INPUTS);
extern std::array<std::array<AnyData, DSE_NUM_SETUPS>, DSE_NUM_INSTANCES> DSE_Setup;
extern std::array<AnyData, DSE_NUM_INSTANCES> DSE_FreezeComplete;
extern std::array<std::array<DseReported, DSE_NUM_SOURCES>, DSE_NUM_INSTANCES> lastReportedValue;
// Bit k + 4 p: freeze source k for DNP port p at the next step. Changed only
// in the kernel's critical section (`cjkspriv`): the engine sets bits from
// its own task.
extern std::array<uint16_t, DSE_NUM_INSTANCES> freezeCmdStatus;
// Bit k: source k belongs to a Modbus Master Import module, whose
// communication status sets the communication-lost flag.
extern std::array<uint8_t, DSE_NUM_INSTANCES> DSE_commLossHandleType;

extern const ModuleRegisters DSE_registers;
extern const ModuleType DSE_Type;

// Factory: every instance unlinked, offline, not created. Power-up: each
// instance's reported values and freeze requests cleared, its links
// checked, and the points of the online ones registered with the engine.
void DSE_Factory_Init();
void DSE_PowerUp_Init();
// The step, for each instance online at the class's speed.
void DSE_Operate(uint16_t instance);

// The reported values and freeze requests of an instance cleared.
void DSE_deleteCleanup(uint16_t instance);
// The instance's linked sources registered with the engine's database.
void DSE_updateDnpPointMap(uint16_t instance);

// For the DNP3 engine (under the framework lock, from its own task):
// source k's current value: 1 with the value (a binary input's state 0 or 1,
// a counter's count, an analog input's value, scaled) and its flags; 0 when
// none could be read (unlinked, not available, or its owner's communication
// status unanswered), with value 0 and flags 0.
int DSE_read_input_as_dnp_static(uint16_t instance, uint16_t source, double* value, uint8_t* flags);
// The engine's point value of source k for a static type: kind 3 (binary
// inputs, counters) or 7 (analog inputs); 0 when none could be read.
int getPointValueAndFlag(uint16_t instance, uint16_t source, uint16_t static_type, DNP_PointValue* point,
                         uint8_t* flags);
// A master's freeze command of source k for port p, taken at the next step
// (only while frozen statics or frozen events are enabled).
void DSE_setFreezeCmdFlag(uint16_t instance, uint16_t source, int port);
// The owner (method 131) of the register linked to source k, 0 when it
// cannot be read.
uint16_t DSE_getInputParentHandle(uint16_t instance, uint16_t source);
