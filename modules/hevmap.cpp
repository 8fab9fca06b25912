// The Harmonics Evaluation module's type description, checks and method
// handler.
#include "framework/shared_constants.h"
#include "modules/hev.h"

namespace {

// Describes the module type to the framework in one constant record: what the inputs accept, what
// stands in for an unlinked one and how the step is scheduled. online_check decides whether an
// instance is complete and fills its limit table on the way. went_online gives the instance empty
// sums, cleared statuses and counters without a value, so that HEV_Operate starts from nothing.
constexpr auto HEV_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (a channel reference, handle only), Max Demand (numeric or
// bounded numeric), Valid and Enable (boolean), Evaluate and Reset (pulse).
constexpr InputClassTable HEV_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},                     // Source
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Max Demand
    {1, {InputClass::Boolean}},                              // Valid
    {1, {InputClass::Boolean}},                              // Enable
    {1, {InputClass::Pulse}},                                // Evaluate
    {1, {InputClass::Pulse}},                                // Reset
});
constexpr std::array<uint16_t, HEV_NUM_INPUTS> HEV_InputNames = {0, 1, 2, 3, 4, 5};
constexpr std::array<const AnyData*, HEV_NUM_INPUTS> HEV_Unlinked = {
    nullptr, NV_always_zero_ptr, BV_always_on_ptr, BV_always_on_ptr, DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

void went_online(uint16_t i) {
  HEV_Init_Accumulation_Table(i);
  HEV_Init_Short_Accumulation_Table(i);
  HEV_initialize_event_status(i);
  HEV_initialize_output_registers(i);
  // Pulses from before going online must not trigger an evaluation or a reset.
  MODHELP_forget_pulses(HEV_Input[i][HEV_EVALUATE]);
  MODHELP_forget_pulses(HEV_Input[i][HEV_RESET]);
}

const char* online_check(uint16_t i) {
  const uint16_t source = HEV_Input[i][HEV_SOURCE].handle;
  if (source == 0) return "The Source input must be linked.";
  if (source < 0x0F00 || source > 0x0F05) return "This Source input channel is not supported.";
  if (HEV_Input[i][HEV_EVALUATE].handle == 0) return "The Evaluate input must be linked.";
  // Parsing also writes the limit table that evaluate reads, so this is more than a check. On
  // failure the parser's message becomes the reason returned.
  if (HEV_PARSE_Parse_SetupString(HEV_Limits_Text[i].data(), HEV_individual_limits_table[i], HEV_error_buffer[i]) !=
      HEV_PARSE_OK)
    return HEV_error_buffer[i].data();
  return nullptr;
}

}  // namespace

constinit const ModuleType HEV_Type{
    .registers = &HEV_registers,
    .manager = HEV_MANAGER_HANDLE,
    .security = HEV_MethodSecurity,
    .input_classes = HEV_InputClasses,
    .input_names = HEV_InputNames,
    .unlinked = HEV_Unlinked,
    MODHELP_STATE(HEV),
    .hooks = {.online_check = online_check, .went_online = went_online},
    .sequencer = {.row = 57,
                  .dependencies = 6,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = HEV_Operate,
                  .costs = MODHELP_one_second_cost(1050)},
    .factory = MODHELP_INIT(68, HEV_Factory_Init),
    .powerup = MODHELP_INIT(56, HEV_PowerUp_Init),
};
MODHELP_REGISTER(HEV_Type);
