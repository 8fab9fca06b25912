// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed (its share of one core, and
// the resident size before and after an hour of passes); the high-speed
// thread's 8 ms step beside it (its share of the 8 ms); and one formula
// parse.
#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <fstream>
#include <string>

#include "bench_calls.h"
#include "framework/sqr.h"
#include "host/main.h"
#include "modules/art_ast.h"
#include "storage/wre.h"

namespace {

using namespace benchcalls;

// Entries of the one-second execution sequence.
double sequenced() { return SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count; }

// Processor time of this thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Resident size of this process in MiB (VmRSS), 0 when it cannot be read.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Every module of the default framework online; an hour of passes (3600)
// runs ahead of the timed ones, with the resident size before and after.
void BM_one_second_pass(benchmark::State& state) {
  start_meter();
  const double before = resident_mib();
  for (int i = 0; i < 3600; ++i) MAIN_module_execution_pass();
  const double after = resident_mib();
  const double began = thread_cpu_seconds();
  for (auto _ : state) MAIN_module_execution_pass();
  const double took = thread_cpu_seconds() - began;
  state.counters["sequenced"] = sequenced();
  state.counters["high_speed"] = SQR_unpack_bounds(SQR_onecycle_x_bounds.load()).count;
  state.counters["percent_of_core"] = took / static_cast<double>(state.iterations()) * 100.0;
  state.counters["resident_MiB"] = before;
  state.counters["resident_MiB_3600"] = after;
  stop_meter();
}
BENCHMARK(BM_one_second_pass);

// The high-speed thread's step, as it runs every 8 ms: the Waveform
// Recorders' waveform step under the framework lock, the default
// framework's twelve recorders online.
void BM_high_speed_step(benchmark::State& state) {
  start_meter();
  const double began = thread_cpu_seconds();
  for (auto _ : state) {
    FrameworkLock lock;
    for (uint16_t i = 0; i < MAIN_WAVEFORM_RECORDERS; ++i) WRE_WF_Operate(i);
  }
  const double took = thread_cpu_seconds() - began;
  state.counters["percent_of_8ms"] = took / static_cast<double>(state.iterations()) / 8e-3 * 100.0;
  stop_meter();
}
BENCHMARK(BM_high_speed_step);

// One parse of a 49-character formula (ranges expanded, 57 nodes), as a
// client's formula write costs it.
void BM_formula_parse(benchmark::State& state) {
  constexpr char kFormula[] = "avg(p1(1:10),p2(1:10))+sum(s1:s8)*sqrt(abs(s3+1))";
  static_assert(sizeof kFormula - 1 == 49);
  ArtTree tree{};
  std::array<char, ART_ERROR_TEXT_SIZE> error{};
  for (auto _ : state) {
    const int ok = ART_AST_parse(kFormula, &tree, error, 0);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_formula_parse);

}  // namespace

BENCHMARK_MAIN();
