// The event-log register: its record store and its method handler.
#include "framework/evl.h"

#include <cstring>

#include "framework/bvreg.h"
#include "framework/elc.h"
#include "framework/labels.h"
#include "framework/logmem.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

TimeStamp last_access_time{};

const std::array<MethodSecurity, 19> EVL_Reg_MethodSecurity = {{
    {1, SEC_READ},   {2, SEC_READ},   {3, SEC_READ},   {128, SEC_SETUP}, {129, SEC_READ},
    {130, SEC_READ}, {131, SEC_READ}, {132, SEC_READ}, {133, SEC_READ},  {20, SEC_READ},
    {21, SEC_READ},  {22, SEC_NEVER}, {35, SEC_READ},  {36, SEC_READ},   {37, SEC_READ},
    {40, SEC_READ},  {41, SEC_READ},  {45, SEC_READ},  {46, SEC_NEVER},
}};

namespace {

// Methods of a log register.
constexpr uint16_t EVL_READ_NUM_RECORDS = 35;
constexpr uint16_t EVL_METHOD_36 = 36;
constexpr uint16_t EVL_READ_MAX_RECORDS = 37;
constexpr uint16_t EVL_READ_POSITION = 40;
constexpr uint16_t EVL_METHOD_41 = 41;
constexpr uint16_t EVL_READ_ALARM_POSITIONS = 45;
constexpr uint16_t EVL_METHOD_46 = 46;
constexpr uint16_t EVL_READ_MAX_RECORDS_2 = 560;
constexpr uint16_t EVL_READ_LAST_ACCESS = 30030;

// Internal methods of the boolean and enumerated registers that give the
// text of a value.
constexpr uint16_t BV_METHOD_ON_TEXT = 30008;
constexpr uint16_t BV_METHOD_OFF_TEXT = 30009;
constexpr uint16_t EN_METHOD_VALUE_TEXT = 30010;
constexpr uint16_t EN_REGISTER_CLASS = 22;

constexpr uint32_t EVL_NO_LIMIT = 0xFFFFFFFF;

// The controller's handle names the event log only while it is a log of
// event records; a stale handle is never written or read through.
bool event_log_ready() { return LOGMEM->is_record_log_of(ELC_MHandle, HANDLE_EVENT_LOG, EVR_RECORD_SIZE); }

int fail(AnyData* a, uint16_t code, int32_t value, const char* text) {
  AnyData_Set_ExtExcept(a, code, value, text);
  return 0;
}

// The class of the object at a handle; 0 when it does not answer.
uint32_t class_of(uint16_t handle) {
  AnyBuffer<16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_CLASS, &a, REQUESTER_INTERNAL) == 0) return 0;
  return AnyData_CastTo_UINT32(&a);
}

// Asks a register for the text of a value; null when it gives none.
const char* text_from(uint16_t handle, uint16_t method, AnyData* question) {
  if (Map2(handle, method, question, REQUESTER_INTERNAL) == 0 || question->type != ADT_PTR_PTR) return nullptr;
  return static_cast<const char*>(AnyData_CastTo_VoidPtr(question));
}

// The value as the event log shows it: the text of a boolean or
// enumerated register's value, else the value as stored.
void convert_for_display(uint16_t handle, AnyData* value) {
  if (value->type != ADT_BOOLEAN && value->type != ADT_UINT16) return;
  const uint32_t cls = class_of(handle);
  AnyBuffer<16> buffer{};
  const char* text = nullptr;
  if (cls == BV_CLASS_ID && value->type == ADT_BOOLEAN) {
    AnyData question = AnyData_MakeBuffer(buffer.data());
    text = text_from(handle, AnyData_CastTo_Boolean(value) != 0 ? BV_METHOD_ON_TEXT : BV_METHOD_OFF_TEXT, &question);
  } else if (cls == EN_REGISTER_CLASS && value->type == ADT_UINT16) {
    AnyData question = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&question, AnyData_CastTo_UINT16(value));
    text = text_from(handle, EN_METHOD_VALUE_TEXT, &question);
  }
  if (text == nullptr) return;
  value->type = ADT_UINT8_ARRAY;
  value->v.raw = 0;
  value->v.ptr = const_cast<char*>(text);
}

// 21: the argument is a uint32 pointer holding the record number; the entry
// goes into the same buffer.
int read_event(AnyData* a) {
  if (a->type != ADT_UINT32_PTR || a->v.ptr == nullptr) return fail(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
  const uint32_t number = AnyData_CastTo_UINT32(a);
  EVL_Entry entry{};
  if (EVL_Read_EventRecord(number, &entry.record) == 0)
    return fail(a, EXC_NOT_AVAILABLE, static_cast<int32_t>(number), Str_OutOfBounds);
  entry.size = EVR_RECORD_SIZE;
  convert_for_display(entry.record.cause_handle, &entry.record.cause_value);
  convert_for_display(entry.record.effect_handle, &entry.record.effect_value);
  std::memcpy(a->v.ptr, &entry, sizeof entry);
  a->type = ADT_EVENT_LOG_ENTRY;
  return 1;
}

bool is_read_method(uint16_t method) {
  switch (method) {
    case VYN_READ_VALUE:
    case EVL_READ_NUM_RECORDS:
    case EVL_READ_MAX_RECORDS:
    case EVL_READ_POSITION:
    case EVL_READ_ALARM_POSITIONS:
    case EVL_READ_MAX_RECORDS_2: return true;
    default: return false;
  }
}

}  // namespace

bool EVL_Get_Entry(const AnyData* a, EVL_Entry* out) {
  if (a->type != ADT_EVENT_LOG_ENTRY || a->v.ptr == nullptr) return false;
  std::memcpy(out, a->v.ptr, sizeof *out);
  return true;
}

int EVL_Write_EventRecord(const EventRecord* record) {
  if (!event_log_ready()) return 0;
  EventRecordBytes bytes = EVR_encode_record(*record);
  return LOGMEM->write(ELC_MHandle, bytes.data());
}

int EVL_Read_EventRecord(uint32_t record_number, EventRecord* out) {
  // The log hands back {u32 stored size; record}.
  uint8_t buffer[sizeof(uint32_t) + EVR_RECORD_SIZE];
  if (!event_log_ready()) return 0;
  if (LOGMEM->read(ELC_MHandle, record_number, buffer) == 0) return 0;
  uint32_t size = 0;
  std::memcpy(&size, buffer, sizeof size);
  if (size != EVR_RECORD_SIZE) return 0;
  *out = EVR_decode_record(buffer + sizeof(uint32_t));
  return 1;
}

uint32_t EVL_Num_Events() { return event_log_ready() ? LOGMEM->records_held(ELC_MHandle) : 0; }

uint32_t EVL_Record_Counter() { return event_log_ready() ? LOGMEM->counter(ELC_MHandle) : 0; }

void EVL_Factory_Init() { TimeGet(&last_access_time); }

void EVL_PowerUp_Init() {}

int EVL_Map(uint16_t /*index*/, uint16_t method, AnyData* a, uint16_t requester) {
  if (is_read_method(method)) TimeGet(&last_access_time);
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, EVL_CLASS_ID);
    case VYN_READ_NAME: return COM_Read_Name(a, HANDLE_EVENT_LOG);
    case VYN_READ_LABEL: return COM_Read_Label(a, HANDLE_EVENT_LOG);
    case VYN_READ_TIMESTAMP:
    case VYN_WRITE_VALUE:
    case EVL_METHOD_36:
    case EVL_METHOD_41:
    case EVL_METHOD_46: return fail(a, EXC_NOT_IMPLEMENTED, 0, Str_ToBeDone);
    case VYN_READ_VALUE: return read_event(a);
    case EVL_READ_NUM_RECORDS: AnyData_Set_UINT32_POINT(a, EVL_Num_Events()); return 1;
    case EVL_READ_MAX_RECORDS:
    case EVL_READ_MAX_RECORDS_2: AnyData_Set_UINT32_POINT(a, EVL_NO_LIMIT); return 1;
    case EVL_READ_POSITION: AnyData_Set_UINT32_POINT(a, EVL_Record_Counter()); return 1;
    case EVL_READ_ALARM_POSITIONS: {
      const uint32_t none = 0;
      AnyData_Set_UINT32_ARRAY(a, &none, 1);
      AnyData_Set_Type(a, ADT_LOG_POSITION_LIST);
      return 1;
    }
    case VYN_WRITE_LABEL: return LABELS_Write_Label(a, HANDLE_EVENT_LOG, LABEL_KIND_LABEL, requester);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, EVL_Reg_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, EVL_Reg_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, ELC_MODULE_HANDLE);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, HANDLE_EVENT_LOG);
    case VYN_IS_A: return COM_IsA(a, EVL_CLASS_ID);
    case EVL_READ_LAST_ACCESS: AnyData_Set_UINT32_POINT(a, last_access_time.seconds); return 1;
    default: return fail(a, EXC_INVALID_REQUEST, 0, Str_GetLost);
  }
}

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(23, EVL_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(2, EVL_PowerUp_Init));
