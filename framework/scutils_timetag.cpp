/*
 * Keeps a point in time as a u64 tick count that callers copy in or out as raw bytes, move forward
 * by counts or microseconds, and compare with the current time base. The offset takes no part in
 * that arithmetic. Nothing here locks, so a tag shared between threads needs its caller's own
 * protection.
 */
#include "framework/scutils_timetag.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/timeutil.h"
#include "host/ravo_interfaces.h"

void SCUTILS_init_timetag(SCUTILS_Timetag* tag) {
  tag->time_value = 0;
  tag->offset = 0;
}

int SCUTILS_get_timetag_timestamp(const SCUTILS_Timetag* tag, void* destination, uint32_t length) {
  if (length > SCUTILS_TIMETAG_VALUE_BYTES) return 0;
  std::memcpy(destination, &tag->time_value, length);
  return 1;
}

int SCUTILS_set_timetag_timestamp(SCUTILS_Timetag* tag, const void* source, uint32_t length) {
  if (length > SCUTILS_TIMETAG_VALUE_BYTES) return 0;
  // A length below 8 replaces only the first bytes in memory; the others keep their old content.
  std::memcpy(&tag->time_value, source, length);
  return 1;
}

int32_t SCUTILS_get_timetag_offset(const SCUTILS_Timetag* tag) { return tag->offset; }

void SCUTILS_set_timetag_offset(SCUTILS_Timetag* tag, int32_t offset) { tag->offset = offset; }

void SCUTILS_add_timetag_timestamp(SCUTILS_Timetag* tag, uint32_t count) {
  tag->time_value += 4 * static_cast<uint64_t>(count);
}

void SCUTILS_addf_timetag_usecs(SCUTILS_Timetag* tag, float microseconds) {
  const double ticks = static_cast<double>(microseconds) * (TMB_TICKS_PER_SECOND / 1e6);
  // Converting a value outside the u64 range is undefined: saturate.
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  uint64_t add;
  if (std::isnan(ticks) || ticks <= 0.0) {
    add = 0;
  } else if (ticks >= kLimit) {
    add = std::numeric_limits<uint64_t>::max();
  } else {
    // The fraction is lost on each call: ten calls of 1 microsecond add 40 ticks, one call of 10
    // adds 41.
    add = static_cast<uint64_t>(ticks);
  }
  tag->time_value += add;
}

uint32_t SCUTILS_diff_timetag_vs_current_time_in_ms(const SCUTILS_Timetag* tag) {
  const uint64_t now = get_TMB();
  // Taken in either direction, so a tag in the future cannot underflow. A difference of 6,187,008
  // ticks gives 1000 + 500 = 1500 ms.
  const uint64_t diff = now >= tag->time_value ? now - tag->time_value : tag->time_value - now;
  // diff x 1000 would overflow for large differences: take whole seconds of
  // ticks and the ticks left over apart.
  const uint64_t ms = diff / TMB_TICKS_PER_SECOND * 1000 + diff % TMB_TICKS_PER_SECOND * 1000 / TMB_TICKS_PER_SECOND;
  if (ms > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(ms);
}
