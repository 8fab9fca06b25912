// Flash statistics: erases per flash block and writes per system file,
// kept in "C:/flash_stats.bin", and the estimate of the flash's remaining
// lifetime.
//
// The file (4184 bytes, 32-bit words in the host's little-endian order):
//   0    time-not-set flag (1 until the start time is set)
//   4    start time, seconds since 1970
//   8    1024 erase counters (bit 31: the block's last erase failed)
//   4104 write counters of ten system files (FlashstatFile order)
//   4144 36 bytes of zero
//   4180 writes to any other file
//
// Any thread that writes a file counts its write: the counters are atomic
// words. Loading and saving run in the storage thread (and at start-up).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr char FLASHSTAT_FILE_NAME[] = "C:/flash_stats.bin";
inline constexpr std::size_t FLASHSTAT_BLOCKS = 1024;
inline constexpr std::size_t FLASHSTAT_SYSTEM_FILES = 10;
inline constexpr std::size_t FLASHSTAT_FILE_SIZE = 4184;
inline constexpr uint32_t FLASHSTAT_FAILED_ERASE = 0x80000000u;
inline constexpr uint32_t FLASHSTAT_WEAR_LIMIT = 90000;             // erases of a block worth a report
inline constexpr uint32_t FLASHSTAT_WEAR_REPORT_SECONDS = 2678400;  // 31 days between reports
inline constexpr uint32_t FLASHSTAT_ERASE_TIME_THRESHOLD = 10000000;
inline constexpr uint32_t FLASHSTAT_RATED_ERASES = 100000;
inline constexpr double FLASHSTAT_UNDETERMINED = 1e38;

// Internal-error reports (report_error codes).
inline constexpr uint32_t FLASHSTAT_REPORT_FILE = 192;  // the statistics file could not be made
inline constexpr uint32_t FLASHSTAT_REPORT_WEAR = 198;  // a block is worn or its erase failed

enum FlashstatFile : std::size_t {
  FLASHSTAT_UPGRADE = 0,
  FLASHSTAT_FLASH_STATS,
  FLASHSTAT_VYN_STATIC,
  FLASHSTAT_VYN_STATIC_BACKUP,
  FLASHSTAT_VYN_DYNAMIC,
  FLASHSTAT_VYN_FACTORY,
  FLASHSTAT_VYN_FACTORY_BACKUP,
  FLASHSTAT_DIAGNOSTICS,
  FLASHSTAT_DMM,
  FLASHSTAT_VYN_LOGS,
  FLASHSTAT_OTHER,  // not one of the ten: the word at 4180
};

struct FlashStatusTracker {
  std::atomic<uint32_t> time_not_set{1};
  std::atomic<uint32_t> start_time{0};
  std::array<std::atomic<uint32_t>, FLASHSTAT_BLOCKS> erase_counts{};
  std::array<std::atomic<uint32_t>, FLASHSTAT_SYSTEM_FILES> write_counts{};
  std::atomic<uint32_t> other_writes{0};
};
extern FlashStatusTracker flash_status_tracker;
extern std::atomic<uint32_t> flashstat_update_needed;
extern std::atomic<uint32_t> BistFlashEraseTimeWithinLimits;
extern std::atomic<uint32_t> MaxFlashEraseTime;

// The tracker as the file's bytes, and back.
void flashstat_serialise(std::array<uint8_t, FLASHSTAT_FILE_SIZE>& bytes);
void flashstat_deserialise(const std::array<uint8_t, FLASHSTAT_FILE_SIZE>& bytes);

// Clears the tracker and reads the file; when it cannot be opened a new one
// is made (time not set, every erase counter 1, no writes). Afterwards no
// update is needed and no wear was reported.
void flashstat_load_counters();
// When an update is needed (or, with `counters_too`, when a write was
// counted since the last save): the tracker written whole into the
// existing file; 1 when written or nothing was to do.
int FLASHSTAT_saveStatsToFile(bool counters_too = false);
// The start time, once: update needed and the backup task signalled.
void flashstat_set_timestamp(uint32_t seconds);
// The write counter of the written file (its path as the kit reports it).
void FLASHSTAT_incrementFlashFileWriteCounter(const char* path);
// Which counter a path counts in.
FlashstatFile flashstat_fileOf(const char* path);
void FLASHSTAT_updateEraseCounters(uint32_t first_block, uint32_t count, int succeeded);
int FLASHSTAT_setMaxEraseTime(uint32_t time);
uint32_t flashstat_getMaxEraseTime();
uint32_t flashstat_getEraseThreshold();
void flashstat_BistInit();
void flashstat_BistFactoryInit();
void flashstat_ResetBist();
int flashstat_bist();
uint32_t flashstat_getNumBlocks();
// The sum of the erase counters (bit 31 left out).
uint64_t flashstat_get_total_erase_count();
// Remaining seconds at `now` (FLASHSTAT_UNDETERMINED without a start time
// or a rate).
double flashstat_estimatedLifetime(uint32_t now);

void FLASHSTAT_displayFileWriteCounters(uint32_t slot);
void FLASHSTAT_displayBlockHistogram(uint32_t slot);
void FLASHSTAT_displayEstimatedLifetime(uint32_t slot);
