// The Digital Out module (class 505, "Digital Out", prefix "DO"): drives one
// digital output port (a relay, solid-state output or front-panel LED,
// chosen by its Port setup) from a boolean Source, following it or, with a
// PulseWidth, giving one timed pulse per rising edge. Force ON and Force
// OFF pulses force the output until Normal is pulsed. State shows the
// output ("Closed"/"Open"), Mode whether it is forced ("Forced"/"Normal").
//
// 13 instances, module handles 0x0300 to 0x030C, manager 137. A module with
// Port "NotUsed" goes online without a sequence, its outputs not available.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t DIO_CLASS_ID = 505;
inline constexpr uint16_t DIO_FIRST_HANDLE = 0x0300;
inline constexpr uint16_t DIO_NUM_INSTANCES = 13;
inline constexpr uint16_t DIO_MANAGER_HANDLE = 137;
inline constexpr std::size_t DIO_INPUTS = 4;  // Source, Force ON, Force OFF, Normal

MODHELP_DECLARE_STATE(DIO, DIO_NUM_INSTANCES, DIO_INPUTS);
// The state machine: 0 normal off, 1 timed pulse, 2 forced on, 3 forced off,
// 4 normal with the source on.
extern std::array<uint8_t, DIO_NUM_INSTANCES> DIO_Module_State;
extern std::array<TimeStamp, DIO_NUM_INSTANCES> DIO_last_time;       // start of the current pulse
extern std::array<AnyData, DIO_NUM_INSTANCES> DIO_BVReg, DIO_MdReg;  // State, Mode
extern std::array<TimeStamp, DIO_NUM_INSTANCES> DIO_UpdateTime, DIO_ModeTime;
extern std::array<AnyData, DIO_NUM_INSTANCES> DIO_EvMod, DIO_OutPol, DIO_Pulse, DIO_IO_Port;

extern const ModuleRegisters DIO_registers;
extern const ModuleType DIO_Type;

void DIO_Factory_Init();
void DIO_PowerUp_Init();
// The step, for each instance online at the class's speed.
void DIO_Operate(uint16_t instance);
// The force counts seen now, the state machine at 0; with a port State
// "Open" and Mode "Normal", without one both not available.
void DIO_reinitialize(uint16_t instance);

// The model hook (dio_Vand.cpp): ports 1 to 10 and 23 to 27 switched on
// (level not 0) or off (level 0) through the host's on-board output
// functions; any other port is ignored.
void DIO_Set_Port(uint32_t level, uint16_t port);
