// The file-system throughput monitor: bytes written per 5-second and per
// day interval against limits, with the peak rates and a self-test flag.
//
// Interval starts are counted in time-base ticks (4,124,672 per second).
// The host's processor time base reads 0, so the monitor counts its ticks
// from the host clock's seconds. Kernel timers never fire on the host: the
// storage thread ends the intervals that have passed
// (FS_serviceThroughputMonitor). Every writing thread adds its bytes; the
// counters are atomic words.
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr uint64_t FS_TICKS_PER_SECOND = 4124672;
inline constexpr uint32_t FS_LONG_INTERVAL_SECONDS = 86400;
inline constexpr uint32_t FS_SHORT_INTERVAL_SECONDS = 5;
inline constexpr uint32_t FS_LONG_RATE_LIMIT = 3000;     // bytes per second over a day
inline constexpr uint32_t FS_SHORT_RATE_LIMIT = 240000;  // bytes per second over 5 s

struct FsThroughputInterval {
  std::atomic<uint64_t> start{0};  // ticks
  std::atomic<uint32_t> bytes{0};
};

struct FsThroughputMonitorState {
  std::atomic<bool> running{false};
  FsThroughputInterval long_interval;
  FsThroughputInterval short_interval;
  std::atomic<uint64_t> long_interval_erases{0};  // total erase count at the long interval's start
  std::atomic<uint32_t> LongIntervalPeak{0};
  std::atomic<uint32_t> ShortIntervalPeak{0};
};
extern FsThroughputMonitorState FS_ThroughputMonitor;
extern std::atomic<uint32_t> FS_BistThroughputWithinLimits;

// The monitor's time in ticks.
uint64_t FS_now_ticks();

void FS_ThroughputMonitorInit();         // self-test flag 1, not running
void FS_ThroughputMonitorFactoryInit();  // peaks 0
void FS_StartFileSystemThrougputMonitor();
void FS_ThroughputMonitorReset();
void FS_ResetFileSystemThrougputMonitor();
void FS_updateBytesWritten(uint32_t bytes);
void FS_RestartLongIntervalThroughputMonitor();
void FS_RestartShortIntervalThroughputMonitor();
void FS_ProcessLongIntervalThroughput();
void FS_ProcessShortIntervalThroughput();
// Ends each interval whose time has passed (the storage thread's pass).
void FS_serviceThroughputMonitor();
int FS_Bist();
void FS_DisplayFileSystemThroughput();
