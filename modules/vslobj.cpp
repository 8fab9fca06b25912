// The Voltage Selection module's state, registers, initialisation and step.
#include "measure/pow.h"
#include "modules/vsl.h"

// Copies one of two groups of four voltages to the outputs, chosen by the wiring mode and two
// settings. VSL_Operate makes the choice afresh on each step and keeps nothing between steps, so a
// changed setting or mode counts from the next one. Both start-up paths run the framework's
// initialisation first and then mark the outputs not available, so no voltage shows before a step
// has run.
std::array<std::array<AnyData, VSL_NUM_INSTANCES>, VSL_NUM_OUTPUTS> VSL_Output{};
std::array<AnyData, VSL_NUM_INSTANCES> VSL_V2Behavior{}, VSL_UseVllAlways{};
MODHELP_DEFINE_STATE(VSL, VSL_NUM_INSTANCES, VSL_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 15> VSL_Register_Names = {
    "Vln a",     "Vln b",       "Vln c",          "Vln avg", "Vll ab", "Vll bc", "Vll ca", "Vll avg",
    "VoltsMode", "V2 Behavior", "Use Vll Always", "V1",      "V2",     "V3",     "V avg"};

constexpr std::array<EnumEntry, 2> VSL_V2_Behavior_Entries = {{{0, "Propagate"}, {1, "Suppress"}}};
constexpr EnumList VSL_V2_Behavior_Enums{VSL_V2_Behavior_Entries.data(), 2};
constexpr std::array<EnumEntry, 2> VSL_Use_Vll_Always_Entries = {{{1, "No"}, {0, "Yes"}}};
constexpr EnumList VSL_Use_Vll_Always_Enums{VSL_Use_Vll_Always_Entries.data(), 2};

// Each output takes two consecutive handles, one for each instance: V1 has 0x4F57 and 0x4F58, so
// V2 starts at 0x4F59.
constexpr RegisterDecl output(uint16_t name, uint16_t first, std::size_t n) {
  return MODHELP_numeric(name, MODHELP_run(first, VSL_NUM_INSTANCES), VSL_Output[n]);
}
constexpr std::array<RegisterDecl, VSL_NUM_OUTPUTS> VSL_Outputs = {output(11, 0x4F57, 0), output(12, 0x4F59, 1),
                                                                   output(13, 0x4F5B, 2), output(14, 0x4F5D, 3)};
constexpr std::array<RegisterDecl, 2> VSL_Setups = {{
    MODHELP_enumerated(9, MODHELP_run(0x7DEE, VSL_NUM_INSTANCES), VSL_V2Behavior, &VSL_V2_Behavior_Enums, 0),
    MODHELP_enumerated(10, MODHELP_run(0x7DF0, VSL_NUM_INSTANCES), VSL_UseVllAlways, &VSL_Use_Vll_Always_Enums, 1),
}};

// Output n takes the input's value and tag; an unlinked input none.
void copy(uint16_t i, std::size_t n, std::size_t input) {
  const ModuleInput& in = VSL_Input[i][input];
  // The handle decides, not the value: an unlinked input still points at a zero cell, and copying
  // that would show a false reading of 0.
  if (in.handle != 0)
    AnyData_Copy(in.value, &VSL_Output[n][i]);
  else
    MODHELP_not_available(&VSL_Output[n][i]);
}

}  // namespace

constinit const ModuleRegisters VSL_registers{VSL_CLASS_ID, VSL_FIRST_HANDLE, 0,  VSL_NUM_INSTANCES,
                                              VSL_Outputs,  VSL_Setups,       {}, VSL_Register_Names};

void VSL_Initialise_Outputs(uint16_t i) {
  for (std::size_t n = 0; n < VSL_NUM_OUTPUTS; ++n) MODHELP_not_available(&VSL_Output[n][i]);
}

void VSL_Factory_Init() {
  MODHELP_factory_init(VSL_Type);
  for (uint16_t i = 0; i < VSL_NUM_INSTANCES; ++i) VSL_Initialise_Outputs(i);
}

void VSL_PowerUp_Init() {
  MODHELP_powerup_init(VSL_Type);
  for (uint16_t i = 0; i < VSL_NUM_INSTANCES; ++i) VSL_Initialise_Outputs(i);
}

void VSL_Operate(uint16_t i) {
  const uint16_t mode = AnyData_CastTo_UINT16(VSL_Input[i][VSL_VOLTS_MODE].value);
  const bool suppress = AnyData_CastTo_UINT16(&VSL_V2Behavior[i]) == VSL_SUPPRESS;
  // The setting's "Yes" is the value 0, so this is true for "Yes" in any mode, and for mode 35S
  // whatever the setting.
  const bool line_to_line = AnyData_CastTo_UINT16(&VSL_UseVllAlways[i]) == VSL_USE_VLL_ALWAYS || mode == POW_VMODE_35S;
  // The rest of the step relies on both groups having the same order: phase values at first to
  // first + 2, the average at first + 3. Line-to-line starts at 4, so V avg comes from input 7.
  const std::size_t first = line_to_line ? VSL_VLL_AB : VSL_VLN_A;
  // With line-to-line inputs V2 is dropped in all modes but 9S and demo; with line-to-neutral
  // inputs only in 36S and 29S. For example, 9S keeps V2 either way and 36S loses it either way,
  // provided "Suppress" is set.
  const bool no_v2 = line_to_line ? suppress && mode != POW_VMODE_9S && mode != POW_VMODE_DEMO
                                  : suppress && (mode == POW_VMODE_36S || mode == POW_VMODE_29S);
  copy(i, 0, first);
  if (no_v2)
    MODHELP_not_available(&VSL_Output[1][i]);
  else
    copy(i, 1, first + 1);
  copy(i, 2, first + 2);
  copy(i, 3, first + 3);
}
