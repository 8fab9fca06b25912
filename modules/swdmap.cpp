// The Sliding Window Demand module's type description and method handlers.
#include "framework/shared_constants.h"
#include "modules/swd.h"

namespace {

// Describes the Sliding Window Demand module to the framework: accepted inputs, their unlinked
// defaults, and the hooks and functions that drive an instance. Going online settles how
// sub-intervals are timed and clears the window; SWD_Operate then relies on both.
constexpr auto SWD_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// Source (numeric), Enable (boolean), Sync and Reset (pulses).
constexpr InputClassTable SWD_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> SWD_InputNames = {0, 1, 2, 3};
// With Enable unlinked the instance runs; Sync and Reset then never pulse.
constexpr std::array<const AnyData*, SWD_NUM_INPUTS> SWD_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// Pulses from before the link are not acted on.
void SWD_after_link(uint16_t i) {
  MODHELP_forget_pulses(SWD_Input[i][SWD_SYNC]);
  MODHELP_forget_pulses(SWD_Input[i][SWD_RESET]);
}

void SWD_went_online(uint16_t i) {
  // Decided here and kept in the window record: SWD_Operate reads sync_mode, not the link.
  // SWD_reinitialize leaves it alone, so a Reset pulse does not change the timing.
  SWD_Window[i].sync_mode = SWD_Input[i][SWD_SYNC].handle == 0 ? 1 : 0;
  SWD_reinitialize(i);
}

}  // namespace

// There is no online_check, so the hooks demand no linked input. Destroying an instance clears its
// window and outputs.
constinit const ModuleType SWD_Type{
    .registers = &SWD_registers,
    .manager = SWD_MANAGER_HANDLE,
    .security = SWD_MethodSecurity,
    .input_classes = SWD_InputClasses,
    .input_names = SWD_InputNames,
    .unlinked = SWD_Unlinked,
    MODHELP_STATE(SWD),
    .hooks = {.went_online = SWD_went_online, .after_link = SWD_after_link, .destroy = SWD_reinitialize},
    .sequencer =
        {.row = 32, .dependencies = 4, .speed_source = 0, .step = SWD_Operate, .costs = MODHELP_one_second_cost(80)},
    .factory = MODHELP_INIT(16, SWD_Factory_Init),
    .powerup = MODHELP_INIT(14, SWD_PowerUp_Init),
};
MODHELP_REGISTER(SWD_Type);
