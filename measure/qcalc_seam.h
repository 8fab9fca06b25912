// The half-cycle seam: what the signal processor would deliver, set by hand.
// No half-cycle engine runs in this program, so every consumer of half-cycle
// data (the harmonics service, the Power Quality Aggregator) would only ever
// see zeros; tests and benchmarks use these calls to feed them. Nothing in
// the programs calls them.
#pragma once
#include <cstdint>

#include "measure/qcalc_JZ.h"

// Back to the state of a program without half-cycle data: both blocks, the
// stamp ring and its index, the zero-crossing RMS voltages, the 10-minute
// synchronisation state, the latest cycle data and `calc_calRmsNow`.
void QCALC_SEAM_reset();
// The current block's result area, writable.
QcalcResultArea& QCALC_SEAM_resultArea();
// The calculation core's per-gain-channel RMS factor (gain channel 0..11).
void QCALC_SEAM_setCalRmsNow(uint16_t gain_channel, float factor);
// Va, Vb, Vc, Vab, Vbc, Vca of the zero-crossing-synchronised RMS.
void QCALC_SEAM_setZeroCrossRms(const float values[6]);
void QCALC_SEAM_setTenMinuteSyncState(int32_t state);
void QCALC_SEAM_setLatestFreqData(const QcalcFreqData& data);
// Stamps at the ring's current index and the one before it `ticks` apart,
// so that the last half cycle lasted that many time-base ticks.
void QCALC_SEAM_setHalfCycleTicks(uint32_t ticks);
