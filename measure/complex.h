// Integer and float complex numbers of the measurement engine: the phasors
// of the phase checks, the harmonics and the symmetrical components. `first`
// is taken as the real part and `second` as the imaginary part by the
// rotations; a phase is atan2(first, second).
#pragma once
#include <cstdint>

struct Complex {
  int32_t first;
  int32_t second;
};

struct FloatComplex {
  float first;
  float second;
};

// out = a + b word by word (32-bit wrap-around).
void ComplexAdd(const Complex* a, const Complex* b, Complex* out);
// Both words negated.
void ComplexReverseSign(Complex* a);
// out words = a words x k, truncated toward zero to int32 (saturating).
void ComplexMultiplyFloat(const Complex* a, float k, Complex* out);
// hypot(first, second).
float ComplexRMS(const Complex* a);
// atan2(first, second) in degrees; 0 when both words are 0.
float ComplexPhase(const Complex* a);
// atan2(first, second) in radians; 0 when both words are 0.
float ComplexPhaseRadians(const Complex* a);
// a.first x b.second - a.second x b.first, in 64 bits.
int64_t ComplexCrossProduct(const Complex* a, const Complex* b);
// atan2(first, second) in degrees; 0 when both are 0.
float FloatComplexPhase(const FloatComplex* a);
float FloatComplexMag(const FloatComplex* a);
// Rotations by +120 and +240 degrees, each word truncated toward zero.
void sym_shift120(const Complex* a, Complex* out);
void sym_shift240(const Complex* a, Complex* out);
