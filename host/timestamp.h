// Time stamp of the meter: seconds since 1970-01-01 00:00:00 and microseconds.
#pragma once
#include <cstdint>

struct TimeStamp {
  uint32_t seconds;
  uint32_t microseconds;
};
