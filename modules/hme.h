// The Harmonics Measurement module (class 581, "Harmonics Measurement",
// prefix "HME"; 12 instances, handles 0x2200 to 0x220B, manager 0xB5): for
// one measured channel (an FFT module's channel reference) the magnitudes of
// the harmonic orders (or interharmonic groups) 1 to H, their phases and the
// five distortion totals, from the harmonics service's IEC 61000-4-30
// aggregates. By its Aggregation Method and whether Evaluate is linked it
// passes the newest 150/180-cycle or 10-minute aggregate through, or
// aggregates the 150/180-cycle values over the intervals Evaluate pulses
// end, as their RMS or their maximum. Magnitudes are in engineering units or
// in percent of the fundamental (of Max Demand when it is linked).
//
// H is the build's harmonic orders (variant::kHarmonicOrders): the loops,
// the control block and the output list are sized by it; the register table
// holds 50 magnitudes and 50 phases per instance in every build.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"
#include "variant.h"

inline constexpr uint16_t HME_CLASS_ID = 581;
inline constexpr uint16_t HME_FIRST_HANDLE = 0x2200;
inline constexpr uint16_t HME_NUM_INSTANCES = 12;
inline constexpr uint16_t HME_MANAGER_HANDLE = 0xB5;
inline constexpr std::size_t HME_NUM_INPUTS = 3;
enum HmeInputIndex : std::size_t { HME_SOURCE = 0, HME_MAX_DEMAND = 1, HME_EVALUATE = 2 };
inline constexpr std::size_t HME_ORDERS = variant::kHarmonicOrders;
inline constexpr std::size_t HME_REGISTER_ORDERS = 50;  // magnitude and phase registers per instance
inline constexpr std::size_t HME_STORED_ORDERS = 63;    // room in the output storage
inline constexpr std::size_t HME_NUM_TOTALS = 5;
enum HmeTotalIndex : std::size_t {
  HME_TOTAL_HD = 0,
  HME_TOTAL_CAP = 1,
  HME_TOTAL_IND = 2,
  HME_TOTAL_EVEN = 3,
  HME_TOTAL_ODD = 4
};

// Setup values.
enum HmeMode : uint32_t { HME_MODE_RMS = 0, HME_MODE_MAX = 1, HME_MODE_150180 = 2, HME_MODE_TEN_MIN = 3 };
inline constexpr uint16_t HME_INTERHARMONICS = 1;  // Measure Type: 0 "Harmonics", 1 "Interharmonics"
inline constexpr uint16_t HME_PERCENT = 1;         // Display Mode: 1 "...Displayed as Percentages"

// The output values of an instance: 63 magnitudes, 63 phases, the totals.
struct HmeOutputs {
  std::array<AnyData, HME_STORED_ORDERS> magnitude{};
  std::array<AnyData, HME_STORED_ORDERS> phase{};
  std::array<AnyData, HME_NUM_TOTALS> total{};
};

// The control block of an instance (`HME_internalControlBlock`).
struct HmeControlBlock {
  uint32_t mode = 0;
  uint32_t count = 0;       // aggregates accumulated (mode 0)
  TimeStamp output_time{};  // the time stamp of every output
  TimeStamp last_update{};  // update time of the last aggregate taken
  float fundamental = 0.0f;
  std::array<float, HME_ORDERS> magnitude{};
  float total = 0.0f;
  float even = 0.0f;
  float odd = 0.0f;
  float inductive = 0.0f;  // modes 2 and 3, voltage channels
  float capacitive = 0.0f;
};

extern std::array<HmeOutputs, HME_NUM_INSTANCES> HME_Output;
extern std::array<HmeControlBlock, HME_NUM_INSTANCES> HME_internalControlBlock;
extern std::array<AnyData, HME_NUM_INSTANCES> HME_MeasureType, HME_AggregationMethod, HME_DisplayMode;
MODHELP_DECLARE_STATE(HME, HME_NUM_INSTANCES, HME_NUM_INPUTS);

extern const ModuleRegisters HME_registers;
extern const ModuleType HME_Type;

// Factory: every instance unlinked, offline, not created, outputs not
// available. Power-up: links checked, outputs not available, control block
// zeroed.
void HME_Factory_Init();
void HME_PowerUp_Init();
// All 131 output values not available.
void HME_initialize_output_registers(uint16_t instance);
void HME_initInternalControlBlock(uint16_t instance);
HmeControlBlock* HME_getInternalControlBlockPtr(uint16_t instance);
// Count, fundamental, magnitudes and totals 0; mode and time stamps stay.
void hme_resetInternalControlBlock(HmeControlBlock& block);
// Whether the aggregate of the block's mode is newer than the one taken
// last (which it then becomes).
bool hme_areNewHarmonicValuesAvailable(uint16_t instance, HmeControlBlock& block);
void hme_output(uint16_t instance, HmeControlBlock& block);
uint16_t HME_Check_Evaluate(uint16_t instance);

// The service's aggregates by the Source handle (modules/hme_Vand.cpp);
// kind 0 harmonics, 1 interharmonics.
float HME_JZ_get150180CycleFreqMagnitude(uint16_t index, uint16_t source, uint16_t kind);
float HME_JZ_getTenMinFreqMagnitude(uint16_t index, uint16_t source, uint16_t kind);
float HME_JZ_get150180CycleTotalFreqMagnitude(uint16_t source);
float HME_JZ_get150180CycleTotalCapFreqMagnitude(uint16_t source);
float HME_JZ_get150180CycleTotalIndFreqMagnitude(uint16_t source);
float HME_JZ_get150180CycleTotalEvenFreqMagnitude(uint16_t source);
float HME_JZ_get150180CycleTotalOddFreqMagnitude(uint16_t source);
float HME_JZ_getTenMinTotalFreqMagnitude(uint16_t source);
float HME_JZ_getTenMinTotalCapFreqMagnitude(uint16_t source);
float HME_JZ_getTenMinTotalIndFreqMagnitude(uint16_t source);
float HME_JZ_getTenMinTotalEvenFreqMagnitude(uint16_t source);
float HME_JZ_getTenMinTotalOddFreqMagnitude(uint16_t source);
float HME_JZ_get150180CyclePhase(uint16_t index, uint16_t source);
float HME_JZ_getTenMinPhase(uint16_t index, uint16_t source);
TimeStamp HME_JZ_get150180CycleUpdateTime();
uint32_t HME_JZ_getTenMinUpdateTime();

// The step, for each instance online at the class's speed.
void HME_Operate(uint16_t instance);
