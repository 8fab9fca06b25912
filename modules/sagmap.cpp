// The Sag/Swell module's description and method handler.
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "modules/sag.h"

namespace {

constexpr uint16_t kMethod1021 = 1021;  // not offered: "Not implemented"
constexpr auto SAG_MethodSecurity = MODHELP_security<SECF_WITH_134>();

// The runs cover the inputs in SagInput order and add up to 6 + 1 + 1 + 1 = 9, which is
// SAG_NUM_INPUTS.
constexpr InputClassTable SAG_InputClasses = MODHELP_input_classes({
    {6, {InputClass::Numeric}},                              // V1 .. V3 Delta: numeric
    {1, {InputClass::Enumerated}},                           // VoltsMode: enumerated
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Nominal: numeric or bounded numeric
    {1, {InputClass::Boolean}},                              // Enable: boolean
});
constexpr std::array<uint16_t, SAG_NUM_INPUTS> SAG_InputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Fallback values in SagInput order. Enable falls back to on because the step reads its value
// without testing the handle, so a zero there would keep an unlinked module disabled.
constexpr std::array<const AnyData*, SAG_NUM_INPUTS> SAG_Unlinked = {
    &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_NV_always_zero,
    &_NV_always_zero, &_NV_always_zero, &_NV_always_zero, &_BV_always_on,
};

bool linked(SagInput input) { return SAG_Input[0][input].handle != 0; }

uint32_t setup_value(const AnyData& cell) { return AnyData_CastTo_UINT32(&cell); }

int sag_method(uint16_t, uint16_t method, AnyData* a, uint16_t) {
  if (method != kMethod1021) return MODHELP_PASS;
  AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
  return 0;
}

// Preset links for the phases and VoltsMode. A handle that yields no value pointer leaves its
// input as it was. Nominal and Enable get no link here, so Nominal comes from the "Nom Volts"
// setup.
int create_values(uint16_t, AnyData*) {
  struct Link {
    SagInput input;
    uint16_t handle;
  };
  constexpr Link links[] = {{SAG_IN_V1, 0x5828},        {SAG_IN_V2, 0x5829},       {SAG_IN_V3, 0x582A},
                            {SAG_IN_V1_DELTA, 0x582C},  {SAG_IN_V2_DELTA, 0x582D}, {SAG_IN_V3_DELTA, 0x582E},
                            {SAG_IN_VOLTS_MODE, 0x7800}};
  for (const Link& l : links) {
    if (const AnyData* value = ERR_value_pointer(l.handle)) SAG_Input[0][l.input] = ModuleInput{l.handle, 0, value};
  }
  return 1;
}

// A disturbance still on is closed before SAG_Pre_Process, which makes DistState not available and
// so would hide that there was one to report.
void went_online(uint16_t i) {
  if (MODHELP_is_available(&SAG_DistState) && AnyData_CastTo_Boolean(&SAG_DistState) != 0) {
    MODHELP_not_available(&SAG_DistState);
    if (const uint32_t priority = AnyData_CastTo_UINT32(&SAG_EvPriority); priority != 0) {
      // The flag is cleared on a copy, so the register itself stays not available.
      AnyData effect = SAG_DistState;
      effect.flag = 0;
      EVR_writeEventWithCurrentTime(static_cast<uint8_t>(priority), 2, SAG_MODULE_HANDLE, &AnyStr_SetupChanged,
                                    SAG_DIST_STATE_HANDLE, &effect);
    }
  }
  SAG_Pre_Process(i);
}

// Gives the text of the first rule broken, or nullptr when the setup may go online.
const char* online_check(uint16_t) {
  if (linked(SAG_IN_VOLTS_MODE) && SAG_Input[0][SAG_IN_VOLTS_MODE].handle != 0x7800)
    return "Sag/Swell setup error: VoltsMode input restricted to POW1 VoltsMode";
  if (linked(SAG_IN_VOLTS_MODE) && !MODHELP_any_linked(SAG_Type, 0, SAG_IN_V1, 6))
    return "Sag/Swell setup error: at least one Voltage input must be linked";
  // Without VoltsMode select_phases picks V1 to V3 whatever else is linked, so a Delta link alone
  // would leave nothing to watch.
  if (!linked(SAG_IN_VOLTS_MODE) && !MODHELP_any_linked(SAG_Type, 0, SAG_IN_V1, 3))
    return "Sag/Swell setup error: at least one of V1-V3 inputs must be linked";
  // Both hysteresis rules keep 100% inside the narrowed band, so a phase back at nominal can end
  // its disturbance. With Sag Lim 88 a hysteresis of 12 passes (100) and 13 fails (101); with
  // Swell Lim 106, 6 passes and 7 fails.
  const uint32_t hysteresis = setup_value(SAG_Hysteresis);
  if (hysteresis + setup_value(SAG_SagLim) > 100)
    return "Sag/Swell setup error: hysteresis cannot be greater than the                      difference between "
           "100% and the Sag/Swell Limit";
  if (hysteresis + 100 > setup_value(SAG_SwellLim))
    return "Sag/Swell setup error: hysteresis cannot be greater than the                      difference between "
           "the Swell Limit and 100%";
  return nullptr;
}

}  // namespace

constinit const ModuleType SAG_Type{
    .registers = &SAG_registers,
    .manager = SAG_MANAGER_HANDLE,
    .security = SAG_MethodSecurity,
    .input_classes = SAG_InputClasses,
    .input_names = SAG_InputNames,
    .unlinked = SAG_Unlinked,
    MODHELP_STATE(SAG),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .create_values = create_values,
              .method = sag_method},
    .sequencer = {.row = 30,
                  .dependencies = 6,
                  .speed_source = SQR_SOURCE_SLOWEST_ACTIVE,
                  .step = SAG_Operate,
                  .costs = MODHELP_costs(175, 22000)},
    .factory = MODHELP_INIT(43, SAG_Factory_Init),
    .powerup = MODHELP_INIT(30, SAG_PowerUp_Init),
};
MODHELP_REGISTER(SAG_Type);
