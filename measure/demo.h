// The demo measurement generator. The meter samples no signals: once per
// wall-clock second the module-execution thread calls `Calc_RavoDEMO`, which
// synthesises a slightly noisy three-phase system (120 V line-to-neutral,
// 60 Hz, loads of 3.75 / 5 / 4.25 A at power factors 0.94 / 0.92 / 0.91),
// fills the calculation core's intermediate values and then the Power
// Meter's real-time registers: the one-second set scaled by the PT and CT
// ratios, the unscaled "MU" copies, the "HS" copies and the quadrant flags.
//
// The generator writes only the 4-byte values of the registers; their tags
// are set by the calculation core (one-second and MU sets) and the
// half-cycle interface (HS set) for the Volts Mode. Exceptions: the
// frequency (tag 1 each second), the PF lead/lag split (tag by the sign of
// the PF) and the quadrant flags (tag 10).
//
// `WF_DEMO_Read` answers every read of a waveform-recorder log with one
// fixed demo waveform record.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/provided.h"

// Steps of one generator cycle: DEMO_index runs 0..120 (calc_JZ.h).
inline constexpr uint32_t DEMO_STEPS = 121;
// Noise amplitude: a factor 1 + noise x sin(...) with noise in 0..0.002.
inline constexpr double DEMO_NOISE_MAX = 0.002;

// One generator step. Called only by the module-execution thread, once per
// second (tests call it directly).
void Calc_RavoDEMO();
// Copies the intermediate values into the one-second registers with PT/CT
// scaling and the PF lead/lag split. Called by Calc_RavoDEMO.
void CalcFill_POW();

// ---- demo waveform record --------------------------------------------------
// Layout (little-endian): a 30-byte header {u16 next slot 0; u16 slots
// filled 14; float sampling frequency 7680.0; float channel scale 1.0; i16
// channel offset 0; u16 slot count 14; u16 samples per half cycle 128; u16
// slot size 266; u16 frozen 1; u32 trigger seconds; u32 trigger
// microseconds} and 14 slots of 266 bytes {u16 gain stage 0; u32 start
// seconds; u32 start microseconds k x 16666; 128 i16 samples}.
inline constexpr uint16_t WFDEMO_ROWS = 14;
inline constexpr uint16_t WFDEMO_SAMPLES = 128;
inline constexpr uint16_t WFDEMO_SLOTS = 14;
inline constexpr std::size_t WFDEMO_HEADER_SIZE = 30;
inline constexpr std::size_t WFDEMO_SLOT_SIZE = 10 + 2 * WFDEMO_SAMPLES;                                 // 266
inline constexpr std::size_t WFDEMO_RECORD_SIZE = WFDEMO_HEADER_SIZE + WFDEMO_SLOTS * WFDEMO_SLOT_SIZE;  // 3754
inline constexpr uint32_t WFDEMO_SLOT_USECS = 16666;

// The header template (15 16-bit words); its last four words are
// overwritten with the trigger time.
extern const std::array<uint16_t, 15> wfdemo_header;
// One row of samples per waveform recorder index: rows 0-8 recorded-looking
// periods of a distorted mains waveform, rows 9-13 zero.
extern const std::array<std::array<int16_t, WFDEMO_SAMPLES>, WFDEMO_ROWS> wfdemo_array;

// Writes the demo record of waveform recorder `index` into `buffer` (at
// least WFDEMO_RECORD_SIZE bytes): 1. An index above 13 writes nothing: 0.
int WF_DEMO_Read(uint16_t index, void* buffer);

// ---- asked of the Waveform Recorder modules ----------------------------------
// Seconds of the recorder's stored-record time stamp (index 0..13); 0
// without the modules.
struct DemoWaveformRecorders {
  uint32_t (*stored_record_seconds)(uint16_t index);
};
extern Provided<DemoWaveformRecorders> DEMO_WaveformRecorders;
