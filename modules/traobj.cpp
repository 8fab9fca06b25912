// The Transient module's state, registers, initialisation and step.
#include <algorithm>

#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/saturate.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "measure/qcalc_JZ.h"
#include "measure/smp_rate.h"
#include "modules/tra.h"

// Turns per-period sample deviations into transient records: duration, peak in percent of nominal,
// pulses and a log event. The measuring side stores its results and a ready flag through the copy
// functions, and reads back the threshold computed here. On each step with the flag at 1,
// TRA_Operate refreshes the threshold when due and then runs a small state machine for each phase:
// hold-off, armed, in progress. Phase state is indexed by phase alone, while outputs and settings
// are indexed by instance. Initialisation must come before the first step, because it puts the
// phases in hold-off.
std::array<std::array<AnyData, TRA_NUM_INSTANCES>, TRA_NUM_OUTPUTS> TRA_Output{};
std::array<TimeStamp, TRA_NUM_INSTANCES> TRA_UpdateTime{}, TRA_NominalUpdateTime{};
std::array<AnyData, TRA_NUM_INSTANCES> TRA_Threshold{}, TRA_EvPriority{};
std::array<int32_t, TRA_NUM_PHASES> tra_processingState{};
std::array<uint16_t, TRA_NUM_PHASES> TRA_holdoff_count{};
std::array<uint32_t, TRA_NUM_PHASES> tra_numAggregatedPeriods{}, tra_aggregatedNumDeviantSamples{},
    tra_aggregatedMaxDeviation{};
std::array<TraDetection, TRA_NUM_PHASES> TRA_detection_results{};
std::array<uint16_t, TRA_NUM_INSTANCES> TRA_detection_results_flag{};
std::array<uint16_t, TRA_NUM_INSTANCES> tra_numPeriodsSinceNominalUpdated{};
std::array<float, TRA_NUM_INSTANCES> tra_nomVoltageInAdCounts{}, TRA_ad_count_threshold{};
std::array<TraChannelInfo, TRA_NUM_INSTANCES> TRA_voltage_channel_info{};
MODHELP_DEFINE_STATE(TRA, TRA_NUM_INSTANCES, TRA_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 18> TRA_Register_Names = {
    "V1",         "V2",        "V3",        "Nominal",    "Enable",      "Threshold",
    "EvPriority", "TranV1Dur", "TranV1Max", "TranV1Trig", "TranV2Dur",   "TranV2Max",
    "TranV2Trig", "TranV3Dur", "TranV3Max", "TranV3Trig", "TranNominal", "AnyTrig"};
// Outputs follow the seven input and setup names, so output n takes name 7 + n: output 3 is
// "TranV2Dur".
constexpr uint16_t NAME_FIRST_OUTPUT = 7;

constexpr NBBounds TRA_ThresholdBounds{ADT_UINT32, 110, 125, 1000, ADT_UINT32};
constexpr NBBounds TRA_EvPriorityBounds{ADT_UINT32, 0, 127, 255, ADT_UINT32};

// One more than a 16-bit deviation can reach (65535), so the starting threshold stays out of reach
// until TRA_Operate has computed a real one.
constexpr float kInitialCounts = 65536.0f;
// The counter is raised before it is compared with "greater than", so the threshold is recomputed
// on the 128th counted step, not the 127th.
constexpr uint16_t kPeriodsBetweenThresholds = 127;

constexpr RegisterDecl output(RegClass cls, std::size_t n, uint16_t handle,
                              std::array<TimeStamp, TRA_NUM_INSTANCES>* stamps) {
  return {.cls = cls,
          .name_index = static_cast<uint16_t>(NAME_FIRST_OUTPUT + n),
          .runs = MODHELP_run(handle, 1),
          .cells = MODHELP_cells(TRA_Output[n]),
          .stamps = stamps != nullptr ? MODHELP_cells(*stamps) : Strided<TimeStamp>{}};
}
// The order must match TRA_Output: duration, peak and trigger for each phase, then the nominal and
// the common trigger. finish() uses one index for both tables. Pulse outputs carry no time stamp
// cells.
constexpr std::array<RegisterDecl, TRA_NUM_OUTPUTS> TRA_Outputs = {
    output(RegClass::Numeric, 0, 0x5CB7, &TRA_UpdateTime), output(RegClass::Numeric, 1, 0x5CB8, &TRA_UpdateTime),
    output(RegClass::Pulse, 2, 0x6A0C, nullptr),           output(RegClass::Numeric, 3, 0x5CB9, &TRA_UpdateTime),
    output(RegClass::Numeric, 4, 0x5CBA, &TRA_UpdateTime), output(RegClass::Pulse, 5, 0x6A0D, nullptr),
    output(RegClass::Numeric, 6, 0x5CBB, &TRA_UpdateTime), output(RegClass::Numeric, 7, 0x5CBC, &TRA_UpdateTime),
    output(RegClass::Pulse, 8, 0x6A0E, nullptr),           output(RegClass::Numeric, 9, 0x5DD7, &TRA_NominalUpdateTime),
    output(RegClass::Pulse, 10, 0x6A0F, nullptr),
};
constexpr std::array<RegisterDecl, 2> TRA_Setups = {{
    MODHELP_bounded(5, MODHELP_run(0x7344, 1), TRA_Threshold, &TRA_ThresholdBounds),
    MODHELP_bounded(6, MODHELP_run(0x7345, 1), TRA_EvPriority, &TRA_EvPriorityBounds),
}};

AnyData& out(uint16_t i, std::size_t n) { return TRA_Output[n][i]; }

// Puts the phase back at the start of hold-off. The full count matters: step_phase takes it as the
// sign to clear the phase's outputs on its next run.
void reset_phase(std::size_t k) {
  TRA_holdoff_count[k] = TRA_HOLDOFF_PERIODS;
  tra_numAggregatedPeriods[k] = 0;
  tra_aggregatedNumDeviantSamples[k] = 0;
  tra_aggregatedMaxDeviation[k] = 0;
  tra_processingState[k] = TRA_HOLDOFF;
}

void reset_all_phases() {
  for (std::size_t k = 0; k < TRA_NUM_PHASES; ++k) reset_phase(k);
}

// Adds one period to the running transient: deviant samples are summed, while the deviation keeps
// only the largest value seen.
void aggregate(std::size_t k) {
  const TraDetection& d = TRA_detection_results[k];
  tra_aggregatedNumDeviantSamples[k] += static_cast<uint32_t>(d.deviant_samples);
  tra_aggregatedMaxDeviation[k] = std::max<uint32_t>(tra_aggregatedMaxDeviation[k], d.largest_deviation);
  tra_numAggregatedPeriods[k] += 1;
}

// A finished transient of phase k: its duration and peak, the pulses and
// the event.
void finish(uint16_t i, std::size_t k, const TimeStamp& now) {
  const uint32_t rate = SMP_RATE_GetSamplingRate();
  // The count is capped at one sampling-rate's worth of samples. With a rate of 0 this gives 0,
  // and the division below is skipped as well.
  const uint32_t n = std::min(tra_aggregatedNumDeviantSamples[k], rate);
  // Capped before the cast, so a large frequency becomes 65535 instead of wrapping to a small
  // number.
  const auto samples_per_cycle = static_cast<uint16_t>(std::min<uint32_t>(TimeGetCurrentSWCLKFreq(), UINT16_MAX));
  const float usecs_per_sample = QCALC_getCurrentUsecsPerSample(samples_per_cycle);
  // Scales the sample time from a base of 1024 to the actual rate. Eight samples at 16
  // microseconds give 128 at a rate of 1024 and 256 at a rate of 512.
  const double micros = rate == 0 ? 0.0 : static_cast<double>(n) * usecs_per_sample * 1024.0 / rate;
  AnyData_Set_Fixed6(&out(i, TRA_DUR + 3 * k), Util_saturate<int32_t>(micros));
  // The peak is nominal plus deviation, in percent. A deviation of 5000 counts with a calibration
  // factor of 1 and a nominal of 10000 counts gives (0.5 + 1) * 100 = 150. A nominal of zero
  // counts leaves the output as it was, avoiding the division.
  if (tra_nomVoltageInAdCounts[i] != 0.0f)
    AnyData_Set_Float(&out(i, TRA_MAX + 3 * k),
                      (static_cast<float>(tra_aggregatedMaxDeviation[k]) *
                           QCALC_getHsCalRmsNow(static_cast<uint16_t>(k)) / tra_nomVoltageInAdCounts[i] +
                       1.0f) *
                          100.0f);
  TRA_UpdateTime[i] = now;
  DT_GenPulse(&out(i, TRA_TRIG + 3 * k));
  DT_GenPulse(&out(i, TRA_ANY_TRIG));
  const auto priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&TRA_EvPriority[i]));
  // Priority 0 turns the log entry off; the outputs and pulses above are still produced. The event
  // copies the peak output, so it has to be built after that output is set.
  if (priority != 0) {
    EventRecord r;
    r.time = now;
    r.priority = priority;
    r.state = 0;
    r.cause_handle = TRA_ChannelLinks[k];
    r.cause_value = AnyStr_TransientDetected;
    r.effect_handle = REGCAT_handle_of(TRA_Outputs[TRA_MAX + 3 * k], i);
    r.effect_value = out(i, TRA_MAX + 3 * k);
    ELC_write_log_event(&r);
  }
  // Back to hold-off. The next step_phase run sets the duration to 0 and the peak to 100, so the
  // finished values stand for one step only.
  reset_phase(k);
}

void step_phase(uint16_t i, std::size_t k, const TimeStamp& now) {
  const bool deviant = TRA_detection_results[k].deviant_samples != 0;
  switch (tra_processingState[k]) {
    case TRA_HOLDOFF:
      // True only on the first pass of a hold-off. It shows the quiet values, duration 0 and peak
      // 100 percent, and clears the sums; later passes just count down.
      if (TRA_holdoff_count[k] == TRA_HOLDOFF_PERIODS) {
        AnyData_Set_Fixed6(&out(i, TRA_DUR + 3 * k), 0);
        AnyData_Set_Float(&out(i, TRA_MAX + 3 * k), 100.0f);
        TRA_UpdateTime[i] = now;
        tra_numAggregatedPeriods[k] = 0;
        tra_aggregatedNumDeviantSamples[k] = 0;
        tra_aggregatedMaxDeviation[k] = 0;
      }
      TRA_holdoff_count[k] -= 1;
      if (TRA_holdoff_count[k] == 0) tra_processingState[k] = TRA_ARMED;
      break;
    case TRA_ARMED:
      if (deviant) {
        aggregate(k);
        tra_processingState[k] = TRA_IN_PROGRESS;
      }
      break;
    case TRA_IN_PROGRESS:
      if (deviant) {
        aggregate(k);
        // The period that armed the transient is already counted, so a second deviant period goes
        // on and a third ends it. A quiet period ends it at once, with what was gathered so far.
        if (tra_numAggregatedPeriods[k] <= 2) break;
      }
      finish(i, k, now);
      break;
    // An unknown state value is brought back to hold-off instead of leaving the phase stuck.
    default: reset_phase(k); break;
  }
}

// Clears the outputs without looking at their present state and without stamping a time, as the
// factory start needs.
void all_not_available(uint16_t i) {
  for (std::size_t k = 0; k < TRA_NUM_PHASES; ++k) {
    MODHELP_not_available(&out(i, TRA_DUR + 3 * k));
    MODHELP_not_available(&out(i, TRA_MAX + 3 * k));
  }
  MODHELP_not_available(&out(i, TRA_NOMINAL_OUT));
}

}  // namespace

void TRA_set_channel_links(uint16_t i) {
  for (std::size_t k = 0; k < TRA_NUM_PHASES; ++k) TRA_Input[i][TRA_V1 + k].handle = TRA_ChannelLinks[k];
}

constinit const ModuleRegisters TRA_registers{TRA_CLASS_ID, TRA_FIRST_HANDLE, 0,  TRA_NUM_INSTANCES,
                                              TRA_Outputs,  TRA_Setups,       {}, TRA_Register_Names};

void TRA_initializeInternalVariables(uint16_t i) {
  tra_nomVoltageInAdCounts[i] = kInitialCounts;
  TRA_ad_count_threshold[i] = kInitialCounts;
  // Any value but 1 makes TRA_Operate return before it uses detection results that have not been
  // delivered yet.
  TRA_detection_results_flag[i] = 2;
  tra_numPeriodsSinceNominalUpdated[i] = 0;
  reset_all_phases();
}

void TRA_Set_Outputs_to_NotAvailable(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t k = 0; k < TRA_NUM_PHASES; ++k) {
    // The duration stands for the whole phase. Skipping a phase that is already not available
    // keeps the time stamps at the moment of the change, although TRA_Operate calls this on every
    // step while disabled.
    if (!MODHELP_is_available(&out(i, TRA_DUR + 3 * k))) continue;
    MODHELP_not_available(&out(i, TRA_DUR + 3 * k));
    MODHELP_not_available(&out(i, TRA_MAX + 3 * k));
    MODHELP_not_available(&out(i, TRA_NOMINAL_OUT));
    TRA_UpdateTime[i] = now;
    TRA_NominalUpdateTime[i] = now;
  }
}

void TRA_copy_voltage_channel_info(int32_t scale, int32_t full_scale_code) {
  TRA_voltage_channel_info[0] = TraChannelInfo{scale, full_scale_code};
}

void TRA_copy_transient_threshold(float* out) { *out = TRA_ad_count_threshold[0]; }

void TRA_copy_transient_detection_results(uint16_t phase, int16_t deviant_samples, uint16_t largest_deviation) {
  // A phase number out of range is dropped. The struct takes the deviation first and the count
  // second, the reverse of the parameters.
  if (phase < TRA_NUM_PHASES) TRA_detection_results[phase] = TraDetection{largest_deviation, deviant_samples};
}

void TRA_copy_transient_detection_flag(uint16_t flag) { TRA_detection_results_flag[0] = flag; }

void TRA_Factory_Init() {
  MODHELP_factory_init(TRA_Type);
  for (uint16_t i = 0; i < TRA_NUM_INSTANCES; ++i) {
    TRA_set_channel_links(i);
    TRA_initializeInternalVariables(i);
    all_not_available(i);
  }
}

void TRA_PowerUp_Init() {
  MODHELP_powerup_init(TRA_Type);
  for (uint16_t i = 0; i < TRA_NUM_INSTANCES; ++i) {
    TRA_initializeInternalVariables(i);
    TRA_Set_Outputs_to_NotAvailable(i);
  }
}

void TRA_Operate(uint16_t i) {
  const auto& inputs = TRA_Input[i];
  // Tested before the detection flag, so switching the module off takes effect even when no new
  // results arrive.
  if (AnyData_CastTo_Boolean(inputs[TRA_ENABLE].value) == 0) {
    TRA_Set_Outputs_to_NotAvailable(i);
    reset_all_phases();
    return;
  }
  if (TRA_detection_results_flag[i] != 1) return;
  TimeStamp now{};
  TimeGet(&now);
  tra_numPeriodsSinceNominalUpdated[i] += 1;
  const AnyData* nominal = inputs[TRA_NOMINAL].value;
  // A missing or zero nominal gives no reference for a percentage, so the outputs are withdrawn
  // and any transient in progress is dropped. The period has already been counted above.
  if (!MODHELP_is_available(nominal) || AnyData_CastTo_UINT32(nominal) == 0) {
    TRA_Set_Outputs_to_NotAvailable(i);
    reset_all_phases();
    return;
  }
  if (tra_numPeriodsSinceNominalUpdated[i] > kPeriodsBetweenThresholds) {
    const TraChannelInfo& info = TRA_voltage_channel_info[i];
    // A scale of 0 would divide by zero, so the previous nominal is kept. Otherwise a nominal of
    // 120 with a full-scale code of 30000 and a scale of 600 gives 6000 counts.
    if (info.scale != 0)
      tra_nomVoltageInAdCounts[i] =
          static_cast<float>(static_cast<double>(AnyData_CastTo_Float(nominal)) * info.full_scale_code / info.scale);
    // The setting is a percentage of nominal and only the part above 100 is the allowed deviation:
    // 125 with 6000 nominal counts gives 1500. The lower bound of 110 keeps the factor at 0.10 or
    // more.
    TRA_ad_count_threshold[i] =
        tra_nomVoltageInAdCounts[i] * static_cast<float>(AnyData_CastTo_UINT32(&TRA_Threshold[i]) - 100.0) * 0.01f;
    tra_numPeriodsSinceNominalUpdated[i] = 0;
  }
  // All phases share one time, so values and events of the same step carry equal stamps.
  for (std::size_t k = 0; k < TRA_NUM_PHASES; ++k) step_phase(i, k, now);
  AnyData_Copy(nominal, &out(i, TRA_NOMINAL_OUT));
  TRA_NominalUpdateTime[i] = now;
}
