// The Display, Display Options and Scroll modules through Map2, as a client
// sets them up, with one-second passes on a fixed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/dis.h"
#include "display/dop.h"
#include "display/scl.h"
#include "modules/ext.h"
#include "support/module_kit.h"
#include "support/panel.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using modkit::Meter;
using paneltest::take_messages;

// Handles given first to Meter::create, paired here with the module handle to make: 0xA9 with
// 0x1D00, 0xAB with 0x1E03 and 0x1E05, 0x91 with 0x1200 to 0x1202, 0x90 with 0x1180.
constexpr uint16_t kDisManager = 0xA9, kSclManager = 0xAB, kEpuManager = 0x91, kEbvManager = 0x90;
constexpr uint16_t kDis = 0x1D00;
constexpr uint16_t kScreenType = 31673, kScreenTitle = 20520;
constexpr uint16_t kV1 = 0x5800;

// Drains the pending messages and keeps those of one handle, in order. Messages of other handles
// are lost, so one batch cannot be searched for two modules.
std::vector<DispMessage> messages_of(uint16_t handle) {
  std::vector<DispMessage> out;
  for (const DispMessage& m : take_messages())
    if (m.handle == handle) out.push_back(m);
  return out;
}

TEST(DisplayModule, OnlineRefusalsTitlesAndMessages) {
  Meter meter;
  Meter::create(kDisManager, kDis);
  ASSERT_EQ(messages_of(kDis).size(), 1u);  // created: 0x4
  // One Parameter with no source linked.
  EXPECT_EQ(Meter::state(kDis, 1), "At Least One Source Input Must Be Linked");
  ASSERT_EQ(Meter::write_text(kScreenType, "Two Parameter"), 1);
  Meter::link(kDis, {0, 0, kV1, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(kDis, 1), "Invalid input connected for this screen");
  // Unlike One Parameter, this screen type goes online with no input linked.
  ASSERT_EQ(Meter::write_text(kScreenType, "Event Log"), 1);
  Meter::link(kDis, {0, 0, 0, 0, 0, 0, 0});
  // Titles: 25 characters, not 26.
  EXPECT_EQ(Meter::write_text(kScreenTitle, "1234567890123456789012345"), 1);
  Call title;
  title.text("12345678901234567890123456").run(kScreenTitle, VYN_WRITE_VALUE);
  expect_exception(title, 3, "Screen Title too long -- max 25 characters");
  // Creation and the setup steps may have left messages; they are dropped so that the count below
  // covers going online alone.
  take_messages();
  Meter::online(kDis);
  const std::vector<DispMessage> online = messages_of(kDis);
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(online[0].code, 18u);
  // Changes made offline are gathered until the module goes online and then sent as one message:
  // the type and the inputs were set more than once, yet the sum is a single 0x192.
  EXPECT_EQ(online[0].flags, 0x10u | 0x80u | 0x100u | 0x2u);  // type, title, inputs; online
  Call write;
  write.text("x").run(kScreenTitle, VYN_WRITE_VALUE);
  expect_exception(write, 3, "No Setup Changes in ONLINE State");
  Meter::offline(kDis);
  const std::vector<DispMessage> offline = messages_of(kDis);
  ASSERT_EQ(offline.size(), 1u);
  // The title write refused while online leaves no title bit (0x80) here.
  EXPECT_EQ(offline[0].flags, 0x1u);
  Call outputs;
  ASSERT_EQ(outputs.run(kDis, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{0x1100}));
}

TEST(DisplayModule, TwoShowPulsesInOneSecondGiveOneMessage) {
  Meter meter;
  Meter::create(kEpuManager, 0x1200);
  Meter::create(kEpuManager, 0x1201);
  Meter::create(kDisManager, kDis);
  ASSERT_EQ(Meter::write_text(kScreenType, "All Segments"), 1);
  Meter::link(kDis, {0, 0, 0, 0, 0x68AE, 0x68AF, 0});
  Meter::online(kDis);
  // One pass and a drain first, so that the online message is not counted with the pulses.
  meter.pass();
  take_messages();
  ASSERT_EQ(Meter::pulse(0x68AE), 1);
  ASSERT_EQ(Meter::pulse(0x68AF), 1);
  meter.pass();
  const std::vector<DispMessage> shown = messages_of(kDis);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].code, 18u);
  EXPECT_EQ(shown[0].flags, 0x8000u);
  // A further pass without a pulse posts nothing: the earlier pulses were used up by the pass
  // before.
  meter.pass();
  EXPECT_TRUE(messages_of(kDis).empty());
}

TEST(DisplayOptionsModule, ChangeBitsAndRefusals) {
  Meter meter;
  EXPECT_EQ(DOP_State[0], 1);  // online from factory initialisation
  Call contrast;
  contrast.text("7").run(31760, VYN_WRITE_VALUE);
  expect_exception(contrast, 3, "No Setup Changes in ONLINE State");
  take_messages();
  Meter::offline(DOP_HANDLE);
  ASSERT_EQ(Meter::write_text(31755, "DD/MM/YYYY"), 1);
  ASSERT_EQ(Meter::write_u32(30509, 3600), 1);
  Meter::online(DOP_HANDLE);
  std::vector<DispMessage> posted = messages_of(DOP_HANDLE);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].code, 19u);
  EXPECT_EQ(posted[0].flags, 0x1u);
  // 0x8042 is 0x2 for going online plus 0x8000 and 0x40 for the two settings written offline.
  EXPECT_EQ(posted[1].flags, 0x8042u);
  Meter::offline(DOP_HANDLE);
  ASSERT_EQ(Meter::write_text(36853, "System"), 1);
  Meter::online(DOP_HANDLE);
  posted = messages_of(DOP_HANDLE);
  ASSERT_EQ(posted.size(), 2u);
  // The write to 36853 adds no bit of its own, and the bits of the previous round are gone, so 0x2
  // stands alone.
  EXPECT_EQ(posted[1].flags, 0x2u);
  Call create;
  create.run(DOP_HANDLE, VYN_INT_CREATE, 0);
  expect_exception(create, 6, "Invalid request");
  Call inputs;
  inputs.run(DOP_HANDLE, VYN_READ_INPUT_HANDLES);
  expect_exception(inputs, 4, "Not implemented");
  Call period;
  ASSERT_EQ(period.run(DOP_HANDLE, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&period.a), 3u);
}

// Runs module 0x1E03, whose index 3 is added to the register bases and selects its row in the SCL
// arrays. With Scroll Delay 2 and Wraparound 3 the sequences are short enough to check pass by
// pass. The source modules are created and Enable is set true before the links are made, and the
// module goes online last.
class ScrollModule : public ::testing::Test {
 protected:
  static constexpr uint16_t kScl = 0x1E03;
  static constexpr uint16_t kUp = 0x68AE, kDown = 0x68AF, kFreeze = 0x68B0, kEnable = 0x608F;
  void SetUp() override {
    for (uint16_t m : {0x1200, 0x1201, 0x1202}) Meter::create(kEpuManager, m);
    Meter::create(kEbvManager, 0x1180);
    ASSERT_EQ(Meter::write_bool(kEnable, 1), 1);
    Meter::create(kSclManager, kScl);
    ASSERT_EQ(Meter::write_u32(30599 + 3, 2), 1);  // Scroll Delay
    ASSERT_EQ(Meter::write_u32(30609 + 3, 3), 1);  // Wraparound
    Meter::link(kScl, {kUp, kDown, kFreeze, kEnable});
    Meter::online(kScl);
  }
  // Trigger numbers start at 1, so 0 stands for an output that is not available.
  uint32_t last() const { return modkit::available(SCL_LastTrigger[3]) ? SCL_LastTrigger[3].v.u32 : 0; }
  // Last Trigger after each of n passes.
  std::vector<uint32_t> run(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      meter.pass();
      out.push_back(last());
    }
    return out;
  }
  // Built anew with the fixture for each test, before SetUp makes its static Meter calls.
  Meter meter;
};

TEST_F(ScrollModule, StepsEveryDelayPlusOnePasses) {
  // Delay 2 holds a trigger for three passes; after trigger 3, the Wraparound value, the tenth
  // pass returns to 1.
  EXPECT_EQ(run(10), (std::vector<uint32_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 1}));
  // Trigger 1 fired in passes 1 and 10, trigger 3 in pass 7; the array index is the trigger number
  // less one.
  EXPECT_EQ(modkit::count(SCL_Trigger[3][0]), 2);
  EXPECT_EQ(modkit::count(SCL_Trigger[3][2]), 1);
  Call name;
  // Twenty trigger registers per module: index 3, third trigger. The name counts modules from 1
  // but triggers from 0, hence SCL4 and Trigger 2.
  ASSERT_EQ(name.run(27661 + 20 * 3 + 2, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "SCL4 Trigger 2");
  Call outputs;
  ASSERT_EQ(outputs.run(kScl, VYN_READ_OUTPUT_HANDLES), 1);
  ASSERT_EQ(outputs.list().size(), 43u);
  EXPECT_EQ(outputs.list()[20], 28065 + 60 + 21);
  EXPECT_EQ(outputs.list()[40], 25214 + 3);
  EXPECT_EQ(outputs.list()[41], 18844 + 3);
}

TEST_F(ScrollModule, UpDownFreezeAndEnable) {
  run(1);
  ASSERT_EQ(last(), 1u);
  ASSERT_EQ(Meter::pulse(kUp), 1);  // at 1: back to Wraparound, frozen
  run(1);
  EXPECT_EQ(last(), 3u);
  EXPECT_EQ(SCL_FreezeState[3].v.u32, 1u);
  // Down from 3, the Wraparound value, goes round to 1.
  ASSERT_EQ(Meter::pulse(kDown), 1);
  run(1);
  EXPECT_EQ(last(), 1u);
  // The freeze holds the scroll only while the running flag of the last
  // automatic step is set, which the countdown clears a second after it:
  // the scroll steps on at its delay and Freeze State goes false again.
  const std::vector<uint32_t> after = run(4);
  // Just the last of the four passes is checked, which leaves open the pass in which the step
  // falls.
  EXPECT_EQ(after.back(), 2u);
  EXPECT_EQ(SCL_FreezeState[3].v.u32, 0u);
  // Enable false: both outputs not available; true again: Trigger 1.
  ASSERT_EQ(Meter::write_bool(kEnable, 0), 1);
  run(1);
  // Availability is tested directly because last() turns it into a plain 0.
  EXPECT_FALSE(modkit::available(SCL_LastTrigger[3]));
  EXPECT_FALSE(modkit::available(SCL_FreezeState[3]));
  ASSERT_EQ(Meter::write_bool(kEnable, 1), 1);
  run(1);
  // Last Trigger stood at 2 before the disable, so 1 shows a fresh start and not a resumed scroll.
  EXPECT_EQ(last(), 1u);
}

// Nothing is linked here, neither Enable nor the pulse inputs, and no setup is written; the first
// pass still gives trigger 1.
TEST(ScrollModuleDefaults, UnlinkedEnableKeepsItRunning) {
  Meter meter;
  Meter::create(kSclManager, 0x1E05);
  Meter::online(0x1E05);
  meter.pass();
  EXPECT_EQ(SCL_LastTrigger[5].v.u32, 1u);
  Call setups;
  setups.run(0x1E05, VYN_READ_SETUP_HANDLES);
  // Index 5 added to the bases: 30599 + 5 is Scroll Delay and 30609 + 5 is Wraparound.
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{30604, 30614, 30624}));
}

}  // namespace
