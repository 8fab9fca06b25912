// The Sag/Swell module (class 540 "Sag/Swell", prefix "SS", one instance
// 0x1400, manager 139): watches up to three voltages against a band around
// a nominal voltage. A voltage below "Sag Lim" or above "Swell Lim" (percent
// of nominal) starts a disturbance, which lasts until every watched phase is
// back inside the band narrowed by "Hysteresis". For each disturbance: start
// and end pulses, a state, the duration and per phase the minimum, maximum,
// average and "energy" of the voltage in percent of nominal; within it each
// phase's course is split into sub-disturbances whenever the phase moves by
// more than "ChangeCrit", each reported with its average and duration. Start
// and end are alarm events at "EvPriority" (0: none).
//
// Inputs: V1, V2, V3, V1 Delta, V2 Delta, V3 Delta (numeric), VoltsMode
// (enumerated, only the Power Meter's 0x7800), Nominal (numeric or bounded;
// unlinked: the "Nom Volts" setup), Enable (boolean). The Volts Mode picks
// the phases: 1 or 7 the line-to-line inputs, 2 V1 and V2, else V1 to V3; an
// unlinked phase input is not watched.
//
// The Power Quality Aggregator reads DistState in the same thread to flag
// its intervals.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t SAG_CLASS_ID = 540;
inline constexpr uint16_t SAG_MODULE_HANDLE = 0x1400;
inline constexpr uint16_t SAG_MANAGER_HANDLE = 139;
inline constexpr uint16_t SAG_NUM_INPUTS = 9;
inline constexpr uint16_t SAG_DIST_STATE_HANDLE = 0x60D1;
inline constexpr uint16_t SAG_NOM_VOLTS_HANDLE = 0x721A;

enum SagInput : uint16_t {
  SAG_IN_V1 = 0,
  SAG_IN_V2,
  SAG_IN_V3,
  SAG_IN_V1_DELTA,
  SAG_IN_V2_DELTA,
  SAG_IN_V3_DELTA,
  SAG_IN_VOLTS_MODE,
  SAG_IN_NOMINAL,
  SAG_IN_ENABLE,
};

// Setup values (bounded numeric, uint32).
extern AnyData SAG_SwellLim, SAG_SagLim, SAG_ChangeCrit, SAG_NomVolts, SAG_Hysteresis, SAG_EvPriority;

// Outputs. Per phase (index 0..2): minimum, maximum, average, energy, and
// the sub-disturbance trigger, average and duration.
extern AnyData SAG_DistState, SAG_DistStart, SAG_DistEnd, SAG_DistDur, SAG_DistNominal;
extern std::array<AnyData, 3> SAG_DistMin, SAG_DistMax, SAG_DistAvg, SAG_DistEngy;
extern std::array<AnyData, 3> SAG_SubTrig, SAG_SubAvg, SAG_SubDur;
// Time stamps: DistState, the end results, and per phase the sub-disturbance.
extern TimeStamp SAG_DistStateTime, SAG_EndResultsTime;
extern std::array<TimeStamp, 3> SAG_SubTime;

MODHELP_DECLARE_STATE(SAG, 1, SAG_NUM_INPUTS);
// Power-up during a disturbance (never on the desktop host: power-up
// follows factory init in the same run).
extern int Sag_power_up_during_disturbance;
extern int Sag_power_up_during_ongoing_disturbance;
extern std::array<int, 3> SAG_SubDist_Powerup_Flag;

extern const ModuleRegisters SAG_registers;
extern const ModuleType SAG_Type;

void SAG_Factory_Init();
void SAG_PowerUp_Init();
// The working record from the setup, the disturbance data cleared and the
// result outputs not available.
void SAG_Pre_Process(uint16_t instance);
void SAG_Operate(uint16_t instance);
// DistState as the aggregator reads it: its 32-bit value, 0 when not
// available.
uint32_t SAG_Get_DistState();
