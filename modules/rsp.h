// The Relative Setpoint module (class 564, "Relative Setpoint", prefix
// "RSP"; 30 instances, handles 0x1B00 to 0x1B1D, manager 0xA7): an alarm
// when the Source moves too far above or below the Nominal input. The
// limits are deviations from the nominal ("Eval Mode" 0 "Value": in the
// source's units; 1 "Percentage": in percent of the nominal), with pickup
// and dropout levels for each side and optional delays before the alarm
// turns on (SusUntlON) and off (SusUntlOFF). Outputs: Status, the side that
// tripped (Over, Under), a Trigger pulse per alarm; alarm events at
// EvPriority (0: none) and an "Extreme" event with the largest excess.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t RSP_CLASS_ID = 564;
inline constexpr uint16_t RSP_FIRST_HANDLE = 0x1B00;
inline constexpr uint16_t RSP_NUM_INSTANCES = 30;
inline constexpr uint16_t RSP_MANAGER_HANDLE = 0xA7;
inline constexpr std::size_t RSP_NUM_INPUTS = 3;  // Source, Nominal, Enable
inline constexpr std::size_t RSP_SOURCE = 0, RSP_NOMINAL = 1, RSP_ENABLE = 2;

// Working states.
enum RspState : uint16_t { RSP_OFF = 0, RSP_PICKUP_DELAY = 1, RSP_ON = 2, RSP_DROPOUT_DELAY = 3 };

// The working record of one instance.
struct RspInternal {
  uint16_t state = RSP_OFF;                                 // RSP_Setpoint_State
  TimeStamp sus_on_start{}, sus_off_start{};                // meter time the pickup / dropout delay started
  float sus_on_extreme = 0.0f, sus_on_difference = 0.0f;    // largest excess during the pickup delay
  float sus_off_extreme = 0.0f, sus_off_difference = 0.0f;  // value closest to the nominal during the dropout delay
  float extreme = 0.0f, extreme_difference = 0.0f;          // largest excess while on
  TimeStamp extreme_time{};
};

extern std::array<RspInternal, RSP_NUM_INSTANCES> RSP_Internal;
extern std::array<AnyData, RSP_NUM_INSTANCES> RSP_Status, RSP_Over, RSP_Under, RSP_Trigger;
extern std::array<TimeStamp, RSP_NUM_INSTANCES> RSP_StatusTime, RSP_OverTime, RSP_UnderTime;
extern std::array<AnyData, RSP_NUM_INSTANCES> RSP_EvalMode, RSP_OverPickup, RSP_OverDropout, RSP_UnderPickup,
    RSP_UnderDropout, RSP_SusUntlON, RSP_SusUntlOFF, RSP_EvPriority;
MODHELP_DECLARE_STATE(RSP, RSP_NUM_INSTANCES, RSP_NUM_INPUTS);

extern const ModuleRegisters RSP_registers;
extern const ModuleType RSP_Type;

// Factory: every instance unlinked, offline, not created, the working data
// cleared. Power-up: links checked, the working data cleared, Status, Over
// and Under false.
void RSP_Factory_Init();
void RSP_PowerUp_Init();
// State 0 and every time and extreme 0.
void RSP_Initialize_Internals(uint16_t instance);

// Status, Over and Under false, stamped `now`.
void RSP_all_false(uint16_t instance, const TimeStamp& now);
// An alarm on the Status, with the Status as it is now (ELC_write_log_alarm).
void RSP_status_event(uint16_t instance, const TimeStamp& time, uint8_t priority, uint8_t state, uint16_t cause,
                      const AnyData& cause_value);
// The step, for each instance online at the class's speed.
void RSP_Operate(uint16_t instance);
