// The Counter module's state, registers, initialisation and step.
#include <cmath>

#include "framework/regdecl.h"
#include "framework/saturate.h"
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/cnt.h"

// Holds the counter's cells and does its counting. Each pass of CNT_Operate takes a reset first,
// then turns the change of the source's 16-bit pulse count into a step, adds or subtracts it,
// folds the result back into the range between Preset and RollValue and publishes it.
// CNT_internal_count carries the count from pass to pass and has to follow each write of
// CNT_Count, from which CNT_PowerUp_Init takes it back.
MODHELP_DEFINE_STATE(CNT, CNT_NUM_INSTANCES, CNT_INPUTS);
std::array<double, CNT_NUM_INSTANCES> CNT_internal_count{};
std::array<AnyData, CNT_NUM_INSTANCES> CNT_Count{};
std::array<TimeStamp, CNT_NUM_INSTANCES> CNT_UpdateTime{};
std::array<AnyData, CNT_NUM_INSTANCES> CNT_Rollover{};
std::array<AnyData, CNT_NUM_INSTANCES> CNT_Mult{}, CNT_UpDown{}, CNT_Preset{}, CNT_RollValue{};

namespace {

using regdecl::f32;

constexpr NBBounds kMultiplierBounds{ADT_FLOAT, f32(-1e9f), f32(1.0f), f32(1e9f), ADT_FLOAT};
constexpr NBBounds kValueBounds{ADT_FLOAT, f32(-1e9f), f32(0.0f), f32(1e9f), ADT_FLOAT};
constexpr std::array<EnumEntry, 2> kModeEntries = {{{0, "Up"}, {1, "Down"}}};
constexpr EnumList kModes{kModeEntries.data(), 2};

constexpr std::array<const char*, 10> kRegisterNames = {"Count",  "Enable",    "Reset",      "Multiplier", "Count Mode",
                                                        "Preset", "RollValue", "Accumulatr", "Rollover",   "Event"};

constexpr std::array<RegisterDecl, 2> kOutputs = {{
    MODHELP_numeric(7, MODHELP_runs({{1, 10, 0x5AD2}, {11, 30, 0x5C49}, {31, 50, 0x3E9E}}), CNT_Count, CNT_UpdateTime),
    MODHELP_pulse(8, MODHELP_runs({{1, 30, 0x6A9E}, {31, 50, 0x3000}}), CNT_Rollover),
}};
constexpr std::array<RegisterDecl, 4> kSetups = {{
    MODHELP_bounded(3, MODHELP_runs({{1, 10, 0x71DC}, {11, 30, 0x7330}, {31, 50, 0x42F8}}), CNT_Mult,
                    &kMultiplierBounds),
    MODHELP_enumerated(4, MODHELP_runs({{1, 10, 0x796C}, {11, 30, 0x7AE5}, {31, 50, 0x7EBE}}), CNT_UpDown, &kModes),
    MODHELP_bounded(5, MODHELP_runs({{1, 30, 0x7441}, {31, 50, 0x430C}}), CNT_Preset, &kValueBounds),
    MODHELP_bounded(6, MODHELP_runs({{1, 30, 0x745F}, {31, 50, 0x4320}}), CNT_RollValue, &kValueBounds),
}};

ModuleInput& input(uint16_t i, CntInput which) { return CNT_Input[i][which]; }
float value_of(const AnyData& cell) { return AnyData_CastTo_Float(&cell); }

void set_count(uint16_t i, float v, const TimeStamp& now) {
  AnyData_Set_Float(&CNT_Count[i], v);
  CNT_UpdateTime[i] = now;
}

}  // namespace

constinit const ModuleRegisters CNT_registers{CNT_CLASS_ID, CNT_FIRST_HANDLE, 0,  CNT_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

void CNT_Factory_Init() {
  MODHELP_factory_init(CNT_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < CNT_NUM_INSTANCES; ++i) {
    // The cell starts as an integer and becomes a float once going online or counting writes it;
    // value_of casts, so its readers accept both.
    AnyData_Set_UINT32(&CNT_Count[i], 0);
    CNT_UpdateTime[i] = now;
    CNT_internal_count[i] = 0.0;
  }
}

void CNT_PowerUp_Init() {
  MODHELP_powerup_init(CNT_Type);
  for (uint16_t i = 0; i < CNT_NUM_INSTANCES; ++i) CNT_internal_count[i] = value_of(CNT_Count[i]);
}

void CNT_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  ModuleInput& count = input(i, CNT_IN_COUNT);
  // Without a source value the last count is used, which makes the difference below zero pulses.
  const uint16_t fresh = count.value != nullptr ? count.value->v.u16 : count.last_count;
  const float preset = value_of(CNT_Preset[i]);

  // Reset comes before counting, so pulses that arrive in the same pass are counted from Preset.
  if (MODHELP_pulses(input(i, CNT_IN_RESET)) != 0) {
    set_count(i, preset, now);
    CNT_internal_count[i] = preset;
    MODHELP_reset_event(now, input(i, CNT_IN_RESET).handle, MODHELP_module_handle(CNT_Type, i));
  }

  const ModuleInput& enable = input(i, CNT_IN_ENABLE);
  if (enable.value != nullptr && AnyData_CastTo_Boolean(enable.value) != 0 && fresh != count.last_count) {
    // The cast back to 16 bits carries the difference over a wrap of the pulse count: last 65534
    // and fresh 3 give 5 pulses.
    const auto pulses = static_cast<uint16_t>(fresh - count.last_count);
    const double step = static_cast<double>(pulses) * static_cast<double>(value_of(CNT_Mult[i]));
    const auto running = static_cast<double>(static_cast<float>(CNT_internal_count[i]));
    const bool down = AnyData_CastTo_UINT16(&CNT_UpDown[i]) == CNT_MODE_DOWN;
    float v = static_cast<float>(down ? running - step : running + step);
    const float roll = value_of(CNT_RollValue[i]);
    // Preset belongs to the range and RollValue does not, so reaching it exactly rolls over. The
    // two halves serve counting up and counting down.
    const bool inside = (v >= preset && v < roll) || (v > roll && v <= preset);
    if (roll != 0.0f && !inside) {
      const double range = static_cast<double>(roll) - static_cast<double>(preset);
      // Preset 0, RollValue 100 and v 250 give trunc(150 / 100) + 1 = 2 rolls and leave 50.
      // Counting down, the range is negative and the quotient still positive: Preset 100,
      // RollValue 10 and v -100 give 2 rolls and leave 80. The clamp to 32 bits comes before the +
      // 1, which the 64-bit sum then holds.
      const int64_t rolls =
          static_cast<int64_t>(Util_saturate<int32_t>(std::trunc((static_cast<double>(v) - roll) / range))) + 1;
      AnyData_Set_Delta(&CNT_Rollover[i], static_cast<uint16_t>(CNT_Rollover[i].v.u16 + static_cast<uint16_t>(rolls)));
      v = static_cast<float>(static_cast<double>(v) - static_cast<double>(rolls) * range);
    }
    CNT_internal_count[i] = v;
    set_count(i, v, now);
  }
  // Also taken over while disabled, so pulses that arrive then are dropped and not counted later.
  count.last_count = fresh;
}
