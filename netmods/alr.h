// The Alert module (class 558, "Alert", prefix "ALR"): sends a short text
// alert when its Trigger input pulses (to an alarm server over a modem, to
// a pager, as ASCII text or as an e-mail) through the alert service
// (netmods/alert.h), and follows it through pending, sending, retry and
// lockout with boolean outputs, Success and Fail pulses and an event for
// every step.
//
// 10 instances, module handles 0x1880 to 0x1889, manager 0x00A2. Inputs
// Source 1 to 4 (numeric, bounded numeric or boolean), Enable (boolean),
// Trigger and Reset (pulse). Setups Message, Priority, Destination, Type,
// PagerNum, Com Port, Attempts, Retry Time, Lockout Time, Location,
// ModemInit, Email From. Outputs Pending, Sending, Lockout, Success, Fail.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"
#include "netmods/alert.h"

inline constexpr uint16_t ALR_CLASS_ID = 558;
inline constexpr uint16_t ALR_FIRST_HANDLE = 0x1880;
inline constexpr uint16_t ALR_NUM_INSTANCES = 10;
inline constexpr uint16_t ALR_MANAGER_HANDLE = 0x00A2;
inline constexpr std::size_t ALR_INPUT_RECORDS = 7;
enum AlrInput : std::size_t { ALR_IN_SOURCE_1 = 0, ALR_IN_ENABLE = 4, ALR_IN_TRIGGER = 5, ALR_IN_RESET = 6 };
inline constexpr uint32_t ALR_HOLDOFF_MS = 20000;

// First handles (instance i at + i).
inline constexpr uint16_t ALR_MESSAGE = 0x134B, ALR_PRIORITY = 0x7346, ALR_DESTINATION = 0x135F, ALR_TYPE = 0x7B11,
                          ALR_PAGER_NUM = 0x1373, ALR_COM_PORT = 0x7B1B, ALR_ATTEMPTS = 0x7350, ALR_RETRY_TIME = 0x735A,
                          ALR_LOCKOUT_TIME = 0x7364, ALR_LOCATION = 0x1355, ALR_MODEM_INIT = 0x1369,
                          ALR_EMAIL_FROM = 0x5520;
inline constexpr uint16_t ALR_PENDING = 0x619B, ALR_SENDING = 0x61A5, ALR_LOCKOUT = 0x61AF, ALR_SUCCESS = 0x6AF4,
                          ALR_FAIL = 0x6AFE;

// Working states.
enum AlrState : uint32_t {
  ALR_POWER_UP_WAIT = 0,
  ALR_IDLE = 1,
  ALR_PENDING_STATE = 2,
  ALR_SENDING_STATE = 3,
  ALR_LOCKOUT_STATE = 4,
  ALR_RETRY_WAIT = 5,
  ALR_RESEND = 6,
};

struct AlrStatus {
  AlertRequest request{};
  uint32_t lockout_start = 0;
  uint32_t retry_start = 0;
  uint32_t retriggered = 0;
  uint32_t resend = 0;
  uint32_t refresh_pending = 0;
  uint32_t state = ALR_POWER_UP_WAIT;
  int16_t retries_left = 0;
  int16_t last_failure = ALERT_NULL_MESSAGE;
};
// Kept over a power cycle on the meter (cleared at every start here).
struct AlrInternal {
  uint32_t in_progress = 0;
  std::array<AnyData, 4> snapshot{};
};

MODHELP_DECLARE_STATE(ALR, ALR_NUM_INSTANCES, ALR_INPUT_RECORDS);
// Setup cells and texts.
inline constexpr std::size_t ALR_SETUPS = 12;
enum AlrSetup : std::size_t {
  ALR_S_MESSAGE,
  ALR_S_PRIORITY,
  ALR_S_DESTINATION,
  ALR_S_TYPE,
  ALR_S_PAGER_NUM,
  ALR_S_COM_PORT,
  ALR_S_ATTEMPTS,
  ALR_S_RETRY_TIME,
  ALR_S_LOCKOUT_TIME,
  ALR_S_LOCATION,
  ALR_S_MODEM_INIT,
  ALR_S_EMAIL_FROM,
};
extern std::array<std::array<AnyData, ALR_SETUPS>, ALR_NUM_INSTANCES> ALR_Setup;
extern std::array<std::array<char, ALERT_MESSAGE_SIZE>, ALR_NUM_INSTANCES> ALR_MessageText;
extern std::array<std::array<char, ALERT_DESTINATION_SIZE>, ALR_NUM_INSTANCES> ALR_DestinationText;
extern std::array<std::array<char, ALERT_PAGER_ID_SIZE>, ALR_NUM_INSTANCES> ALR_PagerText;
extern std::array<std::array<char, ALERT_LOCATION_SIZE>, ALR_NUM_INSTANCES> ALR_LocationText;
extern std::array<std::array<char, ALERT_MODEM_COMMAND_SIZE>, ALR_NUM_INSTANCES> ALR_ModemInitText;
extern std::array<std::array<char, ALERT_EMAIL_FROM_SIZE>, ALR_NUM_INSTANCES> ALR_EmailFromText;
// Outputs: Pending, Sending, Lockout, Success, Fail.
extern std::array<std::array<AnyData, 5>, ALR_NUM_INSTANCES> ALR_Output;
extern std::array<AlrStatus, ALR_NUM_INSTANCES> m_AlertModulesStatus;
extern std::array<AlrInternal, ALR_NUM_INSTANCES> ALR_Internal;
extern std::array<uint32_t, ALR_NUM_INSTANCES> ALR_UpdateTime;
extern uint32_t m_ptTRANHoldoff;

extern const ModuleRegisters ALR_registers;
extern const ModuleType ALR_Type;

void ALR_Factory_Init();
void ALR_PowerUp_Init();
void ALR_Operate(uint16_t instance);
void ALR_destroy_cleanup(uint16_t instance);

void ALR_SetAlertParameters(uint16_t instance, const AlertRequest& request);
void ALR_GetAlertParameters(uint16_t instance, AlertRequest* request);
void ALR_GetAlertMsgString(uint16_t instance, char* buffer);
// The alert text of the template (the snapshot taken unless resending).
void BuildAlertMessage(uint16_t instance, bool resend);
// The comm task of a port selector (the model's port table), -1 for none.
int16_t ALR_PLAT_GetProtIndex(uint8_t selector);
int ALR_PLAT_IsPortPresent(uint8_t selector);
// Seconds from start to now, the 32-bit count's wrap as the meter counts it.
uint32_t DiffTime(uint32_t start, uint32_t now);
