// The storage thread (task 22): with the file system started it does, once
// a second, what the meter's file-system service and its kernel timers do
// (kernel timers never fire on the host): the buffered logs' files brought
// in line with their objects, every buffered ring saved into its file until
// it is empty, the flash credits refilled, the throughput monitor's
// intervals ended, and the flash statistics saved when they need it. A log
// whose save the file system refuses is told on the console once, until one
// of its saves succeeds again; its records wait in the ring. It never takes
// the framework lock: the log memory and the file system keep locks of
// their own.
#pragma once
#include <atomic>

// Brings up the file system on the drive directory (storage/fskit.h) before
// the factory pass: FILESYS_init without formatting all, "C:/vyn_logs"
// made, the statistics loaded (and their start time set), the throughput
// monitor started, every flash account filled. True when it runs.
bool STORAGE_startFileSystem();
// One pass of the storage thread.
void STORAGE_servicePass();
// The thread: a pass whenever the host clock's second changes, until
// `stop`; the flash statistics are saved as it ends.
void STORAGE_task(const std::atomic<bool>& stop);
