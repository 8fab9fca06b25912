// Integer and float helpers shared by the framework, the measurement engine
// and the modules.
#pragma once
#include <array>
#include <cstdint>

// sqq_table[i] = floor(16 x square root of i): the first estimate of the
// integer square root.
extern const std::array<uint8_t, 256> sqq_table;

// Floor of the square root, exact over the whole 32-bit range.
uint32_t Util_floor_lsqrt(uint32_t n);

// Square root rounded to nearest: r = floor root, plus 1 when r x (r + 1) < n.
// Used for the magnitudes of complex values.
uint32_t Util_lsqrt(uint32_t n);
