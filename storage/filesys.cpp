// The file-system front end over the kit, its start-up on drives C: and D:,
// the partition states and the (switched off) activity log.
#include "storage/filesys.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/time.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "storage/flashstat.h"
#include "storage/fsbist.h"

// Forwards file operations to the kit, adding write accounting, a file copy and the start-up of
// drives C: and D:. FILESYS_init prepares the kit, mounts or formats both drives, notes each
// outcome in filesys_memStatus and sets the started flag last. The forwarding functions do not
// test that flag; they return whatever the kit answers. The online flag is separate state that
// start-up and shutdown leave alone. The activity log is only a shell: its event calls do nothing,
// though its display still lists the ring.
std::array<int, FILESYS_PARTITIONS> filesys_memStatus = {FILESYS_NOT_TRIED, FILESYS_NOT_TRIED, FILESYS_NOT_TRIED,
                                                         FILESYS_NOT_TRIED};

namespace {
// Stands in when no display provides a splash screen, so FILESYS_init can call show without a
// check.
void no_splash(const char*) {}
constexpr FilesysSplash kNoSplash{no_splash};
}  // namespace

constinit Provided<FilesysSplash> FILESYS_Splash{"the front panel's splash screen", kNoSplash};

namespace {

// Indexed by drive number minus 2, because C: is drive 2.
constexpr std::array<const char*, 2> kDriveNames = {"C:", "D:"};

std::atomic<int> filesys_isOnline{0};
std::atomic<bool> started{false};

// The activity log: a ring of 200 records in non-volatile memory that
// nothing writes in this program.
struct FsysLogRecord {
  uint32_t seconds;
  uint16_t code;
  int32_t parameter;
  // May fill all 26 bytes without a terminator, so the display copies it into a longer buffer.
  char text[26];
};
constexpr std::size_t kLogRecords = 200;
std::array<FsysLogRecord, kLogRecords> fsyslog_ring{};
uint32_t fsyslog_oldest = 0;
uint32_t fsyslog_enabled = 0;

// Formats drive `index` (2 C:, 3 D:): the flash layer's partition opened,
// then the kit's format. The state is 1 for a reformat that was not part of
// formatting all drives, else 0; 2 when it failed.
void format_drive(int index, int format_all, int reformatted) {
  // The success values differ: the flash layer answers 1, the kit 0. The first failure skips the
  // remaining steps, and the failed state then makes FILESYS_init return 0.
  if (FFX_openPartition(index, reformatted) != 1 || fskit_format(index) != 0 || fskit_openDisk(index) != 0) {
    filesys_memStatus[static_cast<std::size_t>(index)] = FILESYS_FORMAT_FAILED;
    return;
  }
  filesys_memStatus[static_cast<std::size_t>(index)] =
      (reformatted == 1 && format_all == 0) ? FILESYS_REFORMATTED : FILESYS_MOUNTED;
}

}  // namespace

// ---- files ----------------------------------------------------------------------

int FILESYS_open(const char* path, int flags, int mode, FsCaller caller) {
  return fskit_open(caller, path, flags, static_cast<uint16_t>(mode));
}

int FILESYS_close(int descriptor) { return fskit_close(descriptor); }

int FILESYS_read(int descriptor, void* buffer, uint32_t length) { return fskit_read(descriptor, buffer, length); }

int FILESYS_write(int descriptor, const void* data, uint32_t length) {
  char path[FSKIT_MAX_PATH + 1] = {};
  // The name is looked up only for the accounting. A descriptor whose name cannot be read is still
  // written, but its file's write counter is left alone.
  const bool named = fskit_getFileName(descriptor, path, sizeof path) == 0;
  FSYSLOG_logEvent(1, static_cast<int32_t>(length), path);
  const int written = fskit_write(descriptor, data, length);
  if (written < 0) {
    FSYSLOG_logEvent(2, written, path);
    return written;
  }
  // Reached only when the kit reports no error, and adds the bytes actually written, which may be
  // fewer than asked for.
  FS_updateBytesWritten(static_cast<uint32_t>(written));
  if (named) FLASHSTAT_incrementFlashFileWriteCounter(path);
  return written;
}

int32_t FILESYS_seek(int descriptor, int32_t offset, int origin) { return fskit_seek(descriptor, offset, origin); }

int FILESYS_delete(const char* path, FsCaller caller) {
  FSYSLOG_logEvent(3, 0, path);
  return fskit_delete(caller, path);
}

// Tests by opening for reading and closing again, so any reason for a failed open gives 0, not
// just a missing file.
int FILESYS_checkFileExists(const char* path, FsCaller caller) {
  const int fd = fskit_open(caller, path, FILESYS_READ, FILESYS_MODE_READ);
  if (fd < 0) return 0;
  fskit_close(fd);
  return 1;
}

int FILESYS_stat(int descriptor, FilesysStatus* status) { return fskit_stat(descriptor, status); }

int FILESYS_getFileName(int descriptor, char* buffer, std::size_t size) {
  return fskit_getFileName(descriptor, buffer, size);
}

int FILESYS_becomeFileUser(FsCaller caller) { return fskit_becomeFileUser(caller); }
int FILESYS_releaseFileUser(FsCaller caller) { return fskit_releaseFileUser(caller); }

int FILESYS_setAttributes(const char* path, uint32_t bits, FsCaller caller) {
  return fskit_setAttributes(caller, path, bits);
}
int FILESYS_getAttributes(const char* path, uint32_t* bits, FsCaller caller) {
  return fskit_getAttributes(caller, path, bits);
}

int FILESYS_getCwd(int drive, char* buffer, std::size_t size, FsCaller caller) {
  if (buffer == nullptr || size == 0) return FILESYS_ERR_INVALID_NAME;
  // Leaves an empty string for strlen if the kit writes nothing into the buffer.
  std::memset(buffer, 0, size);
  const int rc = fskit_currentDir(caller, drive, buffer, size);
  const std::size_t n = std::strlen(buffer);
  // Turns "/logs/" into "/logs"; the length test keeps the root "/" whole.
  if (rc == 0 && n > 1 && buffer[n - 1] == '/') buffer[n - 1] = '\0';
  return rc;
}

int FILESYS_setCwd(const char* path, FsCaller caller) { return fskit_setCurrentDir(caller, path); }
int FILESYS_makeDirectory(const char* path, FsCaller caller) { return fskit_makeDir(caller, path); }
int FILESYS_removeDirectory(const char* path, FsCaller caller) { return fskit_removeDir(caller, path); }
int FILESYS_openDirectory(const char* path, FilesysListing* listing, FsCaller caller) {
  return fskit_openDir(caller, path, listing);
}
int FILESYS_readDirectory(FilesysListing* listing) { return fskit_readDir(listing); }
int FILESYS_examineEntry(const FilesysListing* listing, FilesysStatus* status) {
  return fskit_examineEntry(listing, status);
}
int FILESYS_closeDirectory(FilesysListing* listing) { return fskit_closeDir(listing); }

// Copies exactly length bytes, or length + 4 with the header, through a buffer that must hold
// length bytes; anything beyond that in the source is left out. The two paths must name different
// files, since the destination is deleted before the source is opened. A failure after the
// destination was created leaves that file behind, empty or partly written.
int FILESYS_copyFile(const char* source, const char* destination, uint8_t* buffer, uint32_t length, int with_header) {
  if (FILESYS_checkFileExists(destination) == 1 && FILESYS_delete(destination) != 0) return 0;
  const int out = FILESYS_open(destination, FILESYS_CREATE, FILESYS_MODE_READ_WRITE);
  if (out < 0) return 0;
  const int in = FILESYS_open(source, FILESYS_READ, FILESYS_MODE_READ);
  bool ok = in >= 0;
  if (ok && with_header == 1) {
    uint8_t header[4];
    ok = FILESYS_read(in, header, sizeof header) == 4 && FILESYS_write(out, header, sizeof header) == 4;
  }
  if (ok) {
    const int got = FILESYS_read(in, buffer, length);
    // The sign is tested before the cast, because a negative code would turn into a large unsigned
    // number. A short read fails the copy.
    ok = got >= 0 && static_cast<uint32_t>(got) == length &&
         FILESYS_write(out, buffer, length) == static_cast<int>(length);
  }
  if (in >= 0) FILESYS_close(in);
  // An error on closing the destination also fails the copy, even when every byte was accepted.
  if (FILESYS_close(out) != 0) ok = false;
  return ok ? 1 : 0;
}

// ---- state -------------------------------------------------------------------------

int FILESYS_getFilesysOnlineStatus() { return filesys_isOnline.load(); }
void FILESYS_setFilesysOnlineStatus(int flag) { filesys_isOnline.store(flag); }

int FILESYS_getPartitionFormatState(int index) {
  // Checked before the cast, so a negative index cannot turn into a huge array position.
  if (index < 0 || index >= static_cast<int>(FILESYS_PARTITIONS)) return FILESYS_NO_SUCH_PARTITION;
  return filesys_memStatus[static_cast<std::size_t>(index)];
}

void FILESYS_getPartitionStatuses(int* c_state, int* d_state) {
  if (c_state != nullptr) *c_state = filesys_memStatus[FSKIT_DRIVE_C];
  if (d_state != nullptr) *d_state = filesys_memStatus[FSKIT_DRIVE_D];
}

// Runs again from a clean state: both the partition states and the started flag are reset first.
// The reformatted argument matters only together with format_all, where it is passed to the flash
// layer; a drive that fails to open is always handled as a reformat.
int FILESYS_init(int format_all, int reformatted) {
  filesys_memStatus.fill(FILESYS_NOT_TRIED);
  started.store(false);
  FSYSLOG_powerUpInit();
  FS_ThroughputMonitorInit();
  // The kit must be initialised and this caller registered with it before any drive is opened.
  if (fskit_initialize() != 0 || FILESYS_becomeFileUser() != 0) return 0;
  if (format_all == 1) {
    FILESYS_Splash->show("    Formatting C: Partition   ");
    format_drive(FSKIT_DRIVE_C, 1, reformatted);
    FILESYS_Splash->show("    Formatting D: Partition   ");
    format_drive(FSKIT_DRIVE_D, 1, reformatted);
  } else {
    for (int drive : {FSKIT_DRIVE_C, FSKIT_DRIVE_D}) {
      if (fskit_openDisk(drive) == 0) {
        filesys_memStatus[static_cast<std::size_t>(drive)] = FILESYS_MOUNTED;
        continue;
      }
      // The failed mount is abandoned before the drive is formatted. Formatting loses what the
      // drive held, and success is noted as FILESYS_REFORMATTED.
      fskit_diskAbort(drive);
      char text[40];
      std::snprintf(text, sizeof text, "    Reformatting %s Partition",
                    kDriveNames[static_cast<std::size_t>(drive - 2)]);
      FILESYS_Splash->show(text);
      format_drive(drive, 0, 1);
    }
  }
  // Tested only after both drives were tried, so the states of both are known even when one
  // failure stops the start.
  for (int drive : {FSKIT_DRIVE_C, FSKIT_DRIVE_D})
    if (filesys_memStatus[static_cast<std::size_t>(drive)] == FILESYS_FORMAT_FAILED) return 0;
  // The splash text is cleared only on this path; after a failed format the last message stays.
  FILESYS_Splash->show(" ");
  // The default drive is set first because "/" names no drive of its own.
  if (fskit_setDefaultDrive(FSKIT_DRIVE_C) != 0 || FILESYS_setCwd("/") != 0) return 0;
  started.store(true);
  return 1;
}

bool FILESYS_isStarted() { return started.load(); }

uint64_t FILESYS_generation() { return fskit_generation(); }

void FILESYS_shutdown() {
  started.store(false);
  filesys_memStatus.fill(FILESYS_NOT_TRIED);
}

// ---- the activity log ---------------------------------------------------------------

void FSYSLOG_powerUpInit() {}

// Ignores its arguments. The callers pass 1 before a write with its length, 2 after a failed write
// with the error code, and 3 before a delete.
void FSYSLOG_logEvent(uint16_t, int32_t, const char*) {}

// Only prints the notice; fsyslog_enabled stays as it is.
void FSYSLOG_enableLogging() {
  varg_debugp(0, "Logging is disabled in DEBUG mode so that NVRAM will not be written to.\n");
}

void FSYSLOG_disableLogging() {
  varg_debugp(0, "Logging is disabled in DEBUG mode so that NVRAM will not be written to.\n");
}

void FSYSLOG_displayLog(uint32_t slot) {
  varg_debugp(slot, "\nFile system activity log:\n");
  varg_debugp(slot, "=========================\n\n");
  varg_debugp(slot, "   Id:        Date      Time   Code       Param  String\n");
  varg_debugp(slot, "   ===        ====      ====   ====       =====  ======\n\n");
  for (uint32_t n = 0; n < kLogRecords; ++n) {
    // Waits at most 20 times 50 ms, about a second per record, for 200 free bytes, then prints
    // regardless.
    for (int waits = 0; waits < 20 && DEBUG_bytesAvailableInTxBuffer() < 200; ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Starts at the oldest record and wraps: with oldest 150, n = 60 reads entry 210 % 200 = 10.
    // Unused entries are listed too.
    const FsysLogRecord& r = fsyslog_ring[(fsyslog_oldest + n) % kLogRecords];
    TIME_CalendarRecord c{};
    TIME_Convert_From_Seconds_To_Calendar(r.seconds, &c, 1);
    // One byte longer than the field and zeroed, so the copied text ends in a terminator.
    char text[sizeof r.text + 1] = {};
    std::memcpy(text, r.text, sizeof r.text);
    varg_debugp(slot, "%5d:  %02d/%02d/%02d%02d  %02d:%02d:%02d  ", static_cast<int>(n + 1), c.day, c.month, c.century,
                c.year % 100, c.hour, c.minute, c.second);
    varg_debugp(slot, "%5d %11d  %s\n", r.code, static_cast<int>(r.parameter), text);
  }
  varg_debugp(slot, "\nFile system activity log is presently ");
  varg_debugp(slot, fsyslog_enabled != 0 ? "enabled.\n\n" : "disabled.\n\n");
}
