// The storage thread.
#include "storage/storage_task.h"

#include "host/amx_ravo.h"
#include "host/host_thread.h"
#include "host/main.h"
#include "host/time_ravo.h"
#include "storage/dmm.h"
#include "storage/filesys.h"
#include "storage/flashstat.h"
#include "storage/flshacct.h"
#include "storage/fsbist.h"

namespace {

constexpr char kLogFolder[] = "C:/vyn_logs";
constexpr unsigned kTickMs = 200;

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
  return true;
}

void STORAGE_servicePass() {
  DMM_updateLogFiles();
  for (uint16_t h = 1; h <= DMM_NUM_OBJECTS; ++h) {
    // The records in the ring now; those that come meanwhile wait a second.
    const uint32_t waiting = DMM_getNumBufferedRecords(h);
    for (uint32_t k = 0; k < waiting; ++k)
      if (DMM_saveNextBufferedRecord(h) != 1) break;
  }
  FLSHACCT_serviceAccountSystem();
  FS_serviceThroughputMonitor();
  FLASHSTAT_saveStatsToFile();
}

void STORAGE_task(const std::atomic<bool>& stop) {
  HOST_set_task_id(MAIN_TASK_ID_STORAGE);
  uint32_t remembered = HOST_clock_seconds();
  while (!stop.load()) {
    const uint32_t now = HOST_clock_seconds();
    if (now != remembered) {
      STORAGE_servicePass();
      remembered = now;
    }
    HOST_sleep_unless_stopped(stop, kTickMs);
  }
  FLASHSTAT_saveStatsToFile(true);
}
