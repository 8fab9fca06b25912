// The start-up order up to the banner: host layer, factory pass, the
// template installs, the power-up pass, the second framework install and
// the security clean-up (with and without -n).
#include <benchmark/benchmark.h>

#include <string_view>

#include "app/main.h"
#include "app/startup.h"
#include "framework/fac.h"
#include "host/console_io.h"

namespace {

void BM_STARTUP_run(benchmark::State& state) {
  MAIN_reset_options();
  main_installFmwkOnStartup = static_cast<int32_t>(state.range(0));
  CON_set_sink([](std::string_view) {});
  for (auto _ : state) {
    STARTUP_run();
    benchmark::DoNotOptimize(FAC_template_string[0]);
  }
  CON_set_sink(nullptr);
  MAIN_reset_options();
}
BENCHMARK(BM_STARTUP_run)->ArgName("install_twice")->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
