// The meter's pseudo-random generator: one small linear congruential
// generator whose values run from 0 to RAND32767_MAX (32767), the range the
// demo noise and the Clock module's random NTP start offset are written
// for. It does not depend on the C library's rand(), whose maximum differs
// from platform to platform.
//
// state := state x 1103515245 + 12345 (mod 2^32); value := bits 16 to 30 of
// the new state. The state is one atomic word, so threads may draw values
// at the same time (each draw takes a distinct step of the sequence).
#pragma once
#include <cstdint>

inline constexpr int RAND32767_MAX = 32767;

// Starts the sequence anew from `seed` (the state before the first draw is
// 1 until a seed is given).
void RAND32767_seed(uint32_t seed);
// The next value, 0 to 32767.
int RAND32767_next();
