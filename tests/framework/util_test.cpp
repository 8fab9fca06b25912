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
  } rows[] = {
      {0, 0},         {1, 1},         {255, 15},           {256, 16},           {65535, 255},
      {65536, 256},   {16777215, 4095}, {16777216, 4096},  {4294836224u, 65534}, {4294836225u, 65535},
      {4294967295u, 65535},
  };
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
  } rows[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {12, 3}, {13, 4}, {25, 5}, {50, 7}, {2147483648u, 46341},
      {4294967295u, 65536},
  };
  for (const auto& r : rows) EXPECT_EQ(Util_lsqrt(r.n), r.root) << r.n;
}

}  // namespace
