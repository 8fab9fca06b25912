// Integer and float complex-number routines.
#include "measure/complex.h"

#include <cmath>
#include <limits>

namespace {

// NaN fails both range comparisons, so it needs its own test before the cast, which is undefined
// for NaN or values outside int32.
int32_t trunc_to_int32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (x <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

int32_t wrap_add(int32_t a, int32_t b) {
  // Unsigned arithmetic makes overflow defined: 2147483647 + 1 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void ComplexAdd(const Complex* a, const Complex* b, Complex* out) {
  out->first = wrap_add(a->first, b->first);
  out->second = wrap_add(a->second, b->second);
}

void ComplexReverseSign(Complex* a) {
  // INT32_MIN has no positive counterpart and stays INT32_MIN.
  a->first = static_cast<int32_t>(0u - static_cast<uint32_t>(a->first));
  a->second = static_cast<int32_t>(0u - static_cast<uint32_t>(a->second));
}

void ComplexMultiplyFloat(const Complex* a, float k, Complex* out) {
  out->first = trunc_to_int32(static_cast<double>(a->first) * k);
  out->second = trunc_to_int32(static_cast<double>(a->second) * k);
}

float ComplexRMS(const Complex* a) {
  return static_cast<float>(std::hypot(static_cast<double>(a->first), static_cast<double>(a->second)));
}

float ComplexPhase(const Complex* a) {
  if (a->first == 0 && a->second == 0) return 0.0f;
  // `first` is the y argument, so {0, 5} gives 0 degrees and {5, 0} gives 90.
  return static_cast<float>(std::atan2(static_cast<double>(a->first), static_cast<double>(a->second)) *
                            57.29577950560105);
}

float ComplexPhaseRadians(const Complex* a) {
  if (a->first == 0 && a->second == 0) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(a->first), static_cast<double>(a->second)));
}

int64_t ComplexCrossProduct(const Complex* a, const Complex* b) {
  // Widening before multiplying keeps each product within 2^62 in magnitude, so the difference
  // fits in int64.
  return int64_t{a->first} * b->second - int64_t{a->second} * b->first;
}

float FloatComplexPhase(const FloatComplex* a) {
  // Negative zero also matches here; without this test, atan2(0.0f, -0.0f) would give 180 degrees.
  if (a->first == 0.0f && a->second == 0.0f) return 0.0f;
  return std::atan2(a->first, a->second) * 57.29578f;
}

float FloatComplexMag(const FloatComplex* a) { return std::hypot(a->first, a->second); }

void sym_shift120(const Complex* a, Complex* out) {
  const double f = a->first, s = a->second;
  // Both inputs are read before `out` is written, so `out` may be `a`. {1000, 0} becomes {-500,
  // 866}, while {1, 0} truncates to {0, 0}.
  const Complex r{trunc_to_int32(-0.5 * f - 0.8660254 * s), trunc_to_int32(-0.5 * s + 0.8660254 * f)};
  *out = r;
}

void sym_shift240(const Complex* a, Complex* out) {
  const double f = a->first, s = a->second;
  // The sine terms have the opposite signs to sym_shift120: {1000, 0} becomes {-500, -866}.
  const Complex r{trunc_to_int32(-0.5 * f + 0.8660254 * s), trunc_to_int32(-0.5 * s - 0.8660254 * f)};
  *out = r;
}
