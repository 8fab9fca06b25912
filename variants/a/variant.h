// Build variant A: every switch and capacity that differs between the three
// programs lives here. Sources include "variant.h"; the build puts the
// folder of the variant being built on the include path.
#pragma once
#include <cstdint>

#define METER_VARIANT_A 1

namespace variant {
inline constexpr char kLetter = 'A';
inline constexpr const char* kProgramName = "offline_meter_a";

// Identity texts of the Factory module.
inline constexpr const char* kDefaultTemplate = "TulmA_V400_FAC_V4.1.0.0.1";
inline constexpr const char* kFeatureSet = "A";

// Measurement: number of harmonic orders kept by the harmonics engine.
inline constexpr int kHarmonicOrders = 50;
// The symmetrical components aggregated over the harmonics service's
// 10/12-cycle, 150/180-cycle and 10-minute intervals, with their debug mode.
inline constexpr bool kHasIntervalSymmetricalComponents = true;

// Recording: buffered-memory budget (bytes), total log memory (KiB) and the
// largest number of Data Recorder modules.
inline constexpr uint32_t kBufferedMemoryBudget = 0x5B00000;
inline constexpr uint32_t kTotalLogMemoryKiB = 98304;
inline constexpr int kMaxDataRecorders = 50;

// Features present in this build.
inline constexpr bool kHasWaveformRecorders = true;
inline constexpr bool kHasComtrade = true;
inline constexpr bool kHasPowerQuality = true;
inline constexpr bool kHasCommPortLimit = false;
// The Modbus master module classes (import, export, options, map, device).
inline constexpr bool kHasModbusMaster = true;

// Sequencer: when set, the general-purpose classes AND/OR, Maximum, Minimum,
// Pulse Merge, Setpoint, One-Shot Timer, Periodic Timer, Modbus Slave,
// Digital Out, Display, Convert, Alert, Bin, Disturbance Analyzer and Voltage
// Selection run once a second whatever their inputs (forced speed 3 instead
// of none).
inline constexpr bool kSequencerForcesOneSecond = false;
}  // namespace variant
