#include "host/host_thread.h"

#include <chrono>
#include <cstdint>

#include "host/time_ravo.h"

namespace {

// The sleeps' own wake-up, and the signals that HOST_wake_waits goes
// through. Both mutexes are constant-initialised, so signals that are
// statics of other files may register at any point of start-up.
std::mutex sleep_mutex;
std::condition_variable sleep_cv;
std::mutex signals_mutex;
HostSignal* signals = nullptr;

template <typename Clock, typename Duration>
bool sleep_until(const std::atomic<bool>& stop, const std::chrono::time_point<Clock, Duration>& until) {
  std::unique_lock lock(sleep_mutex);
  while (!stop.load()) {
    if (sleep_cv.wait_until(lock, until) == std::cv_status::timeout) return !stop.load();
  }
  return false;
}

}  // namespace

HostSignal::HostSignal() {
  std::lock_guard lock(signals_mutex);
  next_ = signals;
  signals = this;
}

HostSignal::~HostSignal() {
  std::lock_guard lock(signals_mutex);
  for (HostSignal** p = &signals; *p != nullptr; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

void HostSignal::notify() {
  {
    std::lock_guard lock(m_);
    pending_ = true;
  }
  cv_.notify_all();
}

void HostSignal::wake() {
  // Taking the mutex orders the wake-up after the waiter's look at its
  // stop flag: a waiter that has not yet looked sees the flag set.
  { std::lock_guard lock(m_); }
  cv_.notify_all();
}

void HOST_wake_waits() {
  { std::lock_guard lock(sleep_mutex); }
  sleep_cv.notify_all();
  std::lock_guard lock(signals_mutex);
  for (HostSignal* s = signals; s != nullptr; s = s->next_) s->wake();
}

bool HOST_sleep_unless_stopped(const std::atomic<bool>& stop, unsigned ms) {
  return sleep_until(stop, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool HOST_sleep_until(const std::atomic<bool>& stop, std::chrono::steady_clock::time_point until) {
  if (std::chrono::steady_clock::now() >= until) return !stop.load();
  return sleep_until(stop, until);
}

bool HOST_sleep_until_next_second(const std::atomic<bool>& stop) {
  using namespace std::chrono;
  const auto next = time_point_cast<seconds>(system_clock::now()) + seconds(1);
  // time_point_cast truncates toward zero, which is the floor for any time
  // after 1970.
  return sleep_until(stop, next);
}

void HOST_pass_each_second(const std::atomic<bool>& stop, uint32_t remembered, const std::function<void()>& pass,
                           const std::function<void(const std::atomic<bool>&)>& wait) {
  while (!stop.load()) {
    const uint32_t now = HOST_clock_seconds();
    if (now != remembered) {
      pass();
      remembered = now;
    }
    wait(stop);
  }
}
