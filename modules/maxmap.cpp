// The Maximum and Minimum modules' type descriptions and method handlers.
#include "framework/class_handlers.h"
#include "framework/shared_constants.h"
#include "modules/max.h"

namespace {

constexpr auto MAX_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE | SECF_NO_SETUPS>();

// Source (numeric), Enable (boolean), Reset (pulse).
constexpr std::array<uint16_t, 16> MAX_InputClasses = {3, 1, 1, 1, 1, 25, 1, 1, 1, 1, 21, 1, 1, 1, 1, 26};
constexpr std::array<uint16_t, 3> MAX_InputNames = {0, 1, 2};
constexpr std::array<const AnyData*, MAX_NUM_INPUTS> MAX_Unlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr};

}  // namespace

constinit const ModuleType MAX_Type{
    .registers = &MAX_registers,
    .manager = MAX_MANAGER_HANDLE,
    .security = MAX_MethodSecurity,
    .input_classes = MAX_InputClasses,
    .input_names = MAX_InputNames,
    .unlinked = MAX_Unlinked,
    MODHELP_STATE(MAX),
    .hooks = {.went_online = MAX_went_online},
};

constinit const ModuleType MIN_Type{
    .registers = &MIN_registers,
    .manager = MIN_MANAGER_HANDLE,
    .security = MAX_MethodSecurity,
    .input_classes = MAX_InputClasses,
    .input_names = MAX_InputNames,
    .unlinked = MAX_Unlinked,
    MODHELP_STATE(MIN),
    .hooks = {.went_online = MIN_went_online},
};

int MAX_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MAX_Type, index, method, a, requester);
}
int MAX_Map_block2(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MAX_Type, static_cast<uint16_t>(index + 128), method, a, requester);
}
int MIN_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MIN_Type, index, method, a, requester);
}
