// The start-up order up to the banner: host layer, factory pass, the
// template installs, the power-up pass, the second framework install and
// the security clean-up, with and without -n; and the program itself,
// offline_meter_a started as a process, from its start to the console
// prompt with and without -n (counters: its resident size and the processor
// time of all its threads at the prompt, which the machine's load does not
// stretch as it does the time to the prompt).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "e2e/meter_process.h"
#include "framework/fac.h"
#include "framework/modsetup.h"
#include "host/console_io.h"

namespace {

void BM_STARTUP_run(benchmark::State& state) {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  main_installFmwkOnStartup = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    STARTUP_run();
    benchmark::DoNotOptimize(FAC_template_string[0]);
  }
  state.counters["lines"] = static_cast<double>(MODSETUP_NumDefaultModuleCommands());
  CON_set_sink(nullptr);
  MAIN_reset_options();
}
BENCHMARK(BM_STARTUP_run)->ArgName("install_twice")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Resident size of a process in KiB (VmRSS), 0 when it cannot be read.
double resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

// Processor time of a process so far (all its threads) in ms, 0 when it
// cannot be read.
double processor_ms(pid_t pid) {
  clockid_t clock{};
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_program_to_prompt(benchmark::State& state) {
  double resident = 0;
  double processor = 0;
  int run = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {"-i", "bench" + std::to_string(getpid()) + "_" + std::to_string(run++)};
    if (state.range(0) == 0) args.emplace_back("-n");
    std::unique_ptr<MeterProcess> meter;
    const auto start = std::chrono::steady_clock::now();
    if (e2e_start_on_a_free_port(meter, METER_PROGRAM_A, args) == 0) {
      state.SkipWithError("no prompt");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    resident = resident_kib(meter->pid());
    processor += processor_ms(meter->pid());
    meter->send("q\r");
    meter->wait_exit();
  }
  state.counters["resident_MiB"] = resident / 1024;
  state.counters["processor_ms"] = run == 0 ? 0 : processor / run;
}
// Each run ends with the program's shut-down (two seconds), outside the
// time measured.
BENCHMARK(BM_program_to_prompt)
    ->ArgName("install_twice")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
