// The One-Shot Timer module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/ost.h"

namespace {

// Describes the one-shot type to the module framework and supplies the hooks run when an instance
// is created, linked, brought online or destroyed. The hooks share OST_Internal, OST_StateOut and
// OST_Timers with the step and the expiry routine. Between them they drop stale Start pulses and
// end a running one-shot without a Trigger pulse.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 2> kInputNames = {0, 1};
// In input order: an unlinked Enable reads as on, while an unlinked Start never pulses and so
// never starts a one-shot.
constexpr std::array<const AnyData*, OST_INPUTS> kUnlinked = {BV_always_on_ptr, DT_never_a_pulse_ptr};

// Pulses the newly linked source had already counted are taken as seen; otherwise linking alone
// could start a one-shot.
void after_link(uint16_t i) {
  OST_Internal[i] = 0;
  MODHELP_forget_pulses(OST_Input[i][OST_IN_START]);
}

// Gives State a definite off value at creation, before any step has run.
int create_values(uint16_t i, AnyData*) {
  AnyData_Set_Boolean(&OST_StateOut[i], 0);
  return 1;
}

// The timer is written with 0 to stop it, so that a pending expiry does not pulse Trigger on a
// destroyed instance.
void destroy_cleanup(uint16_t i) {
  cjtmwrite(&OST_Timers[i], 0);
  OST_Internal[i] = 0;
}

// Start pulses from the offline time are discarded, and the timer is stopped before State goes
// off, so no later expiry adds a Trigger pulse.
void went_online(uint16_t i) {
  MODHELP_forget_pulses(OST_Input[i][OST_IN_START]);
  OST_Internal[i] = 0;
  cjtmwrite(&OST_Timers[i], 0);
  AnyData_Set_Boolean(&OST_StateOut[i], 0);
}

}  // namespace

constinit const ModuleType OST_Type{.registers = &OST_registers,
                                    .manager = OST_MANAGER_HANDLE,
                                    .security = kSecurity,
                                    .input_classes = kInputClasses,
                                    .input_names = kInputNames,
                                    .unlinked = kUnlinked,
                                    MODHELP_STATE(OST),
                                    .hooks = {.went_online = went_online,
                                              .after_link = after_link,
                                              .create_values = create_values,
                                              .destroy = destroy_cleanup},
                                    .sequencer = {.row = 35,
                                                  .dependencies = 2,
                                                  .speed_source = 1,
                                                  .forced_speed = SQR_FORCED_BASIC,
                                                  .step = OST_Operate,
                                                  .costs = MODHELP_costs(15, 1900)},
                                    .factory = MODHELP_INIT(31, OST_Factory_Init),
                                    .powerup = MODHELP_INIT(27, OST_PowerUp_Init)};
MODHELP_REGISTER(OST_Type);
