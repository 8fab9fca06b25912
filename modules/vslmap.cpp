// The Voltage Selection module's type description and method handler.
#include "framework/shared_constants.h"
#include "modules/vsl.h"

namespace {

// Describes the class to the framework and says when its code runs. VSL_Initialise_Outputs serves
// both when an instance goes online and when going online is refused, so old voltages do not
// remain in either case. VSL_Operate is the step that then fills the outputs.
constexpr auto VSL_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Eight voltages (numeric or bounded numeric), then VoltsMode (enumerated).
constexpr InputClassTable VSL_InputClasses = MODHELP_input_classes({
    {8, {InputClass::Numeric, InputClass::BoundedNumeric}},
    {1, {InputClass::Enumerated}},
});
constexpr std::array<uint16_t, VSL_NUM_INPUTS> VSL_InputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// VSL_Operate reads Volts Mode without testing its handle, so the value pointer must be readable.
// For the voltages the zero is not passed on: an unlinked one makes its output not available.
constexpr std::array<const AnyData*, VSL_NUM_INPUTS> VSL_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr};

// Only Volts Mode is required, because the choice of inputs depends on it; a missing voltage
// affects just its own output.
const char* online_check(uint16_t i) {
  if (VSL_Input[i][VSL_VOLTS_MODE].handle == 0) return "VSL Setup Error: Volts Mode Input Must Be Linked";
  return nullptr;
}

}  // namespace

constinit const ModuleType VSL_Type{
    .registers = &VSL_registers,
    .manager = VSL_MANAGER_HANDLE,
    .security = VSL_MethodSecurity,
    .input_classes = VSL_InputClasses,
    .input_names = VSL_InputNames,
    .unlinked = VSL_Unlinked,
    MODHELP_STATE(VSL),
    .hooks = {.online_check = online_check,
              .went_online = VSL_Initialise_Outputs,
              .online_refused = VSL_Initialise_Outputs},
    .sequencer = {.row = 61,
                  .dependencies = 9,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = VSL_Operate,
                  .costs = MODHELP_costs(16, 2000)},
    .factory = MODHELP_INIT(72, VSL_Factory_Init),
    .powerup = MODHELP_INIT(59, VSL_PowerUp_Init),
};
MODHELP_REGISTER(VSL_Type);
