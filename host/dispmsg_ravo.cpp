#include "host/dispmsg_ravo.h"

#include <array>
#include <mutex>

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

}  // namespace

int DISPMSG_RAVO_addToQueue(const DispMessage* message, int ring_flag) {
  if (message == nullptr) return 0;
  DispRing& ring = ring_flag == 0 ? dispmsg_ravo_queue0 : dispmsg_ravo_queue;
  return ring.add(*message) ? 1 : 0;
}

int DISPMSG_RAVO_getNextMsgFromQueue(DispMessage* out) {
  if (out == nullptr) return 0;
  if (dispmsg_ravo_queue0.take(*out)) return 1;
  return dispmsg_ravo_queue.take(*out) ? 1 : 0;
}
