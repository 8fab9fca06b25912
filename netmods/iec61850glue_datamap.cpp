// The read side of the stack interface: the data-map categories of the
// mapping texts and the getters they choose, the two RDRE logical nodes that
// follow the COMTRADE modules, the lookups through which the logical-node
// modules reach the stack's configuration, and the GGIO control checks.
// Register reads go through Map2 as requester 0, under the caller's
// framework lock.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "framework/anydata.h"
#include "framework/clk.h"
#include "framework/common.h"
#include "framework/map2.h"
#include "framework/str_util.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "netmods/gie.h"
#include "netmods/gio.h"
#include "netmods/iec61850glue.h"
#include "netmods/iec61850stack.h"
#include "netmods/mha.h"
#include "storage/cmt.h"

namespace {

// Turns the texts of a mapping, such as a register handle in hex, an instance or a harmonic order,
// into values, qualities and time stamps. A caller can split a mapping into tokens, look up the
// category of one of them in the table below and pass it to the getters that choose by category.
// The value getters answer a plain default when a register read fails, so the quality getter,
// which makes the same read, tells a real 0 from a failed one. The RDRE getters show records kept
// in iec61850glue_rdreMap, which are as fresh as the last update call. The lookups reach the
// stack's configuration while its state is running.
struct CategoryRow {
  int32_t category;
  const char* token;
};
// The order of the rows does not matter, since the search compares whole tokens. The numbers do:
// getTimeStamp and getHarmonicValue switch on them as literals, so a number changed here must be
// changed there too.
constexpr std::array<CategoryRow, 33> iec61850glue_dataMapToken1Map = {{
    {32, "N"},
    {5, "Q"},
    {6, "T"},
    {2, "F"},
    {3, "F_INST"},
    {0, "B"},
    {1, "I"},
    {4, "S"},
    {20, "HA"},
    {21, "HA_Q"},
    {22, "HA_EVAL_TIME"},
    {23, "HA_NUM_CYC"},
    {24, "HPHV"},
    {25, "HPHV_Q"},
    {26, "HPHV_EVAL_TIME"},
    {27, "HPHV_NUM_CYC"},
    {28, "HPPV"},
    {29, "HPPV_Q"},
    {30, "HPPV_EVAL_TIME"},
    {31, "HPPV_NUM_CYC"},
    {17, "RDRE_RCDMADE"},
    {18, "RDRE_FLTNUM_S"},
    {19, "RDRE_T"},
    {12, "LN_MOD_S"},
    {13, "LN_BEH_S"},
    {14, "LN_Q"},
    {15, "LN_T"},
    {16, "LN_HEALTH_S"},
    {7, "LLN0_MOD_S"},
    {8, "LLN0_BEH_S"},
    {9, "LD_T"},
    {10, "LD_HEALTH"},
    {11, "LLN0_CONFIGREV"},
}};

// The RDRE records, one per COMTRADE module.
struct RdreRecord {
  // The pulse count seen by the last update; a higher count at the next one means a new record.
  uint32_t last_count = 0;
  uint32_t rcd_made = 0;
  uint32_t flt_num = 0;
  uint32_t seconds = 0;
  uint32_t microseconds = 0;
};
// Indexed by the COMTRADE module number, 0 or 1. Texts from a mapping must pass rdre_instance
// before they are used as an index.
std::array<RdreRecord, 2> iec61850glue_rdreMap{};
TimeStamp iec61850glue_lln0TimeStamp{};

// A read's result buffer: the largest value a register answers (a string
// register's text) fits.
constexpr std::size_t kReadBuffer = 4352;

// Reads hex with or without a leading 0x and keeps the low 16 bits, so "0C04" gives 0x0C04. A null
// text, or one that does not start with a hex number, gives handle 0.
uint16_t handle_of(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<uint16_t>(std::strtoul(text, nullptr, 16));
}

// Method 21 on the register named by the text into the caller's buffer.
bool read_value(const char* handle_text, AnyBuffer<kReadBuffer>& buffer, AnyData* a) {
  *a = AnyData_MakeBuffer(buffer.data());
  // The answer may lie in the caller's buffer, so the buffer has to live as long as the AnyData is
  // used. That is why each getter declares both side by side.
  return Map2(handle_of(handle_text), VYN_READ_VALUE, a, REQUESTER_INTERNAL) == 1;
}

// A decimal instance text 0..255 naming RDRE 0 or 1.
bool rdre_instance(const char* text, uint8_t* instance) {
  uint8_t n = 0;
  // asciiToUint8 answers 0 on success. The test against 1 keeps the result inside the two-element
  // record array, and *instance stays untouched on failure.
  if (text == nullptr || asciiToUint8(text, &n) != 0 || n > 1) return false;
  *instance = n;
  return true;
}

// Turns a running count into a flag that lasts one update. With last_count 4 and a count of 6 the
// flag becomes 1 and last_count 6; the next update, still at 6, sets it back to 0. Several records
// between two updates therefore give one pulse.
void update_rcd_made(uint16_t i) {
  const uint32_t n = CMT_getRecordCompletePulseCount(i);
  // This value is taken as "no count available", and the record keeps its former state.
  if (n == 0xFFFFFFFFu) return;
  RdreRecord& r = iec61850glue_rdreMap[i];
  if (r.last_count < n) {
    r.last_count = n;
    r.rcd_made = 1;
    return;
  }
  // A count that went down means the counter started over. With last_count 7 and a count of 2,
  // last_count becomes 0 and no record is flagged now; the next update compares 2 with 0 and flags
  // one.
  if (n < r.last_count) r.last_count = 0;
  r.rcd_made = 0;
}

void update_flt_num(uint16_t i) {
  const uint32_t n = CMT_getNumDatFilesInDir(i);
  // A number above 75 is not taken over, so the former one stays in place.
  if (n <= 75) iec61850glue_rdreMap[i].flt_num = n;
}

// Takes the present count as the starting point, so that records made earlier are not flagged as
// new by the next update. Where no count is available the start is 0.
void init_rdre(uint16_t i) {
  RdreRecord& r = iec61850glue_rdreMap[i];
  r = RdreRecord{};
  const uint32_t n = CMT_getRecordCompletePulseCount(i);
  r.last_count = n == 0xFFFFFFFFu ? 0 : n;
}

bool running() { return IEC61850GLUE_getIec61850StackState() == IEC61850GLUE_RUNNING; }

}  // namespace

// Splits the text in place at its first four dots; the tokens point into the caller's buffer,
// which must be writable and outlive them. With "0C04.N.1", t0 is "0C04", t1 "N" and t2 "1", while
// t3 and t4 are not written, so the caller must preset them. Further dots stay inside the last
// token.
void IEC61850GLUE_breakStringIntoTokens(char* text, char** t0, char** t1, char** t2, char** t3, char** t4) {
  *t0 = text;
  std::array<char**, 4> next = {t1, t2, t3, t4};
  char* at = text;
  for (char** token : next) {
    // The null test matters for the first round, when the text itself may be null; t0 is then null
    // too and nothing else is written.
    char* dot = at != nullptr ? std::strchr(at, '.') : nullptr;
    if (dot == nullptr) return;
    *dot = '\0';
    *token = dot + 1;
    at = dot + 1;
  }
}

// The comparison is exact and case-sensitive, so "q" or "Q " is not mapped.
int32_t IEC61850GLUE_getDataMapCategory(const char* token) {
  if (token == nullptr) return IEC61850GLUE_CAT_NOT_MAPPED;
  for (const CategoryRow& row : iec61850glue_dataMapToken1Map)
    if (std::strcmp(row.token, token) == 0) return row.category;
  return IEC61850GLUE_CAT_NOT_MAPPED;
}

// A failed read gives 0, the same as a false value; getQualityByte1ForThisLeaf tells the two
// apart.
uint32_t IEC61850GLUE_getBooleanValueFromVyn(const char* handle_text) {
  AnyBuffer<kReadBuffer> buffer;
  AnyData a;
  return read_value(handle_text, buffer, &a) ? AnyData_CastTo_Boolean(&a) : 0;
}

float IEC61850GLUE_getFloatValueFromVyn(const char* handle_text) {
  AnyBuffer<kReadBuffer> buffer;
  AnyData a;
  return read_value(handle_text, buffer, &a) ? AnyData_CastTo_Float(&a) : 0.0f;
}

int32_t IEC61850GLUE_getInt32ValueFromVyn(const char* handle_text) {
  AnyBuffer<kReadBuffer> buffer;
  AnyData a;
  return read_value(handle_text, buffer, &a) ? AnyData_CastTo_INT32(&a) : 0;
}

// Returns 1 when a text was copied, 0 when there is nothing to copy and -1 when the register read
// failed. Given a buffer, it empties it first, so out holds a terminated string on these paths as
// well.
int IEC61850GLUE_getStringValueFromVyn(const char* handle_text, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  AnyBuffer<kReadBuffer> buffer;
  AnyData a;
  if (!read_value(handle_text, buffer, &a)) return -1;
  const char* text = nullptr;
  char printed[ANYDATA_PRINT_BUFFER];
  // Byte arrays are taken as text as they stand and must hold a terminating zero, because their
  // length is found with strlen. Other types are printed into a local buffer first.
  if (a.type == ADT_UINT8_ARRAY || a.type == ADT_INT8_ARRAY) {
    text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&a));
    if (text == nullptr) return 0;
  } else {
    if (AnyData_PrintToString(&a, printed) != 1) return 0;
    text = printed;
  }
  // One byte is kept for the terminator: with size 8 a text of 10 characters is cut to 7.
  const std::size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
  return 1;
}

// Judges the read alone, not the value: a register that answers is good, whatever it holds.
uint8_t IEC61850GLUE_getQualityByte1ForThisLeaf(const char* handle_text) {
  AnyBuffer<kReadBuffer> buffer;
  AnyData a;
  return read_value(handle_text, buffer, &a) ? IEC61850GLUE_QUALITY_GOOD : IEC61850GLUE_QUALITY_INVALID;
}

// Clears *out first, so a caller that ignores the -1 gets a zero stamp and not stale data.
int IEC61850GLUE_getTimeStampFromVyn(const char* handle_text, TimeStamp* out) {
  *out = TimeStamp{};
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer;
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // The type is checked before the pointer is followed, since a register may answer with something
  // other than a time stamp. The stamp is copied out while the local buffer still exists.
  if (Map2(handle_of(handle_text), VYN_READ_TIMESTAMP, &a, REQUESTER_INTERNAL) != 1 || a.type != ADT_TIMESTAMP_PTR ||
      a.v.ptr == nullptr)
    return -1;
  *out = *static_cast<const TimeStamp*>(a.v.ptr);
  return 0;
}

// Keeps whole seconds; the microseconds are set to 0 on purpose in the stored stamp.
void IEC61850GLUE_setLln0TimeStamp() {
  TimeStamp now{};
  TimeNow(&now);
  iec61850glue_lln0TimeStamp = TimeStamp{now.seconds, 0};
}

void IEC61850GLUE_getLln0TimeStamp(TimeStamp* out) { *out = iec61850glue_lln0TimeStamp; }

// The stamp is the time of this call and not of a change, and it is given only while the module is
// online. Otherwise *out stays zero and the result is -1.
int IEC61850GLUE_getCommonAttributeTimeStamp(const char* module_handle_text, TimeStamp* out) {
  *out = TimeStamp{};
  if (IEC61850GLUE_getModuleState(handle_of(module_handle_text)) != 1) return -1;
  TimeNow(out);
  return 0;
}

void IEC61850GLUE_getRdreTimeStamp(const char* instance_text, TimeStamp* out) {
  *out = TimeStamp{};
  uint8_t i = 0;
  if (!rdre_instance(instance_text, &i)) return;
  *out = TimeStamp{iec61850glue_rdreMap[i].seconds, iec61850glue_rdreMap[i].microseconds};
}

// Chooses the source by the category numbers of the table: 6 is T, 9 LD_T, 15 LN_T and 19 RDRE_T.
// For 15 the handle text must name a module, not a register. Other categories give a zero stamp
// and still return 0.
int IEC61850GLUE_getTimeStamp(const char* handle_text, const char* instance_text, int32_t category, TimeStamp* out) {
  switch (category) {
    case 6: return IEC61850GLUE_getTimeStampFromVyn(handle_text, out);
    case 9: IEC61850GLUE_getLln0TimeStamp(out); return 0;
    case 15: return IEC61850GLUE_getCommonAttributeTimeStamp(handle_text, out);
    case 19: IEC61850GLUE_getRdreTimeStamp(instance_text, out); return 0;
    default: *out = TimeStamp{}; return 0;
  }
}

// Reduces the state to 0 or 1, which lets callers compare with 1. A module that does not answer
// counts as offline.
uint32_t IEC61850GLUE_getModuleState(uint16_t handle) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer;
  AnyData a = AnyData_MakeBuffer(buffer.data());
  if (Map2(handle, VYN_READ_STATE, &a, REQUESTER_INTERNAL) != 1) return 0;
  return AnyData_CastTo_UINT32(&a) != 0 ? 1 : 0;
}

// In IEC 61850 the mode value 1 is "on" and 5 is "off"; the behaviour below uses the same two.
uint32_t IEC61850GLUE_getCommonAttributeMod(const char* text) {
  return IEC61850GLUE_getModuleState(handle_of(text)) == 1 ? 1 : 5;
}
uint32_t IEC61850GLUE_getCommonAttributeBeh(const char* text) {
  return IEC61850GLUE_getModuleState(handle_of(text)) == 1 ? 1 : 5;
}
// In IEC 61850 the health value 1 is "Ok" and 3 is "Alarm", so an offline module shows as an
// alarm.
uint32_t IEC61850GLUE_getCommonAttributeHealth(const char* text) {
  return IEC61850GLUE_getModuleState(handle_of(text)) == 1 ? 1 : 3;
}

// All four texts must convert before a value is asked for; a missing or malformed one gives the
// "not available" value.
float IEC61850GLUE_getHarmonicValue(const char* phase_text, const char* part_text, const char* order_text,
                                    const char* instance_text, int32_t category) {
  uint8_t phase = 0, part = 0;
  uint32_t order = 0;
  uint16_t instance = 0;
  if (phase_text == nullptr || part_text == nullptr || order_text == nullptr || instance_text == nullptr ||
      asciiToUint8(phase_text, &phase) != 0 || asciiToUint8(part_text, &part) != 0 ||
      asciiToUint32(order_text, &order) != 0 || asciiToUint16(instance_text, &instance) != 0 || category > 29)
    return IEC61850GLUE_NOT_AVAILABLE_FLOAT;
  // A value category and its quality category share a getter, as 24 (HPHV) and 25 (HPHV_Q) do. The
  // quality function depends on this, because it passes its own category through here.
  switch (category) {
    case 24:
    case 25: return MHA_getHphvValue(instance, phase, part, order);
    case 28:
    case 29: return MHA_getHppvValue(instance, phase, part, order);
    case 20:
    case 21: return MHA_getHaValue(instance, phase, part, order);
    default: return IEC61850GLUE_NOT_AVAILABLE_FLOAT;
  }
}

uint8_t IEC61850GLUE_getQualityByte1ForThisHarmonics(const char* phase, const char* part, const char* order,
                                                     const char* instance, int32_t category) {
  // The comparison is exact, so it works as long as the "not available" value is handed through
  // without arithmetic.
  return IEC61850GLUE_getHarmonicValue(phase, part, order, instance, category) == IEC61850GLUE_NOT_AVAILABLE_FLOAT
             ? IEC61850GLUE_QUALITY_INVALID
             : IEC61850GLUE_QUALITY_GOOD;
}

// Reading does not clear the flag; the next update does. Readers between two updates therefore see
// the same value.
uint32_t IEC61850GLUE_getRdreRcdMade(const char* instance_text) {
  uint8_t i = 0;
  return rdre_instance(instance_text, &i) ? iec61850glue_rdreMap[i].rcd_made : 0;
}

uint32_t IEC61850GLUE_getRdreFltNum(const char* instance_text) {
  uint8_t i = 0;
  return rdre_instance(instance_text, &i) ? iec61850glue_rdreMap[i].flt_num : 0;
}

void IEC61850GLUE_initRdreLogicalNodeParameters() {
  for (uint16_t i = 0; i < 2; ++i) init_rdre(i);
}

void IEC61850GLUE_updateRdreLogicalNodeParameters() {
  for (uint16_t i = 0; i < 2; ++i) {
    // An offline module has its record cleared on each pass. last_count follows the count while it
    // can be read, so records counted meanwhile are not flagged when the module comes back.
    if (CMT_isModuleOnline(i) != 1) {
      init_rdre(i);
      continue;
    }
    update_rcd_made(i);
    update_flt_num(i);
    // The stamp is renewed on each pass with the module online, whether or not the count changed.
    TimeStamp now{};
    TimeNow(&now);
    iec61850glue_rdreMap[i].seconds = now.seconds;
    iec61850glue_rdreMap[i].microseconds = now.microseconds;
  }
}

// The caller gives the reference first and the logical node second, whereas the stack takes
// device, node and reference. The state test comes first, so a stack that is not running is not
// asked.
uint32_t IEC61850GLUE_iec61850DeadbandLookUp(const char* reference, const char* logical_node) {
  if (!running()) return IEC61850GLUE_NO_DEADBAND;
  return IEC61850STACK_deadband(IEC61850GLUE_getLogicalDeviceName(), logical_node, reference);
}

uint32_t IEC61850GLUE_iec61850BooleanCtlValLookUp(const char* reference, const char* logical_node) {
  if (!running()) return 0;
  return IEC61850STACK_booleanControlValue(IEC61850GLUE_getLogicalDeviceName(), logical_node, reference);
}

// Without a running stack the answer is a marker of its own, whereas the boolean lookup answers 0.
int32_t IEC61850GLUE_iec61850IntegerCtlValLookUp(const char* reference, const char* logical_node) {
  if (!running()) return IEC61850GLUE_NO_INTEGER_CONTROL;
  return IEC61850STACK_integerControlValue(IEC61850GLUE_getLogicalDeviceName(), logical_node, reference);
}

// The module state is tested first, so the control mode of this reference is looked at only when
// the module is online.
int IEC61850GLUE_isControlAllowedForOnboardGgioModule(const char* reference) {
  return IEC61850GLUE_getModuleState(GIO_MODULE_HANDLE) == 1 && GIO_isIec61850ControlModeSelected(reference) == 1 ? 1
                                                                                                                  : 0;
}

int IEC61850GLUE_isControlAllowedForExpGgioModuleDigitalOutput(const char* reference) {
  return IEC61850GLUE_getModuleState(GIE_MODULE_HANDLE) == 1 && GIE_isIec61850ControlModeSelected(reference) == 1 ? 1
                                                                                                                  : 0;
}

// Takes no reference: the answer holds for the module as a whole and depends on its state alone.
int IEC61850GLUE_isControlAllowedForExpGgioModuleAnalogOutput() {
  return IEC61850GLUE_getModuleState(GIE_MODULE_HANDLE) == 1 ? 1 : 0;
}

uint32_t IEC61850GLUE_getKeepAliveValue() { return 2; }

// Without SNTP set up there is no synchronisation that could fail, so the answer is 1. A 0 thus
// means that SNTP is set up and the last synchronisation did not succeed.
uint32_t IEC61850GLUE_getTimeSyncStatus() {
  if (CLK_getSntpTimeSyncSetupStatus(0) != 1) return 1;
  return NTP_getStatusOfLastTimeSync() == 1 ? 1 : 0;
}
