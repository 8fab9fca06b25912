// The Signal Limit Evaluation module's type description, checks and method
// handler.
#include "framework/shared_constants.h"
#include "modules/sle.h"

namespace {

// Describes the Signal Limit Evaluation module to the framework: which kinds of value each input
// accepts, what an unlinked input reads, when an instance may go online, and which functions run
// at start-up and on each step. SLE_Type gathers these tables and hooks, and MODHELP_REGISTER
// hands it over. online_check decides on the links alone; went_online then clears the counters and
// sums that SLE_Operate builds up. The tables go by input position, so they must stay in step with
// the SLE input indices.
constexpr auto SLE_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (numeric or bounded numeric), Nominal (bounded numeric or
// numeric), Valid (boolean), Evaluate (pulse), Enable (boolean), Reset
// (pulse).
constexpr InputClassTable SLE_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Source
    {1, {InputClass::BoundedNumeric, InputClass::Numeric}},  // Nominal
    {1, {InputClass::Boolean}},                              // Valid
    {1, {InputClass::Pulse}},                                // Evaluate
    {1, {InputClass::Boolean}},                              // Enable
    {1, {InputClass::Pulse}},                                // Reset
});
// Indices into SLE_Register_Names, whose first six entries name the inputs.
constexpr std::array<uint16_t, SLE_NUM_INPUTS> SLE_InputNames = {0, 1, 2, 3, 4, 5};
// One default per input, in input order. With Valid and Enable unlinked, the instance runs and
// Valid rejects no interval.
constexpr std::array<const AnyData*, SLE_NUM_INPUTS> SLE_Unlinked = {NV_always_zero_ptr, NV_always_zero_ptr,
                                                                     BV_always_on_ptr,   DT_never_a_pulse_ptr,
                                                                     BV_always_on_ptr,   DT_never_a_pulse_ptr};

bool linked(uint16_t i, std::size_t input) { return SLE_Input[i][input].handle != 0; }

void went_online(uint16_t i) {
  SLE_Initialise_Outputs(i);
  SLE_Initialise_Internals(i);
  // A Reset pulse from before this moment must not count as new at the first step.
  MODHELP_forget_pulses(SLE_Input[i][SLE_RESET]);
}

const char* online_check(uint16_t i) {
  if (!linked(i, SLE_SOURCE)) return "SLE Setup Error: Source Input Must Be Linked";
  // end_interval uses Nominal only in Percentage mode, so Value mode may leave it unlinked.
  if (AnyData_CastTo_UINT16(&SLE_EvalMode[i]) == SLE_EVAL_PERCENTAGE && !linked(i, SLE_NOMINAL))
    return "SLE Setup Error: Nominal Input must be linked when Eval Mode is Percentage";
  if (!linked(i, SLE_EVALUATE)) return "SLE Setup Error: Evaluate Input Must Be Linked";
  return nullptr;
}

}  // namespace

constinit const ModuleType SLE_Type{
    .registers = &SLE_registers,
    .manager = SLE_MANAGER_HANDLE,
    .security = SLE_MethodSecurity,
    .input_classes = SLE_InputClasses,
    .input_names = SLE_InputNames,
    .unlinked = SLE_Unlinked,
    MODHELP_STATE(SLE),
    .hooks = {.online_check = online_check, .went_online = went_online, .online_refused = SLE_Initialise_Outputs},
    .sequencer = {.row = 62,
                  .dependencies = 6,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = SLE_Operate,
                  .costs = MODHELP_costs(80, 10100)},
    .factory = MODHELP_INIT(73, SLE_Factory_Init),
    .powerup = MODHELP_INIT(60, SLE_PowerUp_Init),
};
MODHELP_REGISTER(SLE_Type);
