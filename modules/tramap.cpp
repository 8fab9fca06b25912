// The Transient module's type description, checks and method handler.
#include "framework/shared_constants.h"
#include "measure/calc_JZ.h"
#include "modules/tra.h"

namespace {

// The typical table without 1020 to 1022.
constexpr auto TRA_MethodSecurity = MODHELP_security<SECF_NO_SETUP_COUNT_WRITE>();

// V1 to V3 (the voltage channel objects, fixed), Nominal (numeric or bounded
// numeric), Enable (boolean).
constexpr InputClassTable TRA_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}, false},              // V1
    {1, {InputClass::ChannelReference}, false},              // V2
    {1, {InputClass::ChannelReference}, false},              // V3
    {1, {InputClass::Numeric, InputClass::BoundedNumeric}},  // Nominal
    {1, {InputClass::Boolean}},                              // Enable
});
constexpr std::array<uint16_t, TRA_NUM_INPUTS> TRA_InputNames = {0, 1, 2, 3, 4};
// TRA_Operate reads the values of Nominal and Enable without testing their handles, so both get a
// fallback cell here: zero, which the step treats as no nominal, and on. V1 to V3 have none
// because TRA_set_channel_links gives them fixed handles.
constexpr std::array<const AnyData*, TRA_NUM_INPUTS> TRA_Unlinked = {nullptr, nullptr, nullptr, NV_always_zero_ptr,
                                                                     BV_always_on_ptr};

// 1001: V1 to V3 keep their channel objects.
int TRA_method(uint16_t i, uint16_t method, AnyData* a, uint16_t) {
  return MODHELP_keep_fixed_links(TRA_Type, i, method, a, TRA_V1, TRA_NUM_PHASES);
}

int create_values(uint16_t i, AnyData*) {
  TRA_set_channel_links(i);
  MODHELP_link(TRA_Type, i, TRA_NOMINAL, TRA_NOMINAL_AT_CREATION);
  return 1;
}

// Destroying an instance writes the same three channel handles as creating one, so the fixed links
// also hold while the instance does not exist.
void destroy_cleanup(uint16_t i) { TRA_set_channel_links(i); }

// Starts the instance from a clean state: every phase goes back to hold-off and the detection flag
// to 2, so TRA_Operate does no detection work until a flag of 1 arrives.
void went_online(uint16_t i) {
  TRA_initializeInternalVariables(i);
  TRA_Set_Outputs_to_NotAvailable(i);
}

// Returns null to accept. Only Nominal is checked, since the channels are fixed and Enable falls
// back to on.
const char* online_check(uint16_t i) {
  if (TRA_Input[i][TRA_NOMINAL].handle == 0) return "Transient Module setup error: Nominal input must be linked";
  return nullptr;
}

}  // namespace

constinit const ModuleType TRA_Type{
    .registers = &TRA_registers,
    .manager = TRA_MANAGER_HANDLE,
    .security = TRA_MethodSecurity,
    .input_classes = TRA_InputClasses,
    .input_names = TRA_InputNames,
    .unlinked = TRA_Unlinked,
    MODHELP_STATE(TRA),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .create_values = create_values,
              .destroy = destroy_cleanup,
              .method = TRA_method},
    .sequencer = {.row = 40,
                  .dependencies = 5,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .step = TRA_Operate,
                  .costs = MODHELP_costs(SQR_COST_UNSUPPORTED, 25200)},
    .factory = MODHELP_INIT(58, TRA_Factory_Init),
    .powerup = MODHELP_INIT(45, TRA_PowerUp_Init),
};
MODHELP_REGISTER(TRA_Type);

// The measuring side delivers the voltage scale through this callback; TRA_Operate later uses it
// to turn Nominal into A/D counts.
constinit const CalcTransientScale TRA_CalcScale{TRA_copy_voltage_channel_info};
PROVIDE(CALC_TransientScale, TRA_CalcScale);
