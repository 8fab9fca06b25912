// A kernel event group that signals for real between host threads: a word
// of bits that threads set and clear and wait on. (The kernel interface's
// own event-group calls deliver nothing on the host, host/amx_ravo.h; a
// part whose threads must meet through bits keeps one of these.)
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class KernelEventGroup {
 public:
  KernelEventGroup() = default;
  KernelEventGroup(const KernelEventGroup&) = delete;
  KernelEventGroup& operator=(const KernelEventGroup&) = delete;

  void set(uint32_t bits);
  void clear(uint32_t bits);
  uint32_t bits() const;
  // Waits until one of `mask` is set, at most `timeout`: the bits of `mask`
  // that are set, 0 when the time ran out.
  uint32_t wait_any(uint32_t mask, std::chrono::milliseconds timeout);
  // Waits until every bit of `mask` is clear, at most `timeout`: true when
  // they are.
  bool wait_clear(uint32_t mask, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  uint32_t bits_ = 0;
};
