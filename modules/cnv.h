// The Convert module (class 559, "Convert", prefix "CNV"; 80 instances,
// handles 0x1900 to 0x194F, manager 0xA3): follows one numeric, bounded
// numeric or boolean source and publishes it as a number ("Numeric Out"), a
// boolean ("Boolean Out") and the pulses of its edges ("On Pulse" when it
// turns non-zero or true, "Off Pulse" when it turns zero or false). "N/A
// Conversion" gives a substitute for a source that is not available: 0
// "None" (the outputs not available), 1 "Convert to 0", 2 "Convert to 1".
// The first value after going online, power-up or re-enabling never pulses.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/err.h"
#include "framework/modhelp.h"
#include "framework/timestamp.h"

inline constexpr uint16_t CNV_CLASS_ID = 559;
inline constexpr uint16_t CNV_FIRST_HANDLE = 0x1900;
inline constexpr uint16_t CNV_NUM_INSTANCES = 80;
inline constexpr uint16_t CNV_MANAGER_HANDLE = 0xA3;
inline constexpr std::size_t CNV_NUM_INPUTS = 2;  // Source, Enable
inline constexpr std::size_t CNV_SOURCE = 0, CNV_ENABLE = 1;

// N/A Conversion values and source types.
inline constexpr uint16_t CNV_NA_NONE = 0, CNV_NA_TO_0 = 1, CNV_NA_TO_1 = 2;
inline constexpr uint8_t CNV_SOURCE_UNKNOWN = 0, CNV_SOURCE_BOOLEAN = 1, CNV_SOURCE_NUMERIC = 2;

// The working record of one instance.
struct CnvInternal {
  uint8_t source_type = CNV_SOURCE_UNKNOWN;  // found when the module goes online
  int32_t last_numeric = 0;
  uint32_t last_boolean = 0;
  uint32_t last_enable = 0;
  uint32_t last_unknown = 1;  // 1 until a value has been seen: its edges do not pulse
};

extern std::array<CnvInternal, CNV_NUM_INSTANCES> CNV_Internal;
extern std::array<AnyData, CNV_NUM_INSTANCES> CNV_Numeric_Out, CNV_Boolean_Out, CNV_On_Pulse, CNV_Off_Pulse;
extern std::array<TimeStamp, CNV_NUM_INSTANCES> CNV_UpdateTime;  // of Numeric Out and Boolean Out
extern std::array<AnyData, CNV_NUM_INSTANCES> CNV_NA_Conversion;
MODHELP_DECLARE_STATE(CNV, CNV_NUM_INSTANCES, CNV_NUM_INPUTS);

extern const ModuleRegisters CNV_registers;
extern const ModuleType CNV_Type;

// Factory: every instance unlinked, offline, not created, Numeric Out 0,
// Boolean Out false, both stamped 0. Power-up: links checked, both outputs
// not available, the working data initialised.
void CNV_Factory_Init();
void CNV_PowerUp_Init();
// Both last values and the last Enable 0, the first-value flag set.
void CNV_Initialize_Internals(uint16_t instance);
// The source as an integer (a value strictly between -1 and 1 and not 0
// counts as -1 or 1) or as a boolean; a source that is not available gives
// the N/A Conversion value (1 for "Convert to 1", else 0).
int32_t CNV_Get_Numeric_Source_Value(uint16_t instance);
uint32_t CNV_Get_Boolean_Source_Value(uint16_t instance);

// Numeric Out and Boolean Out not available, stamped `now`.
void CNV_outputs_not_available(uint16_t instance, const TimeStamp& now);
// The step, for each instance online at the class's speed.
void CNV_Operate(uint16_t instance);
