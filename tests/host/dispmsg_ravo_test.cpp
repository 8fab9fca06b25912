/*
 * Exercises a message queue made of two rings, each holding nine messages, where the reader
 * empties ring 0 before ring 1. The rings outlive a test, so the fixture drains them first. The
 * last test posts from several threads while the test thread reads, then compares what was
 * accepted with what arrived.
 */
#include "host/dispmsg_ravo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class DispMsgRings : public ::testing::Test {
 protected:
  void SetUp() override {
    DispMessage m{};
    while (DISPMSG_RAVO_getNextMsgFromQueue(&m) == 1) {
    }
  }
};

TEST_F(DispMsgRings, RingZeroIsServedFirst) {
  for (uint32_t i = 0; i < 9; ++i) {
    const DispMessage m{18, 0x1000 + i, i};
    ASSERT_EQ(DISPMSG_RAVO_addToQueue(&m, 1), 1);
  }
  // Posted last but read first; a single queue would return code 18 here.
  const DispMessage plain{5, 0, 0};
  ASSERT_EQ(DISPMSG_RAVO_addToQueue(&plain, 0), 1);

  DispMessage out{};
  ASSERT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 1);
  EXPECT_EQ(out.code, 5u);
  for (uint32_t i = 0; i < 9; ++i) {
    ASSERT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 1);
    EXPECT_EQ(out.code, 18u);
    EXPECT_EQ(out.handle, 0x1000 + i);
    EXPECT_EQ(out.flags, i);
  }
  EXPECT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 0);
}

TEST_F(DispMsgRings, FullRingRefusesAndKeepsItsMessages) {
  for (uint32_t i = 0; i < 9; ++i) {
    const DispMessage m{i, 0, 0};
    ASSERT_EQ(DISPMSG_RAVO_addToQueue(&m, 0), 1);
  }
  const DispMessage tenth{99, 0, 0};
  EXPECT_EQ(DISPMSG_RAVO_addToQueue(&tenth, 0), 0);

  DispMessage out{};
  for (uint32_t i = 0; i < 9; ++i) {
    ASSERT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 1);
    EXPECT_EQ(out.code, i);
  }
  EXPECT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 0);
  // After draining, the ring wraps and takes messages again.
  EXPECT_EQ(DISPMSG_RAVO_addToQueue(&tenth, 0), 1);
  ASSERT_EQ(DISPMSG_RAVO_getNextMsgFromQueue(&out), 1);
  EXPECT_EQ(out.code, 99u);
}

// Several senders and one reader: every message is either delivered whole
// or refused, never torn or duplicated, and each sender's order is kept.
TEST_F(DispMsgRings, ConcurrentPostsNeverInterleave) {
  constexpr uint32_t kSenders = 4;
  constexpr uint32_t kPerSender = 500;
  std::atomic<uint32_t> finished{0};
  std::vector<uint32_t> accepted(kSenders, 0);
  std::vector<std::thread> senders;
  for (uint32_t s = 0; s < kSenders; ++s) {
    senders.emplace_back([s, &accepted, &finished] {
      for (uint32_t i = 0; i < kPerSender; ++i) {
        // The flags tie the fields together: sender 2 with i = 3 gives 23757 ^ 2 = 23759, so mixed
        // fields show up.
        const DispMessage m{s, i, s ^ (i * 7919u)};
        // A sender stays on one ring, as order across rings is not kept. Each thread counts in its
        // own element, so no lock is needed.
        if (DISPMSG_RAVO_addToQueue(&m, static_cast<int>(s % 2)) == 1) ++accepted[s];
        std::this_thread::yield();
      }
      ++finished;
    });
  }
  std::vector<uint32_t> received(kSenders, 0);
  // Starts at -1 so that handle 0 counts as newer.
  std::vector<int64_t> last(kSenders, -1);
  auto drain = [&] {
    DispMessage out{};
    while (DISPMSG_RAVO_getNextMsgFromQueue(&out) == 1) {
      ASSERT_LT(out.code, kSenders);
      EXPECT_EQ(out.flags, out.code ^ (out.handle * 7919u));
      // Refused posts leave gaps, so handles must grow but need not be consecutive.
      EXPECT_GT(static_cast<int64_t>(out.handle), last[out.code]);
      last[out.code] = out.handle;
      ++received[out.code];
    }
  };
  while (finished.load() < kSenders) {
    drain();
    std::this_thread::yield();
  }
  for (auto& t : senders) t.join();
  // Collects messages posted after the loop's last drain.
  drain();
  EXPECT_EQ(received, accepted);
}

}  // namespace
