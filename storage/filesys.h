// The file-system front end: the one place where the firmware touches
// files, as thin operations over the file-system kit (storage/fskit.h) on
// drives C: and D:. Every operation answers the kit's result: a descriptor,
// a byte count or position (0 or more), or a negative code; every
// successful write is counted for the throughput monitor and the flash
// statistics (storage/flashstat.h).
//
// The file system runs only when the program was given a drive directory
// (option -d) and FILESYS_init has started it; otherwise every operation
// answers FILESYS_NOT_STARTED and the buffered logs, the user files and the
// flash statistics find it offline.
//
// Operations that take a path name their caller: a relative path starts
// at that caller's working directory.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/provided.h"
#include "storage/fskit.h"

// What the file system shows on the front panel while it formats a drive:
// one line of text on the splash screen (" " clears it). Without the display
// nothing is shown.
struct FilesysSplash {
  void (*show)(const char* text);
};
extern Provided<FilesysSplash> FILESYS_Splash;

// The answer of every operation while the file system is not started.
inline constexpr int FILESYS_NOT_STARTED = FSKIT_ERR_NOT_STARTED;

// The kit codes the front end's users act on.
inline constexpr int FILESYS_ERR_NOT_OPEN = FSKIT_ERR_NOT_OPEN;
inline constexpr int FILESYS_ERR_INVALID_NAME = FSKIT_ERR_INVALID_NAME;
inline constexpr int FILESYS_ERR_ACCESS = FSKIT_ERR_ACCESS;
inline constexpr int FILESYS_ERR_ACCESS_OTHER = FSKIT_ERR_GENERAL;
inline constexpr int FILESYS_ERR_NOT_FOUND = FSKIT_ERR_NOT_FOUND;
inline constexpr int FILESYS_ERR_OPEN_FOR_WRITE = FSKIT_ERR_OPEN_FOR_WRITE;
inline constexpr int FILESYS_ERR_READ_ONLY = FSKIT_ERR_READ_ONLY;

// Open flags and modes by role (storage/fskit.h has the bits).
inline constexpr int FILESYS_READ = 0;         // mode 128
inline constexpr int FILESYS_READ_WRITE = 2;   // an existing file, mode 384
inline constexpr int FILESYS_CREATE = 10;      // create or open for writing, mode 384
inline constexpr int FILESYS_CREATE_NEW = 42;  // mode 256
inline constexpr int FILESYS_TRUNCATE = 90;    // mode 256
inline constexpr int FILESYS_READ_ONLY = 128;  // mode 0
inline constexpr int FILESYS_APPEND = 130;     // mode 256
inline constexpr int FILESYS_MODE_READ = 128;
inline constexpr int FILESYS_MODE_WRITE = 256;
inline constexpr int FILESYS_MODE_READ_WRITE = 384;
inline constexpr int FILESYS_SEEK_SET = FSKIT_SEEK_SET;

inline constexpr uint32_t FILESYS_ATTR_READ_ONLY = FSKIT_ATTR_READ_ONLY;
inline constexpr uint32_t FILESYS_ATTR_DIRECTORY = FSKIT_ATTR_DIRECTORY;

using FilesysStatus = FskitStatus;
using FilesysListing = FskitListing;

// Partition states of drives A: to D: (index 0 to 3; C: is 2, D: is 3).
enum FilesysPartitionState : int {
  FILESYS_MOUNTED = 0,
  FILESYS_REFORMATTED = 1,  // reformatted because it did not mount
  FILESYS_FORMAT_FAILED = 2,
  FILESYS_NOT_TRIED = 3,
};
inline constexpr int FILESYS_NO_SUCH_PARTITION = 4;
inline constexpr std::size_t FILESYS_PARTITIONS = 4;
extern std::array<int, FILESYS_PARTITIONS> filesys_memStatus;

int FILESYS_open(const char* path, int flags, int mode, FsCaller caller = FsCaller::Meter);
int FILESYS_close(int descriptor);
int FILESYS_read(int descriptor, void* buffer, uint32_t length);
// The bytes written (counted for the monitor and the file's write
// counter), or a negative code (nothing counted).
int FILESYS_write(int descriptor, const void* data, uint32_t length);
int32_t FILESYS_seek(int descriptor, int32_t offset, int origin);
int FILESYS_delete(const char* path, FsCaller caller = FsCaller::Meter);
// 1 when the file opens read-only, else 0.
int FILESYS_checkFileExists(const char* path, FsCaller caller = FsCaller::Meter);
int FILESYS_stat(int descriptor, FilesysStatus* status);
// The path of an open file as the kit reports it (without the drive).
int FILESYS_getFileName(int descriptor, char* buffer, std::size_t size);
int FILESYS_becomeFileUser(FsCaller caller = FsCaller::Meter);
int FILESYS_releaseFileUser(FsCaller caller = FsCaller::Meter);
// Bit 0 read-only, bit 4 (0x10) folder.
int FILESYS_setAttributes(const char* path, uint32_t bits, FsCaller caller = FsCaller::Meter);
int FILESYS_getAttributes(const char* path, uint32_t* bits, FsCaller caller = FsCaller::Meter);
// The caller's working directory on a drive: the buffer is cleared first,
// and one trailing "/" is removed from a path longer than 1 character.
int FILESYS_getCwd(int drive, char* buffer, std::size_t size, FsCaller caller = FsCaller::Meter);
int FILESYS_setCwd(const char* path, FsCaller caller = FsCaller::Meter);
int FILESYS_makeDirectory(const char* path, FsCaller caller = FsCaller::Meter);
int FILESYS_removeDirectory(const char* path, FsCaller caller = FsCaller::Meter);  // an empty folder
int FILESYS_openDirectory(const char* path, FilesysListing* listing, FsCaller caller = FsCaller::Meter);
// 0 while it delivers an entry's name into the listing.
int FILESYS_readDirectory(FilesysListing* listing);
// The status of the entry last read (a link is refused).
int FILESYS_examineEntry(const FilesysListing* listing, FilesysStatus* status);
int FILESYS_closeDirectory(FilesysListing* listing);
// An existing destination is deleted, the destination created and the
// source opened; with a header, 4 bytes first; then `length` bytes through
// the caller's buffer. 1 only when every step moved the full count.
int FILESYS_copyFile(const char* source, const char* destination, uint8_t* buffer, uint32_t length, int with_header);

// The online flag of the display's status bar (not tied to FILESYS_init).
int FILESYS_getFilesysOnlineStatus();
void FILESYS_setFilesysOnlineStatus(int flag);
// The state of drive index 0 to 3; FILESYS_NO_SUCH_PARTITION for any other.
int FILESYS_getPartitionFormatState(int index);
void FILESYS_getPartitionStatuses(int* c_state, int* d_state);

// Starts the file system on drives C: and D: (formatting both with
// `format_all`, else formatting a drive that will not open); default drive
// C: and working directory "/". 1 when it runs.
int FILESYS_init(int format_all, int reformatted);
// 1 once FILESYS_init has started the file system.
bool FILESYS_isStarted();
// Changes whenever every descriptor of the kit is given up: a descriptor
// kept open from an earlier generation is no longer valid.
uint64_t FILESYS_generation();
// Stops it again (the kit's files closed); the partition states go back
// to "not tried".
void FILESYS_shutdown();

// The file-system activity log: switched off in this program.
void FSYSLOG_powerUpInit();
void FSYSLOG_logEvent(uint16_t code, int32_t parameter, const char* text);
void FSYSLOG_enableLogging();
void FSYSLOG_disableLogging();
void FSYSLOG_displayLog(uint32_t slot);
