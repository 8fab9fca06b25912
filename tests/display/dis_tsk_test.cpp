// The display task in process: its actions on the panel's codes, the
// Display Options reads, the buttons and the viewer link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "display/btn_ravo.h"
#include "display/dis_dat.h"
#include "display/dispdrv.h"
#include "display/dop.h"
#include "display/rset.h"
#include "framework/factory_passwords.h"
#include "framework/output.h"
#include "framework/revlk.h"
#include "host/named_objects.h"
#include "host/ravo_interfaces.h"
#include "support/event_log.h"
#include "support/fixture_classes.h"
#include "support/panel.h"

namespace {

using comtest::Call;
using modkit::Meter;
using paneltest::codes;
using paneltest::Panel;
using paneltest::take_messages;

uint32_t count_of(uint16_t pulse_register) {
  Call c;
  EXPECT_EQ(c.run(pulse_register, VYN_READ_VALUE), 1);
  return AnyData_CastTo_UINT32(&c.a);
}

int boolean(uint16_t reg) {
  Call c;
  if (c.run(reg, VYN_READ_VALUE) != 1) return -1;
  return static_cast<int>(AnyData_CastTo_Boolean(&c.a));
}

// The Display Options module offline, one enumerated or numeric write, online
// again; the message 19 it posts is served.
void change_display_option(Panel& p, uint16_t reg, const char* text, uint32_t number = 0) {
  Meter::offline(DOP_HANDLE);
  if (text != nullptr)
    EXPECT_EQ(Meter::write_text(reg, text), 1);
  else
    EXPECT_EQ(Meter::write_u32(reg, number), 1);
  Meter::online(DOP_HANDLE);
  const std::vector<DispMessage> posted = take_messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].code, 19u);
  p.serve(posted[1]);
}

std::string unique_id(const char* what) { return std::string(what) + std::to_string(getpid()); }

TEST(DisplayTask, EnterTogglesTheDisplayAndUpDownFollowTheFreezeState) {
  Panel p;
  ASSERT_EQ(boolean(DIS_TSK_NORM_ALT), 1);
  p.serve(1);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_ALTERNATE);
  EXPECT_EQ(boolean(DIS_TSK_NORM_ALT), 0);
  p.serve(1);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);
  EXPECT_EQ(boolean(DIS_TSK_NORM_ALT), 1);
  // The normal Scroll module runs unfrozen: Up freezes it; once frozen, Up
  // and Down step it.
  ASSERT_EQ(boolean(DIS_TSK_FREEZE_NORMAL), 0);
  const uint32_t freeze = count_of(DIS_TSK_SCROLL_FREEZE), up = count_of(DIS_TSK_SCROLL_UP),
                 down = count_of(DIS_TSK_SCROLL_DOWN);
  p.serve(2);
  EXPECT_EQ(count_of(DIS_TSK_SCROLL_FREEZE), freeze + 1);
  p.meter.pass();
  ASSERT_EQ(boolean(DIS_TSK_FREEZE_NORMAL), 1);
  p.serve(2);
  p.serve(3);
  EXPECT_EQ(count_of(DIS_TSK_SCROLL_UP), up + 1);
  EXPECT_EQ(count_of(DIS_TSK_SCROLL_DOWN), down + 1);
  EXPECT_EQ(count_of(DIS_TSK_SCROLL_FREEZE), freeze + 1);
  // A write of 24732 elsewhere is followed at the next message, unwritten.
  Meter::write_bool(DIS_TSK_NORM_ALT, 0);
  p.serve(12);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_ALTERNATE);
}

TEST(DisplayTask, LongEnterEntersSetupModeUnlessProgrammingIsLocked) {
  Panel p;
  p.serve(7);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_SETUP);
  p.serve(1);  // Enter reaches the setup menu: no toggle; "RETURN" posts the exit
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_SETUP);
  EXPECT_EQ(boolean(DIS_TSK_NORM_ALT), 1);
  EXPECT_EQ(codes(take_messages()), std::vector<uint32_t>{14});
  p.serve(4);  // Enter held 1 s leaves it
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);
  p.serve(7);
  p.serve(14);  // the menu left
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_NORMAL);

  change_display_option(p, DIS_TSK_PROGRAMMING, "Disallowed");
  EXPECT_EQ(DIS_TSK_operation.programmingLocked, 1);
  p.serve(7);
  EXPECT_EQ(DIS_TSK_state.displayMode, DIS_MODE_ALTERNATE);
  EXPECT_EQ(boolean(DIS_TSK_NORM_ALT), 0);
  EXPECT_EQ(DIS_TSK_operation.ignoreUpdates, 1);
}

TEST(DisplayTask, DemandResetAndItsLockout) {
  Panel p;
  const uint32_t resets = count_of(DIS_TSK_PEAK_DEMAND_RESET);
  p.serve(10);
  EXPECT_EQ(count_of(DIS_TSK_PEAK_DEMAND_RESET), resets + 1);
  EXPECT_EQ(dis_tsk_demandResetLockoutTimeRemaining, 2160000);
  p.serve(10);  // locked meter, lockout pending: refused
  EXPECT_EQ(count_of(DIS_TSK_PEAK_DEMAND_RESET), resets + 1);
  // A change of the lockout timeout (flag 0x4000) clears the lockout.
  change_display_option(p, DIS_TSK_DEMAND_LOCKOUT_TIMEOUT, nullptr, 0);
  EXPECT_EQ(dis_tsk_demandResetLockoutTimeRemaining, 0);
  p.serve(10);
  EXPECT_EQ(count_of(DIS_TSK_PEAK_DEMAND_RESET), resets + 2);
  EXPECT_EQ(dis_tsk_demandResetLockoutTimeRemaining, 0);  // timeout 0: no lockout
}

TEST(DisplayTask, TestModeFollowsItsRegisterAndTheTimerEndsIt) {
  Panel p;
  Meter::write_bool(DIS_TSK_TEST_MODE, 1);
  p.serve(12);
  EXPECT_EQ(DIS_TSK_state.testMode, 1);
  EXPECT_EQ(DIS_TSK_GetTestMode(), 0);
  p.serve(1);  // no toggle in test mode
  EXPECT_EQ(boolean(DIS_TSK_NORM_ALT), 1);
  // The test-mode timer: a setup change in the period keeps test mode...
  Call count;
  ASSERT_EQ(count.run(HANDLE_FEATURE_MANAGER, 100), 1);
  DIS_TSK_operation.setupCount = AnyData_CastTo_UINT32(&count.a) - 1;
  p.serve(22);
  EXPECT_EQ(DIS_TSK_state.testMode, 1);
  // ...and a period without one ends it.
  p.serve(22);
  EXPECT_EQ(boolean(DIS_TSK_TEST_MODE), 0);
  p.serve(12);
  EXPECT_EQ(DIS_TSK_state.testMode, 0);
  // Codes 28 and 29 outside test mode only reach the router.
  p.serve(28);
  p.serve(29);
  EXPECT_EQ(DIS_TSK_operation.ignoreUpdates, 0);
}

TEST(DisplayTask, PasswordResetInTestModeAndThePanelsWritesUnderIt) {
  Panel p;
  Meter::write_bool(DIS_TSK_TEST_MODE, 1);
  p.serve(12);
  ASSERT_EQ(DIS_TSK_state.testMode, 1);
  ASSERT_EQ(REVLK_Get_Password_Security_Enable(), 0);
  p.serve(28);
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 1);
  EXPECT_EQ(REVLKJQ_GetUser0Password(), REVLK_factory_default_password(0));
  EXPECT_EQ(DIS_TSK_operation.ignoreUpdates, 1);
  // The panel's own writes go with the user-0 password (a write of the
  // front panel's without it is refused): the test-mode button leaves test
  // mode.
  Call bare;
  EXPECT_EQ(bare.boolean(0).run(DIS_TSK_TEST_MODE, VYN_WRITE_VALUE, REQUESTER_FRONT_PANEL), 0);
  p.serve(8);
  EXPECT_EQ(DIS_TSK_state.testMode, 0);
  EXPECT_EQ(boolean(DIS_TSK_TEST_MODE), 0);
  {
    FrameworkLock lock;
    REVLK_Set_Password_Security_Disabled();
  }
}

TEST(DisplayTask, ContrastIsStoredInTheDisplayOptionsOnRelease) {
  Panel p;
  p.serve(11);
  EXPECT_EQ(DIS_TSK_operation.contrastAdjust, 1);
  EXPECT_EQ(DIS_TSK_operation.ignoreUpdates, 1);
  DIS_TSK_operation.contrast = 8;  // as the contrast timer steps it
  p.serve(12);
  EXPECT_EQ(DIS_TSK_operation.contrastAdjust, 0);
  EXPECT_EQ(DIS_TSK_operation.ignoreUpdates, 0);
  Call contrast;
  ASSERT_EQ(contrast.run(DIS_TSK_CONTRAST, 30013), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&contrast.a), 8);
  EXPECT_EQ(DOP_State[0], 1);
  const std::vector<DispMessage> posted = take_messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].code, 19u);
  EXPECT_EQ(posted[1].flags, 0x800u | 0x2u);
}

TEST(DisplayTask, DisplayModuleMessagesWhileUpdatesAreIgnored) {
  Panel p;
  p.serve(17);  // a dialog: updates ignored
  ASSERT_EQ(DIS_TSK_operation.ignoreUpdates, 1);
  p.serve(DispMessage{18, 0x1D05, 0x8000});  // becomes 33: the screen without a draw
  EXPECT_EQ(DIS_DAT_CurrentScreen(), 5u);
  p.serve(14);
  p.serve(DispMessage{18, 0x1D07, 0x8000});
  p.serve(DispMessage{18, 0x1D02, 0x8000});
  EXPECT_EQ(DIS_DAT_CurrentScreen(), 2u);
}

TEST(DisplayTask, MasterResetCompletionIsReportedOnTheOneSecondTick) {
  Panel p;
  comtest::reset_event_log();
  rset_LastMasterResetStatus = 0;
  VYNStoreResetMonitor.state.store(3);
  p.serve(13);
  EXPECT_EQ(VYNStoreResetMonitor.state.load(), 0u);
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{26}));
  bool found = false;
  for (const EventRecord& e : comtest::logged_events())
    if (e.effect_handle == 26816 && comtest::event_text(e.effect_value) == "Master Reset Not Completed") found = true;
  EXPECT_TRUE(found);
  p.serve(13);  // nothing more
  EXPECT_TRUE(take_messages().empty());
}

TEST(DisplayTask, DisplayOptionsFallbacks) {
  Panel p;
  const auto read_all = [] {
    DIS_TSK_ReadDOPSetup(0xFFFFFFFF);
    const DisTskOperation& op = DIS_TSK_operation;
    return std::vector<int32_t>{DIS_TSK_state.setupRead, op.contrast,        op.backlightTimeout,
                                op.updateTimeIndex,      op.testModeTimeout, op.programmingLocked,
                                op.demandLockoutTimeout};
  };
  // The registers as the default framework sets them.
  EXPECT_EQ(read_all(), (std::vector<int32_t>{1, 5, 300, 0, 1800, 0, 2160000}));
  // Without the enumerated and bounded numeric classes every read falls
  // back.
  fixture::Map2Override map2;
  map2.set_row(DIS_TSK_CONTRAST / 2048 + 84, nullptr, 0);
  map2.set_row(DIS_TSK_TEST_MODE_TIMEOUT / 2048 + 84, nullptr, 0);
  EXPECT_EQ(read_all(), (std::vector<int32_t>{0, 5, 120, 2, 1800000, 1, 2160000}));
}

TEST(Buttons, EnterHeldThreeAndAHalfSeconds) {
  take_messages();
  BTN_RAVO_reset();
  HOST_set_fixed_time(1000);
  BTN_RAVO_handle(BTN_ENTER_EVENT);
  for (uint32_t t = 1001; t <= 1003; ++t) {
    HOST_set_fixed_time(t);
    BTN_RAVO_handle(BTN_TIMEOUT);
  }
  HOST_set_fixed_time(1004);
  BTN_RAVO_handle(BTN_RELEASE_EVENT);
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{1, 4, 7, 12}));
  // Idle: 12 at each time-out; a press of Up and a missed second give only
  // the press.
  BTN_RAVO_handle(BTN_TIMEOUT);
  BTN_RAVO_handle(BTN_UP_EVENT);
  HOST_set_fixed_time(1006);
  BTN_RAVO_handle(BTN_TIMEOUT);
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{12, 2}));
  HOST_set_fixed_time(1010);
  BTN_RAVO_handle(BTN_DEMAND_EVENT);
  HOST_set_fixed_time(1013);
  BTN_RAVO_handle(BTN_TIMEOUT);
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{17, 10}));
  BTN_RAVO_reset();
  HOST_clear_fixed_time();
}

TEST(Buttons, EventsAreTakenInTheOrderSentAndRepeatedSignalsCollapse) {
  const std::string id = unique_id("btn");
  ASSERT_EQ(BTN_RAVO_createEvents(id.c_str()), 1);
  std::array<NamedEvent, BTN_EVENTS> viewer;
  for (int i = 0; i < BTN_EVENTS; ++i)
    ASSERT_EQ(viewer[i].open_existing(BTN_RAVO_eventName(i, id.c_str())), NamedResult::Ok);
  struct stat st {};
  ASSERT_EQ(stat(HOST_semaphore_path(BTN_RAVO_eventName(0, id.c_str())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::atomic<bool> stop{false};
  EXPECT_EQ(BTN_RAVO_waitAny(0, stop), BTN_TIMEOUT);
  // Demand pressed (three signals), released, and Up pressed at once, all
  // before the button thread looks: taken in that order, not by index.
  for (int k = 0; k < 3; ++k) viewer[BTN_DEMAND_EVENT].signal();
  ASSERT_TRUE(BTN_RAVO_waitMarked(1u << BTN_DEMAND_EVENT, 5000));
  viewer[BTN_RELEASE_EVENT].signal();
  ASSERT_TRUE(BTN_RAVO_waitMarked(1u << BTN_RELEASE_EVENT, 5000));
  viewer[BTN_UP_EVENT].signal();
  ASSERT_TRUE(BTN_RAVO_waitMarked(1u << BTN_UP_EVENT, 5000));
  take_messages();
  BTN_RAVO_reset();
  std::vector<int> taken;
  for (int k = 0; k < 3; ++k) {
    taken.push_back(BTN_RAVO_waitAny(1000, stop));
    BTN_RAVO_handle(taken.back());
  }
  EXPECT_EQ(taken, (std::vector<int>{BTN_DEMAND_EVENT, BTN_RELEASE_EVENT, BTN_UP_EVENT}));
  EXPECT_EQ(BTN_RAVO_waitAny(50, stop), BTN_TIMEOUT);
  // The panel sees Demand's press, the release and Up's press; Up is held.
  EXPECT_EQ(codes(take_messages()), (std::vector<uint32_t>{17, 12, 2}));
  EXPECT_EQ(BTN_RAVO_held(), BTN_UP);
  BTN_RAVO_reset();
  BTN_RAVO_destroySharedMem();
  EXPECT_NE(viewer[0].open_existing(BTN_RAVO_eventName(0, id.c_str())), NamedResult::Ok);
  // Without its events the wait waits out its time: the thread never spins.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BTN_RAVO_waitAny(120, stop), BTN_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

TEST(ViewerLink, BlockZeroUntilTheSplashAndOwnerOnly) {
  const std::string id = unique_id("link");
  const std::string name = DISPDRV_RAVO_sharedMemoryName(id.c_str());
  EXPECT_EQ(DISPDRV_RAVO_sharedMemoryName("7"), "/VYNTulmOM_sharedMemory7");
  DISPDRV_RAVO_createSharedMem(id.c_str());
  ASSERT_EQ(DISPDRV_RAVO_isSharedMemOpen(), 1);
  NamedSharedMemory viewer;
  ASSERT_EQ(viewer.open_existing(name, DISP_SHARED_MEMORY_BYTES, false), NamedResult::Ok);
  struct stat st {};
  ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2017);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto nonzero = [&] {
    int n = 0;
    for (std::size_t i = 0; i < DISP_SHARED_MEMORY_BYTES; ++i) n += viewer.data()[i] != 0;
    return n;
  };
  EXPECT_EQ(nonzero(), 0);
  DISPDRV_showSplashScreen("Initializing        ");
  EXPECT_GT(nonzero(), 0);
  EXPECT_EQ(viewer.data()[DISP_LED1_OFFSET], 0);
  DISPDRV_RAVO_turnOnLed(2);
  DISPDRV_RAVO_writeToSharedMem();
  EXPECT_EQ(viewer.data()[DISP_LED2_OFFSET], 1);
  DISPDRV_RAVO_turnOffLed(2);
  DISPDRV_RAVO_destroySharedMem();
  EXPECT_EQ(nonzero(), 0);
  EXPECT_NE(stat(("/dev/shm" + name).c_str(), &st), 0);
  DISPDRV_RAVO_writeToSharedMem();  // no block: skipped

  // A block of that name open to others is not used.
  NamedSharedMemory foreign;
  ASSERT_EQ(foreign.create(name, 16), NamedResult::Ok);
  ASSERT_EQ(chmod(("/dev/shm" + name).c_str(), 0644), 0);
  DISPDRV_RAVO_createSharedMem(id.c_str());
  EXPECT_EQ(DISPDRV_RAVO_isSharedMemOpen(), 0);
  foreign.unlink();
}

TEST(ViewerLink, TheLedsFollowPortsOneAndTwo) {
  t_on_Digital_out_x(1);
  t_on_Digital_out_x(5);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 0);
  DIS_TSK_setDisplayTestModeState(1);
  t_off_Digital_out_x(1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  DIS_TSK_setDisplayTestModeState(0);
  t_off_Digital_out_x(1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);
}

}  // namespace

namespace {

TEST(DisplayTest, FillsPatternsAndLedsOnlyWhileEnabled) {
  EXPECT_EQ(DIS_TSK_displayTest(0, 2, 4, nullptr), 0);  // not enabled: refused
  ASSERT_EQ(DIS_TSK_displayTest(0, 1, 1, nullptr), 1);
  EXPECT_EQ(DIS_TSK_getDisplayTestModeState(), 1);
  ASSERT_EQ(DIS_TSK_displayTest(0, 2, 4, nullptr), 1);
  EXPECT_EQ(DISPDRVscreen.data[0], 0xFF);
  EXPECT_EQ(DISPDRVscreen.data[2014], 0xFF);
  ASSERT_EQ(DIS_TSK_displayTest(0, 3, 5, nullptr), 1);  // CHECKER1
  EXPECT_EQ(DISPDRVscreen.data[0], 0xAA);
  EXPECT_EQ(DISPDRVscreen.data[1], 0xAA);
  EXPECT_EQ(DISPDRVscreen.data[DISP_BYTES_PER_ROW], 0x55);
  ASSERT_EQ(DIS_TSK_displayTest(0, 3, 16, nullptr), 1);  // INVCHECKER32: 4 bytes, 32 rows
  EXPECT_EQ(DISPDRVscreen.data[0], 0x00);
  EXPECT_EQ(DISPDRVscreen.data[4], 0xFF);
  EXPECT_EQ(DISPDRVscreen.data[32 * DISP_BYTES_PER_ROW], 0xFF);
  ASSERT_EQ(DIS_TSK_displayTest(0, 7, 1, nullptr), 1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 1);
  // While the test runs a message only prints.
  const DisTskState before = DIS_TSK_state;
  DIS_TSK_HandleMessage(DispMessage{1, 0, 0});
  EXPECT_EQ(DIS_TSK_state.displayMode, before.displayMode);
  ASSERT_EQ(DIS_TSK_displayTest(0, 1, 2, nullptr), 1);
  EXPECT_EQ(DIS_TSK_getDisplayTestModeState(), 0);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 0);
}

}  // namespace
