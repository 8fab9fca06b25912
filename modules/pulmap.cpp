// The Pulser module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/pul.h"

namespace {

// Ties the Pulser to the module framework: the input it takes, what that input falls back to, and
// the functions run at initialisation, on each step and on changes of state. Going online,
// relinking and destroying all lead to PUL_restart, so the next PUL_operate latches the setups
// afresh and drops pulses still pending. The table holds no working data; that lives in the arrays
// the hooks index by instance.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 1> kInputNames = {0};
// The value the Source input falls back to while it has no link.
constexpr std::array<const AnyData*, 1> kUnlinked = {DT_never_a_pulse_ptr};

// Handle 0 means that no Source is linked: such an instance answers 1, a linked one 0.
uint8_t online_rate(uint16_t i) { return PUL_Input[i][0].handle != 0 ? 0 : 1; }

}  // namespace

constinit const ModuleType PUL_Type{.registers = &PUL_registers,
                                    .manager = PUL_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(PUL),
                                    .hooks = {.online_rate = online_rate,
                                              .went_online = PUL_restart,
                                              .after_link = PUL_restart,
                                              .destroy = PUL_restart},
                                    .sequencer = {.row = 38,
                                                  .dependencies = 1,
                                                  .speed_source = 0,
                                                  .forced_speed = SQR_SPEED_ONE_SECOND,
                                                  .step = PUL_operate,
                                                  .costs = MODHELP_costs(25, 3200)},
                                    .factory = MODHELP_INIT(26, PUL_factoryInit),
                                    .powerup = MODHELP_INIT(24, PUL_powerUpInit)};
MODHELP_REGISTER(PUL_Type);
