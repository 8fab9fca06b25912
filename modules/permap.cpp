// The Periodic Timer module's description and method handler.
#include "framework/shared_constants.h"
#include "modules/per.h"

namespace {

// Describes the periodic timer type to the framework and chooses how often its step runs. The rate
// depends on the Sync link and the Period, and PER_Operate relies on that choice. Going online and
// being destroyed both restart the period.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 2> kInputNames = {0, 1};
constexpr std::array<const AnyData*, PER_INPUTS> kUnlinked = {BV_always_on_ptr, DT_never_a_pulse_ptr};

void destroy_cleanup(uint16_t i) { PER_reinitialize(i); }

// With Sync linked the input list, else the one-second sequence for a
// whole-second Period and the high-speed sequence for another.
uint8_t online_rate(uint16_t i) {
  if (PER_Input[i][PER_IN_SYNC].handle != 0) return 0;
  // 900 s is 900000, remainder 0, so once a second; 1.5 s is 1500, remainder 500, so high speed.
  // Clock-aligned pulses need the one-second rate, because the step tests only the current second
  // and would pulse again on each further run within it.
  return PER_period_ms(i) % 1000 == 0 ? SQR_SPEED_ONE_SECOND : SQR_SPEED_HIGH;
}

// A full period runs from here for Periods timed from a start, and Sync pulses counted while
// offline do not restart it.
void went_online(uint16_t i) {
  PER_reinitialize(i);
  MODHELP_forget_pulses(PER_Input[i][PER_IN_SYNC]);
}

}  // namespace

constinit const ModuleType PER_Type{
    .registers = &PER_registers,
    .manager = PER_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(PER),
    .hooks = {.online_rate = online_rate, .went_online = went_online, .destroy = destroy_cleanup},
    .sequencer = {.row = 36,
                  .dependencies = 2,
                  .speed_source = 1,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = PER_Operate,
                  .costs = MODHELP_costs(20, 2500)},
    .factory = MODHELP_INIT(20, PER_Factory_Init),
    .powerup = MODHELP_INIT(18, PER_PowerUp_Init)};
MODHELP_REGISTER(PER_Type);
