// The Modbus Master Import module's description and method side.
#include "framework/shared_constants.h"
#include "netmods/mmi.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
// One row for each input, in the order of MMI_INPUT_ENABLE and MMI_INPUT_READ_NOW; the names and
// unlinked cells below follow the same order.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, MMI_NUM_INPUTS> MMI_InputNames = {0, 1};  // "Enable", "ReadNow"
// These stand in for missing links: an unlinked Enable reads as on, and an unlinked ReadNow never
// pulses, which leaves MMI_Operate to poll.
constexpr std::array<const AnyData*, MMI_NUM_INPUTS> kUnlinked = {BV_always_on_ptr, DT_never_a_pulse_ptr};

// With Enable or ReadNow linked the module runs at their speed, else once
// a second.
uint8_t online_rate(uint16_t i) {
  return MODHELP_any_linked(MMI_Type, i, 0, MMI_NUM_INPUTS) ? 0 : SQR_SPEED_ONE_SECOND;
}

void went_offline(uint16_t i) {
  MMI_remove_request(i);
  MMI_set_outputs_not_available(i);
}

void clear_pulses(uint16_t i) {
  AnyData_Set_Delta(&MMI_SuccessfulRead[i], 0);
  AnyData_Set_Delta(&MMI_UnsuccessfulRead[i], 0);
}
int create(uint16_t i, AnyData*) {
  clear_pulses(i);
  return 1;
}
// Resetting the request state keeps a later instance in this slot from inheriting a pending flag
// or an old result.
void destroy(uint16_t i) {
  clear_pulses(i);
  MMI_Request[i] = MMRequestState{};
}

// Answers just the communication status method, from the Status output; other methods get
// MODHELP_PASS.
int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  return m == MMREQ_COMM_STATUS_METHOD ? MMREQ_reply_status(a, MMI_Status[i]) : MODHELP_PASS;
}

// Declared ahead because the definitions form a circle: MMI_Type needs this function, which uses
// kSide, which needs the address of MMI_Type.
int mmi_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester);

}  // namespace

// Constant-initialised, so it is complete before dynamic initialisers run; it holds just the
// address of MMI_registers, which may be filled in later.
constinit const ModuleType MMI_Type{
    .registers = &MMI_registers,
    .manager = MMI_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = MMI_InputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MMI),
    .hooks = {.online_check = MMI_online_check,
              .online_rate = online_rate,
              .went_online = MMI_start,
              .online_refused = MMI_set_outputs_not_available,
              .went_offline = went_offline,
              .create = create,
              .destroy = destroy,
              .method = method},
    .map = mmi_map,
    .sequencer = {.row = 64,
                  .dependencies = 2,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MMI_Operate,
                  .costs = MODHELP_one_second_cost(500)},
    .factory = MODHELP_INIT(78, MMI_Factory_Init),
    .powerup = MODHELP_INIT(65, MMI_PowerUp_Init),
};
MODHELP_REGISTER(MMI_Type);

namespace {

// Hands the shared request code this module's own way of withdrawing a queued request.
constexpr MMModuleSide kSide{&MMI_Type, MMI_remove_request, false};
int mmi_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) { return MMREQ_map(kSide, i, m, a, requester); }

}  // namespace
