// The file-system front end: the one place where the firmware touches
// files, as thin operations over the file-system kit on drives C: and D:.
// Every operation answers the kit's result: a descriptor, a byte count or
// position (0 or more), or a negative code.
//
// The desktop program never starts the file system, so every operation
// answers FILESYS_NOT_STARTED and the buffered logs, the user files and the
// flash statistics find it offline.
#pragma once
#include <cstdint>

// The answer of every operation while the file system is not started.
inline constexpr int FILESYS_NOT_STARTED = -1;

int FILESYS_open(const char* path, int flags, int mode);
int FILESYS_close(int descriptor);
int FILESYS_read(int descriptor, void* buffer, uint32_t length);
int FILESYS_write(int descriptor, const void* data, uint32_t length);
int32_t FILESYS_seek(int descriptor, int32_t offset, int origin);
int FILESYS_delete(const char* path);
// 1 when the file opens read-only, else 0.
int FILESYS_checkFileExists(const char* path);
