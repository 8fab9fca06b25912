// The Sliding Window Demand module (class 508, "SWinDemand", prefix "SD";
// 200 instances: 1-128 at 0x400-0x47F, 129-200 at 0x2600-0x2647 (a second
// Map2 row), manager 0x80): the average of its Source over the last N
// sub-intervals of P seconds ("SWinDemand"), a predicted demand for the end
// of the current sub-interval ("PredDemand"), the seconds left to the next
// update ("Time Left") and a pulse per completed sub-interval ("Interval
// End"). Sub-intervals are timed by the clock (multiples of P seconds since
// 1970) while Sync is unlinked, else by Sync pulses. "Update Rate" 0 "End of
// Sub-Interval" publishes at each boundary once N sub-intervals are
// complete; 1 "Every Second" publishes every second, the missing
// sub-intervals counting as zero, and follows clock steps.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t SWD_CLASS_ID = 508;
inline constexpr uint16_t SWD_FIRST_HANDLE = 0x0400;
inline constexpr uint16_t SWD_SECOND_BLOCK = 0x2600;
inline constexpr uint16_t SWD_NUM_INSTANCES = 200;
inline constexpr uint16_t SWD_MANAGER_HANDLE = 0x80;
inline constexpr std::size_t SWD_NUM_INPUTS = 4;  // Source, Enable, Sync, Reset
inline constexpr std::size_t SWD_SOURCE = 0, SWD_ENABLE = 1, SWD_SYNC = 2, SWD_RESET = 3;
inline constexpr std::size_t SWD_MAX_SUB_INTERVALS = 15;

// Update Rate values.
inline constexpr uint16_t SWD_END_OF_SUB_INTERVAL = 0;
inline constexpr uint16_t SWD_EVERY_SECOND = 1;

// The working record of one instance.
struct SwdWindow {
  std::array<float, SWD_MAX_SUB_INTERVALS> buffer{};  // per slot: its sub-interval's average / N
  uint8_t index = 0;                                  // slot of the current sub-interval
  uint32_t elapsed = 0;                               // sub-intervals completed since the window was cleared
  float acc_value = 0.0f;                             // sum of the samples of the current sub-interval
  int64_t acc_count = 0;                              // seconds of the current sub-interval (clock jumps included)
  uint32_t es_acc_count = 0;                          // samples taken in the current sub-interval ("Every Second")
  float prev_slide = 0.0f;      // sum of the slots of the N - 1 most recent completed sub-intervals
  float prev_therm = 0.0f;      // the smoothed Source of the prediction
  int32_t time_left = 0;        // the counter behind "Time Left"
  uint16_t time_left_flag = 1;  // 1 to be computed, 2 counting
  uint32_t last_second = 0;     // UTC second of the previous "Every Second" step
  int32_t time_change = 0;      // seconds clock steps add to the current sub-interval
  uint8_t sync_mode = 1;        // 1 clock timing, 0 Sync pulses
};
inline constexpr uint16_t SWD_FLAG_COMPUTE = 1, SWD_FLAG_COUNTING = 2;

extern std::array<SwdWindow, SWD_NUM_INSTANCES> SWD_Window;
extern std::array<AnyData, SWD_NUM_INSTANCES> SWD_NVReg;  // SWinDemand
extern std::array<TimeStamp, SWD_NUM_INSTANCES> SWD_SW_UpTime;
extern std::array<AnyData, SWD_NUM_INSTANCES> SWD_Pred, SWD_Time_Left, SWD_Interval_End;
extern std::array<AnyData, SWD_NUM_INSTANCES> SWD_Period, SWD_NumPer, SWD_Speed, SWD_UpdateRate;
MODHELP_DECLARE_STATE(SWD, SWD_NUM_INSTANCES, SWD_NUM_INPUTS);

extern const ModuleRegisters SWD_registers;
extern const ModuleType SWD_Type;

// Factory: every instance unlinked, offline, not created, its window
// cleared, clock timing. Power-up: links checked, then
// SWD_reinitialize_PowerUp.
void SWD_Factory_Init();
void SWD_PowerUp_Init();
// The window cleared, Time Left to be computed, the three outputs not
// available.
void SWD_reinitialize(uint16_t instance);
// The same, but an "Every Second" instance keeps its window (the time it
// was off is caught up at its first step as a forward clock step).
void SWD_reinitialize_PowerUp(uint16_t instance);
// The next slot becomes the current one; one more sub-interval completed.
void SWD_forward_subintvl_step(uint16_t instance, uint32_t n);
uint16_t SWD_convert_index_to_handle(uint16_t index);

// The step, for each instance online at the class's speed.
void SWD_Operate(uint16_t instance);
