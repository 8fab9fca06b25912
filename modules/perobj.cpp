// The Periodic Timer module's state, registers, initialisation and step.
#include "framework/clk.h"
#include "framework/dtreg.h"
#include "host/time_ravo.h"
#include "modules/per.h"

// Decides on each pass whether a period has ended and, if so, pulses Trigger. PER_Operate takes
// one of three paths: alignment to the local clock, elapsed time since the stored start, or a
// restart by Sync. The start in PER_currentsecs and PER_currentusecs is shared by the last two and
// is always meter time, whereas alignment uses CLK_LocalTime and ignores it.
MODHELP_DEFINE_STATE(PER, PER_NUM_INSTANCES, PER_INPUTS);
std::array<uint32_t, PER_NUM_INSTANCES> PER_currentsecs{}, PER_currentusecs{};
std::array<AnyData, PER_NUM_INSTANCES> PER_Period{}, PER_RstMod{}, PER_DTReg{};

namespace {

constexpr uint16_t kTriggerOnSync = 1;

// Minimum, default and maximum in thousandths of a second: 0.005 s, 900 s and 2,000,000 s.
constexpr NBBounds kPeriodBounds{ADT_FIXED3, 5, 900000, 2000000000, ADT_FIXED3};
constexpr std::array<EnumEntry, 2> kSyncEntries = {{{0, "No Trig on Sync"}, {1, "Trigger on Sync"}}};
constexpr EnumList kSyncModes{kSyncEntries.data(), 2};

constexpr std::array<const char*, 6> kRegisterNames = {"Enable", "Sync", "Period", "Sync Mode", "Trigger", "Event"};

constexpr std::array<RegisterDecl, 1> kOutputs = {{
    MODHELP_pulse(4, MODHELP_run(0x688E, PER_NUM_INSTANCES), PER_DTReg),
}};
constexpr std::array<RegisterDecl, 2> kSetups = {{
    MODHELP_bounded(2, MODHELP_run(0x71BC, PER_NUM_INSTANCES), PER_Period, &kPeriodBounds),
    MODHELP_enumerated(3, MODHELP_run(0x7958, PER_NUM_INSTANCES), PER_RstMod, &kSyncModes),
}};

ModuleInput& input(uint16_t i, PerInput which) { return PER_Input[i][which]; }

// The Period in thousandths of a second.

void start_at(uint16_t i, const TimeStamp& m) {
  PER_currentsecs[i] = m.seconds;
  PER_currentusecs[i] = m.microseconds;
}

// A fractional Period: when it has run out since the period start, the start
// moves on by one Period and Trigger pulses.
void pulse_when_elapsed(uint16_t i, const TimeStamp& m, uint32_t p) {
  // From a start of 100.8 s to 102.3 s this is 2 * 1000000 + 300000 - 800000 = 1500000, just
  // enough for a Period of 1500. The difference is signed, so a clock set back gives a negative
  // value and no pulse.
  const int64_t elapsed = (static_cast<int64_t>(m.seconds) - PER_currentsecs[i]) * 1000000 +
                          static_cast<int64_t>(m.microseconds) - PER_currentusecs[i];
  if (elapsed < static_cast<int64_t>(p) * 1000) return;
  // The start moves by the Period, not to the present time, so late passes do not add up to drift.
  // From 100.8 s, 800000 + 1500000 = 2300000 carries 2 s and leaves 300000, giving 102.3 s.
  uint64_t usecs = static_cast<uint64_t>(PER_currentusecs[i]) + static_cast<uint64_t>(p) * 1000;
  PER_currentsecs[i] += static_cast<uint32_t>(usecs / 1000000);
  PER_currentusecs[i] = static_cast<uint32_t>(usecs % 1000000);
  DT_GenPulse(&PER_DTReg[i]);
}

}  // namespace

// A negative setting reads as 0, which the step treats as no Period at all.
uint32_t PER_period_ms(uint16_t i) {
  const int32_t p = AnyData_CastTo_Fixed3(&PER_Period[i]);
  return p > 0 ? static_cast<uint32_t>(p) : 0;
}

constinit const ModuleRegisters PER_registers{PER_CLASS_ID, PER_FIRST_HANDLE, 0,  PER_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

void PER_Factory_Init() { MODHELP_factory_init(PER_Type); }

void PER_PowerUp_Init() {
  MODHELP_powerup_init(PER_Type);
  for (uint16_t i = 0; i < PER_NUM_INSTANCES; ++i) PER_reinitialize(i);
}

void PER_reinitialize(uint16_t i) {
  TimeStamp m{};
  TimeGet_MeterTime(&m);
  start_at(i, m);
}

void PER_Operate(uint16_t i) {
  TimeStamp m{};
  TimeGet_MeterTime(&m);
  const uint32_t p = PER_period_ms(i);
  const bool whole = p % 1000 == 0;
  ModuleInput& sync = input(i, PER_IN_SYNC);
  const ModuleInput& enable = input(i, PER_IN_ENABLE);
  // Must come before the alignment test, which would otherwise divide by zero.
  if (p == 0) return;

  // While disabled the start follows the clock and Sync pulses are dropped, so a Period timed from
  // the start runs in full after enabling.
  if (enable.value == nullptr || AnyData_CastTo_Boolean(enable.value) == 0) {
    MODHELP_forget_pulses(sync);
    start_at(i, m);
    return;
  }
  if (sync.handle == 0) {
    // Unsynchronised whole-second Periods pulse on multiples of local time: with 900 s, at 1800
    // and 2700 but not at 2000. The first pulse after enabling can therefore come sooner than one
    // Period.
    if (!whole) {
      pulse_when_elapsed(i, m, p);
    } else if (AnyData_CastTo_UINT32(&CLK_LocalTime) % (p / 1000) == 0) {
      DT_GenPulse(&PER_DTReg[i]);
    }
    return;
  }
  // Several Sync pulses in one pass cause one restart. The restart is reported in both modes, and
  // the elapsed test is skipped for this pass.
  if (MODHELP_pulses(sync) != 0) {
    start_at(i, m);
    if (AnyData_CastTo_UINT16(&PER_RstMod[i]) == kTriggerOnSync) DT_GenPulse(&PER_DTReg[i]);
    TimeStamp now{};
    TimeGet(&now);
    MODHELP_reset_event(now, sync.handle, MODHELP_module_handle(PER_Type, i));
    return;
  }
  // With Sync linked, whole-second Periods count from the start in seconds alone: a start at 100.9
  // s with a Period of 2 s ends once the clock reads 102. The start then becomes the current
  // second, so a late pass delays the following pulses too.
  if (!whole) {
    pulse_when_elapsed(i, m, p);
  } else if (m.seconds - PER_currentsecs[i] >= p / 1000) {
    PER_currentsecs[i] = m.seconds;
    DT_GenPulse(&PER_DTReg[i]);
  }
}
