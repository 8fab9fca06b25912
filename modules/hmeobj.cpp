// The Harmonics Measurement module's state, registers, initialisation and
// step.
#include <algorithm>
#include <cmath>

#include "host/time_ravo.h"
#include "modules/hme.h"

// Turns the harmonics service's aggregates into output registers. On each step HME_Operate derives
// the mode from the setups and links, takes an aggregate into the instance's control block if its
// update time is new, and calls hme_output either at once or when Evaluate pulses. The control
// block carries the running sums or maxima from step to step, so it must be output before it is
// reset. The register declarations point straight into HME_Output and the control blocks' output
// time, so writing a cell there is what publishes it.
std::array<HmeOutputs, HME_NUM_INSTANCES> HME_Output{};
std::array<HmeControlBlock, HME_NUM_INSTANCES> HME_internalControlBlock{};
std::array<AnyData, HME_NUM_INSTANCES> HME_MeasureType{}, HME_AggregationMethod{}, HME_DisplayMode{};
MODHELP_DEFINE_STATE(HME, HME_NUM_INSTANCES, HME_NUM_INPUTS);

namespace {

// The register declarations refer to these names by position: setups use 3 to 5, and totals start
// at 8 in the order of HmeTotalIndex. Inserting a name shifts all that follow.
constexpr std::array<const char*, 13> HME_Register_Names = {
    "Source", "Max Demand", "Evaluate",     "Measure Type", "Aggregation Method", "Display Mode", "Magnitude",
    "Phase",  "Total HD",   "Total Cap HD", "Total Ind HD", "Total Even HD",      "Total Odd HD"};
constexpr uint16_t NAME_MAGNITUDE = 6, NAME_PHASE = 7, NAME_FIRST_TOTAL = 8;

constexpr std::array<EnumEntry, 2> HME_Measure_Type_Entries = {{{0, "Harmonics"}, {1, "Interharmonics"}}};
constexpr EnumList HME_Measure_Type_Enums{HME_Measure_Type_Entries.data(), 2};
constexpr std::array<EnumEntry, 4> HME_aggregationMethod_Entries = {
    {{0, "Tvs Aggregation"}, {1, "Tvs Maximums"}, {2, "4-30 150/180 Cycle"}, {3, "4-30 10 Minute"}}};
constexpr EnumList HME_aggregationMethod_Enums{HME_aggregationMethod_Entries.data(), 4};
constexpr std::array<EnumEntry, 2> HME_Display_Mode_Entries = {
    {{0, "Magnitude Outputs Displayed as Engineering Units"}, {1, "Magnitude Outputs Displayed as Percentages"}}};
constexpr EnumList HME_Display_Mode_Enums{HME_Display_Mode_Entries.data(), 2};

// The distance between the same cell of two neighbouring instances; one declaration thus serves
// all 12.
constexpr std::ptrdiff_t kOutputStride = sizeof(HmeOutputs);
constexpr Strided<TimeStamp> output_time() {
  return Strided<TimeStamp>{&HME_internalControlBlock[0].output_time, sizeof(HmeControlBlock)};
}

// Instances 1 to 9 from `first`, 10 to 12 from `second`.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> runs(uint16_t first, uint16_t second) {
  return MODHELP_runs({{1, 9, first}, {10, 12, second}});
}

// Each order takes nine handles in the first run and three in the second. Magnitude 2 thus starts
// at 0x3800 + 9 = 0x3809 for instance 1 and at 0x8516 + 3 = 0x8519 for instance 10.
constexpr RegisterDecl order_register(uint16_t name, uint16_t k, uint16_t first, uint16_t second, AnyData* cell) {
  return MODHELP_numbered(
      MODHELP_numeric(name,
                      runs(static_cast<uint16_t>(first + 9 * (k - 1)), static_cast<uint16_t>(second + 3 * (k - 1))),
                      Strided<AnyData>{cell, kOutputStride}, output_time()),
      k);
}
constexpr RegisterDecl magnitude(uint16_t k) {
  return order_register(NAME_MAGNITUDE, k, 0x3800, 0x8516, &HME_Output[0].magnitude[k - 1]);
}
// The phase handles start 63 orders after the magnitudes: 0x3800 + 9 * 63 = 0x3A37 and 0x8516 + 3
// * 63 = 0x85D3. Raising an order above 63 would run into them.
constexpr RegisterDecl phase(uint16_t k) {
  return order_register(NAME_PHASE, k, 0x3A37, 0x85D3, &HME_Output[0].phase[k - 1]);
}
constexpr RegisterDecl total(std::size_t t, const std::array<HandleRun, REGCAT_MAX_RUNS>& handles) {
  return MODHELP_numeric(static_cast<uint16_t>(NAME_FIRST_TOTAL + t), handles,
                         Strided<AnyData>{&HME_Output[0].total[t], kOutputStride}, output_time());
}

// The output list: magnitudes and phases of the build's orders, the totals.
constexpr std::size_t kListed = 2 * HME_ORDERS + HME_NUM_TOTALS;
// With H orders, magnitudes fill places 0 to H - 1, phases H to 2H - 1, and the totals the last
// five.
constexpr std::array<RegisterDecl, kListed> make_outputs() {
  std::array<RegisterDecl, kListed> o{};
  for (uint16_t k = 1; k <= HME_ORDERS; ++k) {
    o[k - 1] = magnitude(k);
    o[HME_ORDERS + k - 1] = phase(k);
  }
  o[2 * HME_ORDERS + HME_TOTAL_HD] = total(HME_TOTAL_HD, runs(0x3C6E, 0x3FDF));
  o[2 * HME_ORDERS + HME_TOTAL_CAP] = total(HME_TOTAL_CAP, runs(0x3C77, 0x3FE2));
  o[2 * HME_ORDERS + HME_TOTAL_IND] = total(HME_TOTAL_IND, runs(0x3C80, 0x3FE5));
  o[2 * HME_ORDERS + HME_TOTAL_EVEN] = total(HME_TOTAL_EVEN, MODHELP_run(0x3FE8, HME_NUM_INSTANCES));
  o[2 * HME_ORDERS + HME_TOTAL_ODD] = total(HME_TOTAL_ODD, MODHELP_run(0x3FF4, HME_NUM_INSTANCES));
  return o;
}
// The magnitude and phase registers of orders the build does not measure.
constexpr std::size_t kUnlisted = 2 * (HME_REGISTER_ORDERS - HME_ORDERS);
// Needs HME_ORDERS of at most 50, as the unsigned size would wrap. With 40 orders, for example,
// magnitudes 41 to 50 take places 0 to 9 and phases 10 to 19. hme_output does not write their
// cells, so they stay not available.
constexpr std::array<RegisterDecl, kUnlisted> make_others() {
  std::array<RegisterDecl, kUnlisted> o{};
  for (uint16_t k = HME_ORDERS + 1; k <= HME_REGISTER_ORDERS; ++k) {
    o[k - HME_ORDERS - 1] = magnitude(k);
    o[HME_REGISTER_ORDERS - HME_ORDERS + k - HME_ORDERS - 1] = phase(k);
  }
  return o;
}
constexpr std::array<RegisterDecl, kListed> HME_Outputs = make_outputs();
constexpr std::array<RegisterDecl, kUnlisted> HME_Others = make_others();
constexpr std::array<RegisterDecl, 3> HME_Setups = {{
    MODHELP_enumerated(3, runs(0x7DE5, 0x7FE4), HME_MeasureType, &HME_Measure_Type_Enums),
    MODHELP_enumerated(4, MODHELP_run(0x7FE7, HME_NUM_INSTANCES), HME_AggregationMethod, &HME_aggregationMethod_Enums),
    MODHELP_enumerated(5, MODHELP_run(0x7FF3, HME_NUM_INSTANCES), HME_DisplayMode, &HME_Display_Mode_Enums),
}};

uint16_t source(uint16_t i) { return HME_Input[i][HME_SOURCE].handle; }
bool voltage_source(uint16_t i) { return source(i) >= 0x0F00 && source(i) <= 0x0F02; }
// Any setup value other than 1 counts as harmonics, so callers get only 0 or 1.
uint16_t measure_type(uint16_t i) { return AnyData_CastTo_UINT16(&HME_MeasureType[i]) == HME_INTERHARMONICS ? 1 : 0; }

// Methods 0 and 1 need Evaluate to end their intervals; without that link they fall back to
// passing the 150/180-cycle aggregate through, as does an unknown method.
uint32_t mode_of(uint16_t i) {
  const bool evaluate = HME_Input[i][HME_EVALUATE].handle != 0;
  switch (AnyData_CastTo_UINT16(&HME_AggregationMethod[i])) {
    case 0: return evaluate ? HME_MODE_RMS : HME_MODE_150180;
    case 1: return evaluate ? HME_MODE_MAX : HME_MODE_150180;
    case 3: return HME_MODE_TEN_MIN;
    default: return HME_MODE_150180;
  }
}

// One aggregate as the block's fields would take it.
struct Aggregate {
  float fundamental = 0.0f;
  std::array<float, HME_ORDERS> magnitude{};
  float total = 0.0f, even = 0.0f, odd = 0.0f, inductive = 0.0f, capacitive = 0.0f;
};

Aggregate read_aggregate(uint16_t i, bool ten_minute) {
  const uint16_t s = source(i);
  const uint16_t kind = measure_type(i);
  Aggregate a;
  const auto magnitude = ten_minute ? HME_JZ_getTenMinFreqMagnitude : HME_JZ_get150180CycleFreqMagnitude;
  // Always from the harmonics, whatever the measure type, because it is the default denominator of
  // the percentages. For interharmonics it therefore differs from `magnitude[0]`.
  a.fundamental = magnitude(0, s, 0);
  for (uint16_t k = 0; k < HME_ORDERS; ++k) a.magnitude[k] = magnitude(k, s, kind);
  a.total = ten_minute ? HME_JZ_getTenMinTotalFreqMagnitude(s) : HME_JZ_get150180CycleTotalFreqMagnitude(s);
  a.even = ten_minute ? HME_JZ_getTenMinTotalEvenFreqMagnitude(s) : HME_JZ_get150180CycleTotalEvenFreqMagnitude(s);
  a.odd = ten_minute ? HME_JZ_getTenMinTotalOddFreqMagnitude(s) : HME_JZ_get150180CycleTotalOddFreqMagnitude(s);
  a.inductive = ten_minute ? HME_JZ_getTenMinTotalIndFreqMagnitude(s) : HME_JZ_get150180CycleTotalIndFreqMagnitude(s);
  a.capacitive = ten_minute ? HME_JZ_getTenMinTotalCapFreqMagnitude(s) : HME_JZ_get150180CycleTotalCapFreqMagnitude(s);
  return a;
}

// Applies `f(field, value)` to the fields aggregated over an interval.
template <typename F>
void each_field(HmeControlBlock& b, const Aggregate& a, F f) {
  // The inductive and capacitive totals are left out: they are output only for aggregates passed
  // through, where take_aggregate copies them itself.
  f(b.fundamental, a.fundamental);
  for (std::size_t k = 0; k < HME_ORDERS; ++k) f(b.magnitude[k], a.magnitude[k]);
  f(b.total, a.total);
  f(b.even, a.even);
  f(b.odd, a.odd);
}

void take_aggregate(uint16_t i, HmeControlBlock& b, bool ten_minute) {
  const Aggregate a = read_aggregate(i, ten_minute);
  each_field(b, a, [](float& field, float value) { field = value; });
  if (voltage_source(i)) {
    b.inductive = a.inductive;
    b.capacitive = a.capacitive;
  }
}

// A denominator below 0.01 gives 0 instead of a division by zero or a meaningless huge ratio.
// Otherwise 5 of 200 gives 2.5.
float percent(float value, float denominator) { return denominator < 0.01f ? 0.0f : value / denominator * 100.0f; }

void set(AnyData& cell, float value) { AnyData_Set_Float(&cell, value); }

}  // namespace

constinit const ModuleRegisters HME_registers{HME_CLASS_ID, HME_FIRST_HANDLE, 0,          HME_NUM_INSTANCES,
                                              HME_Outputs,  HME_Setups,       HME_Others, HME_Register_Names};

void HME_initialize_output_registers(uint16_t i) {
  HmeOutputs& o = HME_Output[i];
  for (AnyData& cell : o.magnitude) MODHELP_not_available(&cell);
  for (AnyData& cell : o.phase) MODHELP_not_available(&cell);
  for (AnyData& cell : o.total) MODHELP_not_available(&cell);
}

void HME_initInternalControlBlock(uint16_t i) { HME_internalControlBlock[i] = HmeControlBlock{}; }

HmeControlBlock* HME_getInternalControlBlockPtr(uint16_t i) {
  return i < HME_NUM_INSTANCES ? &HME_internalControlBlock[i] : nullptr;
}

// The time stamps must survive: if `last_update` were cleared, the aggregate just counted would be
// taken again in the next interval.
void hme_resetInternalControlBlock(HmeControlBlock& b) {
  b.count = 0;
  b.fundamental = 0.0f;
  b.magnitude.fill(0.0f);
  b.total = b.even = b.odd = b.inductive = b.capacitive = 0.0f;
}

// A positive answer also marks the aggregate as taken, so call this once per step and use the
// values when it returns true. Only the seconds are compared; a differing fraction alone is not a
// new aggregate.
bool hme_areNewHarmonicValuesAvailable(uint16_t, HmeControlBlock& b) {
  const TimeStamp candidate =
      b.mode == HME_MODE_TEN_MIN ? TimeStamp{HME_JZ_getTenMinUpdateTime(), 0} : HME_JZ_get150180CycleUpdateTime();
  if (candidate.seconds == b.last_update.seconds) return false;
  b.last_update = candidate;
  return true;
}

uint16_t HME_Check_Evaluate(uint16_t i) { return MODHELP_pulses(HME_Input[i][HME_EVALUATE]); }

// Publishes the block without changing its values; only `output_time` is set. In mode 0 the caller
// must already have turned the sums into RMS values.
void hme_output(uint16_t i, HmeControlBlock& b) {
  HmeOutputs& o = HME_Output[i];
  const ModuleInput& demand = HME_Input[i][HME_MAX_DEMAND];
  // A linked but unavailable Max Demand falls back to the fundamental, so the percentages still
  // have a base.
  const float d =
      demand.handle != 0 && MODHELP_is_available(demand.value) ? AnyData_CastTo_Float(demand.value) : b.fundamental;
  const bool aggregate_passed = b.mode == HME_MODE_150180 || b.mode == HME_MODE_TEN_MIN;
  // An aggregate passed through keeps the service's time; an interval ended by Evaluate gets the
  // time of this step.
  if (aggregate_passed)
    b.output_time = b.last_update;
  else
    TimeGet(&b.output_time);
  const bool harmonics = measure_type(i) == 0;
  const bool percentages = AnyData_CastTo_UINT16(&HME_DisplayMode[i]) == HME_PERCENT;
  for (std::size_t k = 0; k < HME_ORDERS; ++k) {
    // Harmonic order 1 stays in engineering units even in percent mode, since against itself it
    // would just read 100. The first interharmonic group is converted like the others.
    const bool engineering = !percentages || (harmonics && k == 0);
    set(o.magnitude[k], engineering ? b.magnitude[k] : percent(b.magnitude[k], d));
  }
  if (aggregate_passed && harmonics) {
    const auto phase = b.mode == HME_MODE_TEN_MIN ? HME_JZ_getTenMinPhase : HME_JZ_get150180CyclePhase;
    for (uint16_t k = 0; k < HME_ORDERS; ++k) set(o.phase[k], phase(k, source(i)));
  } else {
    // RMS and maximum intervals collect no phases and no capacitive or inductive totals, and
    // interharmonics have none, so older values must not remain in these cells.
    for (std::size_t k = 0; k < HME_ORDERS; ++k) MODHELP_not_available(&o.phase[k]);
    MODHELP_not_available(&o.total[HME_TOTAL_CAP]);
    MODHELP_not_available(&o.total[HME_TOTAL_IND]);
    // Interharmonics have no totals at all, so the return skips the writes below.
    if (!harmonics) {
      MODHELP_not_available(&o.total[HME_TOTAL_HD]);
      MODHELP_not_available(&o.total[HME_TOTAL_EVEN]);
      MODHELP_not_available(&o.total[HME_TOTAL_ODD]);
      return;
    }
  }
  if (aggregate_passed) {
    if (voltage_source(i)) {
      set(o.total[HME_TOTAL_CAP], percent(b.capacitive, d));
      set(o.total[HME_TOTAL_IND], percent(b.inductive, d));
    } else {
      // On current channels the split into capacitive and inductive is not given, and
      // take_aggregate did not fill these fields.
      MODHELP_not_available(&o.total[HME_TOTAL_CAP]);
      MODHELP_not_available(&o.total[HME_TOTAL_IND]);
    }
  }
  set(o.total[HME_TOTAL_HD], percent(b.total, d));
  set(o.total[HME_TOTAL_EVEN], percent(b.even, d));
  set(o.total[HME_TOTAL_ODD], percent(b.odd, d));
}

void HME_Factory_Init() {
  MODHELP_factory_init(HME_Type);
  for (uint16_t i = 0; i < HME_NUM_INSTANCES; ++i) {
    HME_initialize_output_registers(i);
    HME_initInternalControlBlock(i);
  }
}

void HME_PowerUp_Init() {
  MODHELP_powerup_init(HME_Type);
  for (uint16_t i = 0; i < HME_NUM_INSTANCES; ++i) {
    HME_initialize_output_registers(i);
    HME_initInternalControlBlock(i);
  }
}

void HME_Operate(uint16_t i) {
  HmeControlBlock& b = HME_internalControlBlock[i];
  b.mode = mode_of(i);
  switch (b.mode) {
    case HME_MODE_MAX:
      // Each field keeps its own maximum, so the fundamental and a harmonic may come from
      // different aggregates, and a percentage is then one maximum over the other.
      if (hme_areNewHarmonicValuesAvailable(i, b))
        each_field(b, read_aggregate(i, false), [](float& field, float value) { field = std::max(field, value); });
      // Evaluate is checked after the new aggregate is taken, so an aggregate arriving in the same
      // step as the pulse still belongs to the ending interval. Several pulses in one step end
      // just one interval.
      if (HME_Check_Evaluate(i) != 0) {
        hme_output(i, b);
        hme_resetInternalControlBlock(b);
      }
      break;
    case HME_MODE_RMS:
      if (hme_areNewHarmonicValuesAvailable(i, b)) {
        b.count += 1;
        // The fields hold sums of squares until Evaluate ends the interval; they are not
        // magnitudes in between.
        each_field(b, read_aggregate(i, false), [](float& field, float value) { field += value * value; });
      }
      if (HME_Check_Evaluate(i) != 0) {
        if (b.count > 0) {
          const auto n = static_cast<float>(b.count);
          // The empty Aggregate only satisfies each_field; the function ignores its values.
          // Aggregates of 3 and 4 give a sum of 25, and sqrt(25 / 2) is about 3.54.
          each_field(b, Aggregate{}, [n](float& field, float) { field = std::sqrt(field / n); });
        } else {
          // A pulse without any aggregate since the last one avoids dividing by 0 and publishes
          // zeros.
          hme_resetInternalControlBlock(b);
        }
        hme_output(i, b);
        hme_resetInternalControlBlock(b);
      }
      break;
    case HME_MODE_150180:
    case HME_MODE_TEN_MIN:
      // Without a new aggregate the outputs and their time stamp stay as they are.
      if (hme_areNewHarmonicValuesAvailable(i, b)) {
        take_aggregate(i, b, b.mode == HME_MODE_TEN_MIN);
        hme_output(i, b);
      }
      break;
    default: break;
  }
}
