// The display task's host thread and its shut-down.
#pragma once
#include <atomic>

// The display thread: serves display messages until `stop` is set.
void DIS_TSK_RAVO_displayThread(const char* identifier, const std::atomic<bool>& stop);

// Removes the viewer's shared memory and button events and stops the button
// thread.
void DIS_TSK_RAVO_closeDisplayHandles();
