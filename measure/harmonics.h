// The per-second harmonics of the seven measurement channels (V1, V2, V3,
// V4, I1, I2, I3): a table of 69 values per channel, the harmonic output
// registers of the Harmonics modules, their phasor magnitude and angle
// registers, the phasor display data, and the trigger of the phase checks
// and of the Power Harmonics modules.
//
// No spectrum is measured: `HarmonicsCalc`, called once per second by the
// module-execution thread after the execution sequences, fills the table
// with a fixed synthetic spectrum in two calls (channels 0-3, then 4-6) and
// takes magnitudes and power factors from the demo generator. The first call
// runs the voltage phase-reversal check; the second publishes every register
// and runs the current check. So the registers are rewritten every second
// second, and the phase-reversal register is recomputed in the others.
//
// Table index (and register cell) 0 = dc, 1..63 = harmonic orders 1..63,
// 64 total harmonic distortion, 65 total even, 66 total odd distortion,
// 67 K factor, 68 crest factor (currents only).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/provided.h"
#include "framework/regcat.h"
#include "measure/complex.h"

inline constexpr uint16_t HARM_NUM_CHANNELS = 7;  // V1 V2 V3 V4 I1 I2 I3
inline constexpr uint16_t HARM_TABLE_SIZE = 69;
inline constexpr uint16_t HARM_V_CELLS = 67;  // voltages: cells 0..66
inline constexpr uint16_t HARM_I_CELLS = 69;  // currents: cells 0..68
inline constexpr uint16_t HARM_NUM_ORDERS = 63;
inline constexpr uint16_t HARM_IDX_THD = 64;
inline constexpr uint16_t HARM_IDX_KFACTOR = 67;
inline constexpr uint16_t HARM_IDX_CREST = 68;

// The Harmonics modules (class 515): module n = handle 0x780 + n, n = 0..5
// on V1, V2, V3, I1, I2, I3.
inline constexpr uint16_t HAR_CLASS_ID = 515;
inline constexpr uint16_t HAR_MODULE_HANDLE = 0x780;
inline constexpr uint16_t HAR_NUM_MODULES = 6;
inline constexpr uint16_t HAR_PHASOR_MAG_HANDLE = 0xB2B0;    // + module
inline constexpr uint16_t HAR_PHASOR_ANGLE_HANDLE = 0xB2B9;  // + module

// Handles of cells 1..66 of each channel (V4 has none), and of cells 67 and
// 68 of the currents. Cell 0 has no handle.
inline constexpr uint16_t HARM_V1_FIRST_HANDLE = 0x5900;
inline constexpr uint16_t HARM_V2_FIRST_HANDLE = 0x5942;
inline constexpr uint16_t HARM_V3_FIRST_HANDLE = 0x5984;
inline constexpr uint16_t HARM_I1_FIRST_HANDLE = 0x59C6;
inline constexpr uint16_t HARM_I2_FIRST_HANDLE = 0x5A09;
inline constexpr uint16_t HARM_I3_FIRST_HANDLE = 0x5A4C;
inline constexpr uint16_t HARM_I1_KFACTOR_HANDLE = 0x5A08;  // I2 0x5A4B, I3 0x5A8E
inline constexpr uint16_t HARM_I1_CREST_HANDLE = 0x5EDA;    // I2 0x5EDB, I3 0x5EDC

extern float HarmonicTable[HARM_NUM_CHANNELS][HARM_TABLE_SIZE];

// The harmonic register arrays (numeric registers) and their addresses in
// channel order.
extern AnyData V1HarmRT[HARM_V_CELLS], V2HarmRT[HARM_V_CELLS], V3HarmRT[HARM_V_CELLS], V4HarmRT[HARM_V_CELLS];
extern AnyData I1HarmRT[HARM_I_CELLS], I2HarmRT[HARM_I_CELLS], I3HarmRT[HARM_I_CELLS];
extern std::array<AnyData*, HARM_NUM_CHANNELS> HarmonicReg;
// Cells per channel (67 for voltages, 69 for currents).
uint16_t HARM_cellCount(uint16_t channel);

// Phasor registers of the six Harmonics modules (float).
extern AnyData HAR_Phasor_Mag[HAR_NUM_MODULES];
extern AnyData HAR_Phasor_Angle[HAR_NUM_MODULES];

// Module handle -> harmonic channel.
struct HarmModuleChannel {
  uint16_t module;
  uint16_t channel;
};
extern const std::array<HarmModuleChannel, HARM_NUM_CHANNELS> harm_moduleToChannelTable;

// Magnitudes of the 7 channels, then their angles in degrees (also read by
// the front panel's phasor screen).
extern float phase_data[2 * HARM_NUM_CHANNELS];
// Channel the next HarmonicsCalc call fills first (0 or 4).
extern int32_t HARM_channelCursor;

// FFT result table: per measurement channel the phasors of orders 1..63,
// the fundamental first. Nothing fills it in this program: every phasor is
// zero.
struct FftChannelBlock {
  Complex harmonic[HARM_NUM_ORDERS];  // order h at h - 1
};
extern FftChannelBlock FFT[HARM_NUM_CHANNELS];

// Collection of two half cycles of samples for the FFT.
inline constexpr uint16_t HARM_SAMPLE_BUFFER_BYTES = 512;
inline constexpr uint16_t HARM_HALF_CYCLE_SAMPLES = 128;
struct FftChannelCollection {
  uint16_t gainStage;
  uint16_t dcOffset;
  float rmsRatio;
  float hsCalRms;
  uint16_t peak;
  int16_t* samples;  // 512 bytes in GetDataBuf
};
enum FftCollectionState : uint32_t { FFT_COLLECT_FIRST = 0, FFT_COLLECT_SECOND = 1, FFT_COLLECT_DONE = 2 };
struct FftCollection {
  FftChannelCollection channel[HARM_NUM_CHANNELS];
  uint32_t sampleOffset;  // 0 or 128 samples
  uint32_t state;         // FftCollectionState
};
extern FftCollection was;
extern int16_t GetDataBuf[HARM_NUM_CHANNELS][HARM_SAMPLE_BUFFER_BYTES / 2];
extern uint16_t range_1st_hcycle[HARM_NUM_CHANNELS];
extern uint16_t range_2nd_hcycle[HARM_NUM_CHANNELS];
extern float harm_hsCalRms1stHCycle[HARM_NUM_CHANNELS];
extern float harm_hsCalRms2ndHCycle[HARM_NUM_CHANNELS];

// ---- operations -------------------------------------------------------------
// Binds HarmonicReg and the sample buffers, clears the stored gain stages,
// stored RMS values 1.0, collection state and offset 0; byte 2 of the host's
// gcb block = 1. Called once by the module-execution thread before its loop.
void HarmonicsInit();
// One half of a spectrum update (see above).
void HarmonicsCalc();
// Every harmonic cell and the 12 phasor registers: not available, value 0.
void HARM_initOutputRegisters();
// The same; the Harmonics module's power-up init calls it.
void HAR_HW_PowerUp_Init();
// Table entry; 0 for a channel above 6 or an index above 68.
float HARM_GetHarmData(uint16_t channel, uint16_t index);
// Fundamental phasor of a channel (0..6) from the FFT table; zero above 6.
void LoadRawVector(Complex* out, uint16_t channel);
// Scaled phasors of channels first..first+2 (first 0 or 4); with first 4,
// out[3] = the raw phasor of channel 0. Nothing written when the largest
// scale of the recorded gain stages is 0.
void HARM_LoadScaledVector(Complex out[4], uint16_t first);
// Angle folded into -180..180.
float HARM_normalizeAngleDegrees(float degrees);
// Collects one half cycle of samples of the 7 channels (nothing once both
// halves are in).
void GetFFtData(FftCollection* record);

// The catalogue records of the Harmonics modules' registers (one per
// module: its 68 or 70 outputs in the order of its output list).
extern const std::array<ModuleRegisters, HAR_NUM_MODULES> HAR_registers;

// ---- the Power Harmonics modules ----------------------------------------------
// Stepped by the service after each new table: instance j (0..4) while it is
// created and online. Without the modules nothing is stepped.
struct HarmPowerModules {
  int (*is_created_and_online)(uint16_t instance);
  void (*operate)(uint16_t instance);
};
extern Provided<HarmPowerModules> HARM_PowerModules;
