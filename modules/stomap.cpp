// The Store module's type description and method handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/sto.h"

namespace {

// Describes the Store module to the framework: what its inputs accept and read when unlinked, what
// must be linked before an instance goes online, and which functions start and step it. STO_Type
// ties these together for registration. Whether going online succeeds or is refused, the Source
// Outs become not available, so an old snapshot is not mistaken for a new one.
constexpr auto STO_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// 8 sources (numeric, boolean or bounded numeric), Enable (boolean), Store
// and Reset (pulses).
constexpr InputClassTable STO_InputClasses = MODHELP_input_classes({
    {8, {InputClass::Numeric, InputClass::Boolean, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
// One name per row of the class table, not per input: the eight sources share name 0.
// STO_Unlinked, in contrast, has an entry for each of the eleven inputs.
constexpr std::array<uint16_t, 4> STO_InputNames = {0, 1, 2, 3};
constexpr std::array<const AnyData*, STO_NUM_INPUTS> STO_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    BV_always_on_ptr,   DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// One linked source is enough; the others may stay unlinked.
const char* STO_online_check(uint16_t i) {
  if (!MODHELP_any_linked(STO_Type, i, 0, STO_NUM_SOURCES))
    return "STO Setup Error: At Least One Source Input Must Be Linked";
  if (STO_Input[i][STO_STORE].handle == 0) return "STO Setup Error: The Store Input Must Be Linked";
  return nullptr;
}

// Gives the clearing function the one-argument form the hooks take, stamped with the present time.
void outputs_not_available_now(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  STO_Set_Source_Out_Outputs_To_Not_Available(i, now);
}

void STO_went_online(uint16_t i) {
  outputs_not_available_now(i);
  // Without this, a Store pulse from before going online would take a snapshot at the first step.
  // A waiting Reset pulse does no harm, as the outputs are already not available.
  MODHELP_forget_pulses(STO_Input[i][STO_STORE]);
}

}  // namespace

constinit const ModuleType STO_Type{
    .registers = &STO_registers,
    .manager = STO_MANAGER_HANDLE,
    .security = STO_MethodSecurity,
    .input_classes = STO_InputClasses,
    .input_names = STO_InputNames,
    .unlinked = STO_Unlinked,
    MODHELP_STATE(STO),
    .hooks = {.online_check = STO_online_check,
              .went_online = STO_went_online,
              .online_refused = outputs_not_available_now},
    .sequencer =
        {.row = 52, .dependencies = 11, .speed_source = 9, .step = STO_Operate, .costs = MODHELP_one_second_cost(115)},
    .factory = MODHELP_INIT(61, STO_Factory_Init),
    .powerup = MODHELP_INIT(48, STO_PowerUp_Init),
};
MODHELP_REGISTER(STO_Type);
