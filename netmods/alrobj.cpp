// The Alert module's state, registers, initialisation, step, message
// building and events.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/dtreg.h"
#include "framework/map2.h"
#include "host/pos_time.h"
#include "host/time_ravo.h"
#include "netmods/alr.h"

MODHELP_DEFINE_STATE(ALR, ALR_NUM_INSTANCES, ALR_INPUT_RECORDS);
// Setup cells by instance and AlrSetup column. The characters of the string setups live in the
// text arrays below, which kSetups pairs with their columns.
std::array<std::array<AnyData, ALR_SETUPS>, ALR_NUM_INSTANCES> ALR_Setup{};
std::array<std::array<char, ALERT_MESSAGE_SIZE>, ALR_NUM_INSTANCES> ALR_MessageText{};
std::array<std::array<char, ALERT_DESTINATION_SIZE>, ALR_NUM_INSTANCES> ALR_DestinationText{};
std::array<std::array<char, ALERT_PAGER_ID_SIZE>, ALR_NUM_INSTANCES> ALR_PagerText{};
std::array<std::array<char, ALERT_LOCATION_SIZE>, ALR_NUM_INSTANCES> ALR_LocationText{};
std::array<std::array<char, ALERT_MODEM_COMMAND_SIZE>, ALR_NUM_INSTANCES> ALR_ModemInitText{};
std::array<std::array<char, ALERT_EMAIL_FROM_SIZE>, ALR_NUM_INSTANCES> ALR_EmailFromText{};
std::array<std::array<AnyData, 5>, ALR_NUM_INSTANCES> ALR_Output{};
std::array<AlrStatus, ALR_NUM_INSTANCES> m_AlertModulesStatus{};
std::array<AlrInternal, ALR_NUM_INSTANCES> ALR_Internal{};
std::array<uint32_t, ALR_NUM_INSTANCES> ALR_UpdateTime{};
// Tick count at which the power-up wait ends, shared by all instances and set in ALR_PowerUp_Init.
uint32_t m_ptTRANHoldoff = 0;

namespace {

// Column order of ALR_Output. alrmap.cpp addresses the same columns by plain numbers, so a
// reordering must be made there too.
enum Output : std::size_t { kPending, kSending, kLockout, kSuccess, kFail };

// The first argument of each declaration in kSetups and kOutputs is a position in this list, as
// are the module type's input names: 5 is "Message", 17 is "Pending". Inserting a name shifts
// those after it, and their numbers must follow.
constexpr std::array<const char*, 23> kRegisterNames = {
    "Source",     "Enable",   "Trigger",  "Reset",     "Priority", "Message",    "Location",     "Destination",
    "Type",       "Com Port", "PagerNum", "ModemInit", "Attempts", "Retry Time", "Lockout Time", "EvPriority",
    "Email From", "Pending",  "Sending",  "Lockout",   "Success",  "Fail",       "Event"};

// Each entry carries its own number, so the order here is free: "Velorin" is 1 but stands last.
constexpr std::array<EnumEntry, 7> kTypeEntries = {{{0, "VYN Alert"},
                                                    {2, "AlphaNumeric Pager"},
                                                    {3, "Numeric Pager"},
                                                    {4, "ASCII"},
                                                    {5, "Email"},
                                                    {6, "MV90 VYN"},
                                                    {1, "Velorin"}}};
constexpr EnumList ALR_Type_Enums{kTypeEntries.data(), kTypeEntries.size()};
constexpr std::array<EnumEntry, 6> kComPortEntries = {
    {{0, "Comm 1"}, {1, "Comm 2"}, {2, "Comm 4"}, {3, "Outage Dialback"}, {4, "Ethernet"}, {5, "Not a port"}}};
constexpr EnumList ALR_ComPort_Enums{kComPortEntries.data(), kComPortEntries.size()};

// The upper bound of 255 lets the priority fit the 8-bit field that ALR_GetAlertParameters casts
// it to.
constexpr NBBounds ALR_PriorityBounds{ADT_UINT32, 0, 128, 255, ADT_UINT32};
// The lower bound of 1 keeps the retry count, attempts less one, from going below zero.
constexpr NBBounds ALR_AttemptsBounds{ADT_UINT32, 1, 3, 15, ADT_UINT32};
// Retry and lockout times are compared with differences of the seconds clock, so 86400 is one day.
// A lockout time of 0 skips the lockout.
constexpr NBBounds ALR_RetryTimeBounds{ADT_UINT32, 5, 15, 86400, ADT_UINT32};
constexpr NBBounds ALR_LockoutTimeBounds{ADT_UINT32, 0, 0, 86400, ADT_UINT32};

// Describes a text array as a start and a step of S bytes, so instance i's text begins i * S
// characters after the first one.
template <std::size_t S>
constexpr Strided<char> texts(std::array<std::array<char, S>, ALR_NUM_INSTANCES>& t) {
  return Strided<char>{t[0].data(), static_cast<std::ptrdiff_t>(S)};
}
constexpr ModuleRuns run(uint16_t first) { return MODHELP_run(first, ALR_NUM_INSTANCES); }
constexpr auto setup(std::size_t k) { return MODHELP_column(ALR_Setup, k); }

// Rows stand in AlrSetup order. Each ties a run of ten handles to its column of ALR_Setup and, for
// strings, to the array that holds the characters.
constexpr std::array<RegisterDecl, ALR_SETUPS> kSetups = {{
    MODHELP_string(5, run(ALR_MESSAGE), setup(ALR_S_MESSAGE), ALERT_MESSAGE_SIZE,
                   "Your message ie: Alert on %N1 (input 1) value: %V1", texts(ALR_MessageText)),
    MODHELP_bounded(4, run(ALR_PRIORITY), setup(ALR_S_PRIORITY), &ALR_PriorityBounds),
    MODHELP_string(7, run(ALR_DESTINATION), setup(ALR_S_DESTINATION), ALERT_DESTINATION_SIZE, "9,999-999-9999",
                   texts(ALR_DestinationText)),
    MODHELP_enumerated(8, run(ALR_TYPE), setup(ALR_S_TYPE), &ALR_Type_Enums, 1),
    MODHELP_string(10, run(ALR_PAGER_NUM), setup(ALR_S_PAGER_NUM), ALERT_PAGER_ID_SIZE, "", texts(ALR_PagerText)),
    MODHELP_enumerated(9, run(ALR_COM_PORT), setup(ALR_S_COM_PORT), &ALR_ComPort_Enums, 5),
    MODHELP_bounded(12, run(ALR_ATTEMPTS), setup(ALR_S_ATTEMPTS), &ALR_AttemptsBounds),
    MODHELP_bounded(13, run(ALR_RETRY_TIME), setup(ALR_S_RETRY_TIME), &ALR_RetryTimeBounds),
    MODHELP_bounded(14, run(ALR_LOCKOUT_TIME), setup(ALR_S_LOCKOUT_TIME), &ALR_LockoutTimeBounds),
    MODHELP_string(6, run(ALR_LOCATION), setup(ALR_S_LOCATION), ALERT_LOCATION_SIZE, "Network Meter Name",
                   texts(ALR_LocationText)),
    MODHELP_string(11, run(ALR_MODEM_INIT), setup(ALR_S_MODEM_INIT), ALERT_MODEM_COMMAND_SIZE, "AT Q0V1E0",
                   texts(ALR_ModemInitText)),
    MODHELP_string(16, run(ALR_EMAIL_FROM), setup(ALR_S_EMAIL_FROM), ALERT_EMAIL_FROM_SIZE, "",
                   texts(ALR_EmailFromText)),
}};
constexpr std::array<RegisterDecl, 5> kOutputs = {{
    MODHELP_boolean(17, run(ALR_PENDING), MODHELP_column(ALR_Output, kPending), nullptr, "YES", "NO"),
    MODHELP_boolean(18, run(ALR_SENDING), MODHELP_column(ALR_Output, kSending), nullptr, "YES", "NO"),
    MODHELP_boolean(19, run(ALR_LOCKOUT), MODHELP_column(ALR_Output, kLockout), nullptr, "YES", "NO"),
    MODHELP_pulse(20, run(ALR_SUCCESS), MODHELP_column(ALR_Output, kSuccess)),
    MODHELP_pulse(21, run(ALR_FAIL), MODHELP_column(ALR_Output, kFail)),
}};

uint32_t u32_setup(uint16_t i, std::size_t k) { return AnyData_CastTo_UINT32(&ALR_Setup[i][k]); }
uint16_t handle_of(uint16_t i) { return static_cast<uint16_t>(ALR_FIRST_HANDLE + i); }
uint32_t now_seconds() {
  TimeStamp now{};
  TimeGet(&now);
  return now.seconds;
}
void set_flag(uint16_t i, std::size_t k, bool on) { AnyData_Set_Boolean(&ALR_Output[i][k], on ? 1 : 0); }

// Logs one alert step with this module as the effect. The alert service supplies both priority and
// text for the code; a code without text gets a fixed one, so an event is still written.
void LogEvent(uint16_t i, int16_t code) {
  EventRecord r;
  TimeGet(&r.time);
  r.priority = alert_GetMsgPriority(code);
  r.state = 0;
  r.cause_handle = 0;
  r.cause_value = AnyStr_AlertEvent;
  r.effect_handle = handle_of(i);
  const AnyData* text = alert_GetMsgString(code);
  r.effect_value = text != nullptr ? *text : AnyStr_AlertM85;
  MODHELP_log_event(r);
}

// Applies setup changes that ALR_SetAlertParameters held back during an alert. Call it only once
// the request is finished with, because rereading the setups replaces the built message with the
// default one.
void refresh_if_pending(uint16_t i) {
  AlrStatus& s = m_AlertModulesStatus[i];
  if (s.refresh_pending == 0) return;
  ALR_GetAlertParameters(i, &s.request);
  s.refresh_pending = 0;
}

// Every move into idle from another state starts the next alert afresh.
void go_idle(uint16_t i) {
  AlrStatus& s = m_AlertModulesStatus[i];
  // Leaves resend and refresh_pending alone. ALR_RESEND depends on this, since it sets resend just
  // before coming here and the next idle step reads it.
  s.state = ALR_IDLE;
  s.retries_left = 0;
  s.retriggered = 0;
  // Forgetting the last failure lets the next alert log its first failure even if the code is the
  // same.
  s.last_failure = ALERT_NULL_MESSAGE;
}

// Cuts the text to N - 1 characters and always terminates it; a null source gives an empty text.
template <std::size_t N>
void copy_text(std::array<char, N>& to, const char* from) {
  std::snprintf(to.data(), N, "%s", from != nullptr ? from : "");
}

// The label of the register a source links, "NA" when none is read.
std::string label_of(uint16_t handle) {
  if (handle == 0) return "NA";
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_LABEL, &a, 0) == 0 || a.type != ADT_UINT8_ARRAY) return "NA";
  // The search stops at 63 of the buffer's 64 bytes, so a label without a terminator is not read
  // beyond the buffer.
  return std::string(reinterpret_cast<const char*>(buffer.bytes),
                     strnlen(reinterpret_cast<const char*>(buffer.bytes), 63));
}

std::string value_text(const AnyData& v) {
  char text[48];
  switch (v.type) {
    case ADT_EXCEPTION: return "NA";
    case ADT_INT32: std::snprintf(text, sizeof text, "%ld", static_cast<long>(AnyData_CastTo_INT32(&v))); break;
    case ADT_UINT32:
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(AnyData_CastTo_UINT32(&v)));
      break;
    case ADT_BOOLEAN: return AnyData_CastTo_Boolean(&v) != 0 ? "True" : "False";
    // Other types print as a float with six significant digits, so 123456789 comes out as
    // 1.23457e+08.
    default: std::snprintf(text, sizeof text, "%g", static_cast<double>(AnyData_CastTo_Float(&v))); break;
  }
  return text;
}

}  // namespace

constinit const ModuleRegisters ALR_registers{ALR_CLASS_ID, ALR_FIRST_HANDLE, 0,  ALR_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

// Across a wrap the result is one less than the plain 32-bit difference: from 0xFFFFFFFE to 3 it
// gives 4, where the plain difference is 5.
uint32_t DiffTime(uint32_t start, uint32_t now) { return now >= start ? now - start : now - start - 1; }

// Expands the template into the request's message. Values come from the snapshot, but labels are
// read afresh on each call, and %T prints the request's trigger_time, so callers set that first.
// With a source labelled Volts at 12.5, "%N1 = %V1" becomes "Volts = 12.5".
void BuildAlertMessage(uint16_t i, bool resend) {
  AlrStatus& s = m_AlertModulesStatus[i];
  AlrInternal& in = ALR_Internal[i];
  // A resend skips this and prints the values kept from the interrupted alert, not those of the
  // moment.
  if (!resend) {
    for (std::size_t d = 0; d < 4; ++d) {
      const ModuleInput& src = ALR_Input[i][ALR_IN_SOURCE_1 + d];
      // An unlinked or unavailable source is marked in the snapshot, which also clears out the
      // value of an earlier alert.
      if (src.handle != 0 && src.value != nullptr && MODHELP_is_available(src.value)) {
        AnyData_Copy(src.value, &in.snapshot[d]);
      } else {
        MODHELP_not_available(&in.snapshot[d]);
      }
    }
  }
  constexpr std::size_t kMax = ALERT_MESSAGE_SIZE - 1;  // 120
  const char* t = ALR_MessageText[i].data();
  std::string out;
  // Appends up to the limit, so a long label or value is cut in the middle instead of overrunning
  // the message.
  auto put = [&out](const std::string& text) {
    for (char c : text) {
      if (out.size() >= kMax) return;
      out += c;
    }
  };
  for (std::size_t k = 0; t[k] != '\0'; ++k) {
    if (out.size() >= kMax) break;
    if (t[k] != '%') {
      out += t[k];
      continue;
    }
    const char c = t[k + 1];
    if (c == '\0') break;
    ++k;
    // Reads the terminator at worst, which counts as no digit. Without a digit the command is
    // dropped but the next character stays: "%Vx" gives "x".
    const int d = t[k + 1] - '1';
    const bool digit = d >= 0 && d < 4;
    switch (c) {
      case '%': out += '%'; break;
      case 'V':
      case 'v':
        if (digit) {
          put(value_text(in.snapshot[static_cast<std::size_t>(d)]));
          ++k;
        }
        break;
      case 'N':
      case 'n':
        if (digit) {
          put(label_of(ALR_Input[i][ALR_IN_SOURCE_1 + static_cast<std::size_t>(d)].handle));
          ++k;
        }
        break;
      case 'T':
      case 't': put(std::to_string(static_cast<long>(s.request.trigger_time))); break;
      default: break;  // dropped with its '%'
    }
  }
  // The loop stops at 120 characters without knowing whether more would follow, so reaching the
  // limit counts as cut: 117 characters remain and three dots follow.
  if (out.size() >= kMax) {
    out.resize(kMax);
    out.replace(kMax - 3, 3, "...");
  }
  // Clearing the whole field first removes the previous message and leaves the terminator, as the
  // text fills at most 120 of its 121 bytes.
  s.request.message.fill('\0');
  std::memcpy(s.request.message.data(), out.data(), out.size());
}

void ALR_GetAlertParameters(uint16_t i, AlertRequest* r) {
  *r = AlertRequest{};
  r->port = static_cast<uint8_t>(u32_setup(i, ALR_S_COM_PORT));
  // Ports outside the model's table get -1, Ethernet among them; the dialback port gets -2.
  r->comm_task = ALR_PLAT_GetProtIndex(r->port);
  r->priority = static_cast<uint8_t>(u32_setup(i, ALR_S_PRIORITY));
  r->type = static_cast<uint8_t>(u32_setup(i, ALR_S_TYPE));
  r->trigger_time = ALR_UpdateTime[i];
  // Holds the place until BuildAlertMessage writes the real text when an alert starts.
  copy_text(r->message, "Default message.");
  copy_text(r->location, ALR_LocationText[i].data());
  copy_text(r->modem_command, ALR_ModemInitText[i].data());
  copy_text(r->pager_id, ALR_PagerText[i].data());
  copy_text(r->destination, ALR_DestinationText[i].data());
  r->instance = i;
  copy_text(r->email_from, ALR_EmailFromText[i].data());
}

void ALR_SetAlertParameters(uint16_t i, const AlertRequest& request) {
  AlrStatus& s = m_AlertModulesStatus[i];
  // Outside these two states the request may be in use by the alert service or waiting for a
  // retry. The one passed in is then dropped, and refresh_if_pending reads the setups again later.
  if (s.state == ALR_POWER_UP_WAIT || s.state == ALR_IDLE)
    s.request = request;
  else
    s.refresh_pending = 1;
}

// Builds the text as of now, with a fresh snapshot and time, and overwrites the module's own
// request in doing so. The buffer must hold ALERT_MESSAGE_SIZE bytes, as the whole field is
// copied.
void ALR_GetAlertMsgString(uint16_t i, char* buffer) {
  m_AlertModulesStatus[i].request.trigger_time = now_seconds();
  BuildAlertMessage(i, false);
  std::memcpy(buffer, m_AlertModulesStatus[i].request.message.data(), ALERT_MESSAGE_SIZE);
}

// Drops the snapshot and the in-progress mark and gives back the alert interface. It serves both
// the destruction of one instance and the factory start of all ten.
void ALR_destroy_cleanup(uint16_t i) {
  for (AnyData& v : ALR_Internal[i].snapshot) MODHELP_not_available(&v);
  ALR_Internal[i].in_progress = 0;
  ALR_UpdateTime[i] = now_seconds();
  alert_FreeInterface(handle_of(i));
}

void ALR_Factory_Init() {
  MODHELP_factory_init(ALR_Type);
  for (uint16_t i = 0; i < ALR_NUM_INSTANCES; ++i) {
    ALR_destroy_cleanup(i);
    for (std::size_t k : {kPending, kSending, kLockout}) set_flag(i, k, false);
    // Success and Fail carry pulses, so they get the pulse type instead of a boolean value.
    for (std::size_t k : {kSuccess, kFail}) AnyData_Set_Type(&ALR_Output[i][k], ADT_DELTA);
  }
}

void ALR_PowerUp_Init() {
  alert_InitializeInterface();
  // All instances hold off for 20 seconds after power-up before they handle triggers or resend.
  m_ptTRANHoldoff = posTickCount() + ALR_HOLDOFF_MS;
  MODHELP_powerup_init(ALR_Type);
  for (uint16_t i = 0; i < ALR_NUM_INSTANCES; ++i) {
    for (std::size_t k : {kPending, kSending, kLockout}) set_flag(i, k, false);
    // Puts the instance in ALR_POWER_UP_WAIT. The request is read afterwards, as this reset would
    // wipe it.
    m_AlertModulesStatus[i] = AlrStatus{};
    ALR_GetAlertParameters(i, &m_AlertModulesStatus[i].request);
  }
}

// One step of the state machine. An alert runs from idle through pending to sending, then to idle
// or lockout on success and to the retry wait or idle on failure. The alert service does the
// sending; this step starts it, polls it and moves the outputs along.
void ALR_Operate(uint16_t i) {
  AlrStatus& s = m_AlertModulesStatus[i];
  AlrInternal& in = ALR_Internal[i];
  const uint16_t module = handle_of(i);
  if (s.state == ALR_POWER_UP_WAIT) {
    // The signed difference survives a wrap of the tick count. Set at 0xFFFFF000, the deadline is
    // 0x3E20; at tick 0xFFFFF100 the difference is -19744 and the wait goes on, where a plain
    // comparison would end it at once.
    if (static_cast<int32_t>(posTickCount() - m_ptTRANHoldoff) > 0) {
      // The mark is set when the service accepts an alert and cleared when it is done, so finding
      // it here means the alert was cut short.
      if (in.in_progress != 0) {
        s.state = ALR_RESEND;
      } else {
        go_idle(i);
      }
    }
    return;
  }
  const bool trigger = MODHELP_pulses(ALR_Input[i][ALR_IN_TRIGGER]) != 0;
  const bool reset = MODHELP_pulses(ALR_Input[i][ALR_IN_RESET]) != 0;
  const ModuleInput& enable = ALR_Input[i][ALR_IN_ENABLE];
  // An Enable without a value counts as enabled.
  const bool disabled = enable.value != nullptr && AnyData_CastTo_Boolean(enable.value) == 0;
  // A resend gets through even while the module is disabled, because its alert was accepted
  // earlier.
  const bool valid = trigger && (!disabled || s.resend != 0);
  const uint32_t now = now_seconds();

  // States above the last known one match no case below and would leave the instance stuck, so it
  // is logged and put back to idle.
  if (s.state > ALR_RESEND) {
    LogEvent(i, ALERT_ERR_INVALID_STATE);
    go_idle(i);
  }
  switch (s.state) {
    case ALR_IDLE:
      if (valid && s.request.port != ALERT_PORT_ODB) {
        LogEvent(i, 15);
        // A resend keeps the time that ALR_RESEND put into the request.
        if (s.resend == 0) s.request.trigger_time = now;
        BuildAlertMessage(i, s.resend != 0);
        // The first send is not a retry. With 3 attempts this is 2: the first failure leaves 1,
        // the second 0, and the third gives the Fail pulse.
        s.retries_left = static_cast<int16_t>(u32_setup(i, ALR_S_ATTEMPTS) - 1);
        set_flag(i, kPending, true);
        s.state = ALR_PENDING_STATE;
      }
      break;
    case ALR_PENDING_STATE:
      // Reset or a disabled module cancels a waiting alert. A resend is exempt for its first
      // pending step only, as the flag is cleared after this block.
      if ((!reset && !disabled) || s.resend != 0) {
        if (ALR_PLAT_IsPortPresent(s.request.port) == 0) {
          if (s.last_failure != ALERT_ERR_NO_HARDWARE) LogEvent(i, ALERT_ERR_NO_HARDWARE);
          s.last_failure = ALERT_ERR_NO_HARDWARE;
          set_flag(i, kPending, false);
          refresh_if_pending(i);
          go_idle(i);
        } else {
          int16_t code = ALERT_NULL_MESSAGE;
          // If the service refuses, the alert stays pending and is offered again on the next step
          // without using up an attempt. A refusal is logged only when its code changes, or the
          // event log would get an entry on every step.
          if (alert_SendAlert(module, &s.request, &code) != 0) {
            in.in_progress = 1;
            ALR_UpdateTime[i] = now;
            set_flag(i, kPending, false);
            set_flag(i, kSending, true);
            LogEvent(i, code);
            s.state = ALR_SENDING_STATE;
          } else if (code != s.last_failure) {
            LogEvent(i, code);
            s.last_failure = code;
          }
        }
      } else {
        LogEvent(i, 17);
        set_flag(i, kPending, false);
        refresh_if_pending(i);
        go_idle(i);
      }
      s.resend = 0;
      break;
    case ALR_SENDING_STATE: {
      // A trigger during sending is logged but starts no second alert.
      if (valid) LogEvent(i, 16);
      int16_t code = ALERT_NULL_MESSAGE;
      if (alert_IsAlertDone(module, &code) == 0) {
        if (alert_IsSerialAlertTakingTooLong() != 0) LogEvent(i, ALERT_ERR_TOO_LONG);
        break;
      }
      in.in_progress = 0;
      ALR_UpdateTime[i] = now;
      set_flag(i, kSending, false);
      // Negative codes are failures; zero and above count as success.
      if (code < 0) {
        LogEvent(i, code);
        if (s.retries_left <= 0) {
          DT_GenPulse(&ALR_Output[i][kFail]);
          LogEvent(i, 7);
          // Changed setups are taken in only after the last attempt, so the retries go out with
          // the original request and message.
          refresh_if_pending(i);
          alert_FreeInterface(module);
          go_idle(i);
        } else {
          s.retry_start = now;
          s.retries_left = static_cast<int16_t>(s.retries_left - 1);
          LogEvent(i, 5);
          alert_FreeInterface(module);
          s.state = ALR_RETRY_WAIT;
        }
        break;
      }
      // Without a lockout the interface is freed at once; otherwise it stays held until the
      // lockout ends. Success is pulsed and logged either way.
      if (u32_setup(i, ALR_S_LOCKOUT_TIME) == 0 || disabled) {
        alert_FreeInterface(module);
        refresh_if_pending(i);
        go_idle(i);
      } else {
        set_flag(i, kLockout, true);
        s.lockout_start = now;
        LogEvent(i, 1);
        s.state = ALR_LOCKOUT_STATE;
      }
      DT_GenPulse(&ALR_Output[i][kSuccess]);
      LogEvent(i, code);
      break;
    }
    case ALR_LOCKOUT_STATE:
      // Repeated triggers collapse into one alert after the lockout, carrying the values and time
      // of the latest.
      if (valid) {
        s.request.trigger_time = now;
        BuildAlertMessage(i, false);
        s.retriggered = 1;
      }
      // Ending the lockout early also discards an alert triggered during it, since go_idle clears
      // the mark.
      if (reset || disabled) {
        set_flag(i, kLockout, false);
        LogEvent(i, 3);
        refresh_if_pending(i);
        alert_FreeInterface(module);
        go_idle(i);
      } else if (DiffTime(s.lockout_start, now) >= u32_setup(i, ALR_S_LOCKOUT_TIME)) {
        set_flag(i, kLockout, false);
        alert_FreeInterface(module);
        // The waiting message is already in the request, so changed setups are not read here: that
        // would overwrite it. They stay marked until this next alert ends.
        if (s.retriggered != 0) {
          s.retriggered = 0;
          set_flag(i, kPending, true);
          s.state = ALR_PENDING_STATE;
        } else {
          refresh_if_pending(i);
          go_idle(i);
        }
        LogEvent(i, 2);
      }
      break;
    case ALR_RETRY_WAIT:
      // The interface was freed when the attempt failed, so giving up needs no release here.
      if (reset || disabled) {
        LogEvent(i, 4);
        refresh_if_pending(i);
        go_idle(i);
      } else if (DiffTime(s.retry_start, now) >= u32_setup(i, ALR_S_RETRY_TIME)) {
        set_flag(i, kPending, true);
        LogEvent(i, 6);
        // Goes back to pending without rebuilding the message, so the retry repeats the same text
        // and trigger time.
        s.state = ALR_PENDING_STATE;
      }
      break;
    case ALR_RESEND:
      LogEvent(i, 14);
      // Moves the stored count away from the input's own, so the next step sees a Trigger pulse
      // and idle starts the alert without a real one.
      ALR_Input[i][ALR_IN_TRIGGER].last_count = static_cast<uint16_t>(ALR_Input[i][ALR_IN_TRIGGER].last_count + 1);
      s.resend = 1;
      in.in_progress = 0;
      // Must come before the request is read, because ALR_GetAlertParameters copies this time into
      // trigger_time.
      ALR_UpdateTime[i] = now;
      ALR_GetAlertParameters(i, &s.request);
      go_idle(i);
      break;
    default: break;
  }
}
