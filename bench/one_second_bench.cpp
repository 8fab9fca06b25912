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
#include "modules/art_ast.h"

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
