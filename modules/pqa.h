// The Power Quality Aggregator (class 597 "Power Quality Aggregator",
// prefix "PQA", one instance 0x2B00, manager 195): the IEC 61000-4-30
// aggregations of the phase voltages and currents. Basic intervals of 10
// cycles (50 Hz) or 12 cycles (60 Hz) from the half-cycle result block,
// 150/180-cycle intervals of 15 basic intervals (free-running and
// synchronised to the 10-minute tick), 10-minute intervals, a 2-hour tick,
// the voltage over- and underdeviation against the nominal, a sliding
// reference voltage, the 10-second power frequency, and the half-cycle RMS
// voltages the Sag/Swell module watches. Basic intervals during which the
// Sag/Swell module or the fifth Disturbance Analyzer flags a disturbance do
// not enter the sliding reference.
//
// Its step is built to run once per half cycle (the sequencer forces the
// every-cycle speed) and reads the half-cycle block every second call. No
// half-cycle engine runs in this program (measure/qcalc_seam.h feeds it in
// tests): with the high-speed sequence once a second a basic interval ends
// every 24 passes (20 at "50Hz") with zero sums, a 150/180-cycle result
// every 360, the power frequency reads 0 every 10 s, there is no 10-minute
// or 2-hour result, and the half-cycle outputs are 0 except in the Power
// Meter's "DEMO" Volts Mode.
//
// Inputs (linked by create; only NomVolts and Enable can be relinked): VLN1-3,
// VLL12-31 (sequencing only), VoltsMode, NomVolts (u32 volts), I1-I3
// (sequencing only), NomFreq (the Factory's "60Hz" / "50Hz"), Enable. No
// setup registers, no setup-changed flag, no sanity check.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"

inline constexpr uint16_t PQA_CLASS_ID = 597;
inline constexpr uint16_t PQA_MODULE_HANDLE = 0x2B00;
inline constexpr uint16_t PQA_MANAGER_HANDLE = 195;
inline constexpr uint16_t PQA_NUM_INPUTS = 13;
inline constexpr uint16_t PQA_NUM_OUTPUTS = 37;

enum PqaInput : uint16_t {
  PQA_IN_VLN1 = 0,
  PQA_IN_VLN2,
  PQA_IN_VLN3,
  PQA_IN_VLL12,
  PQA_IN_VLL23,
  PQA_IN_VLL31,
  PQA_IN_VOLTS_MODE,
  PQA_IN_NOM_VOLTS,
  PQA_IN_I1,
  PQA_IN_I2,
  PQA_IN_I3,
  PQA_IN_NOM_FREQ,
  PQA_IN_ENABLE,
};

// Outputs, in the order of the output list (method 1003).
enum PqaOutput : uint16_t {
  PQA_V_150180 = 0,  // V1 V2 V3
  PQA_I_150180 = 3,  // I1 I2 I3
  PQA_OVERDEV_150180 = 6,
  PQA_UNDERDEV_150180 = 9,
  PQA_PULSE_150180 = 12,
  PQA_V_TEN_MIN = 13,
  PQA_I_TEN_MIN = 16,
  PQA_OVERDEV_TEN_MIN = 19,
  PQA_UNDERDEV_TEN_MIN = 22,
  PQA_PULSE_TEN_MIN = 25,
  PQA_PULSE_TWO_HOUR = 26,
  PQA_POWER_FREQ = 27,
  PQA_POWER_FREQ_CHANNEL = 28,
  PQA_PULSE_POWER_FREQ = 29,
  PQA_HALF_CYCLE = 30,  // VLN1 VLN2 VLN3 VLL12 VLL23 VLL31
  PQA_SLIDING_REF = 36,
};
extern std::array<AnyData, PQA_NUM_OUTPUTS> PQA_Output;

extern std::array<uint16_t, 1> PQA_state;
extern std::array<uint8_t, 1> PQA_createFlag;
extern std::array<uint32_t, 1> PQA_setupCount;
extern std::array<ModuleInput, PQA_NUM_INPUTS> PQA_input;
extern int tenMinFinalBasicIntervalInProgress;
extern uint32_t pqa_lastSecPowFreqCalculated;
extern int pqa_basicIntervalDebug, pqa_cycleIntervalDebug, pqa_timeIntervalDebug, pqa_powerFreqDebug;

extern const ModuleRegisters PQA_registers;
extern const ModuleType PQA_Type;

void PQA_factoryInit();
void PQA_powerUpInit();
// The working record back to its start: buffers, counters, sums, the last
// Volts Mode and NomFreq (9999), the sliding reference to restart, the
// power-frequency start and end at the latest data.
void PQA_initInternals();
// Every value output not available.
void PQA_initOutputRegisters();
void PQA_operate(uint16_t instance);

// Debug streams: each toggle turns its stream off when on; otherwise it
// stops every other debug stream (the aggregator's, the harmonics
// service's, the flicker service's) and turns its own on with its header.
void PQA_stopAllPqaDebugOutput();
void PQA_toggleBasicIntervalDebug();
void PQA_toggleCycleIntervalDebug();
void PQA_toggleTimeIntervalDebug();
void PQA_togglePowerFreqDebug();

// ---- provided by the Disturbance Analyzer ---------------------------------
// The overall disturbance state of an instance (0..5) as a 32-bit value, 0
// when not available.
uint32_t DAN_Get_DisturbanceState(uint16_t instance);
