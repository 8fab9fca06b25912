// Access control, the meter-model half: the revenue lock's enable flag and
// lock state, the user-0 (meter) and factory passwords, their security
// events, and the start-up hooks.
#include <atomic>

#include "framework/common.h"
#include "framework/dia_shared.h"
#include "framework/evr.h"
#include "framework/factory_passwords.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "host/ravo_interfaces.h"

namespace {

// The hardware-lock enable flag (0 or 1) and its parked copy.
std::atomic<uint16_t> DYN_Restricted{0};
// A one-slot parking place: saved tells whether value holds a flag waiting to be put back, so a
// parked 0 can be told from nothing parked. Save and restore touch the pair only between cjcfdi
// and cjcfei, which keeps both fields in step.
struct HWLockEnableInit {
  uint16_t saved = 0;
  uint16_t value = 0;
};
HWLockEnableInit REVLK_HWLockEnableInit;

// The user-0 password (-1: password security off) and the factory user's.
std::atomic<int32_t> REVLK_UserPassword{REVLK_PASSWORD_SECURITY_OFF};
std::atomic<uint32_t> REVLK_BackdoorPassword{REVLK_factory_default_password(REVLK_USER_FACTORY)};

constexpr uint8_t REVLK_EVENT_PRIORITY = 30;
constexpr uint16_t REVLK_EVENT_EFFECT = 3;  // the Factory module

// A security event: cause the task's Comm module with "Changed Setup",
// effect the Factory module with the text. No password goes into it.
void REVLK_EventSend(uint8_t priority, const AnyData* text) {
  // An answer of 0 is replaced by the front panel, so the event names a cause even when the task
  // maps to no module.
  const uint16_t cause = CommTaskToModule();
  EVR_writeEventWithCurrentTime(priority, 0, cause != 0 ? cause : REQUESTER_FRONT_PANEL, &AnyStr_ChangedSetup,
                                REVLK_EVENT_EFFECT, text);
}

}  // namespace

// ---- revenue lock -------------------------------------------------------------------------

int REVLK_Get_Hardware_Lock_State() {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, 0);
  // The lock state is the inverse of the test mode register: a value of 0 reads as locked (1), any
  // other value as unlocked (0).
  if (Map2(REVLK_TEST_MODE_HANDLE, VYN_READ_VALUE, &a, REQUESTER_INTERNAL))
    return AnyData_CastTo_Boolean(&a) == 0 ? 1 : 0;
  // When the read fails, only "does not exist" counts as unlocked. Every other failure answers 1,
  // so an unreadable register is taken as locked.
  ExtException e{};
  if (AnyData_Get_ExtExcept(&a, &e) && e.code == EXC_DOES_NOT_EXIST) return 0;
  return 1;
}

// The argument has the same sense as the result of REVLK_Get_Hardware_Lock_State: 0 writes 1 to
// the test mode register, which reads back as state 0, and nonzero writes 0, which reads back as
// 1. The requester is passed on to Map2, whose answer is returned.
int REVLK_Set_Hardware_Lock_State(int unlock, uint16_t requester) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, unlock == 0 ? 1 : 0);
  return Map2(REVLK_TEST_MODE_HANDLE, VYN_WRITE_VALUE, &a, requester);
}

uint16_t REVLK_Get_Hardware_Lock_Enable() { return DYN_Restricted.load(std::memory_order_relaxed); }

// Only exactly 1 enables; 2, for example, is stored as 0. The event is written on every call, even
// when the flag keeps its value, and the diagnostics register is set last to mirror the flag.
void REVLK_Set_Hardware_Lock_Enable(uint16_t enable) {
  DYN_Restricted.store(enable == 1 ? 1 : 0);
  REVLK_EventSend(REVLK_EVENT_PRIORITY,
                  enable == 1 ? &AnyStr_HardwareSecurityEnabled : &AnyStr_HardwareSecurityDisabled);
  DIA_set_boolean(&DIA_Hardware_LockableReg, enable == 1 ? 1 : 0);
}

void REVLK_INIT_Save_HWLockEnableFlag() {
  cjcfdi();
  REVLK_HWLockEnableInit.value = DYN_Restricted.load();
  REVLK_HWLockEnableInit.saved = 1;
  cjcfei();
}

// Puts a parked flag back at most once: saved is cleared, so a second call without a new save
// keeps the current flag. The diagnostics register is refreshed either way, from a copy taken
// before cjcfei so that the call itself stays outside the bracket.
void REVLK_INIT_Restore_HWLockEnableFlag() {
  cjcfdi();
  if (REVLK_HWLockEnableInit.saved != 0) {
    DYN_Restricted.store(REVLK_HWLockEnableInit.value);
    REVLK_HWLockEnableInit.saved = 0;
  }
  const uint16_t enabled = DYN_Restricted.load();
  cjcfei();
  DIA_set_boolean(&DIA_Hardware_LockableReg, enabled);
}

int REVLKJQ_Is_Handle_PeakDemandReset(uint16_t handle) { return handle == REVLK_PEAK_DEMAND_RESET_HANDLE ? 1 : 0; }
int REVLKJQ_Is_Handle_TestMode(uint16_t handle) { return handle == REVLK_TEST_MODE_HANDLE ? 1 : 0; }

// ---- passwords ----------------------------------------------------------------------------

int REVLK_Get_Password_Security_Enable() {
  // Only the off marker means disabled, so a password of 0 still counts as security switched on.
  return REVLK_UserPassword.load(std::memory_order_relaxed) != REVLK_PASSWORD_SECURITY_OFF ? 1 : 0;
}

int REVLK_CheckPasswdRange(uint32_t n) { return n < REVLK_PASSWORD_LIMIT ? 1 : 0; }

// Returns 0 both for security off and for a real password of 0. A caller that must tell them apart
// has to ask REVLK_Get_Password_Security_Enable.
uint32_t REVLKJQ_GetUser0Password() {
  const int32_t n = REVLK_UserPassword.load();
  return n == REVLK_PASSWORD_SECURITY_OFF ? 0 : static_cast<uint32_t>(n);
}

// Setting a password also switches password security on. An out-of-range number is refused before
// anything changes. The old value picks the event: off gives "enabled", a different number gives
// "changed", and the same number gives none, though it is still stored and backed up.
int REVLKJQ_SetUser0Password(uint32_t n) {
  if (!REVLK_CheckPasswdRange(n)) return 0;
  const int32_t old = REVLK_UserPassword.load();
  if (old == REVLK_PASSWORD_SECURITY_OFF)
    REVLK_EventSend(REVLK_EVENT_PRIORITY, &AnyStr_SoftwareSecurityEnabled);
  else if (static_cast<uint32_t>(old) != n)
    REVLK_EventSend(REVLK_EVENT_PRIORITY, &AnyStr_MeterPasswordChanged);
  REVLK_UserPassword.store(static_cast<int32_t>(n));
  // Triggered after the store, so that a backup started here finds the new password.
  VYNStore_Trigger_Backup();
  DIA_set_boolean(&DIA_Password_EnabledReg, 1);
  SOP_set_single_security_state_flag(SOP_STATE_PASSWORD_SECURITY);
  return 1;
}

// The off marker overwrites the password itself, so the old number is gone and security comes back
// only through REVLKJQ_SetUser0Password with a number. The event is written even if security was
// already off.
void REVLK_Set_Password_Security_Disabled() {
  REVLK_EventSend(REVLK_EVENT_PRIORITY, &AnyStr_SoftwareSecurityDisabled);
  REVLK_UserPassword.store(REVLK_PASSWORD_SECURITY_OFF);
  VYNStore_Trigger_Backup();
  DIA_set_boolean(&DIA_Password_EnabledReg, 0);
  SOP_clear_single_security_state_flag(SOP_STATE_PASSWORD_SECURITY);
}

uint32_t REVLK_GetBackdoorPassword() { return REVLK_BackdoorPassword.load(); }

int REVLK_SetBackdoorPassword(uint32_t n) {
  if (!REVLK_CheckPasswdRange(n)) return 0;
  REVLK_BackdoorPassword.store(n);
  VYNStore_Trigger_Backup();
  return 1;
}

// An unknown user reads as 0, which looks the same as a password of 0.
uint32_t REVLKJQ_GetUserPassword(uint16_t user) {
  if (user == REVLK_USER_METER) return REVLKJQ_GetUser0Password();
  if (user == REVLK_USER_FACTORY) return REVLK_GetBackdoorPassword();
  return 0;
}

int REVLKJQ_SetUserPassword(uint16_t user, uint32_t n) {
  if (user == REVLK_USER_METER) return REVLKJQ_SetUser0Password(n);
  if (user == REVLK_USER_FACTORY) return REVLK_SetBackdoorPassword(n);
  return 0;
}

// ---- start-up ---------------------------------------------------------------------------------

void REVLK_FactoryInit(int kind) {
  // Only kind 1 resets access control; any other kind leaves passwords and flags as they are. The
  // reset goes through the ordinary setters, so backups, diagnostics registers and the two
  // "disabled" events follow as for a normal change.
  if (kind != 1) return;
  REVLK_SetBackdoorPassword(REVLK_factory_default_password(REVLK_USER_FACTORY));
  REVLK_Set_Hardware_Lock_Enable(0);
  REVLK_Set_Password_Security_Disabled();
}

void REVLK_PowerUpInit() {
  REVLK_PowerUpInitCommon();
  const uint16_t enabled = REVLK_Get_Hardware_Lock_Enable();
  DIA_set_boolean(&DIA_Hardware_LockableReg, enabled);
  DIA_set_boolean(&DIA_Password_EnabledReg, static_cast<uint32_t>(REVLK_Get_Password_Security_Enable()));
  // Shows locked only when the lock is both enabled and closed. With the enable flag at 0 the test
  // mode register is not even read.
  DIA_set_boolean(&DIA_Hardware_LockedReg, enabled != 0 && REVLK_Get_Hardware_Lock_State() != 0 ? 1 : 0);
}
