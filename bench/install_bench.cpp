// One install of the default framework on a running meter, as the console's
// "f" makes it: the template interpreter under the framework lock, every
// module of the framework already online. Measured for the build's default
// framework and for the full-size framework of support/full_framework.h
// (counters: lines, entries of the one-second and high-speed sequences, and
// the processor use the sequencer counts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_calls.h"
#include "framework/dia_shared.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "framework/sqr.h"
#include "support/full_framework.h"

namespace {

using namespace benchcalls;

// The first failing token of an install, or empty when every line succeeds.
std::string first_fault(std::span<const std::string_view> lines) {
  std::vector<ModsetupFault> faults;
  if (MODSETUP_Main_Collecting(lines, faults) == 1) return {};
  if (faults.empty()) return "refused without a fault";
  const ModsetupFault& f = faults.front();
  return "line " + std::to_string(f.line) + " pass " + std::to_string(f.pass) + " " + f.token + ": " + f.reason + " (" +
         std::to_string(faults.size()) + " faults)";
}

void BM_install_on_running_meter(benchmark::State& state) {
  start_meter();
  const fullsize::Framework full = fullsize::framework();
  const std::span<const std::string_view> lines =
      state.range(0) == 1 ? std::span<const std::string_view>(full.lines) : MODSETUP_DefaultModules();
  // The meter runs the framework: every module of it created and online.
  std::string fault = first_fault(lines);
  if (fault.empty()) {
    FrameworkLock lock;
    if (const std::string offline = fullsize::first_offline(lines); !offline.empty()) fault = "offline: " + offline;
  }
  if (!fault.empty()) {
    state.SkipWithError(fault.c_str());
    stop_meter();
    return;
  }
  int ok = 1;
  for (auto _ : state) {
    FrameworkLock lock;
    ok &= MODSETUP_Main(lines);
  }
  if (ok != 1) state.SkipWithError("an install failed");
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["one_second"] = SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count;
  state.counters["high_speed"] = SQR_unpack_bounds(SQR_onecycle_x_bounds.load()).count;
  state.counters["cpu_percent"] = AnyData_CastTo_Float(&DIA_proc_power_used);
  stop_meter();
}
BENCHMARK(BM_install_on_running_meter)->ArgName("full_size")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
