// The Harmonics Measurement module's type description, checks and method
// handler.
#include "framework/shared_constants.h"
#include "modules/hme.h"

namespace {

// Describes the module to the framework: what its inputs accept, when a setup may go online, what
// is cleared then and how the step is scheduled. HME_Type joins these tables with the module's
// registers and state; online_check judges an instance's links and setups, went_online gives it a
// fresh start, and HME_Operate is the step.
constexpr auto HME_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Source (a channel reference, handle only), Max Demand (numeric),
// Evaluate (pulse).
constexpr InputClassTable HME_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},
    {1, {InputClass::Numeric}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, HME_NUM_INPUTS> HME_InputNames = {0, 1, 2};
// Source needs no default because online_check refuses an unlinked one. hme_output tests the Max
// Demand handle first, so this zero is not taken as a denominator.
constexpr std::array<const AnyData*, HME_NUM_INPUTS> HME_Unlinked = {nullptr, NV_always_zero_ptr, DT_never_a_pulse_ptr};

// A fresh block forgets the last update time and any partial interval; earlier pulses are dropped
// so that they cannot end the first interval.
void went_online(uint16_t i) {
  HME_initInternalControlBlock(i);
  HME_initialize_output_registers(i);
  MODHELP_forget_pulses(HME_Input[i][HME_EVALUATE]);
}

const char* online_check(uint16_t i) {
  const uint16_t source = HME_Input[i][HME_SOURCE].handle;
  if (source == 0) return "The Source input must be linked.";
  if (source < 0x0F00 || source > 0x0F05) return "This input channel is not supported.";
  const uint16_t method = AnyData_CastTo_UINT16(&HME_AggregationMethod[i]);
  // These two methods pass aggregates through, and HME_Operate does not read Evaluate in them.
  if (HME_Input[i][HME_EVALUATE].handle != 0 && (method == HME_MODE_150180 || method == HME_MODE_TEN_MIN))
    return "Evaluate input cannot be linked in selected aggregate mode.";
  return nullptr;
}

}  // namespace

constinit const ModuleType HME_Type{
    .registers = &HME_registers,
    .manager = HME_MANAGER_HANDLE,
    .security = HME_MethodSecurity,
    .input_classes = HME_InputClasses,
    .input_names = HME_InputNames,
    .unlinked = HME_Unlinked,
    MODHELP_STATE(HME),
    .hooks = {.online_check = online_check, .went_online = went_online},
    .sequencer = {.row = 60,
                  .dependencies = 3,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = HME_Operate,
                  .costs = MODHELP_one_second_cost(900)},
    .factory = MODHELP_INIT(71, HME_Factory_Init),
    .powerup = MODHELP_INIT(58, HME_PowerUp_Init),
};
MODHELP_REGISTER(HME_Type);
