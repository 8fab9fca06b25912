// The Integrator module (class 510, "Integrator", prefix "IN"): integrates
// a numeric source over time (power into energy), with a choice of which
// sign of the source counts, emits one Trigger pulse per Valu/Pulse of
// integral, rolls its Result over at RollValue, and can hold its outputs
// until an Update Outputs pulse. A client may write its Result to preset the
// integral; the preset takes effect at the next step.
//
// 125 instances, module handles 0x0500 to 0x057C, manager 134. Inputs
// Integrand (numeric), Enable (boolean), Reset, Update Outputs and Interval
// Reset (pulses). Setups Divisor (1 to 1e9, 3600), Int Mode ("Forward",
// "Reverse", "Absolute", "Net"), Valu/Pulse (0 to 1e9; 0: no pulses) and
// RollValue (0 to 1e38; 0: no rollover). Outputs Result, Rollover Count,
// Trigger, Rollover and Trigger Count.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "host/timestamp.h"

inline constexpr uint16_t INT_CLASS_ID = 510;
inline constexpr uint16_t INT_FIRST_HANDLE = 0x0500;
inline constexpr uint16_t INT_NUM_INSTANCES = 125;
inline constexpr uint16_t INT_MANAGER_HANDLE = 134;
inline constexpr std::size_t INT_INPUTS = 5;
enum IntInput : std::size_t {
  INT_IN_INTEGRAND = 0,
  INT_IN_ENABLE = 1,
  INT_IN_RESET = 2,
  INT_IN_UPDATE_OUTPUTS = 3,
  INT_IN_INTERVAL_RESET = 4,
};

MODHELP_DECLARE_STATE(INT, INT_NUM_INSTANCES, INT_INPUTS);
extern std::array<double, INT_NUM_INSTANCES> int_precisionResult, int_resultLeftoverForPulsing;
extern std::array<int32_t, INT_NUM_INSTANCES> int_triggerPulseHolder, int_rolloverCountHolder;
extern std::array<uint16_t, INT_NUM_INSTANCES> INT_New_Result_Flag, INT_New_Result_Cause_Handle;
extern std::array<float, INT_NUM_INSTANCES> INT_New_Result_Value;
extern std::array<AnyData, INT_NUM_INSTANCES> INT_Result, INT_RolloverCount, INT_PulOut, INT_Rollover, INT_TriggerCount;
extern std::array<AnyData, INT_NUM_INSTANCES> INT_Divisor, INT_Mode, INT_PulSiz, INT_RollValue;

// The Int Mode enumeration (the Calibration Pulser's as well).
extern const EnumList INT_IntMode_Enums;

extern const ModuleRegisters INT_registers;
extern const ModuleType INT_Type;

void INT_Factory_Init();
void INT_PowerUp_Init();
// The step, for each instance online at the class's speed.
void INT_Operate(uint16_t instance);
// No pending preset; the integral, the leftover and both holders 0.
void INT_reinitialize(uint16_t instance);

// What the numeric register class asks of the Integrator:
// 1 when the handle is one of the Result output registers.
int INT_is_register_an_int_result_output_register(uint16_t handle);
// Presets the Result of the Integrator `module` with `value` on behalf of
// `cause`: `deferred` 1 keeps the preset for the next step, 0 sets it at
// once. An instance that is not online drops it. Always 1.
int INT_write_new_integrator_result_value(uint16_t module, AnyData* value, uint16_t cause, int deferred);
