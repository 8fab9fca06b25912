// The Log Export module's description and method handler.
#include <cstdio>
#include <cstring>

#include "framework/shared_constants.h"
#include "framework/str_util.h"
#include "netmods/lox.h"

namespace {

// Describes the module to the framework: one constant descriptor ties registers, input rules,
// setup checks and hooks to the one-second step LOX_Operate. The check hook returns the text of
// the first failed check, or null when the instance may go online. One follow-up hook then
// prepares outputs, pulse memory and log position, and the other sets the outputs to not
// available. The hooks share the per-instance LOX arrays, indexed from 0.
constexpr uint16_t kDeviceNamespace = 0x5743;
constexpr uint16_t kDeviceName = 0x5744;
constexpr char LOX_ValidNameChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-.";

constexpr auto kSecurity = MODHELP_security<SECF_TYPICAL>();
// One row per input, in the order of LoxInput; the names and the unlinked values below follow the
// same order.
constexpr InputClassTable kInputClasses = MODHELP_input_classes({
    {1, {InputClass::Log}},
    {1, {InputClass::Boolean}},
    {1, {InputClass::Pulse}},
});
constexpr std::array<uint16_t, 3> kInputNames = {0, 1, 2};
// What an input reads while nothing is linked to it. An unlinked Enable counts as on, which is why
// the online check demands only Source and Send.
constexpr std::array<const AnyData*, LOX_INPUT_RECORDS> kUnlinked = {NV_always_zero_ptr, BV_always_on_ptr,
                                                                     DT_never_a_pulse_ptr};

bool prefix_mailto(const char* text) {
  static constexpr char kMailto[] = "mailto:";
  // Compares without regard to case, so "MailTo:" passes. A text that is too short stops at its
  // terminator: "mail" ends the loop at index 4, before anything beyond it is read.
  for (std::size_t k = 0; k < 7; ++k)
    if (text[k] == '\0' || std::tolower(static_cast<unsigned char>(text[k])) != kMailto[k]) return false;
  return true;
}

// The gatewayed-device string's two checks.
const char* name_fault(const char* text, const char* empty, const char* invalid) {
  if (text[0] == '\0') return empty;
  // strspn counts the leading run of valid characters, which equals the whole length only when
  // none is invalid. "Meter 1" gives 5 against 7, because of the space.
  if (std::strspn(text, LOX_ValidNameChars) != std::strlen(text)) return invalid;
  return nullptr;
}

// The order of the checks decides which message appears, since only the first failure is returned.
const char* online_check(uint16_t i) {
  const auto& t = LOX_Text[i];
  if (LOX_Input[i][LOX_IN_SOURCE].handle == 0) return "LOX Setup Error: Source Input Must Be Linked";
  if (LOX_Input[i][LOX_IN_SEND].handle == 0) return "LOX Setup Error: Send Input Must Be Linked";
  const char* destination = t[LOX_S_DESTINATION].data();
  // The untouched default text gets its own message; without this test it would be reported as a
  // wrong format.
  if (std::strcmp(destination, "Enter Destination Address") == 0)
    return "LOX Setup Error: Must Specify Destination Address";
  if (!prefix_mailto(destination)) return "LOX Setup Error: Destination Address Must Be mailto: Format";
  if (AnyData_CastTo_UINT32(&LOX_Setup[i][LOX_S_MAX_RECORDS]) == 0)
    return "LOX Setup Error: Must Specify Non-zero Max Send Records";
  std::array<char, 96> text{};
  // These two texts belong to the Factory module, so they are read from its registers at each
  // check. The buffer is reused, and the namespace must be judged before the name overwrites it.
  EMAIL_read_string(kDeviceNamespace, text.data(), text.size());
  if (text[0] == '\0' || std::strcmp(text.data(), "EnterDeviceNamespaceHere") == 0)
    return "LOX Setup Error: Must Specify Device Namespace Register in Factory Module";
  EMAIL_read_string(kDeviceName, text.data(), text.size());
  if (text[0] == '\0' || std::strcmp(text.data(), "EnterDeviceNameHere") == 0)
    return "LOX Setup Error: Must Specify Device Name Register in Factory Module";
  if (const char* f =
          name_fault(t[LOX_S_NAMESPACE].data(), "LOX Setup Error: Gatewayed Device Namespace cannot be empty.",
                     "LOX Setup Error: Invalid character in Gatewayed Device Namespace. Valid characters "
                     "are (0-9, a-z, A-Z, \"-\", \".\")"))
    return f;
  if (const char* f = name_fault(t[LOX_S_NAME].data(), "LOX Setup Error: Gatewayed Device Name cannot be empty.",
                                 "LOX Setup Error: Invalid character in Gatewayed Device Name. Valid characters are "
                                 "(0-9, a-z, A-Z, \"-\", \".\")"))
    return f;
  // The last check's result is the overall result: null here means that everything passed.
  return name_fault(t[LOX_S_TYPE].data(), "LOX Setup Error: Gatewayed Device Type cannot be empty.",
                    "LOX Setup Error: Invalid character in Gatewayed Device Type. Valid characters are (0-9, a-z, "
                    "A-Z, \"-\", \".\")");
}

void online_refused(uint16_t i) { LOX_Set_Outputs_to_Not_Available(i); }

// Once a second whatever the Source's recorder runs at: the step reads no
// input value, only the log's position, and the e-mail task the records.
uint8_t online_rate(uint16_t) { return SQR_SPEED_ONE_SECOND; }

void went_online(uint16_t i) {
  LOX_Initialize_Outputs(i);
  // Drops pulses that arrived before the instance went online, so an old Send does not trigger an
  // e-mail.
  MODHELP_forget_pulses(LOX_Input[i][LOX_IN_SEND]);
  // Starts from the log's present position: with the log at 500, 500 is stored and what was
  // recorded earlier does not count as unsent. A log that cannot be read gives 0.
  LOX_log_position_of_last_email[i] = LOX_read_log_position(LOX_Input[i][LOX_IN_SOURCE].handle);
}

// "Email From" of a new instance: "LogExport<n>@" and the meter's serial
// number, its device type's first five characters, or "meter".
int create_values(uint16_t i, AnyData*) {
  // Instances count from 0 but the name from 1, so instance 0 becomes "LogExport1@".
  EMAIL_default_sender("LogExport", i + 1, LOX_Text[i][LOX_S_EMAIL_FROM].data(), LOX_TEXT_SIZE);
  return 1;
}

}  // namespace

// constinit guarantees that the descriptor is built at compile time, so code that runs during
// static initialisation already finds it complete.
constinit const ModuleType LOX_Type{
    .registers = &LOX_registers,
    .manager = LOX_MANAGER_HANDLE,
    .security = kSecurity,
    .input_classes = kInputClasses,
    .input_names = kInputNames,
    .unlinked = kUnlinked,
    MODHELP_STATE(LOX),
    .hooks = {.online_check = online_check,
              .online_rate = online_rate,
              .went_online = went_online,
              .online_refused = online_refused,
              .create_values = create_values},
    .sequencer = {.row = 63,
                  .dependencies = 3,
                  .speed_source = 0,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = LOX_Operate,
                  .costs = MODHELP_one_second_cost(1000)},
    .factory = MODHELP_INIT(74, LOX_Factory_Init),
    .powerup = MODHELP_INIT(61, LOX_PowerUp_Init),
};
MODHELP_REGISTER(LOX_Type);
