// The start-up order up to the banner: host layer, factory pass, the
// template installs, the power-up pass, the second framework install and
// the security clean-up, with and without -n, for the build's default
// framework and for the full-size framework of support/full_framework.h;
// and the program itself, offline_meter_a started as a process, from its
// start to the console prompt with and without -n (counter: its resident
// size at the prompt).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/meter_process.h"
#include "framework/fac.h"
#include "host/console_io.h"
#include "host/main.h"
#include "host/startup.h"
#include "support/full_framework.h"

namespace {

void BM_STARTUP_run(benchmark::State& state) {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  fullsize::Framework full;
  if (state.range(1) == 1) {
    // The generated lines take the factory values of their modules.
    main_installFmwkOnStartup = 0;
    STARTUP_run();
    full = fullsize::framework();
    STARTUP_use_default_framework_for_test(full.lines);
  }
  main_installFmwkOnStartup = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    STARTUP_run();
    benchmark::DoNotOptimize(FAC_template_string[0]);
  }
  state.counters["lines"] = static_cast<double>(state.range(1) == 1 ? full.lines.size() : MODSETUP_NumDefaultModuleCommands());
  STARTUP_use_default_framework_for_test({});
  CON_set_sink(nullptr);
  MAIN_reset_options();
}
BENCHMARK(BM_STARTUP_run)
    ->ArgNames({"install_twice", "full_size"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Resident size of a process in KiB (VmRSS), 0 when it cannot be read.
double resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

void BM_program_to_prompt(benchmark::State& state) {
  double resident = 0;
  int run = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {"-p", std::to_string(e2e_free_port()), "-i",
                                     "bench" + std::to_string(getpid()) + "_" + std::to_string(run++)};
    if (state.range(0) == 0) args.emplace_back("-n");
    const auto start = std::chrono::steady_clock::now();
    MeterProcess meter(METER_PROGRAM_A, args);
    if (!meter.wait_for("Type \"?\" for help\n\n>")) {
      state.SkipWithError("no prompt");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    resident = resident_kib(meter.pid());
    meter.send("q\r");
    meter.wait_exit();
  }
  state.counters["resident_MiB"] = resident / 1024;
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
