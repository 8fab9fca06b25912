// The Counter module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/cnt.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Pulse}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 3> kInputNames = {0, 1, 2};
constexpr std::array<const AnyData*, CNT_INPUTS> kUnlinked = {DT_never_a_pulse_ptr, BV_always_on_ptr,
                                                              DT_never_a_pulse_ptr};

}  // namespace

constinit const ModuleType CNT_Type{.registers = &CNT_registers,
                                    .manager = CNT_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(CNT),
                                    .hooks = {.online_check = CNT_validate_setup,
                                              .went_online = CNT_went_online,
                                              .destroy = CNT_destroy_cleanup},
                                    .sequencer = {.row = 23, .dependencies = 3, .speed_source = 0,
                                                  .forced_speed = SQR_SPEED_ONE_SECOND, .step = CNT_Operate,
                                                  .costs = MODHELP_one_second_cost(40)},
                                    .factory = MODHELP_INIT(30, CNT_Factory_Init),
                                    .powerup = MODHELP_INIT(22, CNT_PowerUp_Init)};
MODHELP_REGISTER(CNT_Type);
