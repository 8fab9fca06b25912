// The Mains Signaling Evaluation module's type description, checks and
// method handler.
#include "framework/shared_constants.h"
#include "modules/mse.h"

namespace {

// Describes the Mains Signaling Evaluation module to the framework and ties its slot in the
// harmonics service to the instance's life. An instance must pass online_check, then starts with
// cleared sums and registers its frequency. Going offline or being destroyed takes the frequency
// off again.
constexpr auto MSE_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (a channel reference, handle only), Valid and Enable (boolean),
// Evaluate and Reset (pulse).
constexpr InputClassTable MSE_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},  // Source
    {1, {InputClass::Boolean}},           // Valid
    {1, {InputClass::Boolean}},           // Enable
    {1, {InputClass::Pulse}},             // Evaluate
    {1, {InputClass::Pulse}},             // Reset
});
constexpr std::array<uint16_t, MSE_NUM_INPUTS> MSE_InputNames = {0, 1, 2, 3, 4};
constexpr std::array<const AnyData*, MSE_NUM_INPUTS> MSE_Unlinked = {nullptr, BV_always_on_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

void destroy_cleanup(uint16_t i) { MSE_register_frequency(i, 0); }

void went_offline(uint16_t i) { MSE_register_frequency(i, 0); }

void went_online(uint16_t i) {
  // Sums, event status and outputs are cleared before the frequency is registered, so the
  // service's slot comes into use with a fresh interval.
  MSE_Init_Accumulation_Table(i);
  MSE_initialize_event_status(i);
  MSE_initialize_output_registers(i);
  // Evaluate and Reset pulses from the offline time are taken as seen and do not end the first
  // interval early.
  MODHELP_forget_pulses(MSE_Input[i][MSE_EVALUATE]);
  MODHELP_forget_pulses(MSE_Input[i][MSE_RESET]);
  MSE_register_frequency(i, 1);
}

// A text refuses to go online and gives the reason; nullptr allows it. The first failing check
// decides the message.
const char* online_check(uint16_t i) {
  const uint16_t source = MSE_Input[i][MSE_SOURCE].handle;
  if (source == 0) return "The Source input must be linked.";
  // Just three channel handles are accepted, 0x0F00, 0x0F01 and 0x0F02.
  if (source < 0x0F00 || source > 0x0F02) return "This input channel is not supported.";
  const bool evaluate = MSE_Input[i][MSE_EVALUATE].handle != 0;
  // The frequency is compared as a whole number, so 4 is refused and 5 is the lowest accepted.
  // Without an Evaluate link this test is skipped and the missing link is reported instead.
  if (evaluate && AnyData_CastTo_UINT32(&MSE_Frequency[i]) <= 4)
    return "The frequency must be greater than or equal to 5 Hz.";
  if (!evaluate) return "The Evaluate input must be linked.";
  return nullptr;
}

}  // namespace

constinit const ModuleType MSE_Type{
    .registers = &MSE_registers,
    .manager = MSE_MANAGER_HANDLE,
    .security = MSE_MethodSecurity,
    .input_classes = MSE_InputClasses,
    .input_names = MSE_InputNames,
    .unlinked = MSE_Unlinked,
    MODHELP_STATE(MSE),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .went_offline = went_offline,
              .destroy = destroy_cleanup},
    .sequencer = {.row = 58,
                  .dependencies = 5,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MSE_Operate,
                  .costs = MODHELP_one_second_cost(120)},
    .factory = MODHELP_INIT(69, MSE_Factory_Init),
    .powerup = MODHELP_INIT(57, MSE_PowerUp_Init),
};
MODHELP_REGISTER(MSE_Type);
