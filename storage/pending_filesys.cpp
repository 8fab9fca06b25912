// PLACEHOLDER until the file-system front end is built: the file system is
// not started, so every operation fails (storage/filesys.h).
#include "storage/filesys.h"

int FILESYS_open(const char*, int, int) { return FILESYS_NOT_STARTED; }
int FILESYS_close(int) { return FILESYS_NOT_STARTED; }
int FILESYS_read(int, void*, uint32_t) { return FILESYS_NOT_STARTED; }
int FILESYS_write(int, const void*, uint32_t) { return FILESYS_NOT_STARTED; }
int32_t FILESYS_seek(int, int32_t, int) { return FILESYS_NOT_STARTED; }
int FILESYS_delete(const char*) { return FILESYS_NOT_STARTED; }
int FILESYS_checkFileExists(const char*) { return 0; }
