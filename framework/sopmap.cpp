// The Security Options module's type description and method handler.
#include "framework/authlog.h"
#include "framework/modhelp.h"
#include "framework/sec.h"
#include "framework/sop.h"

namespace {

bool advanced_security_wanted() { return AnyData_CastTo_UINT32(&SOP_Enable_Advanced_Security) == 1; }

// 1031 true with "Enable Advanced Security" set: the factory user's and
// every present user's rights must be sound (the first failure counts), and
// some user must be able to configure security.
const char* online_check(uint16_t) {
  if (!advanced_security_wanted()) return nullptr;
  if (const char* error = SOP_factory_configuration_error()) return error;
  bool users = false;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    if (!SEC_is_present(i)) continue;
    users = true;
    if (const char* error = SEC_configuration_error(i)) return error;
  }
  if (!users) return SOP_Str_NoUserConfigured;
  return SOP_overall_configuration_error();
}

// Every access word follows the rights, and advanced security takes the
// setting (going offline leaves it as it is).
void went_online(uint16_t) {
  SOP_update_all_user_security_access_levels();
  SOP_set_security_phase_2_enabled_state(advanced_security_wanted() ? 1 : 0);
}

// 30004 of "Factory Access Minutes" opens the factory access window.
int method(uint16_t, uint16_t m, AnyData*, uint16_t requester) {
  if (m == VYN_INT_SETUP_CHANGED && requester == SOP_FACTORY_ACCESS_MINUTES_HANDLE) AUTHLOG_updateFactoryAccessTime();
  return MODHELP_PASS;
}

}  // namespace

constinit const ModuleType SOP_Type{
    .registers = &SOP_registers,
    .manager = SOP_MANAGER_HANDLE,
    .security = SOP_MethodSecurity,
    .sequenced = false,
    .update_period = SEC_UPDATE_RATE_ONE_SECOND,
    .state = &SOP_State,
    .not_created = nullptr,  // a fixed object: no create or delete
    .setup_count = &SOP_SetupCount,
    .setup_flag = &SOP_Setup_Flag,
    .recalc_flag = &SOP_Recalc_Flag,
    .prev_crc = &SOP_Prev_CRC,
    .hooks = {.online_check = online_check, .went_online = went_online, .method = method},
    .sequencer = {.row = 21},
    .factory = MODHELP_INIT(76, SOP_Factory_Init),
    .powerup = MODHELP_INIT(63, SOP_PowerUp_Init),
};
MODHELP_REGISTER(SOP_Type);
