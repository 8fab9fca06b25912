/*
 * Keeps an atomic online flag, stored as 1 only for an argument of 1.
 */
#include "storage/filesys_status.h"

#include <atomic>

namespace {
std::atomic<int> filesys_online{0};
}

int FILESYS_getFilesysOnlineStatus() { return filesys_online.load() == 1 ? 1 : 0; }
void FILESYS_setFilesysOnlineStatus(int online) { filesys_online.store(online == 1 ? 1 : 0); }
