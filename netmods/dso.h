// The DNP Slave Options module (class 563, "DNP Slave Options", prefix
// "DSO"; 3 fixed instances 0x1A80 to 0x1A82, one per DNP port, manager
// 0xA6): the DNP3 slave settings of one port (its comm port, the object
// variations reported, the event-buffer depths, data-link, application and
// unsolicited-response settings, the master's address on Ethernet) and, as
// outputs, the remaining capacity of each of the port's five event buffers,
// which the DNP Slave Export modules count down as they queue events. The
// instances exist and are online from factory init; no inputs, no step. The
// DNP3 engine reads the settings with DSO_readParameters and is told of each
// change of state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"

inline constexpr uint16_t DSO_CLASS_ID = 563;
inline constexpr uint16_t DSO_FIRST_HANDLE = 0x1A80;
inline constexpr uint16_t DSO_NUM_INSTANCES = 3;
inline constexpr uint16_t DSO_MANAGER_HANDLE = 0xA6;

// The setup registers in the order of the setup list (1004).
enum DsoSetup : std::size_t {
  DSO_BIN_IN_STATIC,
  DSO_BIN_IN_EVENTS,
  DSO_BIN_IN_EV_DEPTH,
  DSO_BIN_CNT_STATIC,
  DSO_FRZ_CNT_STATIC,
  DSO_FRZ_CNT_EVENTS,
  DSO_FRZ_CNT_EV_DEPTH,
  DSO_CNT_CHANGE_EVENTS,
  DSO_CNT_CHANGE_EV_DEPTH,
  DSO_AI_STATIC,
  DSO_FRZ_AI_STATIC,
  DSO_FRZ_AI_EVENTS,
  DSO_FRZ_AI_EV_DEPTH,
  DSO_AI_CHANGE_EVENTS,
  DSO_AI_CHANGE_EV_DEPTH,
  DSO_AO_STATIC,
  DSO_SELECT_TIMEOUT,
  DSO_TIME_SYNC_PERIOD,
  DSO_AL_FRAG_SIZE,
  DSO_DL_ACK,
  DSO_DL_TIMEOUT,
  DSO_DL_NUM_RETRIES,
  DSO_APPL_CNFRM,
  DSO_COMM_PORT,
  DSO_UNSOL_ENABLE,
  DSO_UNSOL_CLASS_MASK,
  DSO_UNSOL_MAX_RETRIES,
  DSO_UNSOL_RETRY_PERIOD,
  DSO_UNSOL_DEST_ADDRESS,
  DSO_MASTER_IP_ADDR,
  DSO_DL_ADDR_FOR_ETHERNET,
  DSO_NUM_SETUPS
};

// The five event buffers of a port, in the order of the outputs (1003).
enum class DsoCapacity : std::size_t {
  BinaryInput,    // "BinInEv"
  FrozenCounter,  // "FrzCntEv"
  CounterChange,  // "CntChangeEv"
  FrozenAnalog,   // "FrzAIEv"
  AnalogChange,   // "AIChangeEv"
};
inline constexpr std::size_t DSO_NUM_CAPACITIES = 5;

// "CommPort" values and the Comm module of each (0 for "None").
inline constexpr uint16_t DSO_PORT_NONE = 0, DSO_PORT_COM1 = 1, DSO_PORT_COM2 = 2, DSO_PORT_COM3 = 3, DSO_PORT_COM4 = 4,
                          DSO_PORT_ETHERNET = 5;
inline constexpr uint16_t DSO_ETHERNET_COMM_MODULE = 0x0C04;
struct DsoCommPortName {
  uint16_t handle;
  const char* name;
};
extern const std::array<DsoCommPortName, 6> DSO_StringToHandle_Enums;

MODHELP_DECLARE_FIXED_STATE(DSO, DSO_NUM_INSTANCES, 0);
extern std::array<std::array<AnyData, DSO_NUM_SETUPS>, DSO_NUM_INSTANCES> DSO_Setup;
// The remaining capacities (signed 32-bit), changed only in the kernel's
// critical section (`cjkspriv`).
extern std::array<std::array<AnyData, DSO_NUM_CAPACITIES>, DSO_NUM_INSTANCES> DSO_Capacity;

extern const ModuleRegisters DSO_registers;
extern const ModuleType DSO_Type;

// Factory: every instance online, setup count 0. Power-up: the engine's
// communication and database started, each port's capacities at its depths.
void DSO_Factory_Init();
void DSO_PowerUp_Init();

// The five capacities of a port set to its buffer depths.
void DSO_Set_maximum_buffer_capacity(uint16_t instance);
// One place of a port's buffer taken by a queued event: the capacity less
// one, held at 0.
void DSO_use_event_capacity(int port, DsoCapacity buffer);

// The handle of a comm-port name (its first 20 characters compared): 1 and
// the Comm module's handle (0 for "None"), or 0 for no such name.
int dsoConvert_CommPortStringToHandle(const char* text, uint16_t* handle);

// The parameter record the DNP3 engine reads: 58 bytes, little-endian,
// packed (layout in dsoobj.cpp). An instance beyond the three fills
// nothing and answers 0; else 1.
inline constexpr std::size_t DSO_PARAMETER_RECORD_SIZE = 58;
using DsoParameterRecord = std::array<uint8_t, DSO_PARAMETER_RECORD_SIZE>;
int DSO_readParameters(uint16_t instance, DsoParameterRecord* record);
