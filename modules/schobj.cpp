// The Scheduler module's state, registers, initialisation and step.
#include "framework/clk.h"
#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/timeutil.h"
#include "host/time_ravo.h"
#include "modules/sch.h"
#include "storage/dmm.h"

// Runs the calendar: on each new Time value SCH_Operate works out how far the clock is into the
// calendar, and on every half minute evaluate turns that into a day and a minute. applying_range
// then finds the range that covers the minute for each output, and evaluate switches Status and
// pulses Start and End from the result. SCH_PrevTime and SCH_Internal carry the last time and
// Enable value from one step to the next, so that changes act once. The rest sets up handles,
// links and memory accounting at factory init and power-up.
MODHELP_DEFINE_STATE(SCH, SCH_NUM_INSTANCES, SCH_INPUTS);
std::array<std::array<AnyData, SCH_OUTPUTS>, SCH_NUM_INSTANCES> SCH_Status{}, SCH_Start{}, SCH_End{};
std::array<std::array<TimeStamp, SCH_OUTPUTS>, SCH_NUM_INSTANCES> SCH_UpdateTime{};
std::array<uint32_t, SCH_NUM_INSTANCES> SCH_PrevTime{};
std::array<uint32_t, SCH_NUM_INSTANCES> SCH_Internal{};

namespace {

enum Input : std::size_t { ENABLE = 0, TIME = 1 };
constexpr int64_t kCalendarSeconds = 63072000;  // 730 days
constexpr int64_t kWarnBefore = 2591999;        // less than 30 days left
constexpr uint32_t kSecondsPerDay = 86400;
// Values 0 to 14 select a profile, which is why each output takes 15 entries of the calendar's
// index.
constexpr uint8_t kNoProfile = 15;

constexpr std::array<const char*, 7> kRegisterNames = {"Enable", "Time", "Calendar", "Status", "Start", "End", "Event"};

// Output k (0-based) of one kind: instances 1-8 at first + stride8 x k + n - 1,
// instances 9-11 at second + stride3 x k + n - 9.
constexpr ModuleRuns output_runs(int k, uint16_t first, int stride8, uint16_t second, int stride3) {
  // For Status with k = 2, instance 1 gets 0x60D3 + 16 = 0x60E3 and instance 9 gets 0x621C + 6 =
  // 0x6222.
  return MODHELP_runs(
      {{1, 8, static_cast<uint16_t>(first + stride8 * k)}, {9, 11, static_cast<uint16_t>(second + stride3 * k)}});
}

constexpr std::array<RegisterDecl, 3 * SCH_OUTPUTS> kOutputs = [] {
  std::array<RegisterDecl, 3 * SCH_OUTPUTS> d{};
  for (int k = 0; k < static_cast<int>(SCH_OUTPUTS); ++k) {
    const auto number = static_cast<uint16_t>(k + 1);
    RegisterDecl status = MODHELP_boolean(3, output_runs(k, 0x60D3, 8, 0x621C, 3), MODHELP_column(SCH_Status, k));
    status.stamps = MODHELP_column(SCH_UpdateTime, k);
    // The declarations go output by output: Status, Start, End of output 1 at 0 to 2, then those
    // of output 2 at 3 to 5.
    d[3 * k] = MODHELP_numbered(status, number);
    // Start and End handles interleave in blocks of eight, hence the stride of 16: Start 1 covers
    // 0x6958 to 0x695F, End 1 covers 0x6960 to 0x6967, and Start 2 begins at 0x6968. Instances 9
    // to 11 do the same in blocks of three with stride 6.
    d[3 * k + 1] =
        MODHELP_numbered(MODHELP_pulse(4, output_runs(k, 0x6958, 16, 0x6D4E, 6), MODHELP_column(SCH_Start, k)), number);
    d[3 * k + 2] =
        MODHELP_numbered(MODHELP_pulse(5, output_runs(k, 0x6960, 16, 0x6D51, 6), MODHELP_column(SCH_End, k)), number);
  }
  return d;
}();

ModuleInput& input(uint16_t i, Input which) { return SCH_Input[i][which]; }
uint16_t calendar_handle(uint16_t i) { return static_cast<uint16_t>(CAL_FIRST_HANDLE + i); }

// The Time input on the Clock's local time.

bool is_on(const AnyData& cell) { return MODHELP_is_available(&cell) && AnyData_CastTo_Boolean(&cell) != 0; }

void set_status(uint16_t i, int k, uint32_t on, const TimeStamp& now) {
  AnyData_Set_Boolean(&SCH_Status[i][k], on);
  SCH_UpdateTime[i][k] = now;
}

// The range of output k's profile that applies at `minute` of `day`: its
// duration, or -1 when none does.
int32_t applying_range(uint16_t i, int k, uint32_t day, uint32_t minute) {
  // SCH_Operate admits secs up to and including 63072000, which is day 730. This test keeps a day
  // at or past CAL_DAYS from being used as an index into the calendar.
  if (day >= CAL_DAYS) return -1;
  const uint8_t profile = SCH_Get_ProfileNumber(i, static_cast<uint16_t>(k), static_cast<uint16_t>(day));
  if (profile == kNoProfile) return -1;
  const CalendarBlock& b = SCH_calendarStorage[i];
  // The index gives the profile's first activity: output k = 2 with profile 3 reads entry 33. An
  // entry at or past CAL_ACTIVITIES skips the loop, so the profile has no ranges.
  uint32_t a = b.index[15 * k + profile];
  for (; a < CAL_ACTIVITIES; ++a) {
    const CalActivity& act = b.activities[a];
    // The end-of-profile flag shares the field with the start minute and has to be masked off
    // before comparing.
    const uint32_t start = act.start & static_cast<uint16_t>(~CAL_LAST_OF_PROFILE);
    // A range includes its start and excludes its end: start 480 with duration 60 covers minutes
    // 480 to 539. A zero duration matches its start minute alone. The first match wins, so an
    // earlier range hides a later one that overlaps it.
    if ((start <= minute && minute < start + act.duration) || (act.duration == 0 && start == minute))
      return act.duration;
    if ((act.start & CAL_LAST_OF_PROFILE) != 0) break;
  }
  return -1;
}

void evaluate(uint16_t i, uint32_t t, uint32_t secs, const TimeStamp& now) {
  // secs counts from midnight of the calendar's first day, so 90000 gives day 1, minute 60.
  const uint32_t day = secs / kSecondsPerDay;
  const uint32_t minute = secs % kSecondsPerDay / 60;
  for (int k = 0; k < static_cast<int>(SCH_OUTPUTS); ++k) {
    AnyData& status = SCH_Status[i][k];
    const int32_t duration = applying_range(i, k, day, minute);
    if (duration > 0) {
      // Start is pulsed only on the change to on; later evaluations inside the same range leave
      // Status and its stamp alone.
      if (!is_on(status)) {
        DT_GenPulse(&SCH_Start[i][k]);
        set_status(i, k, 1, now);
      }
    } else if (duration == 0) {
      // A zero-length range is a momentary event. Evaluation comes twice a minute, so without this
      // test both pulses would be given again at second 30.
      if (t % 60 == 0) {
        if (is_on(status)) set_status(i, k, 0, now);
        DT_GenPulse(&SCH_Start[i][k]);
        DT_GenPulse(&SCH_End[i][k]);
      }
    } else if (is_on(status)) {
      set_status(i, k, 0, now);
      DT_GenPulse(&SCH_End[i][k]);
    }
    // After a loss, an output with no current range goes from not available to off. is_on was
    // false for it, so the branch above gave no End pulse.
    if (!MODHELP_is_available(&status)) set_status(i, k, 0, now);
  }
}

}  // namespace

void SCH_link_time(uint16_t i) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  const AnyData* value = nullptr;
  // If the clock gives no pointer, the input falls back to the constant zero cell and never holds
  // a null value.
  if (Map2(CLK_LOCAL_TIME_HANDLE, VYN_INT_VALUE_POINTER, &a, 0) != 0) value = static_cast<const AnyData*>(a.v.ptr);
  input(i, TIME) = ModuleInput{CLK_LOCAL_TIME_HANDLE, 0, value != nullptr ? value : NV_always_zero_ptr};
}

constinit const ModuleRegisters SCH_registers{SCH_CLASS_ID, SCH_FIRST_HANDLE, 0, SCH_NUM_INSTANCES, kOutputs, {},
                                              {},           kRegisterNames};

// Create, destroy and power-up all use this one figure; if they differed, the memory budget would
// drift.
uint32_t SCH_memory_needed() { return DMM_roundMemoryUpToNearestPageSize(CAL_BLOCK_SIZE); }

void SCH_Factory_Init() {
  MODHELP_factory_init(SCH_Type);
  for (uint16_t i = 0; i < SCH_NUM_INSTANCES; ++i) {
    // Linked after the shared initialisation, so that nothing done to the inputs there can undo
    // the clock link.
    SCH_link_time(i);
    for (int k = 0; k < static_cast<int>(SCH_OUTPUTS); ++k) set_status(i, k, 0, TimeStamp{0, 0});
    SCH_Internal[i] = 0;
    SCH_PrevTime[i] = SCH_NO_TIME;
  }
}

void SCH_PowerUp_Init() {
  MODHELP_powerup_init(SCH_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < SCH_NUM_INSTANCES; ++i) {
    SCH_Set_Status_Outputs_To_Not_Available(i, now);
    // The budget is charged again here for each instance whose create flag is 0; the memory
    // outputs are refreshed once, after the loop.
    if (SCH_CreateFlag[i] == 0) DMM_decreaseAvailableBufferedMemory(SCH_memory_needed());
  }
  DMM_updateAvailableMemoryOutputs();
}

uint32_t SCH_Get_CurrentTime(uint16_t i) {
  const AnyData* t = input(i, TIME).value;
  if (t == nullptr || !MODHELP_is_available(t)) return SCH_NO_TIME;
  return AnyData_CastTo_UINT32(t);
}

uint8_t SCH_Get_ProfileNumber(uint16_t i, uint16_t output, uint16_t day) {
  // Each output has four bits, output 0 lowest. If the low bits of the day's word are 0x21F3,
  // output 0 has profile 3, output 1 has 15 (none) and output 2 has 1. The arguments are not
  // checked here, so the caller must keep the day within the calendar.
  return static_cast<uint8_t>((SCH_calendarStorage[i].days[day] >> (4 * output)) & 0x0F);
}

void SCH_Set_Status_Outputs_To_Not_Available(uint16_t i, const TimeStamp& now) {
  for (int k = 0; k < static_cast<int>(SCH_OUTPUTS); ++k) {
    MODHELP_not_available(&SCH_Status[i][k]);
    SCH_UpdateTime[i][k] = now;
  }
}

void SCH_Operate(uint16_t i) {
  const uint32_t t = SCH_Get_CurrentTime(i);
  // Work is done once per Time value, so a change of Enable takes effect at the next new one.
  // While the time stays unavailable, this also keeps the outputs from being stamped again at each
  // step.
  if (t == SCH_PrevTime[i]) return;
  TimeStamp now{};
  TimeGet(&now);
  const CalendarBlock& b = SCH_calendarStorage[i];
  const uint32_t start =
      TimeConvertToSeconds(static_cast<uint8_t>(b.start_year % 100), b.start_month, b.start_day, 0, 0, 0);
  // Signed 64-bit arithmetic makes a time before the calendar's start negative instead of wrapping
  // to a huge number. Without a time the result means nothing, and both uses below test for that.
  const int64_t secs = static_cast<int64_t>(t) - start;
  if (t != SCH_NO_TIME) {
    const int64_t remaining = kCalendarSeconds - secs;
    // Checked at noon of the clock's day, whatever Enable says, so there is at most one event per
    // day. The first comes with 29.5 days (2548800 seconds) left; from the first noon after the
    // end it becomes the expired event.
    if (remaining <= kWarnBefore && t % kSecondsPerDay == 43200) {
      const bool ending = remaining > 0;
      EVR_write_event(&now, 30, 0, calendar_handle(i), ending ? &AnyStr_CalendarExpiring : &AnyStr_CalendarExpired,
                      MODHELP_module_handle(SCH_Type, i), ending ? &AnyStr_SchedulerEndSoon : &AnyStr_SchedulerEnded);
    }
  }
  const AnyData* enable = input(i, ENABLE).value;
  const uint32_t enabled = enable != nullptr ? AnyData_CastTo_Boolean(enable) : 0;
  if (enabled == 0 || t == SCH_NO_TIME) {
    // SCH_Internal still holds the previous Enable here, so disabling clears the outputs once,
    // without End pulses.
    if (SCH_Internal[i] != 0 || t == SCH_NO_TIME) SCH_Set_Status_Outputs_To_Not_Available(i, now);
  } else if (t % 30 == 0) {
    if (secs < 0 || secs > kCalendarSeconds)
      SCH_Set_Status_Outputs_To_Not_Available(i, now);
    else
      evaluate(i, t, static_cast<uint32_t>(secs), now);
  }
  SCH_Internal[i] = enabled;
  SCH_PrevTime[i] = t;
}
