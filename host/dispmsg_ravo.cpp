#include "host/dispmsg_ravo.h"

#include <array>
#include <atomic>
#include <mutex>

#include "host/host_thread.h"

namespace {

class DispRing {
 public:
  bool add(const DispMessage& message) {
    std::lock_guard lock(mutex_);
    const std::size_t next = (tail_ + 1) % DISPMSG_RING_SLOTS;
    if (next == head_) return false;  // full: the tail would reach the head
    slots_[tail_] = message;
    tail_ = next;
    return true;
  }

  bool take(DispMessage& out) {
    std::lock_guard lock(mutex_);
    if (head_ == tail_) return false;
    out = slots_[head_];
    head_ = (head_ + 1) % DISPMSG_RING_SLOTS;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<DispMessage, DISPMSG_RING_SLOTS> slots_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

DispRing dispmsg_ravo_queue0;
DispRing dispmsg_ravo_queue;
// The messages the two rings hold, and the notice every stored message
// gives: the display thread sleeps on it while the rings are empty.
std::atomic<int> dispmsg_ravo_queued{0};
HostSignal dispmsg_ravo_posted;

}  // namespace

int DISPMSG_RAVO_addToQueue(const DispMessage* message, int ring_flag) {
  if (message == nullptr) return 0;
  DispRing& ring = ring_flag == 0 ? dispmsg_ravo_queue0 : dispmsg_ravo_queue;
  if (!ring.add(*message)) return 0;
  dispmsg_ravo_queued.fetch_add(1);
  dispmsg_ravo_posted.notify();
  return 1;
}

int DISPMSG_RAVO_getNextMsgFromQueue(DispMessage* out) {
  if (out == nullptr) return 0;
  if (!dispmsg_ravo_queue0.take(*out) && !dispmsg_ravo_queue.take(*out)) return 0;
  dispmsg_ravo_queued.fetch_sub(1);
  return 1;
}

void DISPMSG_RAVO_waitForMessage(const std::atomic<bool>& stop) {
  // A notice left from a message taken since is only one more look.
  while (dispmsg_ravo_queued.load() <= 0 && !stop.load()) dispmsg_ravo_posted.wait(stop);
}
