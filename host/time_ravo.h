// The meter's time service on the host: the host's wall clock in whole
// seconds; setting the time has no effect.
//
// Every call here, and the kernel tick `cjtmtick`, reads one clock source:
// the host's wall clock, or a fixed time set with `HOST_set_fixed_time`
// (used by tests to drive the clock without waiting). The source is an
// atomic word, safe to read and set from any thread.
#pragma once
#include <cstdint>

#include "framework/scutils_timetag.h"
#include "framework/timestamp.h"

// The clock source shared by the meter's time calls.
uint32_t HOST_clock_seconds();
void HOST_set_fixed_time(uint32_t seconds);
void HOST_clear_fixed_time();
// How many times the clock has been read while it was fixed: a test waits
// on it to know that a thread has looked at the clock since.
uint32_t HOST_fixed_clock_reads();

// The length of the last second measured on the crystal.
extern const double TimeLastSecPeriodInCrystalSecs;

void TimeGet(TimeStamp* out);
uint32_t TimeGet_MeterTime(TimeStamp* out);
uint32_t TimeNow(TimeStamp* out);
uint32_t TimeNow_MeterTime(TimeStamp* out);
void TimeGetCurrentHalfCycle(TimeStamp* out);
uint32_t TimeGet_MeterSecs();

double TimeGetOnesecPeriodInCrystalSecs();
float TIME_getOneSecInActualSecs();
uint32_t TIME_get_meter_startuptime();

// Time setting and line synchronisation: the host clock is not changed.
// TimeSet takes the new time and the time tag of the request's receipt.
void TimeSet(uint32_t seconds, uint32_t microseconds, const SCUTILS_Timetag* received);
void TimeSetFrequencyInRangeForLineSync(int in_range);
void Time_Discrete_Set(const TimeStamp* new_time);

// Stubs of the line-synchronised clock: they print their name.
void Time_SyncLost_DueTo_CLK_SetupChange();
void TMBToTimeStamp(uint64_t time_base, TimeStamp* out);  // out is not written
void TimeInitLineSync();
