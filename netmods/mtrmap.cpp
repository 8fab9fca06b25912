// The MMTR logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/mtr.h"

namespace {

// Connects the seven-input node to the module framework with one constant record. It has no
// deadbands, so going online clears just the outputs, while destruction also clears the remembered
// stack state.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({{MTR_NUM_INPUTS, {InputClass::Numeric}}});
// The names run without gaps, so an input's name equals its index in the input and output arrays.
constexpr std::array<uint16_t, MTR_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6};
// Filled at compile time with one shared pointer, so that the constant record can refer to it.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, MTR_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

void went_online(uint16_t i) { MTROBJ_resetOutputRegisters(i); }
void destroyed(uint16_t i) { MTROBJ_destroyCleanup(i); }
// The instance and the requester are dropped here; the shared handler gets just the method number,
// its value and a false flag.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

constinit const ModuleType MTR_Type{
    .registers = &MTR_registers,
    .manager = MTR_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MTR),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = MTR_map,
    .sequencer = {.row = 71,
                  .dependencies = MTR_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MTROBJ_operate,
                  .costs = MODHELP_one_second_cost(140)},
    .factory = MODHELP_INIT(88, MTROBJ_factoryInit),
    .powerup = MODHELP_INIT(77, MTROBJ_powerUpInit),
};
MODHELP_REGISTER(MTR_Type);

int MTR_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MTR_Type, index, method, a, requester);
}
