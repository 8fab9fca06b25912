// The storage thread.
#include "storage/storage_task.h"

#include <array>

#include "host/amx_ravo.h"
#include "host/console_io.h"
#include "host/host_thread.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "storage/dmm_buf.h"
#include "storage/filesys.h"
#include "storage/flashstat.h"
#include "storage/flshacct.h"
#include "storage/fsbist.h"

namespace {

constexpr char kLogFolder[] = "C:/vyn_logs";

// Per object: its failed save has been told on the console, and is not told
// again until one of its saves succeeds.
std::array<bool, DMM_NUM_OBJECTS> failure_told{};

const char* file_error_text(int code) {
  switch (code) {
    case FSKIT_ERR_NO_SPACE: return "no space left on the drive";
    case FSKIT_ERR_READ_ONLY: return "the file is read-only";
    case FSKIT_ERR_ACCESS: return "access denied";
    case FSKIT_ERR_NOT_FOUND: return "the file does not exist";
    case FSKIT_ERR_INVALID_NAME: return "its folder does not exist";
    case FSKIT_ERR_OPEN_FOR_WRITE: return "the file is open for writing";
    case FSKIT_ERR_TOO_MANY_OPEN: return "too many open files";
    case FSKIT_ERR_IO: return "input/output error";
    case FSKIT_ERR_NOT_STARTED: return "the file system is not started";
    default: return "the file system refused it";
  }
}

// A refusal without a file error (a ring that moved meanwhile, a file
// being made again) passes by itself and is not told.
void tell_failure(uint16_t handle) {
  bool& told = failure_told[handle - 1];
  const int code = dmmbuf_lastFileError(handle);
  if (told || code == 0) return;
  told = true;
  DmmbufBufInfo info{};
  {
    DmmLock object_lock(DMM_objectLock(handle));
    info = dmmbuf_bufInfo[handle - 1];
  }
  CON_printf("\nCannot save log %s: %s; its records wait in memory\n\n>", info.name, file_error_text(code));
}

}  // namespace

bool STORAGE_startFileSystem() {
  if (FILESYS_init(0, 0) != 1) return false;
  uint32_t bits = 0;
  if (FILESYS_makeDirectory(kLogFolder) != 0 &&
      (FILESYS_getAttributes(kLogFolder, &bits) != 0 || (bits & FILESYS_ATTR_DIRECTORY) == 0)) {
    FILESYS_shutdown();
    return false;
  }
  flashstat_load_counters();
  flashstat_set_timestamp(HOST_clock_seconds());
  FS_StartFileSystemThrougputMonitor();
  FLSHACCT_factoryInit();
  failure_told.fill(false);
  return true;
}

void STORAGE_servicePass() {
  DMM_updateLogFiles();
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    // The records in the ring now; those that come meanwhile wait a second.
    // A log whose save fails says so once, until a save succeeds again;
    // its records stay in the ring.
    const uint32_t waiting = DMM_getNumBufferedRecords(h);
    for (uint32_t k = 0; k < waiting; ++k) {
      if (DMM_saveNextBufferedRecord(h) != 1) {
        tell_failure(h);
        break;
      }
      failure_told[h - 1] = false;
    }
  }
  FLSHACCT_serviceAccountSystem();
  FS_serviceThroughputMonitor();
  FLASHSTAT_saveStatsToFile();
}

void STORAGE_task(const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_STORAGE);
  HOST_pass_each_second(stop, HOST_clock_seconds(), STORAGE_servicePass,
                        [](const std::atomic<bool>& s) { HOST_sleep_until_next_second(s); });
  FLASHSTAT_saveStatsToFile(true);
}
