// The alert service: sends one alert at a time for the Alert modules
// (netmods/alr.h). It owns the request of the module that holds it, checks
// alert parameters before a module goes online, takes a serial comm port
// away from its normal protocol for a modem alert (protocol 5, whose
// dialling application runs in that port's comm task), hands e-mail alerts
// to the e-mail task (netmods/email.h) and reports completion with a code
// of the alert message table.
//
// The modem dialogue, the alarm-server, ASCII and numeric-page channels and
// the e-mail hand-over are netmods/alertmdm.cpp and alertemail.cpp, the
// alphanumeric pager (TAP) netmods/alertpager.cpp.
//
// Threads: the service's calls come from the Alert module's step and
// method handler (framework lock held); the dialling application runs in
// the comm task of the port, without the framework lock. The owner word is
// taken inside the non-preemptible section; the result word and the running
// flag are atomic, and the request copy is written before the port is
// switched to protocol 5 and read only by the application after that.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "comms/port.h"
#include "comms/prot.h"
#include "framework/anydata.h"

// Port selectors ("Com Port").
inline constexpr uint8_t ALERT_PORT_COMM1 = 0;
inline constexpr uint8_t ALERT_PORT_COMM2 = 1;
inline constexpr uint8_t ALERT_PORT_COMM4 = 2;
inline constexpr uint8_t ALERT_PORT_ODB = 3;
inline constexpr uint8_t ALERT_PORT_ETHERNET = 4;
inline constexpr uint8_t ALERT_PORT_NONE = 5;

// Alert types ("Type").
inline constexpr uint8_t ALERT_TYPE_VYN = 0;
inline constexpr uint8_t ALERT_TYPE_VELORIN = 1;
inline constexpr uint8_t ALERT_TYPE_ALPHA_PAGER = 2;
inline constexpr uint8_t ALERT_TYPE_NUMERIC_PAGER = 3;
inline constexpr uint8_t ALERT_TYPE_ASCII = 4;
inline constexpr uint8_t ALERT_TYPE_EMAIL = 5;
inline constexpr uint8_t ALERT_TYPE_MV90 = 6;

// Field sizes (the longest text and its NUL).
inline constexpr std::size_t ALERT_MESSAGE_SIZE = 121;
inline constexpr std::size_t ALERT_LOCATION_SIZE = 61;
inline constexpr std::size_t ALERT_MODEM_COMMAND_SIZE = 61;
inline constexpr std::size_t ALERT_PAGER_ID_SIZE = 17;
inline constexpr std::size_t ALERT_DESTINATION_SIZE = 51;
inline constexpr std::size_t ALERT_EMAIL_FROM_SIZE = 81;

// The request an Alert module builds and the service copies whole.
struct AlertRequest {
  uint8_t port = ALERT_PORT_NONE;
  int16_t comm_task = -1;  // -1 none (Ethernet), -2 the Outage Dialback modem
  uint8_t priority = 0;
  uint8_t type = 0;
  uint32_t trigger_time = 0;  // seconds since 1970
  std::array<char, ALERT_MESSAGE_SIZE> message{};
  std::array<char, ALERT_LOCATION_SIZE> location{};
  std::array<char, ALERT_MODEM_COMMAND_SIZE> modem_command{};
  std::array<char, ALERT_PAGER_ID_SIZE> pager_id{};
  std::array<char, ALERT_DESTINATION_SIZE> destination{};
  uint16_t instance = 0;
  std::array<char, ALERT_EMAIL_FROM_SIZE> email_from{};
};

// Codes of the message table used by name.
inline constexpr int16_t ALERT_SENT = 0;
inline constexpr int16_t ALERT_NULL_MESSAGE = 19;
inline constexpr int16_t ALERT_ERR_ATZ = -100;
inline constexpr int16_t ALERT_ERR_USER_INIT = -99;
inline constexpr int16_t ALERT_ERR_USER_INIT_SILENT = -98;
inline constexpr int16_t ALERT_ERR_NO_CONNECT = -97;
inline constexpr int16_t ALERT_ERR_READ = -96;
inline constexpr int16_t ALERT_ERR_NO_DIALTONE = -95;
inline constexpr int16_t ALERT_ERR_BUSY = -94;
inline constexpr int16_t ALERT_ERR_PORT_BUSY = -93;
inline constexpr int16_t ALERT_ERR_BLOCK_CONFIG = -92;
inline constexpr int16_t ALERT_ERR_OPEN_PORT = -91;
inline constexpr int16_t ALERT_ERR_CARRIER = -90;
inline constexpr int16_t ALERT_ERR_PAGING_TIMEOUT = -89;
inline constexpr int16_t ALERT_ERR_FORCED_DISCONNECT = -88;
inline constexpr int16_t ALERT_ERR_NO_ACK = -87;
inline constexpr int16_t ALERT_ERR_TOO_LONG = -86;
inline constexpr int16_t ALERT_ERR_INVALID_STATE = -85;
inline constexpr int16_t ALERT_ERR_INVALID_HANDLE = -84;
inline constexpr int16_t ALERT_ERR_IN_USE = -83;
inline constexpr int16_t ALERT_ERR_ALREADY_RUNNING = -82;
inline constexpr int16_t ALERT_ERR_EMAIL = -81;
inline constexpr int16_t ALERT_ERR_NO_HARDWARE = -80;

// A row of the alert message table: code, event priority, text.
struct AlertMessage {
  int16_t code;
  uint8_t priority;
  const AnyData* text;  // a constant text (tag 28), so events keep it
};
extern const std::array<AlertMessage, 41> alr_messages;
// The text of a code (a constant text), null for a code not in the table.
const AnyData* alertmsg_GetMsgString(int16_t code);
// The event priority of a code, 0 for a code not in the table.
uint8_t alertmsg_GetMsgPriority(int16_t code);
inline const AnyData* alert_GetMsgString(int16_t code) { return alertmsg_GetMsgString(code); }
inline uint8_t alert_GetMsgPriority(int16_t code) { return alertmsg_GetMsgPriority(code); }
// The plain text of a code ("" for none).
const char* alert_MsgText(int16_t code);

// ---- the service --------------------------------------------------------------

void alert_InitializeInterface();
// Null when the request may be sent, else what is wrong. Normalises the
// request's dial string and modem command in place.
const char* alert_ValidateParameters(AlertRequest* request);
// 1 accepted, 0 refused; the code of the answer in `code`.
int alert_SendAlert(uint16_t module, const AlertRequest* request, int16_t* code);
// 1 when that module's alert has ended (its result in `code`), 0 while it
// runs.
int alert_IsAlertDone(uint16_t module, int16_t* code);
// 1 at most once per 300 s while a modem alert runs longer than that.
int alert_IsSerialAlertTakingTooLong();
// Milliseconds since `start` on the tick: the unsigned difference modulo
// 2^32, so a wait across the tick's wrap is counted right.
uint32_t alert_ElapsedTimeInMilliseconds(uint32_t start);
// Releases the service when that module holds it.
void alert_FreeInterface(uint16_t module);
// The module handle that holds the service, 0 when free.
uint16_t alert_Owner();

// The dialling application (protocol 5), called by the comm task's
// protocol loop in this order.
void alert_Install(alertDialRecord* record, const char* port_name, int32_t unit, int32_t baud, int32_t rx_timeout_ms,
                   int32_t line);
void alert_SetDonePtr(alertDialRecord* record, std::atomic<int16_t>* done);
void alert_Main(alertDialRecord* record);
// The dialling application is running (a modem alert is under way).
bool alert_IsDialling();

// "DD/MM/CCYY HH:MM:SS" (UTC) of the seconds; cut to `length` characters
// when `length` is below 50. `buffer` holds at least length + 1 bytes.
void alert_ConvertTriggerTime(uint32_t seconds, char* buffer, std::size_t length);
// The text after its leading white space.
const char* Trimmed(const char* text);

// ---- the modem dialogue and the channels (alertmdm.cpp, alertpager.cpp) -------

inline constexpr uint32_t ALERT_MODEM_BUFFER = 512;   // modem replies kept
inline constexpr uint32_t ALERT_SERVER_BUFFER = 130;  // alarm-server replies kept
inline constexpr uint32_t ALERT_PAGER_BUFFER = 200;   // pager replies kept
inline constexpr uint32_t ALERT_WRITE_STALL_MS = 10000;
inline constexpr int ALERT_TAP_NAK_RESTARTS = 3;

int alertMdm_OpenSerialPort(alertDialRecord* record);
void alertMdm_CloseSerialPort(posIo* port);
// 0, or -2 on a port error or when no byte moved for 10 s.
int alertMdm_Write(posIo* port, const char* text);
int alertMdm_WriteBytes(posIo* port, const char* data, std::size_t length);
void alertMdm_FlushRXBuffer(posIo* port);
void alertMdm_FlushWriteBuffer(posIo* port);
// The code of the first modem response of the table found in the text (its
// first character then overwritten with '~'), or 9.
int alertMdm_InterpretModemResponse(char* text);
// 0 OK, 1 ERROR, 9 nothing within the time-out.
int WaitForModemCmdResponse(posIo* port, uint32_t timeout_ms);
bool WaitForOK(posIo* port, uint32_t timeout_ms);
int alertMdm_InitModem(alertDialRecord* record, const char* command, int tries);
int alertMdm_DialModem(alertDialRecord* record, const char* dial, uint8_t type);
int alertMdm_HangupModem(alertDialRecord* record);
int alertMdm_RestoreModemSettings(alertDialRecord* record);

// The alarm-server text of a request (CR "BEGIN" CR LF "ALARM" TAB ...).
std::size_t alertVelorin_BuildMessage(const AlertRequest& request, char* out, std::size_t size);
int alertVelorin_SendMessage(posIo* port, const AlertRequest& request);
void alertAscii_SendMessage(posIo* port, const AlertRequest& request);

// TAP (alphanumeric paging).
inline constexpr int TAP_CARRIER = 0;
inline constexpr int TAP_ID = 1;
inline constexpr int TAP_NAK = 2;
inline constexpr int TAP_ACK = 3;
inline constexpr int TAP_RS = 4;
inline constexpr int TAP_RDY = 5;
inline constexpr int TAP_DISCONNECT = 6;
inline constexpr int TAP_NONE = 100;
void StripCtlCharacters(char* text);
void EnsureEvenParity(char* text, std::size_t length);
int InterpretTAPResponse(const char* text, std::size_t* position);
// The block of a page (with parity): STX, id, CR, message, CR, ETX, the
// checksum's three characters, CR. Answers its length.
std::size_t alertAlphaPager_BuildBlock(const char* pager_id, const char* message, char* out, std::size_t size);
int alertAlphaPager_SendMessage(posIo* port, const AlertRequest& request);

// A reply text of at most N characters that keeps its newest ones: bytes
// that do not fit push the oldest out.
template <std::size_t N>
struct AlertReplyText {
  std::array<char, N + 1> text{};
  std::size_t held = 0;
  // Drops what came before; answers the characters shifted out.
  std::size_t append(const char* data, std::size_t n) {
    if (n > N) {
      data += n - N;
      n = N;
    }
    std::size_t dropped = 0;
    if (held + n > N) {
      dropped = held + n - N;
      for (std::size_t k = dropped; k < held; ++k) text[k - dropped] = text[k];
      held -= dropped;
    }
    for (std::size_t k = 0; k < n; ++k) text[held + k] = data[k];
    held += n;
    text[held] = '\0';
    return dropped;
  }
  void clear() {
    held = 0;
    text[0] = '\0';
  }
  char* c_str() { return text.data(); }
};

// ---- the e-mail hand-over (alertemail.cpp) -----------------------------------------

void alertEmail_PostMessage(uint16_t module, const AlertRequest& request);
int alertEmail_CheckForDone(int16_t* code);
