#include "host/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/dbg.h"

namespace {

// The queued bytes, tail to head.
std::string ring() {
  std::string out;
  for (uint32_t i = serial_tail; i != serial_head; i = (i + 1) % DEBUG_RING_SIZE)
    out.push_back(static_cast<char>(serialBuffer[i]));
  return out;
}

std::vector<std::string> g_captured;
void capture(const char* format, std::va_list args) {
  char text[64];
  std::vsnprintf(text, sizeof text, format, args);
  g_captured.emplace_back(text);
}

// The debug output as this program leaves it: no writer, access 0, empty ring.
class Debug : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    for (uint32_t s = 0; s < DEBUG_OUTPUT_SLOTS; ++s) registerDebugOutput(s, nullptr);
    debugAccess = 0;
    serial_head = serial_tail = 0;
    debugBufferLength = 0;
    debugBufferOverflow = false;
    setDebugSettings(0, 0);
    g_captured.clear();
    DBG_init();
  }
};

TEST_F(Debug, WithoutWritersNothingIsWritten) {
  varg_debug("dropped %d\n", 1);
  varg_debugp(0, "dropped\n");
  varg_debugp(1, "dropped\n");
  priority_varg_debugp(2, "dropped\n");
  stack_debug(0, "dropped\n");
  EXPECT_EQ(DEBUG_bytesAvailableInTxBuffer(), DEBUG_RING_SIZE);
  EXPECT_EQ(serial_head, 0u);
}

TEST_F(Debug, InitQueuesTheSignOnAndGatesTheStandardWriter) {
  debugAccess = 9;
  debugInit(0);
  EXPECT_EQ(debugAccess.load(), 0u);
  EXPECT_EQ(outputFunc[0].load(), serial_debug);
  EXPECT_EQ(outputFunc[1].load(), serial_debug);
  EXPECT_EQ(outputFunc[2].load(), nullptr);
  EXPECT_EQ(check_debug_source_port(DEBUG_SOURCE_SERIAL), 1);
  // Each line feed is preceded by a carriage return.
  const std::string sign_on = "\r\n\rTulm Sign-On(TulmV403)\r\n\r";
  EXPECT_EQ(ring(), sign_on);
  EXPECT_EQ(DEBUG_bytesAvailableInTxBuffer(), DEBUG_RING_SIZE - sign_on.size());

  // Access level 0: the standard writer drops through slot 0 and slot 1 ...
  varg_debug("a\n");
  varg_debugp(1, "b\n");
  EXPECT_EQ(ring(), sign_on);
  // ... and a priority write queues whatever the level.
  priority_varg_debugp(1, "v=%d\n", 42);
  EXPECT_EQ(ring(), sign_on + "v=42\r\n");

  debugAccess = DEBUG_ACCESS_LEVEL_OUTPUT;
  varg_debug("c");
  varg_debugp(1, "d");
  varg_debugp(3, "never");
  EXPECT_EQ(ring(), sign_on + "v=42\r\ncd");
}

TEST_F(Debug, SlotsAndTheTelnetSwitch) {
  EXPECT_EQ(registerDebugOutput(3, capture), nullptr);  // no such slot
  EXPECT_EQ(registerDebugOutput(2, capture), nullptr);
  EXPECT_EQ(registerDebugOutput(2, nullptr), capture);  // the previous writer

  // Any writer but the standard one writes through slot 0 at any level.
  ASSERT_EQ(registerTelnetAuto(capture), 1);
  EXPECT_EQ(check_debug_source_port(DEBUG_SOURCE_TELNET), 1);
  varg_debug("t%d", 1);
  varg_debugp(0, "t%d", 2);
  EXPECT_EQ(g_captured, (std::vector<std::string>{"t1", "t2"}));
  ASSERT_EQ(registerSerialAuto(), 1);
  EXPECT_EQ(outputFunc[0].load(), serial_debug);
  EXPECT_EQ(check_debug_source_port(DEBUG_SOURCE_SERIAL), 1);

  // With the port lock held elsewhere the switch fails and says so on slot 1.
  registerDebugOutput(1, capture);
  debugAccess = DEBUG_ACCESS_LEVEL_OUTPUT;
  g_captured.clear();
  std::thread holder([] {
    ASSERT_EQ(cjsmwait(&DebugPortSem, 0, CJ_NO_WAIT), CJ_OK);
    EXPECT_EQ(registerTelnetAuto(capture), 0);  // waits 50 ticks, then gives up
    cjsmrls(&DebugPortSem);
  });
  holder.join();
  EXPECT_EQ(g_captured, (std::vector<std::string>{"Failed to switch auto debug port to telnet\n"}));
  EXPECT_EQ(outputFunc[0].load(), serial_debug);
}

TEST_F(Debug, LongMessagesAreCutToTheFormatBuffer) {
  registerDebugOutput(1, serial_debug);
  const std::string longer(600, 'x');
  priority_varg_debugp(1, "%s", longer.c_str());
  EXPECT_EQ(ring(), std::string(DEBUG_FORMAT_BUFFER_SIZE - 1, 'x'));
}

TEST_F(Debug, FullRingSetsTheOverflowFlagAndTheTaskDrainsIt) {
  registerDebugOutput(1, serial_debug);
  const std::string line(200, 'y');
  for (int i = 0; i < 60; ++i) priority_varg_debugp(1, "%s", line.c_str());
  EXPECT_TRUE(debugBufferOverflow);
  EXPECT_EQ(debugBufferLength.load(), DEBUG_RING_SIZE - 3);  // the tail stays 3 bytes ahead
  EXPECT_EQ(DEBUG_bytesAvailableInTxBuffer(), 3u);

  wintsk();  // port closed: nothing sent
  EXPECT_TRUE(debugBufferOverflow);
  setDebugSettings(1, 1);
  wintsk();  // the notice first
  EXPECT_FALSE(debugBufferOverflow);
  EXPECT_EQ(debugBufferLength.load(), DEBUG_RING_SIZE - 3);
  for (int pass = 0; pass < 20 && debugBufferLength.load() > 0; ++pass) wintsk();
  EXPECT_EQ(debugBufferLength.load(), 0u);
  EXPECT_EQ(serial_tail, serial_head);

  // After the wrap the head is near the end: a message is split over it.
  priority_varg_debugp(1, "%s", "wrap\nwrap");
  EXPECT_EQ(ring(), "wrap\r\nwrap");
  wintsk();
  wintsk();
  EXPECT_EQ(debugBufferLength.load(), 0u);
}

TEST_F(Debug, ConcurrentWritersQueueWholeMessages) {
  registerDebugOutput(1, serial_debug);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) priority_varg_debugp(1, "%s", "0123456789");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(debugBufferLength.load(), 4000u);
  const std::string queued = ring();
  for (std::size_t i = 0; i < 4000; i += 10) ASSERT_EQ(queued.substr(i, 10), "0123456789") << i;
}

TEST(DebugLevels, SetAndRefuse) {
  DBG_init();
  EXPECT_EQ(DBG_setlevel(5, 3), 5);
  EXPECT_EQ(DBG_Level[5], 3);
  EXPECT_EQ(DBG_setlevel(96, 10), 96);
  EXPECT_EQ(DBG_Level[96], 10);
  const auto before = DBG_Level;
  EXPECT_EQ(DBG_setlevel(97, 1), 0);
  EXPECT_EQ(DBG_setlevel(4, 11), 0);
  EXPECT_EQ(DBG_setlevel(4, -1), 1);
  EXPECT_EQ(DBG_setlevel(-1, 2), 0);
  EXPECT_EQ(DBG_Level, before);
  DBG_clear();
  EXPECT_EQ(DBG_Level[5], 0);
  EXPECT_EQ(DBG_Level[96], 0);
}

}  // namespace
