// The Counter module's description and method handler.
#include <cmath>

#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/cnt.h"

namespace {

// Ties the Counter to the framework: one type object carries the input classes, the values for
// unlinked inputs, the checks made before an instance goes online and the hooks for going online
// and destruction. The checks read the setups the way CNT_Operate does and keep its arithmetic
// valid: a range that is not zero and a count that moves towards RollValue. Going online then sets
// both the running count and the output to Preset.
constexpr auto kSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Pulse}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 3> kInputNames = {0, 1, 2};
constexpr std::array<const AnyData*, CNT_INPUTS> kUnlinked = {DT_never_a_pulse_ptr, BV_always_on_ptr,
                                                              DT_never_a_pulse_ptr};

float value_of(const AnyData& cell) { return AnyData_CastTo_Float(&cell); }

// The running count := Preset.
void reinitialize(uint16_t i) { CNT_internal_count[i] = value_of(CNT_Preset[i]); }

// The setup checks of going online, in order.
const char* validate_setup(uint16_t i) {
  const float mult = value_of(CNT_Mult[i]);
  const float preset = value_of(CNT_Preset[i]);
  const float roll = value_of(CNT_RollValue[i]);
  if (CNT_Input[i][CNT_IN_COUNT].handle == 0) return "Counter setup error:Count Input Must Be Linked";
  if (mult == 0.0f) return "Counter setup error: Multiplier equals 0";
  // Without a rollover there is no range to keep to, so the remaining checks do not apply.
  if (roll == 0.0f) return nullptr;
  if (preset == roll) return "Counter setup error: Preset equals RollValue";
  // One pulse has to be worth less than the range: with Preset 0 and RollValue 100 a Multiplier of
  // 99 passes and 100 is refused.
  if (std::fabs(mult) >= std::fabs(preset - roll)) return "Counter setup error: Multiplier >= Preset-RollValue range";
  const bool down = AnyData_CastTo_UINT16(&CNT_UpDown[i]) == CNT_MODE_DOWN;
  // A negative Multiplier turns the mode round: -5 with Down raises the count, so RollValue has to
  // lie above Preset.
  const bool counts_up = (mult > 0.0f) != down;
  if ((!counts_up && roll > preset) || (counts_up && roll < preset))
    return "Counter setup error: Counts **away** from RollValue";
  return nullptr;
}

// 1031 true, once the sequencer took the module: the count starts at Preset
// and the pulses from before are not counted.
void went_online(uint16_t i) {
  reinitialize(i);
  AnyData_Set_Float(&CNT_Count[i], value_of(CNT_Preset[i]));
  TimeGet(&CNT_UpdateTime[i]);
  MODHELP_forget_pulses(CNT_Input[i][CNT_IN_COUNT]);
  MODHELP_forget_pulses(CNT_Input[i][CNT_IN_RESET]);
}

void destroy_cleanup(uint16_t i) { reinitialize(i); }

}  // namespace

constinit const ModuleType CNT_Type{
    .registers = &CNT_registers,
    .manager = CNT_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(CNT),
    .hooks = {.online_check = validate_setup, .went_online = went_online, .destroy = destroy_cleanup},
    .sequencer = {.row = 23,
                  .dependencies = 3,
                  .speed_source = 0,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = CNT_Operate,
                  .costs = MODHELP_one_second_cost(40)},
    .factory = MODHELP_INIT(30, CNT_Factory_Init),
    .powerup = MODHELP_INIT(22, CNT_PowerUp_Init)};
MODHELP_REGISTER(CNT_Type);
