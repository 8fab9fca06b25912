// Message rings of the display task. Senders post from any thread; the
// display thread takes one message per pass of its loop, ring 0 first.
//
// Each ring has 10 slots and holds at most 9 unread messages. Each ring is
// guarded by its own small lock, so posts from several threads never
// interleave, and a post to a full ring is refused (the new message is
// dropped) instead of overwriting the unread ones.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// A display message: three 32-bit words.
struct DispMessage {
  uint32_t code;
  uint32_t handle;
  uint32_t flags;
};

inline constexpr std::size_t DISPMSG_RING_SLOTS = 10;

// ring_flag 0 posts to ring 0, any other value to ring 1.
// Returns 1 when the message was stored, 0 when the ring is full.
int DISPMSG_RAVO_addToQueue(const DispMessage* message, int ring_flag);
// Hands over the oldest message of ring 0, or when that ring is empty the
// oldest of ring 1; returns 1, or 0 when both rings are empty.
int DISPMSG_RAVO_getNextMsgFromQueue(DispMessage* out);

// Waits until a ring holds a message, or `stop` is set.
void DISPMSG_RAVO_waitForMessage(const std::atomic<bool>& stop);
