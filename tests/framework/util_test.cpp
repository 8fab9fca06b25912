#include "framework/util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(UtilSqrt, TableHoldsSixteenTimesTheRoot) {
  const uint8_t first[] = {0, 16, 22, 27, 32, 35, 39, 42, 45, 48};
  for (unsigned i = 0; i < std::size(first); ++i) EXPECT_EQ(sqq_table[i], first[i]) << i;
  EXPECT_EQ(sqq_table[254], 254);
  EXPECT_EQ(sqq_table[255], 255);
  for (unsigned i = 0; i < 256; ++i)
    EXPECT_EQ(sqq_table[i], static_cast<unsigned>(std::floor(16.0 * std::sqrt(double(i))))) << i;
}

TEST(UtilSqrt, FloorRootEdgeCases) {
  const struct {
    uint32_t n, root;
    // clang-format off
  } rows[] = {
      {0, 0},         {1, 1},         {255, 15},           {256, 16},           {65535, 255},
      {65536, 256},   {16777215, 4095}, {16777216, 4096},  {4294836224u, 65534}, {4294836225u, 65535},
      {4294967295u, 65535},
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(Util_floor_lsqrt(r.n), r.root) << r.n;
}

// Every estimate path (table only, table + 1, one and two Newton steps) is
// exercised right at each perfect square and on both sides of it.
TEST(UtilSqrt, FloorRootIsExactAroundEverySquare) {
  for (uint64_t k = 1; k <= 65535; ++k) {
    const uint64_t sq = k * k;
    ASSERT_EQ(Util_floor_lsqrt(static_cast<uint32_t>(sq - 1)), k - 1) << sq - 1;
    ASSERT_EQ(Util_floor_lsqrt(static_cast<uint32_t>(sq)), k) << sq;
    if (sq + 1 <= 0xFFFFFFFFu) {
      ASSERT_EQ(Util_floor_lsqrt(static_cast<uint32_t>(sq + 1)), k) << sq + 1;
    }
    // The midpoint between k^2 and (k+1)^2 is where a poor estimate would show.
    const uint64_t mid = sq + k;
    if (mid <= 0xFFFFFFFFu) {
      ASSERT_EQ(Util_floor_lsqrt(static_cast<uint32_t>(mid)), k) << mid;
    }
  }
}

TEST(UtilSqrt, RoundedRoot) {
  const struct {
    uint32_t n, root;
    // clang-format off
  } rows[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {12, 3}, {13, 4}, {25, 5}, {50, 7}, {2147483648u, 46341},
      {4294967295u, 65536},
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(Util_lsqrt(r.n), r.root) << r.n;
}

}  // namespace

namespace {

// The bit-pattern comparisons keep the numeric order for every pair of
// signs; a plain signed compare of the patterns would reverse two negatives.
TEST(UtilFloatCompare, OrderForEverySign) {
  const struct {
    float a, b;
    int greater, less, great_eq, less_eq;
    // clang-format off
  } rows[] = {
      {2.0f, 1.0f, 1, 0, 1, 0},     {1.0f, 2.0f, 0, 1, 0, 1},   {-1.0f, -2.0f, 1, 0, 1, 0},
      {-2.0f, -1.0f, 0, 1, 0, 1},   {-0.5f, 0.25f, 0, 1, 0, 1}, {0.25f, -0.5f, 1, 0, 1, 0},
      {-3.0f, -3.0f, 0, 0, 1, 1},   {0.0f, -0.0f, 0, 0, 1, 1},  {-1e-30f, 0.0f, 0, 1, 0, 1},
      {-INFINITY, -1e30f, 0, 1, 0, 1},
  };
  // clang-format on
  for (const auto& r : rows) {
    EXPECT_EQ(UtilFloatGreater(r.a, r.b), r.greater) << r.a << " " << r.b;
    EXPECT_EQ(UtilFloatLess(r.a, r.b), r.less) << r.a << " " << r.b;
    EXPECT_EQ(UtilFloatGreatEq(r.a, r.b), r.great_eq) << r.a << " " << r.b;
    EXPECT_EQ(UtilFloatLessEq(r.a, r.b), r.less_eq) << r.a << " " << r.b;
  }
  EXPECT_EQ(UtilFloatEqualZero(0.0f), 1);
  EXPECT_EQ(UtilFloatEqualZero(-0.0f), 1);
  EXPECT_EQ(UtilFloatEqualZero(1e-45f), 0);
}

TEST(UtilFindMax, IntegersAndFloatsOfEverySign) {
  const int32_t longs[] = {-5, -3, -9, -4};
  EXPECT_EQ(UtilFindMaxLong(longs, 4), -3);
  const int32_t mixed[] = {3, -1, 7, 2};
  EXPECT_EQ(UtilFindMaxLong(mixed, 4), 7);
  EXPECT_EQ(UtilFindMaxLong(mixed, 1), 3);
  EXPECT_EQ(UtilFindMaxLong(mixed, 0), 0);  // outside the contract: nothing read

  const float negatives[] = {-3.0f, -1.5f, -2.0f};
  EXPECT_EQ(Util_CalcFindMaxFloat(negatives, 3), -1.5f);
  const float floats[] = {1.0f, -7.0f, 5.0f, 2.0f};
  EXPECT_EQ(Util_CalcFindMaxFloat(floats, 4), 5.0f);
  EXPECT_EQ(Util_CalcFindMaxFloat(floats, 0), 0.0f);
}

TEST(UtilSigns, SignsAbsoluteAndFloatRoot) {
  EXPECT_EQ(Util_lsign(-5), -1);
  EXPECT_EQ(Util_lsign(0), 1);
  EXPECT_EQ(Util_lsign(9), 1);
  EXPECT_EQ(Util_sign(-5), -1);
  EXPECT_EQ(Util_sign(0), 0);
  EXPECT_EQ(Util_sign(9), 1);
  EXPECT_EQ(Util_fsign(-2.0f), -1.0f);
  EXPECT_EQ(Util_fsign(-0.0f), 1.0f);
  EXPECT_EQ(Util_fsign(0.0f), 1.0f);
  EXPECT_EQ(floatabs(-2.5f), 2.5f);
  EXPECT_EQ(Util_fsqrt(4.0f), 2.0f);
  EXPECT_EQ(Util_fsqrt(-4.0f), 0.0f);
  EXPECT_EQ(Util_fsqrt(-0.0f), 0.0f);
  EXPECT_EQ(Util_fsqrt(-NAN), 0.0f);
}

TEST(UtilRounding, QuotientRoundedHalfAwayFromZero) {
  const struct {
    int32_t a, b, q;
    // clang-format off
  } rows[] = {
      {-7, 2, -4}, {7, -2, -4}, {7, 2, 4},  {-7, -2, 4},          {5, 0, 0},
      {5, 3, 2},   {-5, 3, -2}, {1, 3, 0},  {INT32_MIN, -1, INT32_MAX}, {INT32_MIN, 2, INT32_MIN / 2},
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(Util_lround(r.a, r.b), r.q) << r.a << "/" << r.b;
}

TEST(UtilRounding, FloatToInt16) {
  const struct {
    float x;
    int16_t r;
  } rows[] = {{2.5f, 3}, {-2.5f, -3},       {2.4f, 2},           {-2.4f, -2},
              {0.0f, 0}, {40000.0f, 32767}, {-40000.0f, -32768}, {NAN, 0}};
  for (const auto& r : rows) EXPECT_EQ(Util_froundh(r.x), r.r) << r.x;
}

TEST(UtilScale, SmallProductsRoundExactly) {
  // While |x| x |y| stays below 2^31 no factor is divided: the result is
  // x y / z rounded to nearest, with the sign of the three.
  const int32_t xs[] = {0, 1, 3, 7, 250, 1000, 46340};
  const int32_t zs[] = {1, 2, 3, 7, 1000, 65536};
  for (int32_t x : xs)
    for (int32_t y : xs)
      for (int32_t z : zs) {
        const int64_t p = int64_t{x} * y;
        const int64_t expected = (p + z / 2) / z;
        ASSERT_EQ(Util_scale_it(x, y, z), expected) << x << " " << y << " " << z;
        ASSERT_EQ(Util_scale_it(-x, y, z), -expected) << x << " " << y << " " << z;
        ASSERT_EQ(Util_scale_it(x, -y, -z), expected) << x << " " << y << " " << z;
      }
}

TEST(UtilScale, LargeProductsAndLimits) {
  EXPECT_EQ(Util_scale_it(100000, 100000, 1000), 10000000);
  EXPECT_EQ(Util_scale_it(2000000000, 3, 4), 1500000000);
  EXPECT_EQ(Util_scale_it(-2000000000, 3, 4), -1500000000);
  // z x z >= x x y: z is scaled with the larger factor.
  EXPECT_EQ(Util_scale_it(2000000000, 2000000000, 2000000000), 2000000000);
  EXPECT_NEAR(Util_scale_it(123456789, 98765, 100000), 123456789.0 * 98765 / 100000,
              123456789.0 * 98765 / 100000 * 1e-4);
  EXPECT_EQ(Util_scale_it(5, 5, 0), 0);                          // outside the contract
  EXPECT_EQ(Util_scale_it(INT32_MAX, INT32_MAX, 1), INT32_MAX);  // saturates
  EXPECT_EQ(Util_scale_it(INT32_MIN, INT32_MAX, 1), INT32_MIN);
}

}  // namespace
