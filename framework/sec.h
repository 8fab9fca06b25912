// The Security User module type (class 585, prefix "SEC", 16 instances,
// handles 0x2400 to 0x240F, manager 0x00BA): one module per security user 1
// to 16 (user = instance + 1). Its six enumerated setup registers ("No" /
// "Yes") grant the user the six access rights; its password is kept by the
// Security Options module (framework/sop.h). Users exist only once their
// module is created; creating a module resets the user's password to its
// factory default.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/modhelp.h"
#include "framework/regcat.h"

inline constexpr uint16_t SEC_CLASS_ID = 585;
inline constexpr uint16_t SEC_MODULE_HANDLE = 0x2400;
inline constexpr uint16_t SEC_MANAGER_HANDLE = 0x00BA;
inline constexpr uint16_t SEC_NUM_MODULES = 16;

// First handles of the setup registers (instance i at first + i), in the
// order of method 1004, and of the stored-only calibration-access register.
inline constexpr uint16_t SEC_READ_ACCESS_HANDLE = 0x7ED2;
inline constexpr uint16_t SEC_PEAK_DEMAND_RESET_ACCESS_HANDLE = 0x7EE2;
inline constexpr uint16_t SEC_TIME_SYNC_ACCESS_HANDLE = 0x7EF2;
inline constexpr uint16_t SEC_FULL_METER_CONFIG_ACCESS_HANDLE = 0x7F02;
inline constexpr uint16_t SEC_TEST_MODE_ACCESS_HANDLE = 0x7F12;
inline constexpr uint16_t SEC_SECURITY_CONFIG_ACCESS_HANDLE = 0x7F22;
inline constexpr uint16_t SEC_USER_CALIBRATION_ACCESS_HANDLE = 0xC14C;
inline constexpr std::size_t SEC_NUM_SETUPS = 6;

// Register cells, one per instance.
extern std::array<AnyData, SEC_NUM_MODULES> SEC_Read_Access, SEC_Peak_Demand_Reset_Access, SEC_Time_Sync_Access,
    SEC_Full_Meter_Config_Access, SEC_Test_Mode_Access, SEC_Password_Config_Access, SEC_User_Calibration_Access;

// Module state.
MODHELP_DECLARE_STATE(SEC, SEC_NUM_MODULES, 0);

extern const ModuleRegisters SEC_registers;
// The typical module table with the input methods never allowed (the
// Security Options module has the same).
inline constexpr auto SEC_MethodSecurity = MODHELP_security<SECF_NO_INPUTS>();
inline constexpr uint8_t SEC_UPDATE_RATE_ONE_SECOND = 3;
extern const ModuleType SEC_Type;

// The register cell of an instance that grants `bit` (1, 2, 4, 8, 16, 32);
// null for any other bit or instance.
const AnyData* SEC_access_register(uint16_t instance, uint16_t bit);
// 1 when the instance's module exists / is online.
bool SEC_is_present(uint16_t instance);
bool SEC_is_online(uint16_t instance);

// The rules of one user's rights, on his registers: 1 when sound, else 0
// with exception 3 "Security User <n> <rule>" of the last rule that fails.
int SEC_is_the_sec_configuration_valid(uint16_t instance, AnyData* a);
// The same as a text (in the thread's composed-text buffer, see
// SOP_generate_custom_ext_exception); null when sound.
const char* SEC_configuration_error(uint16_t instance);
// The access word of a set of rights under those rules: the text of the
// last failing rule, or null when they are sound.
const char* SEC_rights_error(uint16_t access_word, bool first_only);

void SEC_Factory_Init(int kind);
void SEC_PowerUp_Init();
void SEC_destroy_cleanup(uint16_t instance);
void SEC_Initialize_Internal_Configuration_Data();
void SEC_initialize_output_registers();
