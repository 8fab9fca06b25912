// The Maximum and Minimum modules' type descriptions and method handlers.
#include "framework/shared_constants.h"
#include "modules/max.h"

namespace {

// Describes the Maximum and Minimum to the module framework, with one set of input and security
// tables serving both. Each type adds its own registers, state, step and online hook. The hooks
// discard the old extreme, so tracking starts afresh whenever an instance goes online.
constexpr auto MAX_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_SETUPS>();

// Source (numeric), Enable (boolean), Reset (pulse).
constexpr InputClassTable MAX_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
// These positions must agree with MAX_SOURCE, MAX_ENABLE and MAX_RESET, by which the step and the
// hooks index the inputs.
constexpr std::array<uint16_t, 3> MAX_InputNames = {0, 1, 2};
// An unlinked Enable reads as on, so evaluation runs without that link, and an unlinked Reset
// never fires.
constexpr std::array<const AnyData*, MAX_NUM_INPUTS> MAX_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr};

// 1031 true: the extreme not available, the Reset count taken as seen (a
// reset that came while offline is ignored).
void max_went_online(uint16_t i) {
  // With no extreme held, the first available Source value is accepted whatever its size.
  MODHELP_not_available(&MAX_NVReg[i]);
  MODHELP_forget_pulses(MAX_Input[i][MAX_RESET]);
}
void min_went_online(uint16_t i) {
  MODHELP_not_available(&MIN_NVReg[i]);
  MODHELP_forget_pulses(MIN_Input[i][MAX_RESET]);
}

}  // namespace

constinit const ModuleType MAX_Type{
    .registers = &MAX_registers,
    .manager = MAX_MANAGER_HANDLE,
    .security = MAX_MethodSecurity,
    .input_classes = MAX_InputClasses,
    .input_names = MAX_InputNames,
    .unlinked = MAX_Unlinked,
    MODHELP_STATE(MAX),
    .hooks = {.went_online = max_went_online},
    .sequencer = {.row = 27,
                  .dependencies = 3,
                  .speed_source = 0,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = MAX_Operate,
                  .costs = MODHELP_costs(15, 1900)},
    .factory = MODHELP_INIT(13, MAX_Factory_Init),
    .powerup = MODHELP_INIT(11, MAX_PowerUp_Init),
};
MODHELP_REGISTER(MAX_Type);

// The tables named MAX_ are shared, so a change to one of them alters the Minimum too. The
// registers, state, sequencer row and initialisation entries are its own.
constinit const ModuleType MIN_Type{
    .registers = &MIN_registers,
    .manager = MIN_MANAGER_HANDLE,
    .security = MAX_MethodSecurity,
    .input_classes = MAX_InputClasses,
    .input_names = MAX_InputNames,
    .unlinked = MAX_Unlinked,
    MODHELP_STATE(MIN),
    .hooks = {.went_online = min_went_online},
    .sequencer = {.row = 28,
                  .dependencies = 3,
                  .speed_source = 0,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = MIN_Operate,
                  .costs = MODHELP_costs(15, 1900)},
    .factory = MODHELP_INIT(12, MIN_Factory_Init),
    .powerup = MODHELP_INIT(10, MIN_PowerUp_Init),
};
MODHELP_REGISTER(MIN_Type);
