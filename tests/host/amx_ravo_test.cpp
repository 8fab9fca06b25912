#include "host/amx_ravo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/time_ravo.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Two threads each add to a plain counter under the semaphore with a
// deliberately split read-modify-write and a yield in between: without real
// exclusion, updates get lost (and ThreadSanitizer reports the race).
TEST(KernelSemaphore, ExcludesBetweenThreads) {
  KernelSemaphore sem;
  int counter = 0;
  constexpr int kRounds = 2000;
  auto worker = [&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(cjsmwait(&sem, 0, CJ_WAIT_FOREVER), CJ_OK);
      const int seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
      ASSERT_EQ(cjsmrls(&sem), CJ_OK);
    }
  };
  std::thread a(worker);
  std::thread b(worker);
  a.join();
  b.join();
  EXPECT_EQ(counter, 2 * kRounds);
  EXPECT_EQ(sem.count(), 1);
}

TEST(KernelSemaphore, NoWaitAndTimedWaitFailWhileHeld) {
  KernelSemaphore sem;
  ASSERT_EQ(cjsmwait(&sem, 40, CJ_NO_WAIT), CJ_OK);
  EXPECT_TRUE(sem.held_by_this_thread());
  std::thread other([&] {
    EXPECT_EQ(cjsmwait(&sem, 40, CJ_NO_WAIT), CJ_ERR_TIMEOUT);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cjsmwait(&sem, 40, 30), CJ_ERR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_FALSE(sem.held_by_this_thread());
  });
  other.join();
  EXPECT_EQ(cjsmrls(&sem), CJ_OK);
  EXPECT_EQ(cjsmwait(&sem, 40, CJ_NO_WAIT), CJ_OK);
  EXPECT_EQ(cjsmrls(&sem), CJ_OK);
}

// The other thread is released only once it is blocked in its wait, so the
// release is what wakes it.
TEST(KernelSemaphore, TimedWaitSucceedsWhenReleasedInTime) {
  KernelSemaphore sem;
  ASSERT_EQ(cjsmwait(&sem, 0, CJ_WAIT_FOREVER), CJ_OK);
  std::atomic<int> result{-1};
  std::thread other([&] {
    result = cjsmwait(&sem, 0, 5000);
    if (result == CJ_OK) cjsmrls(&sem);
  });
  EXPECT_TRUE(fixture::wait_until([&] { return sem.waiting() == 1; }));
  EXPECT_EQ(cjsmrls(&sem), CJ_OK);
  other.join();
  EXPECT_EQ(result.load(), CJ_OK);
}

TEST(KernelSemaphore, ReleaseByNonOwnerIsRefusedAndChangesNothing) {
  KernelSemaphore sem;
  // A free semaphore cannot be released.
  EXPECT_EQ(cjsmrls(&sem), CJ_ERR_NOT_OWNER);
  EXPECT_EQ(sem.count(), 1);

  ASSERT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_OK);
  std::thread other([&] {
    EXPECT_EQ(cjsmrls(&sem), CJ_ERR_NOT_OWNER);
    EXPECT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_ERR_TIMEOUT);  // still held
  });
  other.join();
  EXPECT_TRUE(sem.held_by_this_thread());
  EXPECT_EQ(sem.count(), 0);
  EXPECT_EQ(cjsmrls(&sem), CJ_OK);
  EXPECT_EQ(sem.count(), 1);
}

TEST(KernelSemaphore, CountingSemaphoreHasNoOwner) {
  KernelSemaphore sem(0, true);
  EXPECT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_ERR_TIMEOUT);

  std::atomic<int> result{-1};
  std::thread waiter([&] { result = cjsmwait(&sem, 0, CJ_WAIT_FOREVER); });
  EXPECT_TRUE(fixture::wait_until([&] { return sem.waiting() == 1; }));
  EXPECT_EQ(cjsmsignal(&sem), CJ_OK);  // from a thread that never waited
  waiter.join();
  EXPECT_EQ(result.load(), CJ_OK);
  EXPECT_EQ(sem.waiting(), 0);

  EXPECT_EQ(cjsmsignal(&sem), CJ_OK);
  EXPECT_EQ(cjsmsignal(&sem), CJ_OK);
  EXPECT_EQ(sem.count(), 2);
  std::thread taker([&] { EXPECT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_OK); });
  taker.join();
  EXPECT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_OK);
  EXPECT_EQ(cjsmwait(&sem, 0, CJ_NO_WAIT), CJ_ERR_TIMEOUT);
}

TEST(KernelSemaphore, NullSemaphoreFails) {
  EXPECT_NE(cjsmwait(nullptr, 0, CJ_NO_WAIT), CJ_OK);
  EXPECT_NE(cjsmrls(nullptr), CJ_OK);
  EXPECT_NE(cjsmsignal(nullptr), CJ_OK);
}

// The same split read-modify-write as above, under cjkspriv or cjcfdi/cjcfei,
// with an inner nested section.
template <typename Enter, typename Leave>
int count_under_section(Enter enter, Leave leave) {
  int counter = 0;
  constexpr int kRounds = 2000;
  auto worker = [&] {
    for (int i = 0; i < kRounds; ++i) {
      enter();
      enter();
      const int seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
      leave();
      leave();
    }
  };
  std::thread a(worker);
  std::thread b(worker);
  a.join();
  b.join();
  return counter;
}

TEST(CriticalSections, NonPreemptibleSectionExcludes) {
  EXPECT_EQ(count_under_section([] { cjkspriv(1); }, [] { cjkspriv(0); }), 4000);
}

TEST(CriticalSections, InterruptMaskedSectionExcludes) {
  EXPECT_EQ(count_under_section([] { cjcfdi(); }, [] { cjcfei(); }), 4000);
}

// Leaves without their enter change nothing: the sections still exclude
// afterwards (a section left below zero would let both threads in).
TEST(CriticalSections, LeaveWithoutEnterIsIgnored) {
  cjkspriv(0);
  cjcfei();
  // The sections are still usable from another thread afterwards.
  std::thread other([] {
    cjkspriv(1);
    cjcfdi();
    cjcfei();
    cjkspriv(0);
  });
  other.join();
  cjkspriv(1);
  cjkspriv(0);
  cjkspriv(0);  // one leave too many
  std::thread again([] {
    cjkspriv(1);
    cjkspriv(0);
  });
  again.join();
  EXPECT_EQ(count_under_section([] { cjkspriv(1); }, [] { cjkspriv(0); }), 4000);
  EXPECT_EQ(count_under_section([] { cjcfdi(); }, [] { cjcfei(); }), 4000);
}

TEST(KernelTimers, NeverCallTheirRoutine) {
  static std::atomic<int> calls{0};
  calls = 0;
  KernelTimer timer;
  timer.routine = [](void*) { ++calls; };
  EXPECT_EQ(cjtmwrite(&timer, cjtmconvert(1)), CJ_OK);
  EXPECT_EQ(timer.period, 1u);
  // Thirty of its periods pass: that nothing comes of them is what is shown.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(cjtmwrite(&timer, 0), CJ_OK);
  uint32_t remaining = 77;
  EXPECT_EQ(cjtmread(&timer, &remaining), CJ_OK);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(cjtmconvert(1500), 1500u);
}

TEST(KernelCalls, MailboxesExchangesAndEventGroupsDeliverNothing) {
  char buffer[8];
  std::memcpy(buffer, "ABCDEFG", 8);
  EXPECT_EQ(cjmbsend(nullptr, "xyz", 0), CJ_OK);
  EXPECT_EQ(cjmbwait(nullptr, buffer, 0, 100), CJ_OK);
  EXPECT_STREQ(buffer, "ABCDEFG");
  EXPECT_EQ(cjmxsend(nullptr, "xyz", 0, 0), CJ_OK);
  EXPECT_EQ(cjmxwait(nullptr, buffer, 0, 0), 4);
  EXPECT_STREQ(buffer, "ABCDEFG");
  EXPECT_EQ(cjevsignal(nullptr, 0x10, 0x10, 0), CJ_OK);
  EXPECT_EQ(cjevwait(nullptr, 0x10, 0x10, 0, 100), CJ_OK);
  EXPECT_EQ(cjtkdelay(10000), CJ_OK);
  EXPECT_EQ(cjtktrigger(3), CJ_OK);
  EXPECT_EQ(cjtmslice(10), CJ_OK);
  EXPECT_EQ(cjtdfmt(buffer), CJ_OK);
  EXPECT_STREQ(buffer, "");
}

TEST(KernelCalls, TaskIdIsPerThread) {
  HOST_set_task_id(0);
  EXPECT_EQ(cjtkid(), 0);
  HOST_set_task_id(7);
  int other_before = -1;
  int other_after = -1;
  std::thread other([&] {
    other_before = cjtkid();
    HOST_set_task_id(3);
    other_after = cjtkid();
  });
  other.join();
  EXPECT_EQ(other_before, 0);
  EXPECT_EQ(other_after, 3);
  EXPECT_EQ(cjtkid(), 7);
  HOST_set_task_id(0);
}

TEST(KernelCalls, TickReadsTheHostClock) {
  HOST_set_fixed_time(1700000000u);
  EXPECT_EQ(cjtmtick(), 1700000000u);
  HOST_clear_fixed_time();
}

}  // namespace
