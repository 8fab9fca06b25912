#include "host/host_thread.h"

#include <chrono>

bool HOST_sleep_unless_stopped(const std::atomic<bool>& stop, unsigned ms, unsigned poll_ms) {
  using namespace std::chrono;
  auto until = steady_clock::now() + milliseconds(ms);
  while (!stop.load()) {
    auto now = steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, milliseconds(poll_ms == 0 ? 1 : poll_ms)));
  }
  return false;
}
