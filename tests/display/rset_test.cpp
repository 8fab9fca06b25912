// The master-reset task's request step, run directly: over fixture
// recorders for the clearing of one recorder, over the meter's own state
// (the default framework's recorders, the real event log) for a whole
// request.
#include "display/rset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ravo_interfaces.h"
#include "support/event_log.h"
#include "support/fixture_classes.h"
#include "support/panel.h"

namespace {

using comtest::event_text;
using modkit::Meter;
using paneltest::codes;
using paneltest::Panel;
using paneltest::take_messages;

bool logged(uint16_t cause, const char* text) {
  for (const EventRecord& e : comtest::logged_events())
    if (e.cause_handle == cause && event_text(e.effect_value) == text) return true;
  return false;
}

TEST(MasterReset, ClearingOneRecorder) {
  Meter meter;
  fixture::Map2Override map2;
  fixture::ModuleConfig config;
  config.sequenced = true;
  config.hooks.online_check = [](uint16_t i) -> const char* { return i == 1 ? "stays offline" : nullptr; };
  fixture::Module recorders(map2, config);
  ASSERT_EQ(recorders.create(0), 1);
  ASSERT_EQ(recorders.create(1), 1);
  ASSERT_EQ(Meter::write_u32(recorders.setup_handle(0, 0), 42), 1);
  Meter::online(recorders.handle(0));
  comtest::reset_event_log();

  // A recorder that is cleared: depth 0 and back, online again.
  EXPECT_EQ(RSET_ClearDataRecorders(recorders.handle(0), 0x0C04, recorders.setup_handle(0, 0)), 1);
  EXPECT_EQ(recorders.setup(0, 0).v.u32, 42u);
  EXPECT_TRUE(recorders.online(0));
  // One that does not exist counts as cleared.
  EXPECT_EQ(RSET_ClearDataRecorders(recorders.handle(2), 0x0C04, recorders.setup_handle(2, 0)), 1);
  for (const EventRecord& e : comtest::logged_events()) EXPECT_EQ(e.priority, 10);  // the depth writes only
  // One that cannot be put back online fails, with an event naming it.
  EXPECT_EQ(RSET_ClearDataRecorders(recorders.handle(1), 0x0C04, recorders.setup_handle(1, 0)), 0);
  EXPECT_TRUE(logged(recorders.handle(1), "Failed Clear Data Recorder"));
}

TEST(MasterReset, AWholeRequestEmptiesTheEventLog) {
  Panel p;
  // The default framework's recorders and their depths.
  std::vector<std::pair<uint16_t, uint32_t>> recorders;
  for (uint16_t module = 0x0800; module < 0x0832; ++module) {
    comtest::Call setups;
    if (setups.run(module, VYN_READ_SETUP_HANDLES) != 1) continue;
    comtest::Call depth;
    ASSERT_EQ(depth.run(setups.list().at(0), VYN_READ_VALUE), 1);
    recorders.emplace_back(module, depth.reply_u32());
  }
  ASSERT_EQ(recorders.size(), 38u);
  comtest::reset_event_log();
  EVR_writeEventWithCurrentTime(30, 0, 0x0C01, &AnyStr_ChangedSetup, 0x0C01, &AnyStr_Information);
  HOST_backupRequests.clear();
  RSET_HandleRequest(RSET_MASTER_RESET);
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{24}));
  EXPECT_EQ(rset_LastMasterResetStatus, 1u);
  EXPECT_EQ(VYNStoreResetMonitor.state.load(), 2u);
  EXPECT_EQ(HOST_backupRequests.count.load(), 1u);
  // Every recorder is back online with its depth; the event log was emptied
  // (the clears' setup events fill this second's 70, so the depth written
  // back is not logged either).
  for (const auto& [module, depth] : recorders) {
    comtest::Call state;
    ASSERT_EQ(state.run(module, VYN_READ_STATE), 1);
    EXPECT_EQ(state.reply_u32(), 1u) << std::hex << module;
    comtest::Call setups, value;
    setups.run(module, VYN_READ_SETUP_HANDLES);
    ASSERT_EQ(value.run(setups.list().at(0), VYN_READ_VALUE), 1);
    EXPECT_EQ(value.reply_u32(), depth) << std::hex << module;
  }
  EXPECT_FALSE(logged(0x0C01, "Information"));
  // A second on, the backup finishes: the completion.
  p.meter.pass();
  comtest::reset_event_log();
  VYNStoreResetMonitor.state.store(3);
  uint32_t status = 0;
  ASSERT_EQ(RSET_CheckMasterResetComplete(&status), 1);
  EXPECT_EQ(status, 1u);
  const std::vector<EventRecord> events = comtest::logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].effect_handle, RSET_EVENT_EFFECT);
  EXPECT_EQ(event_text(events[0].effect_value), "Master Reset Completed");
  EXPECT_EQ(events[0].priority, 30);
  EXPECT_EQ(RSET_CheckMasterResetComplete(&status), 0);
  RSET_HandleRequest(7);  // not a reset: nothing
  EXPECT_TRUE(take_messages().empty());
}

TEST(MasterReset, AnEventLogThatIsNotEmptiedLeavesTheResetNotCompleted) {
  Panel p;
  fixture::Map2Override map2;
  // The Event Log Controller refuses to go offline.
  map2.set_row(
      0x0B80 >> 7,
      [](uint16_t, uint16_t method, AnyData* a, uint16_t) {
        if (method == VYN_WRITE_STATE) AnyData_Set_ExtExcept(a, 3, 0, "refused");
        return method == VYN_WRITE_STATE ? 0 : 1;
      },
      1);
  comtest::reset_event_log();
  EVR_writeEventWithCurrentTime(30, 0, 0x0C01, &AnyStr_ChangedSetup, 0x0C01, &AnyStr_Information);
  RSET_HandleRequest(RSET_MASTER_RESET);
  take_messages();
  EXPECT_EQ(rset_LastMasterResetStatus, 0u);
  // The log was not emptied: the event from before the reset is still there.
  const std::vector<EventRecord> kept = comtest::logged_events();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(comtest::event_text(kept[0].effect_value), "Information");
  p.meter.pass();  // a second on: this second's 70 events went to the clears
  VYNStoreResetMonitor.state.store(3);
  uint32_t status = 1;
  ASSERT_EQ(RSET_CheckMasterResetComplete(&status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(logged(0x0C01, "Master Reset Not Completed"));
  VYNStoreResetMonitor.state.store(0);
}

TEST(MasterReset, InTestModeNothingIsCleared) {
  Panel p;
  Meter::write_bool(24731, 1);
  comtest::reset_event_log();
  EVR_writeEventWithCurrentTime(30, 0, 0x0C04, &AnyStr_ChangedSetup, 0x0C01, &AnyStr_Information);
  VYNStoreResetMonitor.state.store(0);
  RSET_HandleRequest(RSET_MASTER_RESET);
  take_messages();
  // Attributed to the newest event's cause.
  EXPECT_TRUE(logged(0x0C04, "Master Reset Not Completed"));
  EXPECT_EQ(comtest::logged_events().size(), 2u);
  EXPECT_EQ(VYNStoreResetMonitor.state.load(), 0u);
}

}  // namespace
