// The GGIO Onb logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/gio.h"

namespace {

constexpr InputClassTable kInputClasses = MODHELP_input_classes({{GIO_NUM_INPUTS, {InputClass::Boolean}}});
// The register list holds seven output status names but the node has five controls, so names 5 and
// 6 are passed over and the inputs of Ind1 to Ind3 take 7 to 9.
constexpr std::array<uint16_t, GIO_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 7, 8, 9};
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, GIO_NUM_INPUTS> u{};
  u.fill(BV_always_off_ptr);
  return u;
}();

// A node run by controls alone (a control in mode 1, no input linked) runs
// once a second; any other builds its sequence from its inputs.
uint8_t online_rate(uint16_t i) {
  // Both tests are needed: without a control in mode 1 the result is 0 even when nothing is
  // linked, and a single link among the eight inputs also gives 0.
  return IEC61850_anyControlMode(GIO_ControlMode) && !MODHELP_any_linked(GIO_Type, i, 0, GIO_NUM_INPUTS)
             ? SQR_SPEED_ONE_SECOND
             : 0;
}
// Old values are dropped here, so the outputs stay not available until a step runs with the stack
// running.
void went_online(uint16_t i) { GIOOBJ_resetOutputRegisters(i); }
void destroyed(uint16_t i) { GIOOBJ_destroyCleanup(i); }
// Setups exist here (the five control modes), so reading the setup handles and method 30029 are
// passed on rather than refused.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, true); }

}  // namespace

constinit const ModuleType GIO_Type{
    .registers = &GIO_registers,
    .manager = GIO_MANAGER_HANDLE,
    .security = IEC61850_ControlNodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(GIO),
    .hooks = {.online_rate = online_rate, .went_online = went_online, .destroy = destroyed, .method = method},
    .map = GIO_map,
    .sequencer = {.row = 76,
                  .dependencies = GIO_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = GIOOBJ_operate,
                  .costs = MODHELP_one_second_cost(340)},
    .factory = MODHELP_INIT(93, GIOOBJ_factoryInit),
    .powerup = MODHELP_INIT(82, GIOOBJ_powerUpInit),
};
MODHELP_REGISTER(GIO_Type);

int GIO_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(GIO_Type, index, method, a, requester);
}
