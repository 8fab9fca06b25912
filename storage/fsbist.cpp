// The file-system throughput monitor.
#include "storage/fsbist.h"

#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "storage/flashstat.h"

// Averages the bytes written over a short and a day-long interval that run side by side and checks
// both rates against limits. While the monitor runs, FS_updateBytesWritten feeds both counters;
// FS_serviceThroughputMonitor finds an interval whose time is up, has its rate judged and its peak
// raised, and restarts it. Both intervals share one self-test flag, which a rate over the limit
// sets to 0 and which stays so until FS_Bist reports it or an init or reset sets it again. The
// monitor has to be started first, since counting and servicing return at once before that.
FsThroughputMonitorState FS_ThroughputMonitor;
std::atomic<uint32_t> FS_BistThroughputWithinLimits{1};

namespace {

KernelTimer long_interval_timer;
KernelTimer short_interval_timer;

uint32_t elapsed_seconds(const FsThroughputInterval& interval) {
  const uint64_t now = FS_now_ticks();
  const uint64_t start = interval.start.load();
  // A clock at or behind the start gives 0 instead of a huge unsigned difference, so setting the
  // clock back only delays the interval's end.
  return now > start ? static_cast<uint32_t>((now - start) / FS_TICKS_PER_SECOND) : 0;
}

// The interval's rate, the self-test against the limit, the peak.
void process(FsThroughputInterval& interval, uint32_t seconds, uint32_t limit, std::atomic<uint32_t>& peak) {
  // The divisor is the nominal length, not the time passed: 1,300,000 bytes in a short interval
  // give 260,000 per second, over the limit, while 1,200,000 give exactly 240,000 and pass.
  const uint32_t rate = interval.bytes.load() / seconds;
  if (rate > limit) FS_BistThroughputWithinLimits = 0;
  uint32_t seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once this rate is stored or another thread
  // has stored one at least as high.
  while (rate > seen && !peak.compare_exchange_weak(seen, rate)) {
  }
}

void clear_peaks() {
  FS_ThroughputMonitor.LongIntervalPeak = 0;
  FS_ThroughputMonitor.ShortIntervalPeak = 0;
}

}  // namespace

// Widened before the multiplication, because a 32-bit product would wrap from 1042 seconds on.
uint64_t FS_now_ticks() { return uint64_t{HOST_clock_seconds()} * FS_TICKS_PER_SECOND; }

void FS_ThroughputMonitorInit() {
  FS_BistThroughputWithinLimits = 1;
  FS_ThroughputMonitor.running = false;
}

void FS_ThroughputMonitorFactoryInit() { clear_peaks(); }

void FS_StartFileSystemThrougputMonitor() {
  FS_ThroughputMonitor.running = true;
  FS_RestartLongIntervalThroughputMonitor();
  FS_RestartShortIntervalThroughputMonitor();
}

void FS_ThroughputMonitorReset() {
  clear_peaks();
  FS_StartFileSystemThrougputMonitor();
}

// Leaves the running state as it is but sets the self-test flag back to 1, whereas
// FS_ThroughputMonitorReset starts the monitor and leaves the flag alone.
void FS_ResetFileSystemThrougputMonitor() {
  clear_peaks();
  FS_RestartLongIntervalThroughputMonitor();
  FS_RestartShortIntervalThroughputMonitor();
  FS_BistThroughputWithinLimits = 1;
}

void FS_updateBytesWritten(uint32_t bytes) {
  if (!FS_ThroughputMonitor.running.load()) return;
  FS_ThroughputMonitor.long_interval.bytes.fetch_add(bytes);
  FS_ThroughputMonitor.short_interval.bytes.fetch_add(bytes);
}

void FS_RestartLongIntervalThroughputMonitor() {
  FS_ThroughputMonitor.long_interval.start = FS_now_ticks();
  FS_ThroughputMonitor.long_interval.bytes = 0;
  // The display subtracts this from the current total to get the erases of the interval.
  FS_ThroughputMonitor.long_interval_erases = flashstat_get_total_erase_count();
  cjtmwrite(&long_interval_timer, cjtmconvert(FS_LONG_INTERVAL_SECONDS * 1000));
}

void FS_RestartShortIntervalThroughputMonitor() {
  FS_ThroughputMonitor.short_interval.start = FS_now_ticks();
  FS_ThroughputMonitor.short_interval.bytes = 0;
  cjtmwrite(&short_interval_timer, cjtmconvert(FS_SHORT_INTERVAL_SECONDS * 1000));
}

void FS_ProcessLongIntervalThroughput() {
  process(FS_ThroughputMonitor.long_interval, FS_LONG_INTERVAL_SECONDS, FS_LONG_RATE_LIMIT,
          FS_ThroughputMonitor.LongIntervalPeak);
  FS_RestartLongIntervalThroughputMonitor();
}

void FS_ProcessShortIntervalThroughput() {
  process(FS_ThroughputMonitor.short_interval, FS_SHORT_INTERVAL_SECONDS, FS_SHORT_RATE_LIMIT,
          FS_ThroughputMonitor.ShortIntervalPeak);
  FS_RestartShortIntervalThroughputMonitor();
}

void FS_serviceThroughputMonitor() {
  if (!FS_ThroughputMonitor.running.load()) return;
  // A restart begins at the present time, so a pass after 12 seconds ends one 5-second interval,
  // not two.
  if (elapsed_seconds(FS_ThroughputMonitor.short_interval) >= FS_SHORT_INTERVAL_SECONDS)
    FS_ProcessShortIntervalThroughput();
  if (elapsed_seconds(FS_ThroughputMonitor.long_interval) >= FS_LONG_INTERVAL_SECONDS)
    FS_ProcessLongIntervalThroughput();
}

int FS_Bist() {
  // A failure is reported once: the call that returns 0 also sets the flag back to 1.
  if (FS_BistThroughputWithinLimits.load() == 1) return 1;
  FS_BistThroughputWithinLimits = 1;
  return 0;
}

void FS_DisplayFileSystemThroughput() {
  const FsThroughputMonitorState& m = FS_ThroughputMonitor;
  const uint32_t long_elapsed = elapsed_seconds(m.long_interval);
  const uint32_t long_bytes = m.long_interval.bytes.load();
  const uint64_t total = flashstat_get_total_erase_count();
  const uint64_t at_start = m.long_interval_erases.load();
  const uint64_t erased = total > at_start ? total - at_start : 0;
  varg_debugp(0, "FileSystem Throughput:\n");
  varg_debugp(0, "# of secs into current %d secs interval = %d secs\n", static_cast<int>(FS_LONG_INTERVAL_SECONDS),
              static_cast<int>(long_elapsed));
  varg_debugp(0, "Total bytes written in current interval: %d bytes\n", static_cast<int>(long_bytes));
  // This rate divides by the seconds so far, unlike the peak, and prints 0 while no full second
  // has passed.
  varg_debugp(0, "Throughput in current interval: %d bytes/sec\n",
              long_elapsed == 0 ? 0 : static_cast<int>(long_bytes / long_elapsed));
  varg_debugp(0, "Total erased in current interval: %d\n", static_cast<int>(erased));
  varg_debugp(0, "Peak throughput for %d sec interval = %d bytes/sec\n\n", static_cast<int>(FS_LONG_INTERVAL_SECONDS),
              static_cast<int>(m.LongIntervalPeak.load()));
  const uint32_t short_elapsed = elapsed_seconds(m.short_interval);
  const uint32_t short_bytes = m.short_interval.bytes.load();
  varg_debugp(0, "# of secs into current %d sec interval = %d secs :\n", static_cast<int>(FS_SHORT_INTERVAL_SECONDS),
              static_cast<int>(short_elapsed));
  varg_debugp(0, "Total bytes written in current interval: %d bytes\n", static_cast<int>(short_bytes));
  varg_debugp(0, "Throughput in current interval = %d bytes/sec\n",
              short_elapsed == 0 ? 0 : static_cast<int>(short_bytes / short_elapsed));
  varg_debugp(0, "Peak throughput for %d sec interval = %d bytes/sec\n\n", static_cast<int>(FS_SHORT_INTERVAL_SECONDS),
              static_cast<int>(m.ShortIntervalPeak.load()));
}
