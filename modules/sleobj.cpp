// The Signal Limit Evaluation module's state, registers, initialisation and
// step.
#include "framework/regdecl.h"
#include "host/time_ravo.h"
#include "modules/sle.h"

// Judges a signal interval by interval and counts the valid, limit-exceeding and invalid ones.
// SLE_Operate adds the present Source and Nominal to the sums in SLE_Internals at each enabled
// step; an Evaluate pulse makes end_interval judge those sums, raise the counters, log an event
// when a limit is passed and start the next interval. Counters that are not available mean that
// nothing has been evaluated since a reset. The internals are replaced as a whole after each
// interval, so whatever must outlive one belongs in other state.
std::array<std::array<AnyData, SLE_NUM_INSTANCES>, SLE_NUM_COUNTERS> SLE_Counter{};
std::array<std::array<TimeStamp, SLE_NUM_INSTANCES>, SLE_NUM_COUNTERS> SLE_CounterTime{};
std::array<AnyData, SLE_NUM_INSTANCES> SLE_AvgSource{}, SLE_AvgNominal{}, SLE_UpperLimit{}, SLE_LowerLimit{},
    SLE_EvalMode{}, SLE_DiscardRatio{}, SLE_EvPriority{};
std::array<SleInternals, SLE_NUM_INSTANCES> SLE_Internals{};
MODHELP_DEFINE_STATE(SLE, SLE_NUM_INSTANCES, SLE_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 16> SLE_Register_Names = {
    "Source",      "Nominal",     "Valid",     "Evaluate",      "Enable",     "Reset",     "Avg Source", "Avg Nominal",
    "Upper Limit", "Lower Limit", "Eval Mode", "Discard Ratio", "EvPriority", "Num Valid", "Num Exceed", "Num Invalid"};

// Yes is 0 and No is 1, the reverse of a boolean, so the setting has to be compared with
// SLE_AVERAGE_YES and not tested for nonzero.
constexpr std::array<EnumEntry, 2> SLE_Yes_No_Entries = {{{0, "Yes"}, {1, "No"}}};
constexpr EnumList SLE_Avg_Source_Enums{SLE_Yes_No_Entries.data(), 2};
constexpr EnumList SLE_Avg_Nominal_Enums{SLE_Yes_No_Entries.data(), 2};
constexpr std::array<EnumEntry, 2> SLE_Eval_Mode_Entries = {{{0, "Value"}, {1, "Percentage"}}};
constexpr EnumList SLE_Eval_Mode_Enums{SLE_Eval_Mode_Entries.data(), 2};
constexpr NBBounds SLE_Limit_Bounds{ADT_FLOAT, regdecl::f32(-1000000000.0f), regdecl::f32(0.0f),
                                    regdecl::f32(1000000000.0f), ADT_FLOAT};
constexpr NBBounds SLE_Discard_Ratio_Bounds{ADT_UINT32, 0, 50, 100, ADT_UINT32};
constexpr NBBounds SLE_Event_Priority_Bounds{ADT_UINT32, 0, 10, 255, ADT_UINT32};

constexpr RegisterDecl enumerated(uint16_t name, uint16_t first, std::array<AnyData, SLE_NUM_INSTANCES>& cells,
                                  const EnumList* list, uint16_t factory) {
  return MODHELP_enumerated(name, MODHELP_run(first, SLE_NUM_INSTANCES), cells, list, factory);
}
constexpr RegisterDecl bounded(uint16_t name, uint16_t first, std::array<AnyData, SLE_NUM_INSTANCES>& cells,
                               const NBBounds* bounds) {
  return MODHELP_bounded(name, MODHELP_run(first, SLE_NUM_INSTANCES), cells, bounds);
}
constexpr RegisterDecl counter(uint16_t name, uint16_t first, std::size_t n) {
  return MODHELP_numeric(name, MODHELP_run(first, SLE_NUM_INSTANCES), SLE_Counter[n], SLE_CounterTime[n]);
}

// end_interval picks a declaration from here by SLE_NUM_EXCEED, so the order must match the
// counter indices. The runs start 15 handles apart (0x4F5F, 0x4F6E, 0x4F7D); more than 15
// instances would make them overlap.
constexpr std::array<RegisterDecl, SLE_NUM_COUNTERS> SLE_Outputs = {
    counter(13, 0x4F5F, SLE_NUM_VALID), counter(14, 0x4F6E, SLE_NUM_EXCEED), counter(15, 0x4F7D, SLE_NUM_INVALID)};
constexpr std::array<RegisterDecl, 7> SLE_Setups = {
    enumerated(6, 0x7DF2, SLE_AvgSource, &SLE_Avg_Source_Enums, 1),
    enumerated(7, 0x7E01, SLE_AvgNominal, &SLE_Avg_Nominal_Enums, 1),
    bounded(8, 0x4135, SLE_UpperLimit, &SLE_Limit_Bounds),
    bounded(9, 0x4144, SLE_LowerLimit, &SLE_Limit_Bounds),
    enumerated(10, 0x7E10, SLE_EvalMode, &SLE_Eval_Mode_Enums, 0),
    bounded(11, 0x4153, SLE_DiscardRatio, &SLE_Discard_Ratio_Bounds),
    bounded(12, 0x4162, SLE_EvPriority, &SLE_Event_Priority_Bounds),
};

// The interval's figure of one input: its average when `average`, else its
// present value; false when too little of the interval had a value (more
// than Discard Ratio percent of the seconds missing) or there is none.
bool figure(uint16_t i, bool average, float sum, uint32_t count, const AnyData* present, float* out) {
  const SleInternals& w = SLE_Internals[i];
  if (average) {
    // The division rounds down, so the missing share rounds up: 44 values in 60 steps give 73,
    // hence 27 percent missing. The count never exceeds total_count, which keeps the subtraction
    // from wrapping.
    const uint64_t missing = w.total_count == 0 ? 0 : 100 - uint64_t{count} * 100 / w.total_count;
    // A share equal to Discard Ratio still passes. The test for zero is needed as well: at a ratio
    // of 100 an empty interval would otherwise reach the division.
    if (AnyData_CastTo_UINT32(&SLE_DiscardRatio[i]) < missing || count == 0) return false;
    *out = sum / static_cast<float>(count);
    return true;
  }
  if (!MODHELP_is_available(present)) return false;
  *out = AnyData_CastTo_Float(present);
  return true;
}

// The counter must already hold a number; end_interval sees to that before it calls this.
void count(uint16_t i, std::size_t n) {
  AnyData& c = SLE_Counter[n][i];
  AnyData_Set_UINT32(&c, AnyData_CastTo_UINT32(&c) + 1);
}

void end_interval(uint16_t i, const TimeStamp& now) {
  SleInternals& w = SLE_Internals[i];
  const auto& inputs = SLE_Input[i];
  // The three counters become not available together, so one of them speaks for all.
  if (!MODHELP_is_available(&SLE_Counter[SLE_NUM_VALID][i]))
    for (std::size_t n = 0; n < SLE_NUM_COUNTERS; ++n) AnyData_Set_UINT32(&SLE_Counter[n][i], 0);
  for (std::size_t n = 0; n < SLE_NUM_COUNTERS; ++n) SLE_CounterTime[n][i] = now;
  // Valid is looked at only here, at the end; its earlier changes within the interval have no
  // effect. From here on valid_interval can only be cleared, so one failed check is enough.
  if (AnyData_CastTo_Boolean(inputs[SLE_VALID].value) == 0) w.valid_interval = 0;

  float x = 0.0f;
  if (!figure(i, AnyData_CastTo_UINT16(&SLE_AvgSource[i]) == SLE_AVERAGE_YES, w.source_sum, w.source_count,
              inputs[SLE_SOURCE].value, &x)) {
    w.valid_interval = 0;
    x = 0.0f;
  }
  // Turns the figure into a percentage of Nominal: a Source of 110 against a Nominal of 200 gives
  // 55, and the limits then apply to 55.
  if (AnyData_CastTo_UINT16(&SLE_EvalMode[i]) == SLE_EVAL_PERCENTAGE) {
    float y = 0.0f;
    if (!figure(i, AnyData_CastTo_UINT16(&SLE_AvgNominal[i]) == SLE_AVERAGE_YES, w.nominal_sum, w.nominal_count,
                inputs[SLE_NOMINAL].value, &y)) {
      w.valid_interval = 0;
      y = 999.9f;
    }
    if (y == 0.0f)
      w.valid_interval = 0;
    else
      x = x * 100.0f / y;
  }

  if (w.valid_interval != 0) {
    count(i, SLE_NUM_VALID);
    // A figure equal to a limit is within it. An interval beyond the limits raises both Num Valid
    // and Num Exceed, so Num Exceed is a subset of Num Valid.
    if (x > AnyData_CastTo_Float(&SLE_UpperLimit[i]) || x < AnyData_CastTo_Float(&SLE_LowerLimit[i])) {
      count(i, SLE_NUM_EXCEED);
      EventRecord e;
      e.time = now;
      // The register's bounds end at 255, so the priority fits the narrower type.
      e.priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&SLE_EvPriority[i]));
      e.state = 0;
      e.cause_handle = inputs[SLE_SOURCE].handle;
      e.cause_value = AnyStr_LimitExceeded;
      e.effect_handle = REGCAT_handle_of(SLE_Outputs[SLE_NUM_EXCEED], i);
      e.effect_value = AnyStr_Incremented;
      MODHELP_log_event(e);
    }
  } else {
    count(i, SLE_NUM_INVALID);
  }
  // Valid or not, the interval is over: the sums restart and valid_interval gets its starting
  // value back.
  SLE_Initialise_Internals(i);
}

}  // namespace

constinit const ModuleRegisters SLE_registers{SLE_CLASS_ID, SLE_FIRST_HANDLE, 0,  SLE_NUM_INSTANCES,
                                              SLE_Outputs,  SLE_Setups,       {}, SLE_Register_Names};

void SLE_Initialise_Internals(uint16_t i) { SLE_Internals[i] = SleInternals{}; }

void SLE_Initialise_Outputs(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t n = 0; n < SLE_NUM_COUNTERS; ++n) {
    MODHELP_not_available(&SLE_Counter[n][i]);
    SLE_CounterTime[n][i] = now;
  }
}

void SLE_Factory_Init() {
  MODHELP_factory_init(SLE_Type);
  for (uint16_t i = 0; i < SLE_NUM_INSTANCES; ++i) {
    SLE_Initialise_Internals(i);
    SLE_Initialise_Outputs(i);
  }
}

// Unlike the factory start, this leaves the counters alone; only the interval under way is lost.
void SLE_PowerUp_Init() {
  MODHELP_powerup_init(SLE_Type);
  for (uint16_t i = 0; i < SLE_NUM_INSTANCES; ++i) SLE_Initialise_Internals(i);
}

void SLE_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  SleInternals& w = SLE_Internals[i];
  auto& inputs = SLE_Input[i];
  // Both inputs are read before Enable is tested, so Evaluate pulses that arrive while disabled
  // are used up and dropped, and Reset works even then. Several pulses seen in one step act as
  // one.
  const uint16_t resets = MODHELP_pulses(inputs[SLE_RESET]);
  const uint16_t evaluations = MODHELP_pulses(inputs[SLE_EVALUATE]);
  if (resets != 0) {
    SLE_Initialise_Outputs(i);
    SLE_Initialise_Internals(i);
  }
  if (AnyData_CastTo_Boolean(inputs[SLE_ENABLE].value) == 0) {
    w.last_enable = 0;
    return;
  }
  // The first enabled step after a pause starts afresh, so no interval joins samples from both
  // sides of the pause.
  if (w.last_enable == 0) SLE_Initialise_Internals(i);

  const AnyData* source = inputs[SLE_SOURCE].value;
  if (MODHELP_is_available(source)) {
    w.source_sum += AnyData_CastTo_Float(source);
    w.source_count += 1;
  }
  const AnyData* nominal = inputs[SLE_NOMINAL].value;
  if (MODHELP_is_available(nominal)) {
    w.nominal_sum += AnyData_CastTo_Float(nominal);
    w.nominal_count += 1;
  }
  // Counts every enabled step, with or without a value; figure measures the missing share against
  // it.
  w.total_count += 1;
  // Runs after the sampling above, so the present value still belongs to the interval that ends.
  // With Reset in the same step, the interval judged holds just this one sample.
  if (evaluations != 0) end_interval(i, now);
  // Must follow end_interval, which replaces the whole record, last_enable included.
  w.last_enable = 1;
}
