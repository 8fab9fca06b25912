// The Thermal Demand module's type description and method handler.
#include "framework/shared_constants.h"
#include "modules/tmd.h"

namespace {

constexpr auto TMD_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// Source (numeric), Enable (boolean), Reset (pulse).
constexpr InputClassTable TMD_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 3> TMD_InputNames = {0, 1, 2};
// In the order of TMD_SOURCE, TMD_ENABLE and TMD_RESET, so that an unlinked Enable counts as on.
constexpr std::array<const AnyData*, TMD_NUM_INPUTS> TMD_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr};

void TMD_after_link(uint16_t i) { MODHELP_forget_pulses(TMD_Input[i][TMD_RESET]); }

// TMD_Operate uses the cached k, so a changed Time Const takes effect here, before the first step.
// Marking the output not available makes that step start the lag from 0 and not from the value
// left over from the last time online.
void TMD_went_online(uint16_t i) {
  TMD_compute_coefficient(i);
  MODHELP_not_available(&TMD_NVReg[i]);
}

// Back to the value of TMD_Factory_Init; being nonzero, it stays a valid divisor for TMD_Operate.
void TMD_destroy_cleanup(uint16_t i) { TMD_PredBase[i] = 1.0f; }

}  // namespace

constinit const ModuleType TMD_Type{
    .registers = &TMD_registers,
    .manager = TMD_MANAGER_HANDLE,
    .security = TMD_MethodSecurity,
    .input_classes = TMD_InputClasses,
    .input_names = TMD_InputNames,
    .unlinked = TMD_Unlinked,
    MODHELP_STATE(TMD),
    .hooks = {.went_online = TMD_went_online, .after_link = TMD_after_link, .destroy = TMD_destroy_cleanup},
    .sequencer =
        {.row = 33, .dependencies = 3, .speed_source = 0, .step = TMD_Operate, .costs = MODHELP_one_second_cost(40)},
    .factory = MODHELP_INIT(15, TMD_Factory_Init),
    .powerup = MODHELP_INIT(13, TMD_PowerUp_Init),
};
MODHELP_REGISTER(TMD_Type);
