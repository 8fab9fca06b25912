// The Integrator module's description and method handler.
#include "framework/nvreg.h"
#include "framework/regclass.h"
#include "framework/shared_constants.h"
#include "modules/int.h"

namespace {

// Describes the Integrator to the module framework: its input tables, lifecycle hooks, sequencer
// entry and initialisation. A client's write of a Result goes through INT_ClientOutputs, which
// recognises the register and parks the value as a preset for INT_Operate to take up. Going online
// and being destroyed both clear the integration state, so no sum or pending preset passes from
// one use of an instance to the next.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 5> kInputNames = {0, 1, 2, 3, 4};
// The order is that of IntInput. An unlinked Enable reads as on, so an instance integrates without
// that link, while unlinked pulse inputs never fire.
constexpr std::array<const AnyData*, INT_INPUTS> kUnlinked = {
    NV_always_zero_ptr, BV_always_on_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// 30041: a client wrote a Result; the preset already went through
// INT_write_new_integrator_result_value.
int int_method(uint16_t, uint16_t method, AnyData*, uint16_t) {
  // Returning 1 claims the method as handled; other methods are passed on.
  return method == VYN_INT_OUTPUT_WRITTEN ? 1 : MODHELP_PASS;
}

int create_values(uint16_t i, AnyData*) {
  AnyData_Set_Float(&INT_Result[i], 0.0f);
  AnyData_Set_UINT32(&INT_RolloverCount[i], 0);
  return 1;
}

void destroy_cleanup(uint16_t i) { INT_reinitialize(i); }

// A client's write of a Result is a preset, taken at the next step.
int write_result(const RegisterRow& row, AnyData* a, const AnyData&, uint16_t requester) {
  // The row's parent is the module to preset, and the requester is kept as the cause for the event
  // the step writes.
  if (INT_write_new_integrator_result_value(row.parent, a, requester, 1) == 0) return REGCLASS_refused(a);
  return 1;
}

void went_online(uint16_t i) {
  INT_reinitialize(i);
  // Pulses counted while the instance was offline are taken as seen, so an old Reset or update
  // does not act on the first step.
  MODHELP_forget_pulses(INT_Input[i][INT_IN_RESET]);
  MODHELP_forget_pulses(INT_Input[i][INT_IN_INTERVAL_RESET]);
  MODHELP_forget_pulses(INT_Input[i][INT_IN_UPDATE_OUTPUTS]);
  // INT_reinitialize clears internal state only, so the visible registers are brought into line
  // with it here.
  AnyData_Set_Float(&INT_Result[i], 0.0f);
  AnyData_Set_UINT32(&INT_RolloverCount[i], 0);
}

}  // namespace

constinit const ModuleType INT_Type{.registers = &INT_registers,
                                    .manager = INT_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(INT),
                                    .hooks = {.went_online = went_online,
                                              .create_values = create_values,
                                              .destroy = destroy_cleanup,
                                              .method = int_method},
                                    .sequencer = {.row = 22,
                                                  .dependencies = 5,
                                                  .speed_source = 0,
                                                  .step = INT_Operate,
                                                  .costs = MODHELP_one_second_cost(80)},
                                    .factory = MODHELP_INIT(14, INT_Factory_Init),
                                    .powerup = MODHELP_INIT(12, INT_PowerUp_Init)};
MODHELP_REGISTER(INT_Type);

constinit const NvClientOutputs INT_ClientOutputs{.is_one = INT_is_register_an_int_result_output_register,
                                                  .write = write_result};
PROVIDE(NV_ClientOutputs, INT_ClientOutputs);
