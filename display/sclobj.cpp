// The Scroll modules' state, registers, initialisation and step.
#include "display/scl.h"
#include "framework/dtreg.h"
#include "host/time_ravo.h"

// Steps each Scroll instance through its trigger outputs by pulsing one and recording its number
// in SCL_LastTrigger. SCL_Operate chooses on each pass between a start, a manual step, a freeze
// and an automatic step, while SCL_tick_countdowns keeps the time. The two meet in the timer
// arrays: the tick clears a running flag, and SCL_Operate steps by itself only when both flags are
// clear, then sets them again.
MODHELP_DEFINE_STATE(SCL, SCL_NUM_INSTANCES, SCL_NUM_INPUTS);
std::array<std::array<AnyData, SCL_NUM_TRIGGERS>, SCL_NUM_INSTANCES> SCL_Trigger{};
std::array<AnyData, SCL_NUM_INSTANCES> SCL_FreezeState{};
std::array<AnyData, SCL_NUM_INSTANCES> SCL_LastTrigger{};
std::array<AnyData, SCL_NUM_INSTANCES> SCL_ScrollDelay{};
std::array<AnyData, SCL_NUM_INSTANCES> SCL_Wraparound{};
std::array<AnyData, SCL_NUM_INSTANCES> SCL_FreezeTime{};
std::array<TimeStamp, SCL_NUM_INSTANCES> SCL_UpdateTime{};
// 1 means that a start is due at the next enabled pass, 0 that the instance has already started.
std::array<uint32_t, SCL_NUM_INSTANCES> SCL_prev_enable_value{};
std::array<SclTimer, SCL_NUM_INSTANCES> SCL_Scroll_Timer_Array{};
std::array<SclTimer, SCL_NUM_INSTANCES> SCL_Freeze_Timer_Array{};

namespace {

constexpr std::array<const char*, 11> SCL_Register_Names = {"Up",           "Down",         "Freeze",      "Enable",
                                                            "Scroll Delay", "Wraparound",   "Freeze Time", "Trigger",
                                                            "Freeze State", "Last Trigger", "Event"};
constexpr uint16_t kNameTrigger = 7;

constexpr NBBounds DelayBounds{ADT_UINT32, 1, 5, 10, ADT_UINT32};
constexpr NBBounds WrapBounds{ADT_UINT32, 1, 1, 40, ADT_UINT32};
constexpr NBBounds FreezeBounds{ADT_UINT32, 10, 60, 300, ADT_UINT32};

// Trigger k (1..40) of instance i: 27661 + 20 i + k up to 20, 28065 + 20 i
// + k beyond; one run per instance.
constexpr std::array<HandleRun, REGCAT_MAX_RUNS> trigger_runs(int k) {
  // Triggers 1 to 20 and 21 to 40 lie in separate handle blocks, each with 20 handles per
  // instance. Instance 0 trigger 20 is 27681 and instance 1 trigger 1 is 27682; instance 2 trigger
  // 21 is 28065 + 40 + 21 = 28126.
  std::array<HandleRun, REGCAT_MAX_RUNS> runs{};
  const int base = k <= 20 ? 27661 : 28065;
  for (int i = 0; i < SCL_NUM_INSTANCES; ++i) runs[i] = HandleRun{static_cast<uint16_t>(base + 20 * i + k), 1};
  return runs;
}

constexpr auto SCL_Outputs = [] {
  std::array<RegisterDecl, SCL_NUM_TRIGGERS + 2> out{};
  // k counts from 1 as the handles do, but the array column and the list position count from 0.
  // The triggers share one name and are told apart by number.
  for (int k = 1; k <= static_cast<int>(SCL_NUM_TRIGGERS); ++k)
    out[k - 1] = MODHELP_numbered(MODHELP_pulse(kNameTrigger, trigger_runs(k), MODHELP_column(SCL_Trigger, k - 1)),
                                  static_cast<uint16_t>(k));
  out[SCL_NUM_TRIGGERS] =
      MODHELP_boolean(8, MODHELP_run(25214, SCL_NUM_INSTANCES), SCL_FreezeState, SCL_UpdateTime.data());
  out[SCL_NUM_TRIGGERS + 1] =
      MODHELP_numeric(9, MODHELP_run(18844, SCL_NUM_INSTANCES), SCL_LastTrigger, SCL_UpdateTime);
  return out;
}();

constexpr std::array<RegisterDecl, 3> SCL_Setups = {{
    MODHELP_bounded(4, MODHELP_run(30599, SCL_NUM_INSTANCES), SCL_ScrollDelay, &DelayBounds),
    MODHELP_bounded(5, MODHELP_run(30609, SCL_NUM_INSTANCES), SCL_Wraparound, &WrapBounds),
    MODHELP_bounded(6, MODHELP_run(30619, SCL_NUM_INSTANCES), SCL_FreezeTime, &FreezeBounds),
}};

uint32_t setting(const AnyData& cell) { return AnyData_CastTo_UINT32(&cell); }

// SCL_pulse_next_trigger_output: one step backward or forward, wrapping
// within 1..Wraparound.
void step(uint16_t i, bool forward) {
  // A Wraparound of 0 is taken as 1. With 5, forward from 5 gives 1 and backward from 1 gives 5.
  // If it is lowered to 4 while trigger 8 is the last, forward returns to 1 but backward walks
  // down through 7.
  const uint32_t wrap = setting(SCL_Wraparound[i]) == 0 ? 1 : setting(SCL_Wraparound[i]);
  const uint32_t last = MODHELP_is_available(&SCL_LastTrigger[i]) ? AnyData_CastTo_UINT32(&SCL_LastTrigger[i]) : 1;
  uint32_t next = 0;
  if (forward)
    next = last >= wrap ? 1 : last + 1;
  else
    next = last <= 1 ? wrap : last - 1;
  // Keeps next - 1 inside the 40-element row; next is already at least 1 here.
  if (next > SCL_NUM_TRIGGERS) next = 1;
  DT_GenPulse(&SCL_Trigger[i][next - 1]);
  AnyData_Set_UINT32(&SCL_LastTrigger[i], next);
  TimeGet(&SCL_UpdateTime[i]);
}

// SCL_freeze: the freeze countdown starts and Freeze State goes true. The
// freeze-running flag is left as it is.
void freeze(uint16_t i) {
  SCL_Freeze_Timer_Array[i].countdown = setting(SCL_FreezeTime[i]);
  AnyData_Set_Boolean(&SCL_FreezeState[i], 1);
  TimeGet(&SCL_UpdateTime[i]);
}

}  // namespace

void SCL_outputs_not_available(uint16_t i) {
  MODHELP_not_available(&SCL_FreezeState[i]);
  MODHELP_not_available(&SCL_LastTrigger[i]);
  TimeGet(&SCL_UpdateTime[i]);
}

constinit const ModuleRegisters SCL_registers{SCL_CLASS_ID, SCL_FIRST_HANDLE, 0,  SCL_NUM_INSTANCES,
                                              SCL_Outputs,  SCL_Setups,       {}, SCL_Register_Names};

void SCL_destroy_cleanup(uint16_t i) {
  SCL_prev_enable_value[i] = 1;
  SCL_outputs_not_available(i);
  SCL_Scroll_Timer_Array[i] = SclTimer{0, 0};
  SCL_Freeze_Timer_Array[i] = SclTimer{0, 0};
}

void SCL_Factory_Init() {
  MODHELP_factory_init(SCL_Type);
  for (uint16_t i = 0; i < SCL_NUM_INSTANCES; ++i) SCL_destroy_cleanup(i);
}

void SCL_PowerUp_Init() {
  for (uint16_t i = 0; i < SCL_NUM_INSTANCES; ++i) {
    SCL_Freeze_Timer_Array[i].running = 1;
    SCL_Scroll_Timer_Array[i].running = 1;
  }
  MODHELP_powerup_init(SCL_Type);
  for (uint16_t i = 0; i < SCL_NUM_INSTANCES; ++i) {
    SCL_prev_enable_value[i] = 1;
    SCL_outputs_not_available(i);
  }
}

void SCL_tick_countdowns() {
  for (std::array<SclTimer, SCL_NUM_INSTANCES>* timers : {&SCL_Freeze_Timer_Array, &SCL_Scroll_Timer_Array})
    for (SclTimer& t : *timers) {
      // The flag clears one tick after the count reaches 0: a delay of 5 takes five ticks to count
      // down and a sixth to clear, 6 seconds in all.
      if (t.countdown > 0)
        t.countdown -= 1;
      else
        t.running = 0;
    }
}

void SCL_Operate(uint16_t i) {
  std::array<ModuleInput, SCL_NUM_INPUTS>& in = SCL_Input[i];
  if (AnyData_CastTo_Boolean(in[SCL_IN_ENABLE].value) == 0) {
    // Only the first disabled pass clears the outputs, so their time stays that of the switch-off.
    if (SCL_prev_enable_value[i] == 0) {
      SCL_outputs_not_available(i);
      SCL_prev_enable_value[i] = 1;
    }
    return;
  }
  // The start pass pulses trigger 1 and returns. Pulses that arrived before it are dropped so that
  // they do not move the scroll on the next pass.
  if (SCL_prev_enable_value[i] == 1) {
    DT_GenPulse(&SCL_Trigger[i][0]);
    AnyData_Set_UINT32(&SCL_LastTrigger[i], 1);
    AnyData_Set_Boolean(&SCL_FreezeState[i], 0);
    TimeGet(&SCL_UpdateTime[i]);
    for (std::size_t k : {SCL_IN_UP, SCL_IN_DOWN, SCL_IN_FREEZE}) MODHELP_forget_pulses(in[k]);
    SCL_prev_enable_value[i] = 0;
    SCL_Scroll_Timer_Array[i].countdown = setting(SCL_ScrollDelay[i]);
    return;
  }
  // Several pulses of one input within a pass make a single step, since only zero or nonzero
  // matters.
  const bool up = MODHELP_pulses(in[SCL_IN_UP]) != 0;
  const bool down = MODHELP_pulses(in[SCL_IN_DOWN]) != 0;
  const bool frozen = MODHELP_pulses(in[SCL_IN_FREEZE]) != 0;
  // Tested first, so a Freeze pulse overrides Up and Down, and Up together with Down freezes
  // without a step.
  if (frozen || (up && down)) {
    freeze(i);
  } else if (up) {
    step(i, false);
    freeze(i);
  } else if (down) {
    step(i, true);
    freeze(i);
  } else if (SCL_Scroll_Timer_Array[i].running == 0 && SCL_Freeze_Timer_Array[i].running == 0) {
    SCL_Scroll_Timer_Array[i].running = 1;
    SCL_Freeze_Timer_Array[i].running = 1;
    step(i, true);
    AnyData_Set_Boolean(&SCL_FreezeState[i], 0);
    SCL_Scroll_Timer_Array[i].countdown = setting(SCL_ScrollDelay[i]);
  }
}

void SCL_kill_os_timers(uint16_t) {}
