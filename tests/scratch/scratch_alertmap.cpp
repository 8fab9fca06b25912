// The scratch Alert module's description.
#include "framework/shared_constants.h"
#include "scratch/scratch_alert.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {SCA_NUM_INPUTS, {InputClass::Numeric, InputClass::Boolean, InputClass::Pulse}},
});
constexpr std::array<uint16_t, 1> kInputNames = {0};
constexpr std::array<const AnyData*, SCA_NUM_INPUTS> kUnlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr};

// 1031 true: nothing sent yet.
void went_online(uint16_t i) { AnyData_Set_UINT32(&SCA_Sent[i], 0); }

}  // namespace

// The Alert class's place in the meter: its sequencer row (the Trigger, the
// fifth input, gives the speed) and its places in the start-up passes.
constinit const ModuleType SCA_Type{
    .registers = &SCA_registers,
    .manager = SCA_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(SCA),
    .hooks = {.went_online = went_online},
    .sequencer = {.row = 50,
                  .dependencies = 7,
                  .speed_source = 4,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = SCA_Operate,
                  .costs = MODHELP_costs(700, 5700)},
    .factory = MODHELP_INIT(59, SCA_Factory_Init),
    .powerup = MODHELP_INIT(46, SCA_PowerUp_Init),
    // The meter builds its own Alert type: in this build the scratch type
    // takes the class from it.
    .replaces_type = true,
};
MODHELP_REGISTER(SCA_Type);
