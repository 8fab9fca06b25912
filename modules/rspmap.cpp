// The Relative Setpoint module's type description and method handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/rsp.h"

namespace {

// Describes the Relative Setpoint to the module framework and handles its changes of state.
// RSP_online_check refuses to go online until both Source and Nominal are linked. went_online then
// closes an alarm left from before and clears the working record, so that RSP_Operate starts from
// the off state. Destroying an instance clears the same record.
constexpr auto RSP_MethodSecurity = MODHELP_security<SECF_WITH_134>();

// Source and Nominal (numeric or bounded numeric), Enable (boolean).
constexpr InputClassTable RSP_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 3> RSP_InputNames = {0, 1, 2};
// Fallbacks for inputs without a link: Source and Nominal read zero, Enable reads on. That is why
// the check below asks for the first two only.
constexpr std::array<const AnyData*, RSP_NUM_INPUTS> RSP_Unlinked = {NV_always_zero_ptr, NV_always_zero_ptr,
                                                                     BV_always_on_ptr};

const char* RSP_online_check(uint16_t i) {
  if (RSP_Input[i][RSP_SOURCE].handle == 0) return "RSP Setup Error: Source Input Must Be Linked";
  if (RSP_Input[i][RSP_NOMINAL].handle == 0) return "RSP Setup Error: Nominal Input Must Be Linked";
  // No message means that the instance may go online.
  return nullptr;
}

// 1031 true: Status, Over and Under false (a "SetupChanged" alarm when it
// was on), the working data cleared.
void went_online(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  RSP_all_false(i, now);
  const auto priority = static_cast<uint8_t>(AnyData_CastTo_UINT32(&RSP_EvPriority[i]));
  // The working state still tells whether the alarm was on, although Status is false by now. The
  // event carries that new Status, so RSP_all_false has to come first.
  if (RSP_Internal[i].state == RSP_ON && priority != 0)
    RSP_status_event(i, now, priority, 2, MODHELP_module_handle(RSP_Type, i), AnyStr_SetupChanged);
  // Last, since it wipes the state tested above.
  RSP_Initialize_Internals(i);
}

}  // namespace

constinit const ModuleType RSP_Type{
    .registers = &RSP_registers,
    .manager = RSP_MANAGER_HANDLE,
    .security = RSP_MethodSecurity,
    .input_classes = RSP_InputClasses,
    .input_names = RSP_InputNames,
    .unlinked = RSP_Unlinked,
    MODHELP_STATE(RSP),
    .hooks = {.online_check = RSP_online_check, .went_online = went_online, .destroy = RSP_Initialize_Internals},
    .sequencer =
        {.row = 49, .dependencies = 3, .speed_source = 0, .step = RSP_Operate, .costs = MODHELP_one_second_cost(100)},
    .factory = MODHELP_INIT(56, RSP_Factory_Init),
    .powerup = MODHELP_INIT(43, RSP_PowerUp_Init),
};
MODHELP_REGISTER(RSP_Type);
