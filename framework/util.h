// Integer and float helpers shared by the framework, the measurement engine
// and the modules.
#pragma once
#include <array>
#include <cstdint>

// ---- float comparisons on bit patterns ----------------------------------------
//
// The four comparisons order two floats by their 32-bit patterns without a
// floating-point compare. The patterns are mapped to a signed key that keeps
// the numeric order for every sign (two negative values included: -2.0 is
// less than -1.0), with +0 and -0 equal. Result 1 or 0.
int UtilFloatGreater(float a, float b);
int UtilFloatLess(float a, float b);
int UtilFloatGreatEq(float a, float b);
int UtilFloatLessEq(float a, float b);
// 1 for +0 and -0, else 0.
int UtilFloatEqualZero(float x);

// Largest element; the first element is the start value. A count of 0 (or no
// array) answers 0 without reading anything.
int32_t UtilFindMaxLong(const int32_t* values, uint16_t count);
// The same search over floats, ordered as the comparisons above order them;
// a count of 0 (or no array) answers 0.0.
float Util_CalcFindMaxFloat(const float* values, uint32_t count);

// ---- signs and absolute values -------------------------------------------------

// -1 for a negative value, +1 otherwise (0 included).
int32_t Util_lsign(int32_t x);
// -1, 0 or +1.
int16_t Util_sign(int16_t x);
// -1.0 for a negative value, +1.0 otherwise (+0, -0 and NaN give +1.0).
float Util_fsign(float x);
float floatabs(float x);

// ---- roots ---------------------------------------------------------------------

// sqq_table[i] = floor(16 x square root of i): the first estimate of the
// integer square root.
extern const std::array<uint8_t, 256> sqq_table;

// Floor of the square root, exact over the whole 32-bit range.
uint32_t Util_floor_lsqrt(uint32_t n);

// Square root rounded to nearest: r = floor root, plus 1 when r x (r + 1) < n.
// Used for the magnitudes of complex values.
uint32_t Util_lsqrt(uint32_t n);

// 0 for zero or a negative input (judged by the sign of the bit pattern, so
// -0 and negative NaNs too), else the square root.
float Util_fsqrt(float x);

// ---- rounding and scaling ------------------------------------------------------

// a / b rounded half away from zero; 0 when b is 0. The one quotient that
// does not fit 32 bits (INT32_MIN / -1) saturates at INT32_MAX.
int32_t Util_lround(int32_t a, int32_t b);

// x times y divided by z, rounded to nearest, without a 64-bit division: the
// larger factor (and z, when z x z >= x x y) is first divided by
// k = floor(|x| x |y| / 2^31) + 1 so the product fits 32 bits. The sign is
// that of x x y / z. z = 0 answers 0; a quotient beyond 32 bits saturates at
// INT32_MIN / INT32_MAX.
int32_t Util_scale_it(int32_t x, int32_t y, int32_t z);

// Rounds half away from zero (x + 0.5 or x - 0.5, then truncation) into a
// signed 16-bit result; values beyond that range saturate, NaN gives 0.
int16_t Util_froundh(float x);
