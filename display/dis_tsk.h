// The display task: the front panel's modes (normal and alternate display,
// setup mode, the meter's test mode) and the display messages that buttons,
// the Display and Display Options modules and the panel itself post.
//
// Each message is first handled here (mode changes, resets, contrast,
// dialogs), then routed to the data screens or, in setup mode, to the setup
// menu; the display thread publishes the raster and LEDs after each one.
// Every front-panel write to a meter register goes through Map2 as requester
// 3073 (the front panel) under the user-0 password, which is the display
// thread's own task password for the length of the call.
//
// Everything here runs in the display thread under the framework lock,
// except `Send_To_Display` and `sendDisplayMessage` (any thread) and the
// display-test flag (an atomic the digital outputs read).
#pragma once
#include <cstdint>

#include "host/amx_ravo.h"
#include "host/dispmsg_ravo.h"

// Registers the task uses.
inline constexpr uint16_t DIS_TSK_TEST_MODE = 24731;      // "Test Mode Enble"
inline constexpr uint16_t DIS_TSK_NORM_ALT = 24732;       // "Norm/Alt Disp": 1 normal, 0 alternate
inline constexpr uint16_t DIS_TSK_FREEZE_NORMAL = 25214;  // Scroll 1..3 "Freeze State"
inline constexpr uint16_t DIS_TSK_FREEZE_ALT = 25215;
inline constexpr uint16_t DIS_TSK_FREEZE_TEST = 25216;
inline constexpr uint16_t DIS_TSK_PEAK_DEMAND_RESET = 26798;
inline constexpr uint16_t DIS_TSK_MASTER_RESET = 26816;
inline constexpr uint16_t DIS_TSK_SCROLL_FREEZE = 26817;
inline constexpr uint16_t DIS_TSK_SCROLL_UP = 26818;
inline constexpr uint16_t DIS_TSK_SCROLL_DOWN = 26819;
inline constexpr uint16_t DIS_TSK_MASTER_RESET_COUNT = 28322;
inline constexpr uint16_t DIS_TSK_DOP_MODULE = 7552;
inline constexpr uint16_t DIS_TSK_CONTRAST = 31760;
inline constexpr uint16_t DIS_TSK_UPDATE_TIME = 31761;
inline constexpr uint16_t DIS_TSK_BACKLIGHT_TIMEOUT = 30121;
inline constexpr uint16_t DIS_TSK_TEST_MODE_TIMEOUT = 30509;
inline constexpr uint16_t DIS_TSK_PROGRAMMING = 32038;
inline constexpr uint16_t DIS_TSK_DEMAND_LOCKOUT_TIMEOUT = 30157;

// Display modes.
inline constexpr int DIS_MODE_NORMAL = 0;
inline constexpr int DIS_MODE_ALTERNATE = 1;
inline constexpr int DIS_MODE_SETUP = 2;

struct DisTskState {
  int testMode;     // 1 while the meter is in test mode
  int displayMode;  // DIS_MODE_*
  int setupRead;    // 1 when the last Display Options read read everything asked
};

// The task's copy of the Display Options setup and its run state.
struct DisTskOperation {
  int32_t updateTimeIndex;
  int32_t updateCountdown;
  int32_t backlightTimeout;  // seconds
  int32_t contrast;          // 0..9
  int32_t contrastAdjust;
  int32_t ignoreUpdates;
  uint32_t setupCount;      // snapshot of the Feature Manager's aggregate setup count
  int32_t testModeTimeout;  // seconds
  int32_t programmingLocked;
  uint32_t masterResetCount;
  int32_t demandLockoutTimeout;  // seconds
};

extern DisTskState DIS_TSK_state;
extern DisTskOperation DIS_TSK_operation;
extern int32_t dis_tsk_demandResetLockoutTimeRemaining;
extern int32_t testModeTimeRemaining;
extern int32_t resetCountRead;
extern uint32_t ignorePeriod;

// The task's kernel timers; on the desktop they never expire.
extern KernelTimer DIS_TSK_IgnoreOneSecVar, DIS_TSK_altTimeoutVar, DIS_TSK_testModeExitVar, DIS_TSK_contrastVar,
    bcklight_timer, DIS_TSK_demandResetTimerVar;

// Posting (any thread): {code, 0, 0}, code 13 to the second ring and every
// other code to the first; a module's {18 or 19, handle, flags} to the
// second ring.
void Send_To_Display(uint32_t code);
void sendDisplayMessage(uint16_t handle, uint32_t flags);

void DIS_TSK_factoryInit();
// Steps 4 to 12 of the thread's start (after the splash and the button
// thread): modes, the Display Options setup, the data screens, the
// master-reset count, the panel state, the ignore timer, the file system
// marked online.
void DIS_TSK_start();
// Serves one message: the task's action, then the routing.
void DIS_TSK_HandleMessage(DispMessage message);

// 0 in test mode, else display mode + 1.
int DIS_TSK_GetTestMode();
int DIS_TSK_getDisplayTestModeState();
void DIS_TSK_setDisplayTestModeState(int on);
void DIS_TSK_ForceUpdateOfMasterResetCount();
void DIS_TSK_HandleMessageFailure(uint32_t code, uint16_t handle);
void DIS_TSK_clearDemandResetLockout();

// Panel operations.
int DIS_TSK_WriteExtBoolean(uint16_t handle, uint32_t value);
int DIS_TSK_PulseEPUModule(uint16_t handle);
int DIS_TSK_ReadExtBoolean(uint16_t handle);  // the boolean, -1 when the read fails
int DIS_TSK_ReadPulseCount(uint16_t handle, uint32_t* out);
void DIS_TSK_ToggleAltNorm(int write);
void DIS_TSK_ToggleTestMode(int write);
void DIS_TSK_PollExtBoolean();
void DIS_TSK_SendScrollMessage(int up);
// Reads the Display Options registers named by the flags (-1: all six).
void DIS_TSK_ReadDOPSetup(uint32_t flags);
void DIS_TSK_IgnoreUpdates();
void DIS_TSK_ResetTimeout();

// Kernel-timer expiries (never called on the desktop host).
void DIS_TSK_TestModeExit(void*);
void DIS_TSK_Contrast(void*);
void DIS_TSK_AltTimeout(void*);
void DIS_TSK_IgnoreOneSec(void*);
void DIS_TSK_demandResetTimerExpiry(void*);

void displayBcklight_on();
void displayBcklight_off();
void display_setBacklightStatus(int allowed);
void displayTask();

// The terminal display test of manufacturing (nothing calls it here); 1
// when the command was accepted.
int DIS_TSK_displayTest(uint32_t port, int type, int kind, const char* value);
