// Time and tick calls of the portable comm layer: the protocol stack's
// time-outs run on the millisecond tick; the calendar calls read the host's
// UTC or local time.
#pragma once
#include <cstddef>
#include <cstdint>

// Portable time: seconds since 1970-01-01 and nanoseconds.
struct posTime {
  int32_t seconds;
  int32_t nanoseconds;
};

// Result of a call that is not done or is missing an argument.
inline constexpr int POS_ERR_NOT_DONE = 15;
// posTimeToString writes at most this many bytes, NUL included.
inline constexpr std::size_t POS_TIME_STRING_SIZE = 26;

uint32_t posTickCount();  // milliseconds since the host layer started (wraps)
void posTickSleep(uint32_t milliseconds);

// Test seam: with a fake tick the tick reads a counter that only
// POS_advance_fake_tick (and posTickSleep, which then returns at once) moves,
// so time-outs and delays run without waiting. Only tests and fuzz targets
// call these.
void POS_use_fake_tick(bool on);
void POS_advance_fake_tick(uint32_t milliseconds);
int posTimeGet(posTime* out);                            // UTC
int posTimeGetLocal(posTime* out);                       // local time, counted the same way
int posTimeToString(const posTime* time, char* buffer);  // buffer of POS_TIME_STRING_SIZE
int posTimeSet(const posTime* time);
