// The Modbus Master Options module's description and method side.
#include "comms/modmast.h"
#include "framework/str_texts.h"
#include "netmods/mmo.h"

namespace {

constexpr auto kSecurity = MODHELP_security<SECF_NO_INPUTS>();
constexpr uint16_t kWriteCounterMethod = 1021;

const char* online_check(uint16_t) { return MMO_online_check(); }

int method(uint16_t, uint16_t m, AnyData* a, uint16_t) {
  if (m == kWriteCounterMethod) {
    AnyData_Set_ExtExcept(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
    return 0;
  }
  return MODHELP_PASS;
}

// Every accepted 1031 (the state it had included) refreshes the connection
// status and tells the TCP task of the change.
int mmo_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester);

}  // namespace

constinit const ModuleType MMO_Type{
    .registers = &MMO_registers,
    .manager = MMO_MANAGER_HANDLE,
    .security = kSecurity,
    .sequenced = false,
    .update_period = SQR_SPEED_ONE_SECOND,
    MODHELP_FIXED_STATE(MMO),
    .hooks = {.online_check = online_check, .method = method},
    .map = mmo_map,
    .sequencer = {.row = 19},
    .factory = MODHELP_INIT(77, MMO_Factory_Init),
    .powerup = MODHELP_INIT(64, MMO_PowerUp_Init),
};
MODHELP_REGISTER(MMO_Type);

namespace {

int mmo_map(uint16_t i, uint16_t m, AnyData* a, uint16_t requester) {
  const int ok = MODHELP_map(MMO_Type, i, m, a, requester);
  if (ok && m == VYN_WRITE_STATE) MMO_state_changed();
  return ok;
}

}  // namespace

// What the Modbus master engine asks of the module.
namespace {
int options_commport_string(const MODMASTSettings* settings, uint32_t connection, char* text) {
  return MMO_getCommportString(settings, connection, text);
}
// clang-format off
constexpr MODMASTOptions kEngineOptions = {
    MMO_getHandleMappingToQIndex, MMO_Register_Comm_Task, MMO_UnRegister_Comm_Task, MMO_SignalEvent,
    MMO_GetConnectionStatusPtr,   options_commport_string, MMO_Set_Connection_Status_Value,
};
// clang-format on
}  // namespace
PROVIDE(MODMAST_OptionsModule, kEngineOptions);
