// Helpers of the sequencer's thread tests.
#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include "framework/sqr.h"
#include "host/amx_ravo.h"

namespace fixture {

// Whether the sequencer's configuration semaphore is free: another thread
// must be able to take it at once.
inline bool config_lock_free() {
  bool free = false;
  std::thread([&free] {
    free = SQR_Acquire_Config_Semaphore(CJ_NO_WAIT) == 1;
    if (free) SQR_Release_Config_Semaphore();
  }).join();
  return free;
}

// Waits (up to 10 s, holding no lock) until an execution thread has run at
// least one step, however loaded the machine is.
inline void wait_for_a_step(const std::atomic<int>& steps) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (steps.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace fixture
