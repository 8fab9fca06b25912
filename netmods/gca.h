// The IEC 61850 GGIO Cust AI logical node (class 605, "IEC 61850 GGIO Cust AI", prefix
// "GCA", one instance at 0xC900, manager 0xC9; logical node "CUS1_GGIO3"):
// 16 numeric inputs of the user's choice, each an analog
// attribute with an instantaneous and a deadbanded output (0xB60C to 0xB62B).
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t GCA_CLASS_ID = 605;
inline constexpr uint16_t GCA_MODULE_HANDLE = 0xC900;
inline constexpr uint16_t GCA_MANAGER_HANDLE = 0xC9;
inline constexpr std::size_t GCA_NUM_INPUTS = 16;
inline constexpr std::size_t GCA_NUM_OUTPUTS = 2 * GCA_NUM_INPUTS;
inline constexpr char GCA_LOGICAL_NODE[] = "CUS1_GGIO3";

MODHELP_DECLARE_STATE(GCA, 1, GCA_NUM_INPUTS);
extern std::array<AnyData, GCA_NUM_OUTPUTS> GCA_Output;        // input k: 2k instantaneous, 2k + 1 deadbanded
extern std::array<TimeStamp, GCA_NUM_OUTPUTS> GCA_updateTime;  // the outputs' time stamps
extern std::array<float, GCA_NUM_INPUTS> gcaobj_deadband;
extern uint32_t gcaobj_previousDbState;
extern int32_t gcaobj_previousStackState;
extern const std::array<Iec61850AnalogLeaf, GCA_NUM_INPUTS> gcaobj_itemList;

extern const ModuleRegisters GCA_registers;
extern const ModuleType GCA_Type;

void GCAOBJ_factoryInit();
void GCAOBJ_powerUpInit();
void GCAOBJ_destroyCleanup(uint16_t instance);
void GCAOBJ_resetOutputRegisters(uint16_t instance);
void GCAOBJ_resetDeadbands(uint16_t instance);
void GCAOBJ_operate(uint16_t instance);
int GCA_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
