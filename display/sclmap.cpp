// The Scroll modules' type description and method handler.
#include "display/scl.h"
#include "framework/shared_constants.h"

namespace {

// Ties the Scroll modules into the module framework: SCL_Type gathers the register lists, input
// rules, state arrays and hooks, and is registered on the last line. Going online runs start(),
// and the sequencer's step is SCL_Operate.
constexpr auto SCL_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// Up, Down and Freeze pulses; Enable a boolean.
constexpr InputClassTable SCL_InputClasses = MODHELP_input_classes({
    {3, {InputClass::Pulse}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, SCL_NUM_INPUTS> SCL_InputNames = {0, 1, 2, 3};
// With nothing linked, Enable reads as on and the three pulse inputs stay silent, so such a module
// scrolls unaided.
constexpr std::array<const AnyData*, SCL_NUM_INPUTS> SCL_Unlinked = {DT_never_a_pulse_ptr, DT_never_a_pulse_ptr,
                                                                     DT_never_a_pulse_ptr, BV_always_on_ptr};

uint16_t speed_register(uint16_t) { return SCL_SPEED_REGISTER; }

// 1031 true: the state an instance takes when it goes online.
void start(uint16_t i) {
  // The value 1 makes the next enabled pass of SCL_Operate restart at trigger 1. Pulses from
  // before going online are dropped so that they cannot move the scroll.
  SCL_prev_enable_value[i] = 1;
  for (std::size_t k : {SCL_IN_UP, SCL_IN_DOWN, SCL_IN_FREEZE}) MODHELP_forget_pulses(SCL_Input[i][k]);
  SCL_outputs_not_available(i);
}

}  // namespace

constinit const ModuleType SCL_Type{
    .registers = &SCL_registers,
    .manager = SCL_MANAGER_HANDLE,
    .security = SCL_MethodSecurity,
    .input_classes = SCL_InputClasses,
    .input_names = SCL_InputNames,
    .unlinked = SCL_Unlinked,
    MODHELP_STATE(SCL),
    .hooks = {.sequence_extra = speed_register, .went_online = start, .destroy = SCL_destroy_cleanup},
    .sequencer = {.row = 51,
                  .dependencies = 5,
                  .speed_source = 4,
                  .forced_speed = SQR_SPEED_HIGH,
                  .step = SCL_Operate,
                  .costs = MODHELP_costs(SQR_COST_UNSUPPORTED, 4500)},
    .factory = MODHELP_INIT(60, SCL_Factory_Init),
    .powerup = MODHELP_INIT(47, SCL_PowerUp_Init)};
MODHELP_REGISTER(SCL_Type);
