// Events: the stored form of an event record and the one call that writes
// an event.
#include "framework/evr.h"

#include "framework/elc.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"

namespace {

// Low byte first by shifting, so the stored form does not depend on the host's byte order: 0x0B80
// becomes 80 0B.
void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

// Folds from the highest byte down, each shift making room for the next lower one: 80 0B 00 00
// gives 0x00000B80.
uint32_t get32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

}  // namespace

void EVR_encode_value(const AnyData* value, uint8_t out[EVR_VALUE_SIZE]) {
  out[0] = value->flag;
  out[1] = value->type;
  // For a pointer tag both branches below replace these bits, so no part of an address reaches the
  // log.
  uint32_t bits = value->v.u32;
  if (AnyData_IsPointerTag(value->type)) {
    int32_t index = AnyStr_IndexOf(value);
    if (index >= 0)
      bits = static_cast<uint32_t>(index);
    else
      // 0 is the index of the first constant text, so a text that is none
      // of them needs a reference that names nothing.
      bits = value->type == ADT_UINT8_ARRAY ? EVR_NO_REFERENCE : 0;
  }
  put32(out + 2, bits);
}

AnyData EVR_decode_value(const uint8_t in[EVR_VALUE_SIZE]) {
  AnyData value{};
  value.flag = in[0];
  value.type = in[1];
  uint32_t bits = get32(in + 2);
  if (AnyData_IsPointerTag(value.type)) {
    const AnyData* constant = AnyStr_ByIndex(bits);
    value.v.raw = 0;
    // Non-text pointers are stored as 0, which is also the index of the first constant text. The
    // tag comparison rejects that match, so such a value reads back with a null slot instead of a
    // text.
    if (constant != nullptr && constant->type == value.type) value.v = constant->v;
  } else {
    value.v.raw = bits;
  }
  return value;
}

// The offsets are written out, so neither the padding of `EventRecord` nor its field order affects
// the log. The last value starts at 20 and takes 6 bytes, which ends exactly at 26. An offset
// changed here must change in `EVR_decode_record` too.
EventRecordBytes EVR_encode_record(const EventRecord& record) {
  EventRecordBytes out{};
  put32(&out[0], record.time.seconds);
  put32(&out[4], record.time.microseconds);
  out[8] = record.priority;
  out[9] = record.state;
  put16(&out[10], record.cause_handle);
  EVR_encode_value(&record.cause_value, &out[12]);
  put16(&out[18], record.effect_handle);
  EVR_encode_value(&record.effect_value, &out[20]);
  return out;
}

// Checks nothing: any 26 bytes decode to some record, so the caller must know that `in` holds one.
EventRecord EVR_decode_record(const uint8_t in[EVR_RECORD_SIZE]) {
  EventRecord record;
  record.time.seconds = get32(&in[0]);
  record.time.microseconds = get32(&in[4]);
  record.priority = in[8];
  record.state = in[9];
  record.cause_handle = get16(&in[10]);
  record.cause_value = EVR_decode_value(&in[12]);
  record.effect_handle = get16(&in[18]);
  record.effect_value = EVR_decode_value(&in[20]);
  return record;
}

// Both value pointers are dereferenced, so like `time` they must not be null. The cells are copied
// but not the text a pointer cell refers to, which must stay valid during the call. No rate,
// cutoff or eventing test is made here; the record goes to the controller as it is.
void EVR_write_event(const TimeStamp* time, uint8_t priority, uint8_t state, uint16_t cause_handle,
                     const AnyData* cause_value, uint16_t effect_handle, const AnyData* effect_value) {
  EventRecord record;
  record.time = *time;
  record.priority = priority;
  record.state = state;
  record.cause_handle = cause_handle;
  record.cause_value = *cause_value;
  record.effect_handle = effect_handle;
  record.effect_value = *effect_value;
  ELC_write_log_event(&record);
}

// The time is taken before the controller is entered, so events of two threads can stand in the
// log in another order than their stamps.
void EVR_writeEventWithCurrentTime(uint8_t priority, uint8_t state, uint16_t cause_handle, const AnyData* cause_value,
                                   uint16_t effect_handle, const AnyData* effect_value) {
  TimeStamp now{};
  TimeGet(&now);
  EVR_write_event(&now, priority, state, cause_handle, cause_value, effect_handle, effect_value);
}

// A flag, not a count: one enable undoes any number of earlier disables, so the calls do not nest.
void EVR_enable_eventing() { ELC_event_log_enable.store(1); }

void EVR_disable_eventing() { ELC_event_log_enable.store(0); }

// ---- the event register ----------------------------------------------------

const std::array<MethodSecurity, 12> EVR_MethodSecurity = {{
    {1, SEC_READ},
    {2, SEC_READ},
    {3, SEC_READ},
    {128, SEC_NEVER},
    {129, SEC_READ},
    {130, SEC_READ},
    {131, SEC_READ},
    {132, SEC_READ},
    {133, SEC_READ},
    {20, SEC_NEVER},
    {21, SEC_NEVER},
    {22, SEC_NEVER},
}};

namespace {

inline constexpr uint16_t EVR_PARENT_HANDLE = 0x0100;
inline constexpr char EVR_NAME[] = "Event";

int fail(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

}  // namespace

int EVR_Map(uint16_t /*index*/, uint16_t method, AnyData* a, uint16_t /*requester*/) {
  switch (method) {
    case VYN_READ_CLASS: return COM_Module_Read_Class(a, EVR_CLASS_ID);
    case VYN_READ_NAME:
    case VYN_READ_LABEL:
      // Name and label share this text. `sizeof` counts the NUL, so 6 bytes are answered.
      AnyData_Set_UINT8_ARRAY(a, reinterpret_cast<const uint8_t*>(EVR_NAME), sizeof EVR_NAME);
      return 1;
    case VYN_READ_TIMESTAMP:
    case VYN_READ_VALUE:
    case VYN_WRITE_VALUE:
    // Not available, while an unknown method gets an invalid request below, so a client can tell
    // the two apart.
    case VYN_WRITE_LABEL: return fail(a, EXC_NOT_AVAILABLE, Str_ToBeDone);
    case VYN_READ_SECURITY_LEVEL: return COM_Read_SecurityLevel(a, EVR_MethodSecurity);
    case VYN_READ_ALL_SECURITY_LEVELS: return COM_Read_AllSecurityLevels(a, EVR_MethodSecurity);
    case VYN_READ_PARENT: return COM_Read_ParentHandle(a, EVR_PARENT_HANDLE);
    case VYN_READ_OWNERS: return COM_Read_Owners(a, EVR_HANDLE);
    case VYN_IS_A: return COM_IsA(a, EVR_CLASS_ID);
    default: return fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}
