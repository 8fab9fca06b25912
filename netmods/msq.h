// The IEC 61850 MSQI logical node (class 604, "IEC 61850 MSQI", prefix
// "MSQ", one instance at 0xC8C0, manager 0xC8; logical node "MSQI1"): the
// positive, negative and zero sequence components (c1, c2, c3) of the
// currents (SeqA) and voltages (SeqV), each from a magnitude and an angle
// input, with an instantaneous and a deadbanded magnitude and angle
// (0xB5F4 to 0xB60B). The angle has no deadband: it follows its magnitude.
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t MSQ_CLASS_ID = 604;
inline constexpr uint16_t MSQ_MODULE_HANDLE = 0xC8C0;
inline constexpr uint16_t MSQ_MANAGER_HANDLE = 0xC8;
inline constexpr std::size_t MSQ_NUM_INPUTS = 12;     // magnitude and angle of each component
inline constexpr std::size_t MSQ_NUM_COMPONENTS = 6;  // SeqA c1 c2 c3, SeqV c1 c2 c3
inline constexpr std::size_t MSQ_NUM_OUTPUTS = 4 * MSQ_NUM_COMPONENTS;
inline constexpr char MSQ_LOGICAL_NODE[] = "MSQI1";

// The outputs of component c: 4c instantaneous magnitude, 4c + 1
// instantaneous angle, 4c + 2 deadbanded magnitude, 4c + 3 deadbanded angle.
MODHELP_DECLARE_STATE(MSQ, 1, MSQ_NUM_INPUTS);
extern std::array<AnyData, MSQ_NUM_OUTPUTS> MSQ_Output;
extern std::array<TimeStamp, MSQ_NUM_OUTPUTS> MSQ_updateTime;
extern std::array<float, MSQ_NUM_COMPONENTS> msqobj_deadband;
extern uint32_t msqobj_previousDbState;
extern int32_t msqobj_previousStackState;
// The magnitudes' leaves (deadband lookups) and the angles' (the same
// layout, no reference).
extern const std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> msqobj_magItems;
extern const std::array<Iec61850AnalogLeaf, MSQ_NUM_COMPONENTS> msqobj_phaseItems;

extern const ModuleRegisters MSQ_registers;
extern const ModuleType MSQ_Type;

void MSQOBJ_factoryInit();
void MSQOBJ_powerUpInit();
void MSQOBJ_destroyCleanup(uint16_t instance);
void MSQOBJ_resetOutputRegisters(uint16_t instance);
void MSQOBJ_resetDeadbands(uint16_t instance);
void MSQOBJ_operate(uint16_t instance);
int MSQ_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);
