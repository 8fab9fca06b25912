// The GGIO Cust DI logical node's description and method handler.
#include "framework/shared_constants.h"
#include "netmods/gcd.h"

namespace {

constexpr InputClassTable kInputClasses = MODHELP_input_classes({{GCD_NUM_INPUTS, {InputClass::Boolean}}});
constexpr std::array<uint16_t, GCD_NUM_INPUTS> kInputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// One shared off value stands behind all 16 entries. The array is filled at compile time because
// GCD_Type, a constinit object, takes it.
constexpr auto kUnlinked = [] {
  std::array<const AnyData*, GCD_NUM_INPUTS> u{};
  u.fill(BV_always_off_ptr);
  return u;
}();

// Outputs become not available until a step writes them; the remembered stack state is left as it
// was, whereas destroyed clears it too.
void went_online(uint16_t i) { GCDOBJ_resetOutputRegisters(i); }
void destroyed(uint16_t i) { GCDOBJ_destroyCleanup(i); }
// The node has no setups, so false makes IEC61850_nodeMethod answer a request for setup handles
// and method 30029 with an exception instead of passing them on.
int method(uint16_t, uint16_t m, AnyData* a, uint16_t) { return IEC61850_nodeMethod(m, a, false); }

}  // namespace

// constinit rejects a build in which this table would need run-time initialisation, so its
// contents are in place before dynamic initialisers run.
constinit const ModuleType GCD_Type{
    .registers = &GCD_registers,
    .manager = GCD_MANAGER_HANDLE,
    .security = IEC61850_NodeSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(GCD),
    .hooks = {.went_online = went_online, .destroy = destroyed, .method = method},
    .map = GCD_map,
    .sequencer = {.row = 75,
                  .dependencies = GCD_NUM_INPUTS,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = GCDOBJ_operate,
                  .costs = MODHELP_one_second_cost(300)},
    .factory = MODHELP_INIT(92, GCDOBJ_factoryInit),
    .powerup = MODHELP_INIT(81, GCDOBJ_powerUpInit),
};
MODHELP_REGISTER(GCD_Type);

int GCD_map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  return MODHELP_map(GCD_Type, index, method, a, requester);
}
