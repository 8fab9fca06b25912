// The measurement pieces of the one-second pass: the demo generator and the
// harmonics registers (one call each; the harmonics alternate between the
// voltage half with the phase check and the publishing half).
#include <benchmark/benchmark.h>

#include "measure/calc_JZ.h"
#include "measure/demo.h"
#include "measure/harmonics.h"

namespace {

void BM_Calc_RavoDEMO(benchmark::State& state) {
  DEMO_index = 0;
  for (auto _ : state) {
    Calc_RavoDEMO();
    benchmark::DoNotOptimize(CtempPF[5]);
  }
}
BENCHMARK(BM_Calc_RavoDEMO);

void BM_HarmonicsCalc(benchmark::State& state) {
  HarmonicsInit();
  HARM_channelCursor = 0;
  Calc_RavoDEMO();
  for (auto _ : state) {
    HarmonicsCalc();
    benchmark::DoNotOptimize(HarmonicTable[6][1]);
  }
}
BENCHMARK(BM_HarmonicsCalc);

// One second of both, as the module-execution thread runs them.
void BM_DemoAndHarmonicsSecond(benchmark::State& state) {
  HarmonicsInit();
  HARM_channelCursor = 0;
  for (auto _ : state) {
    Calc_RavoDEMO();
    HarmonicsCalc();
  }
}
BENCHMARK(BM_DemoAndHarmonicsSecond);

}  // namespace

BENCHMARK_MAIN();
