// The Harmonics Evaluation module's state, registers, initialisation and
// step.
#include <cmath>

#include "host/time_ravo.h"
#include "modules/hev.h"

// Gathers harmonic magnitudes second by second and, on an Evaluate pulse, judges their RMS against
// the configured limits. HEV_Operate handles Reset or Evaluate first and then lets accumulate add
// the current second. Three seconds in the short table form a block whose mean squares go into the
// long table. From that, evaluate forms percentages, logs limit crossings, updates the counters
// and empties both tables. The status arrays outlast the interval, so an event is written only
// when a limit is crossed.
std::array<std::array<AnyData, HEV_NUM_INSTANCES>, HEV_NUM_COUNTERS> HEV_Counter{};
std::array<std::array<TimeStamp, HEV_NUM_INSTANCES>, HEV_NUM_COUNTERS> HEV_CounterTime{};
std::array<std::array<char, HEV_LIMITS_TEXT_SIZE>, HEV_NUM_INSTANCES> HEV_Limits_Text{};
std::array<AnyData, HEV_NUM_INSTANCES> HEV_Limits{}, HEV_TDLimit{}, HEV_EvalType{}, HEV_EventPriority{},
    HEV_DiscardRatio{};
std::array<HevSums, HEV_NUM_INSTANCES> HEV_accumulation{}, HEV_short_accumulation{};
std::array<std::array<uint32_t, HEV_ORDERS>, HEV_NUM_INSTANCES> HEV_event_status{};
std::array<uint32_t, HEV_NUM_INSTANCES> HEV_THD_event_status{};
std::array<HevLimitTable, HEV_NUM_INSTANCES> HEV_individual_limits_table{};
std::array<HevErrorBuffer, HEV_NUM_INSTANCES> HEV_error_buffer{};
MODHELP_DEFINE_STATE(HEV, HEV_NUM_INSTANCES, HEV_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 15> HEV_Register_Names = {
    "Source",         "Max Demand", "Valid",        "Enable",          "Evaluate",
    "Reset",          "Limits",     "TD Limit",     "Discard Ratio",   "Eval Type",
    "Event Priority", "Num Valid",  "Num Exceeded", "Num TD Exceeded", "Num Invalid"};

constexpr const char* HEV_Factory_Limits =
    "h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;"
    "h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5";
constexpr NBBounds HEV_Total_Limit_Bounds{ADT_FIXED3, 0, 8000, 100000, ADT_FIXED3};
constexpr NBBounds HEV_Discard_Ratio_Bounds{ADT_FIXED3, 0, 500, 1000, ADT_FIXED3};
constexpr NBBounds HEV_Event_Priority_Bounds{ADT_UINT32, 0, 0, 255, ADT_UINT32};
constexpr std::array<EnumEntry, 2> HEV_Eval_Mode_Entries = {{{0, "Harmonics"}, {1, "Interharmonics"}}};
constexpr EnumList HEV_Eval_Mode_Enums{HEV_Eval_Mode_Entries.data(), 2};

// The order texts of the events, orders 2 to 50.
#define HEV_OUT_OF_RANGE(X, n) &AnyStr_H##n##OutOfRange,
#define HEV_BACK_WITHIN_RANGE(X, n) &AnyStr_H##n##BackWithinRange,
constexpr std::array<const AnyData*, HEV_NUM_LIMITS> HEV_event_lookup = {ANYSTR_HARMONIC_ORDERS(HEV_OUT_OF_RANGE, _)};
constexpr std::array<const AnyData*, HEV_NUM_LIMITS> HEV_event_lookup_OK = {
    ANYSTR_HARMONIC_ORDERS(HEV_BACK_WITHIN_RANGE, _)};
#undef HEV_OUT_OF_RANGE
#undef HEV_BACK_WITHIN_RANGE
// By Eval Type.
constexpr std::array<const AnyData*, 2> HEV_harmonic_event = {&AnyStr_HarmonicLimitExceeded,
                                                              &AnyStr_InterharmonicLimitExceeded};
constexpr std::array<const AnyData*, 2> HEV_harmonic_event_OK = {&AnyStr_HarmonicLimitRegained,
                                                                 &AnyStr_InterharmonicLimitRegained};

constexpr RegisterDecl counter(uint16_t name, uint16_t first, std::size_t n) {
  return MODHELP_numeric(name, MODHELP_run(first, HEV_NUM_INSTANCES), HEV_Counter[n], HEV_CounterTime[n]);
}
constexpr std::array<RegisterDecl, HEV_NUM_COUNTERS> HEV_Outputs = {
    counter(11, 0x4EC3, HEV_NUM_VALID), counter(12, 0x4ED3, HEV_NUM_EXCEEDED), counter(13, 0x4EE3, HEV_NUM_TD_EXCEEDED),
    counter(14, 0x4EF3, HEV_NUM_INVALID)};
constexpr std::array<RegisterDecl, 4> HEV_Setups = {{
    MODHELP_string(6, MODHELP_run(0x54E8, HEV_NUM_INSTANCES), HEV_Limits, HEV_LIMITS_TEXT_SIZE, HEV_Factory_Limits,
                   Strided<char>{HEV_Limits_Text[0].data(), HEV_LIMITS_TEXT_SIZE}),
    MODHELP_bounded(7, MODHELP_run(0x40B3, HEV_NUM_INSTANCES), HEV_TDLimit, &HEV_Total_Limit_Bounds),
    MODHELP_enumerated(9, MODHELP_run(0x7DD5, HEV_NUM_INSTANCES), HEV_EvalType, &HEV_Eval_Mode_Enums),
    MODHELP_bounded(10, MODHELP_run(0x40C3, HEV_NUM_INSTANCES), HEV_EventPriority, &HEV_Event_Priority_Bounds),
}};
// Named, in neither list, read by nothing.
constexpr std::array<RegisterDecl, 1> HEV_Others = {{
    MODHELP_bounded(8, MODHELP_run(0x40D3, HEV_NUM_INSTANCES), HEV_DiscardRatio, &HEV_Discard_Ratio_Bounds),
}};

// A setting other than interharmonics becomes 0, so the result can index the two-entry event
// tables.
uint16_t eval_type(uint16_t i) { return AnyData_CastTo_UINT16(&HEV_EvalType[i]) == HEV_INTERHARMONICS ? 1 : 0; }
uint16_t source(uint16_t i) { return HEV_Input[i][HEV_SOURCE].handle; }

// A counter that shows no value counts from 0, so the first valid interval after a reset yields 1.
uint32_t counter_value(uint16_t i, std::size_t n) {
  const AnyData& c = HEV_Counter[n][i];
  return MODHELP_is_available(&c) ? AnyData_CastTo_UINT32(&c) : 0;
}

void limit_event(uint16_t i, const TimeStamp& now, uint8_t state, const AnyData& cause, const AnyData& effect) {
  EventRecord r;
  r.time = now;
  // The setting's upper bound of 255 is the largest value that fits here.
  r.priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&HEV_EventPriority[i]));
  r.state = state;
  r.cause_handle = source(i);
  r.cause_value = cause;
  r.effect_handle = MODHELP_module_handle(HEV_Type, i);
  r.effect_value = effect;
  MODHELP_log_event(r);
}

void evaluate(uint16_t i, const TimeStamp& now) {
  const HevSums& acc = HEV_accumulation[i];
  std::array<uint32_t, HEV_NUM_COUNTERS> c{};
  for (std::size_t n = 0; n < HEV_NUM_COUNTERS; ++n) c[n] = counter_value(i, n);
  const uint32_t n = acc.count;
  // Without a completed block there is nothing to divide by. The pulse then has no effect:
  // counters, their times and the seconds gathered so far stay as they are.
  if (n == 0) return;
  const uint16_t type = eval_type(i);
  // Valid is looked at only now, not during the interval. An invalid interval leaves the event
  // statuses untouched, but its sums are still discarded below.
  if (AnyData_CastTo_Boolean(HEV_Input[i][HEV_VALID].value) == 0) {
    c[HEV_NUM_INVALID] += 1;
  } else {
    c[HEV_NUM_VALID] += 1;
    const ModuleInput& demand = HEV_Input[i][HEV_MAX_DEMAND];
    // Percentages refer to a linked Max Demand, otherwise to the fundamental's RMS: 200 blocks
    // with a sum of 10580000 give the root of 52900, which is 230.
    const float f =
        demand.handle != 0 ? AnyData_CastTo_Float(demand.value) : std::sqrt(acc.sum[0] / static_cast<float>(n));
    // With a smaller reference the interval still counts as valid, but no limit is compared and no
    // status changes.
    if (f > 0.01f) {
      bool exceeded = false;
      for (std::size_t h = 2; h <= HEV_ORDERS; ++h) {
        const HevLimit& limit = HEV_individual_limits_table[i][h - HEV_FIRST_ORDER];
        if (limit.present == 0) continue;
        // For order 5 and 200 blocks, a sum of 51842 gives an RMS of 16.1, which is 7 percent of
        // 230 and above the factory limit of 6.0.
        const float p = std::sqrt(acc.sum[h - 1] / static_cast<float>(n)) / f * 100.0f;
        uint32_t& status = HEV_event_status[i][h - 1];
        // A value equal to the limit is within range. The status lets a lasting violation write
        // one event, and the return a second one.
        if (p > limit.limit) {
          exceeded = true;
          if (status == 0) {
            status = 1;
            limit_event(i, now, 1, *HEV_harmonic_event[type], *HEV_event_lookup[h - HEV_FIRST_ORDER]);
          }
        } else if (status == 1) {
          status = 0;
          limit_event(i, now, 2, *HEV_harmonic_event_OK[type], *HEV_event_lookup_OK[h - HEV_FIRST_ORDER]);
        }
      }
      // Once per interval, however many orders were over their limits.
      if (exceeded) c[HEV_NUM_EXCEEDED] += 1;
      if (type == 0) {
        const float t = std::sqrt(acc.total / static_cast<float>(n)) * 100.0f / f;
        uint32_t& status = HEV_THD_event_status[i];
        if (t > AnyData_CastTo_Float(&HEV_TDLimit[i])) {
          c[HEV_NUM_TD_EXCEEDED] += 1;
          if (status == 0) {
            status = 1;
            limit_event(i, now, 1, AnyStr_HarmonicLimitExceeded, AnyStr_THDOutOfRange);
          }
        } else if (status == 1) {
          status = 0;
          limit_event(i, now, 2, AnyStr_HarmonicLimitRegained, AnyStr_THDBackWithinRange);
        }
      }
    }
  }
  for (std::size_t k = 0; k < HEV_NUM_COUNTERS; ++k) {
    // No total is judged for interharmonics, so this counter shows no value; a later harmonics
    // interval counts it from 0 again.
    if (k == HEV_NUM_TD_EXCEEDED && type == HEV_INTERHARMONICS)
      MODHELP_not_available(&HEV_Counter[k][i]);
    else
      AnyData_Set_UINT32(&HEV_Counter[k][i], c[k]);
    HEV_CounterTime[k][i] = now;
  }
  // An unfinished block is dropped as well, so its seconds do not run into the next interval.
  HEV_Init_Accumulation_Table(i);
  HEV_Init_Short_Accumulation_Table(i);
}

// One enabled second into the current 3-second block.
void accumulate(uint16_t i) {
  HevSums& s = HEV_short_accumulation[i];
  const uint16_t type = eval_type(i);
  const uint16_t src = source(i);
  s.count += 1;
  // Read as a harmonic whatever the Eval Type, because interharmonics too are put in percent of
  // the fundamental.
  const float fundamental = HEV_JZ_Get_Frequency_Magnitude(0, src, 0);
  s.sum[0] += fundamental * fundamental;
  for (uint16_t k = 1; k < HEV_ORDERS; ++k) {
    const float m = HEV_JZ_Get_Frequency_Magnitude(k, src, type);
    s.sum[k] += m * m;
  }
  const float total = HEV_JZ_Get_Total_Frequency_Magnitude(HEV_ORDERS, src, type);
  s.total += total * total;
  if (s.count <= 2) return;
  HevSums& acc = HEV_accumulation[i];
  const auto seconds = static_cast<float>(s.count);
  // Magnitudes 2, 2 and 5 have squares summing to 33, so the block adds 11. Averaging here lets
  // evaluate divide by the number of blocks alone.
  for (std::size_t k = 0; k < HEV_ORDERS; ++k) acc.sum[k] += s.sum[k] / seconds;
  acc.total += s.total / seconds;
  acc.count += 1;
  HEV_Init_Short_Accumulation_Table(i);
}

}  // namespace

constinit const ModuleRegisters HEV_registers{HEV_CLASS_ID, HEV_FIRST_HANDLE, 0,          HEV_NUM_INSTANCES,
                                              HEV_Outputs,  HEV_Setups,       HEV_Others, HEV_Register_Names};

void HEV_initialize_output_registers(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  for (std::size_t n = 0; n < HEV_NUM_COUNTERS; ++n) {
    MODHELP_not_available(&HEV_Counter[n][i]);
    HEV_CounterTime[n][i] = now;
  }
}

// With the statuses cleared, a limit that is still exceeded writes its event again at the next
// evaluation.
void HEV_initialize_event_status(uint16_t i) {
  HEV_event_status[i].fill(0);
  HEV_THD_event_status[i] = 0;
}

void HEV_Init_Accumulation_Table(uint16_t i) { HEV_accumulation[i] = HevSums{}; }
void HEV_Init_Short_Accumulation_Table(uint16_t i) { HEV_short_accumulation[i] = HevSums{}; }

uint16_t HEV_Check_Evaluate(uint16_t i) { return MODHELP_pulses(HEV_Input[i][HEV_EVALUATE]); }
uint16_t HEV_Check_Reset(uint16_t i) { return MODHELP_pulses(HEV_Input[i][HEV_RESET]); }

void HEV_Factory_Init() {
  MODHELP_factory_init(HEV_Type);
  for (uint16_t i = 0; i < HEV_NUM_INSTANCES; ++i) {
    HEV_initialize_output_registers(i);
    HEV_Init_Accumulation_Table(i);
    HEV_Init_Short_Accumulation_Table(i);
    HEV_initialize_event_status(i);
    // The table gets its limits when the Limits text is parsed, at power-up or in the online
    // check.
    HEV_PARSE_Init_Table(HEV_individual_limits_table[i]);
  }
}

void HEV_PowerUp_Init() {
  MODHELP_powerup_init(HEV_Type);
  for (uint16_t i = 0; i < HEV_NUM_INSTANCES; ++i) {
    HEV_initialize_event_status(i);
    HEV_Init_Accumulation_Table(i);
    HEV_Init_Short_Accumulation_Table(i);
    // A flag other than 0 marks an instance that is not created, so its text is not parsed.
    if (HEV_CreateFlag[i] != 0) continue;
    if (HEV_PARSE_Parse_SetupString(HEV_Limits_Text[i].data(), HEV_individual_limits_table[i], HEV_error_buffer[i]) !=
        HEV_PARSE_OK)
      HEV_PARSE_Init_Table(HEV_individual_limits_table[i]);
  }
}

void HEV_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  // Both inputs are read at every step, also while disabled, so an Evaluate pulse that arrives
  // then is used up and does not take effect on enabling.
  const uint16_t resets = HEV_Check_Reset(i);
  const uint16_t evaluations = HEV_Check_Evaluate(i);
  const bool enabled = AnyData_CastTo_Boolean(HEV_Input[i][HEV_ENABLE].value) != 0;
  // Reset wins over an Evaluate seen in the same step, and several Evaluate pulses make one
  // evaluation.
  if (resets > 0) {
    HEV_initialize_output_registers(i);
    HEV_Init_Accumulation_Table(i);
    HEV_Init_Short_Accumulation_Table(i);
    HEV_initialize_event_status(i);
  } else if (evaluations > 0 && enabled) {
    evaluate(i, now);
  }
  // Comes after the evaluation, so the current second already belongs to the new interval.
  if (enabled) accumulate(i);
}
