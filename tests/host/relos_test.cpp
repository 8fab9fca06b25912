/*
 * Checks the operating system port: mutex and semaphore calls that return an error code at once
 * instead of blocking, and a few fixed answers.
 */
#include "host/relos.h"

#include <gtest/gtest.h>

#include "host/time_ravo.h"

namespace {

TEST(RelOsPort, MutexIsAnOwnedFlagThatNeverWaits) {
  // Any non-zero start value will do; creation must set it to 0.
  RelDclOsMutex mutex = 7;
  EXPECT_EQ(RelDclOsMutexCreate(&mutex), 0u);
  EXPECT_EQ(mutex, 0);
  EXPECT_EQ(RelDclOsMutexInfo(&mutex), 2);
  EXPECT_EQ(RelDclOsMutexRelease(&mutex), 0x1030200Du);
  EXPECT_EQ(RelDclOsMutexAcquire(&mutex), 0u);
  EXPECT_EQ(RelDclOsMutexInfo(&mutex), -1);
  // A second acquire fails even for the thread that holds the mutex, so it is not recursive.
  EXPECT_EQ(RelDclOsMutexAcquire(&mutex), 0x10302015u);
  EXPECT_EQ(RelDclOsMutexRelease(&mutex), 0u);
  EXPECT_EQ(mutex, 0);
  EXPECT_EQ(RelDclOsMutexDestroy(&mutex), 0u);
}

TEST(RelOsPort, SemaphoreCountsUpOnAcquireAndDownOnRelease) {
  RelDclOsSemaphore sem = 0;
  EXPECT_EQ(RelDclOsSemaphoreCreate(&sem, "s", 1), 0u);
  EXPECT_EQ(RelDclOsSemaphoreInfo(&sem), 1u);
  EXPECT_EQ(RelDclOsSemaphoreAcquire(&sem), 0u);
  EXPECT_EQ(RelDclOsSemaphoreInfo(&sem), 2u);
  // From 2 the count falls to 1 and 0; the third release is refused and leaves it at 0.
  EXPECT_EQ(RelDclOsSemaphoreRelease(&sem), 0u);
  EXPECT_EQ(RelDclOsSemaphoreRelease(&sem), 0u);
  EXPECT_EQ(RelDclOsSemaphoreRelease(&sem), 0x10302017u);
  EXPECT_EQ(RelDclOsSemaphoreInfo(&sem), 0u);
  EXPECT_EQ(RelDclOsSemaphoreInfo(nullptr), 4u);
  EXPECT_EQ(RelDclOsSemaphoreDestroy(&sem), 0u);
}

TEST(RelOsPort, FixedAnswers) {
  EXPECT_EQ(RelDclOsThreadID(), 1u);
  EXPECT_EQ(RelProjMain(), 1);
  // The top bit makes no difference to modes 1, 2 and 4; combined modes such as 3 are refused.
  for (uint32_t mode : {1u, 2u, 4u, 0x80000001u, 0x80000002u, 0x80000004u}) EXPECT_EQ(RelDclOsDebugBreak(mode), -1);
  EXPECT_EQ(RelDclOsDebugBreak(3), 0x10301082);
  EXPECT_EQ(RelDclOsDebugBreak(0), 0x10301082);

  // A fixed clock allows an exact comparison; the product needs 64 bits.
  HOST_set_fixed_time(1600000000u);
  uint64_t microseconds = 0;
  EXPECT_EQ(RelDclOsGetDateTime(&microseconds), 1u);
  EXPECT_EQ(microseconds, 1600000000ull * 1000000ull);
  HOST_clear_fixed_time();

  void* block = RelDclOsMemAlloc(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(RelDclOsMemFree(block), 0u);
}

TEST(RelOsPortDeathTest, HaltEndsTheProgramWithTheStatus) {
  // The halt runs in a child process, so the test program itself goes on.
  EXPECT_EXIT(RelDclOsHalt("file", 3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
