// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed.
#include <benchmark/benchmark.h>

#include <string_view>

#include "host/console_io.h"
#include "host/main.h"
#include "host/startup.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "framework/fwlock.h"

namespace {

void BM_one_second_pass(benchmark::State& state) {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  {
    FrameworkLock lock;
    CalcInit();
    HarmonicsInit();
  }
  for (auto _ : state) MAIN_module_execution_pass();
  CON_set_sink(nullptr);
  MAIN_reset_options();
}
BENCHMARK(BM_one_second_pass);

}  // namespace

BENCHMARK_MAIN();
