/*
 * Threads change one word under a mutex, and waiters test their masked bits under the same mutex;
 * a wait consumes no bits, so one set can release several waiters.
 */
#include "host/event_group.h"

void KernelEventGroup::set(uint32_t bits) {
  {
    std::lock_guard lock(m_);
    bits_ |= bits;
  }
  cv_.notify_all();
}

void KernelEventGroup::clear(uint32_t bits) {
  {
    std::lock_guard lock(m_);
    bits_ &= ~bits;
  }
  // Clearing must notify as well, since wait_clear waits for bits to go away.
  cv_.notify_all();
}

uint32_t KernelEventGroup::bits() const {
  std::lock_guard lock(m_);
  return bits_;
}

uint32_t KernelEventGroup::wait_any(uint32_t mask, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  cv_.wait_for(lock, timeout, [&] { return (bits_ & mask) != 0; });
  // Zero after a timeout; mask 0x6 with bits 0x5 gives 0x4.
  return bits_ & mask;
}

bool KernelEventGroup::wait_clear(uint32_t mask, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [&] { return (bits_ & mask) == 0; });
}
