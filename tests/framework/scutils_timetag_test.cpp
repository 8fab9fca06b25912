#include "framework/scutils_timetag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/ravo_interfaces.h"
#include "host/timestamp.h"

namespace {

SCUTILS_Timetag TagWith(uint64_t ticks) {
  SCUTILS_Timetag tag{};
  SCUTILS_init_timetag(&tag);
  tag.time_value = ticks;
  return tag;
}

}  // namespace

TEST(ScutilsTimetag, InitAndOffset) {
  SCUTILS_Timetag tag{0x1122334455667788ull, -7};
  SCUTILS_init_timetag(&tag);
  EXPECT_EQ(tag.time_value, 0u);
  EXPECT_EQ(SCUTILS_get_timetag_offset(&tag), 0);
  SCUTILS_set_timetag_offset(&tag, -123456);
  EXPECT_EQ(SCUTILS_get_timetag_offset(&tag), -123456);
}

TEST(ScutilsTimetag, ByteCopiesOfTheTimeValue) {
  SCUTILS_Timetag tag = TagWith(0);
  // A time stamp's 8 bytes go in and come out unchanged.
  const TimeStamp in{1700000000u, 123456u};
  ASSERT_EQ(SCUTILS_set_timetag_timestamp(&tag, &in, 8), 1);
  TimeStamp out{};
  ASSERT_EQ(SCUTILS_get_timetag_timestamp(&tag, &out, 8), 1);
  EXPECT_EQ(out.seconds, in.seconds);
  EXPECT_EQ(out.microseconds, in.microseconds);

  // A shorter copy touches only its own bytes.
  uint8_t part[8];
  std::memset(part, 0xEE, sizeof part);
  ASSERT_EQ(SCUTILS_get_timetag_timestamp(&tag, part, 4), 1);
  EXPECT_EQ(std::memcmp(part, &in, 4), 0);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(part[i], 0xEE);
}

TEST(ScutilsTimetag, CopiesLongerThanEightBytesAreRefused) {
  SCUTILS_Timetag tag = TagWith(0x0102030405060708ull);
  uint8_t dest[9];
  std::memset(dest, 0xAB, sizeof dest);
  EXPECT_EQ(SCUTILS_get_timetag_timestamp(&tag, dest, 9), 0);
  for (uint8_t b : dest) EXPECT_EQ(b, 0xAB);

  const uint8_t src[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(SCUTILS_set_timetag_timestamp(&tag, src, 9), 0);
  EXPECT_EQ(tag.time_value, 0x0102030405060708ull);
}

TEST(ScutilsTimetag, AddTicks) {
  SCUTILS_Timetag tag = TagWith(0xFFFFFFFEull);
  SCUTILS_add_timetag_timestamp(&tag, 1);
  EXPECT_EQ(tag.time_value, 0x100000002ull);  // carries into the high word
  tag = TagWith(0);
  SCUTILS_add_timetag_timestamp(&tag, 0xFFFFFFFFu);
  EXPECT_EQ(tag.time_value, 4ull * 0xFFFFFFFFull);  // no 32-bit overflow of 4 x count
}

TEST(ScutilsTimetag, AddFloatMicroseconds) {
  struct Case {
    float us;
    uint64_t added;
  };
  const Case cases[] = {
      {1000000.0f, 4124672u},
      {0.5f, 2u},  // 2.062336 truncated
      {1.0f, 4u},
      {0.0f, 0u},
      {-10.0f, 0u},  // a negative amount adds nothing
      {std::nanf(""), 0u},
  };
  for (const auto& c : cases) {
    SCUTILS_Timetag tag = TagWith(1000);
    SCUTILS_addf_timetag_usecs(&tag, c.us);
    EXPECT_EQ(tag.time_value, 1000u + c.added) << c.us;
  }
}

TEST(ScutilsTimetag, DifferenceToCurrentTimeBase) {
  ASSERT_EQ(get_TMB(), 0u);  // the host's time base reads 0
  struct Case {
    uint64_t ticks;
    uint32_t ms;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0},
      {4124, 0},  // just under a millisecond
      {4125, 1},
      {4124672, 1000},
      {4124672ull * 4294967u, 4294967000u},  // largest whole second that fits
      {4124672ull * 4294968u, 0xFFFFFFFFu},  // quotient beyond 32 bits
      {1ull << 63, 0xFFFFFFFFu},  // x 1000 would wrap to 0 in 64 bits
      {std::numeric_limits<uint64_t>::max(), 0xFFFFFFFFu},
  };
  // clang-format on
  for (const auto& c : cases) {
    const SCUTILS_Timetag tag = TagWith(c.ticks);
    EXPECT_EQ(SCUTILS_diff_timetag_vs_current_time_in_ms(&tag), c.ms) << c.ticks;
  }
}
