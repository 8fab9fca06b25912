// The External Boolean, Numeric and Pulse modules, one family: a value set
// from outside the meter (a client, the front panel or another module writes
// the output register directly), which other modules link to like any
// output. Each instance's one setup register, EvPriority (uint32 0 to 127),
// decides whether a write is logged: 0 not, else at that priority. No
// inputs and no step; 1031 only sets the state flag; no power-up init.
//
//   External Boolean  class 545 "Ext Bool" (EB), 80 instances 0x1180-0x11CF,
//                     manager 144; output Switch (boolean, time stamped)
//   External Numeric  class 546 "Ext Num" (EN), 40 instances 0x0D00-0x0D27,
//                     manager 143; output Number (numeric, time stamped)
//   External Pulse    class 544 "Ext Pulse" (EP), 128 instances
//                     0x1200-0x127F, manager 145; output Trigger (pulse)
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t EBV_CLASS_ID = 545;
inline constexpr uint16_t EBV_FIRST_HANDLE = 0x1180;
inline constexpr uint16_t EBV_NUM_INSTANCES = 80;
inline constexpr uint16_t EBV_MANAGER_HANDLE = 144;
inline constexpr uint16_t ENV_CLASS_ID = 546;
inline constexpr uint16_t ENV_FIRST_HANDLE = 0x0D00;
inline constexpr uint16_t ENV_NUM_INSTANCES = 40;
inline constexpr uint16_t ENV_MANAGER_HANDLE = 143;
inline constexpr uint16_t EPU_CLASS_ID = 544;
inline constexpr uint16_t EPU_FIRST_HANDLE = 0x1200;
inline constexpr uint16_t EPU_NUM_INSTANCES = 128;
inline constexpr uint16_t EPU_MANAGER_HANDLE = 145;
inline constexpr uint16_t EPU_FIRST_TRIGGER_HANDLE = 0x68AE;

// Output values (and time stamps) and EvPriority values.
extern std::array<AnyData, EBV_NUM_INSTANCES> EBV_BVReg;
extern std::array<TimeStamp, EBV_NUM_INSTANCES> EBV_UpdateTime;
extern std::array<AnyData, EBV_NUM_INSTANCES> EBV_EvPriority;
extern std::array<AnyData, ENV_NUM_INSTANCES> ENV_NVReg;
extern std::array<TimeStamp, ENV_NUM_INSTANCES> ENV_UpdateTime;
extern std::array<AnyData, ENV_NUM_INSTANCES> ENV_EvPriority;
extern std::array<AnyData, EPU_NUM_INSTANCES> EPU_DTReg;
extern std::array<AnyData, EPU_NUM_INSTANCES> EPU_EvPriority;

// The helper's state (no inputs).
MODHELP_DECLARE_STATE(EBV, EBV_NUM_INSTANCES, 0);
MODHELP_DECLARE_STATE(ENV, ENV_NUM_INSTANCES, 0);
MODHELP_DECLARE_STATE(EPU, EPU_NUM_INSTANCES, 0);

// The catalogue declarations (output; EvPriority) and the type descriptions.
extern const ModuleRegisters EBV_registers, ENV_registers, EPU_registers;
extern const ModuleType EBV_Type, ENV_Type, EPU_Type;

// Factory: every instance offline and not created; the Switch and the
// Number not available with the current time.
void EBV_Factory_Init();
void ENV_Factory_Init();
void EPU_Factory_Init();

AnyData* EBV_Get_BooleanPointer(uint16_t instance);
AnyData* ENV_Get_NumericPointer(uint16_t instance);
AnyData* EBV_Get_EvPriorityPointer(uint16_t instance);
AnyData* ENV_Get_EvPriorityPointer(uint16_t instance);
AnyData* EPU_Get_EvPriorityPointer(uint16_t instance);
// The Trigger register of an instance: 0x68AE + instance.
uint16_t EPU_Get_PulseHandle(uint16_t instance);
void EBV_Inc_SetupCount(uint16_t instance);
void ENV_Inc_SetupCount(uint16_t instance);
void EPU_Inc_SetupCount(uint16_t instance);
