// The Harmonics Evaluation module (class 578, "Harmonics Evaluation",
// prefix "HEV"; 9 instances, handles 0x2080 to 0x2088, manager 0xB2):
// checks one measured channel against per-order limits and a total
// distortion limit in the manner of EN 50160. Over an evaluation interval
// ended by Evaluate pulses it forms the RMS of each harmonic (or
// interharmonic group) from the harmonics service's 150/180-cycle values,
// in 3-second blocks of enabled seconds, puts it in percent of the
// fundamental (or of Max Demand), compares it with the order's limit from
// the Limits text, and counts valid, exceeding and invalid intervals.
// Limit crossings write events.
//
// H is the build's harmonic orders (variant::kHarmonicOrders): orders 2 to
// H are evaluated, the total distortion is the service's entry H.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"
#include "modules/hevparse.h"
#include "variant.h"

inline constexpr uint16_t HEV_CLASS_ID = 578;
inline constexpr uint16_t HEV_FIRST_HANDLE = 0x2080;
inline constexpr uint16_t HEV_NUM_INSTANCES = 9;
inline constexpr uint16_t HEV_MANAGER_HANDLE = 0xB2;
inline constexpr std::size_t HEV_NUM_INPUTS = 6;
enum HevInputIndex : std::size_t {
  HEV_SOURCE = 0,
  HEV_MAX_DEMAND = 1,
  HEV_VALID = 2,
  HEV_ENABLE = 3,
  HEV_EVALUATE = 4,
  HEV_RESET = 5,
};
inline constexpr std::size_t HEV_ORDERS = variant::kHarmonicOrders;
inline constexpr std::size_t HEV_LIMITS_TEXT_SIZE = 411;  // 410 characters
inline constexpr uint16_t HEV_INTERHARMONICS = 1;         // Eval Type: 0 "Harmonics", 1 "Interharmonics"
enum HevCounter : std::size_t { HEV_NUM_VALID = 0, HEV_NUM_EXCEEDED = 1, HEV_NUM_TD_EXCEEDED = 2, HEV_NUM_INVALID = 3 };
inline constexpr std::size_t HEV_NUM_COUNTERS = 4;

// Sums of squares: index 0 the fundamental, index k order k + 1; then the
// total distortion.
struct HevSums {
  uint32_t count = 0;  // completed 3-second blocks (the accumulation), seconds (the short table)
  std::array<float, HEV_ORDERS> sum{};
  float total = 0.0f;
};

extern std::array<std::array<AnyData, HEV_NUM_INSTANCES>, HEV_NUM_COUNTERS> HEV_Counter;
extern std::array<std::array<TimeStamp, HEV_NUM_INSTANCES>, HEV_NUM_COUNTERS> HEV_CounterTime;
extern std::array<std::array<char, HEV_LIMITS_TEXT_SIZE>, HEV_NUM_INSTANCES> HEV_Limits_Text;
extern std::array<AnyData, HEV_NUM_INSTANCES> HEV_Limits, HEV_TDLimit, HEV_EvalType, HEV_EventPriority,
    HEV_DiscardRatio;
extern std::array<HevSums, HEV_NUM_INSTANCES> HEV_accumulation, HEV_short_accumulation;
extern std::array<std::array<uint32_t, HEV_ORDERS>, HEV_NUM_INSTANCES> HEV_event_status;  // index h - 1 for order h
extern std::array<uint32_t, HEV_NUM_INSTANCES> HEV_THD_event_status;
extern std::array<HevLimitTable, HEV_NUM_INSTANCES> HEV_individual_limits_table;
extern std::array<HevErrorBuffer, HEV_NUM_INSTANCES> HEV_error_buffer;
MODHELP_DECLARE_STATE(HEV, HEV_NUM_INSTANCES, HEV_NUM_INPUTS);

extern const ModuleRegisters HEV_registers;
extern const ModuleType HEV_Type;

// Factory: every instance unlinked, offline, not created, counters not
// available, tables and limits cleared. Power-up: links checked, statuses
// and tables cleared, the Limits text of every created instance parsed
// again (a text that fails leaves no limits); the counters keep their
// values.
void HEV_Factory_Init();
void HEV_PowerUp_Init();
void HEV_initialize_output_registers(uint16_t instance);
void HEV_initialize_event_status(uint16_t instance);
void HEV_Init_Accumulation_Table(uint16_t instance);
void HEV_Init_Short_Accumulation_Table(uint16_t instance);
uint16_t HEV_Check_Evaluate(uint16_t instance);
uint16_t HEV_Check_Reset(uint16_t instance);

// The service's 150/180-cycle values by the Source handle
// (modules/hev_Vand.cpp): kind 0 harmonics, 1 interharmonics.
float HEV_JZ_Get_Frequency_Magnitude(uint16_t index, uint16_t source, uint16_t kind);
float HEV_JZ_Get_Total_Frequency_Magnitude(uint16_t index, uint16_t source, uint16_t kind);
float HEV_JZ_Get_Frequency_Phase(uint16_t index, uint16_t source, uint16_t kind);

// The step, for each instance online at the class's speed.
void HEV_Operate(uint16_t instance);
