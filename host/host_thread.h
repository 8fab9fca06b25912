// A host thread with a stop flag. Threads are never killed: a thread's loop
// tests its stop flag, blocking calls are woken by whoever asks it to stop,
// and the thread is joined.
#pragma once
#include <atomic>
#include <functional>
#include <thread>
#include <utility>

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
  void request_stop() { stop_.store(true); }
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

// Sleeps up to `ms` milliseconds, returning early once `stop` is set; the
// flag is looked at every `poll_ms` (false once it was set).
bool HOST_sleep_unless_stopped(const std::atomic<bool>& stop, unsigned ms, unsigned poll_ms = 10);
