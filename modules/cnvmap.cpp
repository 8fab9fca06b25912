// The Convert module's type description and method handler.
#include "framework/class_handlers.h"
#include "framework/shared_constants.h"
#include "modules/cnv.h"

namespace {

constexpr auto CNV_MethodSecurity = MODHELP_security<SECF_NO_SETUPS>();

// Source (numeric, bounded numeric or boolean), Enable (boolean).
constexpr std::array<uint16_t, 13> CNV_InputClasses = {2, 3, 1, 1, 1, 25, 24, 21, 1, 1, 1, 1, 21};
constexpr std::array<uint16_t, 2> CNV_InputNames = {0, 1};
constexpr std::array<const AnyData*, CNV_NUM_INPUTS> CNV_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr};

const char* CNV_online_check(uint16_t i) {
  return CNV_Input[i][CNV_SOURCE].handle == 0 ? "Convert Module Setup Error: Source Input Must Be Linked" : nullptr;
}

void CNV_destroy_cleanup(uint16_t i) {
  CNV_Initialize_Internals(i);
  CNV_Internal[i].source_type = CNV_SOURCE_UNKNOWN;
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
    .hooks = {.online_check = CNV_online_check, .went_online = CNV_went_online, .destroy = CNV_destroy_cleanup},
};

int CNV_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(CNV_Type, index, method, a, requester);
}
