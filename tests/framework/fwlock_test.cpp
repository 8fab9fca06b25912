// The framework lock: one holder at a time among threads that wait for it
// actively and asleep, and an inner guard on the holding thread is a no-op.
#include "framework/fwlock.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(FrameworkLock, OneHolderAtATimeAndReentrant) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 3000;
  long counter = 0;  // written only under the lock
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::array<std::thread, kThreads> threads;
  for (auto& t : threads) {
    t = std::thread([&] {
      for (int round = 0; round < kRounds; ++round) {
        FrameworkLock lock;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        {
          FrameworkLock inner;  // the same thread again: no wait
          EXPECT_TRUE(FWLOCK_held_by_this_thread());
        }
        EXPECT_TRUE(FWLOCK_held_by_this_thread());
        ++counter;
        // Now and then a hold longer than the others wait actively, so that
        // they go to sleep on the lock and are woken by its release.
        if (round % 200 == 0) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
          while (std::chrono::steady_clock::now() < until) {
          }
        }
        inside.fetch_sub(1);
      }
      EXPECT_FALSE(FWLOCK_held_by_this_thread());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
