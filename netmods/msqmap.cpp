// The MMSQ logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/msq.h"

namespace {

// Describes the node to the module framework as one constant record: input tables, hooks,
// sequencer row and two start-up routines. Going online clears the outputs and deadbands, and
// destruction also clears the remembered stack state. Method calls go to the handler shared with
// the other IEC 61850 nodes.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({{MSQ_NUM_INPUTS, {InputClass::Numeric}}});
constexpr std::array<uint16_t, MSQ_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The table is filled at compile time, so the constant record below can refer to it. All twelve
// entries hold the same pointer.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, MSQ_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

void went_online(uint16_t i) {
  MSQOBJ_resetOutputRegisters(i);
  MSQOBJ_resetDeadbands(i);
}
void destroyed(uint16_t i) { MSQOBJ_destroyCleanup(i); }
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

constinit const ModuleType MSQ_Type{
    .registers = &MSQ_registers,
    .manager = MSQ_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MSQ),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = MSQ_map,
    .sequencer = {.row = 73,
                  .dependencies = MSQ_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MSQOBJ_operate,
                  .costs = MODHELP_one_second_cost(190)},
    .factory = MODHELP_INIT(90, MSQOBJ_factoryInit),
    .powerup = MODHELP_INIT(79, MSQOBJ_powerUpInit),
};
// MSQ_map passes this same record to the framework, so both routes see one description.
MODHELP_REGISTER(MSQ_Type);

int MSQ_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MSQ_Type, index, method, a, requester);
}
