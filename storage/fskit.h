// The file-system kit of this host: our own stand-in for the meter's flash
// file-system kit, kept in a directory of the host (option -d). Drive C:
// is its subdirectory "C", drive D: its subdirectory "D"; nothing outside
// the directory is ever read or written.
//
// Paths: "C:/a/b" and "D:/a/b" name a drive, "/a/b" the default drive (C:),
// and a relative path starts at the caller's working directory on the
// default drive. A path is split at "/"; an empty component (other than a
// single trailing "/"), ".", "..", a "\" and a component longer than 255
// characters are invalid names. Every component is opened without following
// links: a symbolic link at any level is refused (access denied), a regular
// file with more than one hard link takes no write, and only regular files
// and folders are opened. Deleting a link removes the link, never its
// target. Paths are reported without their drive ("/vyn_logs/dre1.bin").
//
// Open flags (bits) and modes, as the firmware passes them:
//   bit 1 (2) read and write      bit 3 (8) create      bit 4 (16) truncate
//   bit 5 (32) exclusive create   bit 7 (128) append, with bit 1
//   mode bit 8 (256) gives a created file its write permission
// so 0 and 128 open read only, 2 reads and writes an existing file, 10
// creates (or opens) for writing, 42 creates a new file, 90 truncates for
// writing and 130 appends.
//
// The read-only attribute of a file is its owner write bit. The stand-in
// checks it itself, since a program running as root would otherwise write
// such a file: a write open or a delete of a read-only file answers
// FSKIT_ERR_READ_ONLY. One descriptor at a time may write a file; another
// write open answers FSKIT_ERR_OPEN_FOR_WRITE.
//
// Each caller role (storage/fskit.h FsCaller) has a working directory per
// drive, reported with a trailing "/" ("/ufsi_root/"; the root is "/").
//
// All state is guarded by one lock of the kit (a leaf: the kit calls no
// other part). Reads and writes on a descriptor run outside it; a
// descriptor belongs to the thread that opened it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/timestamp.h"

// The callers of the file system: the role a call is made in picks its
// working directory (here) and its last-error record (the user-file
// interface). Every host thread of the meter itself is the meter.
enum class FsCaller : uint8_t { Meter = 0, ComtradeWriter = 1, Iec61850Stack = 2, FileTransferChild = 3 };
inline constexpr std::size_t FS_CALLERS = 4;

// The kit's answers: 0 or more for success, else one of these.
inline constexpr int FSKIT_ERR_NOT_STARTED = -1;  // no drive directory, or the kit is not initialised
inline constexpr int FSKIT_ERR_GENERAL = -1001;
inline constexpr int FSKIT_ERR_NOT_OPEN = -1004;
inline constexpr int FSKIT_ERR_INVALID_NAME = -1009;  // also: a folder on the path does not exist
inline constexpr int FSKIT_ERR_ACCESS = -1012;        // also: a link, or what is neither file nor folder
inline constexpr int FSKIT_ERR_NOT_FOUND = -1019;
inline constexpr int FSKIT_ERR_EXISTS = -1020;
inline constexpr int FSKIT_ERR_OPEN_FOR_WRITE = -1023;
inline constexpr int FSKIT_ERR_READ_ONLY = -1025;
inline constexpr int FSKIT_ERR_NO_SPACE = -1027;
inline constexpr int FSKIT_ERR_TOO_MANY_OPEN = -1030;
inline constexpr int FSKIT_ERR_NOT_EMPTY = -1031;
inline constexpr int FSKIT_ERR_IO = -1040;

inline constexpr int FSKIT_DRIVE_C = 2;
inline constexpr int FSKIT_DRIVE_D = 3;
inline constexpr std::size_t FSKIT_MAX_PATH = 260;  // characters of a path, without the NUL
inline constexpr std::size_t FSKIT_MAX_NAME = 255;
inline constexpr std::size_t FSKIT_DESCRIPTORS = 256;

inline constexpr int FSKIT_O_RDWR = 2;
inline constexpr int FSKIT_O_CREAT = 8;
inline constexpr int FSKIT_O_TRUNC = 16;
inline constexpr int FSKIT_O_EXCL = 32;
inline constexpr int FSKIT_O_APPEND = 128;
inline constexpr int FSKIT_MODE_WRITE = 256;

inline constexpr uint32_t FSKIT_ATTR_READ_ONLY = 0x01;
inline constexpr uint32_t FSKIT_ATTR_DIRECTORY = 0x10;

inline constexpr int FSKIT_SEEK_SET = 0;
inline constexpr int FSKIT_SEEK_CUR = 1;
inline constexpr int FSKIT_SEEK_END = 2;

// What the kit says of an open file or folder.
struct FskitStatus {
  uint32_t size;        // bytes (0 for a folder)
  TimeStamp time;       // the time of its last write
  uint32_t attributes;  // FSKIT_ATTR_*
};

// What a listing's entry is, as the folder tells it.
enum class FskitEntryKind : uint8_t { Unknown, File, Folder, Other };

// An open folder listing: the entry last read and its kind (a link is
// Other).
struct FskitListing {
  void* dir = nullptr;  // the host's open folder
  char name[FSKIT_MAX_NAME + 1] = {};
  FskitEntryKind kind = FskitEntryKind::Unknown;
};

// ---- the drive directory ---------------------------------------------------
// Takes `path` as the drive directory: made (mode 0700) when missing (its
// parent must exist), its subdirectories "C" and "D" too, and locked
// against a second program (flock on the directory itself). Every
// component of the path is opened without following links, so a link
// anywhere on it (with a trailing "/" as well) is refused, as are "C" and
// "D" as links. 1 when usable; 0 (nothing kept) when it cannot be made,
// opened, written or locked, with the reason in `reason` ("it is in use by
// another program", "d/link is a symbolic link").
int FSKIT_useDriveDirectory(const char* path, std::string* reason = nullptr);
// Closes every descriptor and listing count, forgets the initialisation and
// unlocks the directory.
void FSKIT_releaseDriveDirectory();
bool FSKIT_haveDriveDirectory();
// Changes whenever the kit's descriptors are all given up (initialisation,
// release): a descriptor kept from before is no longer its holder's.
uint64_t fskit_generation();

// ---- the kit's operations ----------------------------------------------------
int fskit_initialize();  // 0 with a drive directory
int fskit_openDisk(int drive);
void fskit_diskAbort(int drive);
// Empties the drive (links removed, never followed); 0 when done.
int fskit_format(int drive);
int fskit_setDefaultDrive(int drive);
bool fskit_diskOpen(int drive);
int fskit_becomeFileUser(FsCaller caller);  // its working directory becomes "/"
int fskit_releaseFileUser(FsCaller caller);

int fskit_open(FsCaller caller, const char* path, int flags, int mode);
int fskit_close(int descriptor);
int fskit_read(int descriptor, void* buffer, uint32_t length);
int fskit_write(int descriptor, const void* data, uint32_t length);
int32_t fskit_seek(int descriptor, int32_t offset, int origin);
int fskit_stat(int descriptor, FskitStatus* status);
// The path of an open file, without its drive.
int fskit_getFileName(int descriptor, char* buffer, std::size_t size);
int fskit_delete(FsCaller caller, const char* path);
// Bit 0 read-only of a file; a folder takes only its own bits unchanged.
int fskit_setAttributes(FsCaller caller, const char* path, uint32_t bits);
// A link reads as a plain file (0).
int fskit_getAttributes(FsCaller caller, const char* path, uint32_t* bits);
int fskit_currentDir(FsCaller caller, int drive, char* buffer, std::size_t size);
int fskit_setCurrentDir(FsCaller caller, const char* path);
int fskit_makeDir(FsCaller caller, const char* path);
int fskit_removeDir(FsCaller caller, const char* path);  // only an empty folder
int fskit_openDir(FsCaller caller, const char* path, FskitListing* listing);
// 0 with the next entry's name and kind ("." and ".." are not listed),
// else FSKIT_ERR_NOT_FOUND at the end.
int fskit_readDir(FskitListing* listing);
// The status of the entry last read, examined where it stands without
// following it: 0 for a file or a folder, FSKIT_ERR_ACCESS for anything
// else (a link), or the kit's code.
int fskit_examineEntry(const FskitListing* listing, FskitStatus* status);
int fskit_closeDir(FskitListing* listing);
