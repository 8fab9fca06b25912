#include "framework/fwlock.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex& framework_mutex() {
  static std::mutex m;
  return m;
}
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

void lock_framework() {
  std::mutex& m = framework_mutex();
  if (m.try_lock()) return;
  const auto until = std::chrono::steady_clock::now() + kSpin;
  do {
    cpu_relax();
    if (m.try_lock()) return;
  } while (std::chrono::steady_clock::now() < until);
  m.lock();
}

}  // namespace

FrameworkLock::FrameworkLock() : owner_(!t_held) {
  if (owner_) {
    lock_framework();
    t_held = true;
  }
}

FrameworkLock::~FrameworkLock() {
  if (owner_) {
    t_held = false;
    framework_mutex().unlock();
  }
}

bool FWLOCK_held_by_this_thread() { return t_held; }
