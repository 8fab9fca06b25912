// The Integrator module's state, registers, initialisation and step.
#include <cmath>
#include <cstdlib>

#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/regdecl.h"
#include "framework/saturate.h"
#include "host/time_ravo.h"
#include "modules/int.h"

// Holds the Integrator's per-instance state and runs its step. Each step takes a pending preset
// first, then the resets, then adds the integrand's share for one second to a running integral and
// to a separate leftover that feeds the Trigger pulses. Pulses and rollovers are gathered in
// holders, and these reach the output registers only in a step that may show its outputs. The
// internal sums therefore run ahead of the registers while an Update Outputs pulse is awaited.
MODHELP_DEFINE_STATE(INT, INT_NUM_INSTANCES, INT_INPUTS);
// The sums are doubles because small steps vanish in a float: 16777216 plus 1 is still 16777216
// there. Result is only the narrowed copy for display.
std::array<double, INT_NUM_INSTANCES> int_precisionResult{}, int_resultLeftoverForPulsing{};
// Pulses and rollovers that have happened but are not yet shown; both go back to 0 once they are
// added to the outputs.
std::array<int32_t, INT_NUM_INSTANCES> int_triggerPulseHolder{}, int_rolloverCountHolder{};
std::array<uint16_t, INT_NUM_INSTANCES> INT_New_Result_Flag{}, INT_New_Result_Cause_Handle{};
std::array<float, INT_NUM_INSTANCES> INT_New_Result_Value{};
std::array<AnyData, INT_NUM_INSTANCES> INT_Result{}, INT_RolloverCount{}, INT_PulOut{}, INT_Rollover{},
    INT_TriggerCount{};
std::array<AnyData, INT_NUM_INSTANCES> INT_Divisor{}, INT_Mode{}, INT_PulSiz{}, INT_RollValue{};

namespace {

using regdecl::f32;

// The values must match kModeEntries, since the step switches on the number stored in INT_Mode.
enum Mode : uint16_t { FORWARD = 0, REVERSE = 1, ABSOLUTE = 2, NET = 3 };

// The lower bound of 1 keeps the step's division by the Divisor away from zero.
constexpr NBBounds kDivisorBounds{ADT_FLOAT, f32(1.0f), f32(3600.0f), f32(1e9f), ADT_FLOAT};
constexpr NBBounds kPulseBounds{ADT_FLOAT, f32(0.0f), f32(0.0f), f32(1e9f), ADT_FLOAT};
constexpr NBBounds kRollBounds{ADT_FLOAT, f32(0.0f), f32(0.0f), f32(1e38f), ADT_FLOAT};
constexpr std::array<EnumEntry, 4> kModeEntries = {{{0, "Forward"}, {1, "Reverse"}, {2, "Absolute"}, {3, "Net"}}};

}  // namespace

constinit const EnumList INT_IntMode_Enums{kModeEntries.data(), 4};

namespace {

// A name's position is the number used in the register declarations below: Result is 9 here and in
// kOutputs.
constexpr std::array<const char*, 15> kRegisterNames = {"Integrand",      "Enable",  "Reset",          "Update Outputs",
                                                        "Interval Reset", "Divisor", "Int Mode",       "Valu/Pulse",
                                                        "RollValue",      "Result",  "Rollover Count", "Trigger",
                                                        "Rollover",       "Event",   "Trigger Count"};

// Pairs five ranges of instance numbers, counted from 1, with the first handle of each range. For
// Result, instance 17 opens the second range at 0x5C3B.
constexpr auto kWide = [](uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e) {
  return MODHELP_runs({{1, 16, a}, {17, 30, b}, {31, 90, c}, {91, 110, d}, {111, 125, e}});
};

// Result must stay first: the preset event and the test for a Result register both use outputs[0].
constexpr std::array<RegisterDecl, 5> kOutputs = {{
    MODHELP_numeric(9, kWide(0x58B0, 0x5C3B, 0x5F9F, 0x4B66, 0x3F32), INT_Result),
    MODHELP_numeric(10, MODHELP_runs({{1, 110, 0x4B8E}, {111, 125, 0x3F44}}), INT_RolloverCount),
    MODHELP_pulse(11, kWide(0x6826, 0x69E4, 0x6CD6, 0x6EEA, 0x3114), INT_PulOut),
    MODHELP_pulse(12, kWide(0x6948, 0x69F2, 0x6D12, 0x6EFE, 0x3126), INT_Rollover),
    MODHELP_numeric(14, MODHELP_run(0xB4CD, INT_NUM_INSTANCES), INT_TriggerCount),
}};
// clang-format off
constexpr std::array<RegisterDecl, 4> kSetups = {{
    MODHELP_bounded(5, kWide(0x7104, 0x7306, 0x764F, 0x4064, 0x4621), INT_Divisor, &kDivisorBounds),
    MODHELP_enumerated(6,
                       MODHELP_runs({{1, 16, 0x78D8}, {17, 30, 0x7AD7}, {31, 70, 0x7C25}, {71, 90, 0x7C5B},
                                     {91, 110, 0x7D11}, {111, 125, 0x7FC4}}),
                       INT_Mode, &INT_IntMode_Enums),
    MODHELP_bounded(7, kWide(0x7114, 0x7314, 0x768B, 0x4078, 0x4633), INT_PulSiz, &kPulseBounds),
    MODHELP_bounded(8, kWide(0x721E, 0x7322, 0x76C7, 0x408C, 0x4645), INT_RollValue, &kRollBounds),
}};
// clang-format on

ModuleInput& input(uint16_t i, IntInput which) { return INT_Input[i][which]; }
float value_of(const AnyData& cell) { return AnyData_CastTo_Float(&cell); }
uint32_t count_of(const AnyData& cell) { return AnyData_CastTo_UINT32(&cell); }

void add_pulses(AnyData* cell, int32_t n) {
  // The pulse count is 16 bits wide and wraps: 65534 plus 5 becomes 3. Update Outputs is likewise
  // tested for a changed count, not a larger one.
  AnyData_Set_Delta(cell, static_cast<uint16_t>(cell->v.u16 + static_cast<uint16_t>(n)));
}

void zero_result(uint16_t i) { AnyData_Set_Float(&INT_Result[i], 0.0f); }

}  // namespace

constinit const ModuleRegisters INT_registers{INT_CLASS_ID, INT_FIRST_HANDLE, 0,  INT_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

void INT_Factory_Init() {
  MODHELP_factory_init(INT_Type);
  for (uint16_t i = 0; i < INT_NUM_INSTANCES; ++i) {
    zero_result(i);
    AnyData_Set_UINT32(&INT_RolloverCount[i], 0);
    AnyData_Set_UINT32(&INT_TriggerCount[i], 0);
    INT_reinitialize(i);
  }
}

void INT_PowerUp_Init() {
  MODHELP_powerup_init(INT_Type);
  for (uint16_t i = 0; i < INT_NUM_INSTANCES; ++i) {
    INT_New_Result_Flag[i] = 0;
    // The integral resumes from the Result register, so anything summed but not yet shown before
    // the restart is not part of it.
    int_precisionResult[i] = value_of(INT_Result[i]);
    int_triggerPulseHolder[i] = 0;
    int_rolloverCountHolder[i] = 0;
  }
}

// Clears internal state only; a caller that wants Result or the counters at zero sets those
// registers itself.
void INT_reinitialize(uint16_t i) {
  INT_New_Result_Flag[i] = 0;
  INT_New_Result_Cause_Handle[i] = 0;
  INT_New_Result_Value[i] = 0.0f;
  int_precisionResult[i] = 0.0;
  int_resultLeftoverForPulsing[i] = 0.0;
  int_triggerPulseHolder[i] = 0;
  int_rolloverCountHolder[i] = 0;
}

int INT_is_register_an_int_result_output_register(uint16_t handle) {
  return COM_Is_Handle_Register(handle, INT_registers.outputs[0]);
}

int INT_write_new_integrator_result_value(uint16_t module, AnyData* value, uint16_t cause, int deferred) {
  uint16_t i = 0;
  // The lookup comes first because it fills in i, which the state test then uses.
  if (!MODHELP_instance_of(INT_Type, module, &i) || INT_State[i] != 1) return 1;
  const float v = AnyData_CastTo_Float(value);
  if (deferred) {
    // There is one slot per instance, so a second preset before the next step replaces the first.
    INT_New_Result_Value[i] = v;
    INT_New_Result_Cause_Handle[i] = cause;
    INT_New_Result_Flag[i] = 1;
  } else {
    int_precisionResult[i] = v;
    // The fraction gathered before the preset no longer counts towards the next Trigger pulse.
    int_resultLeftoverForPulsing[i] = 0.0;
    AnyData_Set_Float(&INT_Result[i], v);
  }
  return 1;
}

void INT_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  const uint16_t module = MODHELP_module_handle(INT_Type, i);

  // 1. A preset written from outside.
  if (INT_New_Result_Flag[i] != 0) {
    const float v = INT_New_Result_Value[i];
    int_precisionResult[i] = v;
    int_resultLeftoverForPulsing[i] = 0.0;
    // Result is set before the event is written, because the event takes its value from that
    // register.
    AnyData_Set_Float(&INT_Result[i], v);
    int_triggerPulseHolder[i] = 0;
    int_rolloverCountHolder[i] = 0;
    // A preset with cause 0 takes effect without an event.
    if (INT_New_Result_Cause_Handle[i] != 0)
      EVR_write_event(&now, 25, 0, INT_New_Result_Cause_Handle[i], &AnyStr_Integrator_Result_Preset,
                      REGCAT_handle_of(INT_registers.outputs[0], i), &INT_Result[i]);
    INT_New_Result_Flag[i] = 0;
    INT_New_Result_Cause_Handle[i] = 0;
  }
  // 2. Reset; 3. Interval Reset.
  if (MODHELP_pulses(input(i, INT_IN_RESET)) != 0) {
    zero_result(i);
    AnyData_Set_UINT32(&INT_RolloverCount[i], 0);
    AnyData_Set_UINT32(&INT_TriggerCount[i], 0);
    int_triggerPulseHolder[i] = 0;
    int_rolloverCountHolder[i] = 0;
    int_precisionResult[i] = 0.0;
    int_resultLeftoverForPulsing[i] = 0.0;
    // Reset has already cleared what Interval Reset would, so an Interval Reset pulse waiting in
    // the same step is used up here.
    MODHELP_forget_pulses(input(i, INT_IN_INTERVAL_RESET));
    MODHELP_reset_event(now, input(i, INT_IN_RESET).handle, module);
  }
  if (MODHELP_pulses(input(i, INT_IN_INTERVAL_RESET)) != 0) {
    // Rollover Count, the leftover and both holders stay as they are, so progress towards the next
    // Trigger pulse carries into the new interval.
    zero_result(i);
    AnyData_Set_UINT32(&INT_TriggerCount[i], 0);
    int_precisionResult[i] = 0.0;
  }
  // 4. Enabled, with a value to integrate.
  const ModuleInput& enable = input(i, INT_IN_ENABLE);
  const ModuleInput& integrand = input(i, INT_IN_INTEGRAND);
  // Presets and resets above work even while disabled. Returning here also leaves an Update
  // Outputs pulse unconsumed, so it still counts in the first step that gets past these checks.
  if (enable.value == nullptr || AnyData_CastTo_Boolean(enable.value) == 0) return;
  if (integrand.value == nullptr || integrand.value->type == ADT_EXCEPTION) return;

  // 5. Integrate.
  const double x = AnyData_CastTo_Float(integrand.value);
  // The change for one step of a second. With Divisor 3600 and a second of length 1.0, an
  // integrand of 7200 adds 2.
  const double q = x / value_of(INT_Divisor[i]) * TIME_getOneSecInActualSecs();
  double change = 0.0;
  switch (AnyData_CastTo_UINT16(&INT_Mode[i])) {
    case FORWARD: change = x > 0.0 ? q : 0.0; break;
    // Negative input is turned into a positive change: -7200 with Divisor 3600 adds 2, and
    // positive input adds nothing.
    case REVERSE: change = x < 0.0 ? -q : 0.0; break;
    case ABSOLUTE: change = std::fabs(q); break;
    case NET: change = q; break;
    default: break;
  }
  int_precisionResult[i] += change;
  int_resultLeftoverForPulsing[i] += change;

  ModuleInput& update = input(i, INT_IN_UPDATE_OUTPUTS);
  // Without a link the outputs are shown at every step. With one, the pulse is only looked at here
  // and consumed at the end, after all outputs have used the same answer.
  const bool show = update.handle == 0 || (update.value != nullptr && update.value->v.u16 != update.last_count);

  // 6. Trigger pulses.
  const double p = value_of(INT_PulSiz[i]);
  if (p != 0.0) {
    // Truncation towards zero works for both signs. With a leftover of 7.5 and Valu/Pulse 2, n is
    // 3 and 1.5 remains; with -7.5, n is -3, three pulses are still owed and -1.5 remains.
    const int32_t n = Util_saturate<int32_t>(std::trunc(int_resultLeftoverForPulsing[i] / p));
    int_triggerPulseHolder[i] =
        Util_saturate<int32_t>(static_cast<double>(int_triggerPulseHolder[i]) + std::abs(static_cast<double>(n)));
    int_resultLeftoverForPulsing[i] -= static_cast<double>(n) * p;
    if (show) {
      add_pulses(&INT_PulOut[i], int_triggerPulseHolder[i]);
      AnyData_Set_UINT32(&INT_TriggerCount[i],
                         count_of(INT_TriggerCount[i]) + static_cast<uint32_t>(int_triggerPulseHolder[i]));
      int_triggerPulseHolder[i] = 0;
    }
  }
  // 7. Rollover.
  const float r = value_of(INT_RollValue[i]);
  if (r != 0.0f) {
    // The integral is narrowed just as Result will be, so the test sees the value to be shown. At
    // RollValue 100, a sum of 99.99999999 becomes 100 and rolls over at once.
    const float integral = static_cast<float>(int_precisionResult[i]);
    const int32_t n = Util_saturate<int32_t>(std::trunc(integral / r));
    int_rolloverCountHolder[i] =
        Util_saturate<int32_t>(static_cast<double>(int_rolloverCountHolder[i]) + std::abs(static_cast<double>(n)));
    // When no rollover is owed, the integral keeps its full double precision.
    if (int_rolloverCountHolder[i] != 0) {
      if (show) {
        AnyData_Set_UINT32(&INT_RolloverCount[i],
                           count_of(INT_RolloverCount[i]) + static_cast<uint32_t>(int_rolloverCountHolder[i]));
        add_pulses(&INT_Rollover[i], int_rolloverCountHolder[i]);
        int_rolloverCountHolder[i] = 0;
      }
      // The integral wraps even while outputs are held, so a later step does not count the same
      // rollover again. With RollValue 100, 250 gives two rollovers and leaves 50.
      int_precisionResult[i] = integral - static_cast<float>(n) * r;
    }
  }
  // 8. The outputs.
  if (show) {
    AnyData_Set_Float(&INT_Result[i], static_cast<float>(int_precisionResult[i]));
    // Consumed only now, so one pulse releases the Trigger, rollover and Result outputs together.
    MODHELP_forget_pulses(update);
  }
}
