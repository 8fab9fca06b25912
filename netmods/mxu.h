// The IEC 61850 MMXU logical node (class 601, "IEC 61850 MMXU", prefix
// "MXU", one instance at 0xC800, manager 0xC5; logical node "M03_MMXU1"):
// 26 numeric inputs (total and phase powers, power factors, frequency,
// line and phase voltages, currents), each an analog attribute with an
// instantaneous and a deadbanded output (0xB5A1 to 0xB5DA).
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t MXU_CLASS_ID = 601;
inline constexpr uint16_t MXU_MODULE_HANDLE = 0xC800;
inline constexpr uint16_t MXU_MANAGER_HANDLE = 0xC5;
inline constexpr std::size_t MXU_NUM_INPUTS = 26;
inline constexpr std::size_t MXU_NUM_OUTPUTS = 2 * MXU_NUM_INPUTS;
inline constexpr char MXU_LOGICAL_NODE[] = "M03_MMXU1";

MODHELP_DECLARE_STATE(MXU, 1, MXU_NUM_INPUTS);
extern std::array<AnyData, MXU_NUM_OUTPUTS> MXU_Output;        // input k: 2k instantaneous, 2k + 1 deadbanded
extern std::array<TimeStamp, MXU_NUM_OUTPUTS> MXU_updateTime;  // the outputs' time stamps
extern std::array<float, MXU_NUM_INPUTS> mxuobj_deadband;
extern uint32_t mxuobj_previousDbState;
extern int32_t mxuobj_previousStackState;
extern const std::array<Iec61850AnalogLeaf, MXU_NUM_INPUTS> mxuobj_itemList;

extern const ModuleRegisters MXU_registers;
extern const ModuleType MXU_Type;

void MXUOBJ_factoryInit();
void MXUOBJ_powerUpInit();
void MXUOBJ_destroyCleanup(uint16_t instance);
void MXUOBJ_resetOutputRegisters(uint16_t instance);
void MXUOBJ_resetDeadbands(uint16_t instance);
void MXUOBJ_operate(uint16_t instance);
int MXU_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
