// The Signal Limit Evaluation module (class 583, "Signal Limit Evaluation",
// prefix "SLE"; 15 instances, handles 0x2300 to 0x230E, manager 0xB7): judges
// a numeric Source over evaluation intervals ended by Evaluate pulses. At
// each end it takes the interval's average of the Source (or its present
// value), optionally in percent of a Nominal (averaged or present), checks
// it against an upper and a lower limit and counts valid, exceeding and
// invalid intervals; each exceedance writes an event at EvPriority. An
// interval is invalid when Valid is off at its end, when more of its
// seconds than Discard Ratio percent had no value, or when no nominal is to
// be had in percentage mode.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t SLE_CLASS_ID = 583;
inline constexpr uint16_t SLE_FIRST_HANDLE = 0x2300;
inline constexpr uint16_t SLE_NUM_INSTANCES = 15;
inline constexpr uint16_t SLE_MANAGER_HANDLE = 0xB7;
inline constexpr std::size_t SLE_NUM_INPUTS = 6;
enum SleInputIndex : std::size_t {
  SLE_SOURCE = 0,
  SLE_NOMINAL = 1,
  SLE_VALID = 2,
  SLE_EVALUATE = 3,
  SLE_ENABLE = 4,
  SLE_RESET = 5,
};
// Avg Source and Avg Nominal: 0 "Yes", 1 "No"; Eval Mode: 0 "Value", 1
// "Percentage".
inline constexpr uint16_t SLE_AVERAGE_YES = 0;
inline constexpr uint16_t SLE_EVAL_PERCENTAGE = 1;
enum SleCounter : std::size_t { SLE_NUM_VALID = 0, SLE_NUM_EXCEED = 1, SLE_NUM_INVALID = 2 };
inline constexpr std::size_t SLE_NUM_COUNTERS = 3;

struct SleInternals {
  float source_sum = 0.0f;
  uint32_t source_count = 0;  // seconds with a source value
  float nominal_sum = 0.0f;
  uint32_t nominal_count = 0;
  uint32_t total_count = 0;  // enabled seconds
  int32_t valid_interval = 1;
  int32_t last_enable = 1;
};

extern std::array<std::array<AnyData, SLE_NUM_INSTANCES>, SLE_NUM_COUNTERS> SLE_Counter;
extern std::array<std::array<TimeStamp, SLE_NUM_INSTANCES>, SLE_NUM_COUNTERS> SLE_CounterTime;
extern std::array<AnyData, SLE_NUM_INSTANCES> SLE_AvgSource, SLE_AvgNominal, SLE_UpperLimit, SLE_LowerLimit,
    SLE_EvalMode, SLE_DiscardRatio, SLE_EvPriority;
extern std::array<SleInternals, SLE_NUM_INSTANCES> SLE_Internals;
MODHELP_DECLARE_STATE(SLE, SLE_NUM_INSTANCES, SLE_NUM_INPUTS);

extern const ModuleRegisters SLE_registers;
extern const ModuleType SLE_Type;

// Factory: every instance unlinked, offline, not created, counters not
// available. Power-up: links checked, internals initialised (the counters
// keep their values).
void SLE_Factory_Init();
void SLE_PowerUp_Init();
// Sums and counts 0, the interval valid, the last Enable on.
void SLE_Initialise_Internals(uint16_t instance);
// The three counters not available, stamped now.
void SLE_Initialise_Outputs(uint16_t instance);

// The step, for each instance online at the class's speed.
void SLE_Operate(uint16_t instance);
