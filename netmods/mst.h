// The IEC 61850 MSTA logical node (class 603, "IEC 61850 MSTA", prefix
// "MST", one instance at 0xC880, manager 0xC7; logical node "MSTA1"):
// 9 numeric inputs (average, maximum and minimum VA, W and
// VAr), each an analog attribute with an instantaneous and a deadbanded
// output (0xB5E2 to 0xB5F3).
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t MST_CLASS_ID = 603;
inline constexpr uint16_t MST_MODULE_HANDLE = 0xC880;
inline constexpr uint16_t MST_MANAGER_HANDLE = 0xC7;
inline constexpr std::size_t MST_NUM_INPUTS = 9;
inline constexpr std::size_t MST_NUM_OUTPUTS = 2 * MST_NUM_INPUTS;
inline constexpr char MST_LOGICAL_NODE[] = "MSTA1";

MODHELP_DECLARE_STATE(MST, 1, MST_NUM_INPUTS);
extern std::array<AnyData, MST_NUM_OUTPUTS> MST_Output;        // input k: 2k instantaneous, 2k + 1 deadbanded
extern std::array<TimeStamp, MST_NUM_OUTPUTS> MST_updateTime;  // the outputs' time stamps
extern std::array<float, MST_NUM_INPUTS> mstobj_deadband;
extern uint32_t mstobj_previousDbState;
extern int32_t mstobj_previousStackState;
extern const std::array<Iec61850AnalogLeaf, MST_NUM_INPUTS> mstobj_itemList;

extern const ModuleRegisters MST_registers;
extern const ModuleType MST_Type;

void MSTOBJ_factoryInit();
void MSTOBJ_powerUpInit();
void MSTOBJ_destroyCleanup(uint16_t instance);
void MSTOBJ_resetOutputRegisters(uint16_t instance);
void MSTOBJ_resetDeadbands(uint16_t instance);
void MSTOBJ_operate(uint16_t instance);
int MST_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
