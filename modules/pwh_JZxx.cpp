// The Power Harmonics module's view of the measurement engine: the phasor
// table, the channel scales and calibration factors, the sampling delays.
#include <numbers>

#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "measure/pow.h"
#include "modules/pwh.h"

namespace {

// Gives the Power Harmonics step its phasors, scales, factors and angle corrections from the
// measurement engine's tables, with a zero result for a channel outside them where the table is
// indexed by channel.
uint16_t gain_stage(uint16_t channel) { return channel < HARM_NUM_CHANNELS ? was.channel[channel].gainStage : 0; }

constexpr Complex kNoPhasor{};

}  // namespace

// Orders count from 1 while the table counts from 0. The fallback is a static object, so the
// returned reference stays valid.
const Complex& PWH_Get_Harmonic_Pointer(uint16_t channel, uint16_t order) {
  if (channel >= HARM_NUM_CHANNELS || order < 1 || order > HARM_NUM_ORDERS) return kNoPhasor;
  return FFT[channel].harmonic[order - 1];
}

float PWH_Get_Scale(uint16_t channel) {
  const uint16_t stage = gain_stage(channel);
  // A stage of 13 or more gives scale 0 and therefore magnitude 0.
  return stage < 13 ? static_cast<float>(Scale[stage]) : 0.0f;
}

float PWH_Get_Calibration_Factor(uint16_t channel) {
  return channel < HARM_NUM_CHANNELS ? was.channel[channel].hsCalRms : 0.0f;
}

float PWH_Get_Mag(uint16_t channel, float scale, float factor, uint16_t order) {
  return ComplexRMS(&PWH_Get_Harmonic_Pointer(channel, order)) * (factor * scale / 32768.0f / 32.0f);
}

float PWH_Complex_To_Phase_Radians(const Complex& phasor) { return ComplexPhaseRadians(&phasor); }

float PWH_Complex_To_Phase_Degrees(const Complex& phasor) {
  return static_cast<float>(PWH_Complex_To_Phase_Radians(phasor) * 180.0 / std::numbers::pi);
}

float PWH_Calculate_Phase_Shift(uint16_t order, uint16_t channel) {
  // The delay angle grows with the order, and is taken between the gain stages of channel 0 and
  // this channel.
  return static_cast<float>(order) * CalcGet_CorrectionAngle(gain_stage(0), gain_stage(channel), 0);
}

int PWH_IsVmode_DELTA() { return POW_Get_VoltsMode() == POW_VMODE_35S ? 1 : 0; }
