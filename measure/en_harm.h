// The harmonics service: from the signal processor's FFT of each 10-cycle
// (50 Hz) or 12-cycle (60 Hz) window, the power-quality harmonics in the
// manner of IEC 61000-4-7 (harmonic and centred interharmonic subgroups,
// corrected for the anti-alias filter), aggregated per IEC 61000-4-30 over
// 150/180-cycle intervals (free-running, and synchronised to the 10-minute
// tick) and over 10-minute intervals; mains-signalling magnitudes for five
// slots; harmonic phases relative to V1; a CSV debug stream; and the feed of
// the symmetrical components (measure/symmtric.h).
//
// The design runs it as two tasks fed by the signal processor's interrupt
// side. This program starts neither task and nothing delivers FFT data, so
// every result stays 0; the task bodies are the step functions below, which
// tests feed through `ENHARM_getFftData`:
//   ENHARM_getFftData        a channel's window (after channel 6: a window
//                            is complete)
//   ENHARM_aggregationStep   one complete window: the 150/180-cycle and
//                            10-minute sums (and hands over a full
//                            150/180-cycle buffer)
//   ENHARM_harmonicsStep150180   one full 150/180-cycle buffer
//   ENHARM_harmonicsStepTenMin   one complete 10-minute interval
//
// Channels are the measurement channels 0, 1, 2, 4, 5, 6 (V1 V2 V3 I1 I2
// I3). H = the variant's harmonic orders (50, 40 or 1).
#pragma once
#include <cstdint>

#include "framework/provided.h"
#include "host/amx_ravo.h"
#include "host/timestamp.h"
#include "measure/complex.h"

inline constexpr uint16_t ENHARM_NUM_CHANNELS = 7;   // 0..6, 3 (V4) not used
inline constexpr uint16_t ENHARM_NUM_SLOTS = 6;      // the valid channels
inline constexpr uint16_t ENHARM_WINDOW_BINS = 760;  // bins per channel and window
inline constexpr uint16_t ENHARM_WINDOWS_PER_150180 = 15;
inline constexpr uint16_t ENHARM_MAINS_SLOTS = 5;
// Highest harmonic or interharmonic number a debug mode takes.
inline constexpr uint16_t ENHARM_DEBUG_MAX_NUMBER = 50;
// The anti-alias filter's corner frequency.
inline constexpr float ENHARM_FILTER_CORNER_HZ = 7575.7578125f;
// Self-test limits in time-base ticks: one window, and the 150/180-cycle
// plus 10-minute work.
inline constexpr uint32_t ENHARM_WINDOW_LIMIT_TICKS = 618700;
inline constexpr uint32_t ENHARM_HARMONICS_LIMIT_TICKS = 4124672;

// Event bits of the window hand-over (`calcgrp`).
inline constexpr uint32_t ENHARM_EVENT_WINDOW = 0x8000;
inline constexpr uint32_t ENHARM_EVENT_TEN_MINUTES = 0x4000;

// One FFT bin as the signal processor delivers it.
struct EnharmFftBin {
  int32_t re;
  int32_t im;
};

// One channel's FFT of one window: header {u32; u32 whose low 16 bits are
// the channel; u32}, then the bins. The first header word of channel 6 is
// the 10-minute flag (1 at a 10-minute boundary).
struct EnharmFftBlock {
  uint32_t header[3];
  EnharmFftBin bins[ENHARM_WINDOW_BINS];
};

// Debug modes.
enum EnharmDebugMode : uint16_t {
  ENHARM_DEBUG_OFF = 0,
  ENHARM_DEBUG_HARMONIC = 1,
  ENHARM_DEBUG_INTERHARMONIC = 2,
  ENHARM_DEBUG_SYMMETRICAL = 3,
  ENHARM_DEBUG_V1_PHASE = 4,
};

// A full 150/180-cycle buffer waits for the harmonics task here.
extern KernelSemaphore ENHARM_harmonicsTaskSem;

// 1 for the channels 0, 1, 2, 4, 5, 6; 0 for 3 and above 6.
int ENHARM_isValidChannel(uint16_t channel);
// Clears the three update times and the mains-signalling slots.
void ENHARM_init();
// Copies a valid channel's bins and header into the window being filled;
// after channel 6 the window is complete (event bit 0x8000) and the next
// one is filled.
void ENHARM_getFftData(const EnharmFftBlock* block);

// The task steps. Each answers 1 when it had work (a complete window, a
// signalled buffer, a 10-minute interval), else 0 and does nothing.
int ENHARM_aggregationStep();
int ENHARM_harmonicsStep150180();
int ENHARM_harmonicsStepTenMin();
// The task bodies of the design (never started here): the first clears the
// 150/180-cycle buffers and then runs the aggregation step per window, the
// second the two harmonics steps.
void ENHARM_aggregateFftResultsTask();
void ENHARM_harmonicsTask();

// Results: harmonic magnitudes (index 0..H-1 = orders 1..H, then Total,
// Cap, Ind, Even, Odd), interharmonic groups (0..H-1, group i between order
// i and i + 1) and phases (0..H-1, degrees relative to V1); 0 outside the
// table or for an invalid channel.
float ENHARM_get150180CycleHarmonicMagnitude(uint16_t index, uint16_t channel);
float ENHARM_getTenMinHarmonicMagnitude(uint16_t index, uint16_t channel);
float ENHARM_get150180CycleInterharmonicMagnitude(uint16_t group, uint16_t channel);
float ENHARM_getTenMinInterharmonicMagnitude(uint16_t group, uint16_t channel);
float ENHARM_get150180CycleHarmonicPhase(uint16_t index, uint16_t channel);
float ENHARM_getTenMinHarmonicPhase(uint16_t index, uint16_t channel);
TimeStamp ENHARM_get150180CycleUpdateTime();
uint32_t ENHARM_getTenMinUpdateTime();

// The 10/12-cycle fundamental of channel 0-2 (scale of gain channel 0) or
// 4-6 (gain channel 3) x 0.25 into `out`, answering 4 x that scale; 0 for a
// scale below 0.001 or another channel (out then untouched).
float ENHARM_load1012CycleScaledVector(Complex* out, uint16_t channel);
// (re^2 + im^2) / 1024 in 64 bits.
int64_t ENHARM_calculateSquaredMagnitude(const Complex* value);
// fmod 360 folded into -180..180.
float ENHARM_normalizeAngleDegrees(float degrees);
// Gain of the 5th-order Bessel anti-alias filter at f: 1 - 0.0018534 r -
// 0.31684 r^2 with r = f / corner, at least 0.01; 1 for a corner <= 0.
float ENHARM_get5thOrderBesselMagnitudeError(float frequency, float corner);
// Mode 1: free 0, sync 1; mode 2: both 1; any other: free 1, sync 0.
void ENHARM_getIntervalFlagsFromAggregationMode(uint16_t mode, int* free_running, int* synchronised);

// Mains signalling: slot 0..4. Enable 1 registers (frequency in Hz, channel,
// both magnitudes 0), anything else frees the slot.
void ENHARM_registerMainsSignalingFrequency(uint16_t frequency, uint16_t channel, uint16_t slot, int enable);
// The largest magnitude since the last read, then 0; -1 for a slot that is
// not registered.
float ENHARM_getMainsSignalMagnitude(uint16_t slot);
float ENHARM_getMainsSignalFundamentalMagnitude(uint16_t slot);
void ENHARM_outputMainsSignalingTable();

// Debug stream: mode 0..4; modes 1 and 2 take a number 1..50. Answers 1, or
// 0 (nothing changed) for a mode above 4 or a number out of range. The new
// mode takes effect at the next window.
int ENHARM_setDebugMode(uint16_t mode, uint16_t number);

// Self-test: 1 while the time limit was met; when it was not, answers 0 once
// and sets the flag again. Longest times in microseconds. A reset (also the
// state at start) clears the longest time and sets the flag.
int ENHARM_aggregationTaskBist();
int ENHARM_harmonicsTaskBist();
uint32_t ENHARM_getMaxAggregationTaskTime();
uint32_t ENHARM_getMaxHarmonicsTaskTime();
void ENHARM_resetAggregationTaskBist();
void ENHARM_resetHarmonicsTaskBist();

// Local time of a UTC second (the Clock's time-zone offset, and its DST
// offset while daylight saving is on), and the time column of the debug
// streams of this service and the aggregator: "hh:mm:ss.mmm" of it.
uint32_t ENHARM_localSeconds(uint32_t utc);
void ENHARM_printLocalTime(const TimeStamp& t);

// Back to the state of a fresh start: every buffer, index, counter, result,
// debug setting and self-test word. For tests and benchmarks.
void ENHARM_resetForTest();

// ---- the other power-quality debug outputs ----------------------------------
// Stopped when a debug mode is set: the Power Quality Aggregator's and the
// flicker service's (modules/flksrv.h), in that order.
struct EnharmOtherDebug {
  void (*stop)();
};
extern Provided<EnharmOtherDebug> ENHARM_OtherDebug;
