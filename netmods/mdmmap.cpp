// The Modbus Master Device module's description and method side.
#include "framework/nvreg.h"
#include "framework/shared_constants.h"
#include "netmods/mdm.h"

namespace {

// Describes the Modbus Master Device module to the framework: what to call when an instance is
// created, goes online or offline, is asked for a method or is stepped. One constant descriptor
// holds these links and is registered here, while most of the work is done by the MDM_ functions
// it points to. A separate table marks the value outputs for clients.
constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, MDM_NUM_INPUTS> MDM_InputNames = {0, 1};  // "Enable", "ReadNow"
// An unlinked Enable reads as always on and an unlinked ReadNow as never pulsing, so MDM_Operate
// can cast the Enable value without a null test.
constexpr std::array<const AnyData*, MDM_NUM_INPUTS> kUnlinked = {BV_always_on_ptr, DT_never_a_pulse_ptr};

// With both inputs unlinked there is no source to take a rate from, so the module asks for one
// second.
uint8_t online_rate(uint16_t i) {
  return MODHELP_any_linked(MDM_Type, i, 0, MDM_NUM_INPUTS) ? 0 : SQR_SPEED_ONE_SECOND;
}

void went_offline(uint16_t i) {
  // The request is withdrawn here because an offline instance is no longer served by its step.
  MDM_remove_request(i);
  MDM_set_outputs_not_available(i);
}

int create_values(uint16_t i, AnyData*) {
  MDM_create_values(i);
  return 1;
}
void destroy(uint16_t i) {
  AnyData_Set_Delta(&MDM_SuccessfulRead[i], 0);
  AnyData_Set_Delta(&MDM_UnsuccessfulRead[i], 0);
  MDM_Request[i] = MMRequestState{};
}

int method(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) {
  if (m == MMREQ_COMM_STATUS_METHOD) return MMREQ_reply_status(a, MDM_Status[i]);
  // For this method the requester is the handle of the register whose label is wanted.
  if (m == VYN_INT_DEFAULT_LABEL) return MDM_default_label(i, requester, a);
  return MODHELP_PASS;
}

// Declared early because MDM_Type points to it, while its body needs kSide, which points back to
// MDM_Type.
int mdm_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester);

}  // namespace

constinit const ModuleType MDM_Type{
    .registers = &MDM_registers,
    .manager = MDM_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = MDM_InputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MDM),
    .hooks = {.online_check = MDM_online_check,
              .online_rate = online_rate,
              .went_online = MDM_start,
              .online_refused = MDM_set_outputs_not_available,
              .went_offline = went_offline,
              .create_values = create_values,
              .destroy = destroy,
              .method = method},
    .map = mdm_map,
    .sequencer = {.row = 68,
                  .dependencies = 2,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MDM_Operate,
                  .costs = MODHELP_one_second_cost(500)},
    .factory = MODHELP_INIT(81, MDM_Factory_Init),
    .powerup = MODHELP_INIT(67, MDM_PowerUp_Init),
};
MODHELP_REGISTER(MDM_Type);

namespace {

constexpr MMModuleSide kSide{&MDM_Type, MDM_remove_request, false};
int mdm_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) { return MMREQ_map(kSide, i, m, a, requester); }

}  // namespace

// The 32 value outputs of each instance take their value type from the map
// entry: clients write their values, never their labels.
namespace {
constexpr NvClientOutputs kValueOutputs{.is_one = MDM_is_register_a_dynamic_output_value_nvregister, .no_label = true};
}  // namespace
PROVIDE(NV_ClientOutputs, kValueOutputs);
