// The Disturbance Analyzer module's type description, checks and method
// handler.
#include "framework/shared_constants.h"
#include "host/time_ravo.h"
#include "modules/dan.h"

namespace {

// Describes the Disturbance Analyzer to the framework and guards its way online. The check demands
// a source, a Nominal and a pair of levels on the same side of 100 percent, and
// DAN_startup_initialization then derives the dip or swell direction from that pair. The step
// relies on this direction, so the initialisation runs each time an instance goes online.
constexpr auto DAN_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (three links), Nominal (numeric or bounded numeric), Enable
// (boolean), Reset (pulse).
constexpr InputClassTable DAN_InputClasses = MODHELP_input_classes({
    {3, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Source 1 to 3
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Nominal
    {1, {InputClass::Boolean}},                              // Enable
    {1, {InputClass::Pulse}},                                // Reset
});
// Four names cover six links, since the three sources share the first name.
constexpr std::array<uint16_t, 4> DAN_InputNames = {0, 1, 2, 3};
constexpr std::array<const AnyData*, DAN_NUM_INPUTS> DAN_Unlinked = {NV_always_zero_ptr, NV_always_zero_ptr,
                                                                     NV_always_zero_ptr, NV_always_zero_ptr,
                                                                     BV_always_on_ptr,   DT_never_a_pulse_ptr};

void went_online(uint16_t i) {
  TimeStamp now{};
  TimeGet(&now);
  DAN_startup_initialization(i, now);
  // Reset pulses from the time offline would otherwise restart the phases on the first pass.
  MODHELP_forget_pulses(DAN_Input[i][DAN_RESET]);
}

const char* online_check(uint16_t i) {
  // One linked source of the three is enough; the step passes over the unlinked ones.
  if (!MODHELP_any_linked(DAN_Type, i, DAN_SOURCE, DAN_NUM_PHASES))
    return "DAN Setup Error: At Least One Source Input Must Be Linked";
  if (DAN_Input[i][DAN_NOMINAL].handle == 0) return "DAN Setup Error: Nominal Input Must Be Linked";
  const uint32_t pickup = AnyData_CastTo_UINT32(&DAN_Pickup[i]);
  const uint32_t dropout = AnyData_CastTo_UINT32(&DAN_Dropout[i]);
  if (pickup == 100) return "DAN Setup Error: Pickup cannot be set to 100";
  if (dropout == 100) return "DAN Setup Error: Dropout cannot be set to 100";
  // Pickup 88 with Dropout 92 is a dip setup, 110 with 105 a swell setup. 90 with 110 straddles
  // 100 and fails both tests, as do equal levels.
  const bool dip = dropout <= 99 && pickup < dropout;
  const bool swell = dropout > 100 && dropout < pickup;
  if (!dip && !swell) return "DAN Setup Error: Dropout must be between Pickup and 100";
  return nullptr;
}

}  // namespace

constinit const ModuleType DAN_Type{
    .registers = &DAN_registers,
    .manager = DAN_MANAGER_HANDLE,
    .security = DAN_MethodSecurity,
    .input_classes = DAN_InputClasses,
    .input_names = DAN_InputNames,
    .unlinked = DAN_Unlinked,
    MODHELP_STATE(DAN),
    .hooks = {.online_check = online_check, .went_online = went_online},
    .sequencer = {.row = 59,
                  .dependencies = 6,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = DAN_Operate,
                  .costs = MODHELP_costs(70, 8800)},
    .factory = MODHELP_INIT(70, DAN_Factory_Init),
    .powerup = MODHELP_INIT(55, DAN_PowerUp_Init),
};
MODHELP_REGISTER(DAN_Type);
