// The flicker statistics: one Pst over a full classifier (every one of the
// 2900 classes holding values, so the percentile walk visits them all), as
// the Flicker module's step costs it at a Pst boundary for one phase.
#include <benchmark/benchmark.h>

#include "modules/flk_stat.h"

namespace {

void BM_pst_full_classifier(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FLK_STAT_initializePstStats(0, 0, 1);
    for (uint32_t& count : flk_stat_instantaneousFlickerStats[0]) count = 7;
    FLK_STAT_numberOfInstantaneousFlickerValues[0] = 7 * FLK_STAT_NUM_CLASSES;
    state.ResumeTiming();
    FLK_STAT_calculateShortTermFlicker(0, 0);
  }
}
BENCHMARK(BM_pst_full_classifier);

}  // namespace

BENCHMARK_MAIN();
