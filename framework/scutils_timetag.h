// The timetag: an 8-byte time value, read and written as one u64 tick count
// of the processor time base by the tick operations, and a signed offset
// that is only stored and returned.
#pragma once
#include <cstdint>

struct SCUTILS_Timetag {
  uint64_t time_value;
  int32_t offset;
};

inline constexpr uint32_t SCUTILS_TIMETAG_VALUE_BYTES = 8;

// Zeroes the time value and the offset.
void SCUTILS_init_timetag(SCUTILS_Timetag* tag);
// Copy `length` bytes of the time value out or in (byte order of memory).
// A length above 8 copies nothing and returns 0, else 1.
int SCUTILS_get_timetag_timestamp(const SCUTILS_Timetag* tag, void* destination, uint32_t length);
int SCUTILS_set_timetag_timestamp(SCUTILS_Timetag* tag, const void* source, uint32_t length);
int32_t SCUTILS_get_timetag_offset(const SCUTILS_Timetag* tag);
void SCUTILS_set_timetag_offset(SCUTILS_Timetag* tag, int32_t offset);
// Adds 4 x count ticks to the time value.
void SCUTILS_add_timetag_timestamp(SCUTILS_Timetag* tag, uint32_t count);
// Adds microseconds x 4.124672 ticks, truncated to an unsigned integer. A
// negative or NaN amount adds nothing; one beyond the u64 range adds the
// largest u64.
void SCUTILS_addf_timetag_usecs(SCUTILS_Timetag* tag, float microseconds);
// |current time base (get_TMB) - time value| in milliseconds, or
// 4,294,967,295 when that does not fit 32 bits.
uint32_t SCUTILS_diff_timetag_vs_current_time_in_ms(const SCUTILS_Timetag* tag);
