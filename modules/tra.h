// The Transient module (class 565, "Transient", prefix "TR"; one instance,
// handle 0x1800, manager 0xA1): turns the results of the sampling layer's
// transient detector into per-phase transient reports: the duration of the
// last transient of each voltage phase, its peak in percent of nominal, a
// trigger pulse per phase and for any phase, and an event at EvPriority.
//
// Once per measurement period the detector reads the deviation threshold in
// A/D counts (`TRA_copy_transient_threshold`), hands over each phase's count
// of deviating samples and largest deviation and marks them valid. Each
// phase then runs a machine: a hold-off of 8 periods, armed, and a transient
// in progress that ends with a period without deviating samples or after its
// third period. The step runs in the high-speed sequence.
//
// Nothing detects transients in this program, so the results are never
// marked valid and the outputs stay not available.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t TRA_CLASS_ID = 565;
inline constexpr uint16_t TRA_FIRST_HANDLE = 0x1800;
inline constexpr uint16_t TRA_NUM_INSTANCES = 1;
inline constexpr uint16_t TRA_MANAGER_HANDLE = 0xA1;
inline constexpr std::size_t TRA_NUM_PHASES = 3;
inline constexpr std::size_t TRA_NUM_INPUTS = 5;  // V1, V2, V3, Nominal, Enable
enum TraInputIndex : std::size_t { TRA_V1 = 0, TRA_NOMINAL = 3, TRA_ENABLE = 4 };
// The voltage channel objects V1 to V3 are fixed to; Nominal's link at
// creation (the Sag/Swell module's "Nom Volts").
inline constexpr std::array<uint16_t, TRA_NUM_PHASES> TRA_ChannelLinks = {0x0F07, 0x0F08, 0x0F09};
inline constexpr uint16_t TRA_NOMINAL_AT_CREATION = 0x721A;
inline constexpr uint16_t TRA_HOLDOFF_PERIODS = 8;

// Outputs in the order of the output list: per phase Dur, Max, Trig, then
// TranNominal and AnyTrig.
inline constexpr std::size_t TRA_NUM_OUTPUTS = 11;
inline constexpr std::size_t TRA_DUR = 0, TRA_MAX = 1, TRA_TRIG = 2;  // + 3 k
inline constexpr std::size_t TRA_NOMINAL_OUT = 9, TRA_ANY_TRIG = 10;

// Phase machine states.
enum TraState : int32_t { TRA_HOLDOFF = 0, TRA_ARMED = 1, TRA_IN_PROGRESS = 2 };

// One phase's detection results of a period.
struct TraDetection {
  uint16_t largest_deviation = 0;
  int16_t deviant_samples = 0;
};
// The channel info the calculation core hands over: the voltage of the
// full-scale code, and the code.
struct TraChannelInfo {
  int32_t scale = 0;
  int32_t full_scale_code = 0;
};

extern std::array<std::array<AnyData, TRA_NUM_INSTANCES>, TRA_NUM_OUTPUTS> TRA_Output;
extern std::array<TimeStamp, TRA_NUM_INSTANCES> TRA_UpdateTime, TRA_NominalUpdateTime;
extern std::array<AnyData, TRA_NUM_INSTANCES> TRA_Threshold, TRA_EvPriority;
extern std::array<int32_t, TRA_NUM_PHASES> tra_processingState;
extern std::array<uint16_t, TRA_NUM_PHASES> TRA_holdoff_count;
extern std::array<uint32_t, TRA_NUM_PHASES> tra_numAggregatedPeriods, tra_aggregatedNumDeviantSamples,
    tra_aggregatedMaxDeviation;
extern std::array<TraDetection, TRA_NUM_PHASES> TRA_detection_results;
extern std::array<uint16_t, TRA_NUM_INSTANCES> TRA_detection_results_flag;
extern std::array<uint16_t, TRA_NUM_INSTANCES> tra_numPeriodsSinceNominalUpdated;
extern std::array<float, TRA_NUM_INSTANCES> tra_nomVoltageInAdCounts, TRA_ad_count_threshold;
extern std::array<TraChannelInfo, TRA_NUM_INSTANCES> TRA_voltage_channel_info;
MODHELP_DECLARE_STATE(TRA, TRA_NUM_INSTANCES, TRA_NUM_INPUTS);

extern const ModuleRegisters TRA_registers;
extern const ModuleType TRA_Type;

// Factory: the channel links, Nominal and Enable unlinked, internals
// initialised, outputs not available. Power-up: links checked, internals
// initialised, outputs not available.
void TRA_Factory_Init();
void TRA_PowerUp_Init();
// Thresholds 65536, results flag 2, period count 0, phase machines reset.
void TRA_initializeInternalVariables(uint16_t instance);
// For each phase whose Dur is available: Dur, Max and TranNominal not
// available, both update times now.
void TRA_Set_Outputs_to_NotAvailable(uint16_t instance);

// The sampling layer's side (tests stand in for it here).
void TRA_copy_voltage_channel_info(int32_t scale, int32_t full_scale_code);
void TRA_copy_transient_threshold(float* out);
void TRA_copy_transient_detection_results(uint16_t phase, int16_t deviant_samples, uint16_t largest_deviation);
void TRA_copy_transient_detection_flag(uint16_t flag);

// The fixed V1 to V3 links made again.
void TRA_set_channel_links(uint16_t instance);
// The step, for each instance online at the class's speed.
void TRA_Operate(uint16_t instance);
