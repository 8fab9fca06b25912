// The Arithmetic module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/art.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {8, {InputClass::Numeric, InputClass::Boolean, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> kInputNames = {0, 1, 2, 3};
constexpr std::array<const AnyData*, ART_INPUT_RECORDS> kUnlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, BV_always_on_ptr,    DT_never_a_pulse_ptr,
    DT_never_a_pulse_ptr};

}  // namespace

constinit const ModuleType ART_Type{.registers = &ART_registers,
                                    .manager = ART_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(ART),
                                    .hooks = {.online_check = ART_online_check,
                                              .went_online = ART_went_online,
                                              .online_refused = ART_online_refused,
                                              .create = ART_create,
                                              .create_values = ART_create_values,
                                              .destroy = ART_destroy_cleanup,
                                              .may_change = ART_may_change,
                                              .sanity_data = ART_sanity_data},
                                    .sequencer = {.row = 26, .dependencies = 11,
                                                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                                                  .forced_speed = SQR_SPEED_ONE_SECOND, .step = ART_Operate,
                                                  .costs = MODHELP_one_second_cost(1000)},
                                    .factory = MODHELP_INIT(46, ART_Factory_Init),
                                    .powerup = MODHELP_INIT(33, ART_PowerUp_Init)};
MODHELP_REGISTER(ART_Type);
