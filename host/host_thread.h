// A host thread with a stop flag. Threads are never killed: a thread's loop
// tests its stop flag, blocking calls are woken by whoever asks it to stop,
// and the thread is joined.
//
// The waits below sleep until their time, a notice or the stop: none of
// them wakes to look at the clock or the flag in between, so an idle thread
// costs nothing. A stop asked for with HostThread::request_stop (or, for a
// bare flag, followed by HOST_wake_waits) ends every wait at once.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Ends every wait below whose stop flag is set (HostThread::request_stop
// calls it; a test that sets a bare flag calls it after the store).
void HOST_wake_waits();

class HostThread {
 public:
  HostThread() = default;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  ~HostThread() { stop_and_join(); }

  // Starts the routine; it receives the stop flag to poll.
  void start(std::function<void(const std::atomic<bool>& stop)> routine) {
    stop_and_join();
    stop_.store(false);
    thread_ = std::thread([this, r = std::move(routine)] { r(stop_); });
  }
  void request_stop() {
    stop_.store(true);
    HOST_wake_waits();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  void stop_and_join() {
    request_stop();
    join();
  }
  bool running() const { return thread_.joinable(); }
  const std::atomic<bool>& stop_flag() const { return stop_; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A wake-up that one thread waits for and others give. A notice given while
// nobody waits is kept for the next wait, so none is lost; several notices
// before a wait count as one.
class HostSignal {
 public:
  HostSignal();
  ~HostSignal();
  HostSignal(const HostSignal&) = delete;
  HostSignal& operator=(const HostSignal&) = delete;

  void notify();
  // Waits for a notice (taking it), for `stop`, or until `deadline`: true
  // when a notice was taken.
  template <typename Clock, typename Duration>
  bool wait_until(const std::atomic<bool>& stop, const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock lock(m_);
    cv_.wait_until(lock, deadline, [&] { return pending_ || stop.load(); });
    return take();
  }
  // Waits for a notice or for `stop`, as long as it takes.
  bool wait(const std::atomic<bool>& stop) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return pending_ || stop.load(); });
    return take();
  }

 private:
  friend void HOST_wake_waits();
  bool take() {
    const bool had = pending_;
    pending_ = false;
    return had;
  }
  void wake();
  std::mutex m_;
  std::condition_variable cv_;
  bool pending_ = false;
  HostSignal* next_ = nullptr;  // the list HOST_wake_waits goes through
};

// Sleeps up to `ms` milliseconds, or until `until`, returning early once
// `stop` is set: false when it was.
bool HOST_sleep_unless_stopped(const std::atomic<bool>& stop, unsigned ms);
bool HOST_sleep_until(const std::atomic<bool>& stop, std::chrono::steady_clock::time_point until);

// Sleeps until the wall-clock second after the one now running has begun
// (an absolute wait on the wall clock, so a change of the clock moves it
// too), or until `stop` is set: false when it was.
bool HOST_sleep_until_next_second(const std::atomic<bool>& stop);
// Until `stop` is set: runs `pass` when the host clock's second differs
// from the one of the pass before (`remembered` at first), then `wait`s.
void HOST_pass_each_second(const std::atomic<bool>& stop, uint32_t remembered, const std::function<void()>& pass,
                           const std::function<void(const std::atomic<bool>&)>& wait);
