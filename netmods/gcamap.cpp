// The GGIO Cust AI logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/gca.h"

namespace {

// Ties the node to the module framework: one constant descriptor gathers its registers, input
// rules, life-cycle hooks and scheduling, and is then registered. Requests enter through GCA_map,
// which passes them with this descriptor to the shared handler, while the sequencer entry names
// GCAOBJ_operate as the periodic step.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({{GCA_NUM_INPUTS, {InputClass::Numeric}}});
constexpr std::array<uint16_t, GCA_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Gives every input slot the shared zero value as its unlinked source, so no slot holds a null
// pointer.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, GCA_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

// Unlike destroyed, this leaves gcaobj_previousStackState as it was.
void went_online(uint16_t i) {
  GCAOBJ_resetOutputRegisters(i);
  GCAOBJ_resetDeadbands(i);
}
void destroyed(uint16_t i) { GCAOBJ_destroyCleanup(i); }
// Instance and requester are dropped; the shared node code decides by method alone.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

constinit const ModuleType GCA_Type{
    .registers = &GCA_registers,
    .manager = GCA_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(GCA),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = GCA_map,
    .sequencer = {.row = 74,
                  .dependencies = GCA_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = GCAOBJ_operate,
                  .costs = MODHELP_one_second_cost(780)},
    .factory = MODHELP_INIT(91, GCAOBJ_factoryInit),
    .powerup = MODHELP_INIT(80, GCAOBJ_powerUpInit),
};
MODHELP_REGISTER(GCA_Type);

int GCA_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(GCA_Type, index, method, a, requester);
}
