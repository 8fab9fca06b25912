// The GGIO Exp logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/gie.h"

namespace {

constexpr InputClassTable kInputClasses = MODHELP_input_classes({{GIE_NUM_INPUTS, {InputClass::Boolean}}});
// Positions in the register name list: 0 to 7 are the output status names for the control inputs,
// 8 to 15 the digital inputs behind Ind1 to Ind8.
constexpr std::array<uint16_t, GIE_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, GIE_NUM_INPUTS> u{};
  u.fill(BV_always_off_ptr);
  return u;
}();

// A node run by controls alone (a control in mode 1, no input linked) runs
// once a second; any other builds its sequence from its inputs.
uint8_t online_rate(uint16_t i) {
  // All 16 inputs count, those of the status points too. With SPCSO1 in mode 1 and nothing linked
  // the rate is one second; link Ind1's input as well and the result is 0.
  return IEC61850_anyControlMode(GIE_ControlMode) && !MODHELP_any_linked(GIE_Type, i, 0, GIE_NUM_INPUTS)
             ? SQR_SPEED_ONE_SECOND
             : 0;
}
void went_online(uint16_t i) { GIEOBJ_resetOutputRegisters(i); }
// Clears the remembered stack state along with the outputs; the cleanup does not touch the control
// modes.
void destroyed(uint16_t i) { GIEOBJ_destroyCleanup(i); }
// The eight control modes are setups, so true lets the setup handle request and method 30029
// through as MODHELP_PASS.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, true); }

}  // namespace

constinit const ModuleType GIE_Type{
    .registers = &GIE_registers,
    .manager = GIE_MANAGER_HANDLE,
    .security = IEC61850_ControlNodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(GIE),
    .hooks = {.online_rate = online_rate, .went_online = went_online, .destroy = destroyed, .method = method},
    .map = GIE_map,
    .sequencer = {.row = 77,
                  .dependencies = GIE_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = GIEOBJ_operate,
                  .costs = MODHELP_one_second_cost(600)},
    .factory = MODHELP_INIT(94, GIEOBJ_factoryInit),
    .powerup = MODHELP_INIT(83, GIEOBJ_powerUpInit),
};
MODHELP_REGISTER(GIE_Type);

int GIE_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(GIE_Type, index, method, a, requester);
}
