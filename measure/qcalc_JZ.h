// The main processor's side of the half-cycle exchange with the signal
// processor: the scales, force levels and calibration constants handed to
// it, and the read accessors of the half-cycle results. No signal processor
// and no half-cycle task exist in this program: the data blocks stay zero
// and every accessor answers as for no data (0, or the neutral value stated
// with it). Also owns the availability of the high-speed ("HS") real-time
// registers and the 5 V supply-rail monitor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "host/timestamp.h"

inline constexpr uint32_t QCALC_TIMEBASE_TICKS_PER_SECOND = 4124672;
inline constexpr uint16_t QCALC_NUM_CHANNELS = 7;
inline constexpr uint16_t QCALC_STAMP_RING = 196;

// Result record of one channel in a half-cycle block (24 bytes).
struct QcalcChannelResult {
  int16_t calcGainStage;
  int16_t samplesGainStage;
  float rms;
  float hsCalRms;
  int16_t word;
  int16_t peak;  // byte 14
  float sum;     // byte 16
  float sumsq;   // byte 20
};
static_assert(sizeof(QcalcChannelResult) == 24);

// The result area of a block: the 7 channel records, and at bytes 308, 312
// and 316 the cycle's third sums of channels 1, 2 and 3. The other bytes
// belong to the signal processor's program.
struct QcalcResultArea {
  QcalcChannelResult channel[QCALC_NUM_CHANNELS];
  uint8_t reserved[308 - QCALC_NUM_CHANNELS * 24];
  float thirdSum[3];
  uint8_t rest[7168 - 320];
};
static_assert(offsetof(QcalcResultArea, thirdSum) == 308);
static_assert(sizeof(QcalcResultArea) == 7168);

// One ping-pong block: 7 x 1024 bytes of 16-bit samples, then the result
// area, 14336 bytes in all.
struct QcalcHalfCycleBlock {
  int16_t samples[QCALC_NUM_CHANNELS][512];
  QcalcResultArea results;
};
static_assert(sizeof(QcalcHalfCycleBlock) == 14336);

// The latest cycle data of the frequency measurement: the count of cycles
// seen, the time of the latest zero crossing in 10 ns units and the
// reference channel.
struct QcalcFreqData {
  uint32_t cycleCount;
  uint32_t crossingTime;
  int32_t channel;
};

extern QcalcHalfCycleBlock hc[2];
extern uint16_t QCALC_QRT_index;
extern uint64_t qcalc_halfCycleDataTmbStamp[QCALC_STAMP_RING];
extern uint16_t qcalc_tmbStampIdxForHalfCycleData;

// Values for the processor.
extern float qcalc_hsScale[12];
extern float qcalc_hsKvaScale[12][12];
extern float qcalc_hsForce[7];
extern int32_t qcalc_dspCalConstSendState;
extern int32_t qcalc_sendPowerMeterSettings;  // initially 1
extern int32_t qcalc_dspCalCrcFail;
extern int32_t qcalc_dspCalConstsVerified;  // initially 1

// Self-test.
extern uint32_t HcycleMaxInterval;
extern int32_t QCALC_BistThresholdMet;

// 5 V rail: the Diagnostics module's registers (framework/dia.h).
extern int32_t qcalc_5vMonitoringEnabled;  // initially 1
extern uint32_t qcalc_5vRailAvgHsInUv, qcalc_5vRailMinHsInUv;

// ---- accessors (channel = measurement channel 0..6) ----------------------
// The current block's result area (block 0 here).
const QcalcResultArea* QCALC_getHalfCycleDataPointer();
int16_t QCALC_GetCalcsGainStage(uint16_t channel);
int16_t QCALC_GetSamplesGainStage(uint16_t channel);
// The channel's 1024-byte sample area of the current block; channels above
// 6 answer channel 0's area.
const int16_t* QCALC_GetSamplesPtr(uint16_t channel);
int16_t QCALC_GetDCOffset(uint16_t channel);
float QCALC_getRms(uint16_t channel);
float QCALC_getHsCalRmsNow(uint16_t channel);
int16_t QCALC_GetPeak(uint16_t channel);
float QCALC_getKw(uint16_t phase);
float QCALC_getKvar(uint16_t phase);
float QCALC_getKva(uint16_t phase);
void QCALC_fillZeroCrossSynchronizedRmsVoltages(float* va, float* vb, float* vc, float* vab, float* vbc, float* vca);
void QCALC_getHalfCycleDataStartTime(TimeStamp* out);
void QCALC_getHalfCycleDataEndTime(TimeStamp* out);
// n x scale / duration of the last n half cycles in time-base ticks; 0 when
// that duration is 0 (no half-cycle data) or n is 0 or beyond the ring.
float QCALC_getHalfCycleFreq(float scale, uint16_t n);
// QCALC_getHalfCycleFreq(4124672.0, 1) x 0.5.
float QCALC_getDataFreq();
// Duration of the last half cycle in ticks x 1953.125 / samples; 0 for no
// samples.
float QCALC_getCurrentUsecsPerSample(uint16_t samples_per_cycle);
int32_t QCALC_getTenMinuteSyncState();
// The latest cycle count, zero-crossing time and reference channel (all 0
// here).
QcalcFreqData QCALC_getLatestFreqData();
int32_t QCALC_get_reference_phase();
int QCALC_getZeroCrossingEvent(TimeStamp* out);
float QCALC_getActualFilterCornerFreq();
uint32_t QCALC_getFpgaFilterControlReg();
void QCALC_setTargetFilterCornerFreq(float f);
int32_t QCALC_getDspCalConstCrcStatus();
uint32_t QCALC_getHcycleMaxTime();  // microseconds
int QCALC_bist();

// ---- setters ---------------------------------------------------------------
void QCALC_initScales();
void QCALC_initForceLevels();
void QCALC_initCalConst();
void QCALC_setDspCalConstUpdateFlag();
void QCALC_setDspCalCrcFail();
void QCALC_setDspPowerMeterSettingsUpdateFlag();
void QCALC_resetBist();
void QCALC_BistFactoryInit();
void QCALC_BistPowerUpInit();
void QCALC_toggleHsDebug();
void QCALC_toggleTxDebug();
void QCALC_toggleQcDebug();
void QCALC_setPeriodDebugCnt(uint16_t n);
void QCALC_setEnable5vMonitoring(int32_t flag);
int32_t QCALC_is5vMonitoringEnabled();

// ---- tags of the HS registers for the Volts Mode -----------------------
void QcalcSet_DataTypes();

// ---- task, timer and interrupt entries (nothing calls them here) ---------
void qcalctsk();
void QCALC_Ravo_Main();
void DII_cyc_timer();
int TMR2_interrupt_stem();
void TMR2_interrupt_handler();

// ---- 5 V rail --------------------------------------------------------------
uint32_t QCALC_convertSum2RailInUv(int32_t sum);
uint32_t QCALC_convertSample2RailInUv(int32_t sample);
void QCALC_show5vMonitoringStatus(uint16_t port);
void QCALC_show5vDiags(uint16_t port);
void ShowQcalcDspLoad(uint16_t port);
