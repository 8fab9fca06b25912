// Whether the sequencer's configuration semaphore is free: another thread
// must be able to take it at once.
#pragma once
#include <thread>

#include "framework/sqr.h"
#include "host/amx_ravo.h"

namespace fixture {

inline bool config_lock_free() {
  bool free = false;
  std::thread([&free] {
    free = SQR_Acquire_Config_Semaphore(CJ_NO_WAIT) == 1;
    if (free) SQR_Release_Config_Semaphore();
  }).join();
  return free;
}

}  // namespace fixture
