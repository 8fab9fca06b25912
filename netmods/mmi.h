// Modbus Master Import module (class 548, "Modbus Import", prefix "MI", 64
// instances at 0x2500, manager 0x00BC): reads a block of up to 32
// consecutive registers (or up to 16 coils or discrete inputs) from one
// Modbus slave as the meter's Modbus master and publishes up to 16 values,
// each decoded in its Format and optionally scaled linearly. It reports
// pending, status, the success and failure pulses, the exception code and
// the update period.
//
// Inputs: Enable (boolean, always on unlinked), ReadNow (pulse): linked, a
// request on each ReadNow pulse; unlinked, a polling request whenever none
// is pending. The step runs once a second; the request and result
// callbacks in the Modbus master task of the Connection's queue.
#pragma once
#include <array>
#include <cstdint>

#include "comms/modmast.h"
#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "netmods/mmreq.h"

inline constexpr uint16_t MMI_CLASS_ID = 548;
inline constexpr uint16_t MMI_FIRST_HANDLE = 0x2500;
inline constexpr uint16_t MMI_NUM_INSTANCES = 64;
inline constexpr uint16_t MMI_MANAGER_HANDLE = 0x00BC;
inline constexpr std::size_t MMI_NUM_INPUTS = 2;
inline constexpr std::size_t MMI_INPUT_ENABLE = 0;
inline constexpr std::size_t MMI_INPUT_READ_NOW = 1;
inline constexpr std::size_t MMI_NUM_VALUES = 16;
inline constexpr std::size_t MMI_REG_ADDR_SIZE = 10;  // 9 characters and the NUL

MODHELP_DECLARE_STATE(MMI, MMI_NUM_INSTANCES, MMI_NUM_INPUTS);

// Setup cells.
extern std::array<AnyData, MMI_NUM_INSTANCES> MMI_Connection, MMI_SlaveAddr, MMI_RegAddr, MMI_NumReg, MMI_Format,
    MMI_Scaling, MMI_ModbusInMinScale, MMI_ModbusInMaxScale, MMI_VYNOutMinScale, MMI_VYNOutMaxScale;
// Outputs.
extern std::array<std::array<AnyData, MMI_NUM_VALUES>, MMI_NUM_INSTANCES> MMI_Value;
extern std::array<std::array<TimeStamp, MMI_NUM_VALUES>, MMI_NUM_INSTANCES> MMI_ValueStamp;
extern std::array<AnyData, MMI_NUM_INSTANCES> MMI_Pending, MMI_Status, MMI_SuccessfulRead, MMI_UnsuccessfulRead,
    MMI_ExceptionCode, MMI_UpdatePeriod;
extern std::array<TimeStamp, MMI_NUM_INSTANCES> MMI_PendingStamp;

// Working data.
struct MMI_LocalValues {
  std::array<uint32_t, MMI_NUM_VALUES> cells{};  // integers, float bits or booleans
  uint8_t count = 0;
};
extern std::array<MMRequestState, MMI_NUM_INSTANCES> MMI_Request;
extern std::array<MMI_LocalValues, MMI_NUM_INSTANCES> MMI_LocalValueBuffer;

extern const ModuleRegisters MMI_registers;
extern const ModuleType MMI_Type;

void MMI_Factory_Init();
void MMI_PowerUp_Init();
void MMI_Operate(uint16_t instance);
void MMI_RequestCallback(ModbusMasterRequestDescriptor* descriptor);
void MMI_ResultCallback(const ModbusMasterResult* result);
float MMI_ScaleValue(double value, uint16_t instance);
uint16_t MMI_GetModuleIndexFromHandle(uint16_t handle);

// Between the object and map files.
const char* MMI_online_check(uint16_t instance);
// Working data cleared, outputs not available, ReadNow's count taken.
void MMI_start(uint16_t instance);
// A queued request removed (when the queue is registered).
void MMI_remove_request(uint16_t instance);
void MMI_set_outputs_not_available(uint16_t instance);
