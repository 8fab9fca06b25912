// The Harmonics Measurement module's view of the harmonics service: its
// aggregates by the module's Source handle.
#include "measure/en_harm.h"
#include "measure/en_harm_tables.h"
#include "measure/measmods.h"
#include "modules/hme.h"

namespace {

// Reads the harmonics service on behalf of the module. Each magnitude or phase getter turns the
// Source handle into the service's channel number and asks for one value by index, from either the
// 150/180-cycle or the ten-minute aggregate. Spectrum indexes count from 0, while the distortion
// totals come through the same harmonic getters at the ENHARM_IDX_* indexes. Nothing is stored
// here, so every call goes to the service again. The update times are not asked per channel.
uint16_t channel(uint16_t source) { return FFT_JZ_convertFftHandleToChannel(source); }

}  // namespace

// Any other kind gives 0 without asking the service. Index 0 of kind 0 is the fundamental, which
// read_aggregate needs for interharmonics too.
float HME_JZ_get150180CycleFreqMagnitude(uint16_t index, uint16_t source, uint16_t kind) {
  if (kind == 0) return ENHARM_get150180CycleHarmonicMagnitude(index, channel(source));
  if (kind == 1) return ENHARM_get150180CycleInterharmonicMagnitude(index, channel(source));
  return 0.0f;
}

float HME_JZ_getTenMinFreqMagnitude(uint16_t index, uint16_t source, uint16_t kind) {
  if (kind == 0) return ENHARM_getTenMinHarmonicMagnitude(index, channel(source));
  if (kind == 1) return ENHARM_getTenMinInterharmonicMagnitude(index, channel(source));
  return 0.0f;
}

// The totals take no `kind`: they are read from the harmonics only, and hme_output marks them not
// available for interharmonics.
float HME_JZ_get150180CycleTotalFreqMagnitude(uint16_t source) {
  return ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_TOTAL, channel(source));
}
float HME_JZ_get150180CycleTotalCapFreqMagnitude(uint16_t source) {
  return ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_CAP, channel(source));
}
float HME_JZ_get150180CycleTotalIndFreqMagnitude(uint16_t source) {
  return ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_IND, channel(source));
}
float HME_JZ_get150180CycleTotalEvenFreqMagnitude(uint16_t source) {
  return ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_EVEN, channel(source));
}
float HME_JZ_get150180CycleTotalOddFreqMagnitude(uint16_t source) {
  return ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_ODD, channel(source));
}
float HME_JZ_getTenMinTotalFreqMagnitude(uint16_t source) {
  return ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_TOTAL, channel(source));
}
float HME_JZ_getTenMinTotalCapFreqMagnitude(uint16_t source) {
  return ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_CAP, channel(source));
}
float HME_JZ_getTenMinTotalIndFreqMagnitude(uint16_t source) {
  return ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_IND, channel(source));
}
float HME_JZ_getTenMinTotalEvenFreqMagnitude(uint16_t source) {
  return ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_EVEN, channel(source));
}
float HME_JZ_getTenMinTotalOddFreqMagnitude(uint16_t source) {
  return ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_ODD, channel(source));
}

// Phases are also of harmonics only; hme_output reads them directly, as the control block holds
// none.
float HME_JZ_get150180CyclePhase(uint16_t index, uint16_t source) {
  return ENHARM_get150180CycleHarmonicPhase(index, channel(source));
}
float HME_JZ_getTenMinPhase(uint16_t index, uint16_t source) {
  return ENHARM_getTenMinHarmonicPhase(index, channel(source));
}

TimeStamp HME_JZ_get150180CycleUpdateTime() { return ENHARM_get150180CycleUpdateTime(); }
// Whole seconds only, so hme_areNewHarmonicValuesAvailable wraps the number in a TimeStamp before
// comparing.
uint32_t HME_JZ_getTenMinUpdateTime() { return ENHARM_getTenMinUpdateTime(); }
