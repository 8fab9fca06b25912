// The Modbus Master Export module's description and method side.
#include "framework/shared_constants.h"
#include "netmods/mme.h"

namespace {

// Describes the write module to the framework and handles its life cycle. The hooks in MME_Type
// check the setup before going online, start from cleared data, and on going offline take back a
// queued write and blank the outputs. Methods pass through mme_map to the request layer shared by
// the Modbus modules, which gets MME_remove_request through kSide; the status method is answered
// from MME_Status.
constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {MME_NUM_SOURCES, {InputClass::Numeric, InputClass::Boolean, InputClass::BoundedNumeric}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 3> MME_InputNames = {0, 1, 2};  // "Source", "Enable", "WriteNow"
constexpr std::array<const AnyData*, MME_NUM_INPUTS> kUnlinked = [] {
  std::array<const AnyData*, MME_NUM_INPUTS> u{};
  u.fill(NV_always_zero_ptr);
  u[MME_INPUT_ENABLE] = BV_always_on_ptr;
  // Unlinked, WriteNow reads a cell that never pulses, so the plain zero cell is replaced here.
  u[MME_INPUT_WRITE_NOW] = DT_never_a_pulse_ptr;
  return u;
}();

void went_offline(uint16_t i) {
  // The queued write is withdrawn first, so the master does not later start a write for a module
  // that is offline.
  MME_remove_request(i);
  MME_set_outputs_not_available(i);
}

void clear_pulses(uint16_t i) {
  AnyData_Set_Delta(&MME_SuccessfulWrite[i], 0);
  AnyData_Set_Delta(&MME_UnsuccessfulWrite[i], 0);
}
int create(uint16_t i, AnyData*) {
  clear_pulses(i);
  return 1;
}
// Leaves no pending mark or lock behind for the next module created at this index. The snapshot
// itself is cleared by MME_start.
void destroy(uint16_t i) {
  clear_pulses(i);
  MME_Request[i] = MMRequestState{};
  MME_BufferLock[i] = 0;
}

int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  // Only the communication status method is answered here; MODHELP_PASS leaves all others to the
  // common handling.
  return m == MMREQ_COMM_STATUS_METHOD ? MMREQ_reply_status(a, MME_Status[i]) : MODHELP_PASS;
}

// Declared ahead because MME_Type needs this function, while the kSide used in its body needs the
// address of MME_Type.
int mme_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester);

}  // namespace

constinit const ModuleType MME_Type{
    .registers = &MME_registers,
    .manager = MME_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = MME_InputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(MME),
    .hooks = {.online_check = MME_online_check,
              .went_online = MME_start,
              .online_refused = MME_set_outputs_not_available,
              .went_offline = went_offline,
              .create = create,
              .destroy = destroy,
              .method = method},
    .map = mme_map,
    .sequencer = {.row = 65,
                  .dependencies = 18,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = MME_Operate,
                  .costs = MODHELP_one_second_cost(500)},
    .factory = MODHELP_INIT(79, MME_Factory_Init),
    .powerup = MODHELP_INIT(66, MME_PowerUp_Init),
};
MODHELP_REGISTER(MME_Type);

namespace {

// The sanity check, too, takes a queued write out (and forgets it).
constexpr MMModuleSide kSide{&MME_Type, MME_remove_request, true};
int mme_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) { return MMREQ_map(kSide, i, m, a, requester); }

}  // namespace
