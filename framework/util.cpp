/*
 * Integer square roots, float comparisons, rounding and scaling, computed from the arguments and
 * constant tables alone. The integer root takes a table estimate, refines it by Newton steps for
 * larger inputs and ends with a correction to the exact floor. Float ordering goes through one
 * signed key made from the bit pattern. The signed quotients work on unsigned magnitudes, then put
 * the sign back and saturate.
 */
#include "framework/util.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Largest k with k * k <= 256 * i, i.e. floor(16 * sqrt(i)).
constexpr std::array<uint8_t, 256> make_sqq_table() {
  std::array<uint8_t, 256> t{};
  // k is not reset between entries, since the root never falls as i grows; it ends at 255 for i =
  // 255, so every entry fits a byte.
  uint32_t k = 0;
  for (uint32_t i = 0; i < t.size(); ++i) {
    while ((k + 1) * (k + 1) <= 256 * i) ++k;
    t[i] = static_cast<uint8_t>(k);
  }
  return t;
}

}  // namespace

constexpr std::array<uint8_t, 256> kSqqTable = make_sqq_table();
static_assert(kSqqTable[2] == 22 && kSqqTable[9] == 48 && kSqqTable[254] == 254 && kSqqTable[255] == 255);

const std::array<uint8_t, 256> sqq_table = kSqqTable;

uint32_t Util_floor_lsqrt(uint32_t n) {
  if (n <= 255) return kSqqTable[n] / 16u;
  if (n > 4294836224u) return 65535;  // n >= 65535 * 65535

  // Even shift that brings n into 0..255; the table value (16 x root of the
  // shifted n) is scaled back by half the shift.
  unsigned shift = 2;
  while ((n >> shift) > 255) shift += 2;
  const uint32_t t = kSqqTable[n >> shift];
  const unsigned half = shift / 2;
  uint32_t x = half >= 4 ? t << (half - 4) : t >> (4 - half);

  // For n = 1000 the shift is 2 and the entry for 250 is 252, so x = 252 >> 3 = 31; adding 1 gives
  // 32, and the last check brings it back to 31.
  if (n < 65536u) {
    x += 1;
  } else {
    // The estimate has only about eight good bits, so values above 24 bits take one more Newton
    // step. The + 1 rounds the mean up, which leaves x at or just above the root.
    if (n > 16777215u) x = (n / x + x + 1) / 2;
    x = (n / x + x + 1) / 2;
  }
  if (static_cast<uint64_t>(x) * x > n) --x;
  return x;
}

uint32_t Util_lsqrt(uint32_t n) {
  const uint32_t r = Util_floor_lsqrt(n);
  // The midpoint (r + 0.5) squared is r x (r + 1) + 0.25, so 6 gives 2 and 7 gives 3.
  return static_cast<uint64_t>(r) * (r + 1) < n ? r + 1 : r;
}

// ---- float comparisons on bit patterns ----------------------------------------

namespace {

uint32_t float_bits(float x) { return std::bit_cast<uint32_t>(x); }

// Sign-magnitude pattern to an ordered key: positive patterns keep their
// value, negative ones are mirrored below zero (so -0 meets +0 at 0 and a
// larger magnitude gives a smaller key).
int64_t float_key(float x) {
  const uint32_t bits = float_bits(x);
  const int64_t magnitude = bits & 0x7FFFFFFFu;
  return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

}  // namespace

// NaN patterns lie beyond infinity in the key order: a NaN with a clear sign bit is greater than
// every number, and identical NaNs are equal.
int UtilFloatGreater(float a, float b) { return float_key(a) > float_key(b) ? 1 : 0; }
int UtilFloatLess(float a, float b) { return float_key(a) < float_key(b) ? 1 : 0; }
int UtilFloatGreatEq(float a, float b) { return float_key(a) >= float_key(b) ? 1 : 0; }
int UtilFloatLessEq(float a, float b) { return float_key(a) <= float_key(b) ? 1 : 0; }
int UtilFloatEqualZero(float x) { return (float_bits(x) & 0x7FFFFFFFu) == 0 ? 1 : 0; }

int32_t UtilFindMaxLong(const int32_t* values, uint16_t count) {
  if (values == nullptr || count == 0) return 0;
  int32_t best = values[0];
  for (uint16_t i = 1; i < count; ++i) best = std::max(best, values[i]);
  return best;
}

float Util_CalcFindMaxFloat(const float* values, uint32_t count) {
  if (values == nullptr || count == 0) return 0.0f;
  float best = values[0];
  for (uint32_t i = 1; i < count; ++i)
    if (UtilFloatGreater(values[i], best)) best = values[i];
  return best;
}

// ---- signs and absolute values -------------------------------------------------

int32_t Util_lsign(int32_t x) { return x < 0 ? -1 : 1; }
int16_t Util_sign(int16_t x) { return static_cast<int16_t>(x < 0 ? -1 : (x > 0 ? 1 : 0)); }
float Util_fsign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
float floatabs(float x) { return std::fabs(x); }

float Util_fsqrt(float x) {
  const uint32_t bits = float_bits(x);
  if ((bits & 0x80000000u) != 0 || (bits & 0x7FFFFFFFu) == 0) return 0.0f;
  return std::sqrt(x);
}

// ---- rounding and scaling ------------------------------------------------------

namespace {

int32_t saturate_int32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Unsigned negation gives 2^31 for INT32_MIN, where a signed negation would overflow.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

}  // namespace

int32_t Util_lround(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const uint64_t num = magnitude(a);
  const uint64_t den = magnitude(b);
  // Adding half the divisor before dividing rounds halves up in magnitude: -7 / 2 gives (14 + 2) /
  // 4 = 4, then -4.
  const int64_t q = static_cast<int64_t>((2 * num + den) / (2 * den));
  return saturate_int32(((a < 0) != (b < 0)) ? -q : q);
}

int32_t Util_scale_it(int32_t x, int32_t y, int32_t z) {
  if (z == 0) return 0;
  const uint32_t X = magnitude(x);
  const uint32_t Y = magnitude(y);
  const uint32_t Z = magnitude(z);
  const uint64_t product = static_cast<uint64_t>(X) * Y;
  // floor(X x Y / 2^31) + 1: at most 2^31 + 1.
  const uint64_t k = (product >> 31) + 1;
  const uint64_t larger = std::max(X, Y);
  const uint64_t smaller = std::min(X, Y);
  const uint64_t p = smaller * ((larger + k / 2) / k);  // below 2^32

  uint64_t result = 0;
  // With x = y = 100000, k is 5 and p is 2,000,000,000. For z = 200000 the divisor is scaled too,
  // to 40000, so k cancels and the result is 50000; for z = 1000 the quotient 2,000,000 is
  // multiplied back by 5.
  if (static_cast<uint64_t>(Z) * Z >= product) {
    uint64_t z_scaled = (Z + k / 2) / k;
    if (z_scaled == 0) z_scaled = 1;
    result = (p + z_scaled / 2) / z_scaled;
  } else {
    result = k * ((p + Z / 2) / Z);
  }
  const bool negative = ((x < 0) + (y < 0) + (z < 0)) % 2 == 1;
  // The cap comes before the signed conversion because k times the quotient can pass the signed
  // 64-bit range; 2^32 is still large enough to saturate.
  const int64_t signed_result = static_cast<int64_t>(std::min<uint64_t>(result, uint64_t{1} << 32));
  return saturate_int32(negative ? -signed_result : signed_result);
}

int16_t Util_froundh(float x) {
  // NaN is caught first because it would pass through the clamp, and its conversion to an integer
  // is undefined.
  if (std::isnan(x)) return 0;
  const float r = std::trunc(x >= 0.0f ? x + 0.5f : x - 0.5f);
  return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}
