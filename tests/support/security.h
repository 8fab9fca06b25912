// The access control of a test: the register classes, the security modules
// and the access control in their factory state, a fresh event log, no
// task record, the host clock fixed, and the logins of a task as the VYN
// application and the front panel make them. `SecurityState` (and
// `SecurityRestore` alone) puts back what the program runs with (no
// security, hardware lock off, clock free) when it goes out of scope.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/authlog.h"
#include "framework/factory_passwords.h"
#include "framework/revlk.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "host/amx_ravo.h"
#include "host/time_ravo.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace sectest {

// A fixed time of the host clock (2024-03-01 00:00:00 UTC).
inline constexpr uint32_t kNow = 1709251200;
// The task identity the tests' own thread takes.
inline constexpr int kTask = 55;

// Takes the test's task identity; puts back what the program runs with
// when it goes out of scope.
class SecurityRestore {
 public:
  SecurityRestore() { HOST_set_task_id(kTask); }
  ~SecurityRestore() {
    REVLK_ClearTaskPassword();
    SOP_set_security_phase_2_enabled_state(0);
    REVLK_Set_Password_Security_Disabled();
    REVLK_Set_Hardware_Lock_Enable(0);
    REVLK_CopyStaticLockedLists();
    HOST_set_task_id(0);
    HOST_clear_fixed_time();
  }
  SecurityRestore(const SecurityRestore&) = delete;
  SecurityRestore& operator=(const SecurityRestore&) = delete;
};

class SecurityState : public SecurityRestore {
 public:
  SecurityState() {
    HOST_set_fixed_time(kNow);
    sysmod::factory_pass();
    SEC_Factory_Init(1);
    SOP_Factory_Init(1);
    REVLK_FactoryInit(1);
    REVLK_CopyStaticLockedLists();
    REVLK_PowerUpInit();
    AUTHLOG_powerupInit();
  }
};

// The numeric field of a user and number.
inline PasswordField numeric_field(uint16_t user, uint32_t number) {
  PasswordField f{};
  REVLK_BuildPassword_From_UserNumValueNum(user, number, f.data());
  return f;
}

// The records the VYN application leaves after a header password: a login
// the log accepted, or a refused one (with the lockout it found).
inline void vyn_login(const PasswordField& field) {
  REVLK_setTaskAuthValidFlag(1);
  REVLK_SetEightByteTaskPassword(field.data());
  REVLK_SetTaskProtocol(REVLK_PROTOCOL_VYN);
  REVLK_SetTaskCommFlag(1);
}
inline void vyn_refused_login(uint32_t locked_out) {
  REVLK_setTaskAuthValidFlag(0);
  REVLK_setTaskLockoutFlag(locked_out);
  REVLK_SetTaskProtocol(REVLK_PROTOCOL_VYN);
  REVLK_SetTaskCommFlag(1);
}

// Advanced security switched on or off directly.
inline void advanced_security(bool on) { SOP_set_security_phase_2_enabled_state(on ? 1 : 0); }

// Creates a Security User module (user = instance + 1) with the given
// rights (bits 1 to 32) and password number; its access word follows.
inline void make_user(uint16_t instance, uint16_t rights, uint32_t password) {
  comtest::Call c;
  c.boolean(1);
  ASSERT_EQ(Map2(static_cast<uint16_t>(SEC_MODULE_HANDLE + instance), VYN_INT_CREATE, &c.a, REQUESTER_INTERNAL), 1);
  for (uint16_t bit = 1; bit <= REVLK_ACCESS_SECURITY_CONFIG; bit = static_cast<uint16_t>(bit << 1)) {
    const AnyData* cell = SEC_access_register(instance, bit);
    ASSERT_NE(cell, nullptr);
    AnyData_Set_UINT16(const_cast<AnyData*>(cell), (rights & bit) != 0 ? 1 : 0);
  }
  const PasswordField f = numeric_field(static_cast<uint16_t>(instance + 1), password);
  ASSERT_EQ(SOP_set_user_password(instance, f.data()), 1);
  SOP_update_user_security_access_levels(static_cast<uint16_t>(instance + 1));
}

// A Security Options setting written into its cell.
inline void set_option(AnyData& cell, uint32_t value) {
  if (cell.type == ADT_UINT16)
    AnyData_Set_UINT16(&cell, static_cast<uint16_t>(value));
  else
    AnyData_Set_UINT32(&cell, value);
}

}  // namespace sectest
