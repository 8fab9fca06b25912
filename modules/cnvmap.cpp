// The Convert module's type description and method handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/cnv.h"

namespace {

// Describes the Convert type to the framework and handles its changes of condition. Going online
// clears the working record, withdraws the outputs and finds out whether the source is boolean or
// numeric; CNV_Operate then picks its branch by that kind without asking again. Destroying an
// instance forgets the kind.
constexpr auto CNV_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// Source (numeric, bounded numeric or boolean), Enable (boolean).
constexpr InputClassTable CNV_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Numeric, InputClass::BoundedNumeric, InputClass::Boolean}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> CNV_InputNames = {0, 1};
// An unlinked Enable reads as on, so an instance with just its Source linked converts.
constexpr std::array<const AnyData*, CNV_NUM_INPUTS> CNV_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr};

const char* CNV_online_check(uint16_t i) {
  return CNV_Input[i][CNV_SOURCE].handle == 0 ? "Convert Module Setup Error: Source Input Must Be Linked" : nullptr;
}

void CNV_destroy_cleanup(uint16_t i) {
  CNV_Initialize_Internals(i);
  // CNV_Initialize_Internals leaves the kind alone, because the step also calls it when Enable
  // drops and needs the kind afterwards; here it is cleared separately.
  CNV_Internal[i].source_type = CNV_SOURCE_UNKNOWN;
}

// 1031 true: the source's kind, the outputs not available.
void went_online(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  CNV_Initialize_Internals(i);
  CNV_outputs_not_available(i, now);
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData is_a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_UINT32_POINT(&is_a, 21);
  // The one cell carries the question in and the answer out. A source counts as boolean when the
  // call returns 1 and the answer is true; a failed query therefore gives numeric.
  const bool boolean = Map2(CNV_Input[i][CNV_SOURCE].handle, VYN_IS_A, &is_a, REQUESTER_INTERNAL) == 1 &&
                       AnyData_CastTo_Boolean(&is_a) != 0;
  CNV_Internal[i].source_type = boolean ? CNV_SOURCE_BOOLEAN : CNV_SOURCE_NUMERIC;
}

}  // namespace

constinit const ModuleType CNV_Type{
    .registers = &CNV_registers,
    .manager = CNV_MANAGER_HANDLE,
    .security = CNV_MethodSecurity,
    .input_classes = CNV_InputClasses,
    .input_names = CNV_InputNames,
    .unlinked = CNV_Unlinked,
    MODHELP_STATE(CNV),
    .hooks = {.online_check = CNV_online_check, .went_online = went_online, .destroy = CNV_destroy_cleanup},
    .sequencer = {.row = 48,
                  .dependencies = 2,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = CNV_Operate,
                  .costs = MODHELP_costs(20, 2500)},
    .factory = MODHELP_INIT(55, CNV_Factory_Init),
    .powerup = MODHELP_INIT(42, CNV_PowerUp_Init),
};
MODHELP_REGISTER(CNV_Type);
