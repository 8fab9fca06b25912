// The alert service: the message table, the parameter check, sending and
// completion, and the dialling application of protocol 5.
#include "netmods/alert.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/map2.h"
#include "framework/scutils_timetag.h"
#include "framework/timeutil.h"
#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/pos_time.h"
#include "host/ravo_interfaces.h"

// clang-format off
constinit const std::array<AlertMessage, 41> alr_messages = {{
    {-100, 30, &AnyStr_AlertM100}, {-99, 25, &AnyStr_AlertM99}, {-98, 30, &AnyStr_AlertM98},
    {-97, 30, &AnyStr_AlertM97},   {-87, 30, &AnyStr_AlertM87}, {-96, 30, &AnyStr_AlertM96},
    {-91, 30, &AnyStr_AlertM91},   {-95, 30, &AnyStr_AlertM95}, {-94, 30, &AnyStr_AlertM94},
    {-93, 30, &AnyStr_AlertM93},   {-92, 30, &AnyStr_AlertM92}, {-90, 30, &AnyStr_AlertM90},
    {-81, 30, &AnyStr_AlertM81},   {-86, 30, &AnyStr_AlertM86}, {-85, 30, &AnyStr_AlertM85},
    {-88, 30, &AnyStr_AlertM88},   {-84, 30, &AnyStr_AlertM84}, {-83, 30, &AnyStr_AlertM83},
    {-82, 30, &AnyStr_AlertM82},   {-89, 30, &AnyStr_AlertM89}, {-80, 30, &AnyStr_AlertM80},
    {0, 25, &AnyStr_Alert0},       {17, 25, &AnyStr_Alert17},   {15, 25, &AnyStr_Alert15},
    {16, 25, &AnyStr_Alert16},     {1, 25, &AnyStr_Alert1},     {2, 25, &AnyStr_Alert2},
    {3, 25, &AnyStr_Alert3},       {4, 25, &AnyStr_Alert4},     {11, 25, &AnyStr_Alert11},
    {10, 25, &AnyStr_Alert10},     {9, 25, &AnyStr_Alert9},     {8, 25, &AnyStr_Alert8},
    {12, 25, &AnyStr_Alert12},     {13, 25, &AnyStr_Alert13},   {14, 25, &AnyStr_Alert14},
    {5, 25, &AnyStr_Alert5},       {6, 25, &AnyStr_Alert6},     {7, 30, &AnyStr_Alert7},
    {18, 10, &AnyStr_Alert18},     {19, 25, &AnyStr_Alert19},
}};
// clang-format on

const AnyData* alertmsg_GetMsgString(int16_t code) {
  // The table is not sorted by code, so the search goes through it in order and the first match
  // wins. An unknown code gives null, which alert_MsgText turns into an empty string.
  for (const AlertMessage& m : alr_messages)
    if (m.code == code) return m.text;
  return nullptr;
}

uint8_t alertmsg_GetMsgPriority(int16_t code) {
  for (const AlertMessage& m : alr_messages)
    if (m.code == code) return m.priority;
  // The table's lowest priority is 10, so 0 can only mean an unknown code.
  return 0;
}

const char* alert_MsgText(int16_t code) {
  const AnyData* text = alertmsg_GetMsgString(code);
  return text != nullptr ? static_cast<const char*>(AnyData_CastTo_VoidPtr(text)) : "";
}

namespace {

constexpr uint16_t kFirstCommModule = 0x0C00;
constexpr uint16_t kBlockConfig = 30040;
constexpr uint16_t kUnblockConfig = 30039;
constexpr uint32_t kBusyWindowMs = 5001;
constexpr uint32_t kTooLongMs = 300000;
constexpr int16_t kInitialisedProtocol = 201;

// The service's state.
AlertRequest m_CurrentAlertParams{};
// The module that holds the service, or 0 when it is free. alert_SendAlert claims it and
// alert_FreeInterface gives it back.
uint16_t m_hAlertingModule = 0;  // under cjkspriv
// What alert_SendAlert notes before it takes the port: the protocol to restore afterwards and the
// start of the time limit.
struct {
  int16_t protocol = kInitialisedProtocol;
  uint32_t start_tick = 0;
} m_ActiveModuleStatus;
// The dialling result, 0 for success. alert_Main writes it and alert_IsAlertDone reads it, but
// only once m_bSerialAlerting is false.
std::atomic<int16_t> m_iMailBox{0};
std::atomic<bool> m_bSerialAlerting{false};

// Enters the privileged section on construction and leaves it on destruction, so an early return
// cannot leave it held. Copying is barred because a copy would leave it twice.
struct Privileged {
  Privileged() { cjkspriv(1); }
  ~Privileged() { cjkspriv(0); }
  Privileged(const Privileged&) = delete;
  Privileged& operator=(const Privileged&) = delete;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Moves the text after its leading white space to the front and turns it
// to upper case.
template <std::size_t N>
void trim_and_upper(std::array<char, N>& field) {
  // The terminator is forced first, because a completely filled field would let strlen run past
  // its end. The last character is lost in that case.
  field[N - 1] = '\0';
  const char* from = Trimmed(field.data());
  const std::size_t n = std::strlen(from);
  // Source and target overlap, so memmove is needed; n + 1 takes the terminator along. "  atdt5"
  // has n = 5 and ends up as "ATDT5".
  std::memmove(field.data(), from, n + 1);
  for (std::size_t k = 0; k < n; ++k) field[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[k])));
}

// Comm modules' configuration block (30040) and release (30039).
int comm_config(uint16_t method) {
  alignas(8) std::array<uint8_t, 16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // A failed call and a "false" answer both come back as 0, so callers cannot tell them apart.
  if (Map2(kFirstCommModule, method, &a, 0) == 0) return 0;
  return AnyData_CastTo_Boolean(&a) != 0 ? 1 : 0;
}

// A comm task whose port is a serial device: only such a task may give its
// port to a modem alert. The TCP connections' tasks serve clients, and a
// modem alert there would drop the client.
ProtRecord* serial_comm_task(int16_t task) {
  // A negative task would turn into a very large number in the unsigned cast below.
  if (task < 0) return nullptr;
  ProtRecord* record = PROT_PointToBuffer(static_cast<uint32_t>(task));
  if (record == nullptr) return nullptr;
  char name[PROT_PORT_NAME_SIZE];
  PROT_PortName(record, name, sizeof name);
  posIoPortName parsed;
  if (posIoParseCommPortName(name, &parsed) != POS_OK || parsed.kind != posIoNameKind::Serial) return nullptr;
  return record;
}

void release_owner() {
  Privileged section;
  m_hAlertingModule = 0;
}

}  // namespace

const char* Trimmed(const char* text) {
  if (text == nullptr) return "";
  while (is_space(*text)) ++text;
  return text;
}

// Drops any claim and forgets the last request and result. The saved protocol goes back to its
// starting value until alert_SendAlert records a port's own.
void alert_InitializeInterface() {
  m_bSerialAlerting.store(false);
  release_owner();
  m_ActiveModuleStatus.protocol = kInitialisedProtocol;
  m_ActiveModuleStatus.start_tick = 0;
  m_CurrentAlertParams = AlertRequest{};
  m_iMailBox.store(0);
}

uint16_t alert_Owner() {
  Privileged section;
  return m_hAlertingModule;
}

// Returns null when the request is acceptable, else the text of the first problem found. It also
// edits the request: the destination, and the modem command of ports other than ODB, are trimmed
// and put in upper case, even if a later check fails.
const char* alert_ValidateParameters(AlertRequest* r) {
  if (r->type == ALERT_TYPE_EMAIL || r->type > ALERT_TYPE_MV90) return nullptr;
  const bool odb = r->port == ALERT_PORT_ODB;
  // A missing comm task is accepted only for the ODB port with dialback present.
  if (r->comm_task < 0 && !(odb && dialbackPresent() != 0)) return "No comm task assigned to serial port.";
  trim_and_upper(r->destination);
  const char* dial = r->destination.data();
  const char* at = std::strstr(dial, "ATDT");
  if (at == nullptr) at = std::strstr(dial, "ATDP");
  // A dial command is optional but must come first: "ATDT555" and "555" pass, "9ATDT555" does not.
  if (at != nullptr && at != dial) return "'ATDT(P)' not at beginning of dial string.";
  for (const char* c = Trimmed(dial); *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) < 0x20) return "Control characters in dial string.";
  if (odb) {
    const char* command = r->modem_command.data();
    if (command[0] != '\0') {
      // The first character must be a digit because strtoul would also accept blanks and a sign.
      // An empty command is allowed.
      if (std::isdigit(static_cast<unsigned char>(command[0])) == 0) return "Error in modem initialization string.";
      char* end = nullptr;
      const unsigned long value = std::strtoul(command, &end, 10);
      // Needs a whole number from 0 to 255: "255" passes, "256" and "12A" fail. A number too long
      // for strtoul comes back as its maximum and fails too.
      if (value > 255 || *end != '\0') return "Error in modem initialization string.";
    }
  } else {
    trim_and_upper(r->modem_command);
    const char* command = r->modem_command.data();
    const char* found = std::strstr(command, "AT");
    if (found != nullptr && found != command) return "Error in modem initialization string.";
  }
  if (r->type == ALERT_TYPE_ALPHA_PAGER) {
    for (const char* c = Trimmed(r->pager_id.data()); *c != '\0'; ++c)
      if (std::isdigit(static_cast<unsigned char>(*c)) == 0) return "Pager ID contains non-numeric characters.";
    for (const char* c = r->message.data(); *c != '\0'; ++c)
      if ((static_cast<unsigned char>(*c) & 0x80) != 0) return "Illegal 8-bit character(s) in page message.";
  }
  return nullptr;
}

// Returns 1 when the alert is under way; the module then owns the service until it calls
// alert_FreeInterface. The refusals give 0 and release the claim, except "in use", where the claim
// belongs to another module. The owner itself may send again.
int alert_SendAlert(uint16_t module, const AlertRequest* request, int16_t* code) {
  *code = ALERT_NULL_MESSAGE;
  {
    // Test and claim share one section, so two modules cannot both find the service free. It ends
    // before the slower port work.
    Privileged section;
    if (m_hAlertingModule != 0 && m_hAlertingModule != module) {
      *code = ALERT_ERR_IN_USE;
      return 0;
    }
    m_hAlertingModule = module;
  }
  // Cleared before the new alert starts, so an earlier result cannot be taken for this one.
  m_iMailBox.store(0);
  // Kept as a copy because alert_Main and alert_IsAlertDone read the request after this call has
  // returned.
  m_CurrentAlertParams = *request;
  if (request->type == ALERT_TYPE_EMAIL) {
    alertEmail_PostMessage(module, m_CurrentAlertParams);
    *code = 11;
    return 1;
  }
  // Only a comm task on a serial device takes a modem alert; the port of
  // any other (a client's TCP connection, or no task) is left alone.
  ProtRecord* port = serial_comm_task(request->comm_task);
  if (port == nullptr) {
    *code = ALERT_ERR_OPEN_PORT;
    release_owner();
    return 0;
  }
  // A port that has received nothing (all zeros) is not busy.
  const SCUTILS_Timetag last = PROT_LastReceiveTime(port);
  // Any reception within the last 5000 ms counts as busy, which keeps an alert from breaking into
  // a running exchange.
  if (last.time_value != 0 && SCUTILS_diff_timetag_vs_current_time_in_ms(&last) < kBusyWindowMs) {
    *code = ALERT_ERR_PORT_BUSY;
    release_owner();
    return 0;
  }
  if (PROT_CurrentProtocol(port) == PROT_ALERT) {
    *code = ALERT_ERR_ALREADY_RUNNING;
    release_owner();
    return 0;
  }
  m_ActiveModuleStatus.start_tick = posTickCount();
  // Must be read before PROT_SetProtocol below replaces it; alert_Main and alert_FreeInterface
  // restore the port from this value.
  m_ActiveModuleStatus.protocol = PROT_CurrentProtocol(port);
  if (comm_config(kBlockConfig) == 0) {
    *code = ALERT_ERR_BLOCK_CONFIG;
    release_owner();
    return 0;
  }
  // Set before the protocol changes. Otherwise alert_Main could finish and clear the flag first,
  // and setting it afterwards would make the alert look unfinished for good.
  m_bSerialAlerting.store(true);
  PROT_SetProtocol(port, PROT_ALERT);
  switch (request->type) {
    case ALERT_TYPE_VYN:
    case ALERT_TYPE_VELORIN: *code = 8; break;
    case ALERT_TYPE_ALPHA_PAGER: *code = 9; break;
    case ALERT_TYPE_NUMERIC_PAGER: *code = 10; break;
    case ALERT_TYPE_ASCII: *code = 12; break;
    default: *code = ALERT_NULL_MESSAGE; break;
  }
  return 1;
}

// Returns 1 when polling can stop and 0 to ask again. With no owner it stops with an invalid
// handle code; with another owner it gives that code but returns 0.
int alert_IsAlertDone(uint16_t module, int16_t* code) {
  *code = ALERT_NULL_MESSAGE;
  const uint16_t owner = alert_Owner();
  if (owner == 0) {
    *code = ALERT_ERR_INVALID_HANDLE;
    return 1;
  }
  if (owner != module) {
    *code = ALERT_ERR_INVALID_HANDLE;
    return 0;
  }
  if (m_CurrentAlertParams.type == ALERT_TYPE_EMAIL) return alertEmail_CheckForDone(code);
  if (m_bSerialAlerting.load()) return 0;
  const ProtRecord* port = PROT_PointToBuffer(static_cast<uint32_t>(m_CurrentAlertParams.comm_task));
  // The dialling may be over while the port still runs the alert protocol, so the alert counts as
  // done only when the port has left it.
  if (port != nullptr && PROT_CurrentProtocol(port) == PROT_ALERT) return 0;
  *code = m_iMailBox.load();
  return 1;
}

int alert_IsSerialAlertTakingTooLong() {
  if (m_CurrentAlertParams.type == ALERT_TYPE_EMAIL) return 0;
  if (alert_ElapsedTimeInMilliseconds(m_ActiveModuleStatus.start_tick) <= kTooLongMs) return 0;
  // Restarting the clock makes a long alert report once every five minutes instead of on every
  // call.
  m_ActiveModuleStatus.start_tick = posTickCount();
  return 1;
}

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
uint32_t alert_ElapsedTimeInMilliseconds(uint32_t start) { return posTickCount() - start; }

void alert_FreeInterface(uint16_t module) {
  // Module 0 needs its own test, because it would equal the owner of a free service.
  if (alert_Owner() != module || module == 0) return;
  if (m_CurrentAlertParams.type != ALERT_TYPE_EMAIL) {
    // Also when the comm task has not taken protocol 5 up yet.
    if (ProtRecord* port = PROT_PointToBuffer(static_cast<uint32_t>(m_CurrentAlertParams.comm_task));
        port != nullptr && (PROT_CurrentProtocol(port) == PROT_ALERT || port->requested_protocol.load() == PROT_ALERT))
      PROT_SetProtocol(port, m_ActiveModuleStatus.protocol);
    // Releases the block set by alert_SendAlert. A failure is only logged, and the service is
    // freed all the same.
    if (comm_config(kUnblockConfig) == 0) varg_debugp(0, "alert_Main(): UnblockCommConfig() failed\n");
  }
  release_owner();
}

bool alert_IsDialling() { return m_bSerialAlerting.load(); }

// ---- the dialling application --------------------------------------------------

void alert_Install(alertDialRecord* r, const char* port_name, int32_t, int32_t baud, int32_t, int32_t line) {
  std::snprintf(r->port_name, sizeof r->port_name, "%s", port_name == nullptr ? "" : port_name);
  r->baud = baud;
  r->line = line;
}

void alert_SetDonePtr(alertDialRecord* r, std::atomic<int16_t>* done) { PROT_StoreDonePtr(r, done); }

// Carries out the stored request: open the port, set up the modem, dial, send, restore, close.
// Each stage runs only if the one before returned 0, and the first error becomes the result. Modem
// settings are restored and the port closed after any successful open, even when dialling failed.
void alert_Main(alertDialRecord* r) {
  const AlertRequest& request = m_CurrentAlertParams;
  ProtRecord* port = PROT_PointToBuffer(static_cast<uint32_t>(request.comm_task));
  while (!PROT_IsDone(r->done)) {
    int result = 0;
    if (alertMdm_OpenSerialPort(r) == 0) {
      result = ALERT_ERR_OPEN_PORT;
    } else {
      if (alertMdm_HangupModem(r) == 0) varg_debugp(0, "alertMdm_HangupModem() fails\n");
      result = alertMdm_InitModem(r, request.modem_command.data(), 3);
      if (result == 0) {
        result = alertMdm_DialModem(r, request.destination.data(), request.type);
        if (result == 0) {
          alertMdm_FlushWriteBuffer(&r->port);
          switch (request.type) {
            case ALERT_TYPE_ALPHA_PAGER: result = alertAlphaPager_SendMessage(&r->port, request); break;
            case ALERT_TYPE_VYN:
            case ALERT_TYPE_VELORIN: result = alertVelorin_SendMessage(&r->port, request); break;
            case ALERT_TYPE_ASCII: alertAscii_SendMessage(&r->port, request); break;
            default: break;  // a numeric page is the call itself
          }
          alertMdm_FlushRXBuffer(&r->port);
          alertMdm_HangupModem(r);
        }
      }
      alertMdm_RestoreModemSettings(r);
      alertMdm_CloseSerialPort(&r->port);
    }
    // Stored before m_bSerialAlerting is cleared below, so a poller that sees the flag down finds
    // the result in place.
    m_iMailBox.store(static_cast<int16_t>(result));
    if (port != nullptr) PROT_SetProtocol(port, m_ActiveModuleStatus.protocol);
    // Without a port no protocol change can be requested, so the loop leaves after one pass.
    if (port == nullptr) break;
  }
  m_bSerialAlerting.store(false);
}

// The buffer must have room for length + 1 bytes, since the terminator comes on top of length. The
// full text has 19 characters with two-digit fields; a length of 10 keeps just the date.
void alert_ConvertTriggerTime(uint32_t seconds, char* buffer, std::size_t length) {
  uint8_t c[TIMECAL_BYTES];
  TimeConvertToCalendar(seconds, c);
  char text[64];
  std::snprintf(text, sizeof text, "%-2.2d/%-2.2d/%-2.2d%-2.2d %-2.2d:%-2.2d:%-2.2d", c[TIMECAL_DAY], c[TIMECAL_MONTH],
                c[TIMECAL_CENTURY], c[TIMECAL_YEAR], c[TIMECAL_HOUR], c[TIMECAL_MINUTE], c[TIMECAL_SECOND]);
  if (length < 50) text[std::min(length, sizeof text - 1)] = '\0';
  std::snprintf(buffer, length + 1, "%s", text);
}

namespace {

// These adapters pick the alert part out of the shared work buffer, so the dialling code depends
// only on its own record.
void app_install(protWorkBuffer* b, const char* name, int32_t unit, int32_t baud, int32_t timeout, int32_t line) {
  alert_Install(&b->alert, name, unit, baud, timeout, line);
}
void app_main(protWorkBuffer* b) { alert_Main(&b->alert); }
void app_set_done(protWorkBuffer* b, std::atomic<int16_t>* done) { alert_SetDonePtr(&b->alert, done); }

// Protocol 5 runs the dialling application.
struct Registration {
  Registration() { PROT_SetAlertApplication(ProtApplication{app_install, app_main, app_set_done}); }
};
// Its constructor runs during static initialisation, which registers the application without an
// explicit call.
const Registration registration;

}  // namespace
