// The IEC 61850 MMTR logical node (class 602, "IEC 61850 MMTR", prefix
// "MTR", one instance at 0xC840, manager 0xC6; logical node "MMTR1"):
// 7 numeric inputs (energies), each a status attribute whose
// output (0xB5DB to 0xB5E1) reads the input as a signed 32-bit number
// kept as unsigned (-1 reads 4294967295); no deadbands.
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t MTR_CLASS_ID = 602;
inline constexpr uint16_t MTR_MODULE_HANDLE = 0xC840;
inline constexpr uint16_t MTR_MANAGER_HANDLE = 0xC6;
inline constexpr std::size_t MTR_NUM_INPUTS = 7;
inline constexpr char MTR_LOGICAL_NODE[] = "MMTR1";

MODHELP_DECLARE_STATE(MTR, 1, MTR_NUM_INPUTS);
extern std::array<AnyData, MTR_NUM_INPUTS> MTR_Output;        // one per input
extern std::array<TimeStamp, MTR_NUM_INPUTS> MTR_updateTime;  // the outputs' time stamps
extern int32_t mtrobj_previousStackState;
extern const std::array<Iec61850StatusLeaf, MTR_NUM_INPUTS> mtrobj_itemList;

extern const ModuleRegisters MTR_registers;
extern const ModuleType MTR_Type;

void MTROBJ_factoryInit();
void MTROBJ_powerUpInit();
void MTROBJ_destroyCleanup(uint16_t instance);
void MTROBJ_resetOutputRegisters(uint16_t instance);
void MTROBJ_operate(uint16_t instance);
int MTR_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
