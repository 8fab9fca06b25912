// The Convert module's state, registers, initialisation and step.
#include "framework/common.h"
#include "framework/dtreg.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "modules/cnv.h"

// Turns one source value into a number, a boolean and edge pulses. CNV_Operate first deals with a
// dropped Enable, then with a source that is not available and has no substitute, and after that
// converts by the kind found on going online. The working record holds the last converted value
// for edge detection, and its last_unknown flag holds back pulses until one value has been
// converted.
std::array<CnvInternal, CNV_NUM_INSTANCES> CNV_Internal{};
std::array<AnyData, CNV_NUM_INSTANCES> CNV_Numeric_Out{}, CNV_Boolean_Out{}, CNV_On_Pulse{}, CNV_Off_Pulse{};
std::array<TimeStamp, CNV_NUM_INSTANCES> CNV_UpdateTime{};
std::array<AnyData, CNV_NUM_INSTANCES> CNV_NA_Conversion{};
MODHELP_DEFINE_STATE(CNV, CNV_NUM_INSTANCES, CNV_NUM_INPUTS);

namespace {

// The declarations below and CNV_InputNames pick names by position, so a name inserted in the
// middle shifts those after it.
constexpr std::array<const char*, 8> CNV_Register_Names = {"Source",      "Enable",   "N/A Conversion", "Numeric Out",
                                                           "Boolean Out", "On Pulse", "Off Pulse",      "Event"};

constexpr std::array<EnumEntry, 3> CNV_NA_Conversion_Entries = {
    {{0, "None"}, {1, "Convert to 0"}, {2, "Convert to 1"}}};
constexpr EnumList CNV_NA_Conversion_Enums{CNV_NA_Conversion_Entries.data(), 3};

// Instances 1 to 20, 21 to 50 and 51 to 80 lie in separate blocks.
constexpr ModuleRuns runs(uint16_t a, uint16_t b, uint16_t c) {
  return MODHELP_runs({{1, 20, a}, {21, 50, b}, {51, 80, c}});
}

constexpr std::array<RegisterDecl, 4> CNV_Outputs = {
    MODHELP_numeric(3, runs(0x5CBD, 0xB292, 0xB2C2), CNV_Numeric_Out, CNV_UpdateTime),
    MODHELP_boolean(4, runs(0x61B9, 0x6644, 0x666D), CNV_Boolean_Out, CNV_UpdateTime.data(), "ON", "OFF"),
    MODHELP_pulse(5, runs(0x6A10, 0x34FE, 0x353A), CNV_On_Pulse),
    MODHELP_pulse(6, runs(0x6A24, 0x351C, 0x3558), CNV_Off_Pulse),
};
constexpr std::array<RegisterDecl, 1> CNV_Setups = {
    MODHELP_enumerated(2, runs(0x8C81, 0x8EF6, 0x8FCD), CNV_NA_Conversion, &CNV_NA_Conversion_Enums)};

int32_t na_value(uint16_t i) { return AnyData_CastTo_UINT16(&CNV_NA_Conversion[i]) == CNV_NA_TO_1 ? 1 : 0; }

// The edge pulses of a change between zero and non-zero.
void pulse_edges(uint16_t i, bool was_on, bool on) {
  // The step clears last_unknown after this call, so the first value sets the baseline without a
  // pulse. A change from 5 to 9 is no edge either, as both are non-zero.
  if (CNV_Internal[i].last_unknown != 0 || was_on == on) return;
  DT_GenPulse(on ? &CNV_On_Pulse[i] : &CNV_Off_Pulse[i]);
}

}  // namespace

void CNV_outputs_not_available(uint16_t i, const TimeStamp& now) {
  MODHELP_not_available(&CNV_Numeric_Out[i]);
  MODHELP_not_available(&CNV_Boolean_Out[i]);
  CNV_UpdateTime[i] = now;
}

constinit const ModuleRegisters CNV_registers{CNV_CLASS_ID, CNV_FIRST_HANDLE, 0,  CNV_NUM_INSTANCES,
                                              CNV_Outputs,  CNV_Setups,       {}, CNV_Register_Names};

void CNV_Initialize_Internals(uint16_t i) {
  CnvInternal& w = CNV_Internal[i];
  w.last_numeric = 0;
  w.last_boolean = 0;
  w.last_enable = 0;
  w.last_unknown = 1;
}

int32_t CNV_Get_Numeric_Source_Value(uint16_t i) {
  const AnyData* source = CNV_Input[i][CNV_SOURCE].value;
  if (!MODHELP_is_available(source)) return na_value(i);
  const float v = AnyData_CastTo_Float(source);
  // Truncation would turn 0.4 into 0 and Boolean Out into false; giving 1 or -1 keeps a small
  // non-zero value on. 2.7 still becomes 2.
  if (v > 0.0f && v < 1.0f) return 1;
  if (v < 0.0f && v > -1.0f) return -1;
  return AnyData_CastTo_INT32(source);  // truncated toward zero, saturated
}

uint32_t CNV_Get_Boolean_Source_Value(uint16_t i) {
  const AnyData* source = CNV_Input[i][CNV_SOURCE].value;
  if (!MODHELP_is_available(source)) return static_cast<uint32_t>(na_value(i));
  return AnyData_CastTo_Boolean(source) != 0 ? 1 : 0;
}

void CNV_Factory_Init() {
  MODHELP_factory_init(CNV_Type);
  for (uint16_t i = 0; i < CNV_NUM_INSTANCES; ++i) {
    AnyData_Set_INT32(&CNV_Numeric_Out[i], 0);
    AnyData_Set_Boolean(&CNV_Boolean_Out[i], 0);
    CNV_UpdateTime[i] = TimeStamp{};
    CNV_Initialize_Internals(i);
    CNV_Internal[i].source_type = CNV_SOURCE_UNKNOWN;
  }
}

void CNV_PowerUp_Init() {
  MODHELP_powerup_init(CNV_Type);
  TimeStamp now{};
  TimeGet(&now);
  for (uint16_t i = 0; i < CNV_NUM_INSTANCES; ++i) {
    CNV_outputs_not_available(i, now);
    CNV_Initialize_Internals(i);
  }
}

void CNV_Operate(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  CnvInternal& w = CNV_Internal[i];
  const AnyData* source = CNV_Input[i][CNV_SOURCE].value;

  if (AnyData_CastTo_Boolean(CNV_Input[i][CNV_ENABLE].value) == 0) {
    // The outputs are withdrawn on the pass in which Enable drops and then left alone, so their
    // time stamp keeps that moment. The cleared record makes the first value after re-enabling
    // free of pulses.
    if (w.last_enable != 0) {
      CNV_outputs_not_available(i, now);
      CNV_Initialize_Internals(i);
    }
    w.last_enable = 0;
    return;
  }
  const bool available = MODHELP_is_available(source);
  if (!available && AnyData_CastTo_UINT16(&CNV_NA_Conversion[i]) == CNV_NA_NONE) {
    // The next value to arrive counts as a first one and gives no edge pulse, whatever was
    // converted before the gap.
    w.last_unknown = 1;
    CNV_outputs_not_available(i, now);
    w.last_enable = 1;
    return;
  }
  if (w.source_type == CNV_SOURCE_BOOLEAN) {
    const uint32_t b = CNV_Get_Boolean_Source_Value(i);
    AnyData_Set_Boolean(&CNV_Boolean_Out[i], b);
    AnyData_Set_INT32(&CNV_Numeric_Out[i], static_cast<int32_t>(b));
    pulse_edges(i, w.last_boolean != 0, b != 0);
    w.last_boolean = b;
  } else {
    const int32_t n = CNV_Get_Numeric_Source_Value(i);
    // An available source is copied as it is: 0.4 stays 0.4 in Numeric Out, while n is 1 and
    // serves Boolean Out and the edges.
    if (available)
      AnyData_Copy(source, &CNV_Numeric_Out[i]);
    else
      AnyData_Set_INT32(&CNV_Numeric_Out[i], n);
    AnyData_Set_Boolean(&CNV_Boolean_Out[i], n != 0 ? 1 : 0);
    // With Convert to 1, a source at 0 that becomes unavailable moves n from 0 to 1 and so gives
    // an On Pulse.
    pulse_edges(i, w.last_numeric != 0, n != 0);
    w.last_numeric = n;
  }
  CNV_UpdateTime[i] = now;
  w.last_unknown = 0;
  w.last_enable = 1;
}
