// The power-quality steps against their limits: the harmonics service's
// window (handed in and aggregated; limit 618,700 time-base ticks, about
// 150 ms) and 150/180-cycle buffer (limit one second), fed with a full
// spectrum on every channel and a measured fundamental of 60 Hz; and the
// Power Quality Aggregator's step, built to run once per half cycle (8.3 ms
// at 60 Hz), fed with a half-cycle block through the seam; and one Pst over
// a full flicker classifier; and the one-second pass of the default
// framework with a nominal voltage set, so that its power-quality modules
// (Voltage Selection, Disturbance Analyzers, Bins, Transient, Flicker,
// Harmonics Measurement and Evaluation, Mains Signaling and Signal Limit
// Evaluation) work on the demo voltages.
#include <benchmark/benchmark.h>

#include <string_view>

#include "app/main.h"
#include "app/startup.h"
#include "bench_calls.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/en_harm.h"
#include "measure/harmonics.h"
#include "measure/qcalc_seam.h"
#include "modules/flk_stat.h"
#include "modules/pqa.h"
#include "modules/sag.h"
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

// One aggregator step of the default framework: on average a cycle added
// every second call and a basic interval (with its 150/180-cycle and
// 10-minute sums) every 24th.
void BM_PQA_operate(benchmark::State& state) {
  MAIN_reset_options();
  CON_set_sink([](std::string_view) {});
  STARTUP_run();
  CalcInit();
  QCALC_SEAM_reset();
  for (uint16_t g = 0; g < CALC_NUM_GAIN_CHANNELS; ++g) QCALC_SEAM_setCalRmsNow(g, 1.0f);
  const int16_t stages[7] = {GC_V1N, GC_V2N, GC_V3N, GC_V4N, GC_I1N, GC_I2N, GC_I3N};
  for (uint16_t r = 0; r < 7; ++r) {
    QCALC_SEAM_resultArea().channel[r].calcGainStage = stages[r];
    QCALC_SEAM_resultArea().channel[r].sum = 1000.0f;
    QCALC_SEAM_resultArea().channel[r].sumsq = 1.0e9f;
  }
  if (PQA_state[0] != 1) state.SkipWithError("the aggregator is not online");
  for (auto _ : state) PQA_operate(0);
  benchmark::DoNotOptimize(PQA_Output[PQA_V_150180]);
  QCALC_SEAM_reset();
  CON_set_sink(nullptr);
  MAIN_reset_options();
}
BENCHMARK(BM_PQA_operate);

// One Pst over a full classifier (each of the 2900 classes holding values,
// so the percentile walk visits them all), as the Flicker module's step
// costs it at a Pst boundary for one phase.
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

void BM_one_second_pass_power_quality(benchmark::State& state) {
  benchcalls::start_meter();
  {
    FrameworkLock lock;
    AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
    AnyData a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_Boolean_Point(&a, 0);
    Map2(SAG_MODULE_HANDLE, VYN_WRITE_STATE, &a, REQUESTER_INTERNAL);
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT32_POINT(&a, 120);
    if (Map2(SAG_NOM_VOLTS_HANDLE, VYN_WRITE_VALUE, &a, REQUESTER_INTERNAL) != 1)
      state.SkipWithError("no nominal voltage");
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_Boolean_Point(&a, 1);
    Map2(SAG_MODULE_HANDLE, VYN_WRITE_STATE, &a, REQUESTER_INTERNAL);
  }
  uint32_t now = HOST_clock_seconds();
  for (auto _ : state) {
    HOST_set_fixed_time(++now);
    MAIN_module_execution_pass();
  }
  HOST_clear_fixed_time();
  benchcalls::stop_meter();
}
BENCHMARK(BM_one_second_pass_power_quality);

}  // namespace

BENCHMARK_MAIN();
