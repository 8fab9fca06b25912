// The Relative Setpoint module's state, registers, initialisation and step.
#include <cmath>

#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/regdecl.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/rsp.h"

// Watches a value against limits placed around a nominal and raises an alarm when it strays too
// far. RSP_Operate first deals with Enable and with inputs that are not available, then computes
// the levels anew and runs a four-state machine: off, pickup delay, on, dropout delay. turn_on and
// turn_off make the alarm's transitions, with their outputs, trigger and events; still_beyond
// tracks side and extreme while it lasts. The state and extremes live in RSP_Internal, and a
// Status marked not available means that the machine is suspended and must start afresh.
std::array<RspInternal, RSP_NUM_INSTANCES> RSP_Internal{};
std::array<AnyData, RSP_NUM_INSTANCES> RSP_Status{}, RSP_Over{}, RSP_Under{}, RSP_Trigger{};
std::array<TimeStamp, RSP_NUM_INSTANCES> RSP_StatusTime{}, RSP_OverTime{}, RSP_UnderTime{};
std::array<AnyData, RSP_NUM_INSTANCES> RSP_EvalMode{}, RSP_OverPickup{}, RSP_OverDropout{}, RSP_UnderPickup{},
    RSP_UnderDropout{}, RSP_SusUntlON{}, RSP_SusUntlOFF{}, RSP_EvPriority{};
MODHELP_DEFINE_STATE(RSP, RSP_NUM_INSTANCES, RSP_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 16> RSP_Register_Names = {
    "Source",       "Nominal",       "Enable",    "Eval Mode",  "Over Pickup", "Over Dropout",
    "Under Pickup", "Under Dropout", "SusUntlON", "SusUntlOFF", "EvPriority",  "Status",
    "Over",         "Under",         "Trigger",   "Event"};

constexpr std::array<EnumEntry, 2> RSP_EvalMode_Entries = {{{0, "Value"}, {1, "Percentage"}}};
constexpr EnumList RSP_EvalMode_Enums{RSP_EvalMode_Entries.data(), 2};
constexpr uint16_t RSP_PERCENTAGE = 1;
// Deviations are not negative; levels() puts them on the proper side of the nominal.
constexpr NBBounds RSP_Pickup_Dropout_Bounds{ADT_FLOAT, regdecl::f32(0.0f), regdecl::f32(0.0f),
                                             regdecl::f32(1000000000.0f), ADT_FLOAT};
// Seconds, up to one hour; 0 means no delay.
constexpr NBBounds RSP_Sustain_Bounds{ADT_UINT32, 0, 0, 3600, ADT_UINT32};
// The upper bound of 255 lets ev_priority narrow the value to 8 bits without loss.
constexpr NBBounds RSP_Event_Priority_Bounds{ADT_UINT32, 0, 128, 255, ADT_UINT32};

// Instances 1 to 10 and 11 to 30 lie in separate blocks.
constexpr ModuleRuns runs(uint16_t first, uint16_t second) { return MODHELP_runs({{1, 10, first}, {11, 30, second}}); }

// Status must stay first: status_handle takes its handle from outputs[0].
constexpr std::array<RegisterDecl, 4> RSP_Outputs = {
    MODHELP_boolean(11, runs(0x61DD, 0x635A), RSP_Status, RSP_StatusTime.data(), "ON", "OFF"),
    MODHELP_boolean(12, runs(0x61E7, 0x636E), RSP_Over, RSP_OverTime.data(), "ON", "OFF"),
    MODHELP_boolean(13, runs(0x61F1, 0x6382), RSP_Under, RSP_UnderTime.data(), "ON", "OFF"),
    MODHELP_pulse(14, runs(0x6A76, 0x6F84), RSP_Trigger),
};
constexpr std::array<RegisterDecl, 8> RSP_Setups = {
    MODHELP_enumerated(3, runs(0x7BA1, 0x7E3D), RSP_EvalMode, &RSP_EvalMode_Enums),
    MODHELP_bounded(4, runs(0x73F6, 0x418F), RSP_OverPickup, &RSP_Pickup_Dropout_Bounds),
    MODHELP_bounded(5, runs(0x7400, 0x41A3), RSP_OverDropout, &RSP_Pickup_Dropout_Bounds),
    MODHELP_bounded(6, runs(0x740A, 0x41B7), RSP_UnderPickup, &RSP_Pickup_Dropout_Bounds),
    MODHELP_bounded(7, runs(0x7414, 0x41CB), RSP_UnderDropout, &RSP_Pickup_Dropout_Bounds),
    MODHELP_bounded(8, runs(0x741E, 0x41DF), RSP_SusUntlON, &RSP_Sustain_Bounds),
    MODHELP_bounded(9, runs(0x7428, 0x41F3), RSP_SusUntlOFF, &RSP_Sustain_Bounds),
    MODHELP_bounded(10, runs(0x7432, 0x4207), RSP_EvPriority, &RSP_Event_Priority_Bounds),
};

// Absolute limits in the source's units, whichever evaluation mode is set.
struct Levels {
  float over_pickup, over_dropout, under_pickup, under_dropout;
};

// With nominal 200 and an over pickup of 10, "Value" gives 210 and "Percentage" gives 220; an
// under pickup of 10 gives 190 and 180. Computed on each step, so a moving nominal moves the
// limits with it.
Levels levels(uint16_t i, float nominal) {
  const float op = AnyData_CastTo_Float(&RSP_OverPickup[i]), od = AnyData_CastTo_Float(&RSP_OverDropout[i]);
  const float up = AnyData_CastTo_Float(&RSP_UnderPickup[i]), ud = AnyData_CastTo_Float(&RSP_UnderDropout[i]);
  if (AnyData_CastTo_UINT16(&RSP_EvalMode[i]) == RSP_PERCENTAGE)
    return {nominal * (1 + op / 100), nominal * (1 + od / 100), nominal * (1 - up / 100), nominal * (1 - ud / 100)};
  return {nominal + op, nominal + od, nominal - up, nominal - ud};
}

uint8_t ev_priority(uint16_t i) { return static_cast<uint8_t>(AnyData_CastTo_UINT32(&RSP_EvPriority[i])); }
uint16_t module_handle(uint16_t i) { return REGCAT_module_handle(RSP_registers, i); }
uint16_t status_handle(uint16_t i) { return REGCAT_handle_of(RSP_registers.outputs[0], i); }
// A Status that is not available counts as not on.
bool status_on(uint16_t i) { return MODHELP_is_available(&RSP_Status[i]) && RSP_Status[i].v.u32 != 0; }

void set(AnyData& cell, TimeStamp& stamp, bool on, const TimeStamp& now) {
  AnyData_Set_Boolean(&cell, on ? 1 : 0);
  stamp = now;
}
// A boolean written only when it changes (its time stamp is the change's).
void update(AnyData& cell, TimeStamp& stamp, bool on, const TimeStamp& now) {
  // A cell that is not available has no valid old value to compare, so it is written in any case.
  if (!MODHELP_is_available(&cell) || (cell.v.u32 != 0) != on) set(cell, stamp, on, now);
}
void all_not_available(uint16_t i, const TimeStamp& now) {
  for (AnyData* cell : {&RSP_Status[i], &RSP_Over[i], &RSP_Under[i]}) MODHELP_not_available(cell);
  RSP_StatusTime[i] = RSP_OverTime[i] = RSP_UnderTime[i] = now;
}

// An event on the Status, with the Status as it is now.
AnyData as_float(float v) {
  AnyData a{};
  AnyData_Set_Float(&a, v);
  return a;
}

// The side of an excursion and its excess over the pickup level.
struct Excursion {
  bool over = false;
  bool under = false;
  float excess = 0.0f;
};
// The comparisons are strict: a value equal to a pickup level is no excursion. With an over pickup
// of 210, a value of 212 gives an excess of 2.
Excursion classify(float v, const Levels& l) {
  if (v > l.over_pickup) return {true, false, v - l.over_pickup};
  if (v < l.under_pickup) return {false, true, l.under_pickup - v};
  return {};
}

// Widened to 64 bits before the conversion to milliseconds. A delay of 5 s still runs at 4999 ms
// and is over at 5000. The setup is read each time, so a change affects a delay already running.
bool delay_running(const TimeStamp& meter_now, const TimeStamp& start, const AnyData& seconds) {
  return Time_Get_DiffMS(&meter_now, &start) < static_cast<int64_t>(AnyData_CastTo_UINT32(&seconds)) * 1000;
}

// v is the present value and sets the side and the starting extreme; x is the value the event
// reports. v must lie beyond a pickup level, because whatever is not over is taken as under.
// from_off leaves the opposite side's cell and its time stamp as they are.
void turn_on(uint16_t i, float v, float x, const Levels& l, bool from_off, const TimeStamp& now) {
  RspInternal& w = RSP_Internal[i];
  w.state = RSP_ON;
  set(RSP_Status[i], RSP_StatusTime[i], true, now);
  const bool over = v > l.over_pickup;
  set(over ? RSP_Over[i] : RSP_Under[i], over ? RSP_OverTime[i] : RSP_UnderTime[i], true, now);
  if (!from_off) set(over ? RSP_Under[i] : RSP_Over[i], over ? RSP_UnderTime[i] : RSP_OverTime[i], false, now);
  // Starts positive, as v is beyond the pickup level, and is what later excesses have to beat.
  w.extreme_difference = over ? v - l.over_pickup : l.under_pickup - v;
  w.extreme_time = now;
  w.extreme = v;
  DT_GenPulse(&RSP_Trigger[i]);
  if (ev_priority(i) != 0) RSP_status_event(i, now, ev_priority(i), 1, RSP_Input[i][RSP_SOURCE].handle, as_float(x));
}

void turn_off(uint16_t i, float x, const TimeStamp& now) {
  RspInternal& w = RSP_Internal[i];
  w.state = RSP_OFF;
  // Before the event at the end, which copies the Status and must show it false.
  RSP_all_false(i, now);
  // Priority 0 suppresses both the extreme event and the alarm.
  if (ev_priority(i) == 0) return;
  EventRecord r;
  // Stamped with the moment of the extreme, not with the end of the alarm.
  r.time = w.extreme_time;
  r.priority = 25;
  r.state = 0;
  r.cause_handle = RSP_Input[i][RSP_SOURCE].handle;
  r.cause_value = as_float(w.extreme);
  r.effect_handle = module_handle(i);
  r.effect_value = AnyStr_Extreme;
  MODHELP_log_event(r);
  RSP_status_event(i, now, ev_priority(i), 2, RSP_Input[i][RSP_SOURCE].handle, as_float(x));
}

// On (or in the dropout delay) and beyond a dropout level: the side and the
// extreme follow the value. False when the value is back.
bool still_beyond(uint16_t i, float v, const Levels& l, const TimeStamp& now) {
  RspInternal& w = RSP_Internal[i];
  bool over = false;
  float excess = 0.0f;
  // The dropout levels are inclusive and decide whether the alarm holds, but the excess is
  // measured from the pickup level. With pickup 210 and dropout 205, a value of 207 holds the
  // alarm with an excess of -3, which cannot become the extreme.
  if (v >= l.over_dropout) {
    over = true;
    excess = v - l.over_pickup;
  } else if (v <= l.under_dropout) {
    excess = l.under_pickup - v;
  } else {
    return false;
  }
  // One extreme serves both sides, so an under excursion must exceed an earlier over excursion to
  // replace it.
  if (excess > w.extreme_difference) {
    w.extreme_difference = excess;
    w.extreme_time = now;
    w.extreme = v;
  }
  // The value can jump from one side to the other without the alarm ending; then only the side
  // outputs change.
  update(RSP_Over[i], RSP_OverTime[i], over, now);
  update(RSP_Under[i], RSP_UnderTime[i], !over, now);
  return true;
}

}  // namespace

void RSP_status_event(uint16_t i, const TimeStamp& time, uint8_t priority, uint8_t state, uint16_t cause,
                      const AnyData& cause_value) {
  EventRecord r;
  r.time = time;
  r.priority = priority;
  r.state = state;
  r.cause_handle = cause;
  r.cause_value = cause_value;
  r.effect_handle = status_handle(i);
  // Copied at the time of the call, so callers set the Status before they call.
  r.effect_value = RSP_Status[i];
  ELC_write_log_alarm(&r);
}

void RSP_all_false(uint16_t i, const TimeStamp& now) {
  set(RSP_Status[i], RSP_StatusTime[i], false, now);
  set(RSP_Over[i], RSP_OverTime[i], false, now);
  set(RSP_Under[i], RSP_UnderTime[i], false, now);
}

constinit const ModuleRegisters RSP_registers{RSP_CLASS_ID, RSP_FIRST_HANDLE, 0,  RSP_NUM_INSTANCES,
                                              RSP_Outputs,  RSP_Setups,       {}, RSP_Register_Names};

// Also returns the state to off; callers that need the old state or extremes must read them first.
void RSP_Initialize_Internals(uint16_t i) { RSP_Internal[i] = RspInternal{}; }

void RSP_Factory_Init() {
  MODHELP_factory_init(RSP_Type);
  for (uint16_t i = 0; i < RSP_NUM_INSTANCES; ++i) RSP_Initialize_Internals(i);
}

void RSP_PowerUp_Init() {
  MODHELP_powerup_init(RSP_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < RSP_NUM_INSTANCES; ++i) {
    RSP_Initialize_Internals(i);
    RSP_all_false(i, now);
  }
}

void RSP_Operate(uint16_t i) {
  // Two clocks: now stamps outputs and events, while meter_now is used only to measure the delays.
  TimeStamp now{}, meter_now{};
  TimeGet(&now);
  TimeGet_MeterTime(&meter_now);
  RspInternal& w = RSP_Internal[i];
  const ModuleInput* in = RSP_Input[i].data();
  const uint8_t prio = ev_priority(i);

  if (AnyData_CastTo_Boolean(in[RSP_ENABLE].value) == 0) {
    // Status not available shows that the disabling was already handled, so its event is not
    // repeated on each step.
    if (!MODHELP_is_available(&RSP_Status[i])) return;
    // Read before the next call makes the Status not available.
    const bool was_on = status_on(i);
    all_not_available(i, now);
    if (was_on && prio != 0) RSP_status_event(i, now, prio, 2, in[RSP_ENABLE].handle, *in[RSP_ENABLE].value);
    RSP_Initialize_Internals(i);
    return;
  }
  const bool source_ok = MODHELP_is_available(in[RSP_SOURCE].value);
  const bool nominal_ok = MODHELP_is_available(in[RSP_NOMINAL].value);
  // Coming back from disabled or from lost inputs: waits until both inputs are available, then
  // starts clean and evaluates them in this same step.
  if (!MODHELP_is_available(&RSP_Status[i])) {
    if (!source_ok || !nominal_ok) return;
    RSP_Initialize_Internals(i);
    RSP_all_false(i, now);
  } else if (!source_ok || !nominal_ok) {
    // When both inputs are lost, the Source is named as the cause.
    const ModuleInput& cause = !source_ok ? in[RSP_SOURCE] : in[RSP_NOMINAL];
    const bool alarm = status_on(i) && prio != 0;
    all_not_available(i, now);
    // Sent in either case: with the setup's priority and state 2 if an alarm was on, otherwise
    // with priority 25 and state 0. The Status it carries is already not available.
    RSP_status_event(i, now, alarm ? prio : 25, alarm ? 2 : 0, cause.handle, *cause.value);
    RSP_Initialize_Internals(i);
    return;
  }

  const float v = AnyData_CastTo_Float(in[RSP_SOURCE].value);
  const float nominal = AnyData_CastTo_Float(in[RSP_NOMINAL].value);
  const Levels l = levels(i, nominal);
  switch (w.state) {
    case RSP_OFF: {
      const Excursion e = classify(v, l);
      if (!e.over && !e.under) return;
      w.sus_on_difference = e.excess;
      // Without a delay the alarm turns on within this step.
      if (AnyData_CastTo_UINT32(&RSP_SusUntlON[i]) != 0) {
        w.state = RSP_PICKUP_DELAY;
        w.sus_on_start = meter_now;
        w.sus_on_extreme = v;
        return;
      }
      turn_on(i, v, v, l, true, now);
      return;
    }
    case RSP_PICKUP_DELAY: {
      // Either side keeps the delay going, so a jump from over to under does not restart it.
      const Excursion e = classify(v, l);
      // Back within the pickup levels: the delay is dropped without an event, and a later
      // excursion starts a full one.
      if (!e.over && !e.under) {
        w.state = RSP_OFF;
        return;
      }
      if (e.excess > w.sus_on_difference) {
        w.sus_on_difference = e.excess;
        w.sus_on_extreme = v;
      }
      if (delay_running(meter_now, w.sus_on_start, RSP_SusUntlON[i])) return;
      // The event reports the largest excursion of the delay, while the outputs follow the present
      // value.
      turn_on(i, v, w.sus_on_extreme, l, false, now);
      return;
    }
    case RSP_ON:
      if (still_beyond(i, v, l, now)) return;
      if (AnyData_CastTo_UINT32(&RSP_SusUntlOFF[i]) != 0) {
        w.state = RSP_DROPOUT_DELAY;
        w.sus_off_start = meter_now;
        // From here the value nearest to the nominal is tracked, the reverse of the pickup delay.
        w.sus_off_difference = std::fabs(v - nominal);
        w.sus_off_extreme = v;
        return;
      }
      turn_off(i, v, now);
      return;
    case RSP_DROPOUT_DELAY:
      // Reaching a dropout level again is enough to resume the alarm, even short of pickup. It is
      // the same alarm, so no new trigger or event follows.
      if (still_beyond(i, v, l, now)) {
        w.state = RSP_ON;
        return;
      }
      if (std::fabs(v - nominal) < w.sus_off_difference) {
        w.sus_off_difference = std::fabs(v - nominal);
        w.sus_off_extreme = v;
      }
      if (delay_running(meter_now, w.sus_off_start, RSP_SusUntlOFF[i])) return;
      // Reports the value that came closest to the nominal during the delay.
      turn_off(i, w.sus_off_extreme, now);
      return;
    // A state outside the four is reset to off and the outputs are made not available, so the next
    // enabled step with both inputs present starts afresh.
    default: {
      RSP_Initialize_Internals(i);
      all_not_available(i, now);
      EventRecord r;
      r.time = now;
      r.priority = 255;
      r.state = 0;
      r.cause_handle = 0x0D80;
      r.cause_value = AnyStr_Warning;
      r.effect_handle = module_handle(i);
      r.effect_value = AnyStr_Internal;
      MODHELP_log_event(r);
      return;
    }
  }
}
