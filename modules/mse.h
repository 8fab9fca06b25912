// The Mains Signaling Evaluation module (class 579, "Mains Signaling
// Evaluation", prefix "MSE"; 5 instances, handles 0x2100 to 0x2104, manager
// 0xB3): watches the level of a ripple-control frequency on one voltage
// channel in the manner of EN 50160. It registers its signalling frequency
// with the harmonics service (its instance is the service's slot), sums
// once a second the service's signal and fundamental magnitudes over an
// interval ended by Evaluate pulses, and at the interval's end compares
// their averages, the signal in percent of the fundamental, with a limit,
// counting valid, exceeding and invalid intervals and writing an event when
// the limit is crossed.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t MSE_CLASS_ID = 579;
inline constexpr uint16_t MSE_FIRST_HANDLE = 0x2100;
inline constexpr uint16_t MSE_NUM_INSTANCES = 5;
inline constexpr uint16_t MSE_MANAGER_HANDLE = 0xB3;
inline constexpr std::size_t MSE_NUM_INPUTS = 5;
enum MseInputIndex : std::size_t { MSE_SOURCE = 0, MSE_VALID = 1, MSE_ENABLE = 2, MSE_EVALUATE = 3, MSE_RESET = 4 };
enum MseOutputIndex : std::size_t {
  MSE_NUM_VALID = 0,
  MSE_NUM_EXCEEDED = 1,
  MSE_NUM_INVALID = 2,
  MSE_SIGNAL_MAG = 3,
  MSE_FUNDAMENTAL_MAG = 4,
};
inline constexpr std::size_t MSE_NUM_OUTPUTS = 5;

struct MseAccumulation {
  uint32_t n = 0;  // seconds
  float signal = 0.0f;
  float fundamental = 0.0f;
};

extern std::array<std::array<AnyData, MSE_NUM_INSTANCES>, MSE_NUM_OUTPUTS> MSE_Output;
extern std::array<std::array<TimeStamp, MSE_NUM_INSTANCES>, MSE_NUM_OUTPUTS> MSE_OutputTime;
extern std::array<AnyData, MSE_NUM_INSTANCES> MSE_Frequency, MSE_Limit, MSE_EventPriority, MSE_DiscardRatio;
extern std::array<MseAccumulation, MSE_NUM_INSTANCES> MSE_accumulation;
extern std::array<uint32_t, MSE_NUM_INSTANCES> MSE_Event_status;
MODHELP_DECLARE_STATE(MSE, MSE_NUM_INSTANCES, MSE_NUM_INPUTS);

extern const ModuleRegisters MSE_registers;
extern const ModuleType MSE_Type;

// Factory: every instance unlinked, offline, not created, accumulation
// cleared, outputs not available. Power-up: links checked, status cleared,
// the frequency of every instance with a Source registered.
void MSE_Factory_Init();
void MSE_PowerUp_Init();
void MSE_initialize_output_registers(uint16_t instance);
void MSE_initialize_event_status(uint16_t instance);
void MSE_Init_Accumulation_Table(uint16_t instance);
uint16_t MSE_Check_Evaluate(uint16_t instance);
uint16_t MSE_Check_Reset(uint16_t instance);
// Registers (on 1) or frees the instance's slot with the service.
void MSE_JZ_RegisterFrequency(uint16_t frequency, uint16_t source, uint16_t instance, int on);

// The instance's frequency registered with the harmonics service (on 1) or taken off it (on 0).
void MSE_register_frequency(uint16_t instance, int on);
// The step, for each instance online at the class's speed.
void MSE_Operate(uint16_t instance);
