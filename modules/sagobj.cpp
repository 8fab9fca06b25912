// The Sag/Swell module's state, registers, initialisation and step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/err.h"
#include "framework/evr.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/sag.h"

AnyData SAG_SwellLim{}, SAG_SagLim{}, SAG_ChangeCrit{}, SAG_NomVolts{}, SAG_Hysteresis{}, SAG_EvPriority{};
AnyData SAG_DistState{}, SAG_DistStart{}, SAG_DistEnd{}, SAG_DistDur{}, SAG_DistNominal{};
std::array<AnyData, 3> SAG_DistMin{}, SAG_DistMax{}, SAG_DistAvg{}, SAG_DistEngy{};
std::array<AnyData, 3> SAG_SubTrig{}, SAG_SubAvg{}, SAG_SubDur{};
TimeStamp SAG_DistStateTime{}, SAG_EndResultsTime{};
std::array<TimeStamp, 3> SAG_SubTime{};

MODHELP_DEFINE_STATE(SAG, 1, SAG_NUM_INPUTS);
int Sag_power_up_during_disturbance = 0;
int Sag_power_up_during_ongoing_disturbance = 0;
std::array<int, 3> SAG_SubDist_Powerup_Flag{};

namespace {

// ---- the working record -------------------------------------------------------

enum PhaseState : uint16_t { PHASE_NORMAL = 0, PHASE_STARTED = 1, PHASE_ENDED = 2, PHASE_DISTURBED = 3 };
// 2^32, far above ordinary percentages, so the first sample of a disturbance replaces it in
// std::min.
constexpr float kMinimumStart = 4294967296.0f;
// Stands for "no mode seen yet": a linked VoltsMode with any other value then counts as changed on
// the next step.
constexpr uint16_t kVoltsModeReload = 9999;

// One phase's selected input, its latest sample and its totals over the disturbance. The value
// pointer is read even when the handle is 0, so it must be valid for unwatched phases too.
struct Phase {
  const AnyData* value = nullptr;  // the selected input's value
  uint16_t handle = 0;             // the selected input's handle; 0: not watched
  float percent = 0.0f;
  int32_t perUnit = 0;  // 256 = nominal
  uint16_t state = PHASE_NORMAL;
  float minimum = kMinimumStart;
  float maximum = 0.0f;
  uint64_t sum = 0;
  // Dividing by 256 keeps the squares on the per-unit scale, so sag_calculateAve serves both
  // totals. At half of nominal the per-unit is 128, the stored square 64 and the energy 25
  // percent.
  uint64_t squares = 0;  // per-unit squares / 256
};

// The stretch of a phase's course since its last boundary; reference is the per-unit value at that
// boundary, against which later samples are compared.
struct SubDisturbance {
  uint32_t reference = 0;
  uint64_t sum = 0;
  uint32_t count = 0;
  TimeStamp startMeter{};
  TimeStamp startClock{};
};

struct SagInternal {
  std::array<Phase, 3> phase{};
  std::array<SubDisturbance, 3> sub{};
  const AnyData* nominalValue = nullptr;
  float nominal = 0.0f;
  float swell = 0.0f;
  float sag = 0.0f;
  float hysteresis = 0.0f;
  uint32_t count = 0;      // samples of the disturbance
  uint32_t criterion = 0;  // ChangeCrit x 256 / 100
  uint16_t lastVoltsMode = kVoltsModeReload;
  // Meter time measures durations; clock time stamps the outputs and events, and also serves for
  // durations that span a power-up.
  TimeStamp nowMeter{};
  TimeStamp now{};
  TimeStamp startMeter{};
  TimeStamp startClock{};
};

SagInternal SAG_Internal;

enum Reason { REASON_INPUT_NA = 0, REASON_NOMINAL, REASON_VOLTS_MODE, REASON_DISABLED };
const AnyData* reason_text(Reason r) {
  switch (r) {
    case REASON_INPUT_NA: return &AnyStr_InputNA;
    case REASON_NOMINAL: return &AnyStr_NominalNotPositive;
    case REASON_VOLTS_MODE: return &AnyStr_VoltsModeChanged;
    default: return &AnyStr_ModuleDisabled;
  }
}

float number(const AnyData* v) { return AnyData_CastTo_Float(v); }

// A float truncated toward zero into 32 bits (NaN gives 0).
int32_t truncate_i32(double x) {
  // NaN has to be caught first: std::clamp would pass it through, and converting NaN or an
  // out-of-range value to an integer is undefined.
  if (std::isnan(x)) return 0;
  const double limited = std::clamp(x, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                    static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(limited);
}

uint32_t ev_priority() { return AnyData_CastTo_UINT32(&SAG_EvPriority); }

// Logs DistState as it stands at the call, so callers update the register first. State is 1 for a
// start and 2 for an end; the time is the step's clock time.
void alarm(uint8_t state, const AnyData* cause) {
  const uint32_t priority = ev_priority();
  if (priority == 0) return;
  EventRecord r;
  r.time = SAG_Internal.now;
  r.priority = static_cast<uint8_t>(priority);
  r.state = state;
  r.cause_handle = SAG_MODULE_HANDLE;
  r.cause_value = *cause;
  r.effect_handle = SAG_DIST_STATE_HANDLE;
  r.effect_value = SAG_DistState;
  r.effect_value.flag = 0;
  ELC_write_log_alarm(&r);
}

// Also puts every phase back to PHASE_NORMAL, so anything that needs the phase states or the
// sample count has to run before it.
void init_dist_data() {
  for (Phase& p : SAG_Internal.phase) {
    p.state = PHASE_NORMAL;
    p.minimum = kMinimumStart;
    p.maximum = 0.0f;
    p.sum = 0;
    p.squares = 0;
  }
  SAG_Internal.count = 0;
}

// Reference and start times may stay, because the next PHASE_STARTED boundary sets them anew.
void init_sub_dist_data() {
  for (SubDisturbance& s : SAG_Internal.sub) {
    s.sum = 0;
    s.count = 0;
  }
}

void outputs_not_available() {
  for (AnyData* cell : {&SAG_DistState, &SAG_DistDur, &SAG_DistNominal}) MODHELP_not_available(cell);
  for (std::array<AnyData, 3>* group :
       {&SAG_DistMin, &SAG_DistMax, &SAG_DistAvg, &SAG_DistEngy, &SAG_SubAvg, &SAG_SubDur})
    for (AnyData& cell : *group) MODHELP_not_available(&cell);
}

// Cuts a running disturbance off without an end report.
void sag_init(Reason reason) {
  // This runs on every step while the cause lasts. The first call makes DistState not available,
  // so later ones skip this block and the alarm is raised once.
  if (MODHELP_is_available(&SAG_DistState)) {
    // Read before the outputs are cleared, since the value decides whether there was a disturbance
    // to report.
    const bool was_on = AnyData_CastTo_Boolean(&SAG_DistState) != 0;
    outputs_not_available();
    SAG_DistStateTime = SAG_Internal.now;
    if (was_on) alarm(2, reason_text(reason));
  }
  init_dist_data();
  init_sub_dist_data();
}

// The per-unit average of a sum over a count, in whole percent rounded:
// (sum / count x 100 + 128) / 256, in 64 bits and held at the uint32 range.
uint32_t sag_calculateAve(uint64_t sum, uint32_t count) {
  if (count == 0) return 0;
  // The fraction of the mean is dropped before scaling. A sum of 690 over 3 samples gives 230,
  // then (23000 + 128) / 256 = 90 percent.
  const uint64_t mean = sum / count;
  // The largest mean for which mean * 100 + 128 still fits in 64 bits.
  constexpr uint64_t kLargest = (std::numeric_limits<uint64_t>::max() - 128) / 100;
  if (mean > kLargest) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(std::min<uint64_t>((mean * 100 + 128) / 256, std::numeric_limits<uint32_t>::max()));
}

// A duration: whole seconds above a day, else fixed-point thousandths of a
// second; after a power-up during the disturbance, whole seconds from the
// clock-time start less the meter's start-up time.
void set_duration(AnyData* cell, const TimeStamp& start_meter, const TimeStamp& start_clock, bool power_up,
                  bool is_disturbance) {
  const SagInternal& s = SAG_Internal;
  if (!power_up) {
    // Exactly 86400 s is still given in thousandths, as 86400000, which fits in 32 bits; from
    // 86401 s on the value is whole seconds.
    const uint32_t d = Time_Get_DiffS(&s.nowMeter, &start_meter);
    if (d > 86400)
      AnyData_Set_UINT32(cell, d);
    else
      AnyData_Set_Fixed3(cell, Time_Get_DiffMS(&s.nowMeter, &start_meter));
    return;
  }
  const uint32_t whole = Time_Get_DiffS(&s.now, &start_clock);
  const int32_t ms = Time_Get_DiffMS(&s.now, &start_clock);
  uint32_t startup = TIME_get_meter_startuptime();
  // The disturbance was still present on a step after the power-up, so the start-up time is not
  // taken off. The flag is used up here, and sub-disturbances, which pass is_disturbance as false,
  // leave it alone.
  if (is_disturbance && Sag_power_up_during_ongoing_disturbance != 0) {
    startup = 0;
    Sag_power_up_during_ongoing_disturbance = 0;
  }
  // The test also keeps the unsigned subtraction from wrapping. With a start-up time of 30 s, 90 s
  // elapsed gives 60, while 20 s elapsed, or a clock set back before the start, gives 30.
  AnyData_Set_UINT32(cell, (ms <= 0 || whole <= startup) ? startup : whole - startup);
}

// Closes a phase's sub-disturbance at a boundary and opens the next. It runs before
// sag_augmentDisturbanceData, so the sample that crosses the boundary counts toward the new
// stretch and not toward the reported average.
void sag_processSubDisturbance() {
  SagInternal& s = SAG_Internal;
  for (uint16_t k = 0; k < 3; ++k) {
    const Phase& p = s.phase[k];
    if (p.handle == 0) continue;
    SubDisturbance& sub = s.sub[k];
    const auto pu = static_cast<uint32_t>(p.perUnit);
    // Held at 0 because the unsigned difference would wrap. With ChangeCrit 10 the criterion is
    // 25, so a reference of 230 allows 205 to 255, both ends included.
    const uint32_t low = s.criterion > sub.reference ? 0 : sub.reference - s.criterion;
    const uint32_t high = sub.reference + s.criterion;
    const bool boundary =
        p.state == PHASE_STARTED || p.state == PHASE_ENDED || (p.state == PHASE_DISTURBED && (pu < low || pu > high));
    if (!boundary) continue;
    // A phase that has just left the band has no earlier stretch to report, so its results go not
    // available, though the trigger still pulses.
    if (p.state == PHASE_STARTED) {
      MODHELP_not_available(&SAG_SubAvg[k]);
      MODHELP_not_available(&SAG_SubDur[k]);
    } else {
      AnyData_Set_UINT32(&SAG_SubAvg[k], sag_calculateAve(sub.sum, sub.count));
      set_duration(&SAG_SubDur[k], sub.startMeter, sub.startClock, SAG_SubDist_Powerup_Flag[k] != 0, false);
    }
    SAG_SubTime[k] = s.now;
    DT_GenPulse(&SAG_SubTrig[k]);
    sub.sum = 0;
    sub.count = 0;
    sub.reference = pu;
    sub.startMeter = s.nowMeter;
    sub.startClock = s.now;
    // Only the first stretch closed after a power-up needs the clock-time duration; the next one
    // has a fresh meter start time.
    SAG_SubDist_Powerup_Flag[k] = 0;
  }
}

// Adds the current sample to all three phases, whether or not they are out of band, so a phase's
// results cover the whole disturbance. Unwatched phases gather data too, but the reports skip
// them.
void sag_augmentDisturbanceData() {
  SagInternal& s = SAG_Internal;
  for (uint16_t k = 0; k < 3; ++k) {
    Phase& p = s.phase[k];
    SubDisturbance& sub = s.sub[k];
    const auto pu = static_cast<uint64_t>(static_cast<int64_t>(p.perUnit));
    sub.sum += pu;
    sub.count += 1;
    p.minimum = std::min(p.minimum, p.percent);
    p.maximum = std::max(p.maximum, p.percent);
    p.sum += pu;
    // The square in 64 bits: in 32 it wraps above a per-unit of 65535.
    p.squares += static_cast<uint64_t>(int64_t{p.perUnit} * p.perUnit) / 256;
  }
  // One count serves all three phases, since each gets exactly one sample per call.
  s.count += 1;
}

// Publishes the results from the samples before this step; the sample that ended the disturbance
// is not added. The totals and power-up flags are read first and reset last.
void end_disturbance() {
  SagInternal& s = SAG_Internal;
  for (uint16_t k = 0; k < 3; ++k) {
    Phase& p = s.phase[k];
    if (p.handle == 0) continue;
    // After a power-up during the disturbance the minimum, average and energy are reported as 0;
    // the maximum stays as gathered.
    if (Sag_power_up_during_disturbance != 0) {
      p.minimum = 0.0f;
      p.sum = 0;
      p.squares = 0;
    }
    AnyData_Set_Float(&SAG_DistMin[k], p.minimum);
    AnyData_Set_Float(&SAG_DistMax[k], p.maximum);
    AnyData_Set_UINT32(&SAG_DistAvg[k], sag_calculateAve(p.sum, s.count));
    AnyData_Set_UINT32(&SAG_DistEngy[k], sag_calculateAve(p.squares, s.count));
  }
  AnyData_Set_Float(&SAG_DistNominal, s.nominal);
  // Set before the alarm, which copies DistState into its record.
  AnyData_Set_Boolean(&SAG_DistState, 0);
  SAG_DistStateTime = s.now;
  set_duration(&SAG_DistDur, s.startMeter, s.startClock, Sag_power_up_during_disturbance != 0, true);
  SAG_EndResultsTime = s.now;
  DT_GenPulse(&SAG_DistEnd);
  alarm(2, &AnyStr_DisturbanceEnd);
  // Has to precede init_dist_data: the phases are still PHASE_ENDED here, which is what closes
  // their last sub-disturbance.
  sag_processSubDisturbance();
  init_dist_data();
  Sag_power_up_during_disturbance = 0;
  Sag_power_up_during_ongoing_disturbance = 0;
}

// Selects each phase's input by the Volts Mode.
void select_phases(uint16_t mode, bool mode_linked) {
  // The mode counts only when VoltsMode is linked; otherwise V1 to V3 are used.
  const bool delta = mode_linked && (mode == 1 || mode == 7);
  for (uint16_t k = 0; k < 3; ++k) {
    const ModuleInput& in = SAG_Input[0][delta ? SAG_IN_V1_DELTA + k : SAG_IN_V1 + k];
    Phase& p = SAG_Internal.phase[k];
    p.value = in.value;
    p.handle = in.handle;
  }
  // Clearing the handle takes the third phase out of the watch; its value pointer stays because
  // the step reads the values of all three.
  if (mode_linked && mode == 2) SAG_Internal.phase[2].handle = 0;
}

// Gives the phase's state for this step from its last state and its percentage. Started and ended
// last one step each. With Sag Lim 88 and Hysteresis 2, 87 starts a disturbance, 89 continues it
// and 90 ends it.
uint16_t next_state(const Phase& p) {
  const SagInternal& s = SAG_Internal;
  switch (p.state) {
    case PHASE_NORMAL:
    case PHASE_ENDED: return (p.percent < s.sag || p.percent > s.swell) ? PHASE_STARTED : PHASE_NORMAL;
    case PHASE_STARTED:
    case PHASE_DISTURBED: {
      const bool still = p.percent < s.sag + s.hysteresis || p.percent > s.swell - s.hysteresis;
      // Remembers that the disturbance outlasted the power-up, which set_duration needs when it
      // ends.
      if (still && Sag_power_up_during_disturbance != 0) Sag_power_up_during_ongoing_disturbance = 1;
      return still ? PHASE_DISTURBED : PHASE_ENDED;
    }
    default: return PHASE_NORMAL;
  }
}

// ---- registers ------------------------------------------------------------------

constexpr NBBounds kSwellBounds{ADT_UINT32, 100, 106, 1000, ADT_UINT32};
constexpr NBBounds kSagBounds{ADT_UINT32, 0, 88, 100, ADT_UINT32};
constexpr NBBounds kChangeBounds{ADT_UINT32, 0, 10, 100, ADT_UINT32};
constexpr NBBounds kNominalBounds{ADT_UINT32, 0, 0, 1000000, ADT_UINT32};
constexpr NBBounds kHysteresisBounds{ADT_UINT32, 0, 0, 100, ADT_UINT32};
constexpr NBBounds kPriorityBounds{ADT_UINT32, 0, 127, 255, ADT_UINT32};

// Names: inputs, setups, outputs, the event register.
// clang-format off
constexpr std::array<const char*, 42> SAG_Register_Names = {
    "V1",          "V2",          "V3",         "V1 Delta",   "V2 Delta",    "V3 Delta",    "VoltsMode",
    "Nominal",     "Enable",      "Swell Lim",  "Sag Lim",    "ChangeCrit",  "Nom Volts",   "Hysteresis",
    "EvPriority",  "DistState",   "DistStart",  "DistEnd",    "DistDur",     "DistV1Min",   "DistV1Max",
    "DistV1Avg",   "DistV1Engy",  "DistV2Min",  "DistV2Max",  "DistV2Avg",   "DistV2Engy",  "DistV3Min",
    "DistV3Max",   "DistV3Avg",   "DistV3Engy", "DistNominal", "SubV1Trig",  "SubV1Avg",    "SubV1Dur",
    "SubV2Trig",   "SubV2Avg",    "SubV2Dur",   "SubV3Trig",  "SubV3Avg",    "SubV3Dur",    "Event",
};
// clang-format on
constexpr uint16_t kFirstSetupColumn = 9;
// The columns index SAG_Register_Names: 9 inputs, 6 setups from 9, 26 outputs from 15, then
// "Event" at 41. A name added or removed shifts the ones behind it.
constexpr uint16_t kFirstOutputColumn = 15;

constexpr RegisterDecl reg(RegClass cls, uint16_t column, uint16_t handle, AnyData* cell, TimeStamp* stamp = nullptr) {
  return {.cls = cls,
          .name_index = column,
          .runs = MODHELP_run(handle, 1),
          .cells = Strided<AnyData>{cell, 0},
          .stamps = Strided<TimeStamp>{stamp, 0}};
}
constexpr RegisterDecl setup(uint16_t k, uint16_t handle, AnyData* cell, const NBBounds* bounds) {
  RegisterDecl d = reg(RegClass::BoundedNumeric, static_cast<uint16_t>(kFirstSetupColumn + k), handle, cell);
  d.bounds = bounds;
  return d;
}
constexpr RegisterDecl out(RegClass cls, uint16_t k, uint16_t handle, AnyData* cell, TimeStamp* stamp = nullptr) {
  return reg(cls, static_cast<uint16_t>(kFirstOutputColumn + k), handle, cell, stamp);
}

// clang-format off
constexpr std::array<RegisterDecl, 6> SAG_Setups = {
    setup(0, 0x7214, &SAG_SwellLim, &kSwellBounds),   setup(1, 0x7216, &SAG_SagLim, &kSagBounds),
    setup(2, 0x7218, &SAG_ChangeCrit, &kChangeBounds), setup(3, SAG_NOM_VOLTS_HANDLE, &SAG_NomVolts, &kNominalBounds),
    setup(4, 0xB8C8, &SAG_Hysteresis, &kHysteresisBounds), setup(5, 0x721C, &SAG_EvPriority, &kPriorityBounds),
};
// clang-format on

constexpr std::array<RegisterDecl, 26> make_outputs() {
  std::array<RegisterDecl, 26> o{};
  o[0] = out(RegClass::Boolean, 0, SAG_DIST_STATE_HANDLE, &SAG_DistState, &SAG_DistStateTime);
  o[1] = out(RegClass::Pulse, 1, 0x693E, &SAG_DistStart);
  o[2] = out(RegClass::Pulse, 2, 0x6940, &SAG_DistEnd);
  o[3] = out(RegClass::Numeric, 3, 0x5AFD, &SAG_DistDur, &SAG_EndResultsTime);
  for (uint16_t k = 0; k < 3; ++k) {
    // Each phase takes four handles two apart, so phases lie 8 apart. For k = 1 the minimum is
    // 0x5B07 at index 8, whose name is column 23, "DistV2Min".
    const auto h = static_cast<uint16_t>(0x5AFF + 8 * k);
    const auto c = static_cast<uint16_t>(4 + 4 * k);
    o[c] = out(RegClass::Numeric, c, h, &SAG_DistMin[k], &SAG_EndResultsTime);
    o[c + 1] = out(RegClass::Numeric, c + 1, h + 2, &SAG_DistMax[k], &SAG_EndResultsTime);
    o[c + 2] = out(RegClass::Numeric, c + 2, h + 4, &SAG_DistAvg[k], &SAG_EndResultsTime);
    o[c + 3] = out(RegClass::Numeric, c + 3, h + 6, &SAG_DistEngy[k], &SAG_EndResultsTime);
  }
  o[16] = out(RegClass::Numeric, 16, 0x5DD8, &SAG_DistNominal, &SAG_EndResultsTime);
  for (uint16_t k = 0; k < 3; ++k) {
    // Average and duration handles interleave, hence the step of 4: for k = 1 they are 0x5B1B and
    // 0x5B1D, and the trigger is 0x6944.
    const auto c = static_cast<uint16_t>(17 + 3 * k);
    o[c] = out(RegClass::Pulse, c, static_cast<uint16_t>(0x6942 + 2 * k), &SAG_SubTrig[k]);
    o[c + 1] = out(RegClass::Numeric, c + 1, static_cast<uint16_t>(0x5B17 + 4 * k), &SAG_SubAvg[k], &SAG_SubTime[k]);
    o[c + 2] = out(RegClass::Numeric, c + 2, static_cast<uint16_t>(0x5B19 + 4 * k), &SAG_SubDur[k], &SAG_SubTime[k]);
  }
  return o;
}
constexpr std::array<RegisterDecl, 26> SAG_Outputs = make_outputs();

}  // namespace

constinit const ModuleRegisters SAG_registers{SAG_CLASS_ID, SAG_MODULE_HANDLE, 0,  1,
                                              SAG_Outputs,  SAG_Setups,        {}, SAG_Register_Names};

// ---- inits ------------------------------------------------------------------------

void SAG_Pre_Process(uint16_t) {
  SagInternal& s = SAG_Internal;
  // The limits are cached here, so a changed setup reaches the step when this runs again.
  // EvPriority is read afresh for each alarm.
  s.swell = static_cast<float>(AnyData_CastTo_UINT32(&SAG_SwellLim));
  s.sag = static_cast<float>(AnyData_CastTo_UINT32(&SAG_SagLim));
  s.hysteresis = static_cast<float>(AnyData_CastTo_UINT32(&SAG_Hysteresis));
  // Multiplied before dividing to keep precision: 10 percent gives 2560 / 100 = 25 per-unit steps.
  s.criterion = static_cast<uint32_t>(uint64_t{AnyData_CastTo_UINT32(&SAG_ChangeCrit)} * 256 / 100);
  // A pointer is kept, not the number, so the step sees the nominal's current value.
  s.nominalValue = SAG_Input[0][SAG_IN_NOMINAL].handle != 0 ? SAG_Input[0][SAG_IN_NOMINAL].value : &SAG_NomVolts;
  s.lastVoltsMode = kVoltsModeReload;
  init_dist_data();
  init_sub_dist_data();
  outputs_not_available();
}

void SAG_Factory_Init() {
  MODHELP_factory_init(SAG_Type);
  SAG_Pre_Process(0);
  Sag_power_up_during_disturbance = 0;
  Sag_power_up_during_ongoing_disturbance = 0;
  SAG_SubDist_Powerup_Flag = {};
}

void SAG_PowerUp_Init() {
  MODHELP_powerup_init(SAG_Type);
  // Read before SAG_Pre_Process can make DistState not available. If a disturbance was on, the
  // working record is left alone and the flags switch its durations to clock time.
  const bool on = MODHELP_is_available(&SAG_DistState) && AnyData_CastTo_Boolean(&SAG_DistState) != 0;
  if (on) {
    Sag_power_up_during_disturbance = 1;
    SAG_SubDist_Powerup_Flag = {1, 1, 1};
  } else {
    SAG_Pre_Process(0);
    Sag_power_up_during_disturbance = 0;
    SAG_SubDist_Powerup_Flag = {};
  }
  Sag_power_up_during_ongoing_disturbance = 0;
}

uint32_t SAG_Get_DistState() {
  return MODHELP_is_available(&SAG_DistState) ? AnyData_CastTo_UINT32(&SAG_DistState) : 0;
}

// ---- the step ------------------------------------------------------------------------

void SAG_Operate(uint16_t) {
  SagInternal& s = SAG_Internal;
  // Both times are taken before any exit, because sag_init stamps and logs with them. The whole
  // step shares this one pair.
  TimeGet_MeterTime(&s.nowMeter);
  TimeGet(&s.now);

  // 1, 2: enabled, with a nominal above 0.
  if (AnyData_CastTo_Boolean(SAG_Input[0][SAG_IN_ENABLE].value) == 0) return sag_init(REASON_DISABLED);
  if (!MODHELP_is_available(s.nominalValue)) return sag_init(REASON_INPUT_NA);
  const float nominal = number(s.nominalValue);
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(nominal > 0.0f)) return sag_init(REASON_NOMINAL);
  s.nominal = nominal;

  // 3: the phases by the Volts Mode.
  const ModuleInput& mode_input = SAG_Input[0][SAG_IN_VOLTS_MODE];
  const bool mode_linked = mode_input.handle != 0;
  uint16_t mode = 0;
  if (mode_linked) {
    mode = AnyData_CastTo_UINT16(mode_input.value);
    if (mode != s.lastVoltsMode) {
      s.lastVoltsMode = mode;
      // Ends a disturbance measured on the old inputs before new ones are selected. Unlike the
      // other sag_init cases the step goes on, so the new phases are judged at once.
      sag_init(REASON_VOLTS_MODE);
    }
  }
  select_phases(mode, mode_linked);

  // 4, 5.
  for (const Phase& p : s.phase)
    if (p.value == nullptr || !MODHELP_is_available(p.value)) return sag_init(REASON_INPUT_NA);
  for (Phase& p : s.phase) {
    const double v = number(p.value);
    // For 108 V at a nominal of 120 V this gives 90 percent and, from 230.4, a per-unit of 230.
    // The limits are compared with the percentage; sums and ChangeCrit use the per-unit.
    p.percent = static_cast<float>(v * 100.0 / nominal);
    p.perUnit = truncate_i32(v * 256.0 / nominal);
  }

  // 6, 7.
  uint16_t overall = PHASE_NORMAL;
  for (Phase& p : s.phase) {
    if (p.handle == 0) continue;
    p.state = next_state(p);
    // The states combine as bits: started (1) with ended (2) gives disturbed (3), so one phase
    // recovering while another leaves the band continues the same disturbance. The result is ended
    // only when no watched phase is started or disturbed.
    overall = static_cast<uint16_t>(overall | p.state);
  }
  switch (overall) {
    case PHASE_NORMAL: init_dist_data(); break;
    case PHASE_STARTED:
      // DistState is set before the alarm so that the record carries the new value.
      AnyData_Set_Boolean(&SAG_DistState, 1);
      SAG_DistStateTime = s.now;
      DT_GenPulse(&SAG_DistStart);
      alarm(1, &AnyStr_DisturbanceStart);
      s.startMeter = s.nowMeter;
      s.startClock = s.now;
      sag_processSubDisturbance();
      sag_augmentDisturbanceData();
      break;
    case PHASE_DISTURBED:
      sag_processSubDisturbance();
      sag_augmentDisturbanceData();
      break;
    default: end_disturbance(); break;
  }

  // 8.
  if (!MODHELP_is_available(&SAG_DistState)) {
    AnyData_Set_Boolean(&SAG_DistState, 0);
    SAG_DistStateTime = s.now;
  }
}
