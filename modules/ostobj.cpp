// The One-Shot Timer module's state, registers, initialisation and step.
#include "framework/dtreg.h"
#include "host/time_ravo.h"
#include "modules/ost.h"

// Runs each one-shot as a two-state machine kept in OST_Internal. OST_Operate accepts a Start
// pulse only when idle and enabled, turns State on and arms the kernel timer; the timer's expiry
// calls OST_EndOfOneShot, which turns State off, pulses Trigger and makes the instance idle again.
// OST_Factory_Init must have bound the timers to their routine before one is armed.
MODHELP_DEFINE_STATE(OST, OST_NUM_INSTANCES, OST_INPUTS);
std::array<uint32_t, OST_NUM_INSTANCES> OST_Internal{};
std::array<AnyData, OST_NUM_INSTANCES> OST_StateOut{}, OST_TriggerOut{}, OST_Period{};
std::array<TimeStamp, OST_NUM_INSTANCES> OST_UpdateTime{};

namespace {

// Minimum, default and maximum in thousandths of a second. The maximum of 2000000000 still fits
// the signed 32-bit value the step reads.
constexpr NBBounds kDurationBounds{ADT_FIXED3, 10, 1000, 2000000000, ADT_FIXED3};
constexpr std::array<const char*, 6> kRegisterNames = {"Enable", "Start", "Duration", "State", "Trigger", "Event"};

// Registers lie in three separate blocks, with instances numbered from 1 here: the arrays' index
// 12 is instance 13, the first of block b.
constexpr auto kRuns = [](uint16_t a, uint16_t b, uint16_t c) {
  return MODHELP_runs({{1, 12, a}, {13, 20, b}, {21, 30, c}});
};
constexpr std::array<RegisterDecl, 2> kOutputs = {{
    MODHELP_boolean(3, kRuns(0x607B, 0x62A6, 0x669E), OST_StateOut, OST_UpdateTime.data()),
    MODHELP_pulse(4, kRuns(0x68A2, 0x6EBA, 0x359A), OST_TriggerOut),
}};
constexpr std::array<RegisterDecl, 1> kSetups = {{
    MODHELP_bounded(2, kRuns(0x71D0, 0x77C3, 0xB8CA), OST_Period, &kDurationBounds),
}};

ModuleInput& input(uint16_t i, OstInput which) { return OST_Input[i][which]; }

void state_off(uint16_t i) { AnyData_Set_Boolean(&OST_StateOut[i], 0); }

// The timers' expiry routine: the parameter points at the instance number.
std::array<uint16_t, OST_NUM_INSTANCES> timer_parameters{};
// The parameter points into an array of static storage, so it remains valid however late the timer
// expires.
void time_expired(void* parameter) { OST_EndOfOneShot(*static_cast<const uint16_t*>(parameter)); }

}  // namespace

std::array<KernelTimer, OST_NUM_INSTANCES> OST_Timers{};

constinit const ModuleRegisters OST_registers{OST_CLASS_ID, OST_FIRST_HANDLE, 0,  OST_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

void OST_Factory_Init() {
  MODHELP_factory_init(OST_Type);
  for (uint16_t i = 0; i < OST_NUM_INSTANCES; ++i) {
    state_off(i);
    OST_Internal[i] = 0;
    timer_parameters[i] = i;
    OST_Timers[i] = KernelTimer{time_expired, &timer_parameters[i], 0};
  }
}

void OST_PowerUp_Init() {
  MODHELP_powerup_init(OST_Type);
  for (uint16_t i = 0; i < OST_NUM_INSTANCES; ++i) {
    OST_Internal[i] = 0;
    state_off(i);
  }
}

void OST_Operate(uint16_t i) {
  ModuleInput& start = input(i, OST_IN_START);
  const ModuleInput& enable = input(i, OST_IN_ENABLE);
  // A one-shot cannot be retriggered: Start pulses while timing, or while disabled, are dropped
  // rather than saved up. Turning Enable off does not cut short a one-shot already running.
  if (OST_Internal[i] != 0 || enable.value == nullptr || AnyData_CastTo_Boolean(enable.value) != 1) {
    MODHELP_forget_pulses(start);
    return;
  }
  // Several pulses since the last pass start just one one-shot.
  if (MODHELP_pulses(start) == 0) return;
  // Flag and State are set before the timer is armed, since the expiry clears both; the other way
  // round, a very early expiry could be overwritten and leave the instance stuck on.
  OST_Internal[i] = 1;
  AnyData_Set_Boolean(&OST_StateOut[i], 1);
  TimeGet(&OST_UpdateTime[i]);
  // Thousandths of a second, so 1.5 s is 1500. A negative value becomes 0 before the cast, which
  // would otherwise make it a huge count.
  const int32_t duration = AnyData_CastTo_Fixed3(&OST_Period[i]);
  cjtmwrite(&OST_Timers[i], static_cast<uint32_t>(duration > 0 ? duration : 0));
}

// The flag is cleared last, so the step accepts no new Start until State and Trigger are finished.
void OST_EndOfOneShot(uint16_t i) {
  state_off(i);
  TimeGet(&OST_UpdateTime[i]);
  DT_GenPulse(&OST_TriggerOut[i]);
  OST_Internal[i] = 0;
}
