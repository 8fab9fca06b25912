// The IEC 61850 MHAI logical node (class 609, "IEC 61850 MHAI", prefix "MHA",
// one instance at 0xCA00, manager 0xCD; logical node "MHAI1"): 34 scalar
// harmonic attributes (frequency, K factors, total, odd and even harmonic
// distortion of currents, phase and line voltages, current crest factors),
// each an instantaneous and a deadbanded output (0xB638 to 0xB695, the
// neutral and net names' handles left out), and three spectra the stack
// reads through getters: HA (currents), HPHV (phase voltages) and HPPV
// (line voltages), magnitude and angle of orders 0 to 50 on three phases,
// with numCyc and evalTm. The values come from the one-second harmonic
// registers, or, when all six HME inputs are linked to Harmonics
// Measurement modules, from those modules.
#pragma once
#include <array>
#include <cstdint>

#include "netmods/iec61850.h"

inline constexpr uint16_t MHA_CLASS_ID = 609;
inline constexpr uint16_t MHA_MODULE_HANDLE = 0xCA00;
inline constexpr uint16_t MHA_MANAGER_HANDLE = 0xCD;
inline constexpr std::size_t MHA_NUM_INPUTS = 13;
enum MhaInput : std::size_t { MHA_V1_HAR = 0, MHA_I1_HAR = 3, MHA_V1_HME = 6, MHA_I1_HME = 9, MHA_FREQ = 12 };
inline constexpr std::size_t MHA_NUM_FIXED = 6;  // inputs 1 to 6
inline constexpr std::size_t MHA_NUM_HME = 6;    // inputs 7 to 12: V1, V2, V3, I1, I2, I3
inline constexpr std::size_t MHA_NUM_SLOTS = 34;
inline constexpr std::size_t MHA_NUM_OUTPUTS = 2 * MHA_NUM_SLOTS;
inline constexpr std::size_t MHA_ORDERS = 51;  // 0 to 50
inline constexpr uint32_t MHA_MAX_ORDER = 50;
inline constexpr char MHA_LOGICAL_NODE[] = "MHAI1";
// The registers the fixed inputs link to at creation: order 1 of V1 to V3,
// I1 to I3.
inline constexpr std::array<uint16_t, MHA_NUM_FIXED> MHA_FIXED_LINKS = {0x5900, 0x5942, 0x5984, 0x59C6, 0x5A09, 0x5A4C};

// One spectrum: per phase the magnitudes of orders 0 to 50, then their
// angles; 3.4028235e38 is "not available".
struct MhaGroup {
  std::array<std::array<float, 2 * MHA_ORDERS>, 3> values{};
  uint16_t numCyc = 0;
  uint16_t evalTm = 0;
};

MODHELP_DECLARE_STATE(MHA, 1, MHA_NUM_INPUTS);
extern std::array<AnyData, MHA_NUM_OUTPUTS> MHA_Output;  // slot k: 2k instantaneous, 2k + 1 deadbanded
extern std::array<TimeStamp, MHA_NUM_OUTPUTS> MHA_updateTime;
extern MhaGroup MHA_ha, MHA_hphv, MHA_hppv;
extern std::array<uint16_t, MHA_NUM_HME> MHA_hmeIndexList;
extern std::array<uint16_t, MHA_NUM_HME> MHA_hmeHandleList;
extern uint32_t MHA_hmeInputsLinked;
extern uint16_t mhaobj_previousVoltsMode;
extern std::array<float, MHA_NUM_SLOTS> mhaobj_deadband;
extern uint32_t mhaobj_previousDbState;
extern int32_t mhaobj_previousStackState;
extern std::array<const AnyData*, MHA_NUM_SLOTS> mhaobj_inputMap;
extern const std::array<Iec61850AnalogLeaf, MHA_NUM_SLOTS> mhaobj_leafList;

extern const ModuleRegisters MHA_registers;
extern const ModuleType MHA_Type;

void MHAOBJ_factoryInit();
void MHAOBJ_powerUpInit();
void MHAOBJ_destroyCleanup(uint16_t instance);
void MHAOBJ_resetOutputRegisters(uint16_t instance);
void MHAOBJ_initializeInternals(uint16_t instance);
void MHAOBJ_operate(uint16_t instance);
void mhaobj_fillInputMap();
int MHA_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

// The stack's getters: part 0 the magnitude, 1 the angle of an order 0 to
// 50 on phase 0 to 2, while the module (instance 0) is online; else
// 3.4028235e38.
float MHA_getHaValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order);
float MHA_getHphvValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order);
float MHA_getHppvValue(uint16_t instance, uint8_t phase, uint8_t part, uint32_t order);
// evalTm and numCyc of group 0 HA, 1 HPHV, 2 HPPV; the instance as
// hexadecimal text; 0 for another instance or group, or offline.
uint32_t MHA_getEvalTime(const char* instance_text, uint32_t group);
uint32_t MHA_getNumCycles(const char* instance_text, uint32_t group);
