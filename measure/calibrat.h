// The calibration module: the factory calibration terms of the gain
// channels (constant, noise level, phase delay, dc offset), the full scales
// of the gain stages, the force levels, the calibration-constant bounds, the
// procedures that show and write them on a debug port, offset calibration,
// and the RMS and noise calibration run (calibrat_run.cpp).
//
// Only the start-up reset, the full-scale write, the bounds and the reads run
// in this program; every other operation is an entry point of a debug
// terminal and its calibration task, neither of which this program has.
// Every operation that prints takes a port: a debug output slot 0..2
// (`varg_debugp`); port 255 prints nothing. Lines end with "\n\r".
//
// Each term is an AnyData cell: constants and noise levels are floats in the
// value slot, delays float values in microseconds, offsets int32 values
// holding a signed 16-bit count. Byte 0 (`flag`) of the full-scale, delay
// and noise cells is a reset mark: 1 asks `cali_FullScales_Init` to reset
// that group. Gain channels 8 (V5V) and 10 (I1B) have no terms.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/fac.h"
#include "host/amx_ravo.h"

struct CalcAccumBuffer;

inline constexpr uint16_t CALI_NUM_GAIN_CHANNELS = 12;

// Factory calibration constants: those of V1N, V2N, V3N, I1N, I2N, I3N,
// I1O, I2O, I3O are the Factory module's registers (framework/fac.h), V4N's
// the core's own.
extern AnyData V4Ncal;
extern AnyData V1N_noise, I1O_noise, V2N_noise, I1N_noise, V3N_noise, I2O_noise, V4N_noise, I2N_noise, I3O_noise,
    I3N_noise;
extern AnyData cali_v1NDelay, cali_i1ODelay, cali_v2NDelay, cali_i1NDelay, cali_v3NDelay, cali_i2ODelay, cali_v4NDelay,
    cali_i2NDelay, cali_i3ODelay, cali_i3NDelay;
extern AnyData V1N_offset, I1O_offset, V2N_offset, I1N_offset, V3N_offset, I2O_offset, V4N_offset, I2N_offset,
    I3O_offset, I3N_offset;

// Full scales (float): V1N-V3N volts, V4N, nominal current stage (I1N, I2N,
// I3N) and over-range current stage (I1O, I2O, I3O), amperes.
extern AnyData VN_FullScale, V4N_FullScale, IN_FullScale, IO_FullScale;

// The force levels in percent of full scale, V_force and I_force, are the
// Factory module's registers (framework/fac.h).

// Port that prints nothing.
inline constexpr uint16_t CALI_NO_PORT = 255;

// Channel selectors: 0..6 one measurement channel; 11 all voltage channels;
// 22 all current channels; 33 all channels; 44 all phase current channels;
// CALI_SEL_SET + the sum of (1 << channel) an arbitrary set.
inline constexpr uint32_t CALI_SEL_VOLTAGES = 11;
inline constexpr uint32_t CALI_SEL_CURRENTS = 22;
inline constexpr uint32_t CALI_SEL_ALL = 33;
inline constexpr uint32_t CALI_SEL_PHASE_CURRENTS = 44;
inline constexpr uint32_t CALI_SEL_SET = 0x80;

// Codes of the error reports of announced writes (`report_error` group 48).
inline constexpr uint32_t CALI_REPORT_GROUP = 48;
inline constexpr uint32_t CALI_REPORT_CALIBRATED = 0x122;
inline constexpr uint32_t CALI_REPORT_CC = 0x123;
inline constexpr uint32_t CALI_REPORT_OFFSET_CALIBRATED = 0x126;
inline constexpr uint32_t CALI_REPORT_OFFSET = 0x127;
inline constexpr uint32_t CALI_REPORT_DELAY = 0x128;
inline constexpr uint32_t CALI_REPORT_NOISE = 0x129;
// The persistent-store backup request names the Factory manager.
inline constexpr int CALI_BACKUP_OWNER = 151;

// Gain channels in display order: V1N V2N V3N I1N I1O I2N I2O I3N I3O.
extern const std::array<int32_t, 9> cali_gainStageDisplayOrder;

// ---- start-up and the calculation core -------------------------------------

// Start-up reset of the groups whose mark is set (full scales 690 V,
// 0.75 A nominal, 24 A over-range; delays and noise levels 0).
void cali_FullScales_Init();
// 3: V4N full scale = first; 11: voltage full scale = first; 22 or 44:
// nominal current = first, over-range = second; other selectors store
// nothing and answer 1. Every call raises the half-cycle engine's
// power-meter-settings flag. 0 when stored.
int cali_FullScale_Write(uint16_t selector, float first, float second);
// The bounds live in the run record (`Cal`); 0.8 and 1.2 after start-up.
void cali_CCBounds_Init(double low, double high);
void cali_CCBounds_Write(double low, double high);
// 1 when low <= x <= high.
int cali_calconst_inbounds(double x);
double cali_CCBounds_Low();
double cali_CCBounds_High();
// The terms by gain channel; 0 for 8, 10 and above 11.
float CALI_ccRead(uint16_t gain_channel);
float CALI_nlRead(uint16_t gain_channel);
float CALI_delayRead(uint16_t gain_channel);
// The factory offset cell's count (0 for 8, 10 and above 11).
int16_t CALI_offsetRead(uint16_t gain_channel);

// ---- term writes and rows -------------------------------------------------

// Each stores the value (nothing for 8, 10 or above 11) and prints the
// channel's row on the port. When announce is not 0 the calculation core
// rebuilds its constants, the persistent store is asked for a backup, the
// write is reported (group 48, codes above) and a calibration event is
// logged.
void CALI_ccWrite(uint16_t gain_channel, float value, uint16_t port, int announce);
void CALI_nlWrite(uint16_t gain_channel, float value, uint16_t port, int announce);
void CALI_delayWrite(uint16_t gain_channel, float value, uint16_t port, int announce);
void CALI_offsetWrite(uint16_t gain_channel, int16_t value, uint16_t port, int announce);

// One row per gain channel (nothing for a channel above 11).
void CALI_ccShow(uint16_t gain_channel, uint16_t port);
void CALI_nlShow(uint16_t gain_channel, uint16_t port);
void CALI_delayShow(uint16_t gain_channel, uint16_t port);
void CALI_offsetShow(uint16_t gain_channel, uint16_t port);

// The calibration event: priority 25, state 0, cause {0, "External"},
// effect {3 (the Factory module), the text}, stamped now.
void CALI_generateVynEvent(const AnyData* text);

// ---- debug-port operations (0 success, 1 failure) --------------------------

// By measurement channel 0..6: a voltage takes first; a current's nominal
// stage takes first (never announced), its over-range stage second. Only
// the last write announces. Other channels: "WRONG CHANNEL NUMBER.", 1 (the
// noise write answers 1 without a message).
int CALI_ccPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce);
int CALI_nlPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce);
int CALI_delayPortWrite(uint16_t port, uint16_t channel, float first, float second, int announce);
// By selector 0..6, 11, 22, 33 or 44 (the second value is the over-range
// stage); only the last write announces.
int CALI_offsetPortWrite(uint16_t port, uint16_t selector, int first, int second, int announce);
// Takes the measured dc offsets of the selected stages that have counts.
int CALI_offsetPortCalibrate(uint16_t port, uint16_t selector);
// Tables: constants with bounds, offsets and noise levels; delays; offsets
// with their live readings.
int CALI_ccPortRead(uint16_t port);
int CALI_delayPortRead(uint16_t port);
int CALI_offsetPortRead(uint16_t port);
int cali_CCBounds_PortWrite(uint16_t port, double low, double high);
// 0..2 or 11: voltage force level; 4..6, 22 or 44: current force level.
int CALI_forcePortWrite(uint16_t port, uint16_t selector, float percent);
int CALI_forcePortRead(uint16_t port);
int cali_FullScale_PortRead(uint16_t port);
int cali_FullScale_PortWrite(uint16_t port, uint16_t selector, float first, float second);
// The gain channel named by the first three characters of the text (any
// case), or 0xFFFF. The caller's text is left as it is.
uint16_t CALI_stringToGainStage(const char* text);

// ---- the calibration run -----------------------------------------------------

// `calModeFlags` bits.
inline constexpr uint32_t CALI_MODE_KEEP_NOISE = 1;     // RMS calibration keeps the noise levels
inline constexpr uint32_t CALI_MODE_SHOW_NOISE = 2;     // print the intermediate noise readings
inline constexpr uint32_t CALI_MODE_SHOW_PROGRESS = 4;  // progress line during a noise calibration
extern uint32_t calModeFlags;

// Run kinds: 1 noise calibration, any other value an RMS calibration; from
// CALI_KIND_NONE on the report has no results (the record starts so).
inline constexpr int32_t CALI_KIND_RMS = 0;
inline constexpr int32_t CALI_KIND_NOISE = 1;
inline constexpr int32_t CALI_KIND_NONE = 2;

enum CaliRunState : int32_t {
  CALI_STATE_IDLE = 0,
  CALI_STATE_START = 1,
  CALI_STATE_COLLECT = 2,
  CALI_STATE_EVALUATE = 3,
  CALI_STATE_ABORT = 4,
  CALI_STATE_DONE = 5,
};

// Index into CalRunStatusString.
enum CaliRunStatus : int32_t {
  CALI_RUN_COMPLETED = 0,
  CALI_RUN_IN_PROGRESS = 1,
  CALI_RUN_AUTORANGING = 2,
  CALI_RUN_OVERFLOW = 3,
  CALI_RUN_NO_SIGNAL = 4,
  CALI_RUN_TIMEOUT = 5,
  CALI_RUN_CHANNEL_ERROR = 6,
  CALI_RUN_NO_2ND_POINT = 7,
  CALI_RUN_ABORTED = 8,
};

// Index into CalChannelStatusString.
enum CaliChannelStatus : uint32_t {
  CALI_CH_CALIBRATING = 0,
  CALI_CH_ACK_TOLERANCE = 1,  // also channels outside the run
  CALI_CH_ACK_TIME = 2,
  CALI_CH_AUTORANGING = 3,
  CALI_CH_OVERFLOW = 4,
  CALI_CH_NO_SIGNAL = 5,
  CALI_CH_INVALID_CC = 6,
  CALI_CH_NO_1ST_PT = 7,
};

extern const std::array<const char*, 10> CalRunStatusString;
extern const std::array<const char*, 10> CalChannelStatusString;

struct CalChannelRecord {
  uint32_t status;
  uint32_t gain;         // gain channel being calibrated
  uint32_t secondsUsed;  // elapsed count when the channel finished
  double reference;
  double deviation;  // relative deviation reached
  double constant;   // calibration constant
};

struct CalRunRecord {
  int32_t port;       // output slot of the run's messages
  int32_t kind;       // CALI_KIND_*
  int32_t runStatus;  // CaliRunStatus
  int32_t state;      // CaliRunState
  uint32_t elapsed;   // seconds since the run started
  uint32_t selector;
  uint32_t mask;            // bits 0..6: measurement channels in the run
  uint32_t intervalSecs;    // seconds collected in the current interval
  uint32_t intervalLength;  // seconds per interval
  uint32_t remaining;       // seconds left in the run
  double vRef;              // volts, for V1, V2, V3, Vr
  double iRef;              // milliamperes, for I1, I2, I3
  double reserved;
  double ccHigh;  // calibration-constant bounds
  double ccLow;
  double tolerance;  // accepted relative deviation
  std::array<CalChannelRecord, 7> channel;
};
extern CalRunRecord Cal;

// Interval accumulators per measurement channel 0..6: the sum of the
// one-second RMS and the squared noise in counts.
extern std::array<double, 7> CalAveData, AvgNoiseSqrd, PrevAvgNoiseSqrd, MinNoiseSqrd, MaxNoiseSqrd;
// Per gain channel: the reference of the last RMS calibration of a channel
// whose noise level was 0 (0 = no calibration point), and the constant found
// there.
extern std::array<double, CALI_NUM_GAIN_CHANNELS> CalPoint, CalConstAtCalPoint;

// The calibration task's mailbox: a message's third word is the state asked
// for (1 start, 4 kill). No task receives it in this program.
extern KernelMailbox cali_mbox;

// Starts a run (the message goes to `cali_mbox`). Refused with 1, nothing
// stored: a run is busy, fewer than 2 attempts, 0 seconds, seconds x
// attempts beyond 32 bits, or a selector that is none of 0..6, 11, 22, 33, 44
// and has bit 7 clear; 1 also when the post fails.
int cali_go_rms(uint16_t port, uint32_t selector, float voltage_reference, float current_reference, float tolerance_ppm,
                uint32_t interval_seconds, uint32_t attempts, int32_t kind);
// Posts the kill message.
void cali_kill();
// What the calibration task does with a message: 4 aborts whatever runs;
// another state is taken only while idle ("CALIBRATION BUSY." otherwise).
void cali_set_state(int32_t state);
// One second of the run, with that second's accumulation buffer; the
// one-second RMS of each channel is read from `CtempRMS`.
void cali_work(const CalcAccumBuffer* buffer);
// Scales and constants rebuilt, the abort message; 0.
int cali_abort();
// The run's report (kind below 2), else "NO RESULTS.".
void cali_present_results(uint16_t port);
void caliCommandParametersHelp(uint16_t port);
uint32_t cali_GetNoiseCalMode();
void cali_SetNoiseCalMode(uint32_t flags);
void cali_ShowNoiseCalMode(uint16_t port);
