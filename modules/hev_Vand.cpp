// The Harmonics Evaluation module's view of the harmonics service: its
// 150/180-cycle values by the module's Source handle.
#include "measure/en_harm.h"
#include "measure/measmods.h"
#include "modules/hev.h"

float HEV_JZ_Get_Frequency_Magnitude(uint16_t index, uint16_t source, uint16_t kind) {
  const uint16_t channel = FFT_JZ_convertFftHandleToChannel(source);
  if (kind == 0) return ENHARM_get150180CycleHarmonicMagnitude(index, channel);
  if (kind == 1) return ENHARM_get150180CycleInterharmonicMagnitude(index, channel);
  return 0.0f;
}

float HEV_JZ_Get_Total_Frequency_Magnitude(uint16_t index, uint16_t source, uint16_t kind) {
  return kind == 0 ? ENHARM_get150180CycleHarmonicMagnitude(index, FFT_JZ_convertFftHandleToChannel(source)) : 0.0f;
}

float HEV_JZ_Get_Frequency_Phase(uint16_t index, uint16_t source, uint16_t kind) {
  return kind == 0 ? ENHARM_get150180CycleHarmonicPhase(index, FFT_JZ_convertFftHandleToChannel(source)) : 0.0f;
}
