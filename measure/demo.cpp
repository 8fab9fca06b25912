// The demo measurement generator and the demo waveform record (see demo.h).
#include "measure/demo.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "framework/logreg.h"
#include "framework/rand32767.h"
#include "framework/util.h"
#include "measure/calc_JZ.h"
#include "measure/pow.h"

namespace {
uint32_t no_stored_record(uint16_t) { return 0; }
constexpr DemoWaveformRecorders kNoWaveformRecorders{no_stored_record};
}  // namespace

constinit Provided<DemoWaveformRecorders> DEMO_WaveformRecorders{"the Waveform Recorders' stored records",
                                                                 kNoWaveformRecorders};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt3 = 1.732050807568877;
constexpr double kNominalVolts = 120.0;
constexpr double kV4Factor = 0.5;
constexpr double kAmpsA = 3.75, kAmpsB = 5.0, kAmpsC = 4.25;
constexpr double kPfA = 0.94, kPfB = 0.92, kPfC = 0.91;
constexpr float kFrequency = 60.0f;

// PF slots of the registers: phases a, b, c and the total.
constexpr int kPfSlots[4] = {0, 1, 2, 5};
constexpr int kTotal = 5;

// The generator writes only the value: the tag belongs to the calculation
// core and the half-cycle interface.
void put_value(AnyData& cell, float value) { cell.v.raw = std::bit_cast<uint32_t>(value); }
float value_of(const AnyData& cell) { return std::bit_cast<float>(static_cast<uint32_t>(cell.v.raw)); }

void put_float(AnyData& cell, float value) {
  cell.type = ADT_FLOAT;
  put_value(cell, value);
}

void put_boolean(AnyData& cell, uint32_t on) {
  cell.type = ADT_BOOLEAN;
  cell.v.raw = on;
}

double power_factor(double kw, double kvar, double kva, double previous) {
  if (kva == 0.0) return 100.0;
  if (kw == 0.0) return 0.0;
  if (kva <= std::fabs(kw) * 1.0000005) return 100.0 * Util_fsign(static_cast<float>(kw));
  if (kvar != 0.0) return -100.0 * kw / kva * Util_fsign(static_cast<float>(kvar));
  return 100.0 * std::fabs(kw / kva) * Util_fsign(static_cast<float>(previous));
}

// 100 x the largest deviation from the average, over the average; 0 for an
// average of 0 or below.
double unbalance(double x, double y, double z, double average) {
  if (average <= 0.0) return 0.0;
  const float deviations[3] = {static_cast<float>(std::fabs(x - average)), static_cast<float>(std::fabs(y - average)),
                               static_cast<float>(std::fabs(z - average))};
  return 100.0 * Util_CalcFindMaxFloat(deviations, 3) / average;
}

// The one-second registers whose values the HS set copies unchanged, and
// those it copies as whole numbers.
constexpr PowRtCell kCopiedAsIs[] = {RT_VA, RT_VB, RT_VC, RT_VLN_AVE, RT_VAB,  RT_VBC,  RT_VCA,  RT_VLL_AVE,
                                     RT_IA, RT_IB, RT_IC, RT_I_AVE,   RT_VUNB, RT_IUNB, RT_FREQ, RT_V4};
// clang-format off
constexpr PowRtCell kCopiedWhole[] = {
    RT_KW_A,   RT_KW_B,   RT_KW_C,   RT_KW_TOT,   RT_KVAR_A, RT_KVAR_B, RT_KVAR_C, RT_KVAR_TOT,
    RT_KVA_A,  RT_KVA_B,  RT_KVA_C,  RT_KVA_TOT,  RT_PF_A,   RT_PF_B,   RT_PF_C,   RT_PF_TOT,
    RT_PFLD_A, RT_PFLD_B, RT_PFLD_C, RT_PFLD_TOT, RT_PFLG_A, RT_PFLG_B, RT_PFLG_C, RT_PFLG_TOT};

}  // namespace
// clang-format on

void CalcFill_POW() {
  AnyData* rt = POW_RT[0];
  const float factor = ptRatio * ctRatio / 1000.0f;
  const PowRtCell volts[] = {RT_VA, RT_VB, RT_VC, RT_VLN_AVE};
  const int volt_channels[] = {0, 1, 2, 7};
  for (int i = 0; i < 4; ++i) put_value(rt[volts[i]], static_cast<float>(CtempRMS[volt_channels[i]] * ptRatio));
  put_value(rt[RT_VAB], static_cast<float>(CtempVxy[0] * ptRatio));
  put_value(rt[RT_VBC], static_cast<float>(CtempVxy[1] * ptRatio));
  put_value(rt[RT_VCA], static_cast<float>(CtempVxy[2] * ptRatio));
  put_value(rt[RT_VLL_AVE], static_cast<float>(CtempVllAve * ptRatio));
  const PowRtCell amps[] = {RT_IA, RT_IB, RT_IC, RT_I_AVE};
  const int amp_channels[] = {4, 5, 6, 8};
  for (int i = 0; i < 4; ++i) put_value(rt[amps[i]], static_cast<float>(CtempRMS[amp_channels[i]] * ctRatio));
  put_value(rt[RT_V4], static_cast<float>(CtempRMS[3] * v4Ratio));
  put_value(rt[RT_VUNB], static_cast<float>(CtempVunb));
  put_value(rt[RT_IUNB], static_cast<float>(CtempIunb));

  for (int k = 0; k < 4; ++k) {
    const int slot = kPfSlots[k];
    put_value(rt[RT_KW_A + k], static_cast<float>(CtempKW[slot] * factor));
    put_value(rt[RT_KVAR_A + k], static_cast<float>(CtempKVR[slot] * factor));
    put_value(rt[RT_KVA_A + k], static_cast<float>(CtempKVA[slot] * factor));
    const float pf = static_cast<float>(CtempPF[slot]);
    put_value(rt[RT_PF_A + k], pf);
    AnyData& lead = rt[RT_PFLD_A + k];
    AnyData& lag = rt[RT_PFLG_A + k];
    if (pf >= 0.0f) {
      put_float(lead, pf);
      lag.type = ADT_EXCEPTION;  // not available; the old value stays
    } else {
      put_float(lag, -pf);
      lead.type = ADT_EXCEPTION;
    }
  }
}

void Calc_RavoDEMO() {
  // 1-2: noise of this step and the step's angle; the cycle has 121 steps,
  // so steps 0 and 120 give the same angle.
  const double noise = static_cast<double>(RAND32767_next()) / RAND32767_MAX * DEMO_NOISE_MAX;
  const double angle = DEMO_index * 2.0 * kPi / 120.0;
  DEMO_index += 1;
  if (DEMO_index >= DEMO_STEPS) DEMO_index = 0;

  // 3: the three noise factors, each in single precision.
  const double A = static_cast<float>(1.0 + noise * std::sin(angle));
  const double B = static_cast<float>(1.0 + noise * std::sin(angle + kPi / 3.0));
  const double C = static_cast<float>(1.0 + noise * std::sin(angle + kPi / 2.0));

  // 4: voltages; the line-to-line values are the phase values times the
  // square root of 3.
  CtempRMS[0] = kNominalVolts * A;
  CtempRMS[1] = kNominalVolts * B;
  CtempRMS[2] = kNominalVolts * C;
  CtempRMS[3] = kV4Factor * C;
  CtempRMS[7] = (CtempRMS[0] + CtempRMS[1] + CtempRMS[2]) / 3.0;
  for (int i = 0; i < 3; ++i) CtempVxy[i] = CtempRMS[i] * kSqrt3;
  CtempVllAve = (CtempVxy[0] + CtempVxy[1] + CtempVxy[2]) / 3.0;

  // 5: currents.
  CtempRMS[4] = kAmpsA * B;
  CtempRMS[5] = kAmpsB * C;
  CtempRMS[6] = kAmpsC * A;
  CtempRMS[8] = (CtempRMS[4] + CtempRMS[5] + CtempRMS[6]) / 3.0;

  // 6-9: per-phase powers (watts at this stage) and the channel polarities.
  const double pf_factor[3] = {kPfA * A, kPfB * B, kPfC * C};
  CtempKVA[kTotal] = 0.0;
  for (int i = 0; i < 3; ++i) {
    CtempKVA[i] = CtempRMS[i] * CtempRMS[4 + i];
    CtempKVA[kTotal] += CtempKVA[i];
  }
  for (int i = 0; i < 3; ++i) {
    CtempKW[i] = CtempKVA[i] * pf_factor[i];
    if (CtempKW[i] < CtempKVA[i]) {
      CtempKVR[i] = dsqrt(CtempKVA[i] * CtempKVA[i] - CtempKW[i] * CtempKW[i]);
    } else {
      CtempKVR[i] = 0.0;
      CtempKW[i] = CtempKVA[i];
    }
    if (CALC_channelPolarity[4 + i] != CALC_channelPolarity[i]) {
      CtempKW[i] = -CtempKW[i];
      CtempKVR[i] = -CtempKVR[i];
    }
  }

  // 10: totals.
  CtempKW[kTotal] = CtempKW[0] + CtempKW[1] + CtempKW[2];
  CtempKVR[kTotal] = CtempKVR[0] + CtempKVR[1] + CtempKVR[2];

  // 11: power factors in percent; each slot remembers its last value for
  // the sign of a purely resistive reading.
  for (int slot = 0; slot < 6; ++slot)
    CtempPF[slot] = power_factor(CtempKW[slot], CtempKVR[slot], CtempKVA[slot], CtempPF[slot]);

  // 12: unbalance.
  CtempVunb = unbalance(CtempRMS[0], CtempRMS[1], CtempRMS[2], CtempRMS[7]);
  CtempIunb = unbalance(CtempRMS[4], CtempRMS[5], CtempRMS[6], CtempRMS[8]);

  // 13: frequency; the phase reversal is recomputed by the harmonics step.
  put_float(FrequencyRT, kFrequency);
  PhaseReversalRT.v.raw = 0;

  // 14: the one-second registers.
  CalcFill_POW();

  // 15: the HS copies (their tags belong to the half-cycle interface).
  for (PowRtCell c : kCopiedAsIs) put_value(POW_RT[2][c], value_of(POW_RT[0][c]));
  for (PowRtCell c : kCopiedWhole) put_value(POW_RT[2][c], std::trunc(value_of(POW_RT[0][c])));

  // 16: the quadrant of the total power.
  const bool kvar_positive = value_of(KVRtotalRT) >= 0.0f;
  const bool kw_positive = value_of(KWtotalRT) >= 0.0f;
  put_boolean(POW_Quadrant1, kvar_positive && kw_positive);
  put_boolean(POW_Quadrant2, kvar_positive && !kw_positive);
  put_boolean(POW_Quadrant3, !kvar_positive && !kw_positive);
  put_boolean(POW_Quadrant4, !kvar_positive && kw_positive);

  // 17: the unscaled copies; powers in kW, kVAR and kVA.
  AnyData* mu = POW_RT[1];
  const PowRtCell mu_volts[] = {RT_VA, RT_VB, RT_VC, RT_VLN_AVE};
  const int mu_volt_channels[] = {0, 1, 2, 7};
  for (int i = 0; i < 4; ++i) put_value(mu[mu_volts[i]], static_cast<float>(CtempRMS[mu_volt_channels[i]]));
  for (int i = 0; i < 3; ++i) put_value(mu[RT_VAB + i], static_cast<float>(CtempVxy[i]));
  put_value(mu[RT_VLL_AVE], static_cast<float>(CtempVllAve));
  const PowRtCell mu_amps[] = {RT_IA, RT_IB, RT_IC, RT_I_AVE};
  const int mu_amp_channels[] = {4, 5, 6, 8};
  for (int i = 0; i < 4; ++i) put_value(mu[mu_amps[i]], static_cast<float>(CtempRMS[mu_amp_channels[i]]));
  put_value(mu[RT_V4], static_cast<float>(CtempRMS[3]));
  for (int k = 0; k < 4; ++k) {
    const int slot = kPfSlots[k];
    put_value(mu[RT_KW_A + k], static_cast<float>(CtempKW[slot] / 1000.0));
    put_value(mu[RT_KVAR_A + k], static_cast<float>(CtempKVR[slot] / 1000.0));
    put_value(mu[RT_KVA_A + k], static_cast<float>(CtempKVA[slot] / 1000.0));
  }
}

// ---- demo waveform record ----------------------------------------------------

// {next slot 0; slots filled 14; 7680.0f (0x45F00000: low word, high word);
// 1.0f (0x3F800000); offset 0; slot count 14; 128 samples; slot size 266;
// frozen 1; trigger time (overwritten)}.
const std::array<uint16_t, 15> wfdemo_header = {0, 14, 0, 17904, 0, 16256, 0, 14, 128, 266, 1, 17664, 12126, 20058, 3};

namespace {

void put_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, uint32_t v) {
  put_u16(p, static_cast<uint16_t>(v));
  put_u16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

int WF_DEMO_Read(uint16_t index, void* buffer) {
  if (index >= WFDEMO_ROWS) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t w = 0; w < wfdemo_header.size(); ++w) put_u16(out + 2 * w, wfdemo_header[w]);
  const uint32_t seconds = DEMO_WaveformRecorders->stored_record_seconds(index);
  const auto& row = wfdemo_array[index];
  uint32_t usecs = 0;
  for (uint16_t k = 0; k < WFDEMO_SLOTS; ++k) {
    unsigned char* slot = out + WFDEMO_HEADER_SIZE + k * WFDEMO_SLOT_SIZE;
    usecs = k * WFDEMO_SLOT_USECS;
    put_u16(slot, 0);
    put_u32(slot + 2, seconds);
    put_u32(slot + 6, usecs);
    for (uint16_t s = 0; s < WFDEMO_SAMPLES; ++s) put_u16(slot + 10 + 2 * s, static_cast<uint16_t>(row[s]));
  }
  // The trigger time is the time of the last slot.
  put_u32(out + 22, seconds);
  put_u32(out + 26, usecs);
  return 1;
}

// The demo record is what every Waveform Recorder log answers.
static_assert(WFDEMO_RECORD_SIZE == LOG_READ_BUFFER_SIZE);
constinit const LogWaveformRecords WF_DEMO_LogRecords{WF_DEMO_Read};
PROVIDE(LOG_WaveformRecords, WF_DEMO_LogRecords);
