// The display task's message handling (see dis_tsk.h).
#include "display/dis_tsk.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "display/dis_con.h"
#include "display/dis_dat.h"
#include "display/dis_dlg.h"
#include "display/dispdrv.h"
#include "display/font.h"
#include "display/panel_access.h"
#include "display/rset.h"
#include "framework/anydata.h"
#include "framework/authlog.h"
#include "framework/common.h"
#include "framework/dia_shared.h"
#include "framework/factory_passwords.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "storage/filesys_status.h"

// Serves the display's message queue: DIS_TSK_HandleMessage synchronises state with the external
// registers, lets act perform the task's own action, then routes the possibly rewritten code to
// the setup menu or the data screens according to displayMode. Buttons, module changes and some
// timer callbacks arrive as posted codes, while other callbacks change the shared DIS_TSK_state
// and DIS_TSK_operation directly. DIS_TSK_start must prepare the driver, settings and counters
// before messages are served. A separate display test, driven through DIS_TSK_displayTest, takes
// over the panel and suspends normal message handling while it is enabled.
DisTskState DIS_TSK_state{0, DIS_MODE_NORMAL, 0};
DisTskOperation DIS_TSK_operation{};
int32_t dis_tsk_demandResetLockoutTimeRemaining = 0;
int32_t testModeTimeRemaining = 0;
// While this is 0 there is no baseline for the master reset count, so the next poll adopts the
// current count without announcing a reset.
int32_t resetCountRead = 0;
// Length of the next hold on screen updates, in timer units. Set it before calling
// DIS_TSK_IgnoreUpdates, which reads it; DIS_TSK_IgnoreOneSec puts it back to 5000 on expiry.
uint32_t ignorePeriod = 8000;

// Throughout this code a timer is started by writing a period to it and stopped by writing 0.
KernelTimer DIS_TSK_IgnoreOneSecVar{DIS_TSK_IgnoreOneSec, nullptr, 0};
KernelTimer DIS_TSK_altTimeoutVar{DIS_TSK_AltTimeout, nullptr, 0};
KernelTimer DIS_TSK_testModeExitVar{DIS_TSK_TestModeExit, nullptr, 0};
KernelTimer DIS_TSK_contrastVar{DIS_TSK_Contrast, nullptr, 0};
KernelTimer bcklight_timer{[](void*) { displayBcklight_off(); }, nullptr, 0};
KernelTimer DIS_TSK_demandResetTimerVar{DIS_TSK_demandResetTimerExpiry, nullptr, 0};

namespace {

constexpr uint32_t altTimeout = 300000;
constexpr uint32_t contrastPeriod = 1000;
constexpr uint32_t kDemandResetTick = 1000;
constexpr uint32_t kSetupCountMethod = 100;
constexpr uint16_t kEnumReadNumber = 30013;
constexpr uint16_t kEnumWriteNumber = 30014;
// Applies to code 18 messages. The same bit in a code 19 message selects the test mode timeout in
// DIS_TSK_ReadDOPSetup, so the two flag sets must not be mixed.
constexpr uint32_t kFlagShow = 0x8000;

std::atomic<int> dis_tsk_displayTestMode{0};
// Codes 39 and 40 clear and set this permission; displayBcklight_on does nothing unless it is 1.
int display_bckLightThermalStatusOk = 1;
uint32_t testModePeriod = 1800000;
uint32_t backlightPeriod = 120000;

int set_online(uint16_t module, uint32_t on) {
  PanelCall c;
  AnyData_Set_Boolean_Point(&c.a, on);
  return c.run(module, VYN_WRITE_STATE);
}

// The Feature Manager's aggregate setup count; 0 when it cannot be read.
uint32_t read_setup_count() {
  PanelCall c;
  if (!c.run(HANDLE_FEATURE_MANAGER, kSetupCountMethod)) return 0;
  return AnyData_CastTo_UINT32(&c.a);
}

// Leaves *out untouched on failure, so a caller must check the result before using the value.
bool read_u32(uint16_t handle, uint16_t method, uint32_t* out) {
  PanelCall c;
  if (!c.run(handle, method)) return false;
  *out = AnyData_CastTo_UINT32(&c.a);
  return true;
}

void dialog(uint32_t code, const char* text = nullptr) { DIS_DLG_HandleDialogEvent(code, text); }

void post(const DispMessage& m, int ring_flag) { DISPMSG_RAVO_addToQueue(&m, ring_flag); }

// The message only printed while the display test runs.
void print_button(uint32_t code) {
  const char* text = nullptr;
  switch (code) {
    case 1: text = "ENTER BUTTON PRESSED\n"; break;
    case 2: text = "UP ARROW BUTTON PRESSED\n"; break;
    case 3: text = "DOWN ARROW BUTTON PRESSED\n"; break;
    case 8: text = "TEST MODE BUTTON PRESSED\n"; break;
    case 12: text = "BUTTON RELEASED\n"; break;
    case 17: text = "DEMAND BUTTON PRESSED\n"; break;
    case 27: text = "RESET BUTTON PRESSED\n"; break;
    default: return;
  }
  varg_debugp(static_cast<uint32_t>(TERM_getTerminalPort()), "%s", text);
}

// Code 12 while the contrast is being adjusted: the contrast goes into the
// Display Options module, offline around the write.
void store_contrast() {
  DIS_TSK_operation.ignoreUpdates = 0;
  cjtmwrite(&DIS_TSK_contrastVar, 0);
  {
    // The password object lives until the end of this block, covering the offline, write and
    // online steps, and is gone before the screen is redrawn.
    PanelPassword password;
    // If the module cannot be taken offline nothing is stored, but the adjustment still ends and
    // the panel keeps the chosen contrast in DIS_TSK_operation.
    if (set_online(DIS_TSK_DOP_MODULE, 0)) {
      PanelCall c;
      AnyData_Set_UINT16_POINT(&c.a, static_cast<uint16_t>(DIS_TSK_operation.contrast));
      c.run(DIS_TSK_CONTRAST, kEnumWriteNumber);
      set_online(DIS_TSK_DOP_MODULE, 1);
    }
  }
  DIS_TSK_operation.contrastAdjust = 0;
  DIS_TSK_operation.updateCountdown = 0;
  // Handed over directly rather than queued, so code 20 is handled before the code 12 message that
  // led here is routed.
  DIS_DAT_HandleEvent(DispMessage{20, 0, 0});
}

// The lockout refuses a reset only while the hardware lock state is nonzero. The pulse comes
// before the lockout is armed, so a failed reset posts code 26 and does not cost the user a
// waiting period.
void demand_reset() {
  if (dis_tsk_demandResetLockoutTimeRemaining != 0 && REVLK_Get_Hardware_Lock_State() != 0) {
    DIS_TSK_IgnoreUpdates();
    dialog(15);
    return;
  }
  if (!DIS_TSK_PulseEPUModule(DIS_TSK_PEAK_DEMAND_RESET)) {
    Send_To_Display(26);
    return;
  }
  if (DIS_TSK_operation.demandLockoutTimeout != 0) {
    // Counted down by one per 1000-unit timer tick: a timeout of 60 blocks further resets for 60
    // ticks.
    dis_tsk_demandResetLockoutTimeRemaining = DIS_TSK_operation.demandLockoutTimeout;
    cjtmwrite(&DIS_TSK_demandResetTimerVar, kDemandResetTick);
  }
  DIS_TSK_IgnoreUpdates();
  dialog(16);
}

// Only requests the reset. Completion is noticed later by one_second_tick, which posts the result
// as code 35, 38 or 26.
void master_reset() {
  if (!DIS_TSK_PulseEPUModule(DIS_TSK_MASTER_RESET)) {
    Send_To_Display(26);
    return;
  }
  if (REVLK_Get_Hardware_Lock_State() == 0) {
    ignorePeriod = 10000;
    DIS_TSK_IgnoreUpdates();
    dialog(36);
  }
}

// Thins out the periodic refresh by turning surplus ticks into code 0. With updateTimeIndex 2, one
// tick passes and reloads the countdown, the next two are suppressed, and the fourth passes again.
void one_second_tick(DispMessage& m) {
  DisTskOperation& op = DIS_TSK_operation;
  if (op.ignoreUpdates != 0) {
    // Zeroing the countdown lets the first tick after the hold through at once.
    op.updateCountdown = 0;
    m.code = 0;
  } else if (op.updateCountdown != 0) {
    m.code = 0;
    op.updateCountdown -= 1;
  } else {
    op.updateCountdown = op.updateTimeIndex;
  }
  DISPDRVsetLcdContrast(op.contrast);
  if (testModeTimeRemaining != 0) testModeTimeRemaining -= 1;
  uint32_t status = 0;
  if (RSET_CheckMasterResetComplete(&status)) {
    // Results are posted, not shown here, so that they pass through act and get its dialog and
    // hold time.
    if (status != 0)
      Send_To_Display(35);
    else
      Send_To_Display(REVLK_Get_Hardware_Lock_Enable() != 0 ? 38 : 26);
  }
}

// During a hold or in setup the show request is dropped but the other flags must still reach the
// data screens. Flags 0x8000 become 0 and the code turns into 33; flags 0x8004 become 4 and stay
// code 18.
void display_module_change(DispMessage& m) {
  if (DIS_TSK_operation.ignoreUpdates != 0 || DIS_TSK_state.displayMode == DIS_MODE_SETUP) {
    m.flags &= ~kFlagShow;
    if (m.flags == 0)
      m.code = 33;
    else if (DIS_TSK_state.displayMode == DIS_MODE_SETUP)
      DIS_DAT_HandleEvent(m);
  } else if ((m.flags & kFlagShow) != 0) {
    // Refilling the countdown keeps the next periodic refresh from following straight after this
    // change.
    DIS_TSK_operation.updateCountdown = DIS_TSK_operation.updateTimeIndex;
  }
}

// Test mode is left only if the setup count did not move during the whole period. If it went from
// 12 to 13, 13 becomes the new reference and another full period starts. testMode itself is not
// changed here; DIS_TSK_PollExtBoolean keeps it in step with the hardware lock.
void test_mode_timer(DispMessage& m) {
  const uint32_t count = read_setup_count();
  if (count == DIS_TSK_operation.setupCount) {
    cjtmwrite(&DIS_TSK_testModeExitVar, 0);
    DIS_TSK_state.displayMode = DIS_MODE_NORMAL;
    DIS_TSK_WriteExtBoolean(DIS_TSK_TEST_MODE, 0);
    DIS_TSK_WriteExtBoolean(DIS_TSK_NORM_ALT, 1);
  } else {
    DIS_TSK_operation.setupCount = count;
    cjtmwrite(&DIS_TSK_testModeExitVar, testModePeriod);
    testModeTimeRemaining = DIS_TSK_operation.testModeTimeout;
  }
  m.code = 0;
}

// Step 2 of serving a message: the task's own action; it may change the
// code that is routed.
void act(DispMessage& m) {
  DisTskState& st = DIS_TSK_state;
  DisTskOperation& op = DIS_TSK_operation;
  switch (m.code) {
    case 1:
      DIS_TSK_ResetTimeout();
      // In setup the keys belong to the menu: only the timeouts are refreshed here, and the code
      // is then routed to DIS_CON_HandleEvent.
      if (st.displayMode != DIS_MODE_SETUP) DIS_TSK_ToggleAltNorm(1);
      break;
    case 2:
    case 3:
      DIS_TSK_ResetTimeout();
      if (st.displayMode != DIS_MODE_SETUP) DIS_TSK_SendScrollMessage(m.code == 2 ? 1 : 0);
      break;
    case 4:
      // Enter held 1 s leaves setup mode as the menu's own exit does: the
      // leave-setup hook runs here too.
      if (st.displayMode == DIS_MODE_SETUP) {
        st.displayMode = DIS_MODE_NORMAL;
        DIS_CON_LeaveSetup();
      }
      break;
    case 7:
      if (op.programmingLocked != 0) {
        dialog(31);
        DIS_TSK_IgnoreUpdates();
        DIS_TSK_ToggleAltNorm(1);
      } else {
        // Routing happens after act, so this same code 7 already goes to the setup menu.
        st.displayMode = DIS_MODE_SETUP;
        // The alternate timer must stop, because its callback would switch displayMode back to
        // normal and drop the user out of setup.
        cjtmwrite(&DIS_TSK_altTimeoutVar, 0);
      }
      break;
    case 8:
      DIS_TSK_ResetTimeout();
      DIS_TSK_ToggleTestMode(1);
      break;
    case 9: master_reset(); break;
    case 10: demand_reset(); break;
    case 11: {
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<int>(op.contrast));
      dialog(11, text);
      // Set directly instead of through DIS_TSK_IgnoreUpdates, so no expiry is started for this
      // hold; store_contrast ends it. Until then DIS_TSK_Contrast and this case restart each
      // other, stepping the contrast once per period.
      op.ignoreUpdates = 1;
      op.contrastAdjust = 1;
      cjtmwrite(&DIS_TSK_contrastVar, contrastPeriod);
      break;
    }
    case 12:
      // Code 12 reports the release of a button, so contrastAdjust tells whether an adjustment is
      // there to be stored.
      if (op.contrastAdjust != 0) store_contrast();
      break;
    case 13: one_second_tick(m); break;
    case 14:
      st.displayMode = DIS_MODE_NORMAL;
      DIS_TSK_WriteExtBoolean(DIS_TSK_NORM_ALT, 1);
      DIS_CON_LeaveSetup();
      break;
    case 17:
    case 26:
    case 27:
      DIS_TSK_ResetTimeout();
      DIS_TSK_IgnoreUpdates();
      dialog(m.code);
      break;
    case 18: display_module_change(m); break;
    case 19:
      DIS_TSK_ReadDOPSetup(m.flags);
      // A changed lockout timeout cancels the running lockout; the new length applies from the
      // next demand reset.
      if ((m.flags & 0x4000) != 0) DIS_TSK_clearDemandResetLockout();
      DIS_DAT_HandleDOPChange(m);
      break;
    case 22: test_mode_timer(m); break;
    case 24:
    case 37:
      DIS_TSK_ResetTimeout();
      // With a period of 0 the ignore timer is not running, so these dialogs are not ended by a
      // timeout.
      ignorePeriod = 0;
      DIS_TSK_IgnoreUpdates();
      dialog(m.code);
      break;
    case 28:
      if (st.testMode != 0) {
        REVLKJQ_SetUser0Password(REVLK_factory_default_password(0));
        DIS_TSK_IgnoreUpdates();
        dialog(28);
      }
      break;
    case 29:
      if (st.testMode != 0) {
        DIS_TSK_IgnoreUpdates();
        dialog(29);
      }
      break;
    case 34:
      DIS_DAT_DrawPatentScreen(0);
      cjtmwrite(&DIS_TSK_IgnoreOneSecVar, ignorePeriod);
      break;
    case 35:
    case 38:
      // Must precede DIS_TSK_IgnoreUpdates, which starts the timer with the value it finds.
      ignorePeriod = 10000;
      DIS_TSK_IgnoreUpdates();
      dialog(m.code);
      break;
    case 39:
      display_setBacklightStatus(0);
      displayBcklight_off();
      break;
    case 40:
      // The permission has to be granted first, since displayBcklight_on returns early without it.
      display_setBacklightStatus(1);
      displayBcklight_on();
      break;
    default: break;
  }
}

}  // namespace

void Send_To_Display(uint32_t code) { post(DispMessage{code, 0, 0}, code == 13 ? 3 : 0); }

// A change in the Display Options module travels as code 19, which makes act read the settings
// again; a change in another module travels as code 18.
void sendDisplayMessage(uint16_t handle, uint32_t flags) {
  if (handle == DIS_TSK_DOP_MODULE)
    post(DispMessage{19, handle, flags}, 2);
  else
    post(DispMessage{18, handle, flags}, (flags & kFlagShow) != 0 ? 1 : 2);
}

void DIS_TSK_clearDemandResetLockout() {
  dis_tsk_demandResetLockoutTimeRemaining = 0;
  cjtmwrite(&DIS_TSK_demandResetTimerVar, 0);
}

void DIS_TSK_factoryInit() { DIS_TSK_clearDemandResetLockout(); }

void DIS_TSK_start() {
  DISPDRVinit();
  DISPDRVon();
  DIS_TSK_state.testMode = 0;
  DIS_TSK_state.displayMode = DIS_MODE_NORMAL;
  // The driver must already be up, because reading the settings also applies contrast and
  // backlight. All bits set reads every group.
  DIS_TSK_ReadDOPSetup(0xFFFFFFFF);
  DIS_TSK_operation.contrastAdjust = 0;
  DIS_TSK_operation.updateCountdown = 0;
  DIS_TSK_operation.setupCount = 0;
  DIS_DAT_Init();
  // If this read fails, the flag stays 0 and a later poll takes the baseline instead.
  resetCountRead = DIS_TSK_ReadPulseCount(DIS_TSK_MASTER_RESET_COUNT, &DIS_TSK_operation.masterResetCount);
  DIS_TSK_PollExtBoolean();
  // The display starts in normal mode whatever the register held; an unreadable register (-1) is
  // written as well.
  if (DIS_TSK_ReadExtBoolean(DIS_TSK_NORM_ALT) != 1) DIS_TSK_WriteExtBoolean(DIS_TSK_NORM_ALT, 1);
  // Resumes a lockout that still has time left.
  if (dis_tsk_demandResetLockoutTimeRemaining != 0) cjtmwrite(&DIS_TSK_demandResetTimerVar, kDemandResetTick);
  DIS_TSK_operation.ignoreUpdates = 0;
  ignorePeriod = 5000;
  // The hold flag is clear, but the timer still runs so that its expiry posts the first code 20
  // once the store state permits.
  cjtmwrite(&DIS_TSK_IgnoreOneSecVar, 5000);
  FILESYS_setFilesysOnlineStatus(1);
}

// Works on its own copy of the message, so a code rewritten by act affects only this pass. While
// the display test runs, messages are at most printed, with no polling and no action.
void DIS_TSK_HandleMessage(DispMessage m) {
  if (dis_tsk_displayTestMode.load() == 1) {
    print_button(m.code);
    return;
  }
  DIS_TSK_PollExtBoolean();
  // Retries the whole setup with each message until every read has succeeded.
  if (DIS_TSK_state.setupRead == 0) DIS_TSK_ReadDOPSetup(0xFFFFFFFF);
  act(m);
  // Judged after act, so a mode change applies to the message that caused it. Code 33 goes to the
  // data screens even in setup.
  if (DIS_TSK_state.displayMode != DIS_MODE_SETUP || m.code == 33)
    DIS_DAT_HandleEvent(m);
  else
    DIS_CON_HandleEvent(m.code);
}

// Zero is reserved for test mode, so the display modes are reported shifted up by one.
int DIS_TSK_GetTestMode() { return DIS_TSK_state.testMode != 0 ? 0 : DIS_TSK_state.displayMode + 1; }
int DIS_TSK_getDisplayTestModeState() { return dis_tsk_displayTestMode.load(); }
void DIS_TSK_setDisplayTestModeState(int on) { dis_tsk_displayTestMode.store(on); }
void DIS_TSK_ForceUpdateOfMasterResetCount() { resetCountRead = 0; }

// Makes up for a change message that could not be delivered: a lost code 19 forces a full settings
// read on the next message, a lost code 18 reloads the module concerned.
void DIS_TSK_HandleMessageFailure(uint32_t code, uint16_t handle) {
  if (code == 19) {
    DIS_TSK_state.setupRead = 0;
    DIS_DAT_ReloadDOP();
  } else if (code == 18) {
    DIS_DAT_ReloadDIS(handle);
  }
}

int DIS_TSK_WriteExtBoolean(uint16_t handle, uint32_t value) {
  // The register's write tells its module itself (the value-written
  // notification), so nothing more is sent.
  PanelPassword password;
  PanelCall c;
  AnyData_Set_Boolean_Point(&c.a, value);
  return c.run(handle, VYN_WRITE_VALUE);
}

// No value is set before the call, because the write itself is the trigger.
int DIS_TSK_PulseEPUModule(uint16_t handle) {
  PanelPassword password;
  PanelCall c;
  return c.run(handle, VYN_WRITE_VALUE);
}

// Returns -1 for a failed read, so callers can tell it from a register that holds 0.
int DIS_TSK_ReadExtBoolean(uint16_t handle) {
  PanelCall c;
  if (!c.run(handle, VYN_READ_VALUE)) return -1;
  return AnyData_CastTo_Boolean(&c.a) != 0 ? 1 : 0;
}

int DIS_TSK_ReadPulseCount(uint16_t handle, uint32_t* out) { return read_u32(handle, VYN_READ_VALUE, out) ? 1 : 0; }

// Has no effect in test mode. Any mode other than normal, setup included, returns to normal. The
// register holds 1 for normal and 0 for alternate; pass write as 0 when the change came from the
// register itself.
void DIS_TSK_ToggleAltNorm(int write) {
  if (DIS_TSK_state.testMode != 0) return;
  uint32_t value = 0;
  if (DIS_TSK_state.displayMode != DIS_MODE_NORMAL) {
    DIS_TSK_state.displayMode = DIS_MODE_NORMAL;
    cjtmwrite(&DIS_TSK_altTimeoutVar, 0);
    value = 1;
  } else {
    DIS_TSK_state.displayMode = DIS_MODE_ALTERNATE;
    cjtmwrite(&DIS_TSK_altTimeoutVar, altTimeout);
  }
  if (write != 0) DIS_TSK_WriteExtBoolean(DIS_TSK_NORM_ALT, value);
}

void DIS_TSK_ToggleTestMode(int write) {
  DIS_TSK_state.testMode = DIS_TSK_state.testMode != 0 ? 0 : 1;
  if (DIS_TSK_state.testMode != 0) {
    cjtmwrite(&DIS_TSK_testModeExitVar, testModePeriod);
    testModeTimeRemaining = DIS_TSK_operation.testModeTimeout;
    cjtmwrite(&DIS_TSK_altTimeoutVar, 0);
    if (write != 0) DIS_TSK_WriteExtBoolean(DIS_TSK_TEST_MODE, 1);
    // Reference for test_mode_timer, which extends test mode as long as this count keeps changing.
    DIS_TSK_operation.setupCount = read_setup_count();
  } else {
    cjtmwrite(&DIS_TSK_testModeExitVar, 0);
    DIS_TSK_state.displayMode = DIS_MODE_NORMAL;
    if (write != 0) {
      DIS_TSK_WriteExtBoolean(DIS_TSK_TEST_MODE, 0);
      DIS_TSK_WriteExtBoolean(DIS_TSK_NORM_ALT, 1);
    }
  }
  // Session data is cleared on entering as well as on leaving test mode.
  AUTHLOG_resetSessionData();
}

void DIS_TSK_PollExtBoolean() {
  // testMode must be the opposite of the hardware lock state. Equal values mean one has changed:
  // testMode 1 with lock state 1 leaves test mode, 0 with 0 enters it.
  if (DIS_TSK_state.testMode == REVLK_Get_Hardware_Lock_State()) DIS_TSK_ToggleTestMode(0);
  if (DIS_TSK_state.displayMode != DIS_MODE_SETUP) {
    const int normal = DIS_TSK_ReadExtBoolean(DIS_TSK_NORM_ALT);
    // Compares with exactly 0 and 1, so a failed read (-1) leaves the mode alone. The toggle is
    // told not to write, as the register already holds the new value.
    if ((normal == 0 && DIS_TSK_state.displayMode == DIS_MODE_NORMAL) ||
        (normal == 1 && DIS_TSK_state.displayMode == DIS_MODE_ALTERNATE))
      DIS_TSK_ToggleAltNorm(0);
  }
  DIA_set_boolean(&DIA_Hardware_LockedReg,
                  REVLK_Get_Hardware_Lock_Enable() != 0 && REVLK_Get_Hardware_Lock_State() != 0 ? 1 : 0);
  uint32_t count = 0;
  if (!DIS_TSK_ReadPulseCount(DIS_TSK_MASTER_RESET_COUNT, &count)) return;
  if (resetCountRead == 0) {
    DIS_TSK_operation.masterResetCount = count;
    // Any difference from the baseline counts as a reset, and the baseline moves along so that
    // each change is announced once.
    resetCountRead = 1;
  } else if (count != DIS_TSK_operation.masterResetCount) {
    RSET_SendResetMessage(RSET_MASTER_RESET);
    DIS_TSK_operation.masterResetCount = count;
  }
}

void DIS_TSK_SendScrollMessage(int up) {
  DIS_TSK_operation.ignoreUpdates = 0;
  // Brings the mode up to date first, because it decides which freeze register is consulted.
  DIS_TSK_PollExtBoolean();
  const uint16_t freeze = DIS_TSK_state.testMode != 0                       ? DIS_TSK_FREEZE_TEST
                          : DIS_TSK_state.displayMode == DIS_MODE_ALTERNATE ? DIS_TSK_FREEZE_ALT
                                                                            : DIS_TSK_FREEZE_NORMAL;
  // The first press only freezes the display; once frozen, presses step up or down. A failed read
  // is nonzero and therefore steps too.
  if (DIS_TSK_ReadExtBoolean(freeze) != 0)
    DIS_TSK_PulseEPUModule(up != 0 ? DIS_TSK_SCROLL_UP : DIS_TSK_SCROLL_DOWN);
  else
    DIS_TSK_PulseEPUModule(DIS_TSK_SCROLL_FREEZE);
}

// Each flag bit selects one setting, so 0x1800 reads contrast and update time and leaves the rest
// as they were. A failed read installs a fallback, and setupRead ends as 1 only if every read
// requested in this call succeeded.
void DIS_TSK_ReadDOPSetup(uint32_t flags) {
  DisTskOperation& op = DIS_TSK_operation;
  bool all = true;
  uint32_t v = 0;
  if ((flags & 0x800) != 0) {
    const bool ok = read_u32(DIS_TSK_CONTRAST, kEnumReadNumber, &v);
    op.contrast = ok ? static_cast<int32_t>(v) : 5;
    all = all && ok;
    DISPDRVsetLcdContrast(op.contrast);
  }
  if ((flags & 0x2000) != 0) {
    const bool ok = read_u32(DIS_TSK_BACKLIGHT_TIMEOUT, VYN_READ_VALUE, &v);
    op.backlightTimeout = ok ? static_cast<int32_t>(v) : 120;
    all = all && ok;
    // The timer counts in thousandths of the stored unit: 120 becomes 120000.
    backlightPeriod = static_cast<uint32_t>(op.backlightTimeout) * 1000u;
    // Restarts the backlight timer so the new period applies immediately.
    displayBcklight_on();
  }
  if ((flags & 0x1000) != 0) {
    const bool ok = read_u32(DIS_TSK_UPDATE_TIME, kEnumReadNumber, &v);
    op.updateTimeIndex = ok ? static_cast<int32_t>(v) : 2;
    all = all && ok;
  }
  if ((flags & 0x8000) != 0) {
    const bool ok = read_u32(DIS_TSK_TEST_MODE_TIMEOUT, VYN_READ_VALUE, &v);
    op.testModeTimeout = ok ? static_cast<int32_t>(v) : 1800000;
    all = all && ok;
    testModePeriod = static_cast<uint32_t>(op.testModeTimeout) * 1000u;
  }
  if ((flags & 0x20000) != 0) {
    const bool ok = read_u32(DIS_TSK_PROGRAMMING, kEnumReadNumber, &v);
    // Only the value 1 locks programming, but an unreadable setting locks it too.
    op.programmingLocked = ok ? (v == 1 ? 1 : 0) : 1;
    all = all && ok;
  }
  if ((flags & 0x4000) != 0) {
    const bool ok = read_u32(DIS_TSK_DEMAND_LOCKOUT_TIMEOUT, VYN_READ_VALUE, &v);
    op.demandLockoutTimeout = ok ? static_cast<int32_t>(v) : 2160000;
    all = all && ok;
  }
  DIS_TSK_state.setupRead = all ? 1 : 0;
}

void DIS_TSK_IgnoreUpdates() {
  DIS_TSK_operation.ignoreUpdates = 1;
  cjtmwrite(&DIS_TSK_IgnoreOneSecVar, ignorePeriod);
}

// Restarts whichever timeout belongs to the current mode; setup mode has none here. The backlight
// is renewed in every mode.
void DIS_TSK_ResetTimeout() {
  if (DIS_TSK_state.testMode != 0) {
    cjtmwrite(&DIS_TSK_testModeExitVar, testModePeriod);
    testModeTimeRemaining = DIS_TSK_operation.testModeTimeout;
  } else if (DIS_TSK_state.displayMode == DIS_MODE_ALTERNATE) {
    cjtmwrite(&DIS_TSK_altTimeoutVar, altTimeout);
  }
  displayBcklight_on();
}

void DIS_TSK_TestModeExit(void*) { Send_To_Display(22); }

void DIS_TSK_Contrast(void*) {
  // Cycles through 0 to 9, so 9 is followed by 0. The posted code 11 makes act show the number and
  // start this timer again.
  DIS_TSK_operation.contrast = DIS_TSK_operation.contrast >= 9 ? 0 : DIS_TSK_operation.contrast + 1;
  DISPDRVsetLcdContrast(DIS_TSK_operation.contrast);
  Send_To_Display(11);
}

void DIS_TSK_AltTimeout(void*) { DIS_TSK_ToggleAltNorm(1); }

void DIS_TSK_IgnoreOneSec(void*) {
  ignorePeriod = 5000;
  const uint32_t store = VYNStoreInitMonitor.state.load();
  // Updates resume only in store states 0 and 3; in other states the hold is renewed and checked
  // again after 5000.
  if (store == 0 || store == 3) {
    DIS_TSK_operation.ignoreUpdates = 0;
    Send_To_Display(20);
  } else {
    DIS_TSK_operation.ignoreUpdates = 1;
    cjtmwrite(&DIS_TSK_IgnoreOneSecVar, 5000);
  }
}

void DIS_TSK_demandResetTimerExpiry(void*) {
  if (dis_tsk_demandResetLockoutTimeRemaining != 0) dis_tsk_demandResetLockoutTimeRemaining -= 1;
  // Restarts itself even at zero; DIS_TSK_clearDemandResetLockout is what stops it.
  cjtmwrite(&DIS_TSK_demandResetTimerVar, kDemandResetTick);
}

void displayBcklight_on() {
  if (display_bckLightThermalStatusOk != 1) return;
  cjtmwrite(&bcklight_timer, backlightPeriod);
  DISPDRVbackLightOn();
}

void displayBcklight_off() { DISPDRVbackLightOff(); }
void display_setBacklightStatus(int allowed) { display_bckLightThermalStatusOk = allowed; }
void displayTask() {}

namespace {

// One row per test pattern: kind is the number passed to DIS_TSK_displayTest, block the square's
// side in pixels, and must not be 0 because it is a divisor.
struct Checkerboard {
  int kind;
  int block;
  uint8_t first;
  uint8_t second;
  const char* name;
};
// clang-format off
constexpr Checkerboard dis_tsk_checkerBoardParameters[12] = {
    {5, 1, 0xAA, 0x55, "CHECKER1"},      {6, 2, 0xCC, 0x33, "CHECKER2"},      {7, 4, 0xF0, 0x0F, "CHECKER4"},
    {8, 8, 0xFF, 0x00, "CHECKER8"},      {9, 16, 0xFF, 0x00, "CHECKER16"},    {10, 32, 0xFF, 0x00, "CHECKER32"},
    {11, 1, 0x55, 0xAA, "INVCHECKER1"},  {12, 2, 0x33, 0xCC, "INVCHECKER2"},  {13, 4, 0x0F, 0xF0, "INVCHECKER4"},
    {14, 8, 0x00, 0xFF, "INVCHECKER8"},  {15, 16, 0x00, 0xFF, "INVCHECKER16"}, {16, 32, 0x00, 0xFF, "INVCHECKER32"},
};
// clang-format on

// The raster in a checkerboard of blocks of `block` pixels, the first byte
// in the first block: narrower blocks than a byte are the bytes' own
// pattern, alternating by rows; wider ones alternate whole bytes too.
void fill_checkerboard(const Checkerboard& c) {
  RasterMap& r = DISPDRVscreen;
  for (int y = 0; y < r.rows; ++y)
    for (int x = 0; x < r.bytes_per_row; ++x) {
      // With block 16, x 0 and 1 give 0 and x 2 and 3 give 1, so squares are two bytes wide and
      // swap every 16 rows. With block 2 this is 0, and only the row decides: rows 0 and 1 use
      // first, rows 2 and 3 second.
      const int across = c.block >= 8 ? x / (c.block / 8) : 0;
      const bool odd = (across + y / c.block) % 2 != 0;
      r.data[y * r.bytes_per_row + x] = odd ? c.second : c.first;
    }
}

}  // namespace

// Returns 1 when the command is recognised and 0 otherwise. Type 0 is accepted without effect,
// type 1 switches the test on or off, and all other types are refused unless the test is on.
int DIS_TSK_displayTest(uint32_t port, int type, int kind, const char* value) {
  if (type == 0) return 1;
  if (type == 1) {
    if (kind == 1) {
      displayBcklight_off();
      DISPDRV_RAVO_turnOffLed(1);
      DISPDRV_RAVO_turnOffLed(2);
      dis_tsk_displayTestMode.store(1);
      varg_debugp(port, "DISPLAY TEST MODE ENABLED\n");
      return 1;
    }
    if (kind == 2) {
      dis_tsk_displayTestMode.store(0);
      varg_debugp(port, "DISPLAY TEST MODE DISABLED\n");
      displayBcklight_off();
      DISPDRV_RAVO_turnOffLed(1);
      DISPDRV_RAVO_turnOffLed(2);
      return 1;
    }
    return 0;
  }
  if (dis_tsk_displayTestMode.load() != 1) return 0;
  switch (type) {
    case 2:
      if (kind != 3 && kind != 4) return 0;
      FONTfillRasterMap(kind == 3 ? 0x00 : 0xFF, &DISPDRVscreen);
      DISPDRVshowBuffer(&DISPDRVscreen);
      varg_debugp(port, kind == 3 ? "LCD SET TO FILL: NONE\n" : "LCD SET TO FILL: ALL\n");
      return 1;
    case 3:
      for (const Checkerboard& c : dis_tsk_checkerBoardParameters)
        if (c.kind == kind) {
          fill_checkerboard(c);
          DISPDRVshowBuffer(&DISPDRVscreen);
          varg_debugp(port, "LCD SET TO PATTERN: %s\n", c.name);
          return 1;
        }
      return 0;
    case 4:
      if (kind < 17 || kind > 26) return 0;
      // Kinds 17 to 26 map to contrast 0 to 9, so 22 sets 5. The stored contrast is untouched, and
      // one_second_tick applies it again after the test ends.
      DISPDRVsetLcdContrast(kind - 17);
      varg_debugp(port, "LCD CONTRAST SET TO %u \n", static_cast<unsigned>(kind - 17));
      return 1;
    case 5:
      // Calls the driver directly, bypassing the thermal permission and starting no backlight
      // timer.
      if (kind == 1)
        DISPDRVbackLightOn(), varg_debugp(port, "LCD BACKLIGHT ON\n");
      else if (kind == 2)
        DISPDRVbackLightOff(), varg_debugp(port, "LCD BACKLIGHT OFF\n");
      else
        return 0;
      return 1;
    case 6:
    case 7: {
      const int led = type == 6 ? 1 : 2;
      const char* name = type == 6 ? "WATT" : "VAR";
      if (kind == 1)
        DISPDRV_RAVO_turnOnLed(led), varg_debugp(port, "%s LED ON\n", name);
      else if (kind == 2)
        DISPDRV_RAVO_turnOffLed(led), varg_debugp(port, "%s LED OFF\n", name);
      else
        return 0;
      return 1;
    }
    case 8: {
      static constexpr char kIrText[] = "IR Comm Transmit Test\r\n";
      if (kind == 27) {
        // The size includes the terminating zero, so 24 bytes are sent for 23 characters.
        COMM_Transmit(1, kIrText, sizeof kIrText);
        varg_debugp(port, "IR COMM PORT DATA SENT: %s", kIrText);
        return 1;
      }
      if (kind == 28) {
        varg_debugp(port, "IR COMM PORT DATA RECEIVED: %s\n", value != nullptr ? value : "");
        return 1;
      }
      if (kind == 29) {
        int32_t temperature = 0;
        if (iicGetLCDTemperature(&temperature) == 1)
          varg_debugp(port, "LCD TEMPERATURE: %d \n", static_cast<int>(temperature));
        else
          varg_debugp(port, "LCD TEMPERATURE READ ERROR");
        // A failed temperature read still returns 1, because the command was valid; the error
        // appears only in the printed text.
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}
