// The display task's host thread and its shut-down.
#pragma once
#include <atomic>

// The display thread: the viewer link, the splash screen for 1000 ms, the
// button thread, then the display messages, at most one every 200 ms and
// asleep while none is queued, until `stop` is set; it stops the button
// thread before it returns.
void DIS_TSK_RAVO_displayThread(const char* identifier, const std::atomic<bool>& stop);

// Zeroes and removes the viewer's shared memory and the button events.
// Called once the display thread (and with it the button thread) has been
// joined.
void DIS_TSK_RAVO_closeDisplayHandles();
