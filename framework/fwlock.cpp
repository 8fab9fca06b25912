#include "framework/fwlock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The lock word: 0 free, 1 held, 2 held and a thread may be asleep on it
// (its release then wakes one).
constexpr uint32_t kFree = 0;
constexpr uint32_t kHeld = 1;
constexpr uint32_t kHeldWithSleepers = 2;
std::atomic<uint32_t> framework_word{kFree};
thread_local bool t_held = false;

// How long a thread waits actively for the lock before it sleeps on it. A
// request holds the lock for a microsecond or two, much less than a thread
// put to sleep takes to run again once it is woken; a thread that finds the
// lock held longer (a module pass) sleeps after this.
constexpr std::chrono::microseconds kSpin{10};

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The turns of the spin loop that take kSpin, measured once (the quickest
// of a few tries, so that a try the thread lost the processor in does not
// count), so the spin itself reads no clock.
unsigned spin_turns() {
  static const unsigned turns = [] {
    using Clock = std::chrono::steady_clock;
    constexpr unsigned kProbe = 256;
    Clock::duration quickest = Clock::duration::max();
    for (int attempt = 0; attempt < 5; ++attempt) {
      const auto began = Clock::now();
      for (unsigned i = 0; i < kProbe; ++i) {
        cpu_relax();
        (void)framework_word.load(std::memory_order_relaxed);
      }
      quickest = std::min(quickest, Clock::now() - began);
    }
    const auto ns = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(quickest).count());
    const int64_t n = std::chrono::duration_cast<std::chrono::nanoseconds>(kSpin).count() * kProbe / ns;
    return static_cast<unsigned>(std::clamp<int64_t>(n, 16, 100000));
  }();
  return turns;
}

void futex_wait(uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&framework_word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake_one() {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&framework_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool try_take() {
  uint32_t expected = kFree;
  return framework_word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

void lock_framework() {
  if (try_take()) return;
  // Spin on a plain read, so the waiting threads do not pull the word away
  // from the holder; try to take it only when it is free.
  for (unsigned turn = spin_turns(); turn != 0; --turn) {
    cpu_relax();
    if (framework_word.load(std::memory_order_relaxed) == kFree && try_take()) return;
  }
  // Asleep until a release: marked so that the release wakes a sleeper.
  while (framework_word.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) futex_wait(kHeldWithSleepers);
}

void unlock_framework() {
  if (framework_word.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) futex_wake_one();
}

}  // namespace

FrameworkLock::FrameworkLock() : owner_(!t_held) {
  if (owner_) {
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(&framework_word, __tsan_mutex_linker_init);
#endif
    lock_framework();
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_lock(&framework_word, __tsan_mutex_linker_init, 0);
#endif
    t_held = true;
  }
}

FrameworkLock::~FrameworkLock() {
  if (owner_) {
    t_held = false;
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_unlock(&framework_word, 0);
#endif
    unlock_framework();
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_unlock(&framework_word, 0);
#endif
  }
}

bool FWLOCK_held_by_this_thread() { return t_held; }
