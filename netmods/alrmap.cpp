// The Alert module's description and method handler.
#include <cstdio>
#include <cstring>

#include "framework/dtreg.h"
#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "netmods/alr.h"
#include "netmods/email.h"

namespace {

// Method numbers that method() answers by pulsing Success or Fail directly, without touching the
// working state.
constexpr uint16_t kAddSuccess = 30046;
constexpr uint16_t kAddFail = 30047;

constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
// The counts follow the input list's order and add up to ALR_INPUT_RECORDS: 4 + 1 + 1 + 1 = 7.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {4, {InputClass::Numeric, InputClass::BoundedNumeric, InputClass::Boolean}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 4> kInputNames = {0, 1, 2, 3};
// One entry per input record, in AlrInput order. With nothing linked, Enable reads as on and
// Trigger and Reset never pulse, so an unlinked Enable does not block alerts.
constexpr std::array<const AnyData*, ALR_INPUT_RECORDS> kUnlinked = {
    NV_always_zero_ptr, NV_always_zero_ptr,   NV_always_zero_ptr,  NV_always_zero_ptr,
    BV_always_on_ptr,   DT_never_a_pulse_ptr, DT_never_a_pulse_ptr};

// Requests validated when going online, stored once the checks passed.
std::array<AlertRequest, ALR_NUM_INSTANCES> validated{};

uint32_t u32_setup(uint16_t i, std::size_t k) { return AnyData_CastTo_UINT32(&ALR_Setup[i][k]); }

// Every '%' of the template names a known command; V and N a linked
// source 1 to 4 (`linked` false: only the digit is checked).
const char* template_fault(uint16_t i, const char* t, bool linked) {
  // Returns the refusal text, or nullptr when the template is good. For "%V1" k steps from '%' to
  // 'V' and then to '1', and the loop's own step moves past the digit. A lone '%' at the end is
  // accepted, as BuildAlertMessage drops it.
  for (std::size_t k = 0; t[k] != '\0'; ++k) {
    if (t[k] != '%') continue;
    const char c = t[k + 1];
    if (c == '\0') break;
    ++k;
    if (c == '%' || c == 'T' || c == 't') continue;
    if (c != 'V' && c != 'v' && c != 'N' && c != 'n') return "Invalid Message String. Bad % Command. (Sample %V1)";
    // At the end of the text t[k + 1] is the terminator, which gives a negative d, so "%V" is
    // refused without reading further. "%V1" gives 0 and "%V5" gives 4, which is refused too.
    const int d = t[k + 1] - '1';
    if (d < 0 || d > 3) {
      if (!linked) return "Invalid Message String. Must Use Index 1,2,3,or 4";
      return "Invalid Message String. Bad % Command. (Sample %V1)";
    }
    ++k;
    static constexpr std::array<const char*, 4> kNotLinked = {
        "Invalid Message String. Source 1 not linked", "Invalid Message String. Source 2 not linked",
        "Invalid Message String. Source 3 not linked", "Invalid Message String. Source 4 not linked"};
    if (linked && ALR_Input[i][ALR_IN_SOURCE_1 + static_cast<std::size_t>(d)].handle == 0) return kNotLinked[d];
  }
  return nullptr;
}

// True when an instance other than i, with a create flag of 0, has the dialback port selected.
// Skipping i itself lets the port's present holder go online again.
bool other_instance_on_odb(uint16_t i) {
  for (uint16_t k = 0; k < ALR_NUM_INSTANCES; ++k)
    if (k != i && ALR_CreateFlag[k] == 0 && u32_setup(k, ALR_S_COM_PORT) == ALERT_PORT_ODB) return true;
  return false;
}

// Returns the first fault found as text, or what alert_ValidateParameters says once the module's
// own rules hold. Several rules come in pairs, so a changed rule needs its partner changed as
// well.
const char* online_check(uint16_t i) {
  const uint32_t port = u32_setup(i, ALR_S_COM_PORT);
  const uint32_t type = u32_setup(i, ALR_S_TYPE);
  const bool odb = port == ALERT_PORT_ODB;
  const bool trigger = ALR_Input[i][ALR_IN_TRIGGER].handle != 0;
  if (port == ALERT_PORT_NONE) return "Alert Setup Error: Must Specify Com Port";
  // Trigger and dialback port exclude each other: other ports need a linked Trigger, while the
  // dialback port must have none. ALR_Operate matches this by never starting an alert from idle on
  // that port.
  if (!trigger && !odb) return "Alert Setup Error: Must Link Trigger";
  if (trigger && odb) return "Alert Setup Error: With ODB port can not link trigger";
  if (odb) {
    if (other_instance_on_odb(i))
      return "Alert Setup Error: Maximum number of Outage Dialback ports already installed.";
    if (type == ALERT_TYPE_EMAIL) return "Alert Setup Error: Email alert not supported on Outage Dialback card";
  }
  if (type == ALERT_TYPE_MV90 && !odb)
    return "Alert Setup Error: MV90 protocol can only be run on Outage Dialback card";
  if (ALR_PLAT_IsPortPresent(static_cast<uint8_t>(port)) == 0)
    return "Alert Setup Error: Selected comm port NOT supported in hardware";
  // Together with the e-mail case in the switch below, this ties the two both ways: Ethernet
  // carries nothing but e-mail, and e-mail goes nowhere but Ethernet.
  if (port == ALERT_PORT_ETHERNET && type != ALERT_TYPE_EMAIL)
    return "Alert Setup Error: Must Specify Email Type for Ethernet Port";
  switch (type) {
    case ALERT_TYPE_VYN:
    case ALERT_TYPE_VELORIN:
    case ALERT_TYPE_MV90:
      // Compares with the default text that kSetups gives Location, so an untouched setup counts
      // as unspecified. The two texts must stay identical; the Destination check further down
      // works the same way.
      if (std::strcmp(ALR_LocationText[i].data(), "Network Meter Name") == 0)
        return "Alert Setup Error: Must Specify Location";
      break;
    case ALERT_TYPE_ALPHA_PAGER:
      if (ALR_PagerText[i][0] == '\0') return "Alert Setup Error: Must Specify Pager for AlphaNumeric Type";
      break;
    case ALERT_TYPE_EMAIL:
      if (port != ALERT_PORT_ETHERNET) return "Alert Setup Error: Must Specify Ethernet Port for Email Type";
      break;
    default: break;
  }
  if (std::strcmp(ALR_DestinationText[i].data(), "9,999-999-9999") == 0)
    return "Alert Setup Error: Must Specify Destination (telephone number or email address)";
  if (const char* fault = template_fault(i, ALR_MessageText[i].data(), true)) return fault;
  // The gathered request stays in validated[i], so may_go_online stores the very record that was
  // checked here instead of reading the setups a second time.
  ALR_GetAlertParameters(i, &validated[i]);
  return alert_ValidateParameters(&validated[i]);
}

int may_go_online(uint16_t i, AnyData*) {
  // Takes effect at once in the power-up wait or idle. In the other states it just marks a
  // refresh, and the running alert keeps its own request.
  ALR_SetAlertParameters(i, validated[i]);
  return 1;
}

void went_online(uint16_t i) {
  // Pulses that arrived before the module went online must not start or cancel an alert now.
  MODHELP_forget_pulses(ALR_Input[i][ALR_IN_TRIGGER]);
  MODHELP_forget_pulses(ALR_Input[i][ALR_IN_RESET]);
  // With the mark cleared, a power-up wait that is still running ends in idle and not in a resend.
  ALR_Internal[i].in_progress = 0;
  TimeStamp now{};
  TimeGet(&now);
  ALR_UpdateTime[i] = now.seconds;
}

// "Email From" of a new instance: "Alert<n>@" and the meter's serial
// number, its device type's first five characters, or "meter".
int create_values(uint16_t i, AnyData* a) {
  EMAIL_default_sender("Alert", i + 1, ALR_EmailFromText[i].data(), ALR_EmailFromText[i].size());
  // Covers Pending, Sending and Lockout, the first three columns. Success and Fail are pulse
  // outputs and get no boolean value.
  for (std::size_t k = 0; k < 3; ++k) AnyData_Set_Boolean(&ALR_Output[i][k], 0);
  (void)a;
  return 1;
}

void destroy(uint16_t i) { ALR_destroy_cleanup(i); }

// 30003 of the string setups: lengths, the template's commands and the dial
// string's semicolons.
int may_change(uint16_t, AnyData* a, uint16_t h) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  // A value that is not text passes, as there is no length or content to check here.
  if (text == nullptr || a->type != ADT_UINT8_ARRAY) return 1;
  auto refuse = [a](const char* why) {
    AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, why);
    return 0;
  };
  // Each setup owns ten consecutive handles, one per instance. Message covers 0x134B to 0x1354,
  // and Location starts right after at 0x1355.
  auto in = [h](uint16_t first) { return h >= first && h < first + ALR_NUM_INSTANCES; };
  // The scan stops at 512, which is above each limit below, so a longer text is still refused.
  const std::size_t n = strnlen(text, 512);
  if (in(ALR_MESSAGE)) {
    if (n > 120) return refuse("Message too long");
    // Instance 0 is a dummy: with linked false no input is read. Links may still change after the
    // text is set, so they are checked when going online.
    if (const char* fault = template_fault(0, text, false)) return refuse(fault);
  } else if (in(ALR_LOCATION)) {
    if (n > 60) return refuse("Location too long");
  } else if (in(ALR_DESTINATION)) {
    if (n > 50) return refuse("Destination too long");
    if (std::strchr(text, ';') != nullptr) return refuse("Invalid Destination string: semi-colons not allowed.");
  } else if (in(ALR_MODEM_INIT)) {
    if (n > 60) return refuse("Modem Init too long");
  } else if (in(ALR_PAGER_NUM)) {
    if (n > 16) return refuse("Pager Number too long");
  }
  return 1;
}

int method(uint16_t i, uint16_t m, AnyData* a, uint16_t) {
  if (m != kAddSuccess && m != kAddFail) return MODHELP_PASS;
  // Columns 3 and 4 are Success and Fail; they must keep step with the Output enum in alrobj.cpp.
  DT_GenPulse(&ALR_Output[i][m == kAddSuccess ? 3 : 4]);
  AnyData_Set_Boolean_Point(a, 1);
  return 1;
}

}  // namespace

// The Trigger (input 5 of the input list the sequencer is given) sets the
// module's speed.
constinit const ModuleType ALR_Type{
    .registers = &ALR_registers,
    .manager = ALR_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(ALR),
    .hooks = {.online_check = online_check,
              .may_go_online = may_go_online,
              .went_online = went_online,
              .create_values = create_values,
              .destroy = destroy,
              .may_change = may_change,
              .method = method},
    .sequencer = {.row = 50,
                  .dependencies = 7,
                  .speed_source = ALR_IN_TRIGGER,
                  .forced_speed = SQR_FORCED_BASIC,
                  .step = ALR_Operate,
                  .costs = MODHELP_costs(700, 5700)},
    .factory = MODHELP_INIT(59, ALR_Factory_Init),
    .powerup = MODHELP_INIT(46, ALR_PowerUp_Init),
};
MODHELP_REGISTER(ALR_Type);
