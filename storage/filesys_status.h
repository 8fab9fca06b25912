// The file system's online flag, which the panel's status bar shows
// (storage/filesys.cpp keeps it). The file system is never started in this
// program; the display task marks it online at its start.
#pragma once

int FILESYS_getFilesysOnlineStatus();  // 1 online, else 0
void FILESYS_setFilesysOnlineStatus(int online);
