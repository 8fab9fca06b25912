// The Security User modules' type description and method handler.
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/sec.h"
#include "framework/sop.h"

namespace {

// 1031 true: under advanced security a user goes online only with sound
// rights while some user can still configure security.
const char* online_check(uint16_t i) {
  if (!SOP_is_the_security_phase_2_system_enabled()) return nullptr;
  if (const char* error = SEC_configuration_error(i)) return error;
  return SOP_overall_configuration_error();
}

// ...and his access word follows his rights.
void went_online(uint16_t i) {
  if (SOP_is_the_security_phase_2_system_enabled())
    SOP_update_user_security_access_levels(static_cast<uint16_t>(i + 1));
}

// 30011: a new user starts with his factory-default password.
int create(uint16_t i, AnyData*) {
  SOP_clear_user_password(i);
  return 1;
}

// The stored-only calibration-access register comes and goes with the
// module.
void send_to_calibration_register(uint16_t i, uint16_t method) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&d, 0);
  Map2(static_cast<uint16_t>(SEC_USER_CALIBRATION_ACCESS_HANDLE + i), method, &d, REQUESTER_INTERNAL);
}

int create_values(uint16_t i, AnyData*) {
  send_to_calibration_register(i, VYN_INT_CREATE);
  return 1;
}

void destroyed(uint16_t i) {
  SEC_destroy_cleanup(i);
  send_to_calibration_register(i, VYN_INT_DESTROY);
}

// 30012 only when the delete check allows it.
int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  if (m == VYN_INT_DESTROY && !SOP_can_sec_module_be_deleted(a, i)) return 0;
  return MODHELP_PASS;
}

}  // namespace

constinit const ModuleType SEC_Type{
    .registers = &SEC_registers,
    .manager = SEC_MANAGER_HANDLE,
    .security = SEC_MethodSecurity,
    .sequenced = false,
    .update_period = SEC_UPDATE_RATE_ONE_SECOND,
    MODHELP_STATE(SEC),
    .hooks = {.online_check = online_check,
              .went_online = went_online,
              .create = create,
              .create_values = create_values,
              .destroy = destroyed,
              .method = method},
    .sequencer = {.row = 20},
    .factory = MODHELP_INIT(75, SEC_Factory_Init),
    .powerup = MODHELP_INIT(62, SEC_PowerUp_Init),
};
MODHELP_REGISTER(SEC_Type);
