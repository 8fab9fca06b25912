// The flicker statistics: per phase of the Flicker module a classifier of
// the instantaneous flicker values (2900 classes over 9 ranges from 0 to the
// largest float), from which the short-term severity Pst is taken (15
// interpolated percentiles, weighted, square root) and, over the Pst
// values, the long-term severity Plt (cube root of the mean of Pst cubed).
// Arrays are indexed by module instance x 3 + phase.
//
// Values arrive from the signal processing while the module-execution
// thread computes and clears the statistics: while a phase's classifier is
// being cleared its store flag is 0 and new values wait in a 64-entry
// buffer, drained by one per arriving value once it is 1 again. On this host
// both run under the framework lock.
#pragma once
#include <array>
#include <cstdint>

inline constexpr std::size_t FLK_STAT_NUM_PHASES = 3;
inline constexpr std::size_t FLK_STAT_NUM_CLASSES = 2900;
inline constexpr std::size_t FLK_STAT_TEMP_VALUES = 64;
inline constexpr std::size_t FLK_STAT_NUM_ENTRIES = 1 * FLK_STAT_NUM_PHASES;  // one Flicker module

extern std::array<std::array<uint32_t, FLK_STAT_NUM_CLASSES>, FLK_STAT_NUM_ENTRIES> flk_stat_instantaneousFlickerStats;
extern std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_numberOfInstantaneousFlickerValues;
extern std::array<int32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_storeInstantaneousValues;
extern std::array<std::array<float, FLK_STAT_TEMP_VALUES>, FLK_STAT_NUM_ENTRIES>
    flk_stat_tempInstantaneousFlickerValues;
extern std::array<uint16_t, FLK_STAT_NUM_ENTRIES> flk_stat_tempInstantaneousFlickerCount;
extern std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_timeOfPstInitialization;
extern std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_timeOfPltInitialization;
extern std::array<float, FLK_STAT_NUM_ENTRIES> flk_stat_pltIntermediateValue;
extern std::array<uint32_t, FLK_STAT_NUM_ENTRIES> flk_stat_numberOfPstValuesUsedInPltCalculation;
extern std::array<int32_t, 1> FLK_STAT_initializationTimeUpdateRequired;

// The class of a value: the classes of the earlier ranges plus the value's
// distance from its range's low edge in class widths (32-bit floats,
// truncated); -1 for a value in no range (negative, infinite, NaN).
int32_t FLK_STAT_classOf(float value);

// Both statistics of every phase restarted; the time-update-required flag
// := (keep time = 1), and no value waits.
void FLK_STAT_initializeAllFlickerStats(uint16_t instance, int keep_time);
// Unless keep time, the initialisation time := the Clock's local time; all
// classes and N 0 (the store flag 0 meanwhile).
void FLK_STAT_initializePstStats(uint16_t instance, uint16_t phase, int keep_time);
// Unless keep time, the initialisation time := local time; the sum of Pst
// cubed and its count 0.
void FLK_STAT_initializePltStats(uint16_t instance, uint16_t phase, int keep_time);
// One instantaneous value of a phase (see the top of this file).
void FLK_STAT_addInstantaneousFlickerValueToStats(uint16_t instance, uint16_t phase, float value);
// Pst of a phase: published through the module and added to the Plt sum;
// with no values nothing is published. The Pst statistics restart.
void FLK_STAT_calculateShortTermFlicker(uint16_t instance, uint16_t phase);
// Plt of a phase, published through the module, and the Plt statistics
// restart; with no Pst values nothing happens.
void FLK_STAT_calculateLongTermFlicker(uint16_t instance, uint16_t phase);
