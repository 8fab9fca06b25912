// The calculation core: channel full scales and PT/CT ratios, calibration
// constants, channel polarities, force levels, the availability (tag) of the
// real-time registers for the selected wiring, the phase-rotation and
// phase-reversal checks, the RMS of accumulated sample sums and the user
// calibration constants.
//
// Gain channels (hardware input stages) 0..11: "V1N" "I1O" "V2N" "I1N" "V3N"
// "I2O" "V4N" "I2N" "V5V" "I3O" "I1B" "I3N". Measurement channels 0..8: "V1"
// "V2" "V3" "Vr" "I1" "I2" "I3" "VLN_AVE" "I_AVE".
//
// All state is static for the run. Scales and tags are rewritten by setup
// changes (request threads) and read by the module-execution thread; each
// value is written with one store.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/fac.h"
#include "framework/provided.h"
#include "measure/complex.h"

inline constexpr uint16_t CALC_NUM_GAIN_CHANNELS = 12;
inline constexpr uint16_t CALC_NUM_QRT_CHANNELS = 9;
// RMS in full-scale units from the root of a sample variance: sqrt(2 / 32768).
inline constexpr double CALC_RMS_FACTOR = 4.3158372875155485e-05;

// Gain channel numbers.
enum CalcGainChannel : uint16_t {
  GC_V1N = 0,
  GC_I1O = 1,
  GC_V2N = 2,
  GC_I1N = 3,
  GC_V3N = 4,
  GC_I2O = 5,
  GC_V4N = 6,
  GC_I2N = 7,
  GC_V5V = 8,
  GC_I3O = 9,
  GC_I1B = 10,
  GC_I3N = 11,
};

extern const std::array<const char*, 13> GainChannelString;  // 13th: "AUTORANGE"
extern const std::array<const char*, 9> QrtChannelString;
extern const std::array<const char*, 9> QrtChannelUnitString;
extern const std::array<uint16_t, 12> Raw_to_QRT_Channel;
extern const std::array<uint16_t, 14> QRTGain_to_RAW_Channel;  // measurement channel x 2 stages

// ---- intermediate per-second values (filled by the demo generator) --------
// 0 Va, 1 Vb, 2 Vc, 3 V4, 4 Ia, 5 Ib, 6 Ic, 7 Vln average, 8 I average.
extern double CtempRMS[9];
extern double CtempVxy[3];  // ab, bc, ca
extern double CtempVllAve;
// Slots 0 a, 1 b, 2 c, 3 and 4 unused, 5 total.
extern double CtempKW[6];
extern double CtempKVR[6];
extern double CtempKVA[6];
extern double CtempPF[6];
extern double CtempVunb;
extern double CtempIunb;

// Step counter of the demo generator (0..120); CalcInit sets it to 0.
extern uint32_t DEMO_index;

// ---- scaling state -------------------------------------------------------
extern float fullScale[12];
extern float ptRatio;
extern float ctRatio;
extern float v4Ratio;
extern double Scale[13];  // entry 12 = 999999.999
extern double ScaleSqrd[12];
extern double VAscale[12][12];
// Nominal voltage and current: Vnom and Inom, the Factory module's cells
// (framework/fac.h).
extern double CalRMSConst[12];
extern double CalDelay[12];  // seconds
extern float CalNoiseSqrd[12];
extern float calc_rtCorrectionFactor[12];
extern float calc_calRmsNow[12];  // nothing sets it here: stays 0
// Force levels by measurement channel 0-6 (entry 3 not set).
extern double Force[7];
extern double ForceSecondary[7];
// Polarity factors +1/-1 in the order V1 V2 V3 V4 I1 I2 I3.
extern int16_t CALC_channelPolarity[7];
// Waveform recorder scales (V1-V4, I1-I4 1.0, Ax1-Ax4 0) and dc offsets.
extern float WFR_Scale[12];
extern int16_t WFR_Offset[12];
extern int32_t calc_rtPhsOrder;       // 0 ABC, 1 ACB
extern int32_t calc_phsDirection[3];  // V1-V2, V2-V3, V3-V1
extern int32_t calc_phsDirectionIca;
extern int32_t CALC_doZeroSyncing;

// ---- accumulation buffer -------------------------------------------------
struct CalcAccumBuffer {
  uint32_t blocks;
  uint32_t word1;
  uint32_t kept;  // left alone by a reset
  uint16_t word0;
  uint16_t marker;  // 0x8000 after a reset
  uint32_t word2;
  uint32_t activeGain[7];  // active gain channel of measurement channels 0-6
  uint32_t count[12];      // block counts (samples / 1024) per gain channel
  uint32_t block144[144];
  int64_t sum[12];
  int64_t sumsq[12];
  int64_t third[12];
  int64_t cross[4][144];
};
extern CalcAccumBuffer SecBuf[2];

// Per-gain-channel results of the half-cycle engine that offset calibration
// reads: the RMS block count and the measured dc offset in counts. The
// engine does not run in this program, so they stay 0; tests fill them.
struct CalcHalfCycleResults {
  std::array<uint32_t, 12> rmsCount;
  std::array<float, 12> dcOffset;
};
extern CalcHalfCycleResults calc_hcResults;

// ---- user calibration constants ------------------------------------------
// The cells CALC_v1UserCal .. CALC_i3OUserCal are the Factory module's
// registers (framework/fac.h), from handle 0xB95F on.
inline constexpr uint16_t CALC_USER_CAL_FIRST_HANDLE = 0xB95F;

// ---- operations ------------------------------------------------------------
void CalcInit();
void CALC_factoryInit();
void Calc();
void CalcShowGain();
void CalcShow_ElementPower();
void calc_logUserCalConstEvent();
void CalcInit_scales();
void CalcInitWFR_scales();
void CalcInit_cal_const();
void CalcSet_DataTypes();
void CALC_initForceLevels();
// Phase checks from the fundamental phasors (LoadRawVector of the harmonics
// registers).
void CalcPhaseReversal();
void CalcPhaseReversalCurrents();

void CALC_JZ_resetBuffer(CalcAccumBuffer* buffer);
// Calibrated RMS of a voltage (0-3) or a current phase channel (4-6) over the
// buffer; out[1] = mean, out[0] = variance. 0 without counts.
double CALC_JZ_voltageChannelRms(uint16_t channel, const CalcAccumBuffer* buffer, double out[2]);
double CALC_JZ_currentPhaseChannelRms(uint16_t channel, const CalcAccumBuffer* buffer, double out[2]);

int16_t CALC_getCalOffset(uint16_t gain_channel);
int16_t CALC_getWaveformOffsetToApply(uint16_t gain_channel);
uint16_t CALC_GetChannel(uint16_t gain_channel);  // 0 above 11
float CALC_GetScale(uint16_t gain_channel);       // 0 above 11
float CALC_getCalConst(uint16_t gain_channel);    // 1.0 above 11
// The half-cycle engine's measured dc offset and RMS block count of a gain
// channel (`calc_hcResults`); 0 above 11.
float CALC_getMeasuredDcOffset(uint16_t gain_channel);
uint32_t CALC_GetRmsCnt(uint16_t gain_channel);
float CALC_getRms(uint16_t channel);  // CtempRMS x the channel's ratio; 0 outside 0-6
float CALC_JZ_getPtRatio();
float CALC_JZ_getCtRatio();
// (CalDelay[b] - CalDelay[a]) x 2 pi x frequency; in degrees when the flag is set.
float CalcGet_CorrectionAngle(uint16_t gain_a, uint16_t gain_b, int degrees);
// sqrt(2(a^2 + b^2) - c^2); 0 below ForceSecondary[1].
double CALC_JZ_voltageDerived(double a, double b, double c);
double dsqrt(double x);  // 0 for x <= 0
double dacos(double x);

float CALC_getUserCalConst(uint16_t gain_channel);  // 1.0 where none
void CALC_writeUserCalConst(uint16_t gain_channel, float value, int recompute);
void CALC_resetUserCalConstants();
void CALC_showUserCal(uint16_t gain_channel);
// Factory module methods 1040 and 1041.
int CALC_getSupportedCalConstantSets(AnyData* a);
int CALC_getUserCalConstants(AnyData* a);
int CALC_setUserCalConstants(AnyData* a);

void CalcRemoveNoise(CalcAccumBuffer* buffer);
void CalcEnableZeroSyncing(int32_t flag);
int32_t CalcIsZeroSyncingEnabled();
void CALC_set5vRailSagCount(uint32_t count);

void CALC_accumulatorStart();
void CALC_accumulatorStop();
void CALC_accumulatorShow(uint16_t port, int xml);
void CalcShow_CalcDiags(uint16_t port);
void CALC_showTemperatureCompensationStatus(uint16_t port);

// ---- told to the Transient modules ------------------------------------------
// Whenever the scales are made: the scale of voltage channel V1 (truncated)
// and its full-scale code (0x8000). Without the modules nobody is told.
struct CalcTransientScale {
  void (*voltage_channel_info)(int32_t scale, int32_t full_scale_code);
};
extern Provided<CalcTransientScale> CALC_TransientScale;

// ---- provided by the harmonics registers ---------------------------------
// Fundamental phasor of a measurement channel (0..6) from the FFT table.
void LoadRawVector(Complex* out, uint16_t channel);
// Table entry (channel 0..6, index 0..68).
float HARM_GetHarmData(uint16_t channel, uint16_t index);
