// The Security Options module's data, its registers in the catalogue, its
// initialisation, the users' access words and passwords, and the checks of
// the advanced-security configuration.
#include <array>
#include <cstdio>
#include <cstring>

#include "framework/dia_shared.h"
#include "framework/factory_passwords.h"
#include "framework/regdecl.h"
#include "framework/revlk.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "framework/str_texts.h"
#include "host/ravo_interfaces.h"

namespace {

// The type tag and the union member set here must agree, because readers such as security_state
// look at the tag before they take the member.
constexpr AnyData u16(uint16_t v) { return AnyData{0, ADT_UINT16, {.u16 = v}}; }
constexpr AnyData u32(uint32_t v) { return AnyData{0, ADT_UINT32, {.u32 = v}}; }

constexpr uint32_t kDefaultLockAttempts = 8;
constexpr uint32_t kDefaultMinutes = 30;
constexpr uint32_t kDefaultFactoryAccessMinutes = 10000000;

}  // namespace

// Each start value below repeats the one in the register's row of SOP_Setup_Regs or
// SOP_Other_Regs, or the middle value of its bounds. Change both places together.
AnyData SOP_Enable_Advanced_Security = u16(0);
AnyData SOP_Allow_Broadcast_Timesyncs = u16(0);
AnyData SOP_Modbus_Map_Access = u16(0);
AnyData SOP_Web_Access_Read_Security = u16(1);
// Element i is the factory user's register for the right with bit 1 << i, and its handle is
// SOP_FACTORY_ACCESS_FIRST_HANDLE + i. Reordering the elements would give the rights to the wrong
// bits.
std::array<AnyData, 6> SOP_Factory_Access = {u16(1), u16(1), u16(1), u16(1), u16(1), u16(1)};
AnyData SOP_Telnet_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_Ftp_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_Factory_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_Frontpanel_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_VYN_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_Http_Lock_Attempts = u32(kDefaultLockAttempts);
AnyData SOP_Lockout_Duration_Minutes = u32(kDefaultMinutes);
AnyData SOP_VYN_Silence_Minutes = u32(kDefaultMinutes);
AnyData SOP_Http_Silence_Minutes = u32(kDefaultMinutes);
AnyData SOP_Valid_Auth_Priority = u32(0);
AnyData SOP_Invalid_Auth_Priority = u32(0);
AnyData SOP_Lockout_Auth_Priority = u32(0);
AnyData SOP_Factory_Access_Minutes = u32(kDefaultFactoryAccessMinutes);
AnyData SOP_Factory_User_Calibration = u16(0);

// Indexed by user number less one: row 0 is user 1, and the factory user has no row. The access
// words below are indexed by the user number itself.
std::array<std::array<uint8_t, 8>, 16> SOP_User_Passwords{};
std::array<uint16_t, SOP_NUM_ACCESS_WORDS> SOP_Compact_User_Security_Configuration{};
// The same state also shows as SOP_STATE_ADVANCED_SECURITY in DIA_Security_State.
// SOP_set_security_phase_2_enabled_state writes both, so change it through that function.
uint32_t SOP_Security_Phase2_Enabled = 0;
// Two separate markers for SOP_Factory_Init: without the first, passwords, priorities and lockout
// duration are set up again; without the second, only the factory access minutes are.
uint16_t SOP_Factory_Init_Flag = 0;
uint16_t SOP_factoryInitFlag2 = 0;
uint32_t SOP_SetupCount = 0;
uint16_t SOP_State = 1;
uint16_t SOP_Setup_Flag = 0;
uint16_t SOP_Recalc_Flag = 1;
uint16_t SOP_Prev_CRC = 0;

namespace {

using regdecl::bounded;
using regdecl::enumerated;

constexpr std::array<EnumEntry, 2> SOP_NoYesEntries = {{{0, "No"}, {1, "Yes"}}};
constexpr EnumList SOP_NoYes{SOP_NoYesEntries.data(), 2};
constexpr std::array<EnumEntry, 2> SOP_DisabledEnabledEntries = {{{0, "Disabled"}, {1, "Enabled"}}};
constexpr EnumList SOP_DisabledEnabled{SOP_DisabledEnabledEntries.data(), 2};

constexpr NBBounds SOP_AttemptsBounds{ADT_UINT32, 0, kDefaultLockAttempts, 255, ADT_UINT32};
// From one minute to 30 days (30 x 1440 = 43200). Zero lies outside the range, unlike for the
// attempts and priorities.
constexpr NBBounds SOP_MinutesBounds{ADT_UINT32, 1, kDefaultMinutes, 43200, ADT_UINT32};
constexpr NBBounds SOP_PriorityBounds{ADT_UINT32, 0, 0, 255, ADT_UINT32};
// The default is also the upper bound, so this setting can be lowered from its default but not
// raised.
constexpr NBBounds SOP_FactoryMinutesBounds{ADT_UINT32, 0, kDefaultFactoryAccessMinutes, 10000000, ADT_UINT32};

// Names of the module's registers ("SOP1 VYN Lock Attempts"), by name index:
// the setups in the order of method 1004, then the others.
// clang-format off
constexpr std::array<const char*, 25> SOP_Register_Names = {
    "Enable Advanced Security", "Allow Broadcast Timesyncs", "Modbus Map Access", "Web Access Read Security",
    "Factory Read Access", "Factory Peak Demand Reset", "Factory Time Sync Access", "Factory Full Meter Config",
    "Factory Test Mode Access", "Factory Security Config", "Telnet Lock Attempts", "Ftp Lock Attempts",
    "Factory Lock Attempts", "Frontpanel Lock Attempts", "VYN Lock Attempts", "Http Lock Attempts",
    "Lockout Duration Minutes", "VYN Silence Minutes", "Http Silence Minutes", "Valid Auth Priority",
    "Invalid Auth Priority", "Lockout Auth Priority", "Factory Access Minutes", "Factory User Calibration", "Event",
};
// clang-format on

constexpr uint8_t K = REG_KEEP;

// The second argument is the place of the register's name in SOP_Register_Names: 14 gives "VYN
// Lock Attempts". A row added or moved here needs its name at the same index, or registers show
// under the wrong names.
const std::array<RegisterDecl, SOP_NUM_SETUPS> SOP_Setup_Regs = {{
    enumerated(K, 0, SOP_ENABLE_ADVANCED_HANDLE, &SOP_Enable_Advanced_Security, &SOP_DisabledEnabled, 0),
    enumerated(K, 1, SOP_BROADCAST_TIMESYNC_HANDLE, &SOP_Allow_Broadcast_Timesyncs, &SOP_NoYes, 0),
    enumerated(K, 2, SOP_MODBUS_MAP_ACCESS_HANDLE, &SOP_Modbus_Map_Access, &SOP_NoYes, 0),
    enumerated(K, 3, SOP_WEB_READ_SECURITY_HANDLE, &SOP_Web_Access_Read_Security, &SOP_NoYes, 1),
    enumerated(K, 4, SOP_FACTORY_ACCESS_FIRST_HANDLE + 0, &SOP_Factory_Access[0], &SOP_NoYes, 1),
    enumerated(K, 5, SOP_FACTORY_ACCESS_FIRST_HANDLE + 1, &SOP_Factory_Access[1], &SOP_NoYes, 1),
    enumerated(K, 6, SOP_FACTORY_ACCESS_FIRST_HANDLE + 2, &SOP_Factory_Access[2], &SOP_NoYes, 1),
    enumerated(K, 7, SOP_FACTORY_ACCESS_FIRST_HANDLE + 3, &SOP_Factory_Access[3], &SOP_NoYes, 1),
    enumerated(K, 8, SOP_FACTORY_ACCESS_FIRST_HANDLE + 4, &SOP_Factory_Access[4], &SOP_NoYes, 1),
    enumerated(K, 9, SOP_FACTORY_ACCESS_FIRST_HANDLE + 5, &SOP_Factory_Access[5], &SOP_NoYes, 1),
    bounded(K, 10, SOP_TELNET_LOCK_ATTEMPTS_HANDLE, &SOP_Telnet_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 11, SOP_FTP_LOCK_ATTEMPTS_HANDLE, &SOP_Ftp_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 12, SOP_FACTORY_LOCK_ATTEMPTS_HANDLE, &SOP_Factory_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 13, SOP_FRONTPANEL_LOCK_ATTEMPTS_HANDLE, &SOP_Frontpanel_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 14, SOP_VYN_LOCK_ATTEMPTS_HANDLE, &SOP_VYN_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 15, SOP_HTTP_LOCK_ATTEMPTS_HANDLE, &SOP_Http_Lock_Attempts, &SOP_AttemptsBounds),
    bounded(K, 16, SOP_LOCKOUT_DURATION_HANDLE, &SOP_Lockout_Duration_Minutes, &SOP_MinutesBounds),
    bounded(K, 17, SOP_VYN_SILENCE_HANDLE, &SOP_VYN_Silence_Minutes, &SOP_MinutesBounds),
    bounded(K, 18, SOP_HTTP_SILENCE_HANDLE, &SOP_Http_Silence_Minutes, &SOP_MinutesBounds),
    bounded(K, 19, SOP_VALID_AUTH_PRIORITY_HANDLE, &SOP_Valid_Auth_Priority, &SOP_PriorityBounds),
    bounded(K, 20, SOP_INVALID_AUTH_PRIORITY_HANDLE, &SOP_Invalid_Auth_Priority, &SOP_PriorityBounds),
    bounded(K, 21, SOP_LOCKOUT_AUTH_PRIORITY_HANDLE, &SOP_Lockout_Auth_Priority, &SOP_PriorityBounds),
    bounded(K, 22, SOP_FACTORY_ACCESS_MINUTES_HANDLE, &SOP_Factory_Access_Minutes, &SOP_FactoryMinutesBounds),
}};

const std::array<RegisterDecl, 1> SOP_Other_Regs = {{
    enumerated(K, 23, SOP_FACTORY_CALIBRATION_HANDLE, &SOP_Factory_User_Calibration, &SOP_NoYes, 0),
}};

// The bit of a right as an index 0 to 5; -1 for anything else.
int bit_index(uint16_t bit) {
  for (int i = 0; i < 6; ++i)
    if (bit == (1u << i)) return i;
  // Zero, a mask of several bits such as 0x0003, and single bits from 0x0040 up end here.
  return -1;
}

// A missing register and a value other than 1 both count as "not set", so callers can pass on a
// looked-up cell without testing it for null.
bool reads_one(const AnyData* cell) { return cell != nullptr && AnyData_CastTo_UINT32(cell) == 1; }

// A cell that does not hold a UINT32 counts as no flags set, so the union is not read through the
// wrong member.
uint32_t security_state() { return DIA_Security_State.type == ADT_UINT32 ? DIA_Security_State.v.u32 : 0; }

// Answers 0 so that a check can record its reason and return its refusal in one statement.
int refuse(AnyData* a, const char* text) {
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, text);
  return 0;
}

// The composed exception texts, one buffer per thread, so that a text stays
// whole until the thread that composed it composes the next one.
constexpr std::size_t SOP_EXCEPTION_TEXT_SIZE = 160;
// The size is passed to snprintf, so a longer text is cut to 159 characters and the closing null.
thread_local char SOP_Exception_String_Buffer[SOP_EXCEPTION_TEXT_SIZE];

}  // namespace

const ModuleRegisters SOP_registers{
    SOP_CLASS_ID, SOP_MODULE_HANDLE, 0, 1, {}, SOP_Setup_Regs, SOP_Other_Regs, SOP_Register_Names,
};

// ---- access words and security state ----------------------------------------------------

int SOP_is_security_register_set(uint16_t user, uint16_t bit) {
  // Takes one right at a time: a mask of several bits has no register and reads as not set.
  // SOP_check_user_security_level is the one that takes several.
  const int index = bit_index(bit);
  if (index < 0) return 0;
  if (user == 0) return reads_one(&SOP_Factory_Access[static_cast<std::size_t>(index)]) ? 1 : 0;
  // User n is SEC instance n - 1, so user SEC_NUM_MODULES is the last valid one. User 0 has
  // already returned above, so the subtraction cannot wrap.
  if (user > SEC_NUM_MODULES || !SEC_is_present(static_cast<uint16_t>(user - 1))) return 0;
  return reads_one(SEC_access_register(static_cast<uint16_t>(user - 1), bit)) ? 1 : 0;
}

// Works the word out anew from the rights registers, so whatever
// SOP_set_compact_user_security_level put there is lost. A user whose SEC instance is absent gets
// 0.
void SOP_update_user_security_access_levels(uint16_t user) {
  if (user >= SOP_NUM_ACCESS_WORDS) return;
  uint16_t word = 0;
  for (int i = 0; i < 6; ++i) {
    const auto bit = static_cast<uint16_t>(1u << i);
    if (SOP_is_security_register_set(user, bit)) word |= bit;
  }
  // The word is built aside and stored once, so the array does not hold a partly built set of
  // rights in between.
  SOP_Compact_User_Security_Configuration[user] = word;
}

void SOP_update_all_user_security_access_levels() {
  for (uint16_t user = 0; user < SOP_NUM_ACCESS_WORDS; ++user) SOP_update_user_security_access_levels(user);
}

void SOP_clear_user_security_access_levels(uint16_t user) { SOP_set_compact_user_security_level(user, 0); }

// All the bits asked for must be held: with word 0x0005, bits 0x0004 answer 1, but bits 0x0006
// leave 0x0004 after the mask and answer 0. Asking for no bits answers 1.
int SOP_check_user_security_level(uint16_t user, uint16_t bits) {
  return (SOP_get_compact_user_security_level(user) & bits) == bits ? 1 : 0;
}

// Changes the word without touching the registers behind it, so it lasts until the next update
// from the registers. A user number out of range is ignored here and reads as 0 in the getter.
void SOP_set_compact_user_security_level(uint16_t user, uint16_t word) {
  if (user < SOP_NUM_ACCESS_WORDS) SOP_Compact_User_Security_Configuration[user] = word;
}

uint16_t SOP_get_compact_user_security_level(uint16_t user) {
  return user < SOP_NUM_ACCESS_WORDS ? SOP_Compact_User_Security_Configuration[user] : 0;
}

// Sets starting rights without looking at any register: the factory user gets all 16 bits, the
// others none. The next update of user 0 brings its word down to the six defined bits at most,
// 0x003F.
void SOP_initialize_all_compact_user_security_levels() {
  SOP_Compact_User_Security_Configuration.fill(0);
  SOP_Compact_User_Security_Configuration[0] = 0xFFFF;
}

int SOP_is_the_security_phase_2_system_enabled() { return SOP_Security_Phase2_Enabled != 0 ? 1 : 0; }

int SOP_get_security_phase_2_enabled_state() {
  // Without the marker the stored state has not been through SOP_Factory_Init, so it counts as off
  // whatever it holds.
  return SOP_Factory_Init_Flag == SOP_INIT_MARKER ? SOP_is_the_security_phase_2_system_enabled() : 0;
}

// Only the value 1 switches the state on; 2, for example, switches it off just as 0 does. The
// change is signalled on each call, even when the state stays the same.
void SOP_set_security_phase_2_enabled_state(uint32_t on) {
  if (on == 1)
    SOP_set_single_security_state_flag(SOP_STATE_ADVANCED_SECURITY);
  else
    SOP_clear_single_security_state_flag(SOP_STATE_ADVANCED_SECURITY);
  SOP_Security_Phase2_Enabled = on == 1 ? 1 : 0;
  VYNStore_Signal_SetupChange();
}

// Reads the whole word, adds the bits and writes it back, so the other flags stay. Despite the
// name, a mask of several flags works too, here and in the clearing counterpart.
void SOP_set_single_security_state_flag(uint32_t bits) { SOP_set_all_security_state_flags(security_state() | bits); }

void SOP_clear_single_security_state_flag(uint32_t bits) { SOP_set_all_security_state_flags(security_state() & ~bits); }

void SOP_set_all_security_state_flags(uint32_t value) { AnyData_Set_UINT32(&DIA_Security_State, value); }

// Builds the word from zero, so a flag other than the two tested here is dropped.
void SOP_update_all_security_state_flags() {
  uint32_t value = 0;
  if (REVLK_Get_Password_Security_Enable()) value |= SOP_STATE_PASSWORD_SECURITY;
  if (SOP_get_security_phase_2_enabled_state()) value |= SOP_STATE_ADVANCED_SECURITY;
  SOP_set_all_security_state_flags(value);
}

int SOP_is_the_modbus_map_accessible() { return reads_one(&SOP_Modbus_Map_Access) ? 1 : 0; }
int SOP_are_broadcast_timesyncs_allowed() { return reads_one(&SOP_Allow_Broadcast_Timesyncs) ? 1 : 0; }
int SOP_is_web_access_read_security_set() { return reads_one(&SOP_Web_Access_Read_Security) ? 1 : 0; }

int SOP_is_module_handle_related_to_security(uint16_t handle) {
  // The SEC handles are taken as one unbroken run with its end excluded: SEC_MODULE_HANDLE +
  // SEC_NUM_MODULES is already outside it.
  return (handle >= SEC_MODULE_HANDLE && handle < SEC_MODULE_HANDLE + SEC_NUM_MODULES) || handle == SOP_MODULE_HANDLE
             ? 1
             : 0;
}

// ---- passwords of users 1 to 16 ------------------------------------------------------------

int SOP_set_user_password(uint16_t index, const uint8_t* field) {
  // The index counts from 0, so user 1 is index 0. For an absent user nothing is stored and
  // nothing is signalled.
  if (index >= SEC_NUM_MODULES || !SEC_is_present(index)) return 0;
  // Copies a fixed number of bytes, not a string: the caller's field must be
  // REVLK_PASSWORD_FIELD_SIZE bytes long, and that size must fit a row of the array.
  std::memcpy(SOP_User_Passwords[index].data(), field, REVLK_PASSWORD_FIELD_SIZE);
  VYNStore_Signal_SetupChange();
  return 1;
}

int SOP_get_user_password(uint16_t index, uint8_t* field) {
  // On a 0 answer the caller's field is left as it was, so test the answer before using the field.
  if (index >= SEC_NUM_MODULES || !SEC_is_present(index)) return 0;
  std::memcpy(field, SOP_User_Passwords[index].data(), REVLK_PASSWORD_FIELD_SIZE);
  return 1;
}

void SOP_clear_user_password(uint16_t index) {
  // Unlike the setter and getter, this does not ask whether the user is present, which lets
  // SOP_Factory_Init give every row its default before any user exists.
  if (index >= SEC_NUM_MODULES) return;
  const auto user = static_cast<uint16_t>(index + 1);
  REVLK_BuildPassword_From_UserNumValueNum(user, REVLK_factory_default_password(user),
                                           SOP_User_Passwords[index].data());
  VYNStore_Signal_SetupChange();
}

// ---- checks ------------------------------------------------------------------------------------

const char* SOP_compose_user_text(uint16_t user, const char* text) {
  // The text must not be an earlier result of this function on the same thread: source and
  // destination would overlap, which snprintf does not allow.
  if (user == 0)
    std::snprintf(SOP_Exception_String_Buffer, sizeof SOP_Exception_String_Buffer, "The Factory User %s", text);
  else
    std::snprintf(SOP_Exception_String_Buffer, sizeof SOP_Exception_String_Buffer, "Security User %d %s", user, text);
  return SOP_Exception_String_Buffer;
}

int SOP_generate_custom_ext_exception(uint16_t user, const char* text, AnyData* a) {
  return refuse(a, SOP_compose_user_text(user, text));
}

// Judges the registers rather than the compact word, which may still hold the 0xFFFF of the
// initialisation or rights from before a change.
const char* SOP_factory_configuration_error() {
  uint16_t word = 0;
  for (int i = 0; i < 6; ++i) {
    const auto bit = static_cast<uint16_t>(1u << i);
    if (SOP_is_security_register_set(0, bit)) word |= bit;
  }
  const char* error = SEC_rights_error(word, true);
  return error != nullptr ? SOP_compose_user_text(0, error) : nullptr;
}

const char* SOP_overall_configuration_error() {
  // The check is skipped only when advanced security is neither running nor asked for. A setting
  // that is already on but not yet in effect is therefore checked too.
  if (SOP_get_security_phase_2_enabled_state() == 0 && AnyData_CastTo_UINT32(&SOP_Enable_Advanced_Security) == 0)
    return nullptr;
  bool users = false;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    if (!SEC_is_present(i)) continue;
    users = true;
    // One present user with the security configuration right is enough. The factory user is not in
    // this loop and does not count.
    if (SOP_is_security_register_set(static_cast<uint16_t>(i + 1), REVLK_ACCESS_SECURITY_CONFIG)) return nullptr;
  }
  return users ? SOP_Str_NoUserWithSecurityRights : SOP_Str_NoUserConfigured;
}

int SOP_is_the_overall_security_phase_2_configuration_valid(AnyData* a) {
  const char* error = SOP_overall_configuration_error();
  return error == nullptr ? 1 : refuse(a, error);
}

// Asks whether security could still be configured once this instance is gone. It decides only and
// deletes nothing; on a refusal the reason is in the caller's value.
int SOP_can_sec_module_be_deleted(AnyData* a, uint16_t instance) {
  if (!SOP_is_the_security_phase_2_system_enabled()) return 1;
  uint8_t user = 0;
  // Users count from 1 and instances from 0: the user of instance 2 is user 3, who may not delete
  // instance 2.
  if (REVLK_GetTaskUser(&user) && user == instance + 1) return refuse(a, SOP_Str_NoSelfDelete);
  bool others = false;
  for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) {
    // The instance to be deleted must not vouch for itself, and the others must be online here,
    // where SOP_overall_configuration_error asks only that they are present.
    if (i == instance || !SEC_is_online(i)) continue;
    others = true;
    // Takes the reason when a candidate's configuration is invalid, so that the caller's value is
    // not marked while a later user may still qualify.
    AnyData scratch{};
    if (SOP_is_security_register_set(static_cast<uint16_t>(i + 1), REVLK_ACCESS_SECURITY_CONFIG) &&
        SEC_is_the_sec_configuration_valid(i, &scratch))
      return 1;
  }
  return refuse(a, others ? SOP_Str_NoUserWithSecurityRights : SOP_Str_NoUserConfigured);
}

// ---- initialisation ----------------------------------------------------------------------------

void SOP_Factory_Init(int kind) {
  // Kind 1 resets the module whatever the markers say. Any other kind keeps what is set up and
  // fills in only the parts whose marker is missing.
  if (kind == 1) {
    SOP_SetupCount = 0;
    SOP_Recalc_Flag = 1;
    SOP_set_all_security_state_flags(0);
  } else {
    SOP_update_all_security_state_flags();
  }
  // The marker is what lets passwords and lockout settings survive a later call with another kind.
  if (kind == 1 || SOP_Factory_Init_Flag != SOP_INIT_MARKER) {
    SOP_set_security_phase_2_enabled_state(0);
    for (uint16_t i = 0; i < SEC_NUM_MODULES; ++i) SOP_clear_user_password(i);
    AnyData_Set_UINT32(&SOP_Invalid_Auth_Priority, SOP_FACTORY_INVALID_AUTH_PRIORITY);
    AnyData_Set_UINT32(&SOP_Lockout_Auth_Priority, SOP_FACTORY_LOCKOUT_AUTH_PRIORITY);
    AnyData_Set_UINT32(&SOP_Lockout_Duration_Minutes, SOP_FACTORY_LOCKOUT_DURATION);
    SOP_Factory_Init_Flag = SOP_INIT_MARKER;
    VYNStore_Signal_SetupChange();
  }
  if (SOP_factoryInitFlag2 != SOP_INIT_MARKER2) {
    AnyData_Set_UINT32(&SOP_Factory_Access_Minutes, 0);
    SOP_factoryInitFlag2 = SOP_INIT_MARKER2;
    VYNStore_Signal_SetupChange();
  }
  // The minutes end in one of three ways: kind 1 gives the full value, even if the step above has
  // just written 0; another kind without the second marker gives 0; with the marker the setting is
  // kept.
  if (kind == 1) {
    AnyData_Set_UINT32(&SOP_Factory_Access_Minutes, SOP_FACTORY_ACCESS_MINUTES_FULL);
    SOP_factoryInitFlag2 = SOP_INIT_MARKER2;
    VYNStore_Signal_SetupChange();
  }
  SOP_SetupCount = 0;
  SOP_State = 1;
  // Comes after the register writes and refreshes the factory user's word alone; the words of
  // users 1 and up are not touched here.
  SOP_update_user_security_access_levels(0);
}

// Recomputes the two things derived from stored settings, the factory user's word and the state
// flags, and changes no setting or password.
void SOP_PowerUp_Init() {
  SOP_update_user_security_access_levels(0);
  SOP_update_all_security_state_flags();
}
