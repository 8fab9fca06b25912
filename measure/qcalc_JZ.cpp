// The half-cycle result interface. No signal processor runs behind it in
// this program: the blocks stay zero and the half-cycle task is empty.
#include "measure/qcalc_JZ.h"

#include <cstring>

#include "framework/dia.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/pow.h"
#include "measure/qcalc_seam.h"

// Answers queries about half-cycle results from one of two blocks, chosen by the low bit of a
// shared index, and turns an out-of-range channel or phase into 0 or a fallback instead of reading
// past an array. Setters copy scales and force levels out of the calculation core and leave send
// requests in plain flags. Durations and frequencies come from a ring of time stamps. The seam
// functions at the end write the same variables that the accessors read, so hand-fed data reaches
// consumers through the normal calls. Tagging of the high-speed registers depends on the Volts
// Mode alone, not on the blocks.
QcalcHalfCycleBlock hc[2] = {};
uint16_t QCALC_QRT_index = 0;
uint64_t qcalc_halfCycleDataTmbStamp[QCALC_STAMP_RING] = {};
// Position of the newest stamp. Readers and the seam reduce it modulo the ring size before use, so
// it need not be wrapped here.
uint16_t qcalc_tmbStampIdxForHalfCycleData = 0;

float qcalc_hsScale[12] = {};
float qcalc_hsKvaScale[12][12] = {};
float qcalc_hsForce[7] = {};
// 1 means a send of the calibration constants has been requested; three setters below raise it.
int32_t qcalc_dspCalConstSendState = 0;
int32_t qcalc_sendPowerMeterSettings = 1;
int32_t qcalc_dspCalCrcFail = 0;
int32_t qcalc_dspCalConstsVerified = 1;

// Longest half-cycle interval in time-base ticks; QCALC_getHcycleMaxTime converts it to
// microseconds.
uint32_t HcycleMaxInterval = 0;
int32_t QCALC_BistThresholdMet = 0;

int32_t qcalc_5vMonitoringEnabled = 1;
// Both rail values are in microvolts; the diagnostics print multiplies them by 0.001 to show
// millivolts.
uint32_t qcalc_5vRailAvgHsInUv = 0;
uint32_t qcalc_5vRailMinHsInUv = 0;

namespace {

// Values from the processor and its diagnostic counters.
struct FromDsp {
  float halfCycleLoad;
  float averageLoad;
  float samplesPerCycle;
  float filterCornerFreq;
  uint32_t filterControlReg;
  uint32_t idleLoopCycles;
  uint32_t idleLoops;
  uint32_t timeDelta;
  // Only bit 0 is tested, as the sign that a zero crossing was recorded.
  uint32_t zeroCrossingFlags;
  TimeStamp zeroCrossingTime;
};
FromDsp QCALC_FromDsp{};
int32_t QCALC_DspDiagInfo[7] = {};
// One slot per block, selected by the same index bit as hc.
float qcalc_targetFilterCornerFreq[2] = {};

TimeStamp qcalc_halfCycleDataStartTimestamp{};
TimeStamp qcalc_halfCycleDataEndTimestamp{};
float QtempKW[3] = {};
float QtempKVR[3] = {};
float QtempKVA[3] = {};
// The order must match the argument order of QCALC_fillZeroCrossSynchronizedRmsVoltages and the
// array given to the seam setter, since both copy by position.
float qcalc_zcRms[6] = {};  // Va, Vb, Vc, Vab, Vbc, Vca
int32_t qcalc_tenMinuteSyncState = 0;
int32_t qcalc_referencePhase = 0;
QcalcFreqData qcalc_latestFreqData{};

int32_t qcalc_hsDebug = 0;
int32_t qcalc_txDebug = 0;
int32_t qcalc_qcDebug = 0;
uint16_t qcalc_periodDebugCnt = 0;

// Masking with 1 keeps the subscript inside hc whatever the index holds: 2 selects block 0 and 3
// selects block 1.
const QcalcHalfCycleBlock& block() { return hc[QCALC_QRT_index & 1]; }

const QcalcChannelResult* result(uint16_t channel) {
  // Null marks a channel above 6, and each caller must test for it. The pointer refers to the
  // block current at this moment, so fetch it again after the index changes.
  return channel < QCALC_NUM_CHANNELS ? &block().results.channel[channel] : nullptr;
}

// Duration of the last n half cycles in time-base ticks (low 32 bits of
// the stamps).
uint32_t half_cycle_ticks(uint16_t n) {
  const uint32_t now = qcalc_tmbStampIdxForHalfCycleData % QCALC_STAMP_RING;
  // Adding the ring size before subtracting keeps the unsigned value from going below zero. With
  // now = 5 and n = 10 the sum is 5 + 196 - 10 = 191, the slot ten places back across the wrap. An
  // n that is a multiple of 196 lands on the current slot and gives a duration of 0.
  const uint32_t then = (now + QCALC_STAMP_RING - n % QCALC_STAMP_RING) % QCALC_STAMP_RING;
  // Unsigned subtraction stays correct when the low 32 bits wrap between the two stamps, as long
  // as the span is below 2^32 ticks, about 1041 seconds.
  return static_cast<uint32_t>(qcalc_halfCycleDataTmbStamp[now]) -
         static_cast<uint32_t>(qcalc_halfCycleDataTmbStamp[then]);
}

// Changes only the type tag and leaves the stored value alone, so a cell must be given its value
// separately.
void set_tag(AnyData& cell, bool available) { cell.type = available ? ADT_FLOAT : ADT_EXCEPTION; }

}  // namespace

// ---- accessors ---------------------------------------------------------------

const QcalcResultArea* QCALC_getHalfCycleDataPointer() { return &block().results; }

int16_t QCALC_GetCalcsGainStage(uint16_t channel) {
  const QcalcChannelResult* r = result(channel);
  return r == nullptr ? 0 : r->calcGainStage;
}

int16_t QCALC_GetSamplesGainStage(uint16_t channel) {
  const QcalcChannelResult* r = result(channel);
  return r == nullptr ? 0 : r->samplesGainStage;
}

const int16_t* QCALC_GetSamplesPtr(uint16_t channel) {
  // Falls back to channel 0 where the result accessors answer 0, so the caller gets a pointer to
  // 512 samples and never null.
  return block().samples[channel < QCALC_NUM_CHANNELS ? channel : 0];
}

int16_t QCALC_GetDCOffset(uint16_t channel) {
  // A channel above 6 yields stage 0 here, so the answer is then the calibration offset of stage
  // 0, not necessarily 0.
  const int16_t stage = QCALC_GetSamplesGainStage(channel);
  return CALC_getCalOffset(static_cast<uint16_t>(stage));
}

float QCALC_getRms(uint16_t channel) {
  const QcalcChannelResult* r = result(channel);
  return r == nullptr ? 0.0f : r->rms;
}

float QCALC_getHsCalRmsNow(uint16_t channel) {
  const QcalcChannelResult* r = result(channel);
  return r == nullptr ? 0.0f : r->hsCalRms;
}

int16_t QCALC_GetPeak(uint16_t channel) {
  const QcalcChannelResult* r = result(channel);
  return r == nullptr ? 0 : r->peak;
}

float QCALC_getKw(uint16_t phase) { return phase < 3 ? QtempKW[phase] : 0.0f; }
float QCALC_getKvar(uint16_t phase) { return phase < 3 ? QtempKVR[phase] : 0.0f; }
float QCALC_getKva(uint16_t phase) { return phase < 3 ? QtempKVA[phase] : 0.0f; }

void QCALC_fillZeroCrossSynchronizedRmsVoltages(float* va, float* vb, float* vc, float* vab, float* vbc, float* vca) {
  float* out[6] = {va, vb, vc, vab, vbc, vca};
  // A null pointer skips that voltage, so a caller can ask for just the ones it needs.
  for (int i = 0; i < 6; ++i)
    if (out[i] != nullptr) *out[i] = qcalc_zcRms[i];
}

void QCALC_getHalfCycleDataStartTime(TimeStamp* out) {
  if (out != nullptr) *out = qcalc_halfCycleDataStartTimestamp;
}

void QCALC_getHalfCycleDataEndTime(TimeStamp* out) {
  if (out != nullptr) *out = qcalc_halfCycleDataEndTimestamp;
}

// Without half-cycle data every stamp is 0: a zero duration answers 0
// (as do n = 0 and n beyond the ring), never a division by zero.
float QCALC_getHalfCycleFreq(float scale, uint16_t n) {
  // The ring holds 196 stamps, so the longest measurable span is 195 half cycles. An n of 196
  // would compare a stamp with itself.
  if (n == 0 || n >= QCALC_STAMP_RING) return 0.0f;
  const uint32_t ticks = half_cycle_ticks(n);
  if (ticks == 0) return 0.0f;
  // The product is formed in double and narrowed only at the end. One half cycle of 34372 ticks at
  // a scale of 4124672 gives about 120 half cycles per second.
  return static_cast<float>(static_cast<double>(n) * scale / ticks);
}

float QCALC_getDataFreq() {
  // Two half cycles make one cycle, hence the factor 0.5: 120 half cycles per second become 60 Hz.
  return static_cast<float>(QCALC_getHalfCycleFreq(static_cast<float>(QCALC_TIMEBASE_TICKS_PER_SECOND), 1) * 0.5);
}

float QCALC_getCurrentUsecsPerSample(uint16_t samples_per_cycle) {
  // Guards the division below; a missing half cycle needs no guard, because 0 ticks simply give 0.
  if (samples_per_cycle == 0) return 0.0f;
  return static_cast<float>(half_cycle_ticks(1) * 1953.125 / samples_per_cycle);
}

int32_t QCALC_getTenMinuteSyncState() { return qcalc_tenMinuteSyncState; }
int32_t QCALC_get_reference_phase() { return qcalc_referencePhase; }
QcalcFreqData QCALC_getLatestFreqData() { return qcalc_latestFreqData; }

int QCALC_getZeroCrossingEvent(TimeStamp* out) {
  if ((QCALC_FromDsp.zeroCrossingFlags & 1u) == 0) return 0;
  if (out != nullptr) *out = QCALC_FromDsp.zeroCrossingTime;
  QCALC_FromDsp.zeroCrossingFlags = 0xFFFF;
  return 1;
}

float QCALC_getActualFilterCornerFreq() { return QCALC_FromDsp.filterCornerFreq; }
uint32_t QCALC_getFpgaFilterControlReg() { return QCALC_FromDsp.filterControlReg; }
void QCALC_setTargetFilterCornerFreq(float f) { qcalc_targetFilterCornerFreq[QCALC_QRT_index & 1] = f; }
int32_t QCALC_getDspCalConstCrcStatus() { return qcalc_dspCalConstsVerified; }

uint32_t QCALC_getHcycleMaxTime() {
  // The product is taken in 64 bits because 32 bits would overflow from 4295 ticks on. An interval
  // of 34372 ticks gives 8333 microseconds, with the fraction dropped.
  return static_cast<uint32_t>(uint64_t{HcycleMaxInterval} * 1000000u / QCALC_TIMEBASE_TICKS_PER_SECOND);
}

int QCALC_bist() {
  // The flag latches: a call that finds it 0 sets it and answers 0, and later calls answer 1.
  // QCALC_resetBist and QCALC_BistPowerUpInit set it too, so the next call after either answers 1.
  if (QCALC_BistThresholdMet != 0) return 1;
  QCALC_BistThresholdMet = 1;
  return 0;
}

// ---- setters -------------------------------------------------------------------

void QCALC_initScales() {
  // Primary-side scaling in thousands: ratios of 120 and 40 give 4.8, which multiplies each
  // VAscale entry. The results are a snapshot, so this must run again after a ratio or a scale
  // table changes.
  const double ratio = static_cast<double>(ptRatio) * ctRatio / 1000.0;
  for (int i = 0; i < 12; ++i) {
    // The single-channel scales are copied without the transformer ratios; only the kVA table
    // includes them.
    qcalc_hsScale[i] = static_cast<float>(Scale[i]);
    for (int j = 0; j < 12; ++j) qcalc_hsKvaScale[i][j] = static_cast<float>(VAscale[i][j] * ratio);
  }
}

void QCALC_initForceLevels() {
  // Also a snapshot: later changes to Force are not seen until this runs again.
  for (int i = 0; i < 7; ++i) qcalc_hsForce[i] = static_cast<float>(Force[i]);
}

void QCALC_initCalConst() { qcalc_dspCalConstSendState = 1; }
void QCALC_setDspCalConstUpdateFlag() { qcalc_dspCalConstSendState = 1; }

void QCALC_setDspCalCrcFail() {
  // Besides noting the failure, this raises the same send request as QCALC_initCalConst, so the
  // constants are due to go out again.
  qcalc_dspCalCrcFail = 1;
  qcalc_dspCalConstSendState = 1;
}

void QCALC_setDspPowerMeterSettingsUpdateFlag() { qcalc_sendPowerMeterSettings = 1; }

void QCALC_resetBist() {
  HcycleMaxInterval = 0;
  QCALC_BistThresholdMet = 1;
}

void QCALC_BistFactoryInit() { HcycleMaxInterval = 0; }
void QCALC_BistPowerUpInit() { QCALC_BistThresholdMet = 1; }
void QCALC_toggleHsDebug() { qcalc_hsDebug = qcalc_hsDebug == 0 ? 1 : 0; }
void QCALC_toggleTxDebug() { qcalc_txDebug = qcalc_txDebug == 0 ? 1 : 0; }
void QCALC_toggleQcDebug() { qcalc_qcDebug = qcalc_qcDebug == 0 ? 1 : 0; }
void QCALC_setPeriodDebugCnt(uint16_t n) { qcalc_periodDebugCnt = n; }
void QCALC_setEnable5vMonitoring(int32_t flag) { qcalc_5vMonitoringEnabled = flag; }
int32_t QCALC_is5vMonitoringEnabled() { return qcalc_5vMonitoringEnabled; }

// ---- HS register availability ---------------------------------------------------

void QcalcSet_DataTypes() {
  AnyData* hs = POW_RT[2];
  const uint16_t mode = POW_Get_VoltsMode();
  // Every mode: PF lead/lag, Frequency and the residual current (I 4) not
  // available.
  for (int i = RT_PFLD_A; i <= RT_PFLG_TOT; ++i) set_tag(hs[i], false);
  // Frequency and I 4 keep this tag in all modes, since none of the branches below touches them.
  set_tag(hs[RT_FREQ], false);
  set_tag(hs[RT_I4], false);
  // Phase C and the voltages that involve it are tagged unavailable, and so is the line-to-line
  // average. Phases A and B and the totals remain.
  if (mode == 2) {
    for (int i : {RT_VA, RT_VB, RT_VLN_AVE, RT_VAB, RT_V4, RT_IA, RT_IB, RT_I_AVE, RT_VUNB, RT_IUNB})
      set_tag(hs[i], true);
    for (int i : {RT_VC, RT_VBC, RT_VCA, RT_VLL_AVE, RT_IC}) set_tag(hs[i], false);
    // Relies on the cell order of PowRtCell: each base is phase A, followed by B, C and the total
    // at offsets 1, 2 and 3.
    for (int base : {RT_KW_A, RT_KVAR_A, RT_KVA_A, RT_PF_A}) {
      set_tag(hs[base + 0], true);
      set_tag(hs[base + 1], true);
      set_tag(hs[base + 2], false);
      set_tag(hs[base + 3], true);
    }
  } else if (mode == 1 || mode == 7) {
    for (int i : {RT_VAB, RT_VBC, RT_VCA, RT_VLL_AVE, RT_V4, RT_IA, RT_IB, RT_IC, RT_I_AVE, RT_VUNB, RT_IUNB})
      set_tag(hs[i], true);
    for (int i : {RT_VA, RT_VB, RT_VC, RT_VLN_AVE}) set_tag(hs[i], false);
    for (int base : {RT_KW_A, RT_KVAR_A, RT_KVA_A, RT_PF_A}) {
      for (int k = 0; k < 3; ++k) set_tag(hs[base + k], false);
      set_tag(hs[base + 3], true);
    }
  } else {
    // The range ends at the total power factor, just before the lead and lag cells, so it does not
    // undo their tags set above. Inserting a cell into the enum would change what this loop
    // covers.
    for (int i = RT_VA; i <= RT_PF_TOT; ++i) set_tag(hs[i], true);
    for (int i : {RT_V4, RT_VUNB, RT_IUNB}) set_tag(hs[i], true);
  }
}

// ---- task, timer and interrupt entries -------------------------------------------

void qcalctsk() {}
void QCALC_Ravo_Main() {}
void DII_cyc_timer() {}
int TMR2_interrupt_stem() { return 1; }
void TMR2_interrupt_handler() { CPM_Mask_Source_ON(0x40000); }

// ---- 5 V rail ---------------------------------------------------------------------

uint32_t QCALC_convertSum2RailInUv(int32_t sum) {
  // Widening to 64 bits first keeps both the addition and the product from overflowing 32 bits.
  const int64_t product = (int64_t{sum} + 16777216) * 6946718;
  // The shift divides by 2^25. A sum of 0 gives 3473359 + 6641 = 3480000 microvolts, and a sum of
  // -16777216 gives just the offset 6641.
  return static_cast<uint32_t>((product >> 25) + 6641);
}

// The multiplication is done in 32 bits, so the sample must lie between -4194304 and 4194303.
uint32_t QCALC_convertSample2RailInUv(int32_t sample) { return QCALC_convertSum2RailInUv(sample * 512); }

void QCALC_show5vMonitoringStatus(uint16_t port) {
  varg_debugp(port, "do5vRailMonitoring = %d\n", static_cast<int>(qcalc_5vMonitoringEnabled));
}

void QCALC_show5vDiags(uint16_t port) {
  QCALC_show5vMonitoringStatus(port);
  varg_debugp(port, "5vRailAvg-1s = %0.2f mV\n", static_cast<double>(AnyData_CastTo_Float(&CALC_5vRailAvg1s)));
  varg_debugp(port, "5vRailMin-1s = %0.2f mV\n", static_cast<double>(AnyData_CastTo_Float(&CALC_5vRailMin1s)));
  // The high-speed lines pair the microvolt variable, shown as millivolts, with the register that
  // holds raw ADC counts.
  varg_debugp(port, "5vRailAvg-HS = %0.2f mV  (%0.2f ADC counts)\n", qcalc_5vRailAvgHsInUv * 0.001,
              static_cast<double>(AnyData_CastTo_Float(&QCALC_5vRailAvgHS)));
  varg_debugp(port, "5vRailMin-HS = %0.2f mV  (%d ADC counts)\n", qcalc_5vRailMinHsInUv * 0.001,
              static_cast<int>(AnyData_CastTo_INT32(&QCALC_5vRailMinHS)));
  varg_debugp(port, "5vRailSagCount = %u\n", static_cast<unsigned>(AnyData_CastTo_UINT32(&CALC_5vRailSagCount)));
}

void ShowQcalcDspLoad(uint16_t port) {
  varg_debugp(port, "\nDSP STATISTICS\n");
  varg_debugp(port, "  average processor load: %4.1f %%\n\r", static_cast<double>(QCALC_FromDsp.averageLoad));
  varg_debugp(port, "  half-cycle processor load: %4.1f %%\n\r", static_cast<double>(QCALC_FromDsp.halfCycleLoad));
  for (const char* task : {"TSK_sbackcopy", "TSK_highspeed", "TSK_lowspeed"}) {
    varg_debugp(port, "  %s stack size: %d\n", task, 0);
    varg_debugp(port, "  %s stack used: %d\n", task, 0);
  }
  varg_debugp(port, "  measured samples per cycle = %f\n", static_cast<double>(QCALC_FromDsp.samplesPerCycle));
  static constexpr const char* counters[7] = {
      "  num skipped xfer starts = %d\n",        "  num skipped hs calcs = %d\n",
      "  num skipped back channel reads = %d\n", "  num raw buffer not ready = %d\n",
      "  num sback buffer not ready = %d\n",     "  num skipped or incomplete fft periods = %d\n",
      "  num failed fft calculations = %d\n",
  };
  // The texts pair with QCALC_DspDiagInfo by position, and each must contain exactly one %d
  // because it serves as the format string.
  for (int i = 0; i < 7; ++i) varg_debugp(port, counters[i], static_cast<int>(QCALC_DspDiagInfo[i]));
  varg_debugp(port, "  idle loop instruction cycles = %lu\n", static_cast<unsigned long>(QCALC_FromDsp.idleLoopCycles));
  varg_debugp(port, "  num idle loops = %lu\n", static_cast<unsigned long>(QCALC_FromDsp.idleLoops));
  varg_debugp(port, "  time delta = %lu\n", static_cast<unsigned long>(QCALC_FromDsp.timeDelta));
}

// ---- the half-cycle seam (measure/qcalc_seam.h) ---------------------------------

void QCALC_SEAM_reset() {
  std::memset(hc, 0, sizeof hc);
  std::memset(qcalc_halfCycleDataTmbStamp, 0, sizeof qcalc_halfCycleDataTmbStamp);
  qcalc_tmbStampIdxForHalfCycleData = 0;
  QCALC_QRT_index = 0;
  std::memset(qcalc_zcRms, 0, sizeof qcalc_zcRms);
  qcalc_tenMinuteSyncState = 0;
  qcalc_latestFreqData = {};
  // This array belongs to the calculation core, so the reset reaches state outside the half-cycle
  // variables. Scales, force levels and send requests keep their values.
  for (float& f : calc_calRmsNow) f = 0.0f;
}

// The reference follows the index at the time of the call; after QCALC_SEAM_reset it is block 0.
QcalcResultArea& QCALC_SEAM_resultArea() { return hc[QCALC_QRT_index & 1].results; }

void QCALC_SEAM_setCalRmsNow(uint16_t gain_channel, float factor) {
  // A gain channel out of range is ignored without notice.
  if (gain_channel < CALC_NUM_GAIN_CHANNELS) calc_calRmsNow[gain_channel] = factor;
}

void QCALC_SEAM_setZeroCrossRms(const float values[6]) { std::memcpy(qcalc_zcRms, values, sizeof qcalc_zcRms); }

void QCALC_SEAM_setTenMinuteSyncState(int32_t state) { qcalc_tenMinuteSyncState = state; }

void QCALC_SEAM_setLatestFreqData(const QcalcFreqData& data) { qcalc_latestFreqData = data; }

void QCALC_SEAM_setHalfCycleTicks(uint32_t ticks) {
  const uint16_t now = qcalc_tmbStampIdxForHalfCycleData % QCALC_STAMP_RING;
  // Steps back one slot with wrap: index 0 gives 195, the slot that half_cycle_ticks(1) reads.
  const uint16_t before = static_cast<uint16_t>((now + QCALC_STAMP_RING - 1) % QCALC_STAMP_RING);
  qcalc_halfCycleDataTmbStamp[before] = 1000;
  // With 34372 ticks the stamps are 1000 and 35372, and QCALC_getDataFreq answers about 60. Only
  // these two slots are written, so spans of more than one half cycle still depend on older
  // stamps.
  qcalc_halfCycleDataTmbStamp[now] = 1000 + uint64_t{ticks};
}
