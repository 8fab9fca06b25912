#include "framework/fwlock.h"

#include <mutex>

namespace {
std::mutex& framework_mutex() {
  static std::mutex m;
  return m;
}
thread_local bool t_held = false;
}  // namespace

FrameworkLock::FrameworkLock() : owner_(!t_held) {
  if (owner_) {
    framework_mutex().lock();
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
