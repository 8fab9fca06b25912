// The Waveform Recorder's model hooks: what the sampling rate allows and the
// gain stage of a channel's samples.
#include "measure/calc_JZ.h"
#include "measure/qcalc_JZ.h"
#include "measure/smp_rate.h"
#include "storage/dmm_wf.h"
#include "storage/wre.h"

int WRE_JQ_IsFormatValid(uint16_t format) {
  if (format >= WRE_WF_NumberOfSetupChoices) return 0;
  return SMP_RATE_GetSamplingRate() >= 2u * WRE_WF_Samples_Cycles_Or_Half_Cycles[format].samples ? 1 : 0;
}

uint16_t WRE_JQ_Get_Scale_Flag_Or_Gain_Channel(uint16_t channel_code) {
  const auto gain = static_cast<uint16_t>(QCALC_GetSamplesGainStage(channel_code));
  if (gain < 12) WFR_Offset[gain] = CALC_getWaveformOffsetToApply(gain);
  return gain;
}
