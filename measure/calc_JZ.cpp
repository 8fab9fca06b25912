// The calculation core: scales, calibration constants, polarities, force
// levels, register availability for the wiring, phase checks, RMS from
// accumulated sums and the user calibration constants.
#include "measure/calc_JZ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "framework/dia.h"
#include "framework/map2.h"
#include "framework/nbreg.h"
#include "framework/str_texts.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/calibrat.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "measure/symmtric.h"
#include "variant.h"

namespace {
void nobody_told(int32_t, int32_t) {}
// The fallback takes both values and drops them, so CalcInit_scales can call through
// CALC_TransientScale without asking whether a Transient module is there.
constexpr CalcTransientScale kNoTransientModules{nobody_told};
}  // namespace

constinit Provided<CalcTransientScale> CALC_TransientScale{"the Transient modules' channel scale", kNoTransientModules};

// Indexed by gain channel number, 0 to 11. AUTORANGE at 12 lies beyond the twelve-entry arrays, so
// code that indexes those by gain channel has to stop at 11.
const std::array<const char*, 13> GainChannelString = {"V1N", "I1O", "V2N", "I1N", "V3N", "I2O",      "V4N",
                                                       "I2N", "V5V", "I3O", "I1B", "I3N", "AUTORANGE"};
const std::array<const char*, 9> QrtChannelString = {"V1", "V2", "V3", "Vr", "I1", "I2", "I3", "VLN_AVE", "I_AVE"};
const std::array<const char*, 9> QrtChannelUnitString = {"V", "V", "V", "V", "A", "A", "A", "V", "A"};
// From gain channel to measured channel. The two gain stages of a current meet in one channel: 5
// (I2O) and 7 (I2N) both give 5 (I2).
const std::array<uint16_t, 12> Raw_to_QRT_Channel = {0, 4, 1, 4, 2, 5, 3, 5, 7, 6, 7, 6};
// The way back, with two entries per measured channel at 2c and 2c + 1. A voltage repeats its one
// gain channel; a current has its N stage first, then its O stage: channel 4 finds 3 (I1N) and 1
// (I1O) at entries 8 and 9.
const std::array<uint16_t, 14> QRTGain_to_RAW_Channel = {0, 0, 2, 2, 4, 4, 6, 6, 3, 1, 7, 5, 11, 9};

// Values on the secondary side of the transformers, indexed like QrtChannelString; CALC_getRms
// applies the ratio on the way out.
double CtempRMS[9] = {};
double CtempVxy[3] = {};
double CtempVllAve = 0;
double CtempKW[6] = {};
double CtempKVR[6] = {};
double CtempKVA[6] = {};
double CtempPF[6] = {};
double CtempVunb = 0;
double CtempIunb = 0;
uint32_t DEMO_index = 0;

float fullScale[12] = {};
float ptRatio = 1.0f;
float ctRatio = 1.0f;
float v4Ratio = 1.0f;
// Primary-side full scales: fullScale times the transformer ratio. ScaleSqrd and VAscale are built
// from fullScale alone, so they stay on the secondary side and must not be mixed with these.
double Scale[13] = {};
double ScaleSqrd[12] = {};
double VAscale[12][12] = {};
double CalRMSConst[12] = {};
double CalDelay[12] = {};
float CalNoiseSqrd[12] = {};
float calc_rtCorrectionFactor[12] = {};
float calc_calRmsNow[12] = {};
// Levels in primary units, with the secondary ones in ForceSecondary. CALC_initForceLevels fills
// entries 0 to 2 and 4 to 6 and leaves entry 3 (Vr) as it is.
double Force[7] = {};
double ForceSecondary[7] = {};
int16_t CALC_channelPolarity[7] = {1, 1, 1, 1, 1, 1, 1};
float WFR_Scale[12] = {};
int16_t WFR_Offset[12] = {};
int32_t calc_rtPhsOrder = 0;
int32_t calc_phsDirection[3] = {1, 1, 1};
int32_t calc_phsDirectionIca = 1;
int32_t CALC_doZeroSyncing = 1;
CalcAccumBuffer SecBuf[2] = {};
CalcHalfCycleResults calc_hcResults = {};

namespace {

constexpr uint32_t kUserCalSetId = 1;
constexpr uint16_t kUserCalCount = 9;

struct UserCalEntry {
  uint16_t handle;
  AnyData* reg;
};

// The one user calibration set: {set id; count; entries in handle order}.
struct UserCalSet {
  uint32_t id;
  uint16_t count;
  UserCalEntry entries[kUserCalCount];
};
// The entry order is also the order of the values in the arrays that CALC_getUserCalConstants
// returns and CALC_setUserCalConstants takes. Moving an entry would apply a caller's constant to
// another channel. The handles have a gap at 0xB962, so they cannot be computed from the index.
const UserCalSet calc_userCalConstSets[1] = {{
    kUserCalSetId,
    kUserCalCount,
    {{0xB95F, &CALC_v1UserCal},
     {0xB960, &CALC_v2UserCal},
     {0xB961, &CALC_v3UserCal},
     {0xB963, &CALC_i1NUserCal},
     {0xB964, &CALC_i2NUserCal},
     {0xB965, &CALC_i3NUserCal},
     {0xB966, &CALC_i1OUserCal},
     {0xB967, &CALC_i2OUserCal},
     {0xB968, &CALC_i3OUserCal}},
}};

// User constant register of a gain channel; none for 6, 8 and 10.
AnyData* user_cal_register(uint16_t g) {
  // A null answer means "no user constant": CALC_getUserCalConst then reads 1.0 and
  // CALC_writeUserCalConst changes nothing.
  switch (g) {
    case GC_V1N: return &CALC_v1UserCal;
    case GC_I1O: return &CALC_i1OUserCal;
    case GC_V2N: return &CALC_v2UserCal;
    case GC_I1N: return &CALC_i1NUserCal;
    case GC_V3N: return &CALC_v3UserCal;
    case GC_I2O: return &CALC_i2OUserCal;
    case GC_I2N: return &CALC_i2NUserCal;
    case GC_I3O: return &CALC_i3OUserCal;
    case GC_I3N: return &CALC_i3NUserCal;
    default: return nullptr;
  }
}

// Accumulator of the average meter values (no caller in this program).
struct ChannelAccum {
  double rmsSum, rmsSumSq, firstRms, lastRms;
  double angleSum, angleSumSq;
  double dcSum, dcSumSq;
  float thdSum, thdMax;
};
struct Accumulator {
  ChannelAccum ch[7];
  double freqSum, freqSumSq;
  double tempSum, tempSumSq;
  uint32_t gain[7];
  uint32_t count;
};
Accumulator calc_accumulator{};
int32_t calc_doAccumulations = 0;

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// Switches the type alone; the value bits stay, so a cell made available again shows its old value
// until something writes it.
void set_tag(AnyData& cell, bool available) { cell.type = available ? ADT_FLOAT : ADT_EXCEPTION; }

// The one-second register and its MU twin (registers from kW a up to kVA
// tot have MU twins; the others are shared).
void set_rt(int cell, bool available) {
  set_tag(POW_RT[0][cell], available);
  // V4 is tested by itself because it has a twin too, without belonging to the range from kW a to
  // kVA tot.
  if (cell <= RT_KVA_TOT || cell == RT_V4) set_tag(POW_RT[1][cell], available);
}

float full_scale(const AnyData& cell) { return AnyData_CastTo_Float(&cell); }

// Population standard deviation from running sums. The values 1 and 3 give sum 4, sumsq 10 and n
// 2: the mean is 2, 10 / 2 - 4 = 1, so the result is 1. Where rounding takes the difference just
// below zero, dsqrt makes it 0.
double calc_stdev(double sum, double sumsq, double n) {
  if (n <= 0) return 0.0;
  const double mean = sum / n;
  return dsqrt(sumsq / n - mean * mean);
}

}  // namespace

// ---- initialisation --------------------------------------------------------

void CalcInit() {
  DEMO_index = 0;
  calc_rtPhsOrder = POW_Get_PhaseOrder();
  for (int32_t& d : calc_phsDirection) d = 1;
  calc_phsDirectionIca = 1;
  PhaseReversalRT.v.u32 = 0;
  CALC_JZ_resetBuffer(&SecBuf[0]);
  CALC_JZ_resetBuffer(&SecBuf[1]);
  // Start values: CalcInit_scales below replaces them with the configured polarities through
  // CalcInitWFR_scales.
  for (int16_t& p : CALC_channelPolarity) p = 1;
  CalcInit_cal_const();
  CalcInit_scales();
  // Runs after the scales. It computes the calibration constants and the polarities once more;
  // both start from the settings each time, so the repeat changes nothing.
  CalcSet_DataTypes();
  cali_CCBounds_Init(0.8, 1.2);
}

void CALC_factoryInit() {}
void Calc() {}
void CalcShowGain() {}
void CalcShow_ElementPower() {}
void calc_logUserCalConstEvent() {}

// Rebuilds what depends on full scales and transformer ratios. The order matters: the ratios are
// needed for Scale, and the force levels and the Transient modules' scale need the finished ratios
// and Scale. Call it again after a change of a full scale or a ratio, or the derived arrays keep
// the old values.
void CalcInit_scales() {
  const float vfs = full_scale(VN_FullScale);
  const float iofs = full_scale(IO_FullScale);
  const float infs = full_scale(IN_FullScale);
  const float v4fs = full_scale(V4N_FullScale);
  AnyData_Set_Float(&Vnom, vfs);
  AnyData_Set_Float(&Inom, infs);
  fullScale[GC_V1N] = fullScale[GC_V2N] = fullScale[GC_V3N] = vfs;
  fullScale[GC_I1O] = fullScale[GC_I2O] = fullScale[GC_I3O] = iofs;
  fullScale[GC_I1N] = fullScale[GC_I2N] = fullScale[GC_I3N] = infs;
  fullScale[GC_V4N] = v4fs;
  Scale[12] = 999999.999;

  // A zero secondary never divides: the ratio becomes 1.0.
  const float pt_sec = POW_Get_PtSecondary();
  if (pt_sec == 0.0f) {
    ptRatio = 1.0f;
    report_error(0xF0, 0xDE);
  } else {
    // Divided in double and then narrowed to float: a primary of 14400 and a secondary of 120 give
    // 120.0.
    ptRatio = static_cast<float>(static_cast<double>(POW_Get_PtPrimary()) / pt_sec);
  }
  const float ct_sec = POW_Get_CtSecondary();
  if (ct_sec == 0.0f) {
    ctRatio = 1.0f;
    report_error(0xF0, 0xE0);
  } else {
    ctRatio = static_cast<float>(static_cast<double>(POW_Get_CtPrimary()) / ct_sec);
  }
  const float v4_sec = POW_Get_V4PtSecondary();
  // A zero V4 secondary also gives the ratio 1.0, but unlike the two above it reports no error.
  v4Ratio = v4_sec == 0.0f ? 1.0f : static_cast<float>(static_cast<double>(POW_Get_V4PtPrimary()) / v4_sec);

  // If the full scale is 300 and ptRatio is 120, the primary scale becomes 36000. The three phase
  // voltages share one ratio; V4 has its own.
  const double v = static_cast<double>(ptRatio) * fullScale[GC_V1N];
  Scale[GC_V1N] = Scale[GC_V2N] = Scale[GC_V3N] = v;
  Scale[GC_V4N] = static_cast<double>(v4Ratio) * fullScale[GC_V4N];
  for (uint16_t g : {GC_I1O, GC_I1N, GC_I2O, GC_I2N, GC_I3O, GC_I3N})
    Scale[g] = static_cast<double>(fullScale[g]) * ctRatio;
  Scale[GC_V5V] = 0.0;
  Scale[GC_I1B] = 0.0;

  for (int i = 0; i < 12; ++i) {
    // Products of the plain full scales, for values that have not been multiplied by a transformer
    // ratio.
    ScaleSqrd[i] = static_cast<double>(fullScale[i]) * fullScale[i];
    for (int j = 0; j < 12; ++j) VAscale[i][j] = static_cast<double>(fullScale[i]) * fullScale[j];
  }
  CalcInitWFR_scales();
  // Has to follow the ratio computation above, as the primary force levels are multiplied by
  // ptRatio and ctRatio.
  CALC_initForceLevels();
  CALC_TransientScale->voltage_channel_info(static_cast<int32_t>(std::trunc(Scale[0])), 0x8000);
  QCALC_initScales();
}

void CalcInitWFR_scales() {
  for (int i = 0; i < 12; ++i) {
    WFR_Scale[i] = i < 8 ? 1.0f : 0.0f;
    WFR_Offset[i] = 0;
  }
  // Setting 1 means inverted and gives -1; other settings give 1. The signs are read afresh on
  // each call, which is what lets the switch below negate one: without this line a second call
  // would turn V3 back.
  for (uint16_t c = 0; c < 7; ++c) CALC_channelPolarity[c] = POW_Get_Polarity(c) == 1 ? -1 : 1;
  switch (POW_Get_VoltsMode()) {
    case 1:
      // In mode 1 the settings of V2 and I2 are ignored, matching CalcInit_cal_const, which gives
      // both a factor of 1.0. V3 is turned round relative to its own setting: setting 1 gives -1
      // above and ends as 1.
      CALC_channelPolarity[1] = 1;
      CALC_channelPolarity[5] = 1;
      CALC_channelPolarity[2] = static_cast<int16_t>(-CALC_channelPolarity[2]);
      break;
    case 4:
    case 6: CALC_channelPolarity[1] = 1; break;
    case 7:
      CALC_channelPolarity[1] = 1;
      CALC_channelPolarity[2] = static_cast<int16_t>(-CALC_channelPolarity[2]);
      break;
    default: break;
  }
}

void CalcInit_cal_const() {
  for (uint16_t g = 0; g < 12; ++g) {
    calc_rtCorrectionFactor[g] = 1.0f;
    // User constant times calibration constant. A gain channel without a user register contributes
    // 1.0, so its calibration constant passes unchanged.
    CalRMSConst[g] = static_cast<double>(CALC_getUserCalConst(g)) * CALI_ccRead(g);
    // The reading is in microseconds and is kept in seconds, as CalcGet_CorrectionAngle multiplies
    // it by an angular frequency.
    CalDelay[g] = static_cast<double>(CALI_delayRead(g)) * 1e-6;
    const double n = CALI_nlRead(g);
    // Squared noise summed over 1024 samples, the unit in which the accumulation buffers count. A
    // noise level of 2 gives 4096, and CalcRemoveNoise takes that off once per unit.
    CalNoiseSqrd[g] = static_cast<float>(n * n * 1024.0);
  }
  const uint16_t mode = POW_Get_VoltsMode();
  // In mode 1 both I2 stages lose their own calibration. They get a neutral factor, the mean delay
  // of phases 1 and 3 and the larger of the two noise levels. The loop above must have filled
  // phases 1 and 3 first.
  if (mode == 1) {
    CalRMSConst[GC_I2N] = 1.0;
    CalRMSConst[GC_I2O] = 1.0;
    CalDelay[GC_I2N] = (CalDelay[GC_I1N] + CalDelay[GC_I3N]) / 2;
    CalDelay[GC_I2O] = (CalDelay[GC_I1O] + CalDelay[GC_I3O]) / 2;
    CalNoiseSqrd[GC_I2N] = std::max(CalNoiseSqrd[GC_I1N], CalNoiseSqrd[GC_I3N]);
    CalNoiseSqrd[GC_I2O] = std::max(CalNoiseSqrd[GC_I1O], CalNoiseSqrd[GC_I3O]);
  }
  // V2 is treated the same way in these modes, from V1 and V3. Delays of 2 and 4 microseconds give
  // 3.
  if (mode == 1 || mode == 6 || mode == 7) {
    CalRMSConst[GC_V2N] = 1.0;
    CalDelay[GC_V2N] = (CalDelay[GC_V1N] + CalDelay[GC_V3N]) / 2;
    CalNoiseSqrd[GC_V2N] = std::max(CalNoiseSqrd[GC_V1N], CalNoiseSqrd[GC_V3N]);
  } else if (mode == 4) {
    // In mode 4 the V2 calibration moves to V3, and V2 then gets derived values. Delay and noise
    // are saved, and the factor is copied to V3, before V2 is overwritten; in another order V3
    // would inherit the derived values. CALC_getCalOffset moves the offset the same way, so the
    // two must change together.
    const double old_d = CalDelay[GC_V2N];
    const float old_n = CalNoiseSqrd[GC_V2N];
    CalRMSConst[GC_V3N] = CalRMSConst[GC_V2N];
    CalDelay[GC_V3N] = old_d;
    CalNoiseSqrd[GC_V3N] = old_n;
    CalRMSConst[GC_V2N] = 1.0;
    CalDelay[GC_V2N] = (CalDelay[GC_V1N] + old_d) / 2;
    CalNoiseSqrd[GC_V2N] = std::max(CalNoiseSqrd[GC_V1N], old_n);
  }
  // Comes last, when the constants of the derived channels are final.
  QCALC_initCalConst();
}

void CalcSet_DataTypes() {
  // These two run before the mode is looked at, so constants and polarities are refreshed even for
  // a mode whose register types stay unchanged.
  CalcInit_cal_const();
  CalcInitWFR_scales();
  const uint16_t mode = POW_Get_VoltsMode();
  constexpr int kLineToNeutral[] = {RT_VA,     RT_VB,     RT_VC,    RT_VLN_AVE, RT_KW_A,  RT_KW_B, RT_KW_C, RT_KVAR_A,
                                    RT_KVAR_B, RT_KVAR_C, RT_KVA_A, RT_KVA_B,   RT_KVA_C, RT_PF_A, RT_PF_B, RT_PF_C};
  constexpr int kCommon[] = {RT_V4,    RT_VAB,    RT_VBC,      RT_VCA,     RT_VLL_AVE, RT_IA,   RT_IB,  RT_IC,
                             RT_I_AVE, RT_KW_TOT, RT_KVAR_TOT, RT_KVA_TOT, RT_PF_TOT,  RT_VUNB, RT_IUNB};
  switch (mode) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 6:
    case 7: {
      // In modes 1 and 7 the line-to-neutral voltages and the per-phase power and power factor
      // registers are marked unavailable; currents, line-to-line voltages and totals stay
      // available.
      const bool wye = mode != 1 && mode != 7;
      for (int cell : kLineToNeutral) set_rt(cell, wye);
      for (int cell : kCommon) set_rt(cell, true);
      SYM_setRegDataTypes(ADT_FLOAT);
      break;
    }
    // Mode 2 has phases A and B. What belongs to C or is measured against it is unavailable, and
    // so is the line-to-line average, while the totals and both unbalance values stay available.
    case 2: {
      for (int cell : {RT_VA,     RT_VB,       RT_VLN_AVE, RT_KW_A,   RT_KW_B, RT_KVAR_A, RT_KVAR_B, RT_KVA_A,
                       RT_KVA_B,  RT_PF_A,     RT_PF_B,    RT_VAB,    RT_V4,   RT_IA,     RT_IB,     RT_I_AVE,
                       RT_KW_TOT, RT_KVAR_TOT, RT_KVA_TOT, RT_PF_TOT, RT_VUNB, RT_IUNB})
        set_rt(cell, true);
      for (int cell : {RT_VC, RT_KW_C, RT_KVAR_C, RT_KVA_C, RT_PF_C, RT_VBC, RT_VCA, RT_VLL_AVE, RT_IC})
        set_rt(cell, false);
      SYM_setRegDataTypes(ADT_EXCEPTION);
      break;
    }
    // The return also skips the lead, lag and frequency cells below, so these keep their types
    // too.
    default: return;  // 5 and above 7: unchanged
  }
  // The generator makes these available again at its next step.
  for (int cell = RT_PFLD_A; cell <= RT_PFLG_TOT; ++cell) set_rt(cell, false);
  set_rt(RT_FREQ, false);
}

// V_force and I_force are percentages of full scale. With V_force 2, a full scale of 300 and
// ptRatio 10, the secondary level is 6 and the primary one 60. The currents use the full scale of
// the O stage. The ratios must be current before the call.
void CALC_initForceLevels() {
  const double v = static_cast<double>(AnyData_CastTo_Float(&V_force)) / 100.0 * full_scale(VN_FullScale);
  for (int c = 0; c < 3; ++c) {
    ForceSecondary[c] = v;
    Force[c] = v * ptRatio;
  }
  const double i = static_cast<double>(AnyData_CastTo_Float(&I_force)) / 100.0 * full_scale(IO_FullScale);
  for (int c = 4; c < 7; ++c) {
    ForceSecondary[c] = i;
    Force[c] = i * ctRatio;
  }
  QCALC_initForceLevels();
}

// ---- phase checks ----------------------------------------------------------

void CalcPhaseReversal() {
  Complex v[3];
  for (uint16_t c = 0; c < 3; ++c) LoadRawVector(&v[c], c);
  // Compares each voltage vector with the next one, with % 3 pairing V3 with V1 at the end. A
  // positive cross product gives -1; zero or a negative one gives 1.
  for (int k = 0; k < 3; ++k) calc_phsDirection[k] = ComplexCrossProduct(&v[k], &v[(k + 1) % 3]) > 0 ? -1 : 1;
  const bool three_wire = POW_Is_3Wire() != 0;
  // The V3 to V1 pair alone decides the order. On three-wire systems the sign is read the other
  // way round: there -1 means ABC.
  const bool abc = (calc_phsDirection[2] == 1 && !three_wire) || (calc_phsDirection[2] == -1 && three_wire);
  calc_rtPhsOrder = abc ? 0 : 1;
  const double va = CtempRMS[0];
  const double vc = CtempRMS[2];
  uint32_t reversal = 0;
  // A reversal is reported only if both voltages are present and within a factor of 10 of each
  // other. With 120 on V1 and 10 on V3 the quotient is 12, so the result stays 0 whatever order
  // was found.
  if (va != 0.0 && vc != 0.0 && va / vc <= 10.0 && vc / va <= 10.0)
    reversal = calc_rtPhsOrder != POW_Get_PhaseOrder() ? 1 : 0;
  PhaseReversalRT.v.u32 = reversal;
  PhaseReversalRT.type = ADT_BOOLEAN;
}

void CalcPhaseReversalCurrents() {
  Complex i3, i1;
  LoadRawVector(&i3, 6);
  LoadRawVector(&i1, 4);
  // Only I3 against I1 is judged. A product of 0, as a missing current gives, counts as direction
  // 1.
  calc_phsDirectionIca = ComplexCrossProduct(&i3, &i1) <= 0 ? 1 : -1;
}

// ---- RMS from accumulated sums ------------------------------------------------

void CALC_JZ_resetBuffer(CalcAccumBuffer* buffer) {
  // `kept` has to be saved here because the memset clears the whole struct; it is the one field
  // that survives a reset. The buffer must not be null.
  const uint32_t kept = buffer->kept;
  std::memset(static_cast<void*>(buffer), 0, sizeof *buffer);
  buffer->kept = kept;
  buffer->marker = 0x8000;
}

namespace {

// Merges the gain stages of one channel into a single RMS. out[0] receives the variance and out[1]
// the mean, both in scaled units; the return value is the root of the variance times
// CALC_RMS_FACTOR. Stages without samples are skipped, and if none has samples the results are 0.
double rms_over_stages(const uint16_t* stages, int n_stages, const CalcAccumBuffer* buffer, double out[2]) {
  double sum = 0, sumsq = 0;
  uint64_t count = 0;
  for (int s = 0; s < n_stages; ++s) {
    const uint16_t g = stages[s];
    const uint32_t n = buffer->count[g];
    if (n == 0) continue;
    const double o = CALC_getCalOffset(g);
    // Each stage is brought to secondary units with its own full scale before the sums are added;
    // raw sums of two stages with different gains could not be added.
    const double k = static_cast<double>(fullScale[g]) * calc_calRmsNow[g];
    // `count` is in units of 1024 samples.
    const double samples = static_cast<double>(n) * 1024.0;
    const double s1 = static_cast<double>(buffer->sum[g]);
    sum += (s1 - o * samples) * k;
    // Expands the sum of (x - o) squared, so the offset can be removed without the samples. For
    // 1024 samples of 3 with offset 1, the sum is 3072 and the sum of squares 9216; 9216 - (6144 -
    // 1024) = 4096, which is 1024 times 2 squared.
    sumsq += (static_cast<double>(buffer->sumsq[g]) - o * (2 * s1 - o * samples)) * k * k;
    count += n;
  }
  if (count == 0) {
    out[0] = out[1] = 0;
    return 0;
  }
  const double total = static_cast<double>(count) * 1024.0;
  const double mean = sum / total;
  out[1] = mean;
  // The mean is taken out here, so a constant level adds nothing to the RMS; callers find it in
  // out[1].
  out[0] = sumsq / total - mean * mean;
  return dsqrt(out[0]) * CALC_RMS_FACTOR;
}

}  // namespace

double CALC_JZ_voltageChannelRms(uint16_t channel, const CalcAccumBuffer* buffer, double out[2]) {
  if (channel > 3 || buffer == nullptr) {
    out[0] = out[1] = 0;
    return 0;
  }
  // One stage is enough, as both table entries of a voltage name the same gain channel: channel 1
  // reads entry 2, gain channel 2. Taking both would count the samples twice.
  const uint16_t g = QRTGain_to_RAW_Channel[channel * 2];
  return rms_over_stages(&g, 1, buffer, out);
}

double CALC_JZ_currentPhaseChannelRms(uint16_t channel, const CalcAccumBuffer* buffer, double out[2]) {
  if (channel < 4 || channel > 6 || buffer == nullptr) {
    out[0] = out[1] = 0;
    return 0;
  }
  // The N and O stages are pooled, so the stage with more samples weighs more in the result.
  const uint16_t stages[2] = {QRTGain_to_RAW_Channel[channel * 2], QRTGain_to_RAW_Channel[channel * 2 + 1]};
  return rms_over_stages(stages, 2, buffer, out);
}

// Takes the expected noise energy out of the sums of squares in place. A second call on the same
// buffer would subtract it again, so it belongs once between filling a buffer and computing RMS
// from it.
void CalcRemoveNoise(CalcAccumBuffer* buffer) {
  for (int g = 0; g < 12; ++g) {
    const uint32_t n = buffer->count[g];
    if (n == 0) continue;
    const double s = static_cast<double>(buffer->sum[g]);
    // The smallest sum of squares that fits the recorded sum; below it the variance would be
    // negative. With n 1 and sum 2048 the floor is 4096: a sum of squares of 5000 less noise of
    // 1500 would be 3500, so 4096 is stored.
    const double floor = s * s / (static_cast<double>(n) * 1024.0);
    const double reduced = static_cast<double>(buffer->sumsq[g]) - std::round(CalNoiseSqrd[g]) * n;
    buffer->sumsq[g] = static_cast<int64_t>(std::max(reduced, floor));
  }
}

// ---- per-channel accessors ----------------------------------------------------

int16_t CALC_getCalOffset(uint16_t g) {
  const uint16_t mode = POW_Get_VoltsMode();
  switch (g) {
    case GC_V1N:
    case GC_I1O:
    case GC_I1N:
    case GC_V4N:
    case GC_I3O:
    case GC_I3N: return CALI_offsetRead(g);
    // In these modes V2 carries derived constants, see CalcInit_cal_const, so it has no offset of
    // its own.
    case GC_V2N: return (mode == 1 || mode == 4 || mode == 6 || mode == 7) ? 0 : CALI_offsetRead(g);
    // Mode 4 reads the offset of V2 for V3, as CalcInit_cal_const does for factor, delay and
    // noise.
    case GC_V3N: return mode == 4 ? CALI_offsetRead(GC_V2N) : CALI_offsetRead(g);
    case GC_I2O:
    case GC_I2N: return mode == 1 ? 0 : CALI_offsetRead(g);
    default: return 0;
  }
}

// Negated so that it can be added to a sample: a calibration offset of 5 gives -5.
int16_t CALC_getWaveformOffsetToApply(uint16_t g) { return static_cast<int16_t>(-CALC_getCalOffset(g)); }
uint16_t CALC_GetChannel(uint16_t g) { return g < 12 ? Raw_to_QRT_Channel[g] : 0; }
float CALC_GetScale(uint16_t g) { return g < 12 ? static_cast<float>(Scale[g]) : 0.0f; }
// A gain channel above 11 gives the neutral factor 1.0, where the neighbouring accessors give 0.
float CALC_getCalConst(uint16_t g) { return g < 12 ? static_cast<float>(CalRMSConst[g]) : 1.0f; }
float CALC_getMeasuredDcOffset(uint16_t g) { return g < 12 ? calc_hcResults.dcOffset[g] : 0.0f; }
uint32_t CALC_GetRmsCnt(uint16_t g) { return g < 12 ? calc_hcResults.rmsCount[g] : 0; }

// Converts to primary units: channels 0 to 2 with the PT ratio, 3 with the V4 ratio, 4 to 6 with
// the CT ratio. Higher channels, the averages among them, give 0.
float CALC_getRms(uint16_t channel) {
  if (channel <= 2) return static_cast<float>(CtempRMS[channel] * ptRatio);
  if (channel == 3) return static_cast<float>(CtempRMS[3] * v4Ratio);
  if (channel <= 6) return static_cast<float>(CtempRMS[channel] * ctRatio);
  return 0.0f;
}

float CALC_JZ_getPtRatio() { return ptRatio; }
float CALC_JZ_getCtRatio() { return ctRatio; }

float CalcGet_CorrectionAngle(uint16_t gain_a, uint16_t gain_b, int degrees) {
  if (gain_a > 11 || gain_b > 11) return 0.0f;
  const double f = AnyData_CastTo_Double(&FrequencyRT);
  // Delay difference times angular frequency, positive if gain_b has the longer delay. A
  // difference of 10 microseconds at 60 Hz gives 0.00377 radians, or 0.216 degrees.
  double angle = (CalDelay[gain_b] - CalDelay[gain_a]) * 2 * std::numbers::pi * f;
  if (degrees) angle *= 57.295776;
  return static_cast<float>(angle);
}

double CALC_JZ_voltageDerived(double a, double b, double c) {
  // Parallelogram rule: the squares of the sum and the difference of two vectors add up to twice
  // the sum of their squares. With a 3, b 4 and c 5 the result is the root of 50 - 25, which is 5.
  // Inconsistent inputs that make the term negative give 0.
  const double v = dsqrt(2 * (a * a + b * b) - c * c);
  // The level is a secondary one, so the arguments must be secondary values and
  // CALC_initForceLevels must have run.
  return v < ForceSecondary[1] ? 0.0 : v;
}

double dsqrt(double x) { return x <= 0 ? 0.0 : std::sqrt(x); }
double dacos(double x) { return std::acos(x); }

// ---- user calibration constants ---------------------------------------------

float CALC_getUserCalConst(uint16_t g) {
  const AnyData* reg = user_cal_register(g);
  // The register holds millionths: 1002500 reads as 1.0025.
  return reg == nullptr ? 1.0f : static_cast<float>(AnyData_CastTo_Fixed6(reg) / 1e6);
}

// Stores the constant in the register of the gain channel. With `recompute` 0 the constants in use
// stay as they were, so a caller can write several and pass 1 with the last one, which recomputes
// and triggers the backup once.
void CALC_writeUserCalConst(uint16_t g, float value, int recompute) {
  AnyData* reg = user_cal_register(g);
  if (reg == nullptr) return;
  // Rounded, not truncated: a float near 1 can be off by about 0.06 millionths, and cutting that
  // off could store one millionth less than was asked for.
  AnyData_Set_Fixed6(reg, static_cast<int32_t>(std::lround(static_cast<double>(value) * 1e6)));
  CALC_showUserCal(g);
  if (recompute) {
    CalcInit_cal_const();
    VYNStore_Trigger_Backup();
  }
}

void CALC_resetUserCalConstants() {
  // Sets the registers to 1.0. CalRMSConst follows at the next CalcInit_cal_const.
  for (const UserCalEntry& e : calc_userCalConstSets[0].entries) AnyData_Set_Fixed6(e.reg, 1000000);
}

void CALC_showUserCal(uint16_t g) {
  if (g <= 11) {
    varg_debug("  %s  UC  %1.6f\n", GainChannelString[g], static_cast<double>(CALC_getUserCalConst(g)));
    return;
  }
  for (uint16_t c : {0, 2, 4, 3, 1, 7, 5, 11, 9})
    varg_debug("  %s  UC  %1.6f\n", GainChannelString[c], static_cast<double>(CALC_getUserCalConst(c)));
}

int CALC_getSupportedCalConstantSets(AnyData* a) {
  // The first word is the number of sets, the second the id of the one set.
  const uint32_t sets[2] = {1, kUserCalSetId};
  AnyData_Set_UINT32_ARRAY(a, sets, 2);
  return 1;
}

int CALC_getUserCalConstants(AnyData* a) {
  // `a` is both request and answer, so the id must be read before the array replaces it.
  const uint32_t id = AnyData_CastTo_UINT32(a);
  if (id != kUserCalSetId) return fail(a, EXC_DOES_NOT_EXIST, 0, Str_OutOfBounds);
  uint32_t words[2 + kUserCalCount];
  // The first word counts the words after it: id and nine constants make 10.
  // CALC_setUserCalConstants expects the same layout.
  words[0] = 1 + kUserCalCount;
  words[1] = id;
  for (uint16_t i = 0; i < kUserCalCount; ++i)
    words[2 + i] = static_cast<uint32_t>(AnyData_CastTo_Fixed6(calc_userCalConstSets[0].entries[i].reg));
  AnyData_Set_UINT32_ARRAY(a, words, 2 + kUserCalCount);
  return 1;
}

// Takes the array {10; set id; nine constants in millionths} and applies it as a whole or not at
// all: the values are checked first, and the registers are written only when none has failed. On
// failure `a` holds the exception and the answer is 0.
int CALC_setUserCalConstants(AnyData* a) {
  if (a->type != ADT_UINT32_ARRAY || a->v.ptr == nullptr) return fail(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
  const uint32_t count = AnyData_Get_UINT32_ARRAY_Element(a, 0);
  if (count <= 2 || count - 1 != kUserCalCount) return fail(a, EXC_BAD_ARGUMENT, 0, Str_BadArray);
  const uint32_t id = AnyData_Get_UINT32_ARRAY_Element(a, 1);
  const UserCalSet* set = nullptr;
  for (const UserCalSet& s : calc_userCalConstSets)
    if (s.id == id) set = &s;
  if (set == nullptr) return fail(a, EXC_NOT_IMPLEMENTED, 0, Str_BadArray);
  if (set->id != kUserCalSetId) return fail(a, EXC_INTERNAL, 0, Str_Internal);

  // Copied out of `a` so that the second loop need not go back to the array, and no register
  // changes while later values are still unchecked.
  int32_t values[kUserCalCount];
  for (uint16_t i = 0; i < kUserCalCount; ++i) {
    values[i] = static_cast<int32_t>(AnyData_Get_UINT32_ARRAY_Element(a, i + 2u));
    AnyBuffer<64> buffer;
    AnyData bounds = AnyData_MakeBuffer(buffer.data());
    // Fetches the permitted range of this constant by its handle. If that fails, the exception
    // left in `bounds` is passed on; without one the caller gets an internal error.
    if (Map2(set->entries[i].handle, 540, &bounds, 0) == 0) {
      ExtException e{};
      if (AnyData_Get_ExtExcept(&bounds, &e)) return fail(a, e.code, e.value, e.text);
      return fail(a, EXC_INTERNAL, 0, Str_Internal);
    }
    // The bounds come back as floats; compared in millionths.
    const int64_t low = std::llround(static_cast<double>(AnyData_CastArrayElement_Float(&bounds, 1)) * 1e6);
    const int64_t high = std::llround(static_cast<double>(AnyData_CastArrayElement_Float(&bounds, 2)) * 1e6);
    // Both limits are allowed. The exception carries the position counted from 1, so a bad third
    // constant reports 3.
    if (values[i] < low || values[i] > high) return fail(a, EXC_BAD_ARGUMENT, i + 1, Str_OutOfBounds);
  }
  for (uint16_t i = 0; i < kUserCalCount; ++i) AnyData_Set_Fixed6(set->entries[i].reg, values[i]);
  // The answer replaces the request array in `a`; the values were taken from it before.
  AnyData_Set_Boolean_Point(a, 1);
  CalcInit_cal_const();
  return 1;
}

// ---- noise removal, zero syncing, 5 V rail ----------------------------------------

void CalcEnableZeroSyncing(int32_t flag) { CALC_doZeroSyncing = flag; }
int32_t CalcIsZeroSyncingEnabled() { return CALC_doZeroSyncing; }
void CALC_set5vRailSagCount(uint32_t count) { AnyData_Set_UINT32(&CALC_5vRailSagCount, count); }

// ---- accumulator and diagnostics ---------------------------------------------------

void CALC_accumulatorStart() {
  calc_accumulator = Accumulator{};
  // 0xFFFF stands for "no gain stage": CALC_accumulatorShow finds it above 11 and prints the
  // number without a channel name.
  for (uint32_t& g : calc_accumulator.gain) g = 0xFFFF;
  calc_doAccumulations = 1;
}

void CALC_accumulatorStop() {
  calc_doAccumulations = 0;
  CALC_initForceLevels();
}

void CALC_accumulatorShow(uint16_t port, int xml) {
  const Accumulator& acc = calc_accumulator;
  // The averages below divide by the count, so an empty accumulator ends here.
  if (acc.count == 0) {
    varg_debugp(port, "ERROR!  Accumulator empty.\n");
    return;
  }
  const double n = acc.count;
  int items = 0;
  // Chooses what follows an item and steps the pairing. Plain text puts two values on a line; an
  // integer closes its line and restarts the pairing. XML puts each item on its own line.
  auto end_of = [&](bool integer) -> const char* {
    ++items;
    if (integer || items % 2 == 0) {
      items = 0;
      return "\n";
    }
    return xml ? "\n" : "  ";
  };
  auto show_f = [&](const char* name, double value, const char* unit) {
    const char* end = end_of(false);
    if (xml)
      varg_debugp(port, "\t<output name=\"%s\" value=\"%.7f\" units=\"%s\"/>%s", name, value, unit, end);
    else
      varg_debugp(port, "%-12s= %13.7f %-4s%s", name, value, unit, end);
  };
  auto show_d = [&](const char* name, long value, const char* unit) {
    const char* end = end_of(true);
    if (xml)
      varg_debugp(port, "\t<output name=\"%s\" value=\"%ld\" units=\"%s\"/>%s", name, value, unit, end);
    else
      varg_debugp(port, "%-12s= %13ld %-4s%s", name, value, unit, end);
  };
  varg_debugp(port, "%s\n",
              xml ? "<kshow>" : "AVERAGE METER VALUES DURING ACCUMULATION\n----------------------------------------");
  show_d("Duration", static_cast<long>(acc.count), "seconds");
  show_f("Freq", acc.freqSum / n, "Hz");
  show_f("stdevFreq", calc_stdev(acc.freqSum, acc.freqSumSq, n), "Hz");
  show_f("DspTemp", acc.tempSum / n, "degC");
  show_f("stdevDspTemp", calc_stdev(acc.tempSum, acc.tempSumSq, n), "degC");
  constexpr double kDeg = 57.2957763671875;
  char name[24];
  for (int c = 0; c < 7; ++c) {
    const ChannelAccum& ch = acc.ch[c];
    const char* label = QrtChannelString[c];
    const char* unit = QrtChannelUnitString[c];
    varg_debugp(port, "\n");
    // Restarts the pairing, so the columns of a channel do not depend on how many items came
    // before it.
    items = 0;
    const uint32_t gain = acc.gain[c];
    std::snprintf(name, sizeof name, "%sgain", label);
    show_d(name, static_cast<long>(gain), gain < 12 ? GainChannelString[gain] : "");
    std::snprintf(name, sizeof name, "%srms", label);
    show_f(name, ch.rmsSum / n, unit);
    std::snprintf(name, sizeof name, "stdev%srms", label);
    show_f(name, calc_stdev(ch.rmsSum, ch.rmsSumSq, n), unit);
    std::snprintf(name, sizeof name, "%sfirstRms", label);
    show_f(name, ch.firstRms, unit);
    std::snprintf(name, sizeof name, "%slastRms", label);
    show_f(name, ch.lastRms, unit);
    std::snprintf(name, sizeof name, "%sangle", label);
    // The angle sums are in radians; mean and deviation are converted when printed.
    show_f(name, ch.angleSum / n * kDeg, "deg");
    std::snprintf(name, sizeof name, "stdev%sangle", label);
    show_f(name, calc_stdev(ch.angleSum, ch.angleSumSq, n) * kDeg, "deg");
    std::snprintf(name, sizeof name, "%sthd", label);
    show_f(name, static_cast<double>(ch.thdSum) / n, "%");
    std::snprintf(name, sizeof name, "max%sthd", label);
    show_f(name, static_cast<double>(ch.thdMax), "%");
    std::snprintf(name, sizeof name, "%sdc", label);
    show_f(name, ch.dcSum / n, unit);
    std::snprintf(name, sizeof name, "stdev%sdc", label);
    show_f(name, calc_stdev(ch.dcSum, ch.dcSumSq, n), unit);
  }
  varg_debugp(port, "%s\n", xml ? "</kshow>" : "");
}

void CalcShow_CalcDiags(uint16_t port) {
  varg_debugp(port, "\n CALC TASK DIAGNOSTICS: \n");
  cali_FullScale_PortRead(port);
  varg_debugp(port, "----------------- CT / PT RATIOS ------------------------------\r\n");
  varg_debugp(port, "EXTERNAL V1,V2,V3 PTs PRIMARY:SECONDARY = %6.3f:%6.3f \n",
              static_cast<double>(POW_Get_PtPrimary()), static_cast<double>(POW_Get_PtSecondary()));
  varg_debugp(port, "EXTERNAL I1,I2,I3 CTs PRIMARY:SECONDARY = %6.3f:%6.3f \n",
              static_cast<double>(POW_Get_CtPrimary()), static_cast<double>(POW_Get_CtSecondary()));
  // Shows the order that CalcPhaseReversal found last, or the configured one if it has not run
  // since CalcInit.
  varg_debugp(port, calc_rtPhsOrder == 0 ? "----------------- PHASE ROTATION : ABC \n"
                                         : "----------------- PHASE ROTATION : ACB \n");
  // The main-board temperature and the calibration temperature are not
  // modelled here: both read 0.
  varg_debugp(port, "----------------- PRESENT DSP TEMPERATURE:     %ld\n", 0L);
  varg_debugp(port, "----------------- CALIBRATION DSP TEMPERATURE: %ld\n", 0L);
  varg_debugp(port, "----------------- SAMPLING PARAMETERS -------------------------\r\n");
  varg_debugp(port, "------------------------------------------------------------\r\n");
  const bool one_slot = variant::kHarmonicOrders == 1;
  varg_debugp(port, " Channel:    THD:(2 to %d)  Blocked THD:(%d to %d)\n\r", one_slot ? 31 : 63, one_slot ? 32 : 64,
              one_slot ? 159 : 191);
  // Vr, channel 3, is left out of the table. The blocked THD column prints a constant 0.
  for (uint16_t c : {0, 1, 2, 4, 5, 6})
    varg_debugp(port, "    %ld  %2s %10.3f         %10.3f\n\r", static_cast<long>(c), QrtChannelString[c],
                static_cast<double>(HARM_GetHarmData(c, 64)), 0.0);
}

void CALC_showTemperatureCompensationStatus(uint16_t port) {
  // Preset to 0, so a value is printed even if the call writes none. The reading is in half
  // degrees: 51 prints as 25.5.
  int32_t temperature = 0;
  iicGetHighPrecisionDSPTemperature(&temperature);
  // Without this register the nominal frequency prints as 0.
  const AnyData* nominal = NB_Get_ValuePointer(17007);
  varg_debugp(port, "Factory temperature compensation: Unavailable\n");
  varg_debugp(port, "Current DSP temperature:  %2.1f deg C\n", temperature * 0.5);
  varg_debugp(port, "Nominal frequency: %d Hz\n",
              nominal == nullptr ? 0 : static_cast<int>(AnyData_CastTo_UINT32(nominal)));
}

// The last three functions have the same signature, so swapping them would still compile; their
// order must follow the fields of FacCalculationCore.
constinit const FacCalculationCore CALC_FactoryModuleCore{CalcInit_scales, CalcInit_cal_const,
                                                          CALC_getSupportedCalConstantSets, CALC_getUserCalConstants,
                                                          CALC_setUserCalConstants};
PROVIDE(FAC_CalculationCore, CALC_FactoryModuleCore);
