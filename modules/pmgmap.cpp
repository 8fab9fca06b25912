// The Pulse Merge module's type description and method handler.
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "modules/pmg.h"

namespace {

// Describes the pulse merge type to the framework. The rate hook keeps instances without a pulse
// source out of the sequences, and the online hook rebuilds the list of linked sources that
// PMG_Operate walks. The cost routine lets the sequencer's cost figure follow the event logging
// mode.
constexpr auto PMG_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// 10 Pulse In (pulse), then Enable (boolean).
constexpr InputClassTable PMG_InputClasses = MODHELP_input_classes({
    {10, {InputClass::Pulse}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> PMG_InputNames = {0, 1};
// In input order: ten pulse inputs that never pulse when unlinked, then Enable, which is on when
// unlinked.
constexpr std::array<const AnyData*, PMG_NUM_INPUTS> PMG_Unlinked = {
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr,
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr,
    DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, BV_always_on_ptr};

// Without a linked source the module goes online in no sequence.
uint8_t PMG_online_rate(uint16_t i) {
  // Only the ten pulse slots are examined, so a linked Enable alone does not get the step run.
  return MODHELP_any_linked(PMG_Type, i, 0, PMG_NUM_SOURCES) ? 0 : SQR_SPEED_NOT_EXECUTED;
}

}  // namespace

// The step never looks for links itself. It depends on the online hook to refresh the source list
// after links have changed.
constinit const ModuleType PMG_Type{
    .registers = &PMG_registers,
    .manager = PMG_MANAGER_HANDLE,
    .security = PMG_MethodSecurity,
    .input_classes = PMG_InputClasses,
    .input_names = PMG_InputNames,
    .unlinked = PMG_Unlinked,
    MODHELP_STATE(PMG),
    .hooks = {.online_rate = PMG_online_rate, .went_online = PMG_Initialize_Internals},
    .sequencer = {.row = 29,
                  .dependencies = 11,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = PMG_Operate,
                  .costs = {200, 20, 25200, 2500},
                  .cost_routine = PMG_getProcessingPower},
    .factory = MODHELP_INIT(25, PMG_Factory_Init),
    .powerup = MODHELP_INIT(21, PMG_PowerUp_Init),
};
MODHELP_REGISTER(PMG_Type);
