// The Flicker module's type description, checks and method handler.
#include "framework/clk.h"
#include "framework/shared_constants.h"
#include "measure/pow.h"
#include "modules/flk.h"
#include "modules/flk_stat.h"
#include "modules/flksrv.h"

namespace {

constexpr auto FLK_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// V1 to V3 and V1 Delta to V3 Delta (numeric), VoltsMode and NomFreq
// (enumerated): fixed links, not linkable; Enable (boolean), Reset (pulse).
constexpr InputClassTable FLK_InputClasses = MODHELP_input_classes({
    {3, {InputClass::Numeric}, false},     // V1, V2, V3
    {3, {InputClass::Numeric}, false},     // V1 Delta, V2 Delta, V3 Delta
    {1, {InputClass::Enumerated}, false},  // VoltsMode
    {1, {InputClass::Enumerated}, false},  // NomFreq
    {1, {InputClass::Boolean}},            // Enable
    {1, {InputClass::Pulse}},              // Reset
});
constexpr std::array<uint16_t, FLK_NUM_INPUTS> FLK_InputNames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::array<const AnyData*, FLK_NUM_INPUTS> FLK_Unlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr,
    NV_always_zero_ptr, NV_always_zero_ptr, NV_always_zero_ptr, BV_always_on_ptr,   DT_never_a_pulse_ptr};

// 1001: a list that changes a fixed link is refused; the helper takes the
// rest (and refuses a list of the wrong length).
int FLK_method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  return MODHELP_keep_fixed_links(FLK_Type, i, method, a, 0, FLK_NUM_FIXED_INPUTS);
}

void went_online(uint16_t i) {
  // Online before the Clock's first step (the start-up's install): the
  // first step stamps the statistics, as after factory and power-up.
  FLK_STAT_initializeAllFlickerStats(i, MODHELP_is_available(&CLK_LocalTime) ? 0 : 1);
  FLK_initialize_output_registers(i);
  FLKSRV_Set_Enable(1);
  MODHELP_forget_pulses(FLK_Input[i][FLK_RESET]);
  FLK_Last_Volts_Mode[i] = AnyData_CastTo_UINT16(&POW_VoltsMode);
}

void went_offline(uint16_t) { FLKSRV_Set_Enable(0); }

int create_values(uint16_t i, AnyData*) {
  for (std::size_t k = 0; k < FLK_NUM_FIXED_INPUTS; ++k) MODHELP_link(FLK_Type, i, k, FLK_FixedLinks[k]);
  return 1;
}

const char* online_check(uint16_t i) {
  const uint32_t pst = AnyData_CastTo_UINT32(&FLK_PstPeriod[i]);
  const uint32_t plt = AnyData_CastTo_UINT32(&FLK_PltPeriod[i]);
  if (plt < pst) return "The Plt Period cannot be less than the Pst Period";
  if (pst == 0 || plt % pst != 0) return "The Plt Period must be a multiple of the Pst Period";
  return nullptr;
}

}  // namespace

constinit const ModuleType FLK_Type{
    .registers = &FLK_registers,
    .manager = FLK_MANAGER_HANDLE,
    .security = FLK_MethodSecurity,
    .input_classes = FLK_InputClasses,
    .input_names = FLK_InputNames,
    .unlinked = FLK_Unlinked,
    MODHELP_STATE(FLK),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .went_offline = went_offline,
              .create_values = create_values,
              .method = FLK_method},
    .sequencer = {.row = 55,
                  .dependencies = 10,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = FLK_Operate,
                  .costs = MODHELP_one_second_cost(6000)},
    .factory = MODHELP_INIT(65, FLK_Factory_Init),
    .powerup = MODHELP_INIT(52, FLK_PowerUp_Init),
};
MODHELP_REGISTER(FLK_Type);
