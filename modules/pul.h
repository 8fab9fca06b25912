// The Pulser module (class 506, "Pulser", prefix "PU"): reproduces the
// pulses counted on its Source pulse register as pulses on a digital output
// port, of at least PulseWidth ("Pulse" mode) or as KYZ transitions (each
// pulse toggles the output). The pulses of one second are spread over the
// next, never faster than the width; a kernel timer per instance times the
// edges.
//
// 12 instances, module handles 0x0380 to 0x038B, manager 138. Input Source
// (pulse). Setups PulseWidth (thousandths of a second, 0.020 s to
// 2,000,000 s, 1 s), OutputMode ("Pulse", "KYZ"), Polarity, Port. No output
// registers.
//
// Kernel timers never expire on this host and read 0 ms remaining, so an
// edge is emitted only by the step itself, at most one a second.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/amx_ravo.h"

inline constexpr uint16_t PUL_CLASS_ID = 506;
inline constexpr uint16_t PUL_FIRST_HANDLE = 0x0380;
inline constexpr uint16_t PUL_NUM_INSTANCES = 12;
inline constexpr uint16_t PUL_MANAGER_HANDLE = 138;

MODHELP_DECLARE_STATE(PUL, PUL_NUM_INSTANCES, 1);
extern std::array<AnyData, PUL_NUM_INSTANCES> PUL_Pulsew, PUL_Mode, PUL_OutPol, PUL_IO_Port;

// The working state of an instance.
struct PulWork {
  uint8_t firstOne = 1;         // the next step loads the setup and aligns the counts
  uint16_t pulsesQueued = 0;    // the Source count as last read
  uint16_t pulsesComplete = 0;  // the count up to which pulses were output
  uint8_t mode = 0;             // 0 Pulse, 1 KYZ
  uint8_t outputPolarity = 0;   // the idle level in Pulse mode
  uint32_t minPulseWidth = 0;   // ms
  uint32_t pulseWidth = 0;      // the current edge interval, ms (PulseWidth at the first step)
  uint8_t outputState = 0;      // Pulse mode: 1 while a pulse is at its active level
  uint8_t presentOutput = 0;    // the level last driven
  uint8_t timerStart = 0;       // 1 once the timer may emit edges
  uint16_t port = 0;
};
extern std::array<PulWork, PUL_NUM_INSTANCES> PUL_Work;
extern std::array<KernelTimer, PUL_NUM_INSTANCES> PUL_Timers;

// The OutputMode enumeration (the Calibration Pulser's as well).
extern const EnumList PUL_OutMode_Enums;

extern const ModuleRegisters PUL_registers;
extern const ModuleType PUL_Type;

void PUL_factoryInit();
void PUL_powerUpInit();
// The step, for each instance online at the class's speed.
void PUL_operate(uint16_t instance);
// The next step reloads the setup; the timer stopped.
void PUL_reinitialize(uint16_t instance);
// Linking, going online and destroy: reinitialised, the port's power-down
// state cleared.
void PUL_restart(uint16_t instance);
void PUL_outputPulse(uint16_t instance);
// The next edge after the step found `n` new pulses with `remaining` ms
// left on the timer: the new edge interval (at least PulseWidth), and
// whether the edge is due now or after `next` ms. The rest of the second
// (1000 ms less the remaining time) is held at 0.
struct PulTiming {
  uint32_t interval = 0;
  bool now = false;
  uint32_t next = 0;
};
PulTiming PUL_next_edge(const PulWork& work, uint16_t n, uint32_t remaining);
// The timers' callback: the parameter points at the instance number (one
// beyond the Pulsers is ignored).
void pulser_timer(void* parameter);

// The model hooks (pul_Vand.cpp): ports 1 to 10 and 23 to 27 switched on /
// off through the host's on-board output functions; any other port is
// ignored.
void PUL_set_port(uint16_t port);
void PUL_reset_port(uint16_t port);
