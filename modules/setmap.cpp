// The Setpoint module's type description and method handler.
#include "framework/shared_constants.h"
#include "modules/set.h"

namespace {

constexpr auto SET_MethodSecurity = MODHELP_security<SECF_WITH_134>();

// Source (numeric or boolean), Enable (boolean).
constexpr InputClassTable SET_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::Boolean}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> SET_InputNames = {0, 1};
constexpr std::array<const AnyData*, SET_NUM_INPUTS> SET_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr};

}  // namespace

constinit const ModuleType SET_Type{
    .registers = &SET_registers,
    .manager = SET_MANAGER_HANDLE,
    .security = SET_MethodSecurity,
    .input_classes = SET_InputClasses,
    .input_names = SET_InputNames,
    .unlinked = SET_Unlinked,
    MODHELP_STATE(SET),
    .hooks = {.went_online = SET_went_online, .destroy = SET_destroy_cleanup},
    .sequencer = {.row = 31, .dependencies = 2, .speed_source = 0, .forced_speed = SQR_FORCED_BASIC,
                  .step = SET_Operate, .costs = MODHELP_costs(60, 7600)},
    .factory = MODHELP_INIT(21, SET_Factory_Init),
    .powerup = MODHELP_INIT(19, SET_PowerUp_Init),
};
MODHELP_REGISTER(SET_Type);
