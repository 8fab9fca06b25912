// The Averaging module's type description and method handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/avg.h"

namespace {

// 1004 at level 1 although the module has a setup register, as the meter has it.
constexpr auto AVG_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// 16 sources (numeric or bounded numeric), Enable (boolean), Reset and
// Operate Now (pulses).
constexpr InputClassTable AVG_InputClasses = MODHELP_input_classes({
    {16, {InputClass::Numeric, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> AVG_InputNames = {0, 1, 2, 3};
// What an unlinked input reads, in input order. AVG_Operate reads the Enable value without
// checking its link, so the always-on entry is what lets an instance without an Enable link
// average. The zeros of unlinked sources never enter a mean, because the step skips sources with
// handle 0.
constexpr std::array<const AnyData*, AVG_NUM_INPUTS> AVG_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, BV_always_on_ptr,   DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// Answers the text of the first setup error found, or null if there is none. Unlike Reset, both
// Enable and Operate Now may stay unlinked.
const char* AVG_online_check(uint16_t i) {
  if (!MODHELP_any_linked(AVG_Type, i, 0, AVG_NUM_SOURCES))
    return "AVG Setup Error: At Least One Source Input Must Be Linked.";
  if (AVG_Input[i][AVG_RESET].handle == 0) return "AVG Setup Error: The Reset Input Must Be Linked.";
  return nullptr;
}

// 1031 false: the outputs not available.
void went_offline(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  // The sums are left alone here; AVG_went_online clears them before sampling starts again.
  AVG_Set_Outputs_To_Not_Available(i, now);
}

}  // namespace

// Hooks not named here keep their default values. The destroy hook clears the sums with the same
// function that Reset uses.
constinit const ModuleType AVG_Type{
    .registers = &AVG_registers,
    .manager = AVG_MANAGER_HANDLE,
    .security = AVG_MethodSecurity,
    .input_classes = AVG_InputClasses,
    .input_names = AVG_InputNames,
    .unlinked = AVG_Unlinked,
    MODHELP_STATE(AVG),
    .hooks = {.online_check = AVG_online_check,
              .went_online = AVG_went_online,
              .went_offline = went_offline,
              .destroy = AVG_Reinitialize_All},
    .sequencer = {.row = 67,
                  .dependencies = 18,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = AVG_Operate,
                  .costs = MODHELP_one_second_cost(850)},
    .factory = MODHELP_INIT(86, AVG_Factory_Init),
    .powerup = MODHELP_INIT(71, AVG_PowerUp_Init),
};
MODHELP_REGISTER(AVG_Type);
