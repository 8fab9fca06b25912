// The front-panel buttons: the viewer's five named events become display
// messages.
//
// The events are named "/VYNTulmOM_btnUpEvent", "...btnDwnEvent",
// "...btnEntEvent", "...btnDmdEvent" and "...btnRelEvent", each followed by
// the viewer identifier: auto-reset named semaphores of mode 0600 that the
// program creates (drained at start) and the viewer signals. The button
// thread keeps the one button held and measures in whole wall-clock seconds
// how long it is held, posting press, hold (1 s), long-hold (3 s) and
// release messages to the first display-message ring; while nothing is
// held, each 1000 ms without an event posts 12.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "display/viewer_link.h"

inline constexpr int BTN_TIMEOUT = -1;  // the wait's answer when no event came
inline constexpr uint32_t BTN_WAIT_MS = 1000;

// Button-port masks.
inline constexpr uint16_t BTN_MASTER_RESET = 0x0100;
inline constexpr uint16_t BTN_DEMAND = 0x0200;
inline constexpr uint16_t BTN_TEST_MODE = 0x0400;
inline constexpr uint16_t BTN_ENTER = 0x0800;
inline constexpr uint16_t BTN_ENTER_DEMAND = 0x0A00;
inline constexpr uint16_t BTN_DOWN = 0x1000;
inline constexpr uint16_t BTN_UP = 0x2000;
inline constexpr uint16_t BTN_UP_DOWN = 0x3000;

std::string BTN_RAVO_eventName(int index, const char* identifier);

// Creates the five events, drained (a console line for any that cannot be);
// 1 when all five are there. Without them the wait only waits out its time,
// so the thread never spins.
int BTN_RAVO_createEvents(const char* identifier);
// Creates the events and starts the button thread.
void BTN_RAVO_start(const char* identifier);
// Stops the button thread and waits for it.
void BTN_RAVO_stop();
// Closes the events and removes their names, once their watchers have
// ended (each looks at its stop flag once a second).
void BTN_RAVO_destroySharedMem();

// The index (0..4) of the event signalled first, taken and drained (the
// events are taken in the order they were signalled); BTN_TIMEOUT when none came within `ms` or once `stop` is set.
// Asleep until an event is signalled (each event has a watcher thread
// asleep in its wait, started with the events and ended when they are
// closed). Without events it only waits out the time.
int BTN_RAVO_waitAny(uint32_t ms, const std::atomic<bool>& stop);
// Waits until the watchers have seen every event of `mask` (bit i: event
// i) signalled and not yet taken, at most `ms`; false when they have not
// (tests).
bool BTN_RAVO_waitMarked(uint32_t mask, uint32_t ms);

// One pass of the loop after a wait: the event's index or BTN_TIMEOUT.
void BTN_RAVO_handle(int signalled);
// The held mask (0 none).
uint16_t BTN_RAVO_held();
// Forgets the held button (the thread's start).
void BTN_RAVO_reset();
void BTN_SendHoldMessage(uint16_t mask);

// The meter's own button port: nothing to do on the desktop.
void BTN_PowerUpInit();
void BTN_DebounceTimer();
void BTN_PollTimer();
