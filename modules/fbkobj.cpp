// The Feedback module's state, registers, initialisation and step.
#include "framework/dtreg.h"
#include "modules/fbk.h"

// Repeats source pulses by comparing the Source's running count with the count seen last, so no
// queue of pulses is kept. Each step either discards what has arrived, when Enable is false, or
// gives at most one output pulse and then marks the count as seen.
std::array<AnyData, FBK_NUM_INSTANCES> FBK_pulse_out{};
MODHELP_DEFINE_STATE(FBK, FBK_NUM_INSTANCES, FBK_NUM_INPUTS);

namespace {

constexpr std::array<const char*, 4> FBK_Register_Names = {"Source", "Enable", "Pulse Out", "Event"};

constexpr std::array<RegisterDecl, 1> FBK_Outputs = {MODHELP_pulse(
    2, MODHELP_runs({{1, 10, 0x6A94}, {11, 20, 0x6D7E}, {21, 40, 0x6F12}, {41, 70, 0x34E0}}), FBK_pulse_out)};

}  // namespace

constinit const ModuleRegisters FBK_registers{FBK_CLASS_ID, FBK_FIRST_HANDLE,  0, FBK_NUM_INSTANCES, FBK_Outputs, {},
                                              {},           FBK_Register_Names};

void FBK_Factory_Init() { MODHELP_factory_init(FBK_Type); }
void FBK_PowerUp_Init() { MODHELP_powerup_init(FBK_Type); }

int FBK_check_for_a_new_source_pulse(uint16_t i) {
  const ModuleInput& source = FBK_Input[i][FBK_SOURCE];
  // Testing for a difference, not for a greater count, still works when the 16-bit count wraps
  // from 65535 to 0.
  return source.value != nullptr && source.value->v.u16 != source.last_count ? 1 : 0;
}

void FBK_Operate(uint16_t i) {
  ModuleInput& source = FBK_Input[i][FBK_SOURCE];
  if (AnyData_CastTo_Boolean(FBK_Input[i][FBK_ENABLE].value) == 0) {
    // Pulses that arrive while disabled are taken as seen, so enabling later releases no old
    // pulse.
    MODHELP_forget_pulses(source);
    return;
  }
  if (FBK_check_for_a_new_source_pulse(i) == 0) return;
  DT_GenPulse(&FBK_pulse_out[i]);
  MODHELP_forget_pulses(source);
}
