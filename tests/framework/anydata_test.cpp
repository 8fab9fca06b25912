/*
 * Exercises the AnyData tagged value and the table of constant texts built on it. Most tests feed
 * rows of inputs to one function or a small group of them, then compare the resulting tag, slot
 * bits and stored bytes with fixed numbers. In-place values come from make; pointer forms come
 * from make_ptr, which places the payload at an odd address in an Unaligned that must outlive the
 * value. Both helpers put a known pattern in the flag byte, so a test can tell whether an
 * operation has touched it. Several expectations assume a little-endian host.
 */
#include "framework/anydata.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>

namespace {

// The pattern differs from both 0 and 1, so clearing the byte or storing a create flag in it shows
// up.
constexpr uint8_t kFlag = 0x5A;  // owner's byte; no operation may change it

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
// The real part sits in the low half and the imaginary part in the high half: cword(3, 4) is
// 0x00040003. The casts to uint16_t stop a negative real part from spreading its sign over the
// high half: cword(-3, 4) is 0x0004FFFD.
uint32_t cword(int16_t re, int16_t im) {
  return static_cast<uint16_t>(re) | (static_cast<uint32_t>(static_cast<uint16_t>(im)) << 16);
}

// Reads four bytes of the slot whatever the tag says. This lets a test see whether a narrow setter
// left old bits above its value.
uint32_t slot32(const AnyData& a) {
  uint32_t v;
  std::memcpy(&v, &a.v, sizeof v);
  return v;
}

AnyData make(uint8_t tag, uint32_t bits) {
  AnyData a = AnyData_Make(tag, bits);
  a.flag = kFlag;
  return a;
}

// Storage for pointer forms, deliberately at an odd address.
struct Unaligned {
  // The array is aligned to 8 and p() adds one, so the address is misaligned for types wider than
  // a byte. 63 bytes remain usable from there, and the 0xEE fill reveals a write past the intended
  // value.
  alignas(8) unsigned char bytes[64];
  Unaligned() { std::memset(bytes, 0xEE, sizeof bytes); }
  unsigned char* p() { return bytes + 1; }
};

// A pointer form of the given tag pointing at storage holding `payload`.
AnyData make_ptr(uint8_t tag, Unaligned& store, uint64_t payload) {
  // All eight bytes are stored whatever the tag. On a little-endian host the low bytes come first,
  // so a two-byte form reads the low half-word of the payload and the rest lies behind it.
  std::memcpy(store.p(), &payload, sizeof payload);
  AnyData a = AnyData_MakeBuffer(store.p());
  a.flag = kFlag;
  // MakeBuffer gives the value its pointer, and Set_Type then changes the tag without touching the
  // slot.
  AnyData_Set_Type(&a, tag);
  return a;
}

constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

// ---- casts -------------------------------------------------------------------

struct CastRow {
  const char* what;
  uint8_t tag;
  uint64_t payload;  // in-place bits, or the bytes stored where a pointer form points
  // Also the source of the expected float cast, which is this number narrowed to float.
  double d;
  // Floating-point sources saturate here: 3e9 gives the int32 maximum. Integer sources wrap
  // instead, so the uint32 3000000000 gives -1294967296.
  int32_t i32;
  int64_t i64;
  // For fixed-point sources the stored bits are read as unsigned before the division: -2500 as
  // fixed3 is 4294964796, and divided by 1000 that gives 4294964.
  uint32_t u32;
  // The value times 1000. A float in place is rounded half away from zero, so 0.0625 gives 62.5
  // and then 63. A float behind a pointer is truncated, so 1.2345 gives 1235 in place but 1234
  // through the pointer.
  int32_t f3;
  // The value times 1000000, truncated: the float nearest 0.0004 is slightly below it and gives
  // 399. Integer sources wrap at 32 bits, so 70000 gives 70000000000 less 16 times 2^32, which is
  // 1280523264.
  int32_t f6;
  // The low 16 bits of the integer value, without saturation: 70000 is 0x11170 and gives 0x1170,
  // or 4464. The float 1e30 first saturates as int64, whose low bits are all ones, and so gives
  // -1.
  int16_t i16;
  uint16_t u16;
  // The low 8 bits read as signed: 200 becomes -56 here and stays 200 in the unsigned column.
  int8_t i8;
  uint8_t u8;
};

// clang-format off
const CastRow kCasts[] = {
    // float in place: truncation, rounding of the fixed3 cast, saturation
    {"float -2.7", ADT_FLOAT, fbits(-2.7f), double(-2.7f), -2, -2, 0xFFFFFFFEu, -2700, -2700000, -2, 0xFFFE, -2, 0xFE},
    {"float 1.2345", ADT_FLOAT, fbits(1.2345f), double(1.2345f), 1, 1, 1, 1235, 1234500, 1, 1, 1, 1},
    {"float 0.0004", ADT_FLOAT, fbits(0.0004f), double(0.0004f), 0, 0, 0, 0, 399, 0, 0, 0, 0},
    {"float -1.0", ADT_FLOAT, fbits(-1.0f), -1.0, -1, -1, 0xFFFFFFFFu, -1000, -1000000, -1, 0xFFFF, -1, 0xFF},
    {"float 0.0625 (half up)", ADT_FLOAT, fbits(0.0625f), 0.0625, 0, 0, 0, 63, 62500, 0, 0, 0, 0},
    {"float -0.0625 (half away)", ADT_FLOAT, fbits(-0.0625f), -0.0625, 0, 0, 0, -63, -62500, 0, 0, 0, 0},
    {"float -1.2344", ADT_FLOAT, fbits(-1.2344f), double(-1.2344f), -1, -1, 0xFFFFFFFFu, -1234, -1234400, -1, 0xFFFF, -1,
     0xFF},
    {"float 3e9", ADT_FLOAT, fbits(3e9f), 3e9, kI32Max, 3000000000LL, 3000000000u, kI32Max, kI32Max, 24064, 24064, 0, 0},
    {"float -3e9", ADT_FLOAT, fbits(-3e9f), -3e9, kI32Min, -3000000000LL, 1294967296u, kI32Min, kI32Min, -24064, 41472, 0,
     0},
    {"float 1e30", ADT_FLOAT, fbits(1e30f), double(1e30f), kI32Max, kI64Max, 0xFFFFFFFFu, kI32Max, kI32Max, -1, 0xFFFF, -1,
     0xFF},
    // integers: signedness, x 1000 / x 1 000 000 with 32-bit wrap, low bits
    {"int32 70000", ADT_INT32, 70000, 70000, 70000, 70000, 70000, 70000000, 1280523264, 4464, 4464, 112, 112},
    {"int32 -5", ADT_INT32, 0xFFFFFFFBu, -5, -5, -5, 0xFFFFFFFBu, -5000, -5000000, -5, 0xFFFB, -5, 0xFB},
    {"uint32 3e9", ADT_UINT32, 3000000000u, 3e9, -1294967296, 3000000000LL, 3000000000u, 2112827392, -296517632, 24064,
     24064, 0, 0},
    {"int16 -2", ADT_INT16, 0xFFFE, -2, -2, -2, 0xFFFFFFFEu, -2000, -2000000, -2, 0xFFFE, -2, 0xFE},
    {"uint16 65535", ADT_UINT16, 0xFFFF, 65535, 65535, 65535, 65535, 65535000, 1110490560, -1, 0xFFFF, -1, 0xFF},
    {"int8 -1", ADT_INT8, 0xFF, -1, -1, -1, 0xFFFFFFFFu, -1000, -1000000, -1, 0xFFFF, -1, 0xFF},
    {"uint8 200", ADT_UINT8, 200, 200, 200, 200, 200, 200000, 200000000, 200, 200, -56, 200},
    {"boolean 1", ADT_BOOLEAN, 1, 1, 1, 1, 1, 1000, 1000000, 1, 1, 1, 1},
    {"delta 7", ADT_DELTA, 7, 7, 7, 7, 7, 7000, 7000000, 7, 7, 7, 7},
    {"complex 3+4i", ADT_COMPLEX, cword(3, 4), 5, 5, 5, 5, 5000, 5000000, 5, 5, 5, 5},
    {"complex -32768-32768i", ADT_COMPLEX, cword(-32768, -32768), 46341, 46341, 46341, 46341, 46341000, -903640256, -19195,
     46341, 5, 5},
    // fixed point
    {"fixed3 -2500", ADT_FIXED3, static_cast<uint32_t>(-2500), -2.5, -2, -2, 4294964u, -2500, -2500000, -2, 0xFFFE, -2,
     0xFE},
    {"fixed3 1234567", ADT_FIXED3, 1234567, 1234.567, 1234, 1234, 1234, 1234567, 1234567000, 1234, 1234, -46, 210},
    {"fixed6 -2500000", ADT_FIXED6, static_cast<uint32_t>(-2500000), -2.5, -2, -2, 4292u, -2500, -2500000, -2, 0xFFFE, -2,
     0xFE},
    // forms no cast reads
    {"exception 9", ADT_EXCEPTION, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"void", ADT_VOID, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"uint8 array", ADT_UINT8_ARRAY, 0x41414141, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // pointer forms
    {"float ptr 1.2345 (truncated)", ADT_FLOAT_PTR, fbits(1.2345f), double(1.2345f), 1, 1, 1, 1234, 1234500, 1, 1, 1, 1},
    {"double ptr 2.5", ADT_DOUBLE_PTR, std::bit_cast<uint64_t>(2.5), 2.5, 2, 2, 2, 2500, 2500000, 2, 2, 2, 2},
    {"double ptr 1e10", ADT_DOUBLE_PTR, std::bit_cast<uint64_t>(1e10), 1e10, kI32Max, 10000000000LL, 1410065408u, kI32Max,
     kI32Max, -7168, 58368, 0, 0},
    {"int16 ptr -3", ADT_INT16_PTR, 0xFFFD, -3, -3, -3, 0xFFFFFFFDu, -3000, -3000000, -3, 0xFFFD, -3, 0xFD},
    {"handle ptr 0xC000", ADT_HANDLE_PTR, 0xC000, 49152, 49152, 49152, 49152, 49152000, 1907359744, -16384, 49152, 0, 0},
    {"fixed3 ptr -1500", ADT_FIXED3_PTR, static_cast<uint32_t>(-1500), -1.5, -1, -1, 4294965u, -1500, -1500000, -1, 0xFFFF,
     -1, 0xFF},
    {"fixed6 ptr 1500000", ADT_FIXED6_PTR, 1500000, 1.5, 1, 1, 1, 1500, 1500000, 1, 1, 1, 1},
    {"complex ptr 6+8i", ADT_COMPLEX_PTR, cword(6, 8), 10, 10, 10, 10, 10000, 10000000, 10, 10, 10, 10},
    {"uint8 ptr 255", ADT_UINT8_PTR, 0xFF, 255, 255, 255, 255, 255000, 255000000, 255, 255, -1, 255},
    {"boolean ptr 1", ADT_BOOLEAN_PTR, 1, 1, 1, 1, 1, 1000, 1000000, 1, 1, 1, 1},
};
// clang-format on

TEST(AnyDataCast, EveryTargetFromEverySourceForm) {
  for (const CastRow& r : kCasts) {
    SCOPED_TRACE(r.what);
    Unaligned store;
    // The row's tag decides how the payload is used: behind a pointer with all 64 bits, or in the
    // slot with the low 32. The store is new for each row, so nothing carries over from the row
    // before.
    AnyData a =
        AnyData_IsPointerTag(r.tag) ? make_ptr(r.tag, store, r.payload) : make(r.tag, static_cast<uint32_t>(r.payload));
    EXPECT_EQ(AnyData_CastTo_Double(&a), r.d);
    EXPECT_EQ(AnyData_CastTo_Float(&a), static_cast<float>(r.d));
    EXPECT_EQ(AnyData_CastTo_INT32(&a), r.i32);
    EXPECT_EQ(ANYDATA_castToInt64(&a), r.i64);
    EXPECT_EQ(AnyData_CastTo_UINT32(&a), r.u32);
    EXPECT_EQ(AnyData_CastTo_Fixed3(&a), r.f3);
    EXPECT_EQ(AnyData_CastTo_Fixed6(&a), r.f6);
    EXPECT_EQ(AnyData_CastTo_INT16(&a), r.i16);
    EXPECT_EQ(AnyData_CastTo_UINT16(&a), r.u16);
    EXPECT_EQ(AnyData_CastTo_INT8(&a), r.i8);
    EXPECT_EQ(AnyData_CastTo_UINT8(&a), r.u8);
    EXPECT_EQ(a.flag, kFlag);
  }
}

// NaN differs from zero, so the boolean cast gives 1, while the integer and fixed-point casts give
// 0. The same input is therefore true as a boolean and 0 as a number.
TEST(AnyDataCast, NaNGivesZeroForIntegerTargetsAndTrueAsBoolean) {
  const AnyData a = make(ADT_FLOAT, fbits(std::numeric_limits<float>::quiet_NaN()));
  // NaN is unequal to itself, so the result has to be tested with isnan instead of by comparison.
  EXPECT_TRUE(std::isnan(AnyData_CastTo_Double(&a)));
  EXPECT_EQ(AnyData_CastTo_INT32(&a), 0);
  EXPECT_EQ(ANYDATA_castToInt64(&a), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&a), 0u);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&a), 0);
  EXPECT_EQ(AnyData_CastTo_Fixed6(&a), 0);
  EXPECT_EQ(AnyData_CastTo_INT16(&a), 0);
  EXPECT_EQ(AnyData_RoundTo_INT32(&a), 0);
  EXPECT_EQ(AnyData_CastTo_Boolean(&a), 1u);
}

// A pointer tag over a null slot must read as zero, not be followed. The one value is retagged for
// each form, as Set_Type leaves the null slot alone.
TEST(AnyDataCast, NullPointerFormsReadAsZero) {
  AnyData a = AnyData_MakeBuffer(nullptr);
  for (uint8_t tag : {ADT_FLOAT_PTR, ADT_DOUBLE_PTR, ADT_INT32_PTR, ADT_COMPLEX_PTR, ADT_HANDLE_PTR, ADT_FIXED3_PTR}) {
    AnyData_Set_Type(&a, tag);
    EXPECT_EQ(AnyData_CastTo_INT32(&a), 0) << int(tag);
    EXPECT_EQ(AnyData_CastTo_Boolean(&a), 0u) << int(tag);
  }
}

// The test for zero is made in the source's own type, not after a cast to integer: 0.001 is true
// although it truncates to 0. Bits outside the type's width do not count, so 0x100 as int8 and
// 0x10000 behind a handle pointer are false.
TEST(AnyDataCast, Boolean) {
  // Just one row in this table uses the store. A second pointer row would need its own, since
  // make_ptr overwrites the bytes.
  Unaligned store;
  struct Row {
    const char* what;
    AnyData a;
    uint32_t expected;
  } rows[] = {
      {"not available", make(ADT_EXCEPTION, 5), 0},
      {"void", make(ADT_VOID, 1), 0},
      {"float -0", make(ADT_FLOAT, fbits(-0.0f)), 0},
      {"float 0.001", make(ADT_FLOAT, fbits(0.001f)), 1},
      {"uint32 2", make(ADT_UINT32, 2), 1},
      {"int8 0 in low byte only", make(ADT_INT8, 0x100), 0},
      {"complex 0+1i", make(ADT_COMPLEX, cword(0, 1)), 1},
      {"complex 0", make(ADT_COMPLEX, 0), 0},
      {"fixed3 1", make(ADT_FIXED3, 1), 1},
      {"fixed6 0", make(ADT_FIXED6, 0), 0},
      {"handle ptr 0x10000 (16 bits)", make_ptr(ADT_HANDLE_PTR, store, 0x10000), 0},
      {"string", make(ADT_UINT8_ARRAY, 1), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(AnyData_CastTo_Boolean(&r.a), r.expected) << r.what;
}

// 0.49999997 guards against rounding by adding one half in float: that sum rounds up to 1.0 and
// would give 1 instead of 0. The largest fixed3 value guards against adding 500 in 32 bits, which
// would overflow; 2147483.647 has to give 2147484.
TEST(AnyDataCast, RoundToInt32HalvesAwayFromZero) {
  Unaligned store;
  struct Row {
    const char* what;
    AnyData a;
    int32_t expected;
  } rows[] = {
      {"float -2.7", make(ADT_FLOAT, fbits(-2.7f)), -3},
      {"float 2.5", make(ADT_FLOAT, fbits(2.5f)), 3},
      {"float -2.5", make(ADT_FLOAT, fbits(-2.5f)), -3},
      {"float below one half", make(ADT_FLOAT, fbits(0.49999997f)), 0},
      {"float 3e10 saturates", make(ADT_FLOAT, fbits(3e10f)), kI32Max},
      {"double ptr -0.5", make_ptr(ADT_DOUBLE_PTR, store, std::bit_cast<uint64_t>(-0.5)), -1},
      {"fixed3 -2500", make(ADT_FIXED3, static_cast<uint32_t>(-2500)), -3},
      {"fixed3 2499", make(ADT_FIXED3, 2499), 2},
      {"fixed3 500", make(ADT_FIXED3, 500), 1},
      {"fixed3 0", make(ADT_FIXED3, 0), 0},
      {"fixed3 max (no overflow)", make(ADT_FIXED3, static_cast<uint32_t>(kI32Max)), 2147484},
      {"fixed6 -1500000", make(ADT_FIXED6, static_cast<uint32_t>(-1500000)), -2},
      {"fixed6 1499999", make(ADT_FIXED6, 1499999), 1},
      {"uint32 3e9 (int32 cast)", make(ADT_UINT32, 3000000000u), -1294967296},
  };
  // The uint32 row shows that integer sources are not rounded or saturated; they give the same
  // wrapped result as the int32 cast.
  for (const Row& r : rows) EXPECT_EQ(AnyData_RoundTo_INT32(&r.a), r.expected) << r.what;
}

// For a complex source the magnitude is the rounded root of the sum of squares: -3 and 4 give 5.
// In-place and pointer forms must behave alike.
TEST(AnyDataCast, ComplexPartsAndMagnitude) {
  Unaligned store;
  AnyData c = make(ADT_COMPLEX, cword(-3, 4));
  AnyComplex parts = AnyData_CastTo_Complex(&c);
  EXPECT_EQ(parts.re, -3);
  EXPECT_EQ(parts.im, 4);
  EXPECT_EQ(AnyData_Get_ComplxMagnitude(&c), 5u);

  AnyData cp = make_ptr(ADT_COMPLEX_PTR, store, cword(7, -1));
  parts = AnyData_CastTo_Complex(&cp);
  EXPECT_EQ(parts.re, 7);
  EXPECT_EQ(parts.im, -1);
  EXPECT_EQ(AnyData_Get_ComplxMagnitude(&cp), 7u);  // rounded root of 50

  // A source that is not complex supplies the real part through its low 16 bits, 70000 giving
  // 4464, and a zero imaginary part. Its magnitude is 0 and not that of the converted value.
  AnyData i = make(ADT_INT32, 70000);
  parts = AnyData_CastTo_Complex(&i);
  EXPECT_EQ(parts.re, 4464);
  EXPECT_EQ(parts.im, 0);
  EXPECT_EQ(AnyData_Get_ComplxMagnitude(&i), 0u);
}

// Element 0 of an array holds the number of elements that follow, stored in the array's own type.
// Index 0 therefore reads the count, indexes from 1 up to the count read data, and an index above
// it gives 0.
TEST(AnyDataCast, ArrayElementCountsInTheArraysOwnType) {
  Unaligned store;
  AnyData a = AnyData_MakeBuffer(store.p());

  // The count is 3, so the 99.0 at index 4 is present in memory but outside the array. Reading it
  // must give 0.
  const float f[] = {3.0f, 1.5f, 2.5f, 3.5f, 99.0f};
  std::memcpy(store.p(), f, sizeof f);
  AnyData_Set_Type(&a, ADT_FLOAT_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 0), 3.0f);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 2), 2.5f);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 3), 3.5f);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 4), 0.0f);

  const uint8_t u8[] = {2, 200, 7, 9};
  std::memcpy(store.p(), u8, sizeof u8);
  AnyData_Set_Type(&a, ADT_UINT8_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 200.0f);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 3), 0.0f);

  const int8_t i8[] = {2, -5, 6};
  std::memcpy(store.p(), i8, sizeof i8);
  AnyData_Set_Type(&a, ADT_INT8_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), -5.0f);

  // A 16-bit count of 0xFFFF is 65535 unsigned but -1 signed.
  const uint16_t h[] = {0xFFFF, 40000};
  std::memcpy(store.p(), h, sizeof h);
  AnyData_Set_Type(&a, ADT_UINT16_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 40000.0f);
  // The bytes are the same as for the unsigned case above. Read as int16 the count is -1, so index
  // 1 already lies beyond the end and gives 0.
  AnyData_Set_Type(&a, ADT_INT16_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 0.0f);

  const uint32_t b[] = {2, 1, 0};
  std::memcpy(store.p(), b, sizeof b);
  AnyData_Set_Type(&a, ADT_BOOLEAN_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 1.0f);
  // A complex array has no float reading, and ADT_FLOAT is not an array tag. Both give 0, although
  // the words still in the store are not zero.
  AnyData_Set_Type(&a, ADT_COMPLEX_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 0.0f);
  AnyData_Set_Type(&a, ADT_FLOAT);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 0), 0.0f);
}

// ---- comparisons ---------------------------------------------------------------

TEST(AnyDataCompare, OrderingRules) {
  Unaligned store;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The four results are listed separately because they need not agree with each other. A pair may
  // be neither less, equal nor greater, so a caller must not derive one result by negating
  // another.
  struct Row {
    const char* what;
    AnyData a, b;
    int lt, le, gt, ge;
    // clang-format off
  } rows[] = {
      {"uint32 3e9 vs int32 5: int32 casts, 64-bit with equality", make(ADT_UINT32, 3000000000u), make(ADT_INT32, 5), 1, 0,
       0, 1},
      {"int32 5 vs uint32 3e9", make(ADT_INT32, 5), make(ADT_UINT32, 3000000000u), 0, 1, 1, 0},
      {"two int8 values", make(ADT_INT8, 1), make(ADT_INT8, 2), 0, 0, 0, 0},
      {"equal int8 values", make(ADT_INT8, 2), make(ADT_INT8, 2), 0, 0, 0, 0},
      {"two delta values", make(ADT_DELTA, 3), make(ADT_DELTA, 5), 0, 0, 0, 0},
      {"float 1.5 vs int32 2", make(ADT_FLOAT, fbits(1.5f)), make(ADT_INT32, 2), 1, 1, 0, 0},
      {"int32 2 vs float 1.5", make(ADT_INT32, 2), make(ADT_FLOAT, fbits(1.5f)), 0, 0, 1, 1},
      {"equal floats", make(ADT_FLOAT, fbits(2.0f)), make(ADT_FLOAT, fbits(2.0f)), 0, 1, 0, 1},
      {"NaN vs float", make(ADT_FLOAT, fbits(nan)), make(ADT_FLOAT, fbits(1.0f)), 0, 0, 0, 0},
      {"uint32 unsigned", make(ADT_UINT32, 3000000000u), make(ADT_UINT32, 5), 0, 0, 1, 1},
      {"int32 signed", make(ADT_INT32, static_cast<uint32_t>(-1)), make(ADT_INT32, 1), 1, 1, 0, 0},
      {"boolean", make(ADT_BOOLEAN, 1), make(ADT_BOOLEAN, 0), 0, 0, 1, 1},
      {"int16 signed", make(ADT_INT16, 0xFFFF), make(ADT_INT16, 1), 1, 1, 0, 0},
      {"uint16 unsigned", make(ADT_UINT16, 0xFFFF), make(ADT_UINT16, 1), 0, 0, 1, 1},
      {"complex by magnitude", make(ADT_COMPLEX, cword(3, 4)), make(ADT_COMPLEX, cword(0, -6)), 1, 1, 0, 0},
      {"fixed3 signed", make(ADT_FIXED3, static_cast<uint32_t>(-1)), make(ADT_FIXED3, 1), 1, 1, 0, 0},
      {"fixed6 signed", make(ADT_FIXED6, 7), make(ADT_FIXED6, static_cast<uint32_t>(-7)), 0, 0, 1, 1},
      {"uint16 65535 vs int16 -1", make(ADT_UINT16, 0xFFFF), make(ADT_INT16, 0xFFFF), 0, 0, 1, 1},
      {"float ptr 1.9 vs int32 1: truncated int32 casts", make_ptr(ADT_FLOAT_PTR, store, fbits(1.9f)), make(ADT_INT32, 1),
       0, 1, 0, 1},
      {"fixed3 2500 vs int32 2", make(ADT_FIXED3, 2500), make(ADT_INT32, 2), 0, 1, 0, 1},
      {"two pointer forms of one tag", make(ADT_INT32_PTR, 0), make(ADT_INT32_PTR, 0), 0, 0, 0, 0},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // For uint32 3000000000 against int32 5 the strict forms compare int32 casts, -1294967296
    // against 5, and give less. The forms with equality compare in 64 bits and give greater or
    // equal. Less is thus 1 while LessEqual is 0.
    EXPECT_EQ(AnyData_Less(&r.a, &r.b), r.lt);
    // Equal int8 values still give 0 here, as do two delta values and two pointer forms of one
    // tag. A float pointer to 1.9 against int32 1 gives 1, because 1.9 is truncated to 1 before
    // the comparison.
    EXPECT_EQ(AnyData_LessEqual(&r.a, &r.b), r.le);
    EXPECT_EQ(AnyData_Greater(&r.a, &r.b), r.gt);
    EXPECT_EQ(AnyData_GreaterEqual(&r.a, &r.b), r.ge);
  }
}

// The int32 minimum against the maximum is the edge case: its absolute value, 2147483648, does not
// fit in int32 and must still count as the larger one. Two int8 values give 0 in both directions.
TEST(AnyDataCompare, AbsoluteValues) {
  struct Row {
    const char* what;
    AnyData a, b;
    int lt, gt;
  } rows[] = {
      {"floats", make(ADT_FLOAT, fbits(-3.0f)), make(ADT_FLOAT, fbits(2.0f)), 0, 1},
      {"int32", make(ADT_INT32, static_cast<uint32_t>(-5)), make(ADT_INT32, 4), 0, 1},
      {"int32 min vs max", make(ADT_INT32, static_cast<uint32_t>(kI32Min)), make(ADT_INT32, kI32Max), 0, 1},
      {"int16", make(ADT_INT16, static_cast<uint16_t>(-7)), make(ADT_INT16, 6), 0, 1},
      {"fixed3", make(ADT_FIXED3, static_cast<uint32_t>(-1)), make(ADT_FIXED3, 2), 1, 0},
      {"uint32 as is", make(ADT_UINT32, 3000000000u), make(ADT_UINT32, 5), 0, 1},
      {"uint16 as is", make(ADT_UINT16, 0xFFFF), make(ADT_UINT16, 5), 0, 1},
      {"complex by magnitude", make(ADT_COMPLEX, cword(3, 4)), make(ADT_COMPLEX, cword(-6, 0)), 1, 0},
      {"int8 never", make(ADT_INT8, static_cast<uint8_t>(-5)), make(ADT_INT8, 1), 0, 0},
      {"float vs int32", make(ADT_FLOAT, fbits(-3.0f)), make(ADT_INT32, 2), 0, 1},
      {"int32 vs uint16", make(ADT_INT32, static_cast<uint32_t>(-3)), make(ADT_UINT16, 2), 0, 1},
      {"uint32 3e9 vs int32 5 (int32 casts)", make(ADT_UINT32, 3000000000u), make(ADT_INT32, 5), 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // With mixed tags, the int32 casts are compared: uint32 3000000000 becomes -1294967296, whose
    // absolute value is still above 5. Two uint32 values are compared unsigned, without a change
    // of sign.
    EXPECT_EQ(AnyData_LessAbs(&r.a, &r.b), r.lt);
    EXPECT_EQ(AnyData_GreaterAbs(&r.a, &r.b), r.gt);
  }
}

// ---- setters ---------------------------------------------------------------------

TEST(AnyDataSet, InPlaceFormsAndTheOwnersByte) {
  struct Row {
    const char* what;
    // The setters take different parameter types. A lambda without captures converts to this one
    // function pointer type, so they can share a table.
    void (*set)(AnyData*);
    uint8_t tag;
    // The whole 32-bit slot is compared, so a narrow setter has to clear the bits above its value:
    // int8 -1 leaves 0x000000FF, not 0xFFFFFFFF.
    uint32_t slot;
    // clang-format off
  } rows[] = {
      {"exception", [](AnyData* a) { AnyData_Set_Exception(a, -2); }, ADT_EXCEPTION, 0xFFFFFFFEu},
      {"float", [](AnyData* a) { AnyData_Set_Float(a, 1.5f); }, ADT_FLOAT, 0x3FC00000u},
      {"int32", [](AnyData* a) { AnyData_Set_INT32(a, -1); }, ADT_INT32, 0xFFFFFFFFu},
      {"uint32", [](AnyData* a) { AnyData_Set_UINT32(a, 7); }, ADT_UINT32, 7},
      {"int16", [](AnyData* a) { AnyData_Set_INT16(a, -2); }, ADT_INT16, 0xFFFE},
      {"uint16", [](AnyData* a) { AnyData_Set_UINT16(a, 0xBEEF); }, ADT_UINT16, 0xBEEF},
      {"int8", [](AnyData* a) { AnyData_Set_INT8(a, -1); }, ADT_INT8, 0xFF},
      {"uint8", [](AnyData* a) { AnyData_Set_UINT8(a, 9); }, ADT_UINT8, 9},
      {"complex", [](AnyData* a) { AnyData_Set_Complx(a, 0x00040003u); }, ADT_COMPLEX, 0x00040003u},
      {"delta", [](AnyData* a) { AnyData_Set_Delta(a, 3); }, ADT_DELTA, 3},
      {"boolean", [](AnyData* a) { AnyData_Set_Boolean(a, 1); }, ADT_BOOLEAN, 1},
      {"fixed3", [](AnyData* a) { AnyData_Set_Fixed3(a, -1234); }, ADT_FIXED3, static_cast<uint32_t>(-1234)},
      {"fixed6", [](AnyData* a) { AnyData_Set_Fixed6(a, 5); }, ADT_FIXED6, 5},
      {"simple: float bits", [](AnyData* a) { AnyData_Set_Simple_Type_and_Value(a, ADT_FLOAT, 0x3FC00000u); }, ADT_FLOAT,
       0x3FC00000u},
      {"simple: int16 low bits", [](AnyData* a) { AnyData_Set_Simple_Type_and_Value(a, ADT_INT16, 0x12345678u); },
       ADT_INT16, 0x5678},
      {"simple: fixed6", [](AnyData* a) { AnyData_Set_Simple_Type_and_Value(a, ADT_FIXED6, 77); }, ADT_FIXED6, 77},
      {"simple: exception tag ignored", [](AnyData* a) { AnyData_Set_Simple_Type_and_Value(a, ADT_EXCEPTION, 1); },
       ADT_VOID, 0xCAFEu},
      {"simple: pointer tag ignored", [](AnyData* a) { AnyData_Set_Simple_Type_and_Value(a, ADT_FLOAT_PTR, 1); }, ADT_VOID,
       0xCAFEu},
      {"type only", [](AnyData* a) { AnyData_Set_Type(a, ADT_EXCEPTION); }, ADT_EXCEPTION, 0xCAFEu},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The start value is neither zero nor a result expected from a setter that writes. Rows that
    // expect ADT_VOID with 0xCAFE thus prove that the call changed neither tag nor slot.
    AnyData a = make(ADT_VOID, 0xCAFE);
    r.set(&a);
    EXPECT_EQ(a.flag, kFlag);
    EXPECT_EQ(a.type, r.tag);
    EXPECT_EQ(slot32(a), r.slot);
  }
}

TEST(AnyDataSet, PointerFormsWriteThroughAnUnalignedPointer) {
  struct Row {
    const char* what;
    void (*set)(AnyData*);
    uint8_t tag;
    // How many bytes the setter may write. The test compares exactly these and then checks that
    // the byte after them still has the fill pattern.
    std::size_t size;
    uint64_t bytes;
    // clang-format off
  } rows[] = {
      {"float", [](AnyData* a) { AnyData_Set_Float_Point(a, 1.5f); }, ADT_FLOAT_PTR, 4, 0x3FC00000u},
      {"double", [](AnyData* a) { AnyData_Set_Double_Point(a, 2.5); }, ADT_DOUBLE_PTR, 8, std::bit_cast<uint64_t>(2.5)},
      {"int32", [](AnyData* a) { AnyData_Set_INT32_POINT(a, -2); }, ADT_INT32_PTR, 4, 0xFFFFFFFEu},
      {"uint32", [](AnyData* a) { AnyData_Set_UINT32_POINT(a, 0x01020304u); }, ADT_UINT32_PTR, 4, 0x01020304u},
      {"int16", [](AnyData* a) { AnyData_Set_INT16_POINT(a, -2); }, ADT_INT16_PTR, 2, 0xFFFE},
      {"uint16", [](AnyData* a) { AnyData_Set_UINT16_POINT(a, 0xBEEF); }, ADT_UINT16_PTR, 2, 0xBEEF},
      {"int8", [](AnyData* a) { AnyData_Set_INT8_POINT(a, -1); }, ADT_INT8_PTR, 1, 0xFF},
      {"uint8", [](AnyData* a) { AnyData_Set_UINT8_POINT(a, 0x42); }, ADT_UINT8_PTR, 1, 0x42},
      {"complex", [](AnyData* a) { AnyData_Set_Complex_Point(a, 0x00040003u); }, ADT_COMPLEX_PTR, 4, 0x00040003u},
      {"boolean", [](AnyData* a) { AnyData_Set_Boolean_Point(a, 1); }, ADT_BOOLEAN_PTR, 4, 1},
      {"fixed3", [](AnyData* a) { AnyData_Set_Fixed3_Point(a, 1234); }, ADT_FIXED3_PTR, 4, 1234},
      {"fixed6", [](AnyData* a) { AnyData_Set_Fixed6_Point(a, 5); }, ADT_FIXED6_PTR, 4, 5},
      {"handle", [](AnyData* a) { AnyData_Set_Handle_POINT(a, 0x1100); }, ADT_HANDLE_PTR, 2, 0x1100},
      {"security", [](AnyData* a) { AnyData_Set_Security_POINT(a, 32); }, ADT_SECURITY_PTR, 2, 32},
      {"update rate", [](AnyData* a) { AnyData_Set_UpdateRate_POINT(a, 1); }, ADT_UPDATE_RATE_PTR, 2, 1},
      {"timestamp seconds", [](AnyData* a) { AnyData_Set_Timestamp_Point_Seconds(a, 99); }, ADT_TIMESTAMP_PTR, 4, 99},
      {"timestamp", [](AnyData* a) {
         // The two fields lie one after the other. Read back as one little-endian 64-bit word, 10
         // fills the low half and 20 the high half.
         const TimeStamp ts{10, 20};
         AnyData_Set_Timestamp_Point(a, &ts);
       },
       ADT_TIMESTAMP_PTR, 8, (uint64_t{20} << 32) | 10},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new store for each row, since the check on the byte after the value relies on an untouched
    // fill.
    Unaligned store;
    AnyData a = AnyData_MakeBuffer(store.p());
    a.flag = kFlag;
    r.set(&a);
    EXPECT_EQ(a.flag, kFlag);
    EXPECT_EQ(a.type, r.tag);
    EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), store.p());  // the slot still points at the storage
    // Cleared first because memcpy may fill just one or two of the eight bytes, and the comparison
    // covers the whole word.
    uint64_t written = 0;
    std::memcpy(&written, store.p(), r.size);
    EXPECT_EQ(written, r.bytes);
    EXPECT_EQ(store.p()[r.size], 0xEE);  // nothing beyond the value
  }
}

// Without storage to write to, the value itself is lost. The tag still changes, so a caller cannot
// tell from the tag that nothing was stored.
TEST(AnyDataSet, PointerSetterWithNullSlotSetsOnlyTheTag) {
  AnyData a = AnyData_MakeBuffer(nullptr);
  AnyData_Set_Float_Point(&a, 1.0f);
  EXPECT_EQ(a.type, ADT_FLOAT_PTR);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), nullptr);
}

// The slot holds the address of target, and the setter writes the address of object into target.
// After that the tag makes CastTo_VoidPtr follow one level more: the same slot first reads as
// &target, later as &object.
TEST(AnyDataSet, PointerToPointer) {
  void* target = nullptr;
  int object = 0;
  AnyData a = AnyData_MakeBuffer(&target);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), &target);
  AnyData_Set_VoidPointer_Point(&a, &object);
  EXPECT_EQ(a.type, ADT_PTR_PTR);
  EXPECT_EQ(target, &object);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), &object);
}

// The steps share one buffer and one value, and each builds on what the step before left behind.
// Reordering them changes the tags and bytes that later checks expect.
TEST(AnyDataSet, ArraysAndStructuresInTheCallersBuffer) {
  Unaligned store;
  AnyData a = AnyData_MakeBuffer(store.p());

  const int32_t ints[] = {2, -1, 5};
  // The length passed includes the leading count element: three words are copied, of which the
  // first says that two values follow.
  AnyData_Set_INT32_ARRAY(&a, ints, 3);
  EXPECT_EQ(a.type, ADT_INT32_ARRAY);
  EXPECT_EQ(std::memcmp(store.p(), ints, sizeof ints), 0);
  // The element getters return raw words without regard to the tag's signedness, so -1 reads as
  // 0xFFFFFFFF.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&a, 1), 0xFFFFFFFFu);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 2), 5.0f);

  const uint32_t words[] = {1, 0xDEADBEEF};
  AnyData_Set_UINT32_ARRAY(&a, words, 2);
  EXPECT_EQ(a.type, ADT_UINT32_ARRAY);
  // The value comes before the index: 7 is stored at index 1. With the two swapped the call would
  // compile just as well and write elsewhere.
  AnyData_Set_UINT32_ARRAY_Element(&a, 7, 1);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&a, 1), 7u);

  const uint16_t halves[] = {2, 10, 20};
  AnyData_Set_UINT16_ARRAY(&a, halves, 3);
  EXPECT_EQ(a.type, ADT_UINT32_ARRAY);  // tag unchanged
  AnyData_Set_UINT16_ARRAY_Element(&a, 30, 2);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&a, 1), 10);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&a, 2), 30);

  const uint8_t bytes[] = {2, 255};
  AnyData_Set_Type(&a, ADT_FLOAT_ARRAY);
  // The source is an array of bytes that are widened to floats one by one, including the leading
  // count: 2 becomes 2.0 and 255 becomes 255.0.
  AnyData_Set_FARRAY(&a, bytes, 2);
  EXPECT_EQ(a.type, ADT_FLOAT_ARRAY);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 0), 2.0f);
  EXPECT_EQ(AnyData_CastArrayElement_Float(&a, 1), 255.0f);

  // The earlier steps have overwritten the start of the buffer. It is filled again so that the
  // byte after the text can show whether a terminator was written.
  std::memset(store.bytes, 0xEE, sizeof store.bytes);
  AnyData_Set_UINT8_ARRAY(&a, reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(a.type, ADT_UINT8_ARRAY);
  EXPECT_EQ(std::memcmp(store.p(), "abc", 3), 0);
  EXPECT_EQ(store.p()[3], 0xEE);  // no terminator added

  uint16_t other[2] = {1, 2};
  // Redirects the slot to another array without copying, and without changing the tag. The
  // caller's array must therefore outlive the value, and the tag may no longer describe what the
  // slot points at.
  AnyData_Set_UINT16_ARRAY_Pointer(&a, other);
  EXPECT_EQ(a.type, ADT_UINT8_ARRAY);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), other);

  // In a string list, slot 0 carries the count disguised as a pointer, here 2, and must not be
  // read as a string. The texts start at index 1.
  const char* texts[] = {reinterpret_cast<const char*>(uintptr_t{2}), "one", "two"};
  AnyData list = AnyData_MakeBuffer(texts);
  AnyData_Set_Type(&list, ADT_STRING_LIST);
  EXPECT_STREQ(AnyData_Get_StrPtr_ARRAY_Element(&list, 2), "two");
}

TEST(AnyDataSet, CalendarDataAndProfileLayouts) {
  // The profile part reaches half-word 1920, which ends 3842 bytes after the start of the value's
  // buffer. 3999 bytes are available from the odd address.
  alignas(8) unsigned char buf[4000] = {};
  AnyData a = AnyData_MakeBuffer(buf + 1);

  const uint32_t days[] = {0x11223344u, 0x55667788u};
  AnyData_Set_CalendarData(&a, 0xABCD, 7, 9, 2, days);
  EXPECT_EQ(a.type, ADT_CALENDAR_DATA);
  // The layout has no padding: a little-endian half-word, two single bytes, then the day words.
  // With two days that makes 2 + 2 + 2 * 4 = 12 bytes.
  const unsigned char expected[] = {0xCD, 0xAB, 7, 9, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  EXPECT_EQ(std::memcmp(buf + 1, expected, sizeof expected), 0);

  const uint16_t index[] = {3, 4, 5};
  const uint32_t act[] = {0xA1A2A3A4u, 0xB1B2B3B4u};
  AnyData_Set_Profile(&a, 3, index, 2, act);
  EXPECT_EQ(a.type, ADT_PROFILE);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&a, 2), 5);
  // The second list starts at a fixed place however short the first one is: word 60 is byte 240.
  // Its count is kept apart, in half-word 1920, or byte 3840.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&a, 60), 0xA1A2A3A4u);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&a, 61), 0xB1B2B3B4u);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&a, 1920), 2);
}

// ---- copies and conversion -------------------------------------------------------

TEST(AnyDataCopy, KeepsTheDestinationsCreateFlag) {
  AnyData reg = make(ADT_FLOAT, fbits(1.0f));
  reg.flag = 1;  // the register does not exist
  int target = 0;
  // A pointer form is copied shallowly: the destination gets the same address and tag, so both
  // values then refer to one object.
  AnyData src = AnyData_MakeBuffer(&target);
  src.flag = 0;
  AnyData_Set_Type(&src, ADT_INT32_PTR);
  AnyData_Copy(&src, &reg);
  EXPECT_EQ(reg.flag, 1);
  EXPECT_EQ(reg.type, ADT_INT32_PTR);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&reg), &target);

  // This source carries kFlag in its flag byte, while the destination must keep its 1. The second
  // copy also replaces a pointer in the slot by an in-place number.
  const AnyData val = make(ADT_UINT32, 42);
  AnyData_Copy(&val, &reg);
  EXPECT_EQ(reg.flag, 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&reg), 42u);
}

// The value is written through the destination's pointer, and the destination then gets the
// matching pointer tag. A delta has no pointer tag of its own here and arrives as a uint16
// pointer.
TEST(AnyDataCopy, SimpleToPointMapping) {
  struct Row {
    uint8_t src_tag;
    uint32_t bits;
    uint8_t dst_tag;  // ADT_NONE: nothing happens
    std::size_t size;
    // clang-format off
  } rows[] = {
      {ADT_FLOAT, 0x3FC00000u, ADT_FLOAT_PTR, 4},        {ADT_INT32, 0xFFFFFFFEu, ADT_INT32_PTR, 4},
      {ADT_UINT32, 0x01020304u, ADT_UINT32_PTR, 4},      {ADT_INT16, 0xFFFE, ADT_INT16_PTR, 2},
      {ADT_UINT16, 0xBEEF, ADT_UINT16_PTR, 2},           {ADT_DELTA, 0x0102, ADT_UINT16_PTR, 2},
      {ADT_INT8, 0xFF, ADT_INT8_PTR, 1},                 {ADT_UINT8, 0x42, ADT_UINT8_PTR, 1},
      {ADT_COMPLEX, 0x00040003u, ADT_COMPLEX_PTR, 4},    {ADT_BOOLEAN, 1, ADT_BOOLEAN_PTR, 4},
      {ADT_FIXED3, 0xFFFFFB2Eu, ADT_FIXED3_PTR, 4},      {ADT_FIXED6, 5, ADT_FIXED6_PTR, 4},
      {ADT_FLOAT_PTR, 0, ADT_NONE, 0},                   {ADT_VOID, 0, ADT_NONE, 0},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.src_tag));
    Unaligned store;
    AnyData dst = AnyData_MakeBuffer(store.p());
    dst.flag = kFlag;
    const AnyData src = make(r.src_tag, r.bits);
    AnyData_Copy_SimpleToPoint(&src, &dst);
    EXPECT_EQ(dst.flag, kFlag);
    EXPECT_EQ(AnyData_CastTo_VoidPtr(&dst), store.p());
    if (r.dst_tag == ADT_NONE) {
      // A source that is not an in-place number leaves the tag given by MakeBuffer and the storage
      // as they were.
      EXPECT_EQ(dst.type, ADT_VOID_PTR);
      EXPECT_EQ(store.p()[0], 0xEE);
      continue;
    }
    EXPECT_EQ(dst.type, r.dst_tag);
    uint32_t written = 0;
    std::memcpy(&written, store.p(), r.size);
    // Only the bytes of the narrower type are expected: for size 2 the mask is (1 << 16) - 1 =
    // 0xFFFF. Size 4 is handled apart because shifting a 32-bit one by 32 is undefined.
    EXPECT_EQ(written, r.bits & (r.size == 4 ? 0xFFFFFFFFu : (1u << (8 * r.size)) - 1));
    EXPECT_EQ(store.p()[r.size], 0xEE);
  }
}

// The destination's storage must be large enough for a whole ExtException record, not just for a
// number. The low 16 bits of the slot become the code, so 0x00010009 gives 9; the text is empty
// but not null.
TEST(AnyDataCopy, SimpleToPointOfAnExceptionWritesAnExtendedException) {
  AnyBuffer<32> buf;
  AnyData dst = AnyData_MakeBuffer(buf.data());
  dst.flag = kFlag;
  const AnyData src = make(ADT_EXCEPTION, 0x00010009u);
  AnyData_Copy_SimpleToPoint(&src, &dst);
  EXPECT_EQ(dst.flag, kFlag);
  EXPECT_EQ(dst.type, ADT_EXT_EXCEPTION);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&dst), buf.data());
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&dst, &e));
  EXPECT_EQ(e.code, 9);
  EXPECT_EQ(e.value, 0);
  ASSERT_NE(e.text, nullptr);
  EXPECT_STREQ(e.text, "");
}

// The 0xAA bytes in some payloads lie behind the narrow value in memory. They must not reach the
// slot: an int16 read from 0xAAAAFFFE gives 0xFFFE with the upper half clear.
TEST(AnyDataCopy, PointToSimpleMapping) {
  struct Row {
    uint8_t src_tag;
    uint64_t payload;
    uint8_t dst_tag;  // ADT_NONE: nothing happens
    uint32_t slot;
    // clang-format off
  } rows[] = {
      {ADT_FLOAT_PTR, 0x3FC00000u, ADT_FLOAT, 0x3FC00000u}, {ADT_INT32_PTR, 0xFFFFFFFEu, ADT_INT32, 0xFFFFFFFEu},
      {ADT_UINT32_PTR, 0x01020304u, ADT_UINT32, 0x01020304u}, {ADT_INT16_PTR, 0xAAAAFFFEu, ADT_INT16, 0xFFFE},
      {ADT_UINT16_PTR, 0xAAAABEEFu, ADT_UINT16, 0xBEEF},    {ADT_INT8_PTR, 0xAAFF, ADT_INT8, 0xFF},
      {ADT_UINT8_PTR, 0xAA42, ADT_UINT8, 0x42},             {ADT_COMPLEX_PTR, 0x00040003u, ADT_COMPLEX, 0x00040003u},
      {ADT_BOOLEAN_PTR, 1, ADT_BOOLEAN, 1},                 {ADT_FIXED3_PTR, 1234, ADT_FIXED3, 1234},
      {ADT_FIXED6_PTR, 5, ADT_FIXED6, 5},                   {ADT_DOUBLE_PTR, 0, ADT_NONE, 0},
      {ADT_HANDLE_PTR, 7, ADT_NONE, 0},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.src_tag));
    Unaligned store;
    const AnyData src = make_ptr(r.src_tag, store, r.payload);
    AnyData dst = make(ADT_VOID, 0xCAFE);
    AnyData_Copy_PointToSimple(&src, &dst);
    EXPECT_EQ(dst.flag, kFlag);
    // Double and handle pointers have no in-place form in this mapping, so tag and slot must both
    // keep their start values.
    EXPECT_EQ(dst.type, r.dst_tag == ADT_NONE ? uint8_t{ADT_VOID} : r.dst_tag);
    EXPECT_EQ(slot32(dst), r.dst_tag == ADT_NONE ? 0xCAFEu : r.slot);
  }
}

// The array's tag picks the cast, and the index counts in elements of that type. The caller's
// count element is not consulted: the writes here succeed without a count having been set.
TEST(AnyDataCopy, ToArrayStoresTheCastOfTheArraysType) {
  Unaligned store;
  AnyData arr = AnyData_MakeBuffer(store.p());
  const AnyData i70000 = make(ADT_INT32, 70000);
  const AnyData half = make(ADT_FLOAT, fbits(0.5f));

  AnyData_Set_Type(&arr, ADT_FLOAT_ARRAY);
  AnyData_Copy_ToArray(&i70000, &arr, 2);
  float f;
  // Index 2 of a float array is 2 * 4 = 8 bytes from the start. memcpy is needed because the
  // address is odd.
  std::memcpy(&f, store.p() + 8, 4);
  EXPECT_EQ(f, 70000.0f);

  AnyData_Set_Type(&arr, ADT_INT16_ARRAY);
  AnyData_Copy_ToArray(&i70000, &arr, 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&arr, 1), 4464);

  AnyData_Set_Type(&arr, ADT_INT32_ARRAY);
  AnyData_Copy_ToArray(&half, &arr, 3);
  // The element still held the 0xEE fill, so reading 0 shows that 0.5 was truncated and stored,
  // not skipped.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&arr, 3), 0u);

  AnyData_Set_Type(&arr, ADT_BOOLEAN_ARRAY);
  AnyData_Copy_ToArray(&half, &arr, 3);
  // The same 0.5 that became 0 as int32 becomes 1 here, since the boolean cast tests for a nonzero
  // value before any truncation.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&arr, 3), 1u);

  // The buffer is filled again because the loop expects no write at all for these three array
  // types. Had the int8 cast of 70000 been stored, byte 0 would be 0x70.
  std::memset(store.bytes, 0xEE, sizeof store.bytes);
  for (uint8_t tag : {ADT_INT8_ARRAY, ADT_UINT8_ARRAY, ADT_COMPLEX_ARRAY}) {
    AnyData_Set_Type(&arr, tag);
    AnyData_Copy_ToArray(&i70000, &arr, 0);
  }
  EXPECT_EQ(store.p()[0], 0xEE);
}

// The result is written as raw bits under the destination's old tag, so a caller has to set the
// matching tag itself. Each part of a complex value is made positive on its own: -3-4i gives 3+4i,
// not the magnitude 5.
TEST(AnyDataCopy, AbsoluteWritesIntoTheDestinationsSlot) {
  struct Row {
    const char* what;
    AnyData src;
    uint32_t slot;  // 0xCAFE: nothing written
  } rows[] = {
      {"float", make(ADT_FLOAT, fbits(-2.5f)), fbits(2.5f)},
      {"int32", make(ADT_INT32, static_cast<uint32_t>(-7)), 7},
      {"int32 min stays", make(ADT_INT32, 0x80000000u), 0x80000000u},
      {"fixed3", make(ADT_FIXED3, static_cast<uint32_t>(-1500)), 1500},
      {"fixed6", make(ADT_FIXED6, 9), 9},
      {"uint32 copied", make(ADT_UINT32, 0xFFFFFFFFu), 0xFFFFFFFFu},
      {"boolean copied", make(ADT_BOOLEAN, 1), 1},
      {"int16", make(ADT_INT16, static_cast<uint16_t>(-3)), 3},
      {"uint16 copied", make(ADT_UINT16, 0xFFFF), 0xFFFF},
      {"complex both parts", make(ADT_COMPLEX, cword(-3, -4)), cword(3, 4)},
      {"int8: nothing", make(ADT_INT8, 0xFB), 0xCAFE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    AnyData dst = make(ADT_VOID, 0xCAFE);
    AnyData_Absolute(&r.src, &dst);
    EXPECT_EQ(dst.flag, kFlag);
    EXPECT_EQ(dst.type, ADT_VOID);  // the destination keeps its tag
    EXPECT_EQ(slot32(dst), r.slot);
  }
}

TEST(AnyDataCopy, ConvertToInPlace) {
  // Used by the float pointer row alone. Its conversion replaces the address in the slot by the
  // float that was stored there.
  Unaligned store;
  struct Row {
    const char* what;
    AnyData a;
    uint8_t target;
    uint8_t tag;
    uint32_t slot;
  } rows[] = {
      {"int32 -5 to uint32", make(ADT_INT32, static_cast<uint32_t>(-5)), ADT_UINT32, ADT_UINT32, 0xFFFFFFFBu},
      {"float 1.2345 to fixed3", make(ADT_FLOAT, fbits(1.2345f)), ADT_FIXED3, ADT_FIXED3, 1235},
      {"float ptr 2.5 to float", make_ptr(ADT_FLOAT_PTR, store, fbits(2.5f)), ADT_FLOAT, ADT_FLOAT, fbits(2.5f)},
      {"int32 70000 to complex", make(ADT_INT32, 70000), ADT_COMPLEX, ADT_COMPLEX, 4464},
      {"float NaN to boolean", make(ADT_FLOAT, 0x7FC00000u), ADT_BOOLEAN, ADT_BOOLEAN, 1},
      {"fixed3 to fixed6", make(ADT_FIXED3, 1500), ADT_FIXED6, ADT_FIXED6, 1500000},
      {"int32 to delta: unchanged", make(ADT_INT32, 7), ADT_DELTA, ADT_INT32, 7},
      {"int32 to exception: unchanged", make(ADT_INT32, 7), ADT_EXCEPTION, ADT_INT32, 7},
  };
  // The rows are taken by non-const reference because the conversion rewrites the value in place.
  // Delta and exception are not valid targets, and for them both tag and slot stay as they were.
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    AnyData_ConvertTo(&r.a, r.target);
    EXPECT_EQ(r.a.flag, kFlag);
    EXPECT_EQ(r.a.type, r.tag);
    EXPECT_EQ(slot32(r.a), r.slot);
  }
}

TEST(AnyDataCopy, ArrayTypeEquivalents) {
  std::array<uint8_t, 64> expected;
  // Starts from the answer for a tag without an array equivalent. The lines below then overwrite
  // the entries that do have one, so tags left out of them are checked too.
  expected.fill(ADT_EXCEPTION);
  for (uint8_t t : {1, 13, 45, 46, 52, 53}) expected[t] = ADT_FLOAT_ARRAY;
  const std::pair<uint8_t, uint8_t> pairs[] = {{2, 14}, {3, 15}, {4, 16}, {5, 17}, {6, 18}, {7, 19}, {8, 20}, {10, 21}};
  const uint8_t arrays[] = {23, 24, 25, 26, 27, 28, 29, 30};
  // An in-place tag and its pointer tag share one array tag, matched by position in the two lists:
  // entry 1 maps tags 3 and 15 to 24. Both lists must keep the same length and order.
  for (std::size_t i = 0; i < std::size(pairs); ++i) expected[pairs[i].first] = expected[pairs[i].second] = arrays[i];
  for (unsigned t = 0; t < expected.size(); ++t) {
    const AnyData a = make(static_cast<uint8_t>(t), 0);
    EXPECT_EQ(AnyData_Get_ArrayTypeEquiv(&a), expected[t]) << t;
  }
}

// ---- checks, pointer tags, text --------------------------------------------------

std::set<unsigned> tags_from(std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
  // Both ends of a range belong to it, so {1, 8} adds eight tags and {10, 10} adds one.
  std::set<unsigned> s;
  for (auto [lo, hi] : ranges)
    for (unsigned t = lo; t <= hi; ++t) s.insert(t);
  return s;
}

TEST(AnyDataCheck, TagSets) {
  // Plain numbers are used instead of the named constants, so renumbering a tag fails here. The
  // sets do not nest: tag 12 is in the simple set but not in the numeric one, and 39 is in the
  // point set but not in the numeric one.
  const auto numeric = tags_from({{1, 8}, {10, 10}, {13, 30}, {45, 46}, {52, 54}});
  const auto simple = tags_from({{1, 8}, {10, 10}, {12, 12}, {45, 45}, {52, 52}});
  const auto point = tags_from({{13, 21}, {39, 39}, {46, 46}, {53, 54}});
  const auto pointer = tags_from({{13, 40}, {42, 44}, {46, 51}, {53, 54}});
  // Runs over the full range of a tag byte, so values that no set contains must be rejected as
  // well.
  for (unsigned t = 0; t < 256; ++t) {
    const AnyData a = make(static_cast<uint8_t>(t), 0);
    EXPECT_EQ(AnyData_CheckNumeric(&a), numeric.count(t) ? 1 : 0) << t;
    EXPECT_EQ(AnyData_CheckSimpleNumeric(&a), simple.count(t) ? 1 : 0) << t;
    EXPECT_EQ(AnyData_CheckPointNumeric(&a), point.count(t) ? 1 : 0) << t;
    EXPECT_EQ(AnyData_IsPointerTag(static_cast<uint8_t>(t)), pointer.count(t) == 1) << t;
  }
}

TEST(AnyDataText, PrintToString) {
  Unaligned store;
  // Nine bytes copy the eight characters and the terminator. The print needs it, because the store
  // is otherwise filled with 0xEE and this form carries no length.
  std::memcpy(store.p(), "Feeder 1", 9);
  AnyData text = AnyData_MakeBuffer(store.p());
  AnyData_Set_Type(&text, ADT_UINT8_ARRAY);
  struct Row {
    const char* what;
    AnyData a;
    int result;
    const char* out;
  } rows[] = {
      {"float", make(ADT_FLOAT, fbits(3.14159f)), 1, "3.14"},
      {"fixed3", make(ADT_FIXED3, static_cast<uint32_t>(-2500)), 1, "-2.50"},
      {"fixed6", make(ADT_FIXED6, 1250000), 1, "1.25"},
      {"int32", make(ADT_INT32, static_cast<uint32_t>(-5)), 1, "-5"},
      {"int8", make(ADT_INT8, 0xFF), 1, "-1"},
      {"uint32 above int32", make(ADT_UINT32, 3000000000u), 1, "3000000000"},
      {"uint8", make(ADT_UINT8, 200), 1, "200"},
      {"boolean 1", make(ADT_BOOLEAN, 1), 1, "TRUE"},
      {"boolean 0", make(ADT_BOOLEAN, 0), 1, "FALSE"},
      {"text", text, 1, "Feeder 1"},
      {"complex", make(ADT_COMPLEX, cword(3, 4)), 0, ""},
      {"delta", make(ADT_DELTA, 3), 0, ""},
      {"exception", make(ADT_EXCEPTION, 3), 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char buf[ANYDATA_PRINT_BUFFER];
    // The fill has no terminator in it. The rows with result 0 therefore pass only if the function
    // itself writes an empty string.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(AnyData_PrintToString(&r.a, buf), r.result);
    EXPECT_STREQ(buf, r.out);
  }
}

// The largest negative float has a sign, 39 digits, a point and two decimals: 43 characters, or 44
// bytes with the terminator. The buffer constant must not drop below that.
TEST(AnyDataText, LongestNumberFitsThePrintBuffer) {
  char buf[ANYDATA_PRINT_BUFFER];
  const AnyData a = make(ADT_FLOAT, fbits(-FLT_MAX));
  ASSERT_EQ(AnyData_PrintToString(&a, buf), 1);
  EXPECT_EQ(std::string(buf), "-340282346638528859811704183484516925440.00");
}

// ---- extended exceptions --------------------------------------------------------

TEST(AnyDataExtExcept, WrittenIntoTheCallersBuffer) {
  alignas(8) unsigned char raw[40] = {};
  AnyData a = AnyData_MakeBuffer(raw + 3);  // unaligned on purpose
  a.flag = kFlag;
  // The record keeps the pointer and not a copy of the characters, as the pointer comparison below
  // shows. A text passed here has to live as long as the exception may be read.
  static const char kText[] = "Wrong Data Type";
  AnyData_Set_ExtExcept(&a, 3, -7, kText);
  EXPECT_EQ(a.flag, kFlag);
  EXPECT_EQ(a.type, ADT_EXT_EXCEPTION);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), raw + 3);
  ExtException rec;
  // The record lies at an odd address, so it is copied out. Reading it through an ExtException
  // pointer would be a misaligned access.
  std::memcpy(&rec, raw + 3, sizeof rec);
  EXPECT_EQ(rec.code, 3);
  EXPECT_EQ(rec.value, -7);
  EXPECT_EQ(rec.text, kText);

  // A second exception on the same value overwrites the same record.
  AnyData_Set_ExtExcept(&a, 4, 1, "Not implemented");
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&a), raw + 3);
  ExtException back{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&a, &back));
  EXPECT_EQ(back.code, 4);
  EXPECT_STREQ(back.text, "Not implemented");
}

// An in-place value or a null slot offers no storage for the record, so it goes to a ring owned by
// the calling thread. Eight exceptions in a row must stay readable at once, which means the ring
// may not hold fewer than eight records.
TEST(AnyDataExtExcept, InPlaceValuesAndNullSlotsUseThePerThreadRing) {
  AnyData values[8];
  for (int i = 0; i < 8; ++i) {
    values[i] = make(ADT_INT32, 42);
    // The last of the eight has a null slot instead of an in-place number, so both cases that need
    // the ring are covered.
    if (i == 7) values[i] = AnyData_MakeBuffer(nullptr);
    AnyData_Set_ExtExcept(&values[i], static_cast<uint16_t>(100 + i), i, "Invalid request");
    EXPECT_EQ(values[i].type, ADT_EXT_EXCEPTION);
  }
  EXPECT_EQ(values[0].flag, kFlag);

  // Another thread's exceptions land in its own ring.
  std::thread([] {
    // As many exceptions as the first thread raised: with a shared ring these would overwrite its
    // records. The thread is joined before the values are read, so the check below sees the state
    // after all eight writes.
    for (int i = 0; i < 8; ++i) {
      AnyData b = make(ADT_FLOAT, 0);
      AnyData_Set_ExtExcept(&b, 999, 999, "other");
    }
  }).join();

  for (int i = 0; i < 8; ++i) {
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&values[i], &e)) << i;
    EXPECT_EQ(e.code, 100 + i);
    EXPECT_EQ(e.value, i);
    EXPECT_STREQ(e.text, "Invalid request");
  }
}

// The reader reports failure for a plain exception, whose slot holds a number and no address, and
// for an extended one with a null slot. Callers must test the result before using the record.
TEST(AnyDataExtExcept, ReadBackOnlyFromTag31) {
  ExtException e{};
  const AnyData a = make(ADT_EXCEPTION, 9);
  EXPECT_FALSE(AnyData_Get_ExtExcept(&a, &e));
  AnyData n = AnyData_MakeBuffer(nullptr);
  AnyData_Set_Type(&n, ADT_EXT_EXCEPTION);
  EXPECT_FALSE(AnyData_Get_ExtExcept(&n, &e));
}

// ---- constant texts ----------------------------------------------------------------

TEST(AnyStr, TableOrderTagsAndIndexLookups) {
  // Literal indexes pin the table order. A text inserted before one of these entries shifts the
  // rest and fails here.
  EXPECT_EQ(AnyStr_ByIndex(0), &AnyStr_CalibrationKAL);
  EXPECT_EQ(AnyStr_ByIndex(99), &AnyStr_BadDataRecord);
  EXPECT_EQ(AnyStr_ByIndex(102), &AnyStr_ModuleDisabled);
  EXPECT_EQ(AnyStr_ByIndex(103), &AnyStr_DefaultUser);
  // The Modbus master's texts follow the list, then the power-quality ones.
  EXPECT_EQ(AnyStr_IndexOf(&AnyStr_WriteNowPulsedWhileBusy), AnyStr_IndexOf(&AnyStr_seasonChange) + 1);
  EXPECT_EQ(AnyStr_IndexOf(&AnyStr_RuleTrue), AnyStr_IndexOf(&AnyStr_WriteNowPulsedWhileBusy) + 1);
  // Counted from the end, so the table may grow in the middle. The void entry must stay last,
  // since the loop below treats the final index as the one without a text.
  EXPECT_EQ(AnyStr_ByIndex(ANYSTR_COUNT - 2), &AnyStr_Iec61850LogNotWritten);
  EXPECT_EQ(AnyStr_ByIndex(ANYSTR_COUNT - 1), &AnyStr_Void);
  EXPECT_STREQ(static_cast<const char*>(AnyData_CastTo_VoidPtr(&AnyStr_H2OutOfRange)), "H2 Out of Range");
  EXPECT_EQ(AnyStr_ByIndex(ANYSTR_COUNT), nullptr);
  EXPECT_EQ(AnyStr_Void.type, ADT_VOID);
  EXPECT_EQ(AnyData_CastTo_VoidPtr(&AnyStr_Void), nullptr);
  EXPECT_STREQ(static_cast<const char*>(AnyData_CastTo_VoidPtr(&AnyStr_eventLimitReached)),
               "Event log has exceeded its threshold of 70 events per second.");
  EXPECT_STREQ(static_cast<const char*>(AnyData_CastTo_VoidPtr(&AnyStr_OldBatteryRemaining)),
               "Old Battery % Remaining");

  // Collects addresses, not characters. The size check after the loop thus proves that no two
  // entries share one text pointer.
  std::set<const void*> texts;
  for (uint32_t i = 0; i < ANYSTR_COUNT; ++i) {
    const AnyData* c = AnyStr_ByIndex(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flag, 0);
    AnyData copy = make(ADT_VOID, 0);
    AnyData_Copy(c, &copy);  // an event record holds a copy, not the constant
    // The lookup succeeds for a copy at another address, so it goes by what the value holds and
    // not by which object it is. The void entry is found the same way through its tag and null
    // slot.
    EXPECT_EQ(AnyStr_IndexOf(&copy), static_cast<int32_t>(i));
    if (i + 1 < ANYSTR_COUNT) {
      EXPECT_EQ(c->type, ADT_UINT8_ARRAY);
      const char* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(c));
      EXPECT_EQ(AnyStr_IndexOfText(text), static_cast<int32_t>(i));
      texts.insert(text);
    }
  }
  EXPECT_EQ(texts.size(), ANYSTR_COUNT - 1);

  // The array has storage of its own, so its address matches no entry. Lookup by text compares
  // pointers, and a caller has to pass the pointer taken from the table.
  char same[] = "Reset";
  EXPECT_EQ(AnyStr_IndexOfText(same), -1);  // equal text, other storage
  EXPECT_EQ(AnyStr_IndexOfText(nullptr), -1);
  const AnyData num = make(ADT_INT32, 5);
  EXPECT_EQ(AnyStr_IndexOf(&num), -1);
}

}  // namespace
