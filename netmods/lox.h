// The Log Export module (class 584, "Log Export", prefix "LOX"): e-mails a
// log's new records. When its Send input pulses while it is enabled and the
// Source log holds records not sent yet, it posts an e-mail request for
// the log to the e-mail task (netmods/email.h) and publishes the outcome:
// Success or Fail pulses and the records the mail carried.
//
// 50 instances, module handles 0x2380 to 0x23B1, manager 0x00B9. Inputs
// Source (a log), Enable (boolean), Send (pulse). Every register has its
// 50 handles in three runs (instances 1-20, 21-32, 33-50).
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "netmods/email.h"

inline constexpr uint16_t LOX_CLASS_ID = 584;
inline constexpr uint16_t LOX_FIRST_HANDLE = 0x2380;
inline constexpr uint16_t LOX_NUM_INSTANCES = 50;
inline constexpr uint16_t LOX_MANAGER_HANDLE = 0x00B9;
inline constexpr std::size_t LOX_INPUT_RECORDS = 3;
enum LoxInput : std::size_t { LOX_IN_SOURCE = 0, LOX_IN_ENABLE = 1, LOX_IN_SEND = 2 };

inline constexpr std::size_t LOX_SETUPS = 8;
enum LoxSetup : std::size_t {
  LOX_S_DESTINATION,
  LOX_S_MAX_RECORDS,
  LOX_S_EMAIL_FROM,
  LOX_S_NAMESPACE,
  LOX_S_NAME,
  LOX_S_TYPE,
  LOX_S_MIME_TYPE,
  LOX_S_EXTENSION,
};
enum LoxOutput : std::size_t { LOX_O_SENDING, LOX_O_RECORDS_SENT, LOX_O_SUCCESS, LOX_O_FAIL, LOX_OUTPUTS };
inline constexpr std::size_t LOX_TEXT_SIZE = 81;

MODHELP_DECLARE_STATE(LOX, LOX_NUM_INSTANCES, LOX_INPUT_RECORDS);
extern std::array<std::array<AnyData, LOX_SETUPS>, LOX_NUM_INSTANCES> LOX_Setup;
// Texts of the string setups (all but Max Send Records, whose slot is
// unused).
extern std::array<std::array<std::array<char, LOX_TEXT_SIZE>, LOX_SETUPS>, LOX_NUM_INSTANCES> LOX_Text;
extern std::array<std::array<AnyData, LOX_OUTPUTS>, LOX_NUM_INSTANCES> LOX_Output;
extern std::array<EmailRecord, LOX_NUM_INSTANCES> LOX_Email;
extern std::array<uint32_t, LOX_NUM_INSTANCES> LOX_log_position_of_last_email;

extern const ModuleRegisters LOX_registers;
extern const ModuleType LOX_Type;

void LOX_Factory_Init();
void LOX_PowerUp_Init();
void LOX_Operate(uint16_t instance);
void LOX_Set_Outputs_to_Not_Available(uint16_t instance);
void LOX_Initialize_Outputs(uint16_t instance);
// The log's position (method 40), 0 when it cannot be read.
uint32_t LOX_read_log_position(uint16_t log);
// A setup register's handle of an instance.
uint16_t LOX_setup_handle(uint16_t instance, std::size_t setup);
