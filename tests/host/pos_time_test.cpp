/*
 * Checks time formatting, clock reading and tick counting; failed calls return 15 and good ones 0.
 */
#include "host/pos_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(PosTime, TimeToString) {
  char buffer[POS_TIME_STRING_SIZE];
  const posTime epoch{0, 0};
  EXPECT_EQ(posTimeToString(&epoch, buffer), 0);
  EXPECT_STREQ(buffer, "Thu Jan 01 00:00:00 1970\n");

  // 3723 seconds are 1 h, 2 min and 3 s past midnight on a leap day.
  const posTime later{951782400 + 3723, 0};  // 2000-02-29 01:02:03
  EXPECT_EQ(posTimeToString(&later, buffer), 0);
  EXPECT_STREQ(buffer, "Tue Feb 29 01:02:03 2000\n");

  EXPECT_EQ(posTimeToString(nullptr, buffer), 15);
  EXPECT_EQ(posTimeToString(&epoch, nullptr), 15);
  EXPECT_EQ(posTimeSet(&epoch), 15);
}

TEST(PosTime, TimeGetMatchesTheHostClock) {
  // The channel's own clock (time() is a coarser one that can lag it by a
  // tick across a second's boundary).
  const auto seconds_now = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
  };
  posTime t{};
  // Reading the host clock on both sides allows for a second that turns over during the call.
  const auto before = seconds_now();
  EXPECT_EQ(posTimeGet(&t), 0);
  const auto after = seconds_now();
  EXPECT_GE(t.seconds, before);
  EXPECT_LE(t.seconds, after);
  EXPECT_EQ(t.nanoseconds % 1000000, 0);
  EXPECT_LT(t.nanoseconds, 1000000000);
  EXPECT_EQ(posTimeGetLocal(&t), 0);
}

TEST(PosTime, TickCountAdvancesWithSleep) {
  const uint32_t start = posTickCount();
  posTickSleep(20);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 4 is 20 ticks.
  EXPECT_GE(static_cast<uint32_t>(posTickCount() - start), 20u);
}

}  // namespace
