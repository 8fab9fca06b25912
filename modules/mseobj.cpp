// The Mains Signaling Evaluation module's state, registers, initialisation
// and step.
#include "host/time_ravo.h"
#include "measure/en_harm.h"
#include "measure/measmods.h"
#include "modules/mse.h"

// Averages the mains signal and fundamental magnitudes over an interval and judges their ratio
// against a limit. Each enabled pass of MSE_Operate adds one sample to the instance's
// MSE_accumulation; an Evaluate pulse makes end_interval turn the sums into averages, update the
// counters and start new sums. A Reset pulse discards sums, outputs and limit state instead. The
// magnitudes come from the harmonics service, with which MSE_PowerUp_Init registers each linked
// source's frequency. MSE_Event_status carries the limit state from one interval to the next, so
// only changes are logged.
std::array<std::array<AnyData, MSE_NUM_INSTANCES>, MSE_NUM_OUTPUTS> MSE_Output{};
std::array<std::array<TimeStamp, MSE_NUM_INSTANCES>, MSE_NUM_OUTPUTS> MSE_OutputTime{};
std::array<AnyData, MSE_NUM_INSTANCES> MSE_Frequency{}, MSE_Limit{}, MSE_EventPriority{}, MSE_DiscardRatio{};
std::array<MseAccumulation, MSE_NUM_INSTANCES> MSE_accumulation{};
// 1 while the last interval that could be judged was over the limit, else 0. Intervals without a
// usable ratio leave it alone.
std::array<uint32_t, MSE_NUM_INSTANCES> MSE_Event_status{};
MODHELP_DEFINE_STATE(MSE, MSE_NUM_INSTANCES, MSE_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 14> MSE_Register_Names = {"Source",          "Valid",
                                                            "Enable",          "Evaluate",
                                                            "Reset",           "Frequency",
                                                            "Limit",           "Discard Ratio",
                                                            "Event Priority",  "Num Valid",
                                                            "Num Exceeded",    "Num Invalid",
                                                            "Signal Freq Mag", "Fundamental Freq Mag"};
// Output n takes its name from entry 9 + n, so the output indices must run in the order of the
// last five names: output 0 is "Num Valid".
constexpr uint16_t NAME_FIRST_OUTPUT = 9;

constexpr NBBounds MSE_Frequency_Bounds{ADT_UINT32, 0, 0, 3000, ADT_UINT32};
// Held in thousandths, so 100000 is 100 percent of the fundamental. The default is 0, with which
// every positive signal counts as exceeding.
constexpr NBBounds MSE_Limit_Bounds{ADT_FIXED3, 0, 0, 100000, ADT_FIXED3};
constexpr NBBounds MSE_Event_Priority_Bounds{ADT_UINT32, 0, 0, 255, ADT_UINT32};
constexpr NBBounds MSE_Discard_Ratio_Bounds{ADT_FIXED3, 0, 500, 1000, ADT_FIXED3};

constexpr RegisterDecl output(std::size_t n, uint16_t first) {
  return MODHELP_numeric(static_cast<uint16_t>(NAME_FIRST_OUTPUT + n), MODHELP_run(first, MSE_NUM_INSTANCES),
                         MSE_Output[n], MSE_OutputTime[n]);
}
constexpr RegisterDecl bounded(uint16_t name, uint16_t first, std::array<AnyData, MSE_NUM_INSTANCES>& cells,
                               const NBBounds* bounds) {
  return MODHELP_bounded(name, MODHELP_run(first, MSE_NUM_INSTANCES), cells, bounds);
}
constexpr std::array<RegisterDecl, MSE_NUM_OUTPUTS> MSE_Outputs = {
    output(MSE_NUM_VALID, 0x4F03), output(MSE_NUM_EXCEEDED, 0x4F13), output(MSE_NUM_INVALID, 0x4F23),
    output(MSE_SIGNAL_MAG, 0xB307), output(MSE_FUNDAMENTAL_MAG, 0xB317)};
constexpr std::array<RegisterDecl, 3> MSE_Setups = {
    bounded(5, 0x40E3, MSE_Frequency, &MSE_Frequency_Bounds),
    bounded(6, 0x40F3, MSE_Limit, &MSE_Limit_Bounds),
    bounded(8, 0x4103, MSE_EventPriority, &MSE_Event_Priority_Bounds),
};
// Named, in neither list, read by nothing.
constexpr std::array<RegisterDecl, 1> MSE_Others = {bounded(7, 0x4113, MSE_DiscardRatio, &MSE_Discard_Ratio_Bounds)};

// A counter that is not available reads as 0, so counting starts afresh after a reset has made the
// outputs not available.
uint32_t counter_value(uint16_t i, std::size_t n) {
  const AnyData& c = MSE_Output[n][i];
  return MODHELP_is_available(&c) ? AnyData_CastTo_UINT32(&c) : 0;
}

// Withdraws the two averages only; the counters keep their values and times.
void averages_not_available(uint16_t i, const TimeStamp& now) {
  for (std::size_t n : {MSE_SIGNAL_MAG, MSE_FUNDAMENTAL_MAG}) {
    MODHELP_not_available(&MSE_Output[n][i]);
    MSE_OutputTime[n][i] = now;
  }
}

// Logs a change of the limit state with the linked source as cause and this module as effect. The
// priority setup is bounded to 255, so the narrowing to 8 bits loses nothing.
void limit_event(uint16_t i, const TimeStamp& now, const AnyData& cause, const AnyData& effect) {
  EventRecord r;
  r.time = now;
  r.priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&MSE_EventPriority[i]));
  r.state = 0;
  r.cause_handle = MSE_Input[i][MSE_SOURCE].handle;
  r.cause_value = cause;
  r.effect_handle = MODHELP_module_handle(MSE_Type, i);
  r.effect_value = effect;
  MODHELP_log_event(r);
}

// Closes the interval: the counters are read first, changed in local copies and written back
// together at the end. Sums are cleared last because the averages are computed from them.
void end_interval(uint16_t i, const TimeStamp& now, bool enabled) {
  const MseAccumulation& acc = MSE_accumulation[i];
  // Without samples there is nothing to divide by. The counters stay as they are, and the sums are
  // already empty.
  if (acc.n == 0) {
    averages_not_available(i, now);
    return;
  }
  uint32_t valid = counter_value(i, MSE_NUM_VALID);
  uint32_t exceeded = counter_value(i, MSE_NUM_EXCEEDED);
  uint32_t invalid = counter_value(i, MSE_NUM_INVALID);
  // An interval that is invalid when it ends is counted as such and yields no averages. The limit
  // state is kept, so an excursion that was already reported is not reported again afterwards.
  if (AnyData_CastTo_Boolean(MSE_Input[i][MSE_VALID].value) == 0) {
    invalid += 1;
    averages_not_available(i, now);
  } else {
    const float s = acc.signal / static_cast<float>(acc.n);
    const float f = acc.fundamental / static_cast<float>(acc.n);
    AnyData_Set_Float(&MSE_Output[MSE_SIGNAL_MAG][i], s);
    AnyData_Set_Float(&MSE_Output[MSE_FUNDAMENTAL_MAG][i], f);
    MSE_OutputTime[MSE_SIGNAL_MAG][i] = MSE_OutputTime[MSE_FUNDAMENTAL_MAG][i] = now;
    // Guards the division. With a zero fundamental the averages are still published, but no
    // counter moves and the limit is not judged.
    if (f > 0.0f) {
      // The signal as a percentage of the fundamental: averages of 3 and 120 give 3 * 100 / 120 =
      // 2.5. Only a value strictly above the limit exceeds it, and such an interval also counts as
      // valid.
      const float p = s * 100.0f / f;
      uint32_t& status = MSE_Event_status[i];
      if (p > AnyData_CastTo_Float(&MSE_Limit[i])) {
        exceeded += 1;
        // Only the first interval of an excursion is logged; later ones just raise the counter
        // until one falls back to the limit or below.
        if (status == 0) {
          status = 1;
          limit_event(i, now, AnyStr_LimitExceeded, AnyStr_SignalOutOfAllowedRange);
        }
      } else if (status == 1) {
        status = 0;
        limit_event(i, now, AnyStr_LimitOK, AnyStr_SignalBackWithinAllowedRange);
      }
      valid += 1;
    }
  }
  // Enable gates only the counters here. Averages and limit events from samples gathered before
  // disabling are still produced.
  if (enabled) {
    const std::array<std::pair<std::size_t, uint32_t>, 3> counters = {
        {{MSE_NUM_VALID, valid}, {MSE_NUM_EXCEEDED, exceeded}, {MSE_NUM_INVALID, invalid}}};
    for (const auto& [n, value] : counters) {
      AnyData_Set_UINT32(&MSE_Output[n][i], value);
      MSE_OutputTime[n][i] = now;
    }
  }
  MSE_Init_Accumulation_Table(i);
}

}  // namespace

void MSE_register_frequency(uint16_t i, int on) {
  MSE_JZ_RegisterFrequency(static_cast<uint16_t>(AnyData_CastTo_UINT32(&MSE_Frequency[i])),
                           MSE_Input[i][MSE_SOURCE].handle, i, on);
}

constinit const ModuleRegisters MSE_registers{MSE_CLASS_ID, MSE_FIRST_HANDLE, 0,          MSE_NUM_INSTANCES,
                                              MSE_Outputs,  MSE_Setups,       MSE_Others, MSE_Register_Names};

void MSE_JZ_RegisterFrequency(uint16_t frequency, uint16_t source, uint16_t instance, int on) {
  ENHARM_registerMainsSignalingFrequency(frequency, FFT_JZ_convertFftHandleToChannel(source), instance, on);
}

void MSE_initialize_output_registers(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t n = 0; n < MSE_NUM_OUTPUTS; ++n) {
    MODHELP_not_available(&MSE_Output[n][i]);
    MSE_OutputTime[n][i] = now;
  }
}

void MSE_initialize_event_status(uint16_t i) { MSE_Event_status[i] = 0; }
void MSE_Init_Accumulation_Table(uint16_t i) { MSE_accumulation[i] = MseAccumulation{}; }
uint16_t MSE_Check_Evaluate(uint16_t i) { return MODHELP_pulses(MSE_Input[i][MSE_EVALUATE]); }
uint16_t MSE_Check_Reset(uint16_t i) { return MODHELP_pulses(MSE_Input[i][MSE_RESET]); }

void MSE_Factory_Init() {
  MODHELP_factory_init(MSE_Type);
  for (uint16_t i = 0; i < MSE_NUM_INSTANCES; ++i) {
    MSE_Init_Accumulation_Table(i);
    MSE_initialize_event_status(i);
    MSE_initialize_output_registers(i);
  }
}

// Sums and outputs are not touched here, unlike in MSE_Factory_Init. A source handle of 0 means
// unlinked, which has no channel to register.
void MSE_PowerUp_Init() {
  MODHELP_powerup_init(MSE_Type);
  for (uint16_t i = 0; i < MSE_NUM_INSTANCES; ++i) {
    MSE_initialize_event_status(i);
    if (MSE_Input[i][MSE_SOURCE].handle != 0) MSE_register_frequency(i, 1);
  }
}

void MSE_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  // Both pulse inputs are read on every pass, whichever branch follows, so an Evaluate pulse that
  // arrives together with a Reset is used up and does not end an interval on the next pass.
  const uint16_t resets = MSE_Check_Reset(i);
  const uint16_t evaluations = MSE_Check_Evaluate(i);
  const bool enabled = AnyData_CastTo_Boolean(MSE_Input[i][MSE_ENABLE].value) != 0;
  if (resets > 0) {
    MSE_initialize_output_registers(i);
    MSE_Init_Accumulation_Table(i);
    MSE_initialize_event_status(i);
  } else if (evaluations > 0) {
    end_interval(i, now, enabled);
  }
  // Pulses are handled before this test, so a disabled instance can still be reset or evaluated;
  // it merely gathers no samples.
  if (!enabled) return;
  MseAccumulation& acc = MSE_accumulation[i];
  // Added after the evaluation, so this pass's sample belongs to the interval that has just begun.
  acc.n += 1;
  acc.signal += ENHARM_getMainsSignalMagnitude(i);
  acc.fundamental += ENHARM_getMainsSignalFundamentalMagnitude(i);
}
