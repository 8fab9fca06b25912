// The MMXU logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/mxu.h"

namespace {

// Presents the 26-input node to the module framework as one constant record. The hooks clear its
// outputs and deadbands on going online, and run the full cleanup on destruction.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({{MXU_NUM_INPUTS, {InputClass::Numeric}}});
// Names are attribute places, not array indexes: 11, 15 and 16 are skipped because the neutral and
// net attributes have no input. Input 11 is therefore named 12, and input 14 is named 17. The list
// must stay equal to kPlaces in mxuobj.cpp.
constexpr std::array<uint16_t, MXU_NUM_INPUTS> kInputNames = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13,
                                                              14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
// Sized by input, not by attribute, so the skipped names have no entry here.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, MXU_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  return u;
}();

void went_online(uint16_t i) {
  MXUOBJ_resetOutputRegisters(i);
  MXUOBJ_resetDeadbands(i);
}
void destroyed(uint16_t i) { MXUOBJ_destroyCleanup(i); }
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

constinit const ModuleType MXU_Type{
    .registers = &MXU_registers,
    .manager = MXU_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MXU),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = MXU_map,
    .sequencer = {.row = 70,
                  .dependencies = MXU_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MXUOBJ_operate,
                  .costs = MODHELP_one_second_cost(1800)},
    .factory = MODHELP_INIT(87, MXUOBJ_factoryInit),
    .powerup = MODHELP_INIT(76, MXUOBJ_powerUpInit),
};
MODHELP_REGISTER(MXU_Type);

int MXU_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(MXU_Type, index, method, a, requester);
}
