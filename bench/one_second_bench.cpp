// The module-execution thread's one-second pass (event counter reset, demo
// measurements, Clock, both execution sequences, harmonics) after a full
// start-up with the default framework installed, and one formula parse.
#include <benchmark/benchmark.h>

#include <array>

#include "bench_calls.h"
#include "framework/sqr.h"
#include "host/main.h"
#include "modules/art_ast.h"

namespace {

using namespace benchcalls;

// Entries of the one-second execution sequence.
double sequenced() { return SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count; }

void BM_one_second_pass(benchmark::State& state) {
  start_meter();
  for (auto _ : state) MAIN_module_execution_pass();
  state.counters["sequenced"] = sequenced();
  stop_meter();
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
