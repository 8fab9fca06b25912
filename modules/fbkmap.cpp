// The Feedback module's type description and method handler.
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "modules/fbk.h"

namespace {

constexpr auto FBK_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// Source (pulse), Enable (boolean).
constexpr InputClassTable FBK_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Pulse}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> FBK_InputNames = {0, 1};
constexpr std::array<const AnyData*, FBK_NUM_INPUTS> FBK_Unlinked = {DT_never_a_pulse_ptr, BV_always_on_ptr};

const char* FBK_online_check(uint16_t i) {
  return FBK_Input[i][FBK_SOURCE].handle == 0 ? "Feedback Setup Error: Source Input Must Be Linked" : nullptr;
}

// One second, whatever the speed of the Source: the step does not follow it.
uint8_t FBK_online_rate(uint16_t) { return SQR_SPEED_ONE_SECOND; }

// Pulses from before going online are not repeated.
void FBK_went_online(uint16_t i) { MODHELP_forget_pulses(FBK_Input[i][FBK_SOURCE]); }

}  // namespace

constinit const ModuleType FBK_Type{
    .registers = &FBK_registers,
    .manager = FBK_MANAGER_HANDLE,
    .security = FBK_MethodSecurity,
    .input_classes = FBK_InputClasses,
    .input_names = FBK_InputNames,
    .unlinked = FBK_Unlinked,
    MODHELP_STATE(FBK),
    .hooks = {.online_check = FBK_online_check, .online_rate = FBK_online_rate, .went_online = FBK_went_online},
    .sequencer = {.row = 41,
                  .dependencies = 1,
                  .speed_source = 0,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = FBK_Operate,
                  .costs = MODHELP_one_second_cost(10)},
    .factory = MODHELP_INIT(49, FBK_Factory_Init),
    .powerup = MODHELP_INIT(36, FBK_PowerUp_Init),
};
MODHELP_REGISTER(FBK_Type);
