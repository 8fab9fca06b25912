// The External modules' type descriptions and method handlers.
#include "framework/evr.h"
#include "modules/ext.h"

namespace {

// Turns a direct write to an External output into an optional event and a raised setup flag, and
// describes the three classes to the module framework. Each type's method hook accepts the
// output-written method alone and hands its own priority cell, output handle, value and flag to
// output_written, which holds the shared logic. The value must already be in the output register
// when the hook runs, because the Boolean and Numeric events carry the register's content.
constexpr auto EXT_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_INPUTS>();

// Method 30041, sent by the output register after `writer` wrote it: when
// EvPriority is not 0, the event {now, EvPriority, 0, the writer "Wrote
// Control Action", the output register with `effect_value`}; then the
// setup-changed flag is raised. The register has stored the value and
// answers the writer itself.
int output_written(const AnyData& ev_priority, uint16_t writer, uint16_t output, const AnyData& effect_value,
                   uint16_t* setup_flag) {
  const uint32_t priority = AnyData_CastTo_UINT32(&ev_priority);
  // The declared bounds of EvPriority end at 127, so the narrowing to uint8_t loses nothing. A
  // priority of 5 writes an event at 5 and a priority of 0 writes none, yet both go on to raise
  // the flag.
  if (priority != 0)
    EVR_writeEventWithCurrentTime(static_cast<uint8_t>(priority), 0, writer, &AnyStr_external_control_action, output,
                                  &effect_value);
  *setup_flag = 1;
  return 1;
}

int ebv_method(uint16_t i, uint16_t method, AnyData*, uint16_t requester) {
  if (method != VYN_INT_OUTPUT_WRITTEN) return MODHELP_PASS;
  // The Switch handles lie in three separate runs, so the handle is looked up in the catalogue and
  // not computed by adding the index.
  return output_written(EBV_EvPriority[i], requester, REGCAT_handle_of(EBV_registers.outputs[0], i), EBV_BVReg[i],
                        &EBV_Setup_Flag);
}

int env_method(uint16_t i, uint16_t method, AnyData*, uint16_t requester) {
  if (method != VYN_INT_OUTPUT_WRITTEN) return MODHELP_PASS;
  return output_written(ENV_EvPriority[i], requester, REGCAT_handle_of(ENV_registers.outputs[0], i), ENV_NVReg[i],
                        &ENV_Setup_Flag);
}

int epu_method(uint16_t i, uint16_t method, AnyData*, uint16_t requester) {
  if (method != VYN_INT_OUTPUT_WRITTEN) return MODHELP_PASS;
  // A pulse leaves no value to report, so the event carries the fixed AnyStr_Pulsed instead of the
  // register.
  return output_written(EPU_EvPriority[i], requester, EPU_Get_PulseHandle(i), AnyStr_Pulsed, &EPU_Setup_Flag);
}

// 30011: a new Switch is off, a new Number uint32 0.
int ebv_create_values(uint16_t instance, AnyData*) {
  // Replaces the not-available state left by the factory initialisation, so a new Switch has a
  // definite value before its first write.
  AnyData_Set_Boolean(&EBV_BVReg[instance], 0);
  return 1;
}

int env_create_values(uint16_t instance, AnyData*) {
  AnyData_Set_UINT32(&ENV_NVReg[instance], 0);
  return 1;
}

}  // namespace

// No inputs, no sequence.
constinit const ModuleType EBV_Type{.registers = &EBV_registers,
                                    .manager = EBV_MANAGER_HANDLE,
                                    .security = EXT_MethodSecurity,
                                    .sequenced = false,
                                    MODHELP_STATE(EBV),
                                    .hooks = {.create_values = ebv_create_values, .method = ebv_method},
                                    .sequencer = {.row = 7},
                                    .factory = MODHELP_INIT(36, EBV_Factory_Init)};
MODHELP_REGISTER(EBV_Type);
constinit const ModuleType ENV_Type{.registers = &ENV_registers,
                                    .manager = ENV_MANAGER_HANDLE,
                                    .security = EXT_MethodSecurity,
                                    .sequenced = false,
                                    MODHELP_STATE(ENV),
                                    .hooks = {.create_values = env_create_values, .method = env_method},
                                    .sequencer = {.row = 6},
                                    .factory = MODHELP_INIT(35, ENV_Factory_Init)};
MODHELP_REGISTER(ENV_Type);
// There is no create_values hook: creation sets no starting value for a Trigger, unlike the Switch
// and the Number.
constinit const ModuleType EPU_Type{.registers = &EPU_registers,
                                    .manager = EPU_MANAGER_HANDLE,
                                    .security = EXT_MethodSecurity,
                                    .sequenced = false,
                                    MODHELP_STATE(EPU),
                                    .hooks = {.method = epu_method},
                                    .sequencer = {.row = 8},
                                    .factory = MODHELP_INIT(37, EPU_Factory_Init)};
MODHELP_REGISTER(EPU_Type);
