// The Security Options module (class 586, prefix "SOP", one instance,
// handle 0x2480, manager 0x00BB): switches advanced (per-user) security on
// and off, holds the factory user's rights, the Modbus-map and broadcast
// time-sync permissions, the login lockout limits, silence intervals, event
// priorities and the factory access window (read by the login log,
// framework/authlog.h), and stores the passwords of the security users 1 to
// 16 (framework/sec.h).
//
// It is online from factory initialisation on; its setup changes only while
// it is offline, and going online validates them. Advanced security takes
// effect when the module goes online with "Enable Advanced Security" set,
// and only while every present user's rights are sound and at least one
// user may configure security.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/regcat.h"
#include "framework/sec.h"

inline constexpr uint16_t SOP_CLASS_ID = 586;
inline constexpr uint16_t SOP_MODULE_HANDLE = 0x2480;
inline constexpr uint16_t SOP_MANAGER_HANDLE = 0x00BB;

// Setup registers (the 23 of method 1004, in its order) and the others.
inline constexpr uint16_t SOP_ENABLE_ADVANCED_HANDLE = 0x7F32;
inline constexpr uint16_t SOP_BROADCAST_TIMESYNC_HANDLE = 0x7F33;
inline constexpr uint16_t SOP_MODBUS_MAP_ACCESS_HANDLE = 0x7FD6;
inline constexpr uint16_t SOP_WEB_READ_SECURITY_HANDLE = 0x7FFF;
inline constexpr uint16_t SOP_FACTORY_ACCESS_FIRST_HANDLE = 0x7F34;  // six: read .. security config
inline constexpr uint16_t SOP_TELNET_LOCK_ATTEMPTS_HANDLE = 0xB96B;
inline constexpr uint16_t SOP_FTP_LOCK_ATTEMPTS_HANDLE = 0xB96C;
inline constexpr uint16_t SOP_FACTORY_LOCK_ATTEMPTS_HANDLE = 0xB96D;
inline constexpr uint16_t SOP_FRONTPANEL_LOCK_ATTEMPTS_HANDLE = 0xB96E;
inline constexpr uint16_t SOP_VYN_LOCK_ATTEMPTS_HANDLE = 0xB96F;
inline constexpr uint16_t SOP_HTTP_LOCK_ATTEMPTS_HANDLE = 0xB970;
inline constexpr uint16_t SOP_LOCKOUT_DURATION_HANDLE = 0xB971;
inline constexpr uint16_t SOP_VYN_SILENCE_HANDLE = 0xB972;
inline constexpr uint16_t SOP_HTTP_SILENCE_HANDLE = 0xB973;
inline constexpr uint16_t SOP_VALID_AUTH_PRIORITY_HANDLE = 0xB974;
inline constexpr uint16_t SOP_INVALID_AUTH_PRIORITY_HANDLE = 0xB975;
inline constexpr uint16_t SOP_LOCKOUT_AUTH_PRIORITY_HANDLE = 0xB976;
inline constexpr uint16_t SOP_FACTORY_ACCESS_MINUTES_HANDLE = 0xB979;
inline constexpr uint16_t SOP_FACTORY_CALIBRATION_HANDLE = 0xC14B;  // named and stored only
inline constexpr std::size_t SOP_NUM_SETUPS = 23;

// Factory values that differ from the registers' defaults.
inline constexpr uint32_t SOP_FACTORY_INVALID_AUTH_PRIORITY = 128;
inline constexpr uint32_t SOP_FACTORY_LOCKOUT_AUTH_PRIORITY = 255;
inline constexpr uint32_t SOP_FACTORY_LOCKOUT_DURATION = 1440;
inline constexpr uint32_t SOP_FACTORY_ACCESS_MINUTES_FULL = 10000000;

// Markers of the initialised setup.
inline constexpr uint16_t SOP_INIT_MARKER = 0xAA55;
inline constexpr uint16_t SOP_INIT_MARKER2 = 0x8484;

// Bits of the Diagnostics module's security state.
inline constexpr uint32_t SOP_STATE_PASSWORD_SECURITY = 1;
inline constexpr uint32_t SOP_STATE_ADVANCED_SECURITY = 2;

// Register cells.
extern AnyData SOP_Enable_Advanced_Security, SOP_Allow_Broadcast_Timesyncs, SOP_Modbus_Map_Access,
    SOP_Web_Access_Read_Security;
// The factory user's rights: read, peak demand reset, time sync, full
// config, test mode, security config.
extern std::array<AnyData, 6> SOP_Factory_Access;
extern AnyData SOP_Telnet_Lock_Attempts, SOP_Ftp_Lock_Attempts, SOP_Factory_Lock_Attempts, SOP_Frontpanel_Lock_Attempts,
    SOP_VYN_Lock_Attempts, SOP_Http_Lock_Attempts;
extern AnyData SOP_Lockout_Duration_Minutes, SOP_VYN_Silence_Minutes, SOP_Http_Silence_Minutes;
extern AnyData SOP_Valid_Auth_Priority, SOP_Invalid_Auth_Priority, SOP_Lockout_Auth_Priority;
extern AnyData SOP_Factory_Access_Minutes;
extern AnyData SOP_Factory_User_Calibration;

// Module data.
inline constexpr std::size_t SOP_NUM_ACCESS_WORDS = 17;            // 0 the factory user, 1 to 16 the users
extern std::array<std::array<uint8_t, 8>, 16> SOP_User_Passwords;  // users 1 to 16, index user - 1
extern std::array<uint16_t, SOP_NUM_ACCESS_WORDS> SOP_Compact_User_Security_Configuration;
extern uint32_t SOP_Security_Phase2_Enabled;
extern uint16_t SOP_Factory_Init_Flag;
extern uint16_t SOP_factoryInitFlag2;
extern uint32_t SOP_SetupCount;
extern uint16_t SOP_State;  // 1 online
extern uint16_t SOP_Setup_Flag;
extern uint16_t SOP_Recalc_Flag;
extern uint16_t SOP_Prev_CRC;

extern const ModuleRegisters SOP_registers;
inline constexpr auto SOP_MethodSecurity = SEC_MethodSecurity;
extern const ModuleType SOP_Type;

// ---- access words and security state ----------------------------------------------

// 1 when the register granting `bit` to `user` reads 1: user 0 the factory
// user's register here, users 1 to 16 their Security User module's (0 when
// the module is absent); bits other than 1, 2, 4, 8, 16, 32: 0.
int SOP_is_security_register_set(uint16_t user, uint16_t bit);
void SOP_update_user_security_access_levels(uint16_t user);
void SOP_update_all_user_security_access_levels();
void SOP_clear_user_security_access_levels(uint16_t user);
int SOP_check_user_security_level(uint16_t user, uint16_t bits);
void SOP_set_compact_user_security_level(uint16_t user, uint16_t word);
uint16_t SOP_get_compact_user_security_level(uint16_t user);
void SOP_initialize_all_compact_user_security_levels();

int SOP_is_the_security_phase_2_system_enabled();
// The same, but 0 while the setup marker is missing.
int SOP_get_security_phase_2_enabled_state();
void SOP_set_security_phase_2_enabled_state(uint32_t on);

void SOP_set_single_security_state_flag(uint32_t bits);
void SOP_clear_single_security_state_flag(uint32_t bits);
void SOP_set_all_security_state_flags(uint32_t value);
void SOP_update_all_security_state_flags();

int SOP_is_the_modbus_map_accessible();
int SOP_are_broadcast_timesyncs_allowed();
int SOP_is_web_access_read_security_set();

// 1 for the Security User modules 0x2400 to 0x240F and this module 0x2480.
int SOP_is_module_handle_related_to_security(uint16_t handle);

// ---- passwords of users 1 to 16 (index = user - 1) -----------------------------------

// Refused (0) for an index above 15 or an absent user module.
int SOP_set_user_password(uint16_t index, const uint8_t* field);
int SOP_get_user_password(uint16_t index, uint8_t* field);
// The user's factory-default numeric field.
void SOP_clear_user_password(uint16_t index);

// ---- checks ----------------------------------------------------------------------------

inline constexpr const char SOP_Str_NoUserWithSecurityRights[] =
    "At Least One User Must Have Security Configuration Rights";
inline constexpr const char SOP_Str_NoUserConfigured[] =
    "At Least One User Must Be Configured To Use Advanced Security";
inline constexpr const char SOP_Str_NoSelfDelete[] =
    "Security Users Cannot Delete Themselves While Advanced Security Is Enabled";

// The factory user's rights under the rules of a user's rights: the first
// failing rule as "The Factory User <rule>", or null when sound.
const char* SOP_factory_configuration_error();
// Valid while advanced security is off and not asked for; else some
// present user must grant security configuration. The refusal's text, or
// null.
const char* SOP_overall_configuration_error();
int SOP_is_the_overall_security_phase_2_configuration_valid(AnyData* a);
int SOP_can_sec_module_be_deleted(AnyData* a, uint16_t instance);
// "Security User <n> <text>", or "The Factory User <text>" for user 0, as
// exception 3 in the AnyData (answers 0). The text lives in a buffer of the
// calling thread until it composes the next one.
int SOP_generate_custom_ext_exception(uint16_t user, const char* text, AnyData* a);
const char* SOP_compose_user_text(uint16_t user, const char* text);

// ---- the module --------------------------------------------------------------------------

void SOP_Factory_Init(int kind);
void SOP_PowerUp_Init();
