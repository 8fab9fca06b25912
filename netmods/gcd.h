// The IEC 61850 GGIO Cust DI logical node (class 606, "IEC 61850 GGIO Cust DI", prefix
// "GCD", one instance at 0xC940, manager 0xCA; logical node "CUS2_GGIO4"):
// 16 boolean inputs of the user's choice, each a status
// attribute with a boolean output (0x66B4 to 0x66C3); no deadbands.
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t GCD_CLASS_ID = 606;
inline constexpr uint16_t GCD_MODULE_HANDLE = 0xC940;
inline constexpr uint16_t GCD_MANAGER_HANDLE = 0xCA;
inline constexpr std::size_t GCD_NUM_INPUTS = 16;
inline constexpr char GCD_LOGICAL_NODE[] = "CUS2_GGIO4";

MODHELP_DECLARE_STATE(GCD, 1, GCD_NUM_INPUTS);
extern std::array<AnyData, GCD_NUM_INPUTS> GCD_Output;        // one per input
extern std::array<TimeStamp, GCD_NUM_INPUTS> GCD_updateTime;  // the outputs' time stamps
extern int32_t gcdobj_previousStackState;
extern const std::array<Iec61850StatusLeaf, GCD_NUM_INPUTS> gcdobj_itemList;

extern const ModuleRegisters GCD_registers;
extern const ModuleType GCD_Type;

void GCDOBJ_factoryInit();
void GCDOBJ_powerUpInit();
void GCDOBJ_destroyCleanup(uint16_t instance);
void GCDOBJ_resetOutputRegisters(uint16_t instance);
void GCDOBJ_operate(uint16_t instance);
int GCD_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
