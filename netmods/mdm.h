// Modbus Master Device module (class 594, "Modbus Master Device", prefix
// "MD", 64 instances at 0x2A00, manager 0x00C2): reads one Modbus slave
// device as the meter's Modbus master. It names a Device Type, finds the
// online Modbus Master Map module (mmm.h) of that type, reads the whole
// mapped block with one request and publishes one output per map entry,
// scaled by the entry's scale and offset, typed by its format. It reports
// pending, status, the success and failure pulses, the exception code and
// the update period, and after "Comms Error Count" failures in a row puts
// the "Comms Error Output Value" in place of the values.
//
// Inputs: Enable (boolean, always on unlinked), ReadNow (pulse): linked, a
// request on each ReadNow pulse; unlinked, a polling request whenever none
// is pending. The step runs once a second; the callbacks in the Modbus
// master task of the Connection's queue.
#pragma once
#include <array>
#include <cstdint>

#include "comms/modmast.h"
#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "netmods/mmreq.h"

inline constexpr uint16_t MDM_CLASS_ID = 594;
inline constexpr uint16_t MDM_FIRST_HANDLE = 0x2A00;
inline constexpr uint16_t MDM_NUM_INSTANCES = 64;
inline constexpr uint16_t MDM_MANAGER_HANDLE = 0x00C2;
inline constexpr std::size_t MDM_NUM_INPUTS = 2;
inline constexpr std::size_t MDM_INPUT_ENABLE = 0;
inline constexpr std::size_t MDM_INPUT_READ_NOW = 1;
inline constexpr std::size_t MDM_NUM_VALUES = 32;
inline constexpr std::size_t MDM_DEVICE_TYPE_SIZE = 21;  // 20 characters and the NUL
inline constexpr std::size_t MDM_SLAVE_NAME_SIZE = 16;   // 15 characters and the NUL
inline constexpr uint16_t MDM_ERRORS_AT_THRESHOLD = 0xFFFF;

// "Comms Error Output Value".
enum MDM_CommsErrorOutput : uint32_t { MDM_OLD_VALUE, MDM_ZERO, MDM_POSITIVE_MAX, MDM_NEGATIVE_MAX, MDM_NOT_AVAILABLE };

MODHELP_DECLARE_STATE(MDM, MDM_NUM_INSTANCES, MDM_NUM_INPUTS);

// Setup cells.
extern std::array<AnyData, MDM_NUM_INSTANCES> MDM_Connection, MDM_SlaveAddr, MDM_DeviceType, MDM_SlaveName,
    MDM_CommsErrorCount, MDM_CommsErrorOutputValue;
// Outputs.
extern std::array<std::array<AnyData, MDM_NUM_VALUES>, MDM_NUM_INSTANCES> MDM_Value;
extern std::array<std::array<TimeStamp, MDM_NUM_VALUES>, MDM_NUM_INSTANCES> MDM_ValueStamp;
extern std::array<AnyData, MDM_NUM_INSTANCES> MDM_Pending, MDM_Status, MDM_SuccessfulRead, MDM_UnsuccessfulRead,
    MDM_ExceptionCode, MDM_UpdatePeriod;
extern std::array<TimeStamp, MDM_NUM_INSTANCES> MDM_PendingStamp;

// Working data.
struct MDM_LocalValues {
  std::array<uint32_t, MDM_NUM_VALUES> cells{};  // integers, float bits or booleans per entry
  uint8_t count = 0;
};
extern std::array<MMRequestState, MDM_NUM_INSTANCES> MDM_Request;
extern std::array<MDM_LocalValues, MDM_NUM_INSTANCES> MDM_LocalValueBuffer;
extern std::array<uint16_t, MDM_NUM_INSTANCES> MDM_Comms_Error_Count;  // 0xFFFF once the threshold was reached
extern std::array<uint32_t, MDM_NUM_INSTANCES> MDM_Force_Output;

extern const ModuleRegisters MDM_registers;
extern const ModuleType MDM_Type;

void MDM_Factory_Init();
void MDM_PowerUp_Init();
void MDM_Operate(uint16_t instance);
void MDM_RequestCallback(ModbusMasterRequestDescriptor* descriptor);
void MDM_ResultCallback(const ModbusMasterResult* result);
// The lowest online Modbus Master Map instance of this module's Device Type
// (case-sensitive), or -1.
int MDM_Match_MMM_Device_Type(uint16_t instance);
// 1 when the handle is one of the 32 value outputs of any instance (the
// numeric registers whose value type follows the map entry), else 0.
int MDM_is_register_a_dynamic_output_value_nvregister(uint16_t handle);
uint16_t MDM_Get_State(uint16_t instance);
void MDM_Inc_Setup_Count(uint16_t instance);
// The setup count of every online instance + 1 (a map went online).
void MDM_Inc_Setup_Count_Of_Online();
uint16_t MDM_GetModuleIndexFromHandle(uint16_t handle);

// Between the object and map files.
const char* MDM_online_check(uint16_t instance);
void MDM_start(uint16_t instance);
void MDM_remove_request(uint16_t instance);
void MDM_set_outputs_not_available(uint16_t instance);
// Creation: the Slave Name "MD<n>" and the pulse outputs cleared.
void MDM_create_values(uint16_t instance);
// 30038: the default label of a value output ("<entry label>@<Slave
// Name>"), or exception 5 "Invalid Handle".
int MDM_default_label(uint16_t instance, uint16_t register_handle, AnyData* a);
