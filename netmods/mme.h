// Modbus Master Export module (class 549, "Modbus Export", prefix "ME", 64
// instances at 0x2580, manager 0x00BD): writes the values of up to 16
// linked meter registers to one Modbus slave as the meter's Modbus master.
// On every WriteNow pulse it takes a snapshot of its Sources and queues one
// write (holding registers in a value format, optionally scaled, or
// coils). It reports busy, pending, status, the success and failure pulses,
// the exception code and the update period, and writes an event when
// WriteNow is pulsed while the previous snapshot is still being sent.
//
// Inputs (18 records): Source 1 to 16 (numeric, boolean or bounded numeric;
// always zero unlinked), Enable (boolean, always on unlinked), WriteNow
// (pulse). The step runs once a second; the callbacks in the Modbus master
// task of the Connection's queue.
#pragma once
#include <array>
#include <cstdint>

#include "comms/modmast.h"
#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "netmods/mmreq.h"

inline constexpr uint16_t MME_CLASS_ID = 549;
inline constexpr uint16_t MME_FIRST_HANDLE = 0x2580;
inline constexpr uint16_t MME_NUM_INSTANCES = 64;
inline constexpr uint16_t MME_MANAGER_HANDLE = 0x00BD;
inline constexpr std::size_t MME_NUM_SOURCES = 16;
inline constexpr std::size_t MME_INPUT_ENABLE = 16;
inline constexpr std::size_t MME_INPUT_WRITE_NOW = 17;
inline constexpr std::size_t MME_NUM_INPUTS = 18;
inline constexpr std::size_t MME_REG_ADDR_SIZE = 10;  // 9 characters and the NUL

// The event value of a WriteNow pulse while the snapshot is being sent.
extern const AnyData& MME_AnyStr_WriteNowPulsedWhileBusy;

MODHELP_DECLARE_STATE(MME, MME_NUM_INSTANCES, MME_NUM_INPUTS);

// Setup cells.
extern std::array<AnyData, MME_NUM_INSTANCES> MME_Connection, MME_SlaveAddr, MME_RegAddr, MME_RequestType, MME_Format,
    MME_Scaling, MME_VYNInMinScale, MME_VYNInMaxScale, MME_ModbusOutMinScale, MME_ModbusOutMaxScale;
// Outputs.
extern std::array<AnyData, MME_NUM_INSTANCES> MME_Busy, MME_Pending, MME_Status, MME_SuccessfulWrite,
    MME_UnsuccessfulWrite, MME_ExceptionCode, MME_UpdatePeriod;
extern std::array<TimeStamp, MME_NUM_INSTANCES> MME_PendingStamp;

// Working data: the exchange, the buffer lock (set while the master sends
// the snapshot) and the snapshot.
struct MME_LocalValues {
  std::array<AnyData, MME_NUM_SOURCES> values{};
  uint8_t count = 0;
};
extern std::array<MMRequestState, MME_NUM_INSTANCES> MME_Request;
extern std::array<uint32_t, MME_NUM_INSTANCES> MME_BufferLock;
extern std::array<MME_LocalValues, MME_NUM_INSTANCES> MME_LocalValueBuffer;

extern const ModuleRegisters MME_registers;
extern const ModuleType MME_Type;

void MME_Factory_Init();
void MME_PowerUp_Init();
void MME_Operate(uint16_t instance);
void MME_RequestCallback(ModbusMasterRequestDescriptor* descriptor);
void MME_ResultCallback(const ModbusMasterResult* result);
double MME_ScaleValue(double value, uint16_t instance);
// The items a write of the snapshot covers.
uint16_t MME_CalculateNumRegisters(uint16_t instance);
uint32_t MME_IsLocalBufferLocked(uint16_t instance);
void MME_LockLocalBuffer(uint16_t instance, uint32_t locked);
uint32_t MME_IsRequestPending(uint16_t instance);
void MME_SetRequestPending(uint16_t instance, uint32_t pending);
uint16_t MME_GetModuleIndexFromHandle(uint16_t handle);

// Between the object and map files.
const char* MME_online_check(uint16_t instance);
void MME_start(uint16_t instance);
// A queued write removed (when the queue is registered); a removed write is
// no longer pending.
void MME_remove_request(uint16_t instance);
void MME_set_outputs_not_available(uint16_t instance);
