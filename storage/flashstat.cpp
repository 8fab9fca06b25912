// Flash statistics: the tracker, its file, the wear reports and the
// lifetime estimate.
#include "storage/flashstat.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "framework/record_fields.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "storage/filesys.h"

FlashStatusTracker flash_status_tracker;
std::atomic<uint32_t> flashstat_update_needed{0};
// A latch: an erase time over the threshold clears it, and flashstat_bist() reports that once and
// sets it again.
std::atomic<uint32_t> BistFlashEraseTimeWithinLimits{1};
std::atomic<uint32_t> MaxFlashEraseTime{0};

namespace {

// Byte offsets in the file. 8 + 1024 x 4 = 4104 and 4180 + 4 = 4184, so the last word ends exactly
// at FLASHSTAT_FILE_SIZE. A changed offset or block count makes existing files load wrongly.
constexpr std::size_t kEraseAt = 8;
constexpr std::size_t kWritesAt = 4104;
constexpr std::size_t kOtherAt = 4180;

// Wear reports: whether one was made since loading, and when.
std::atomic<uint32_t> flashstat_event_flag{0};
// Has a meaning only while flashstat_event_flag is 1.
std::atomic<uint32_t> flashstat_previous_event_seconds{0};
// A write was counted since the statistics were last saved.
std::atomic<bool> counted_since_save{false};

// Names are paired with their counters explicitly, so the order here need not follow the enum. The
// paths carry no drive letter.
constexpr std::array<std::pair<std::string_view, FlashstatFile>, 9> kExactNames = {{
    {"/upgrade_info.bin", FLASHSTAT_UPGRADE},
    {"/flash_stats.bin", FLASHSTAT_FLASH_STATS},
    {"/vyn_static.bin", FLASHSTAT_VYN_STATIC},
    {"/vyn_static_backup.bin", FLASHSTAT_VYN_STATIC_BACKUP},
    {"/vyn_dynamic.bin", FLASHSTAT_VYN_DYNAMIC},
    {"/vyn_factory.bin", FLASHSTAT_VYN_FACTORY},
    {"/vyn_factory_backup.bin", FLASHSTAT_VYN_FACTORY_BACKUP},
    {"/vyn_logs/dmm.bin", FLASHSTAT_DMM},
    {"/diags.bin", FLASHSTAT_DIAGNOSTICS},
}};

void clear_tracker() {
  FlashStatusTracker& t = flash_status_tracker;
  t.time_not_set = 0;
  t.start_time = 0;
  for (auto& c : t.erase_counts) c = 0;
  for (auto& c : t.write_counts) c = 0;
  t.other_writes = 0;
}

// Gives up after 20 waits of 50 ms, about a second, so a stalled terminal delays a printout but
// cannot block it for good.
void wait_for_debug_room() {
  for (int waits = 0; waits < 20 && DEBUG_bytesAvailableInTxBuffer() < 200; ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Writes the whole tracker into the file opened with `flags`; 1 when all of
// it went and the file closed.
int write_file(int flags) {
  std::array<uint8_t, FLASHSTAT_FILE_SIZE> bytes{};
  flashstat_serialise(bytes);
  const int fd = FILESYS_open(FLASHSTAT_FILE_NAME, flags, FILESYS_MODE_READ_WRITE);
  if (fd < 0) return 0;
  const bool whole = FILESYS_write(fd, bytes.data(), FLASHSTAT_FILE_SIZE) == static_cast<int>(FLASHSTAT_FILE_SIZE);
  // The close is a statement of its own so that it also runs after a short write; otherwise the
  // descriptor would stay open.
  const bool closed = FILESYS_close(fd) == 0;
  return whole && closed ? 1 : 0;
}

}  // namespace

// The initial fill keeps the gap between the write counters and the last word at zero. Each word
// is loaded atomically by itself, so counts made during the copy may appear in some words and not
// in others.
void flashstat_serialise(std::array<uint8_t, FLASHSTAT_FILE_SIZE>& bytes) {
  using record_field::put;
  const FlashStatusTracker& t = flash_status_tracker;
  bytes.fill(0);
  put<uint32_t>(bytes.data(), t.time_not_set.load());
  put<uint32_t>(bytes.data() + 4, t.start_time.load());
  for (std::size_t k = 0; k < FLASHSTAT_BLOCKS; ++k) put<uint32_t>(bytes.data() + kEraseAt + 4 * k, t.erase_counts[k]);
  for (std::size_t k = 0; k < FLASHSTAT_SYSTEM_FILES; ++k)
    put<uint32_t>(bytes.data() + kWritesAt + 4 * k, t.write_counts[k]);
  put<uint32_t>(bytes.data() + kOtherAt, t.other_writes.load());
}

void flashstat_deserialise(const std::array<uint8_t, FLASHSTAT_FILE_SIZE>& bytes) {
  using record_field::get;
  FlashStatusTracker& t = flash_status_tracker;
  t.time_not_set = get<uint32_t>(bytes.data());
  t.start_time = get<uint32_t>(bytes.data() + 4);
  for (std::size_t k = 0; k < FLASHSTAT_BLOCKS; ++k) t.erase_counts[k] = get<uint32_t>(bytes.data() + kEraseAt + 4 * k);
  for (std::size_t k = 0; k < FLASHSTAT_SYSTEM_FILES; ++k)
    t.write_counts[k] = get<uint32_t>(bytes.data() + kWritesAt + 4 * k);
  t.other_writes = get<uint32_t>(bytes.data() + kOtherAt);
}

void flashstat_load_counters() {
  // Clearing comes first, so a read that fails leaves zeros and not the counts from before the
  // load.
  clear_tracker();
  std::array<uint8_t, FLASHSTAT_FILE_SIZE> bytes{};
  const int fd = FILESYS_open(FLASHSTAT_FILE_NAME, FILESYS_READ, FILESYS_MODE_READ);
  bool loaded = false;
  if (fd >= 0) {
    loaded = FILESYS_read(fd, bytes.data(), FLASHSTAT_FILE_SIZE) == static_cast<int>(FLASHSTAT_FILE_SIZE);
    FILESYS_close(fd);
  }
  if (loaded) {
    flashstat_deserialise(bytes);
  } else if (fd < 0) {
    // Only a failed open makes a new file; one that opens but reads short is not overwritten here.
    // The flag set to 1 lets flashstat_set_timestamp() accept the first time it is given.
    FlashStatusTracker& t = flash_status_tracker;
    t.time_not_set = 1;
    for (auto& c : t.erase_counts) c = 1;
    if (write_file(FILESYS_CREATE) == 0) report_error(FLASHSTAT_REPORT_FILE, 1);
  }
  // Reset last, so that loading, or making the new file, does not itself ask for a save.
  flashstat_update_needed = 0;
  counted_since_save = false;
  flashstat_event_flag = 0;
  flashstat_previous_event_seconds = 0;
}

int FLASHSTAT_saveStatsToFile(bool counters_too) {
  // Write counts alone cause a save only when the caller asks for them; erases and the start time
  // set flashstat_update_needed and are saved either way.
  const bool counted = counters_too && counted_since_save.load();
  if (flashstat_update_needed.load() == 0 && !counted) return 1;
  // Cleared before the copy: a change made meanwhile asks for the next save.
  flashstat_update_needed = 0;
  counted_since_save = false;
  if (write_file(FILESYS_READ_WRITE) == 1) return 1;
  // A failed save is retried by the next call even without `counters_too`, because the general
  // flag is raised whichever of the two had asked for it.
  flashstat_update_needed = 1;
  return 0;
}

// Takes effect only while the start time is unset; later calls return at once, so setting the
// clock again does not restart the period that the lifetime estimate is based on.
void flashstat_set_timestamp(uint32_t seconds) {
  FlashStatusTracker& t = flash_status_tracker;
  if (t.time_not_set.load() == 0) return;
  t.start_time = seconds;
  t.time_not_set = 0;
  flashstat_update_needed = 1;
  BACKUP_signalEvent();
}

// Exact names are tried before the prefix: "/vyn_logs/dmm.bin" gets the DMM counter, while other
// paths starting with "/vyn_logs" share one. A null path is taken as empty and counts as
// FLASHSTAT_OTHER.
FlashstatFile flashstat_fileOf(const char* path) {
  const std::string_view p(path != nullptr ? path : "");
  for (const auto& [name, file] : kExactNames)
    if (p == name) return file;
  return p.starts_with("/vyn_logs") ? FLASHSTAT_VYN_LOGS : FLASHSTAT_OTHER;
}

void FLASHSTAT_incrementFlashFileWriteCounter(const char* path) {
  // FLASHSTAT_OTHER is 10, one past the end of write_counts, so it must be sorted out before the
  // array is indexed.
  const FlashstatFile file = flashstat_fileOf(path);
  if (file == FLASHSTAT_OTHER)
    flash_status_tracker.other_writes.fetch_add(1);
  else
    flash_status_tracker.write_counts[file].fetch_add(1);
  // The statistics' own saves do not ask for another save.
  if (file != FLASHSTAT_FLASH_STATS) counted_since_save = true;
}

// Counts one erase for each block of the range and reports wear at most once for the whole call.
// Blocks from 1024 on are ignored, and the 64-bit index keeps first_block + count from wrapping.
void FLASHSTAT_updateEraseCounters(uint32_t first_block, uint32_t count, int succeeded) {
  bool worn = false;
  for (uint64_t b = first_block; b < uint64_t{first_block} + count && b < FLASHSTAT_BLOCKS; ++b) {
    std::atomic<uint32_t>& c = flash_status_tracker.erase_counts[b];
    uint32_t value = c.load();
    // The count is raised in the low 31 bits and the failure bit put back unchanged: 0x80000005
    // becomes 0x80000006. A later successful erase therefore leaves the bit set.
    value = ((value & ~FLASHSTAT_FAILED_ERASE) + 1) | (value & FLASHSTAT_FAILED_ERASE);
    if (succeeded == 0) value |= FLASHSTAT_FAILED_ERASE;
    c = value;
    if ((value & ~FLASHSTAT_FAILED_ERASE) >= FLASHSTAT_WEAR_LIMIT || (value & FLASHSTAT_FAILED_ERASE) != 0) worn = true;
  }
  flashstat_update_needed = 1;
  if (!worn) return;
  TimeStamp now{};
  TimeGet(&now);
  // The first worn block after a load is reported at once, later ones only when 31 days have
  // passed. The subtraction is unsigned, so a clock set back gives a huge difference and a report.
  // The report carries the first block of the range.
  if (flashstat_event_flag.load() == 0 ||
      now.seconds - flashstat_previous_event_seconds.load() >= FLASHSTAT_WEAR_REPORT_SECONDS) {
    report_error(FLASHSTAT_REPORT_WEAR, first_block);
    flashstat_event_flag = 1;
    flashstat_previous_event_seconds = now.seconds;
  }
}

// Only a new maximum is checked against the threshold. After 12000000, a time of 11000000 returns
// 0 and leaves the latch alone, even if flashstat_bist() has set it again.
int FLASHSTAT_setMaxEraseTime(uint32_t time) {
  if (time <= MaxFlashEraseTime.load()) return 0;
  MaxFlashEraseTime = time;
  if (time > FLASHSTAT_ERASE_TIME_THRESHOLD) BistFlashEraseTimeWithinLimits = 0;
  return 1;
}

uint32_t flashstat_getMaxEraseTime() { return MaxFlashEraseTime.load(); }
uint32_t flashstat_getEraseThreshold() { return FLASHSTAT_ERASE_TIME_THRESHOLD; }
void flashstat_BistInit() { BistFlashEraseTimeWithinLimits = 1; }
void flashstat_BistFactoryInit() { MaxFlashEraseTime = 0; }
// Both parts are needed for a fresh start: with the old maximum kept, only an even slower erase
// could clear the latch again.
void flashstat_ResetBist() {
  flashstat_BistInit();
  flashstat_BistFactoryInit();
}

// Reading a failure also consumes it: the call after a 0 returns 1 unless a new maximum over the
// threshold came in between.
int flashstat_bist() {
  if (BistFlashEraseTimeWithinLimits.load() == 1) return 1;
  BistFlashEraseTimeWithinLimits = 1;
  return 0;
}

uint32_t flashstat_getNumBlocks() {
  FFX_getNumBlocks();
  return FLASHSTAT_BLOCKS;
}

uint64_t flashstat_get_total_erase_count() {
  // 64 bits, since 1024 counters of up to 31 bits can exceed a 32-bit sum.
  uint64_t sum = 0;
  for (const auto& c : flash_status_tracker.erase_counts) sum += c.load() & ~FLASHSTAT_FAILED_ERASE;
  return sum;
}

namespace {

uint32_t max_erase_count() {
  uint32_t most = 0;
  // Without the mask, a block with a failed erase would count as more than two thousand million
  // erases.
  for (const auto& c : flash_status_tracker.erase_counts) most = std::max(most, c.load() & ~FLASHSTAT_FAILED_ERASE);
  return most;
}

}  // namespace

// Divides the erases left to the most worn block by the average erase rate per block. With 102400
// erases in 100 days, the average is one per block and day; if the highest count is 100, 99900
// days remain. The result is negative once a block has passed the rated count.
double flashstat_estimatedLifetime(uint32_t now) {
  const FlashStatusTracker& t = flash_status_tracker;
  const uint32_t start = t.start_time.load();
  // Requiring now > start also keeps the age from being zero or wrapping.
  if (t.time_not_set.load() != 0 || now <= start) return FLASHSTAT_UNDETERMINED;
  const double age = static_cast<double>(now - start);
  const double rate =
      static_cast<double>(flashstat_get_total_erase_count()) / age / static_cast<double>(FLASHSTAT_BLOCKS);
  if (rate <= 0.0) return FLASHSTAT_UNDETERMINED;
  return (static_cast<double>(FLASHSTAT_RATED_ERASES) - static_cast<double>(max_erase_count())) / rate;
}

void FLASHSTAT_displayFileWriteCounters(uint32_t slot) {
  // Indexed by counter number, so the lines must stay in FlashstatFile order.
  static constexpr std::array<const char*, FLASHSTAT_SYSTEM_FILES> kLines = {
      "Upgrade:            %d\n", "Flash Stats:        %d\n", "VYN Static:         %d\n", "VYN Static Backup:  %d\n",
      "VYN Dynamic:        %d\n", "VYN Factory:        %d\n", "VYN Factory Backup: %d\n", "Diagnostics:        %d\n",
      "DMM:                %d\n", "VYN Logs:           %d\n",
  };
  varg_debugp(slot, "\n\nFlash File Write Counters\n\n");
  varg_debugp(slot, "FileName            WriteCount\n");
  varg_debugp(slot, "========            ==========\n");
  for (std::size_t k = 0; k < FLASHSTAT_SYSTEM_FILES; ++k)
    varg_debugp(slot, kLines[k], static_cast<int>(flash_status_tracker.write_counts[k].load()));
  varg_debugp(slot, "Other:              %d\n", static_cast<int>(flash_status_tracker.other_writes.load()));
}

void FLASHSTAT_displayBlockHistogram(uint32_t slot) {
  varg_debugp(slot, "\nBlock erase histogram:\n===== ===== =========\n");
  for (std::size_t k = 0; k < FLASHSTAT_BLOCKS; ++k) {
    // Starts a row of four blocks and waits for room before each of the 256 rows, as the whole
    // table is far larger than the 200 bytes waited for.
    if (k % 4 == 0) {
      varg_debugp(slot, "\n");
      wait_for_debug_room();
    }
    const uint32_t c = flash_status_tracker.erase_counts[k].load();
    varg_debugp(slot, "Block %4d: %-6d", static_cast<int>(k), static_cast<int>(c & ~FLASHSTAT_FAILED_ERASE));
    varg_debugp(slot, (c & FLASHSTAT_FAILED_ERASE) != 0 ? "!F" : "  ");
  }
  varg_debugp(slot, "\n\n");
}

void FLASHSTAT_displayEstimatedLifetime(uint32_t slot) {
  TimeStamp now{};
  TimeGet(&now);
  const double estimate = flashstat_estimatedLifetime(now.seconds);
  const unsigned long most = max_erase_count();
  varg_debugp(slot, "Estimated lifetime remaining: ");
  // The exact comparison works because the estimate returns this very constant. A negative
  // estimate, from a block past its rated erases, is printed the same way.
  if (estimate == FLASHSTAT_UNDETERMINED || estimate < 0.0) {
    varg_debugp(slot, "undetermined (try setting time on the meter)\n");
    varg_debugp(slot, "Maximum erase count per block: %lu\n", most);
    return;
  }
  if (estimate > FLASHSTAT_UNDETERMINED) {
    varg_debugp(slot, "too big to measure\n");
    return;
  }
  constexpr double kHour = 3600.0;
  constexpr double kDay = 24 * kHour;
  // Months of 30 days make the year below 360 days: 99900 days print as 277.50 years.
  constexpr double kMonth = 30 * kDay;
  if (estimate <= kDay)
    varg_debugp(slot, "%.2f hours\n", estimate / kHour);
  else if (estimate <= kMonth)
    varg_debugp(slot, "%.2f days\n", estimate / kDay);
  else if (estimate <= 12 * kMonth)
    varg_debugp(slot, "%.2f months\n", estimate / kMonth);
  else
    varg_debugp(slot, "%.2f years\n", estimate / (12 * kMonth));
  varg_debugp(slot, "Maximum erase count per block = %lu, counted over ", most);
  // A determined estimate implies that now is later than the start time, so this does not wrap. An
  // age of 100 days prints as "3 months and 11 days".
  const uint32_t age = now.seconds - flash_status_tracker.start_time.load();
  const uint32_t days = age / 86400;
  if (days >= 30) varg_debugp(slot, "%d months and ", static_cast<int>(days / 30));
  // An age under a day counts as 0 days; otherwise the days past the whole
  // months, counting the day under way.
  varg_debugp(slot, "%d days.\n", days == 0 ? 0 : static_cast<int>(days % 30 + 1));
}
