// The Disturbance Analyzer module's state, registers, initialisation and
// step.
#include <algorithm>
#include <limits>

#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/saturate.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/dan.h"

// Runs a small state machine per phase and one over all phases. Each pass of DAN_Operate takes
// both clocks, handles Reset, Enable and Nominal in that order, then classifies each linked source
// against the levels, moves its phase state and writes pulses, flags, events and results.
// all_phases runs last, as it reads the states just set. A reset, a dropped Enable or a lost input
// goes through DAN_restart_phase, which withdraws the outputs and logs an end for a phase that was
// disturbed. Durations come from the meter time of the pass, stamps and event times from its
// system time.
std::array<std::array<AnyData, DAN_NUM_OUTPUTS>, DAN_NUM_INSTANCES> DAN_Output{};
std::array<std::array<TimeStamp, DAN_NUM_INSTANCES>, DAN_NUM_PHASES> DAN_ExtremeTime{}, DAN_LimitTime{};
std::array<AnyData, DAN_NUM_INSTANCES> DAN_Pickup{}, DAN_Dropout{}, DAN_EvPriority{};
std::array<DanInternal, DAN_NUM_INSTANCES> DAN_Internal{};
MODHELP_DEFINE_STATE(DAN, DAN_NUM_INSTANCES, DAN_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 16> DAN_Register_Names = {
    "Source",         "Nominal",           "Enable",       "Reset",     "Pickup",       "Dropout", "EvPriority",
    "Extreme",        "Duration",          "Duration All", "DistStart", "DistAllStart", "DistEnd", "DistAllEnd",
    "Limit Exceeded", "Limit Exceeded All"};

constexpr NBBounds DAN_Pickup_Bounds{ADT_UINT32, 0, 0, 1000, ADT_UINT32};
constexpr NBBounds DAN_Dropout_Bounds{ADT_UINT32, 0, 0, 1000, ADT_UINT32};
constexpr NBBounds DAN_EventPriority_Bounds{ADT_UINT32, 0, 127, 255, ADT_UINT32};

constexpr float DIP_EXTREME_RESET = 4294967296.0f;
constexpr uint32_t ONE_DAY = 86400;

constexpr Strided<AnyData> output_cells(std::size_t n) { return MODHELP_column(DAN_Output, n); }

// One output register of the block: name, its handles (first, stride 1),
// the class, its cells, its time stamps.
constexpr RegisterDecl output(RegClass cls, uint16_t name, uint16_t number, uint16_t first, std::size_t n,
                              Strided<TimeStamp> stamps = {}) {
  RegisterDecl d{.cls = cls,
                 .name_index = name,
                 .name_number = number,
                 .runs = MODHELP_run(first, DAN_NUM_INSTANCES),
                 .cells = output_cells(n),
                 .stamps = stamps};
  if (cls == RegClass::Boolean) {
    d.on_text = "Exceeded";
    d.off_text = "Within Limit";
  }
  return d;
}

// Each entry stands at its DanOutputIndex, which is also its column in DAN_Output; out and
// out_handle rely on that match. The per-phase handles go in blocks of six, one handle per
// instance: Extreme 1 starts at 0x4F33, Extreme 2 at 0x4F39. The all-phase outputs carry the
// number 0.
constexpr std::array<RegisterDecl, DAN_NUM_OUTPUTS> make_outputs() {
  std::array<RegisterDecl, DAN_NUM_OUTPUTS> o{};
  for (uint16_t k = 0; k < DAN_NUM_PHASES; ++k) {
    const auto number = static_cast<uint16_t>(k + 1);
    const auto step = static_cast<uint16_t>(6 * k);
    o[DAN_EXTREME + k] = output(RegClass::Numeric, 7, number, static_cast<uint16_t>(0x4F33 + step), DAN_EXTREME + k,
                                MODHELP_cells(DAN_ExtremeTime[k]));
    o[DAN_DURATION + k] = output(RegClass::Numeric, 8, number, static_cast<uint16_t>(0x4F45 + step), DAN_DURATION + k,
                                 MODHELP_cells(DAN_ExtremeTime[k]));
    o[DAN_DIST_START + k] =
        output(RegClass::Pulse, 10, number, static_cast<uint16_t>(0x6F42 + step), DAN_DIST_START + k);
    o[DAN_DIST_END + k] = output(RegClass::Pulse, 12, number, static_cast<uint16_t>(0x6F54 + step), DAN_DIST_END + k);
    o[DAN_LIMIT_EXCEEDED + k] = output(RegClass::Boolean, 14, number, static_cast<uint16_t>(0x630E + step),
                                       DAN_LIMIT_EXCEEDED + k, MODHELP_cells(DAN_LimitTime[k]));
  }
  o[DAN_DURATION_ALL] = output(RegClass::Numeric, 9, 0, 0x87F8, DAN_DURATION_ALL);
  o[DAN_DIST_ALL_START] = output(RegClass::Pulse, 11, 0, 0x358E, DAN_DIST_ALL_START);
  o[DAN_DIST_ALL_END] = output(RegClass::Pulse, 13, 0, 0x3594, DAN_DIST_ALL_END);
  o[DAN_LIMIT_EXCEEDED_ALL] = output(RegClass::Boolean, 15, 0, 0x6698, DAN_LIMIT_EXCEEDED_ALL);
  return o;
}
constexpr std::array<RegisterDecl, DAN_NUM_OUTPUTS> DAN_Outputs = make_outputs();

constexpr RegisterDecl setup(uint16_t name, uint16_t first, std::array<AnyData, DAN_NUM_INSTANCES>& cells,
                             const NBBounds* bounds) {
  return MODHELP_bounded(name, MODHELP_run(first, DAN_NUM_INSTANCES), cells, bounds);
}
constexpr std::array<RegisterDecl, 3> DAN_Setups = {
    setup(4, 0x4123, DAN_Pickup, &DAN_Pickup_Bounds),
    setup(5, 0x4129, DAN_Dropout, &DAN_Dropout_Bounds),
    setup(6, 0x412F, DAN_EvPriority, &DAN_EventPriority_Bounds),
};

AnyData& out(uint16_t i, std::size_t n) { return DAN_Output[i][n]; }
uint16_t out_handle(uint16_t i, std::size_t n) { return REGCAT_handle_of(DAN_Outputs[n], i); }
uint8_t ev_priority(uint16_t i) { return static_cast<uint8_t>(AnyData_CastTo_UINT32(&DAN_EvPriority[i])); }

// Puts the extreme at the far end, 0 for swells and 2^32 for dips, so that the values of a
// disturbance take its place. It reads swell_mode, which therefore has to be set before. The
// outputs are not touched.
void clear_phase(uint16_t i, std::size_t k) {
  DanInternal& w = DAN_Internal[i];
  w.state[k] = DAN_IDLE;
  w.start[k] = TimeStamp{};
  w.extreme[k] = w.swell_mode != 0 ? 0.0f : DIP_EXTREME_RESET;
}

// A start or end record of phase k, straight to the event log under the
// module-side limit (at 70 the threshold record, state 0).
void phase_event(uint16_t i, std::size_t k, uint8_t state, uint16_t cause, const AnyData& cause_value) {
  const uint8_t priority = ev_priority(i);
  // Priority 0 turns off the log records of the instance; flags and pulses are unaffected.
  if (priority == 0) return;
  EventRecord r;
  r.time = DAN_Internal[i].now;
  r.priority = priority;
  r.state = state;
  r.cause_handle = cause;
  r.cause_value = cause_value;
  r.effect_handle = out_handle(i, DAN_LIMIT_EXCEEDED + k);
  // The record takes the Limit Exceeded cell as it stands, so callers change the flag before they
  // log.
  r.effect_value = out(i, DAN_LIMIT_EXCEEDED + k);
  ELC_write_log_event(&r);
}

// A duration from `start` to the pass's meter time: fixed-point seconds up
// to a day, whole seconds beyond.
void set_duration(AnyData& cell, const TimeStamp& start, const TimeStamp& meter_time) {
  // Milliseconds serve as thousandths of a second here, 1500 giving 1.500; a full day is
  // 86,400,000 of them, well inside 32 bits.
  if (Time_Get_DiffS(&meter_time, &start) > ONE_DAY)
    AnyData_Set_UINT32(&cell, Time_Get_DiffS(&meter_time, &start));
  else
    AnyData_Set_Fixed3(&cell, Time_Get_DiffMS(&meter_time, &start));
}

bool source_available(uint16_t i, std::size_t k) {
  const ModuleInput& source = DAN_Input[i][DAN_SOURCE + k];
  return source.handle != 0 && MODHELP_is_available(source.value);
}

// Where a scaled value lies against the levels.
enum class Level { Beyond, Normal, Band };

// With Nominal 120, Pickup 80 and Dropout 90 the levels are 960 and 1080: 95.0 (950) is Beyond,
// 100.0 (1000) lies in the Band and 110.0 (1100) is Normal. A value equal to a level falls into
// the Band in both modes. The direction comes from swell_mode as set at initialisation, the levels
// from the setups on each call.
Level classify(uint16_t i, uint32_t scaled) {
  const DanInternal& w = DAN_Internal[i];
  const uint32_t pickup = DAN_threshold(AnyData_CastTo_UINT32(&DAN_Pickup[i]), w.nominal);
  const uint32_t dropout = DAN_threshold(AnyData_CastTo_UINT32(&DAN_Dropout[i]), w.nominal);
  if (w.swell_mode == 0) {
    if (scaled < pickup) return Level::Beyond;
    if (scaled > dropout) return Level::Normal;
  } else {
    if (scaled > pickup) return Level::Beyond;
    if (scaled < dropout) return Level::Normal;
  }
  return Level::Band;
}

// Started lasts one pass, the one that gives the start pulse; a second pass outside Normal moves
// it on to In Disturbance. The band gives hysteresis: it neither starts an idle phase nor ends a
// disturbed one. A phase that is back to Normal right after its start still goes through Ending,
// so it gets its end pulse and results.
int32_t next_state(int32_t state, Level level) {
  switch (level) {
    case Level::Beyond: return state == DAN_STARTED || state == DAN_IN_DISTURBANCE ? DAN_IN_DISTURBANCE : DAN_STARTED;
    case Level::Normal: return state == DAN_STARTED || state == DAN_IN_DISTURBANCE ? DAN_ENDING : DAN_IDLE;
    case Level::Band: return state == DAN_STARTED ? DAN_IN_DISTURBANCE : state;
  }
  return state;
}

void update_extreme(uint16_t i, std::size_t k, float v) {
  DanInternal& w = DAN_Internal[i];
  if (w.swell_mode == 0 ? v < w.extreme[k] : v > w.extreme[k]) w.extreme[k] = v;
}

// One linked phase of a pass.
void evaluate_phase(uint16_t i, std::size_t k) {
  DanInternal& w = DAN_Internal[i];
  const ModuleInput& source = DAN_Input[i][DAN_SOURCE + k];
  if (!MODHELP_is_available(source.value)) {
    DAN_restart_phase(i, k, DAN_SOURCE_NOT_AVAILABLE);
    return;
  }
  const float v = AnyData_CastTo_Float(source.value);
  // The cast keeps the signed pattern: -5.0 gives -50 and then 4,294,967,246, so a negative value
  // compares as a very high one.
  const auto scaled = static_cast<uint32_t>(Util_saturate<int32_t>(v * 10.0f));
  w.state[k] = next_state(w.state[k], classify(i, scaled));
  AnyData& limit = out(i, DAN_LIMIT_EXCEEDED + k);
  switch (w.state[k]) {
    case DAN_STARTED:
      AnyData_Set_Boolean(&limit, 1);
      DAN_LimitTime[k][i] = w.now;
      DT_GenPulse(&out(i, DAN_DIST_START + k));
      phase_event(i, k, 1, source.handle, AnyStr_DisturbanceStart);
      w.start[k] = w.meter_time;
      update_extreme(i, k, v);
      break;
    case DAN_IN_DISTURBANCE: update_extreme(i, k, v); break;
    case DAN_ENDING: {
      // The percentage in 0.1 % steps: trunc(extreme x 1000) / nominal x 100.
      const uint64_t per_mille = Util_saturate<uint32_t>(static_cast<double>(w.extreme[k] * 1000.0f));
      // Nominal 120 and a lowest value of 90.0 give 90000 / 120 = 750, then 75000, shown as 75.000
      // percent. Dividing before the factor 100 is what sets the 0.1 percent step. DAN_Operate
      // lets only a positive nominal through, so the divisor is not zero.
      const uint64_t thousandths = per_mille / static_cast<uint32_t>(w.nominal) * 100u;
      AnyData_Set_Fixed3(&out(i, DAN_EXTREME + k),
                         static_cast<int32_t>(std::min<uint64_t>(thousandths, std::numeric_limits<int32_t>::max())));
      AnyData_Set_Boolean(&limit, 0);
      DAN_LimitTime[k][i] = w.now;
      set_duration(out(i, DAN_DURATION + k), w.start[k], w.meter_time);
      DAN_ExtremeTime[k][i] = w.now;
      DT_GenPulse(&out(i, DAN_DIST_END + k));
      phase_event(i, k, 2, source.handle, AnyStr_DisturbanceEnd);
      // Comes last, as it wipes the extreme and the start time used above. It also puts the state
      // back to idle, so all_phases sees the phase as over in this same pass.
      clear_phase(i, k);
      break;
    }
    default: break;
  }
  // A phase evaluated without a disturbance after a restart gets its flag back as Within Limit.
  // That also arms DAN_restart_phase again, which passes over a phase whose flag is not available.
  if (!MODHELP_is_available(&limit)) {
    AnyData_Set_Boolean(&limit, 0);
    DAN_LimitTime[k][i] = w.now;
  }
}

void all_phases(uint16_t i) {
  DanInternal& w = DAN_Internal[i];
  const bool all = dan_areAllAvailablePhasesInDisturbance(i) != 0;
  if (w.all_state == 1 && !all) {
    w.all_state = 0;
    DT_GenPulse(&out(i, DAN_DIST_ALL_END));
    set_duration(out(i, DAN_DURATION_ALL), w.all_start, w.meter_time);
  } else if (w.all_state == 0 && all) {
    w.all_state = 1;
    DT_GenPulse(&out(i, DAN_DIST_ALL_START));
    w.all_start = w.meter_time;
  }
  AnyData_Set_Boolean(&out(i, DAN_LIMIT_EXCEEDED_ALL), static_cast<uint32_t>(w.all_state));
}

void not_available_outputs(uint16_t i) {
  for (std::size_t n : {DAN_EXTREME, DAN_DURATION, DAN_LIMIT_EXCEEDED})
    for (std::size_t k = 0; k < DAN_NUM_PHASES; ++k) MODHELP_not_available(&out(i, n + k));
  MODHELP_not_available(&out(i, DAN_DURATION_ALL));
  MODHELP_not_available(&out(i, DAN_LIMIT_EXCEEDED_ALL));
}

void startup_now(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  DAN_startup_initialization(i, now);
}

}  // namespace

constinit const ModuleRegisters DAN_registers{DAN_CLASS_ID, DAN_FIRST_HANDLE, 0,  DAN_NUM_INSTANCES,
                                              DAN_Outputs,  DAN_Setups,       {}, DAN_Register_Names};

uint32_t DAN_threshold(uint32_t percent, int32_t nominal) {
  // Multiplying first keeps the tenths: 88 percent of 277 gives 243760 / 100 = 2437, that is
  // 243.7. The product needs 64 bits, as 1000 percent of a large nominal passes the 32-bit range.
  const uint64_t tenths = static_cast<uint64_t>(percent) * static_cast<uint32_t>(nominal) * 10u / 100u;
  return static_cast<uint32_t>(std::min<uint64_t>(tenths, std::numeric_limits<uint32_t>::max()));
}

void DAN_startup_initialization(uint16_t i, const TimeStamp& time) {
  DanInternal& w = DAN_Internal[i];
  // Set before the loop, because clear_phase picks the starting extreme by this flag.
  w.swell_mode = AnyData_CastTo_UINT32(&DAN_Pickup[i]) >= AnyData_CastTo_UINT32(&DAN_Dropout[i]) ? 1 : 0;
  not_available_outputs(i);
  for (std::size_t k = 0; k < DAN_NUM_PHASES; ++k) {
    DAN_ExtremeTime[k][i] = time;
    DAN_LimitTime[k][i] = time;
    clear_phase(i, k);
  }
  w.all_state = 0;
  w.all_start = TimeStamp{};
}

void DAN_restart_phase(uint16_t i, std::size_t k, int reason) {
  AnyData& limit = out(i, DAN_LIMIT_EXCEEDED + k);
  // An unavailable flag means the phase is already restarted. While the cause lasts, later passes
  // stop here, so the stamps keep the moment of the first restart and the end is logged once.
  if (!MODHELP_is_available(&limit)) return;
  // Read now, since the flag is overwritten below and decides whether an end record is due.
  const bool was_exceeded = limit.v.u32 != 0;
  const TimeStamp& now = DAN_Internal[i].now;
  MODHELP_not_available(&out(i, DAN_EXTREME + k));
  MODHELP_not_available(&out(i, DAN_DURATION + k));
  MODHELP_not_available(&limit);
  DAN_ExtremeTime[k][i] = now;
  DAN_LimitTime[k][i] = now;
  clear_phase(i, k);
  if (!was_exceeded) return;
  const auto& inputs = DAN_Input[i];
  // The reason selects the input named as the cause in the end record; no end pulse is given here.
  switch (reason) {
    case DAN_SOURCE_NOT_AVAILABLE:
      phase_event(i, k, 2, inputs[DAN_SOURCE + k].handle, *inputs[DAN_SOURCE + k].value);
      break;
    case DAN_NOMINAL_NOT_AVAILABLE:
    case DAN_NOMINAL_NOT_POSITIVE: phase_event(i, k, 2, inputs[DAN_NOMINAL].handle, *inputs[DAN_NOMINAL].value); break;
    case DAN_DISABLED: phase_event(i, k, 2, inputs[DAN_ENABLE].handle, *inputs[DAN_ENABLE].value); break;
    default: phase_event(i, k, 2, inputs[DAN_RESET].handle, AnyStr_Pulsed); break;
  }
}

void DAN_restart_all_phases(uint16_t i, int reason) {
  for (std::size_t k = 0; k < DAN_NUM_PHASES; ++k) DAN_restart_phase(i, k, reason);
  MODHELP_not_available(&out(i, DAN_DURATION_ALL));
  MODHELP_not_available(&out(i, DAN_LIMIT_EXCEEDED_ALL));
  DAN_Internal[i].all_state = 0;
}

int dan_areAllAvailablePhasesInDisturbance(uint16_t i) {
  for (std::size_t k = 0; k < DAN_NUM_PHASES; ++k)
    if (source_available(i, k) && DAN_Internal[i].state[k] == DAN_IDLE) return 0;
  return 1;
}

uint32_t DAN_Get_DisturbanceState(uint16_t i) {
  if (i >= DAN_NUM_INSTANCES) return 0;
  const AnyData& all = DAN_Output[i][DAN_LIMIT_EXCEEDED_ALL];
  return MODHELP_is_available(&all) ? all.v.u32 : 0;
}

void DAN_Factory_Init() {
  MODHELP_factory_init(DAN_Type);
  for (uint16_t i = 0; i < DAN_NUM_INSTANCES; ++i) {
    DAN_Internal[i] = DanInternal{};
    startup_now(i);
  }
}

void DAN_PowerUp_Init() {
  MODHELP_powerup_init(DAN_Type);
  for (uint16_t i = 0; i < DAN_NUM_INSTANCES; ++i) startup_now(i);
}

void DAN_Operate(uint16_t i) {
  DanInternal& w = DAN_Internal[i];
  // Both clocks are read before anything can restart a phase, because restarts and event records
  // use w.now.
  TimeGet_MeterTime(&w.meter_time);
  TimeGet(&w.now);
  auto& inputs = DAN_Input[i];
  // A reset does not end the pass: with Enable on and a valid Nominal, a phase still beyond Pickup
  // starts again at once, with a new start pulse.
  if (MODHELP_pulses(inputs[DAN_RESET]) != 0) DAN_restart_all_phases(i, DAN_RESET_PULSE);
  if (AnyData_CastTo_Boolean(inputs[DAN_ENABLE].value) == 0) {
    DAN_restart_all_phases(i, DAN_DISABLED);
    return;
  }
  const AnyData* nominal = inputs[DAN_NOMINAL].value;
  if (!MODHELP_is_available(nominal)) {
    DAN_restart_all_phases(i, DAN_NOMINAL_NOT_AVAILABLE);
    return;
  }
  // The integer cast drops the fraction, so a Nominal of 0.9 counts as not positive.
  const int32_t n = AnyData_CastTo_INT32(nominal);
  if (n <= 0) {
    DAN_restart_all_phases(i, DAN_NOMINAL_NOT_POSITIVE);
    return;
  }
  w.nominal = n;
  for (std::size_t k = 0; k < DAN_NUM_PHASES; ++k)
    if (inputs[DAN_SOURCE + k].handle != 0) evaluate_phase(i, k);
  all_phases(i);
}
