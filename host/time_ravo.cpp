/*
 * Answers the time calls from one atomic word that selects either the host's wall clock or a fixed
 * time. The calls that read the time end in HOST_clock_seconds, directly or through TimeGet and
 * TimeGet_MeterTime, so setting or clearing the fixed time changes them together. The calls that
 * would set or synchronise the clock leave that word alone: they do nothing or print their name.
 */
#include "host/time_ravo.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

// Bit 32 marks a fixed time; the low 32 bits hold its seconds.
constexpr uint64_t kFixed = uint64_t{1} << 32;
// 0 selects the wall clock. Flag and seconds share one word, so a reader cannot pair the flag with
// the seconds of another setting. A fixed time of 0 is stored as 0x100000000 and so stays distinct
// from "not fixed".
std::atomic<uint64_t> clock_source{0};
std::atomic<uint32_t> fixed_clock_reads{0};

}  // namespace

uint32_t HOST_clock_seconds() {
  const uint64_t source = clock_source.load(std::memory_order_acquire);
  if (source & kFixed) {
    fixed_clock_reads.fetch_add(1);
    // The cast drops bit 32: 0x100000005 gives 5.
    return static_cast<uint32_t>(source);
  }
  // The precise wall clock, not the tick-coarse one of time(): the second
  // turns here exactly when the module-execution thread's wait for it
  // ends.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec);
}

uint32_t HOST_fixed_clock_reads() { return fixed_clock_reads.load(); }

void HOST_set_fixed_time(uint32_t seconds) { clock_source.store(kFixed | seconds, std::memory_order_release); }

void HOST_clear_fixed_time() { clock_source.store(0, std::memory_order_release); }

const double TimeLastSecPeriodInCrystalSecs = 1.0;

void TimeGet(TimeStamp* out) {
  if (out == nullptr) return;
  out->seconds = HOST_clock_seconds();
  out->microseconds = 0;
}

uint32_t TimeGet_MeterTime(TimeStamp* out) {
  const uint32_t seconds = HOST_clock_seconds();
  if (out != nullptr) *out = TimeStamp{seconds, 0};
  return seconds;
}

uint32_t TimeNow(TimeStamp* out) { return TimeGet_MeterTime(out); }

uint32_t TimeNow_MeterTime(TimeStamp* out) { return TimeGet_MeterTime(out); }

void TimeGetCurrentHalfCycle(TimeStamp* out) { TimeGet(out); }

uint32_t TimeGet_MeterSecs() { return HOST_clock_seconds(); }

double TimeGetOnesecPeriodInCrystalSecs() { return TimeLastSecPeriodInCrystalSecs; }

float TIME_getOneSecInActualSecs() { return 1.0f; }

uint32_t TIME_get_meter_startuptime() { return 0; }

void TimeSet(uint32_t, uint32_t, const SCUTILS_Timetag*) {}

void TimeSetFrequencyInRangeForLineSync(int) {}

void Time_Discrete_Set(const TimeStamp*) {}

void Time_SyncLost_DueTo_CLK_SetupChange() { std::printf("Time_SyncLost_DueTo_CLK_SetupChange() stub\n"); }

void TMBToTimeStamp(uint64_t, TimeStamp*) { std::printf("TMBToTimeStamp() stub\n"); }

void TimeInitLineSync() {
  std::printf("TimeInitLineSync() stub\n\n> ");
  std::fflush(stdout);
}
