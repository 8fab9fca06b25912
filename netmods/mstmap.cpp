// The MSTA logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/mst.h"

namespace {

// Ties the nine-input node to the module framework through one constant record of tables, hooks,
// step and start-up routines. The hooks forward to the reset and cleanup functions, and method
// calls go to the handler shared with the other IEC 61850 nodes.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({{MST_NUM_INPUTS, {InputClass::Numeric}}});
constexpr std::array<uint16_t, MST_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// The fill runs at compile time and gives each input the same pointer for when it has no link.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, MST_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

// Outputs and deadbands are cleared together, so values held against the old deadbands do not
// outlive them.
void went_online(uint16_t i) {
  MSTOBJ_resetOutputRegisters(i);
  MSTOBJ_resetDeadbands(i);
}
void destroyed(uint16_t i) { MSTOBJ_destroyCleanup(i); }
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

constinit const ModuleType MST_Type{
    .registers = &MST_registers,
    .manager = MST_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MST),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = MST_map,
    .sequencer = {.row = 72,
                  .dependencies = MST_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MSTOBJ_operate,
                  .costs = MODHELP_one_second_cost(550)},
    .factory = MODHELP_INIT(89, MSTOBJ_factoryInit),
    .powerup = MODHELP_INIT(78, MSTOBJ_powerUpInit),
};
MODHELP_REGISTER(MST_Type);

// Adds only the type record to the call; the result is the framework's own.
int MST_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MST_Type, index, method, a, requester);
}
