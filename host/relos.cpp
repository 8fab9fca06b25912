/*
 * Gives the file-system kit its operating-system calls on the host. Sleep, memory and program end
 * go to the standard library, while locks are words in the caller's memory that are tested and
 * changed without waiting or atomic access. A null lock pointer is accepted by each lock call.
 */
#include "host/relos.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"

// Every caller gets the same number, so it cannot tell threads apart.
uint32_t RelDclOsThreadID() { return 1; }

// The processor time base the kit measures on reads 0 on the host, so the
// sleep runs on the host clock.
void RelDclOsSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

uint32_t RelDclOsGetDateTime(uint64_t* microseconds_since_1970) {
  // Widened to 64 bits before multiplying, since the product exceeds 32 bits from 4295 seconds on.
  // The result moves in whole seconds.
  if (microseconds_since_1970 != nullptr) *microseconds_since_1970 = uint64_t{HOST_clock_seconds()} * 1000000u;
  return 1;
}

RelDclStatus RelDclOsMutexCreate(RelDclOsMutex* mutex) {
  if (mutex != nullptr) *mutex = 0;
  return REL_DCL_OK;
}

RelDclStatus RelDclOsMutexAcquire(RelDclOsMutex* mutex) {
  if (mutex == nullptr) return REL_DCL_OK;
  // No owner is recorded, so a second acquire by the holder itself is refused too.
  if (*mutex != 0) return REL_DCL_MUTEX_ALREADY_OWNED;
  *mutex = 1;
  return REL_DCL_OK;
}

RelDclStatus RelDclOsMutexRelease(RelDclOsMutex* mutex) {
  if (mutex == nullptr) return REL_DCL_OK;
  if (*mutex == 0) return REL_DCL_MUTEX_NOT_OWNED;
  *mutex = 0;
  return REL_DCL_OK;
}

int32_t RelDclOsMutexInfo(const RelDclOsMutex* mutex) { return mutex != nullptr && *mutex != 0 ? -1 : 2; }

RelDclStatus RelDclOsMutexDestroy(RelDclOsMutex*) { return REL_DCL_OK; }

RelDclStatus RelDclOsSemaphoreCreate(RelDclOsSemaphore* semaphore, const char*, uint32_t initial_count) {
  if (semaphore != nullptr) *semaphore = initial_count;
  return REL_DCL_OK;
}

RelDclStatus RelDclOsSemaphoreAcquire(RelDclOsSemaphore* semaphore) {
  if (semaphore != nullptr) ++*semaphore;
  return REL_DCL_OK;
}

RelDclStatus RelDclOsSemaphoreRelease(RelDclOsSemaphore* semaphore) {
  if (semaphore == nullptr) return REL_DCL_OK;
  // Refused at 0, which keeps the unsigned count from wrapping.
  if (*semaphore == 0) return REL_DCL_SEMAPHORE_ZERO;
  --*semaphore;
  return REL_DCL_OK;
}

uint32_t RelDclOsSemaphoreInfo(const RelDclOsSemaphore* semaphore) { return semaphore != nullptr ? *semaphore : 4; }

RelDclStatus RelDclOsSemaphoreDestroy(RelDclOsSemaphore*) { return REL_DCL_OK; }

void* RelDclOsMemAlloc(std::size_t size) { return std::malloc(size); }

RelDclStatus RelDclOsMemFree(void* block) {
  std::free(block);
  return REL_DCL_OK;
}

// Ends the program at once with the status; no static destructor runs, since
// other threads may still be using the data.
void RelDclOsHalt(const char*, int status) {
  // _Exit need not flush open streams, so pending output is written first.
  std::fflush(nullptr);
  std::_Exit(status);
}

int32_t RelDclOsDebugBreak(uint32_t mode) {
  // Accepts 1, 2 or 4, with or without the top bit, and does not stop the program; 3, for example,
  // is refused.
  switch (mode) {
    case 1:
    case 2:
    case 4:
    case 0x80000001u:
    case 0x80000002u:
    case 0x80000004u: return -1;
    default: return static_cast<int32_t>(REL_DCL_BAD_BREAK_MODE);
  }
}

void RelDclOsOutputString(void*, const char* text) { DBGTERM_showString(text); }

int RelProjMain() { return 1; }
