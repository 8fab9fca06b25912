// The Disturbance Analyzer module (class 580, "Disturbance Analyzer",
// prefix "DAN"; 6 instances, handles 0x2180 to 0x2185, manager 0xB4): watches
// up to three phase quantities against a pickup and a dropout level in
// percent of a Nominal input and reports each disturbance per phase and for
// all phases together: start and end pulses, a limit-exceeded flag, the
// extreme reached (percent of nominal) and the duration. Pickup below
// Dropout watches dips, Pickup above Dropout swells.
//
// Levels and values are compared as integers in tenths of the source unit:
// the value x 10 truncated (its signed pattern compared unsigned), against
// Pickup (Dropout) x nominal x 10 / 100, formed in 64 bits and held at
// 4,294,967,295.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t DAN_CLASS_ID = 580;
inline constexpr uint16_t DAN_FIRST_HANDLE = 0x2180;
inline constexpr uint16_t DAN_NUM_INSTANCES = 6;
inline constexpr uint16_t DAN_MANAGER_HANDLE = 0xB4;
inline constexpr std::size_t DAN_NUM_PHASES = 3;
inline constexpr std::size_t DAN_NUM_INPUTS = 6;  // Source 1 to 3, Nominal, Enable, Reset
enum DanInputIndex : std::size_t { DAN_SOURCE = 0, DAN_NOMINAL = 3, DAN_ENABLE = 4, DAN_RESET = 5 };

// The outputs of an instance in the order of its output list (1003); a
// per-phase output takes the phase k = 0..2 added.
inline constexpr std::size_t DAN_NUM_OUTPUTS = 19;
enum DanOutputIndex : std::size_t {
  DAN_EXTREME = 0,
  DAN_DURATION = 3,
  DAN_DURATION_ALL = 6,
  DAN_DIST_START = 7,
  DAN_DIST_ALL_START = 10,
  DAN_DIST_END = 11,
  DAN_DIST_ALL_END = 14,
  DAN_LIMIT_EXCEEDED = 15,
  DAN_LIMIT_EXCEEDED_ALL = 18,
};

// Phase states.
enum DanPhaseState : int32_t { DAN_IDLE = 0, DAN_STARTED = 1, DAN_ENDING = 2, DAN_IN_DISTURBANCE = 3 };
// Restart reasons.
enum DanRestartReason : int {
  DAN_SOURCE_NOT_AVAILABLE = 0,
  DAN_NOMINAL_NOT_AVAILABLE = 1,
  DAN_NOMINAL_NOT_POSITIVE = 2,
  DAN_DISABLED = 3,
  DAN_RESET_PULSE = 4,
};

// The working data of an instance.
struct DanInternal {
  std::array<int32_t, DAN_NUM_PHASES> state{};
  std::array<TimeStamp, DAN_NUM_PHASES> start{};  // meter time of the start
  std::array<float, DAN_NUM_PHASES> extreme{};    // lowest (dip) or highest (swell) value
  int32_t all_state = 0;                          // 1 while all available phases are disturbed
  TimeStamp all_start{};
  TimeStamp meter_time{};  // of the current pass
  TimeStamp now{};         // system time of the current pass
  int32_t nominal = 0;
  uint16_t swell_mode = 0;  // 1 when Pickup >= Dropout
};

extern std::array<std::array<AnyData, DAN_NUM_OUTPUTS>, DAN_NUM_INSTANCES> DAN_Output;
// Extreme k and Duration k share a time stamp; each Limit Exceeded k has one.
extern std::array<std::array<TimeStamp, DAN_NUM_INSTANCES>, DAN_NUM_PHASES> DAN_ExtremeTime, DAN_LimitTime;
extern std::array<AnyData, DAN_NUM_INSTANCES> DAN_Pickup, DAN_Dropout, DAN_EvPriority;
extern std::array<DanInternal, DAN_NUM_INSTANCES> DAN_Internal;
MODHELP_DECLARE_STATE(DAN, DAN_NUM_INSTANCES, DAN_NUM_INPUTS);

extern const ModuleRegisters DAN_registers;
extern const ModuleType DAN_Type;

// Factory: every instance unlinked, offline, not created, outputs not
// available. Power-up: links checked, the start-up initialisation.
void DAN_Factory_Init();
void DAN_PowerUp_Init();
// The swell flag from the setup, every output but the pulses not available
// (the per-phase ones stamped `time`), phase and all-phase data cleared.
void DAN_startup_initialization(uint16_t instance, const TimeStamp& time);
// A phase (all phases) restarted for a reason: see the step.
void DAN_restart_phase(uint16_t instance, std::size_t phase, int reason);
void DAN_restart_all_phases(uint16_t instance, int reason);
// 0 when a phase whose source is linked and available is idle, else 1.
int dan_areAllAvailablePhasesInDisturbance(uint16_t instance);
// The thresholds of a percent level: level x nominal x 10 / 100.
uint32_t DAN_threshold(uint32_t percent, int32_t nominal);
// The overall disturbance state (Limit Exceeded All) of an instance as a
// 32-bit value, 0 when not available or beyond the instances.
uint32_t DAN_Get_DisturbanceState(uint16_t instance);

// The step, for each instance online at the class's speed.
void DAN_Operate(uint16_t instance);
