// The AND/OR module's type description and method handler.
#include "framework/shared_constants.h"
#include "modules/and.h"

namespace {

constexpr auto AND_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// 10 sources (boolean), then Latch Reset (pulse).
constexpr InputClassTable AND_InputClasses = MODHELP_input_classes({
    {10, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 2> AND_InputNames = {0, 1};
// An unlinked source is no part of the logic; it reads always off.
constexpr std::array<const AnyData*, AND_NUM_INPUTS> AND_Unlinked = {
    BV_always_off_ptr, BV_always_off_ptr, BV_always_off_ptr, BV_always_off_ptr, BV_always_off_ptr,   BV_always_off_ptr,
    BV_always_off_ptr, BV_always_off_ptr, BV_always_off_ptr, BV_always_off_ptr, DT_never_a_pulse_ptr};

const char* AND_online_check(uint16_t i) {
  // A latched result is held until a Latch Reset pulse, and an unlinked Latch Reset reads as never
  // a pulse, so without this link the result could not be released. Other update modes need no
  // such link, and null means there is no objection.
  if (AnyData_CastTo_UINT16(&AND_updateMode[i]) == AND_UPDATE_LATCHING && AND_Input[i][AND_LATCH_RESET].handle == 0)
    return "Latch Reset input must be linked in Latching mode.";
  return nullptr;
}

}  // namespace

// Ties the module's own functions to the framework: the online check, the rebuilding of the source
// list on going online, the step and the two start-up routines. The constinit keyword makes the
// compiler refuse an initialiser that needs run-time code, so the record is complete before any
// dynamic initialisation can use it.
constinit const ModuleType AND_Type{
    .registers = &AND_registers,
    .manager = AND_MANAGER_HANDLE,
    .security = AND_MethodSecurity,
    .input_classes = AND_InputClasses,
    .input_names = AND_InputNames,
    .unlinked = AND_Unlinked,
    MODHELP_STATE(AND),
    .hooks = {.online_check = AND_online_check, .went_online = AND_went_online},
    .sequencer = {.row = 24,
                  .dependencies = 11,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = AND_Operate,
                  .costs = {115, 16, 14500, 2000},
                  .cost_routine = AND_getProcessingPower},
    .factory = MODHELP_INIT(24, AND_Factory_Init),
    .powerup = MODHELP_INIT(20, AND_PowerUp_Init),
};
MODHELP_REGISTER(AND_Type);
