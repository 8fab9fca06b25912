// Operating-system port of the file-system kit. The kit is never started in
// this program; the port still answers every call as the kit expects.
// Mutexes and semaphores are plain words that never wait.
#pragma once
#include <cstddef>
#include <cstdint>

using RelDclStatus = uint32_t;

inline constexpr RelDclStatus REL_DCL_OK = 0;
inline constexpr RelDclStatus REL_DCL_MUTEX_ALREADY_OWNED = 0x10302015;
inline constexpr RelDclStatus REL_DCL_MUTEX_NOT_OWNED = 0x1030200D;
inline constexpr RelDclStatus REL_DCL_SEMAPHORE_ZERO = 0x10302017;
inline constexpr RelDclStatus REL_DCL_BAD_BREAK_MODE = 0x10301082;

using RelDclOsMutex = uint16_t;      // owned flag
using RelDclOsSemaphore = uint32_t;  // count

uint32_t RelDclOsThreadID();
void RelDclOsSleep(uint32_t milliseconds);
uint32_t RelDclOsGetDateTime(uint64_t* microseconds_since_1970);

RelDclStatus RelDclOsMutexCreate(RelDclOsMutex* mutex);
RelDclStatus RelDclOsMutexAcquire(RelDclOsMutex* mutex);
RelDclStatus RelDclOsMutexRelease(RelDclOsMutex* mutex);
int32_t RelDclOsMutexInfo(const RelDclOsMutex* mutex);
RelDclStatus RelDclOsMutexDestroy(RelDclOsMutex* mutex);

RelDclStatus RelDclOsSemaphoreCreate(RelDclOsSemaphore* semaphore, const char* name, uint32_t initial_count);
RelDclStatus RelDclOsSemaphoreAcquire(RelDclOsSemaphore* semaphore);
RelDclStatus RelDclOsSemaphoreRelease(RelDclOsSemaphore* semaphore);
uint32_t RelDclOsSemaphoreInfo(const RelDclOsSemaphore* semaphore);
RelDclStatus RelDclOsSemaphoreDestroy(RelDclOsSemaphore* semaphore);

void* RelDclOsMemAlloc(std::size_t size);
RelDclStatus RelDclOsMemFree(void* block);

[[noreturn]] void RelDclOsHalt(const char* file, int status);
int32_t RelDclOsDebugBreak(uint32_t mode);
void RelDclOsOutputString(void* context, const char* text);

int RelProjMain();
