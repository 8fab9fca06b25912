// The Setpoint module's state, registers, initialisation and step.
#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/map2.h"
#include "framework/regdecl.h"
#include "framework/shared_constants.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/set.h"

// Holds the Setpoint's state and registers and runs its two-state step. While idle, SET_Operate
// watches the operate condition, and while operated it watches the release condition; either must
// hold without a break for its delay before the state changes. Both use the single pending time in
// the working record, so each transition clears it. Losing the Source or Enable makes Status not
// available and returns the instance to idle. The comparisons and limits in the record must have
// been set by going online before the step runs.
std::array<SetInternal, SET_NUM_INSTANCES> SET_Internal{};
std::array<AnyData, SET_NUM_INSTANCES> SET_BVReg{};
std::array<TimeStamp, SET_NUM_INSTANCES> SET_UpdateTime{};
std::array<AnyData, SET_NUM_INSTANCES> SET_DTReg{};
std::array<AnyData, SET_NUM_INSTANCES> SET_HiLim{}, SET_LoLim{}, SET_TDOperate{}, SET_TDRelease{};
std::array<AnyData, SET_NUM_INSTANCES> SET_InMode{}, SET_EvalMode{}, SET_EvPri{};
MODHELP_DEFINE_STATE(SET, SET_NUM_INSTANCES, SET_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 12> SET_Register_Names = {"Source",     "Enable",     "High Limit", "Low Limit",
                                                            "SusUntlON",  "SusUntlOFF", "Input Mode", "Eval Mode",
                                                            "EvPriority", "Status",     "Trigger",    "Event"};

// The limits keep the written numeric type (a whole float is stored as
// int32); the delays are thousandths of a second.
constexpr NBBounds SET_LimitBounds{ADT_INT32, regdecl::i32(-1000000000), 0, 1000000000, 0};
constexpr NBBounds SET_DelayBounds{ADT_FIXED3, 0, 0, 3600000, ADT_FIXED3};
constexpr NBBounds SET_EvPriBounds{ADT_UINT32, 0, 128, 255, ADT_UINT32};
constexpr std::array<EnumEntry, 2> SET_InModeEntries = {{{0, "Signed"}, {1, "Absolute"}}};
constexpr EnumList SET_InModeList{SET_InModeEntries.data(), 2};
constexpr std::array<EnumEntry, 2> SET_EvalModeEntries = {{{0, "LessThan"}, {1, "GreaterThan"}}};
constexpr EnumList SET_EvalModeList{SET_EvalModeEntries.data(), 2};

// Instances 1 to 24 and 25 to 65 lie in separate blocks.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> runs(uint16_t first, uint16_t second) {
  // For Status, instance 3 gets 0x6063 + 2 = 0x6065 and instance 25 gets 0x6509.
  return MODHELP_runs({{1, 24, first}, {25, 65, second}});
}
constexpr RegisterDecl bounded(uint16_t name, uint16_t first, uint16_t second, std::array<AnyData, 65>& cells,
                               const NBBounds* bounds) {
  return MODHELP_bounded(name, runs(first, second), cells, bounds);
}
constexpr RegisterDecl enumerated(uint16_t name, uint16_t first, uint16_t second, std::array<AnyData, 65>& cells,
                                  const EnumList* list, uint16_t factory) {
  return MODHELP_enumerated(name, runs(first, second), cells, list, factory);
}

// Status has to stay first: status_handle and the event in went_online take its handle from
// outputs[0].
constexpr std::array<RegisterDecl, 2> SET_Outputs = {{
    MODHELP_boolean(9, runs(0x6063, 0x6509), SET_BVReg, SET_UpdateTime.data()),
    MODHELP_pulse(10, runs(0x6876, 0x317B), SET_DTReg),
}};
// In the order of the setup-handle list (and of a template's SR values).
constexpr std::array<RegisterDecl, 7> SET_Setups = {
    bounded(2, 0x7124, 0x46B2, SET_HiLim, &SET_LimitBounds),
    bounded(3, 0x713C, 0x46DB, SET_LoLim, &SET_LimitBounds),
    bounded(4, 0x7154, 0x4704, SET_TDOperate, &SET_DelayBounds),
    bounded(5, 0x716C, 0x472D, SET_TDRelease, &SET_DelayBounds),
    enumerated(6, 0x78E8, 0x8910, SET_InMode, &SET_InModeList, 0),
    enumerated(7, 0x7900, 0x8939, SET_EvalMode, &SET_EvalModeList, SET_GREATER_THAN),
    bounded(8, 0x7184, 0x4756, SET_EvPri, &SET_EvPriBounds),
};

// The bounds end at 255, so the narrowing loses nothing.
uint8_t ev_priority(uint16_t i) { return static_cast<uint8_t>(AnyData_CastTo_UINT32(&SET_EvPri[i])); }
uint16_t status_handle(uint16_t i) { return REGCAT_handle_of(SET_registers.outputs[0], i); }
// Availability is tested first, because the raw value counts as a boolean only when the cell is
// available.
bool status_on(uint16_t i) { return MODHELP_is_available(&SET_BVReg[i]) && SET_BVReg[i].v.u32 != 0; }

// An alarm {now, EvPriority, state, cause, the Status after the change},
// only when EvPriority is not 0.
void alarm(uint16_t i, const TimeStamp& now, uint8_t state, uint16_t cause, const AnyData& cause_value) {
  // Callers change the Status before calling, since the record copies it as the effect value.
  if (ev_priority(i) == 0) return;
  EventRecord r;
  r.time = now;
  r.priority = ev_priority(i);
  r.state = state;
  r.cause_handle = cause;
  r.cause_value = cause_value;
  r.effect_handle = status_handle(i);
  r.effect_value = SET_BVReg[i];
  ELC_write_log_alarm(&r);
}

void status(uint16_t i, const TimeStamp& now, bool on) {
  AnyData_Set_Boolean(&SET_BVReg[i], on ? 1 : 0);
  SET_UpdateTime[i] = now;
}

// Status lost (the Source not available, or disabled): an alarm when it was
// on, caused by that input.
void lose_status(uint16_t i, const TimeStamp& now, const ModuleInput& cause) {
  // Read before the Status is overwritten, otherwise the alarm could never be raised.
  const bool was_on = status_on(i);
  MODHELP_not_available(&SET_BVReg[i]);
  SET_UpdateTime[i] = now;
  SET_Internal[i].idle = 1;
  if (was_on) alarm(i, now, 2, cause.handle, *cause.value);
}

// The delay of a condition pending since `since` has passed.
bool delay_passed(const TimeStamp& meter_now, const TimeStamp& since, const AnyData& delay) {
  // The comparison includes equality, so a delay of 0 passes in the very step in which the
  // condition starts. A delay of 2.5 seconds is held as 2500 and compared with milliseconds.
  return Time_Get_DiffMS(&meter_now, &since) >= AnyData_CastTo_Fixed3(&delay);
}

// The watched condition holds: its start and most extreme value are kept.
void pending_since(SetInternal& w, const TimeStamp& meter_now, const AnyData* source, AnyData& extreme,
                   SetCompare beyond) {
  // The first sample sets both the start time and the extreme; later ones replace the extreme only
  // when they lie further out. With an "above" comparison, 105, 110, 107 leaves 110, and the start
  // time stays that of 105.
  if (w.pending.seconds == 0) {
    w.pending = meter_now;
    AnyData_Copy(source, &extreme);
  } else if (beyond(source, &extreme)) {
    AnyData_Copy(source, &extreme);
  }
}

}  // namespace

void SET_idle(uint16_t i) {
  // The stored extremes may stay: the next pending condition or operation writes them afresh
  // before they are logged.
  SET_Internal[i].idle = 1;
  SET_Internal[i].pending = TimeStamp{};
}

constinit const ModuleRegisters SET_registers{SET_CLASS_ID, SET_FIRST_HANDLE, 0,  SET_NUM_INSTANCES,
                                              SET_Outputs,  SET_Setups,       {}, SET_Register_Names};

void SET_Factory_Init() {
  MODHELP_factory_init(SET_Type);
  for (uint16_t i = 0; i < SET_NUM_INSTANCES; ++i) {
    // This also resets the comparison pointers to null; went_online has to fill them before
    // SET_Operate calls through them.
    SET_Internal[i] = SetInternal{};
    MODHELP_not_available(&SET_BVReg[i]);
  }
}

void SET_PowerUp_Init() {
  MODHELP_powerup_init(SET_Type);
  for (uint16_t i = 0; i < SET_NUM_INSTANCES; ++i) {
    // Only the state is reset here; the comparisons and limit pointers in the record are left as
    // they are.
    SET_idle(i);
    MODHELP_not_available(&SET_BVReg[i]);
  }
}

void SET_Operate(uint16_t i) {
  TimeStamp now{}, meter_now{};
  TimeGet(&now);
  // Two clocks are read: now stamps the Status and events, while meter time measures the delays.
  // The pending time must be compared only with meter time.
  TimeGet_MeterTime(&meter_now);
  SetInternal& w = SET_Internal[i];
  const ModuleInput& source_input = SET_Input[i][SET_SOURCE];
  const ModuleInput& enable_input = SET_Input[i][SET_ENABLE];
  const AnyData* source = source_input.value;

  if (!MODHELP_is_available(source)) {
    // With Status already not available there is nothing to lose, so the loss is stamped and
    // logged once and not at every step.
    if (!MODHELP_is_available(&SET_BVReg[i])) return;
    lose_status(i, now, source_input);
    w.pending = TimeStamp{};
    return;
  }
  if (AnyData_CastTo_Boolean(enable_input.value) == 0) {
    if (!MODHELP_is_available(&SET_BVReg[i])) return;
    lose_status(i, now, enable_input);  // what is pending stays
    return;
  }

  if (w.idle == 1) {
    // The mode is already built into the function and the limit, so this single test serves
    // signed, absolute and boolean sources.
    if (w.operate(source, w.operate_limit)) {
      pending_since(w, meter_now, source, w.pickup_extreme, w.operate);
      if (delay_passed(meter_now, w.pending, SET_TDOperate[i])) {
        // Status is set before the alarm so that the alarm shows it as on.
        status(i, now, true);
        alarm(i, now, 1, source_input.handle, w.pickup_extreme);
        DT_GenPulse(&SET_DTReg[i]);
        // The operated extreme starts from the present value; the highest or lowest value seen
        // during the delay goes into the operate alarm instead.
        AnyData_Copy(source, &w.active_extreme);
        w.active_time = now;
        // The same field times the release next, so a leftover start time would shorten the
        // release delay.
        w.pending = TimeStamp{};
        w.idle = 0;
      }
    } else {
      // One sample back inside the limit restarts the delay: with 5 seconds set, a condition that
      // drops out after 4 begins again from nothing.
      w.pending = TimeStamp{};
    }
  } else {
    if (w.release(source, w.release_limit)) {
      pending_since(w, meter_now, source, w.dropout_extreme, w.release);
      if (delay_passed(meter_now, w.pending, SET_TDRelease[i])) {
        status(i, now, false);
        // The Extreme event is logged at its own priority of 25; EvPriority only decides whether
        // it is written at all.
        if (ev_priority(i) != 0) {
          EventRecord r;
          // Carries the time at which the extreme was seen, not the time of the release.
          r.time = w.active_time;
          r.priority = 25;
          r.cause_handle = source_input.handle;
          r.cause_value = w.active_extreme;
          r.effect_handle = MODHELP_module_handle(SET_Type, i);
          r.effect_value = AnyStr_Extreme;
          MODHELP_log_event(r);
        }
        // Reports the furthest value in the release direction during the delay, with Status
        // already off.
        alarm(i, now, 2, source_input.handle, w.dropout_extreme);
        SET_idle(i);
      }
    } else {
      w.pending = TimeStamp{};
    }
    // Testing the Source against the stored extreme with the operate comparison keeps a running
    // maximum for GreaterThan and a running minimum for LessThan, by magnitude in Absolute mode.
    if (w.operate(source, &w.active_extreme)) {
      AnyData_Copy(source, &w.active_extreme);
      w.active_time = now;
    }
  }
  // Once the Source is available and Enable is on, Status shows off while the operate condition is
  // absent or still waiting out its delay. If this step has just operated, Status is already on
  // and stays so.
  if (!MODHELP_is_available(&SET_BVReg[i])) AnyData_Set_Boolean(&SET_BVReg[i], 0);
}
