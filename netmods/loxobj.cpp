// The Log Export module's state, registers, initialisation and step.
#include <cstring>

#include "framework/dtreg.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "netmods/lox.h"

// Emails the new records of a data log when a Send pulse arrives and reports how the send ended.
// Each instance owns one email record, which LOX_Operate fills and hands over with EMAIL_post; the
// status word in that record brings the result back, and a later step turns it into outputs. The
// log position kept from the last finished email decides whether there is anything new to send.
// LOX_PowerUp_Init must run before the first step, since it sets the status word to idle.
MODHELP_DEFINE_STATE(LOX, LOX_NUM_INSTANCES, LOX_INPUT_RECORDS);
std::array<std::array<AnyData, LOX_SETUPS>, LOX_NUM_INSTANCES> LOX_Setup{};
std::array<std::array<std::array<char, LOX_TEXT_SIZE>, LOX_SETUPS>, LOX_NUM_INSTANCES> LOX_Text{};
std::array<std::array<AnyData, LOX_OUTPUTS>, LOX_NUM_INSTANCES> LOX_Output{};
std::array<EmailRecord, LOX_NUM_INSTANCES> LOX_Email{};
std::array<uint32_t, LOX_NUM_INSTANCES> LOX_log_position_of_last_email{};

namespace {

constexpr uint16_t kReadPosition = 40;

// The register declarations below pick these names by position, so 3 is "Destination" and 11 is
// "Sending". Moving an entry renames registers unless their numbers move with it.
constexpr std::array<const char*, 15> kRegisterNames = {"Source",
                                                        "Enable",
                                                        "Send",
                                                        "Destination",
                                                        "Max Send Records",
                                                        "Email From",
                                                        "Gatewayed Device Namespace",
                                                        "Gatewayed Device Name",
                                                        "Gatewayed Device Type",
                                                        "MIME Type",
                                                        "Attachment Extension",
                                                        "Sending",
                                                        "Records Sent",
                                                        "Success",
                                                        "Fail"};

constexpr NBBounds LOX_Max_Send_Records_Bounds{ADT_UINT32, 0, 0, 10000, ADT_UINT32};

// A register's three handle runs.
constexpr ModuleRuns runs(uint16_t a, uint16_t b, uint16_t c) {
  // Instances count from 1 here: 1 to 20 take handles from a, 21 to 32 from b, 33 to 50 from c.
  // For Destination, instance 1 has 0x54F8 and instance 20 has 0x550B, just below the 0x550C where
  // Email From starts.
  return MODHELP_runs({{1, 20, a}, {21, 32, b}, {33, 50, c}});
}
constexpr auto setup(std::size_t k) { return MODHELP_column(LOX_Setup, k); }
constexpr auto output(std::size_t k) { return MODHELP_column(LOX_Output, k); }
constexpr RegisterDecl text(uint16_t name, const ModuleRuns& r, std::size_t k, uint16_t size, const char* def) {
  return MODHELP_string(name, r, setup(k), size, def, MODHELP_text_column(LOX_Text, k));
}

// The order must follow the LOX_S_ constants, because LOX_setup_handle uses such a constant as the
// index into this table.
constexpr std::array<RegisterDecl, LOX_SETUPS> kSetups = {{
    text(3, runs(0x54F8, 0x9864, 0x999C), LOX_S_DESTINATION, 81, "Enter Destination Address"),
    MODHELP_bounded(4, runs(0x42E4, 0x47CA, 0xB880), setup(LOX_S_MAX_RECORDS), &LOX_Max_Send_Records_Bounds),
    text(5, runs(0x550C, 0x9870, 0x99AE), LOX_S_EMAIL_FROM, 81, ""),
    text(6, runs(0x9800, 0x987C, 0x99C0), LOX_S_NAMESPACE, 81, "Default"),
    text(7, runs(0x9814, 0x9888, 0x99D2), LOX_S_NAME, 81, "Default"),
    text(8, runs(0x9828, 0x9894, 0x99E4), LOX_S_TYPE, 81, "Default"),
    text(9, runs(0x983C, 0x98A0, 0x99F6), LOX_S_MIME_TYPE, 81, "application/xml"),
    text(10, runs(0x9850, 0x98AC, 0x9A08), LOX_S_EXTENSION, 21, "mma"),
}};
constexpr std::array<RegisterDecl, LOX_OUTPUTS> kOutputs = {{
    MODHELP_boolean(11, runs(0x639C, 0x6536, 0x6632), output(LOX_O_SENDING), nullptr, "YES", "NO"),
    MODHELP_numeric(12, runs(0x3E83, 0x3FD3, 0xB280), output(LOX_O_RECORDS_SENT)),
    MODHELP_pulse(13, runs(0x6FCE, 0x3248, 0x34BC), output(LOX_O_SUCCESS)),
    MODHELP_pulse(14, runs(0x6FE2, 0x3254, 0x34CE), output(LOX_O_FAIL)),
}};

uint16_t handle_of(uint16_t i) { return static_cast<uint16_t>(LOX_FIRST_HANDLE + i); }

void event(uint16_t cause, const AnyData* cause_value, uint16_t i, const AnyData* effect) {
  EVR_writeEventWithCurrentTime(30, 0, cause, cause_value, handle_of(i), effect);
}

}  // namespace

constinit const ModuleRegisters LOX_registers{LOX_CLASS_ID, LOX_FIRST_HANDLE, 0,  LOX_NUM_INSTANCES,
                                              kOutputs,     kSetups,          {}, kRegisterNames};

uint16_t LOX_setup_handle(uint16_t i, std::size_t k) { return REGCAT_handle_of(kSetups[k], i); }

uint32_t LOX_read_log_position(uint16_t log) {
  // An unlinked Source (handle 0) and a failed read both give 0. While the stored position is
  // still 0, LOX_Operate therefore answers a Send pulse with the "no records" event.
  if (log == 0) return 0;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(log, kReadPosition, &a, 0) == 0) return 0;
  return AnyData_CastTo_UINT32(&a);
}

void LOX_Set_Outputs_to_Not_Available(uint16_t i) {
  MODHELP_not_available(&LOX_Output[i][LOX_O_SENDING]);
  MODHELP_not_available(&LOX_Output[i][LOX_O_RECORDS_SENT]);
}

void LOX_Initialize_Outputs(uint16_t i) {
  AnyData_Set_Boolean(&LOX_Output[i][LOX_O_SENDING], 0);
  AnyData_Set_UINT32(&LOX_Output[i][LOX_O_RECORDS_SENT], 0);
}

void LOX_Factory_Init() {
  MODHELP_factory_init(LOX_Type);
  for (uint16_t i = 0; i < LOX_NUM_INSTANCES; ++i) {
    LOX_Set_Outputs_to_Not_Available(i);
    AnyData_Set_Type(&LOX_Output[i][LOX_O_SUCCESS], ADT_DELTA);
    AnyData_Set_Type(&LOX_Output[i][LOX_O_FAIL], ADT_DELTA);
    LOX_Email[i].fill(0);
    LOX_log_position_of_last_email[i] = 0;
  }
}

void LOX_PowerUp_Init() {
  MODHELP_powerup_init(LOX_Type);
  for (uint16_t i = 0; i < LOX_NUM_INSTANCES; ++i) {
    // A status left at posted by a power loss would make LOX_Operate refuse later Send pulses as
    // already sending.
    EMAIL_put_u32(LOX_Email[i], EMAIL_STATUS, EMAIL_IDLE);
    LOX_Initialize_Outputs(i);
  }
}

void LOX_Operate(uint16_t i) {
  EmailRecord& mail = LOX_Email[i];
  const uint32_t status = EMAIL_get_u32(mail, EMAIL_STATUS);
  // A finished email is settled before the inputs are looked at, so a Send pulse in the same step
  // meets an idle record and the new log position.
  if (status == EMAIL_SENT || status == EMAIL_FAILED) {
    if (status == EMAIL_SENT) {
      DT_GenPulse(&LOX_Output[i][LOX_O_SUCCESS]);
    } else {
      DT_GenPulse(&LOX_Output[i][LOX_O_FAIL]);
      event(0, &AnyStr_Warning, i, &AnyStr_SendFailed);
    }
    EMAIL_put_u32(mail, EMAIL_STATUS, EMAIL_IDLE);
    // This runs after a failure too. The record was loaded with the old position before posting,
    // so unless the mailer moved it, the same records are still due.
    LOX_log_position_of_last_email[i] = EMAIL_get_u32(mail, EMAIL_LOG_POSITION);
    AnyData_Set_UINT32(&LOX_Output[i][LOX_O_RECORDS_SENT], EMAIL_get_u32(mail, EMAIL_RECORDS_SENT));
    AnyData_Set_Boolean(&LOX_Output[i][LOX_O_SENDING], 0);
  }
  ModuleInput& send = LOX_Input[i][LOX_IN_SEND];
  const ModuleInput& enable = LOX_Input[i][LOX_IN_ENABLE];
  // The pulse is taken before the Enable test, so one that comes while the module is disabled is
  // used up and starts no email later.
  const bool pulsed = MODHELP_pulses(send) != 0;
  if (enable.value != nullptr && AnyData_CastTo_Boolean(enable.value) == 0) return;
  if (!pulsed) return;
  const uint16_t log = LOX_Input[i][LOX_IN_SOURCE].handle;
  const uint32_t position = LOX_read_log_position(log);
  // The test is for a difference, not an increase, so a log that starts over at a lower position
  // still counts as having records.
  if (position == LOX_log_position_of_last_email[i]) {
    event(send.handle, &AnyStr_Pulsed, i, &AnyStr_NoRecordsToSend);
    return;
  }
  if (EMAIL_get_u32(mail, EMAIL_STATUS) != EMAIL_IDLE) {
    event(send.handle, &AnyStr_Pulsed, i, &AnyStr_AlreadySending);
    return;
  }
  const auto& t = LOX_Text[i];
  // The record may be wiped only after the idle test above, since until then it can belong to a
  // send in progress.
  mail.fill(0);
  EMAIL_put_text(mail, EMAIL_FROM, EMAIL_ADDRESS_SIZE, t[LOX_S_EMAIL_FROM].data());
  const char* destination = t[LOX_S_DESTINATION].data();
  // The first seven characters are left out: a 27-character destination gives a 20-character
  // address, and one of seven or fewer gives an empty address.
  EMAIL_put_text(mail, EMAIL_TO, EMAIL_ADDRESS_SIZE, std::strlen(destination) >= 7 ? destination + 7 : "");
  EMAIL_put_text(mail, EMAIL_MIME_TYPE, EMAIL_ADDRESS_SIZE, t[LOX_S_MIME_TYPE].data());
  EMAIL_put_text(mail, EMAIL_EXTENSION, EMAIL_EXTENSION_SIZE, t[LOX_S_EXTENSION].data());
  mail[EMAIL_FLAG] = 1;
  EMAIL_put_u16(mail, EMAIL_LOG_HANDLE, log);
  EMAIL_put_u16(mail, EMAIL_NAMESPACE_HANDLE, LOX_setup_handle(i, LOX_S_NAMESPACE));
  EMAIL_put_u16(mail, EMAIL_NAME_HANDLE, LOX_setup_handle(i, LOX_S_NAME));
  EMAIL_put_u16(mail, EMAIL_TYPE_HANDLE, LOX_setup_handle(i, LOX_S_TYPE));
  EMAIL_put_u32(mail, EMAIL_MAX_RECORDS, AnyData_CastTo_UINT32(&LOX_Setup[i][LOX_S_MAX_RECORDS]));
  EMAIL_put_u32(mail, EMAIL_LOG_POSITION, LOX_log_position_of_last_email[i]);
  // The status is written before EMAIL_post, so this step cannot overwrite a result that the
  // mailer stores later.
  EMAIL_put_u32(mail, EMAIL_STATUS, EMAIL_POSTED);
  EMAIL_put_u32(mail, EMAIL_RECORDS_SENT, 0);
  EMAIL_put_u16(mail, EMAIL_INSTANCE, i);
  AnyData_Set_Boolean(&LOX_Output[i][LOX_O_SENDING], 1);
  if (EMAIL_post(EMAIL_KIND_LOG_EXPORT, &mail, 3) != 0) {
    // Marking the record failed lets the next step finish as usual, with the Fail pulse, Sending
    // back to NO and the record idle. Left at posted, it would block later sends.
    EMAIL_put_u32(mail, EMAIL_STATUS, EMAIL_FAILED);
    event(0, &AnyStr_EmailExchangeError, i, &AnyStr_EmailSendFailed);
  }
}
