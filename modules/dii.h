// The Digital Input module (class 504, "Digital In", prefix "DI"; 11
// instances, handles 0x280 to 0x28A, manager 0x88): one status input of the
// meter (an I/O expander input or an on-board Form A input), with its
// State and a Trigger pulse per counted transition. No inputs and no step:
// the input sampling does not run on this host, so State is set only at
// power-up and when the Polarity changes, and Trigger never pulses.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t DII_CLASS_ID = 504;
inline constexpr uint16_t DII_FIRST_HANDLE = 0x0280;
inline constexpr uint16_t DII_NUM_INSTANCES = 11;
inline constexpr uint16_t DII_MANAGER_HANDLE = 0x88;
// Debounce times from 1.000 s on are sampled once a second, shorter ones
// every cycle.
inline constexpr int32_t DII_ONE_SECOND_DEBOUNCE = 1000;  // thousandths

extern std::array<AnyData, DII_NUM_INSTANCES> DII_BVReg, DII_DTReg;  // State, Trigger
extern std::array<TimeStamp, DII_NUM_INSTANCES> DII_UpdateTime;
extern std::array<AnyData, DII_NUM_INSTANCES> DII_InMode, DII_EvMode, DII_Polarity, DII_Debounce, DII_Port;
// The Polarity as the last setup-change check (30003) saw it.
extern uint16_t DII_Saved_Polarity;
MODHELP_DECLARE_STATE(DII, DII_NUM_INSTANCES, 1);

extern const ModuleRegisters DII_registers;
extern const ModuleType DII_Type;

// Factory: every instance offline, not created, State not available.
// Power-up: State := not Polarity (on with "Non-Inverting").
void DII_Factory_Init();
void DII_Powerup_Init();
// The update rate of the instance's setup: 1 without a port, else 7 for a
// Debounce below 1.000 s and 3 from it on.
uint8_t DII_update_rate(uint16_t instance);
