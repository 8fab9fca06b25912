// The DNP Slave Import module: the master's commands as the DNP3 engine
// delivers them from its task (method 30035) and reads the point back
// (30036), the relays and their pulse timers, the values after going
// online, the point overlap, and the engine's database as the module goes
// online, offline and away.
#include "netmods/dsi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dnp_engine.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t DSI1 = 0x1A00;
// Setups of instance i at + i.
constexpr uint16_t DNP_POINT = 0x73DC, OBJ_GRP = 0x7B85, RELAY_MODE = 0x7C14;

class Import : public ::testing::Test {
 protected:
  void make(uint16_t i, uint32_t point, const char* group, const char* mode = "1 point per address") {
    Meter::create(DSI_MANAGER_HANDLE, DSI1 + i);
    ASSERT_EQ(Meter::write_u32(DNP_POINT + i, point), 1);
    ASSERT_EQ(Meter::write_text(OBJ_GRP + i, group), 1);
    ASSERT_EQ(Meter::write_text(RELAY_MODE + i, mode), 1);
  }
  // A relay as on (1), off (0) or not available (-1).
  static int relay(const AnyData& cell) { return modkit::available(cell) ? static_cast<int>(cell.v.u32) : -1; }

  dnptest::Engine engine_;
  Meter meter_;
};

TEST_F(Import, ValuesAfterGoingOnlineAndThePointInTheDatabase) {
  make(0, 5, "Binary Output");
  make(1, 6, "Binary Output", "2 points per address");
  make(2, 7, "Analog Output");
  for (uint16_t i = 0; i < 3; ++i) Meter::online(DSI1 + i);
  EXPECT_EQ(relay(DSI_Relay1[0]), 0);
  EXPECT_EQ(relay(DSI_Relay2[0]), -1);
  EXPECT_FALSE(modkit::available(DSI_AnalogOut[0]));
  EXPECT_EQ(relay(DSI_Relay2[1]), 0);
  EXPECT_EQ(modkit::number(DSI_AnalogOut[2]), 0);
  EXPECT_EQ(relay(DSI_Relay1[2]), -1);
  const auto added = engine_.calls("addImportPoint");
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].point, 5u);
  EXPECT_EQ(added[0].extra[0], 1);  // binary output
  EXPECT_EQ(added[2].port, 2);      // the instance
  EXPECT_EQ(added[2].extra[0], 0);  // analog output
  // Analog points once a second, control relays every cycle (this class
  // runs once a second at most).
  Call rate;
  ASSERT_EQ(rate.run(DSI1 + 2, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(rate.reply_u32(), 3u);

  // Power-up registers the online instances again.
  engine_.clear();
  DSI_PowerUp_Init();
  EXPECT_EQ(engine_.calls("addImportPoint").size(), 3u);

  Meter::offline(DSI1);
  ASSERT_EQ(engine_.calls("deleteImportPntsOwnedByModule").size(), 1u);
  // A module destroyed while online leaves the database too.
  Call destroy;
  ASSERT_EQ(destroy.run(DSI1 + 1, VYN_INT_DESTROY, 0), 1);
  const auto deleted = engine_.calls("deleteImportPntsOwnedByModule");
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[1].port, 1);

  Call none;
  none.run(DSI1, VYN_READ_INPUT_HANDLES);
  comtest::expect_exception(none, 4, "Not implemented");
}

TEST_F(Import, PointsOverlapOnlyWithinAnObjectGroup) {
  make(0, 3, "Analog Output");
  make(1, 3, "Binary Output");
  make(2, 3, "Binary Output");
  Meter::online(DSI1);
  Meter::online(DSI1 + 1);
  EXPECT_EQ(Meter::state(DSI1 + 2, 1), "One or more DNP points overlap with other DSI modules.");
  ASSERT_EQ(Meter::write_u32(DNP_POINT + 2, 4), 1);
  EXPECT_EQ(Meter::state(DSI1 + 2, 1), "");
  EXPECT_EQ(Meter::write_u32(DNP_POINT + 2, 16), 0);  // 0 to 15
}

// The master's commands on a binary output point, one after another: each
// row the command, the answer, and the relays and timers after it.
TEST_F(Import, CommandsOfABinaryOutputPoint) {
  make(0, 1, "Binary Output");
  make(1, 2, "Binary Output", "2 points per address");
  Meter::online(DSI1);
  Meter::online(DSI1 + 1);
  const struct {
    uint16_t instance;
    std::vector<int32_t> elements;
    const char* refusal;  // null: true
    int relay1, relay2;
    uint32_t timer1, timer2;  // periods (0 stopped)
    // clang-format off
  } steps[] = {
      {0, {0, 0}, nullptr, 1, -1, 0, 0},                  // latch on
      {0, {1, 0}, nullptr, 0, -1, 0, 0},                  // latch off
      {0, {2, 20}, nullptr, 1, -1, 20, 0},                // a 20 ms pulse
      {0, {1, 0}, nullptr, 0, -1, 0, 0},                  // latch off during it: timer stopped
      {0, {3, 19}, nullptr, 0, -1, 0, 0},                 // 19 ms: nothing, still true
      {0, {4, 250}, nullptr, 1, -1, 250, 0},              // one point per address: as code 2
      {0, {5, 100}, "Invalid Array", 1, -1, 250, 0},      // no such code
      {0, {0}, "Invalid Array", 1, -1, 250, 0},           // one element: not read past it
      {0, {}, "Invalid Array", 1, -1, 250, 0},
      {1, {4, 30}, nullptr, 0, 1, 0, 30},                 // the second relay
      {1, {2, 40}, nullptr, 1, 1, 40, 30},
      {1, {1, 0}, nullptr, 0, 1, 0, 30},
  };
  // clang-format on
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.instance << " " << (s.elements.empty() ? -1 : s.elements[0]));
    const auto [ok, text] = engine_.command(s.instance, s.elements);
    EXPECT_EQ(ok, s.refusal == nullptr ? 1 : 0);
    EXPECT_EQ(text, s.refusal == nullptr ? "" : s.refusal);
    EXPECT_EQ(relay(DSI_Relay1[s.instance]), s.relay1);
    EXPECT_EQ(relay(DSI_Relay2[s.instance]), s.relay2);
    EXPECT_EQ(DSI_Relay1_Timer_IDs[s.instance].period, s.timer1);
    EXPECT_EQ(DSI_Relay2_Timer_IDs[s.instance].period, s.timer2);
  }
  // 30036: the relay, or either relay with two points.
  EXPECT_EQ(engine_.read_import(0), (std::pair<int, int32_t>{1, 1}));
  EXPECT_EQ(engine_.read_import(1), (std::pair<int, int32_t>{1, 1}));
  // The pulse ends as the timer's expiry switches the relay off.
  KernelTimer& t2 = DSI_Relay2_Timer_IDs[1];
  t2.routine(t2.parameter);
  EXPECT_EQ(relay(DSI_Relay2[1]), 0);
  EXPECT_EQ(engine_.read_import(1), (std::pair<int, int32_t>{1, 0}));

  // Another argument type is no command.
  Call c;
  c.u32(0);
  c.run(DSI1, DSI_METHOD_COMMAND, 0);
  comtest::expect_exception(c, 3, "Invalid Array");
}

TEST_F(Import, AnAnalogOutputPoint) {
  make(0, 9, "Analog Output");
  Meter::online(DSI1);
  EXPECT_EQ(engine_.command(0, {-123456, 0}), (std::pair<int, std::string>{1, ""}));
  EXPECT_EQ(DSI_AnalogOut[0].type, ADT_INT32);
  EXPECT_EQ(modkit::number(DSI_AnalogOut[0]), -123456);
  EXPECT_EQ(engine_.read_import(0), (std::pair<int, int32_t>{1, -123456}));
  EXPECT_EQ(engine_.command(0, {7}).second, "Invalid Array");
}

}  // namespace
