// The harmonics service's task steps against their limits: one window
// (handed in and aggregated; limit 618,700 time-base ticks, about 150 ms)
// and one 150/180-cycle buffer (limit one second), fed with a full spectrum
// on every channel and a measured fundamental of 60 Hz.
#include <benchmark/benchmark.h>

#include "measure/en_harm.h"
#include "measure/qcalc_seam.h"
#include "support/fft_windows.h"

namespace {

void prepare(fixture::FftWindows& feed) {
  fixture::fresh_harmonics_service();
  QCALC_SEAM_setHalfCycleTicks(34372);
  for (uint16_t c : {0, 1, 2, 4, 5, 6})
    for (uint16_t k = 0; k < ENHARM_WINDOW_BINS; ++k) feed.set_magnitude(c, k, 1000 + k);
  for (uint16_t slot = 0; slot < ENHARM_MAINS_SLOTS; ++slot)
    ENHARM_registerMainsSignalingFrequency(static_cast<uint16_t>(217 + 100 * slot), 0, slot, 1);
}

// debug 0: only the fundamental of each channel; debug 1: every bin with
// the harmonics of the window.
void BM_HarmonicsWindowStep(benchmark::State& state) {
  fixture::FftWindows feed;
  prepare(feed);
  if (state.range(0) != 0) ENHARM_setDebugMode(1, 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(feed.window());
    while (ENHARM_harmonicsStep150180() != 0) {
    }
  }
  ENHARM_setDebugMode(0, 0);
}
BENCHMARK(BM_HarmonicsWindowStep)->Arg(0)->Arg(1);

void BM_Harmonics150180Step(benchmark::State& state) {
  fixture::FftWindows feed;
  prepare(feed);
  for (auto _ : state) {
    state.PauseTiming();
    feed.windows(ENHARM_WINDOWS_PER_150180);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ENHARM_harmonicsStep150180());
  }
}
BENCHMARK(BM_Harmonics150180Step);

void BM_HarmonicsTenMinuteStep(benchmark::State& state) {
  fixture::FftWindows feed;
  prepare(feed);
  for (auto _ : state) {
    state.PauseTiming();
    feed.window(true);
    while (ENHARM_harmonicsStep150180() != 0) {
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(ENHARM_harmonicsStepTenMin());
  }
}
BENCHMARK(BM_HarmonicsTenMinuteStep);

}  // namespace

BENCHMARK_MAIN();
