// One install of the default framework on a running meter, as the console's
// "f" makes it: the template interpreter under the framework lock, every
// module of the framework already online (counters: lines, entries of the
// one-second and high-speed sequences, and the processor use the sequencer
// counts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_calls.h"
#include "framework/dia_shared.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "framework/sqr.h"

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
  const std::span<const std::string_view> lines = MODSETUP_DefaultModules();
  // The meter runs the framework: every line of it succeeds.
  if (const std::string fault = first_fault(lines); !fault.empty()) {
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
BENCHMARK(BM_install_on_running_meter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
