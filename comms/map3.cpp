// Map3: method routing, argument and result conversion, log reads and the
// waveform record's common scale.
#include "comms/map3.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "comms/vynt_writer.h"
#include "framework/common.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "framework/record_fields.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "host/ravo_interfaces.h"
#include "measure/wfscale.h"

namespace {

// Texts of Map3's own exceptions.
constexpr const char kUnsupportedMethods[] = "Unsupported methods";
constexpr const char kQravIntFault[] = "Qrav Int. Fault";

// Log-register methods Map3 uses.
constexpr uint16_t LOG_READ_NUM_RECORDS = 35;
// The answer to this method is used as the number the next record will get, one past the newest
// record held.
constexpr uint16_t LOG_READ_POSITION = 40;
constexpr uint16_t EVL_READ_ALARM_POSITIONS = 45;

// Update rates and their texts.
struct RateText {
  uint16_t rate;
  const char* text;
};
constexpr std::array<RateText, 4> kRateTexts = {{
    {1, "not active"},
    {3, "one second"},
    {7, "one cycle"},
    {255, "event driven"},
}};

// Lengths of the text list and the calendar and profile forms.
constexpr uint32_t TEXT_LIST_COUNT = 120;
constexpr uint32_t CALENDAR_DAYS = 730;
constexpr uint32_t PROFILE_HEADER_WORDS = 60;
constexpr uint32_t PROFILE_MAX_ENTRIES = 900;
// Byte 3840, straight behind the largest table: 60 header words and 900 entries make 960 words of
// 4 bytes. The count stays at this place however few entries there are.
constexpr std::size_t PROFILE_COUNT_AT = 1920 * sizeof(uint16_t);
// The days follow a 16-bit word and two single bytes.
constexpr std::size_t CALENDAR_DAYS_AT = 4;

// ---- little-endian fields of records in a buffer ------------------------------

using record_field::get;
using record_field::put;

// ---- the window a result lies in ----------------------------------------------
// A result that lies in the scratch buffer must end inside it; a result that
// points elsewhere (a register's own storage, a constant) is taken as it is.
struct Window {
  const uint8_t* lo = nullptr;
  const uint8_t* hi = nullptr;
  // Null is refused, and an address outside the window is accepted whatever its length. Inside,
  // the bytes must end by `hi`: a result starting 10 bytes before the end may be 10 bytes long but
  // not 12. A default Window has no bounds, so it accepts every address but null.
  bool holds(const void* p, std::size_t bytes) const {
    const auto* q = static_cast<const uint8_t*>(p);
    if (q == nullptr) return false;
    if (lo == nullptr || q < lo || q >= hi) return true;
    return bytes <= static_cast<std::size_t>(hi - q);
  }
};

Window window_of(Map3Scratch* scratch) {
  auto* base = static_cast<const uint8_t*>(scratch->data());
  return Window{base, base + MAP3_SCRATCH_SIZE};
}

// ---- small writers -------------------------------------------------------------

int key(ipStream* s, int token) { return ip_put_type_key(s, token); }
// Opens a structure with two keys, the kind and then the structure's own token. The caller has to
// close it with end(), or list_end() after list().
int structure(ipStream* s, int token) { return key(s, IPTOK_STRUCTURE) && ip_put_structure_key(s, token); }
int list(ipStream* s, int token) { return key(s, IPTOK_LIST) && ip_put_structure_key(s, token); }
int end(ipStream* s) { return key(s, IPTOK_STRUCT_END); }
int list_end(ipStream* s) { return key(s, IPTOK_LIST_END); }

// `count` is in elements and `size` is the bytes of one element. The type key and the element
// count go out ahead of the data.
int array(ipStream* s, int token, const void* data, uint32_t count, uint32_t size) {
  return key(s, token) && ip_write_array_size(s, count) && ip_write_array_value(s, data, count, size);
}

// Runs a writer; when it fails the stream goes back to where it began.
template <typename F>
int atomically(ipStream* s, F write) {
  // Only the position is put back. Bytes already stored beyond it stay in the buffer and are
  // overwritten by the next write.
  uint8_t* begin = s->position;
  if (write()) return 1;
  ip_restore_position(s, begin);
  return 0;
}

// Returns the writer's result, so 1 means that the exception went into the stream. A caller that
// returns this value therefore reports success to its own caller, with the exception as the
// answer.
int exception(ipStream* s, uint32_t code, const char* text, uint32_t value = 0) {
  return MapExceptionToVYN(code, value, text, s);
}
int wrong_type(ipStream* s) { return exception(s, EXC_BAD_ARGUMENT, Str_WrongDataType); }
int internal_error(ipStream* s) { return exception(s, EXC_BAD_ARGUMENT, Str_Internal); }
int not_available(ipStream* s) { return exception(s, EXC_NOT_AVAILABLE, Str_NotAvailable); }

// A value holds its argument before a Map2 call and its result after it, so each new call starts
// from a fresh value that points at the start of the scratch buffer.
AnyData scratch_value(Map3Scratch* scratch) { return AnyData_MakeBuffer(scratch->data()); }

// ---- values --------------------------------------------------------------------

// Element 0 of a counted array, read in the array's own element type.
template <typename T>
uint32_t counted(const uint8_t* p) {
  return static_cast<uint32_t>(get<T>(p));
}

int text_list(const AnyData* a, ipStream* s, const Window& w) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  // The count has to be readable before it can be used to check the whole list. With 8-byte
  // pointers, 120 texts need 8 x 121 = 968 bytes.
  if (!w.holds(p, sizeof(uintptr_t))) return internal_error(s);
  const auto count = static_cast<uint32_t>(get<uintptr_t>(p));
  if (!w.holds(p, sizeof(uintptr_t) * (std::size_t{count} + 1))) return internal_error(s);
  if (!structure(s, IPTOK_SKEY_TEXT_LIST)) return 0;
  for (uint32_t i = 1; i <= count; ++i)
    if (!ip_write_string(s, get<const char*>(p + sizeof(uintptr_t) * i))) return 0;
  return end(s);
}

// Tag 37: {word count; groups; per group {n classes; n + 3 words}}; every
// group is sent as an array of the n + 3 words after its length word.
int input_classes(const AnyData* a, ipStream* s, const Window& w) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  if (!w.holds(p, 2 * sizeof(uint16_t))) return internal_error(s);
  const uint32_t words = get<uint16_t>(p);
  if (!w.holds(p, sizeof(uint16_t) * (std::size_t{words} + 1))) return internal_error(s);
  if (!structure(s, IPTOK_SKEY_UARRAY_LIST)) return 0;
  const uint32_t groups = words >= 1 ? get<uint16_t>(p + 2) : 0;
  uint32_t at = 2;  // element of the group's length word
  // `at + len` is the index of the group's last word. With 7 words and one group of n = 2, `at` is
  // 2 and `len` is 5, so words 3 to 7 are sent and `at` moves to 8, past the end.
  for (uint32_t g = 0; g < groups && at <= words; ++g) {
    const uint32_t n = get<uint16_t>(p + 2 * at);
    const uint32_t len = n + 3;
    if (at + len > words) break;  // a group cut short by the word count
    if (!ip_write_unsigned_array_16(s, reinterpret_cast<const uint16_t*>(p + 2 * (at + 1)), len)) return 0;
    at += len + 1;
  }
  return end(s);
}

int security_pairs(const AnyData* a, ipStream* s, const Window& w) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  if (!w.holds(p, sizeof(uint16_t))) return internal_error(s);
  const uint32_t words = get<uint16_t>(p);
  if (!w.holds(p, sizeof(uint16_t) * (std::size_t{words} + 1))) return internal_error(s);
  if (!list(s, IPTOK_SKEY_SECURITY)) return 0;
  // Element 0 is the word count, so pair i lies in elements i + 1 and i + 2. With 5 words the
  // pairs are elements 1-2 and 3-4, and the odd fifth word is left out. The end key inside the
  // loop closes one pair; list_end closes the list.
  for (uint32_t i = 0; i + 1 < words; i += 2) {
    if (!ip_write_unsigned(s, get<uint16_t>(p + 2 * (i + 1))) ||
        !ip_write_unsigned(s, get<uint16_t>(p + 2 * (i + 2))) || !end(s))
      return 0;
  }
  return list_end(s);
}

int calendar(const AnyData* a, ipStream* s, const Window& w) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  // The form has a fixed size, 4 + 730 x 4 = 2924 bytes, so there is no count to read. It is the
  // layout that calendar_value builds for a write.
  if (!w.holds(p, CALENDAR_DAYS_AT + CALENDAR_DAYS * sizeof(uint32_t))) return internal_error(s);
  return structure(s, IPTOK_SKEY_CALENDAR) && structure(s, IPTOK_SKEY_DATE_HEADER) &&
         ip_write_unsigned(s, get<uint16_t>(p)) && ip_write_unsigned(s, p[2]) && ip_write_unsigned(s, p[3]) && end(s) &&
         array(s, IPTOK_UNSIGNED_ARRAY, p + CALENDAR_DAYS_AT, CALENDAR_DAYS, 4) && end(s);
}

int profile(const AnyData* a, ipStream* s, const Window& w) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  if (!w.holds(p, PROFILE_COUNT_AT + sizeof(uint16_t))) return internal_error(s);
  const uint32_t n = get<uint16_t>(p + PROFILE_COUNT_AT);
  // The entries start at byte 240, and 900 of them end exactly at byte 3840, where the count lies.
  // A larger count would send the count word and what follows it as entries.
  if (n > PROFILE_MAX_ENTRIES) return internal_error(s);
  return structure(s, IPTOK_SKEY_PROFILE) && array(s, IPTOK_UNSIGNED_ARRAY, p, PROFILE_HEADER_WORDS, 4) &&
         array(s, IPTOK_UNSIGNED_ARRAY, p + PROFILE_HEADER_WORDS * 4, n, 4) && end(s);
}

int update_rate(const AnyData* a, ipStream* s) {
  // The rate is looked up by its exact value. One that is not in the table, such as 2, is answered
  // with an exception instead of a text.
  const uint16_t rate = AnyData_CastTo_UINT16(a);
  for (const RateText& r : kRateTexts)
    if (r.rate == rate) return ip_write_string(s, r.text);
  return exception(s, EXC_INTERNAL, kQravIntFault);
}

// A counted array (element 0 the count) of `size`-byte elements.
template <typename CountType>
int counted_array(const AnyData* a, ipStream* s, const Window& w, int token, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(a->v.ptr);
  // Checked in two steps: first element 0 alone, because the count is read from it, then the whole
  // array once the count is known.
  if (!w.holds(p, size)) return internal_error(s);
  uint32_t count = 0;
  if constexpr (std::is_same_v<CountType, float>) {
    const float f = get<float>(p);
    // Written as a negated comparison so that NaN is refused along with negative counts. The upper
    // limit keeps the conversion to a 32-bit integer in range.
    if (!(f >= 0.0f) || f > static_cast<float>(std::numeric_limits<uint32_t>::max() / 8)) return internal_error(s);
    count = static_cast<uint32_t>(f);
  } else {
    count = counted<CountType>(p);
  }
  // The count element takes room too: 10 floats need 4 x (10 + 1) = 44 bytes.
  if (!w.holds(p, static_cast<std::size_t>(size) * (std::size_t{count} + 1))) return internal_error(s);
  return array(s, token, p + size, count, size);
}

// Chooses the writer by the value's tag. It may leave a half-written structure when it fails, so
// callers run it inside atomically(), directly or through write_value. A value that cannot be
// converted is written as an exception, which still returns 1.
int value(const AnyData* a, ipStream* s, const Window& w) {
  switch (a->type) {
    // The in-place forms of the common numbers, as log records hold them.
    case ADT_FLOAT: return ip_write_float32_value(s, a->v.f);
    case ADT_UINT32: return ip_write_unsigned(s, a->v.u32);
    case ADT_INT32: return ip_write_signed(s, a->v.i32);
    case ADT_FLOAT_PTR:
    case ADT_FIXED3:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6:
    case ADT_FIXED6_PTR: return ip_write_float32_value(s, AnyData_CastTo_Float(a));
    // The narrower integers and the pointer forms are widened to 32 bits first, so the peer sees
    // one signed and one unsigned form whatever width the register uses.
    case ADT_INT16:
    case ADT_INT32_PTR:
    case ADT_INT16_PTR: return ip_write_signed(s, AnyData_CastTo_INT32(a));
    case ADT_UINT16:
    case ADT_UINT32_PTR:
    case ADT_UINT16_PTR:
    case ADT_SECURITY_PTR:
    case ADT_HANDLE_PTR: return ip_write_unsigned(s, AnyData_CastTo_UINT32(a));
    case ADT_INT8:
    case ADT_UINT8:
    case ADT_INT8_PTR:
    case ADT_UINT8_PTR: return ip_write_char_value(s, AnyData_CastTo_UINT8(a));
    case ADT_BOOLEAN:
    case ADT_BOOLEAN_PTR: return ip_write_boolean(s, AnyData_CastTo_Boolean(a));
    // This tag is written without a code or text of its own; ADT_EXT_EXCEPTION below is the form
    // that carries them.
    case ADT_EXCEPTION: return not_available(s);
    case ADT_FLOAT_ARRAY: return counted_array<float>(a, s, w, IPTOK_FLOAT_ARRAY, 4);
    case ADT_INT32_ARRAY: return counted_array<int32_t>(a, s, w, IPTOK_SIGNED_ARRAY, 4);
    case ADT_UINT32_ARRAY: return counted_array<uint32_t>(a, s, w, IPTOK_UNSIGNED_ARRAY, 4);
    case ADT_INT16_ARRAY: return counted_array<int16_t>(a, s, w, IPTOK_SIGNED_ARRAY, 2);
    case ADT_UINT16_ARRAY:
    case ADT_HANDLE_LIST: return counted_array<uint16_t>(a, s, w, IPTOK_UNSIGNED_ARRAY, 2);
    case ADT_BOOLEAN_ARRAY:
      // Boolean arrays hold 32-bit 0/1 elements, the count in element 0.
      return counted_array<uint32_t>(a, s, w, IPTOK_UNSIGNED_ARRAY, 4);
    case ADT_INT8_ARRAY:
    case ADT_UINT8_ARRAY: {
      const auto* text = static_cast<const uint8_t*>(a->v.ptr);
      // A text in the scratch buffer must end inside it.
      if (text != nullptr && w.lo != nullptr && text >= w.lo && text < w.hi &&
          std::memchr(text, 0, static_cast<std::size_t>(w.hi - text)) == nullptr)
        return internal_error(s);
      return ip_write_string(s, reinterpret_cast<const char*>(text));
    }
    case ADT_EXT_EXCEPTION: {
      ExtException e{};
      if (!AnyData_Get_ExtExcept(a, &e)) return internal_error(s);
      return MapExceptionToVYN(e.code, static_cast<uint32_t>(e.value), e.text, s);
    }
    case ADT_STRING_LIST: return text_list(a, s, w);
    case ADT_TIMESTAMP_PTR: {
      // The stamp is read as two 32-bit words, seconds and then microseconds. Microseconds are
      // millionths of a second, which is the fraction the fixed-point writer takes.
      if (!w.holds(a->v.ptr, sizeof(TimeStamp))) return internal_error(s);
      const auto* p = static_cast<const uint8_t*>(a->v.ptr);
      return ip_write_fixed_point_from_int_and_ppm(s, get<uint32_t>(p), get<uint32_t>(p + 4));
    }
    case ADT_INPUT_CLASSES: return input_classes(a, s, w);
    case ADT_SECURITY_PAIRS: return security_pairs(a, s, w);
    case ADT_CALENDAR_DATA: return calendar(a, s, w);
    case ADT_PROFILE: return profile(a, s, w);
    case ADT_UPDATE_RATE_PTR: return update_rate(a, s);
    default: return internal_error(s);
  }
}

int write_value(const AnyData* a, ipStream* s, const Window& w) {
  return atomically(s, [&] { return value(a, s, w); });
}

// Map2 with the value, then the value left (result or exception) written.
int call_and_write(uint16_t handle, uint16_t method, AnyData* a, ipStream* s, Map3Scratch* scratch) {
  // The return value is not needed here: on failure the value itself holds the exception, and it
  // is written the same way as a result.
  Map2(handle, method, a, MAP3_get_callers_handle());
  return write_value(a, s, window_of(scratch));
}

// For methods without an argument. The value still points at the scratch buffer, so that the
// method has a place for its result.
int plain(uint16_t handle, uint16_t method, ipStream* s, Map3Scratch* scratch) {
  AnyData a = scratch_value(scratch);
  return call_and_write(handle, method, &a, s, scratch);
}

// ---- arguments -----------------------------------------------------------------

bool is_number(const VYNType* node) { return VYNType_class_check(node, 24) != 0; }
bool is_unsigned(const VYNType* node) { return VYNType_class_check(node, VYNT_UNSIGNED) != 0; }
bool is_void(const VYNType* node) { return VYNType_check(node, VYNT_VOID) != 0; }
bool is_text(const VYNType* node) { return VYNType_check(node, VYNT_CHAR_ARRAY) != 0; }

// Element i of an array node in host order, widened to 32 bits.
uint32_t element(const VYNType* node, uint32_t i) {
  const auto* p = static_cast<const uint8_t*>(VYNType_array_base(node));
  switch (VYNType_array_element_size(node)) {
    case 1: return p[i];
    case 2: return get<uint16_t>(p + 2 * std::size_t{i});
    case 4: return get<uint32_t>(p + 4 * std::size_t{i});
    // An element size other than 1, 2 or 4 reads as 0.
    default: return 0;
  }
}

// A depth of zero or less counts as an empty array, so callers can use the result as an unsigned
// loop limit.
uint32_t array_count(const VYNType* node) {
  const int32_t n = VYNType_array_depth(node);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// The value's buffer, where arrays and texts go.
uint8_t* buffer_of(AnyData* a) {
  // Under any other tag the slot holds a number, not an address, so there is no buffer to write
  // to. A void value is the exception: its slot still carries the buffer.
  return AnyData_IsPointerTag(a->type) || a->type == ADT_VOID ? static_cast<uint8_t*>(a->v.ptr) : nullptr;
}

int text_value(AnyData* a, const VYNType* node) {
  uint8_t* buf = buffer_of(a);
  const uint32_t n = array_count(node);
  const auto* text = static_cast<const uint8_t*>(VYNType_array_base(node));
  if (buf == nullptr || n == 0 || text == nullptr || n > MAP3_SCRATCH_SIZE) return 0;
  std::memcpy(buf, text, n);
  // The last byte becomes the terminator whatever it was. The 5 characters "ABCDE" are passed on
  // as "ABCD", while "ABCD" sent with its own zero is unchanged. This is also why an empty text is
  // refused above.
  buf[n - 1] = 0;
  a->type = ADT_UINT8_ARRAY;
  return 1;
}

// Element 0 the count, then the elements, each `size` bytes (2 or 4).
int counted_value(AnyData* a, uint8_t tag, uint32_t count, uint32_t size, uint32_t (*at)(const VYNType*, uint32_t),
                  const VYNType* node) {
  uint8_t* buf = buffer_of(a);
  // The room is worked out before anything is stored: 100 elements of 2 bytes need 2 x 101 = 202
  // bytes with the count.
  if (buf == nullptr || std::size_t{size} * (std::size_t{count} + 1) > MAP3_SCRATCH_SIZE) return 0;
  // The count is stored in an element of the array's own width, so a 16-bit array cannot announce
  // more than 65535 elements.
  if (size == 2 && count > 0xFFFF) return 0;
  for (uint32_t i = 0; i <= count; ++i) {
    // The source is read through `at`, so the same loop serves array nodes and linked lists.
    // Target element i takes source element i - 1, because element 0 is the count.
    const uint32_t v = i == 0 ? count : at(node, i - 1);
    if (size == 2)
      put<uint16_t>(buf + 2 * std::size_t{i}, static_cast<uint16_t>(v));
    else
      put<uint32_t>(buf + 4 * std::size_t{i}, v);
  }
  a->type = tag;
  return 1;
}

// The first payload word of a list element (a type-59 element's number).
uint32_t list_word(const VYNType* list, uint32_t i) {
  const VYNType* e = VYNT_LL_at(list, static_cast<int32_t>(i));
  // An index beyond the list gives 0.
  return e != nullptr ? e->u.u32 : 0;
}

uint32_t list_count(const VYNType* list) {
  const int32_t n = VYNT_LL_depth(list);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int calendar_value(AnyData* a, const VYNType* node) {
  uint8_t* buf = buffer_of(a);
  const VYNType* header = node->u.calendar.header;
  const VYNType* days = node->u.calendar.days;
  // Both parts are checked before the first byte is stored. The day count must be exactly 730,
  // because the stored form has no count and calendar() sends back that many.
  if (buf == nullptr || !VYNType_check(header, VYNT_DATE_HEADER) || !VYNType_class_check(days, VYNT_UNSIGNED_ARRAY) ||
      array_count(days) != CALENDAR_DAYS)
    return 0;
  put<uint16_t>(buf, header->u.date.word);
  buf[2] = header->u.date.byte1;
  buf[3] = header->u.date.byte2;
  for (uint32_t d = 0; d < CALENDAR_DAYS; ++d) put<uint32_t>(buf + CALENDAR_DAYS_AT + 4 * d, element(days, d));
  a->type = ADT_CALENDAR_DATA;
  return 1;
}

int profile_value(AnyData* a, const VYNType* node) {
  uint8_t* buf = buffer_of(a);
  const VYNType* index = node->u.profile.index;
  const VYNType* entries = node->u.profile.entries;
  // The index must have exactly 60 words, since the entries start at a fixed place behind it. The
  // entries may be fewer than 900, as their number is stored with them.
  if (buf == nullptr || !VYNType_class_check(index, VYNT_UNSIGNED_ARRAY) ||
      !VYNType_class_check(entries, VYNT_UNSIGNED_ARRAY) || array_count(index) != PROFILE_HEADER_WORDS ||
      array_count(entries) > PROFILE_MAX_ENTRIES)
    return 0;
  const uint32_t n = array_count(entries);
  for (uint32_t i = 0; i < PROFILE_HEADER_WORDS; ++i) put<uint32_t>(buf + 4 * i, element(index, i));
  for (uint32_t i = 0; i < n; ++i) put<uint32_t>(buf + 4 * (PROFILE_HEADER_WORDS + i), element(entries, i));
  // With fewer than 900 entries, the bytes between the last entry and the count are not written. A
  // reader has to take the number from here and stop there.
  put<uint16_t>(buf + PROFILE_COUNT_AT, static_cast<uint16_t>(n));
  a->type = ADT_PROFILE;
  return 1;
}

// A text list of exactly 120 texts: {pointer-wide count; the text pointers},
// pointing at the texts of the argument nodes.
int text_list_value(AnyData* a, const VYNType* node) {
  uint8_t* buf = buffer_of(a);
  if (buf == nullptr || list_count(node) != TEXT_LIST_COUNT) return 0;
  // The count is as wide as a pointer, so that entry i lies at i times the pointer size and
  // text_list can read the same layout back.
  put<uintptr_t>(buf, TEXT_LIST_COUNT);
  VYNType* cursor = nullptr;
  uint32_t i = 1;
  for (VYNType* e = VYNT_LL_start(&cursor, node); e != nullptr; e = VYNT_LL_next(&cursor), ++i) {
    // A list can be refused halfway, with some pointers already stored. The tag is set after the
    // loop, so a refused value keeps its former type.
    if (!VYNType_check(e, VYNT_CHAR_ARRAY) || array_count(e) == 0) return 0;
    // The text itself is not copied. The argument nodes must therefore stay alive until the Map2
    // call that uses this value has returned.
    put<const char*>(buf + sizeof(uintptr_t) * i, static_cast<const char*>(VYNType_array_base(e)));
  }
  a->type = ADT_STRING_LIST;
  return 1;
}

// ---- log records ------------------------------------------------------------------

bool is_log_register(uint16_t handle) { return handle >= MAP3_LOG_FIRST && handle <= MAP3_LOG_LAST; }
bool is_waveform_log(uint16_t handle) { return handle >= MAP3_WF_LOG_FIRST && handle <= MAP3_WF_LOG_LAST; }

// A data-recorder record in its protocol-read form: {u32 size = 8 + 6n; u32
// seconds; u32 microseconds; n six-byte values {unused; tag; u32 value}}.
constexpr std::size_t DRE_VALUES_AT = 12;
// One unused byte, one tag byte and a 32-bit value. The value is not aligned, so it has to be read
// through `get`.
constexpr std::size_t DRE_VALUE_SIZE = 6;

// The number of values of a data-recorder record; false when its size does
// not describe a record that fits the scratch buffer.
bool dre_values(const uint8_t* p, uint32_t* n) {
  const uint32_t size = get<uint32_t>(p);
  // The size leaves out its own 4 bytes, which is why 4 is added for the room. A size of 26 gives
  // (26 - 8) / 6 = 3 values in a record of 30 bytes, and 8 is a valid record without values.
  // Testing for less than 8 first keeps the subtraction from wrapping.
  if (size < 8 || (size - 8) % DRE_VALUE_SIZE != 0 || std::size_t{size} + 4 > MAP3_SCRATCH_SIZE) return false;
  *n = (size - 8) / DRE_VALUE_SIZE;
  return true;
}

// For value 2 the tag is at byte 12 + 12 + 1 = 25 and its bits are at bytes 26 to 29.
uint8_t dre_tag(const uint8_t* p, uint32_t i) { return p[DRE_VALUES_AT + DRE_VALUE_SIZE * i + 1]; }
uint32_t dre_bits(const uint8_t* p, uint32_t i) { return get<uint32_t>(p + DRE_VALUES_AT + DRE_VALUE_SIZE * i + 2); }

// A record value in one of the forms recorders log most (float, unsigned,
// signed: tested in that order), stored at q; false, storing nothing, for
// any other form.
bool store_common_value(uint8_t*& q, uint8_t tag, uint32_t bits) {
  // The stores do not look at the stream's room, so the caller must have reserved it. `q` is a
  // reference and moves past what was stored.
  if (tag == ADT_FLOAT) {
    q = ip_store_float32_bits(q, bits);
  } else if (tag == ADT_UINT32) {
    q = ip_store_unsigned(q, bits);
  } else if (tag == ADT_INT32) {
    q = ip_store_signed(q, static_cast<int32_t>(bits));
  } else {
    return false;
  }
  return true;
}

// What becomes of a data-recorder record that is not all simple numbers: it
// is sent with "Internal Error" in the place of what is not (a record written
// on its own), or its write fails (a log read, which then checks the record).
enum class NotANumber { Sent, Fails };

int dre_record(uint32_t number, const uint8_t* p, ipStream* s, NotANumber other) {
  uint32_t n = 0;
  // A log read gets 0 for a malformed record, which makes it run Map3_Verify_VYN_Log and skip the
  // record.
  if (!dre_values(p, &n)) return other == NotANumber::Sent ? internal_error(s) : 0;
  const uint32_t seconds = get<uint32_t>(p + 4);
  const uint32_t microseconds = get<uint32_t>(p + 8);
  // The number, the time stamp and the values in the common forms go in under
  // one check of the room they can take at most; from a value of another form
  // on, or for a record near the stream's end, the values take the writer
  // one by one.
  uint32_t i = 0;
  // The longest encoding is assumed for the record number, for the n values and for the time
  // stamp. With 3 values that is 4 short values and one fixed-point number. If that much is not
  // free the record may still fit, so the checked writers below try it.
  if (uint8_t* q = ip_reserve_bytes(s, IP_SHORT_VALUE_MAX_BYTES * (n + 1) + IP_FIXED_POINT_BYTES)) {
    q = ip_store_time_stamp(ip_store_unsigned(q, number), seconds, microseconds);
    while (i < n && store_common_value(q, dre_tag(p, i), dre_bits(p, i))) ++i;
    // The stored values can be shorter than the reserved maximum, so the position is set to where
    // the stores really ended.
    s->position = q;
  } else if (!ip_write_unsigned(s, number) || !ip_write_fixed_point_from_int_and_ppm(s, seconds, microseconds)) {
    return 0;
  }
  // `i` carries on from the fast path: 0 if it was not taken, n if it stored everything, otherwise
  // the first value of a less common form.
  for (; i < n; ++i) {
    const AnyData v = AnyData_Make(dre_tag(p, i), dre_bits(p, i));
    // Only simple numbers travel in a record; anything else is not a value
    // this record can hold.
    const bool simple = AnyData_CheckSimpleNumeric(&v) != 0;
    if (!simple && other == NotANumber::Fails) return 0;
    if (!(simple ? value(&v, s, Window{}) : internal_error(s))) return 0;
  }
  return 1;
}

int event_record(uint32_t number, const AnyData* a, ipStream* s) {
  EVL_Entry entry{};
  // The entry is unpacked into a local copy first. Cause and effect then go out alike, a handle
  // followed by its value, inside one event structure.
  if (!EVL_Get_Entry(a, &entry)) return internal_error(s);
  const EventRecord& r = entry.record;
  return ip_write_unsigned(s, number) &&
         ip_write_fixed_point_from_int_and_ppm(s, r.time.seconds, r.time.microseconds) &&
         structure(s, IPTOK_SKEY_EVENT) && ip_write_unsigned(s, r.priority) && ip_write_unsigned(s, r.state) &&
         ip_write_unsigned(s, r.cause_handle) && value(&r.cause_value, s, Window{}) &&
         ip_write_unsigned(s, r.effect_handle) && value(&r.effect_value, s, Window{}) && end(s);
}

// ---- waveform records ----------------------------------------------------------------

int waveform_record(uint32_t number, uint8_t* r, ipStream* s) {
  // Must come first: the slot offsets and sample counts used below are all derived from the
  // record's own header.
  if (!MAP3_wf_record_ok(r, MAP3_SCRATCH_SIZE)) return internal_error(s);
  std::array<float, MAP3_WF_GAIN_CODES> factors{};
  uint16_t common = 0;
  // Slots may have been recorded with different gain codes, but the samples are sent as one array.
  // A common code is chosen for the whole record, with the factors needed to bring the other slots
  // to it.
  MAP3_JQ_determineWfScaling(r, factors.data(), &common);
  const Map3WfHeader h = MAP3_wf_header(r);
  const uint32_t filled = MAP3_wf_filled(h);
  // With no filled slot the address of slot 0 is computed but not read, and the start time is sent
  // as zero.
  const uint8_t* first_slot = r + MAP3_wf_slot_offset(h, filled > 0 ? MAP3_wf_slot_in_order(h, 0) : 0);
  // A slot begins with its 16-bit gain code, followed by the seconds at byte 2 and the
  // microseconds at byte 6.
  const uint32_t first_seconds = filled > 0 ? get<uint32_t>(first_slot + 2) : 0;
  const uint32_t first_micros = filled > 0 ? get<uint32_t>(first_slot + 6) : 0;
  if (!ip_write_unsigned(s, number) ||
      !ip_write_fixed_point_from_int_and_ppm(s, get<uint32_t>(r + 22), get<uint32_t>(r + 26)) ||
      !structure(s, IPTOK_SKEY_WAVEFORM) || !ip_write_float32_value(s, get<float>(r + 4)) ||
      !ip_write_float32_value(s, static_cast<float>(get<int16_t>(r + 12))) ||
      !ip_write_float32_value(s, get<float>(r + 8)) ||
      !ip_write_fixed_point_from_int_and_ppm(s, first_seconds, first_micros))
    return 0;
  // The array's full size is claimed before any sample is stored, so the loops below must produce
  // exactly that many. For example, 4 slots of 32 samples are 128 elements or 256 bytes.
  uint8_t* out = ip_allocate_array_in_result_stream(s, IPTOK_SIGNED_ARRAY, h.samples * filled, 2);
  if (out == nullptr) return 0;
  for (uint32_t k = 0; k < filled; ++k) {
    // `k` counts slots in the order they are to be sent, which need not be their order in the
    // buffer.
    uint8_t* slot = r + MAP3_wf_slot_offset(h, MAP3_wf_slot_in_order(h, k));
    const uint16_t code = get<uint16_t>(slot);
    // A slot already in the common code needs no change, and a zero factor for the common code
    // leaves the slot as recorded. Scaling rewrites the samples inside the record, so the record
    // must lie in writable memory.
    if (code != common && factors[common] != 0.0f)
      MAP3_JQ_Scale_Current_Cycle_Data(slot, factors.data(), h.samples, code, common);
    for (uint32_t i = 0; i < h.samples; ++i) {
      // The samples are stored by hand in big-endian order: 0x1234 goes out as 0x12, 0x34.
      const uint16_t v = get<uint16_t>(slot + MAP3_WF_SLOT_HEADER_SIZE + 2 * std::size_t{i});
      *out++ = static_cast<uint8_t>(v >> 8);
      *out++ = static_cast<uint8_t>(v & 0xFF);
    }
  }
  return end(s);
}

}  // namespace

// ---- public ----------------------------------------------------------------------------

uint16_t MAP3_get_callers_handle() { return COMMTASK_Get_CommPortHandle_for_Task(cjtkid()); }

// Sends the code, then the value, then the text, which is left out when null or empty. If any part
// does not fit, nothing of the exception remains in the stream and the result is 0.
int MapExceptionToVYN(uint32_t code, uint32_t value, const char* text, ipStream* stream) {
  return atomically(stream, [&] {
    return structure(stream, IPTOK_SKEY_EXCEPTION) && ip_write_unsigned(stream, code) &&
           ip_write_unsigned(stream, value) && (text == nullptr || text[0] == '\0' || ip_write_string(stream, text)) &&
           end(stream);
  });
}

// With no window to check against, the caller must make sure that an array's count agrees with its
// storage.
int MapAnyDataToVYN(const AnyData* a, ipStream* stream) { return write_value(a, stream, Window{}); }

// The value must come in pointing at a buffer of scratch size, as scratch_value makes it, because
// arrays and scalars are stored there. Returns 0 for a null node, for a type that no method takes
// in this way and for contents that do not fit; the callers answer that with a wrong-type
// exception.
int MapVYNToAnyData(AnyData* a, const VYNType* node) {
  if (node == nullptr) return 0;
  switch (node->type) {
    // Scalars go in the pointer form, through the scratch buffer the value
    // points at: the register classes take writes only in that form.
    case VYNT_BOOLEAN: AnyData_Set_Boolean_Point(a, node->u.u8 != 0); return 1;
    case VYNT_CHAR: AnyData_Set_UINT8_POINT(a, node->u.u8); return 1;
    // The node's content is not used: a delta is passed on as 0.
    case VYNT_DELTA: AnyData_Set_Delta(a, 0); return 1;
    case VYNT_SIGNED: AnyData_Set_INT32_POINT(a, node->u.i32); return 1;
    case VYNT_UNSIGNED: AnyData_Set_UINT32_POINT(a, node->u.u32); return 1;
    case VYNT_VOID: a->type = ADT_VOID; return 1;  // the slot keeps the buffer
    case VYNT_FLOAT: AnyData_Set_Float_Point(a, VYNTasFloat32(node)); return 1;
    case VYNT_CHAR_ARRAY: return text_value(a, node);
    case VYNT_UNSIGNED16_ARRAY: return counted_value(a, ADT_UINT16_ARRAY, array_count(node), 2, element, node);
    case VYNT_UNSIGNED32_ARRAY: return counted_value(a, ADT_UINT32_ARRAY, array_count(node), 4, element, node);
    case VYNT_CALENDAR: return calendar_value(a, node);
    case VYNT_PROFILE: return profile_value(a, node);
    // A reference list becomes a plain array of 16-bit numbers with its count in front, the same
    // form as an unsigned 16-bit array.
    case VYNT_LIST_REFERENCE_TARGET: return counted_value(a, ADT_UINT16_ARRAY, list_count(node), 2, list_word, node);
    case VYNT_LIST_TEXT: return text_list_value(a, node);
    default: return 0;
  }
}

namespace {

// May leave part of a record in the stream when it fails, so the caller has to restore the
// position. A record of an unknown type is written as an internal error and counts as written.
int log_record(uint32_t record_number, const AnyData* record, ipStream* stream, NotANumber other) {
  auto* p = static_cast<uint8_t*>(record->v.ptr);
  switch (record->type) {
    case ADT_DRE_RECORD:
      if (p != nullptr) return dre_record(record_number, p, stream, other);
      // A null record fails like a malformed one in a log read, where the check afterwards rejects
      // it and the read moves on to the next record.
      return other == NotANumber::Sent ? internal_error(stream) : 0;
    case ADT_EVENT_LOG_ENTRY: return event_record(record_number, record, stream);
    case ADT_WAVEFORM_RECORD: return p != nullptr ? waveform_record(record_number, p, stream) : internal_error(stream);
    default: return internal_error(stream);
  }
}

}  // namespace

int MapLogDataToVYN(uint32_t record_number, const AnyData* record, ipStream* stream) {
  // A record written on its own has nobody to check it afterwards, so unsuitable values are
  // replaced by an error in their place and the rest is kept.
  return atomically(stream, [&] { return log_record(record_number, record, stream, NotANumber::Sent); });
}

int Map3(uint32_t handle, uint16_t method, const VYNType* argument, ipStream* result, Map3Scratch* scratch) {
  // Registers have 16-bit handles. Without this test 0x10005 would be cut to 5 and reach a
  // different register.
  if (handle > 0xFFFF) return exception(result, EXC_BAD_ARGUMENT, Str_BadHandle);
  const auto h = static_cast<uint16_t>(handle);
  // Only the method numbers listed here get as far as Map2. They are grouped by the argument they
  // take, so a new method has to be added to the group whose conversion suits it.
  switch (method) {
    case 1:
    case 2:
    case 3:
    case 20:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 37:
    case 40:
    case 80:
    case 81:
    case 100:
    case 101:
    case 130:
    case 131:
    case 520:
    case 540:
    case 560:
    case 601:
    case 603:
    case 605:
    case 607:
    case 608:
    case 1002:
    case 1005:
    case 1007:
    case 1030:
    case 1033:
    case 1502:
    case 1505:
    // These methods take no argument, and one that was sent is ignored.
    case 1506: return plain(h, method, result, scratch);
    case 21: return MapReadValue(h, argument, result, scratch);
    case 22: return MapWriteValue(h, argument, result, scratch);
    case 45: return MapEVLReadAlarms(h, result, scratch);
    case 128:
    case 500:
    case 501: return MapWriteLabel(h, method, argument, result, scratch);
    case 129:
    case 133:
    case 1020:
    case 1031:
    case 1032:
    case 1040:
    case 1041:
    case 1500:
    case 1501:
    case 1503: return MapMethodsWithParameters(h, method, argument, result, scratch);
    case 132:
    case 1000:
    case 1003:
    case 1004: return MapModuleReadHandles(h, method, result, scratch);
    case 602:
    case 604:
    case 606: return MapCalRegWriteMethods(h, method, argument, result, scratch);
    case 1001: return MapModuleWriteInputHandles(h, argument, result, scratch);
    default: return exception(result, EXC_NOT_IMPLEMENTED, kUnsupportedMethods);
  }
}

int MapWriteValue(uint16_t handle, const VYNType* argument, ipStream* stream, Map3Scratch* scratch) {
  AnyData a = scratch_value(scratch);
  // An argument that cannot be converted is answered at once, and the register is not called.
  if (!MapVYNToAnyData(&a, argument)) return wrong_type(stream);
  return call_and_write(handle, VYN_WRITE_VALUE, &a, stream, scratch);
}

int MapWriteLabel(uint16_t handle, uint16_t method, const VYNType* argument, ipStream* stream, Map3Scratch* scratch) {
  AnyData a = scratch_value(scratch);
  // A label method takes a text or nothing. An empty text is not treated as void: text_value
  // refuses it, and the answer is a wrong type.
  if (is_text(argument)) {
    if (!text_value(&a, argument)) return wrong_type(stream);
  } else if (is_void(argument)) {
    a.type = ADT_VOID;
  } else {
    return wrong_type(stream);
  }
  return call_and_write(handle, method, &a, stream, scratch);
}

int MapMethodsWithParameters(uint16_t handle, uint16_t method, const VYNType* arg, ipStream* stream,
                             Map3Scratch* scratch) {
  AnyData a = scratch_value(scratch);
  // Stays false unless the argument has a form the method accepts, so a missing branch or a failed
  // conversion ends in the same wrong-type answer below, before Map2 is called.
  bool ok = false;
  switch (method) {
    case 129:
    case 1501:
      if ((ok = is_number(arg))) AnyData_Set_UINT16_POINT(&a, static_cast<uint16_t>(VYNTasUnsigned(arg)));
      break;
    case 133:
      if ((ok = is_unsigned(arg))) AnyData_Set_UINT32_POINT(&a, VYNTasUnsigned(arg));
      break;
    case 1020:
    case 1503:
      if ((ok = is_number(arg))) AnyData_Set_UINT32_POINT(&a, VYNTasUnsigned(arg));
      break;
    case 1031:
      if ((ok = is_number(arg))) AnyData_Set_Boolean_Point(&a, VYNTasBoolean(arg));
      break;
    case 1032:
    case 1040:
      // The argument may be left out: void is passed on as such, and its meaning is left to the
      // register.
      if (is_unsigned(arg)) {
        AnyData_Set_UINT32_POINT(&a, VYNTasUnsigned(arg));
        ok = true;
      } else if (is_void(arg)) {
        a.type = ADT_VOID;
        ok = true;
      }
      break;
    case 1041:
      if (VYNType_check(arg, VYNT_UNSIGNED32_ARRAY) || VYNType_check(arg, VYNT_UNSIGNED_ARRAY)) {
        // The elements are widened to 32 bits on the way, whatever their size in the argument.
        ok = counted_value(&a, ADT_UINT32_ARRAY, array_count(arg), 4, element, arg) != 0;
      } else if (is_void(arg)) {
        a.type = ADT_VOID;
        ok = true;
      }
      break;
    case 1500:
      // The one method here with three accepted forms: a number, a text or nothing. The tag tells
      // the register which one it got.
      if (is_unsigned(arg)) {
        AnyData_Set_UINT32_POINT(&a, VYNTasUnsigned(arg));
        ok = true;
      } else if (is_text(arg)) {
        ok = text_value(&a, arg) != 0;
      } else if (is_void(arg)) {
        a.type = ADT_VOID;
        ok = true;
      }
      break;
    default: break;
  }
  if (!ok) return wrong_type(stream);
  return call_and_write(handle, method, &a, stream, scratch);
}

int MapModuleReadHandles(uint16_t handle, uint16_t method, ipStream* stream, Map3Scratch* scratch) {
  return plain(handle, method, stream, scratch);
}

int MapModuleWriteInputHandles(uint16_t handle, const VYNType* arg, ipStream* stream, Map3Scratch* scratch) {
  AnyData a = scratch_value(scratch);
  bool ok = false;
  // The handles may come as an unsigned array or as a list of references. Both end up as the same
  // counted list of 16-bit handles, under a tag of its own instead of the plain array tag.
  if (VYNType_class_check(arg, VYNT_UNSIGNED_ARRAY))
    ok = counted_value(&a, ADT_HANDLE_LIST, array_count(arg), 2, element, arg) != 0;
  else if (VYNType_check(arg, VYNT_LIST_REFERENCE_TARGET))
    ok = counted_value(&a, ADT_HANDLE_LIST, list_count(arg), 2, list_word, arg) != 0;
  if (!ok) return wrong_type(stream);
  return call_and_write(handle, VYN_WRITE_INPUT_HANDLES, &a, stream, scratch);
}

int MapCalRegWriteMethods(uint16_t handle, uint16_t method, const VYNType* arg, ipStream* stream,
                          Map3Scratch* scratch) {
  // MapVYNToAnyData would also accept numbers and texts, so the three allowed forms are tested
  // here first. A handle outside the calibration range gets the same wrong-type answer.
  if (handle < MAP3_CAL_FIRST || handle > MAP3_CAL_LAST ||
      !(VYNType_check(arg, VYNT_CALENDAR) || VYNType_check(arg, VYNT_PROFILE) || VYNType_check(arg, VYNT_LIST_TEXT)))
    return wrong_type(stream);
  AnyData a = scratch_value(scratch);
  if (!MapVYNToAnyData(&a, arg)) return wrong_type(stream);
  return call_and_write(handle, method, &a, stream, scratch);
}

int MapEVLReadAlarms(uint16_t handle, ipStream* stream, Map3Scratch* scratch) {
  if (handle != MAP3_EVENT_LOG) return exception(stream, EXC_INVALID_REQUEST, Str_InvalidMethod);
  AnyData a = scratch_value(scratch);
  // Map2 answers 0 on failure and leaves the exception in the value, which is then written in
  // place of the list.
  if (Map2(handle, EVL_READ_ALARM_POSITIONS, &a, MAP3_get_callers_handle()) == 0)
    return write_value(&a, stream, window_of(scratch));
  const Window w = window_of(scratch);
  const auto* p = static_cast<const uint8_t*>(a.v.ptr);
  // The call succeeded but left something other than a position list, so the value is not written
  // as it stands. Only the first word is checked here, since it holds the count for the next
  // check.
  if (a.type != ADT_LOG_POSITION_LIST || !w.holds(p, 4)) return exception(stream, EXC_NOT_AVAILABLE, Str_Internal);
  const uint32_t words = get<uint32_t>(p);
  if (!w.holds(p, 4 * (std::size_t{words} + 1))) return exception(stream, EXC_NOT_AVAILABLE, Str_Internal);
  return atomically(stream, [&] {
    if (!list(stream, IPTOK_SKEY_ALARM)) return 0;
    // Positions come in groups of three words behind the count. With 6 words the groups are
    // elements 1-3 and 4-6; with 7 the last word is left out.
    for (uint32_t i = 0; i + 2 < words; i += 3) {
      const uint32_t x = get<uint32_t>(p + 4 * (i + 1));
      const uint32_t y = get<uint32_t>(p + 4 * (i + 2));
      const uint32_t z = get<uint32_t>(p + 4 * (i + 3));
      // The fourth number is derived from the lowest bit of the second: y = 5 gives 1 and y = 4
      // gives 2. The end key closes this group.
      if (!ip_write_unsigned(stream, x) || !ip_write_unsigned(stream, y) || !ip_write_unsigned(stream, z) ||
          !ip_write_unsigned(stream, (y & 1u) != 0 ? 1u : 2u) || !end(stream))
        return 0;
    }
    return list_end(stream);
  });
}

int MapDetermineStart(uint32_t first, uint32_t last, uint32_t newest, uint32_t oldest, uint32_t* start) {
  // The usual case, where the numbers held have not wrapped. With 100 to 200 held, a request for
  // 150 on starts at 150, 50 to 120 starts at 100, and 50 to 80 finds nothing. A request for 300
  // to 150 runs through the wrap of the numbers and also starts at 100.
  if (newest >= oldest) {
    if (oldest <= first && first <= newest) {
      *start = first;
      return 1;
    }
    if ((first < oldest && oldest <= last) || (first > newest && last < first && last >= oldest)) {
      *start = oldest;
      return 1;
    }
    return 0;
  }
  // Here the 32-bit record numbers have wrapped, so the log holds `oldest` up to the maximum and 0
  // up to `newest`. With 4294967290 to 5 held, requests starting at 4294967295 or at 3 begin
  // there.
  if (first >= oldest || first <= newest) {
    *start = first;
    return 1;
  }
  // `first` lies in the gap between newest and oldest. If the range ends inside the gap too, such
  // as 100 to 200, no record matches; otherwise it runs into the held records, and reading starts
  // at the oldest.
  if (first < last && last < oldest) return 0;
  *start = oldest;
  return 1;
}

int Map3_Verify_VYN_Log(uint16_t handle, const AnyData* record, uint32_t record_number) {
  if (record->type != ADT_DRE_RECORD) return 1;
  const auto* p = static_cast<const uint8_t*>(record->v.ptr);
  uint32_t n = 0;
  // A missing record or one with an impossible size is rejected without an event.
  if (p == nullptr || !dre_values(p, &n)) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!AnyData_IsSimpleNumericTag(dre_tag(p, i))) {
      const AnyData number = AnyData_Make(ADT_UINT32, record_number);
      // The event names the log and the record number. The return right after it limits this to
      // one event per check, even if several values are bad.
      EVR_writeEventWithCurrentTime(255, 0, MAP3_BAD_RECORD_CAUSE, &AnyStr_BadDataRecord, handle, &number);
      return 0;
    }
  }
  return 1;
}

int MapReadValue(uint16_t handle, const VYNType* arg, ipStream* stream, Map3Scratch* scratch) {
  // Registers other than logs have a single value, so a range sent along is ignored for them.
  if (!is_log_register(handle) && handle != MAP3_EVENT_LOG) return plain(handle, VYN_READ_VALUE, stream, scratch);
  if (!VYNType_check(arg, VYNT_RANGE)) return wrong_type(stream);
  const uint32_t first = arg->u.range.first;
  const uint32_t last = arg->u.range.last;
  const uint16_t requester = MAP3_get_callers_handle();
  const Window w = window_of(scratch);

  AnyData a = scratch_value(scratch);
  // A failed position read ends the request, with the exception that Map2 left as the answer. The
  // same holds for the record count below.
  if (Map2(handle, LOG_READ_POSITION, &a, requester) == 0) return write_value(&a, stream, w);
  const uint32_t next = AnyData_CastTo_UINT32(&a);
  // The first call has replaced the value's type and content, so it must be made new before the
  // second call.
  a = scratch_value(scratch);
  if (Map2(handle, LOG_READ_NUM_RECORDS, &a, requester) == 0) return write_value(&a, stream, w);
  const uint32_t held = AnyData_CastTo_UINT32(&a);

  uint32_t start = 0;
  // An empty log must be caught first: with `held` 0, oldest would be one above newest and look
  // like wrapped numbers. With next = 201 and held = 101 the log spans 100 to 200.
  if (held == 0 || !MapDetermineStart(first, last, next - 1, next - held, &start)) return not_available(stream);

  // The limit counts attempts, not records written, so records that are skipped use it up as well.
  const uint32_t limit = is_waveform_log(handle) ? 1 : MAP3_MAX_LOG_RECORDS;
  uint8_t* list_begin = stream->position;
  uint32_t written = 0;
  uint32_t r = start;
  // Record numbers may wrap from the maximum to 0, so the end is tested with != and not with <.
  for (uint32_t tries = 0; tries < limit && r != next; ++tries, ++r) {
    a = scratch_value(scratch);
    // The record number goes in through the scratch buffer, and the value left by the call
    // replaces it. The number survives in `r`.
    AnyData_Set_UINT32_POINT(&a, r);
    if (Map2(handle, VYN_READ_VALUE, &a, requester) != 0) {
      // A record that is not all simple numbers fails its write, so only a
      // record that did not go in is checked: one the check rejects (and
      // reports) is skipped, a sound one did not fit and ends the list.
      uint8_t* before = stream->position;  // the list header goes with the first record
      // The order matters: the list header goes in before the first record and the end key after
      // every record. A record is kept only if MAP3_LOG_MIN_ROOM bytes are still free behind it,
      // where the end of the list has to go.
      const bool fits = (written > 0 || list(stream, IPTOK_SKEY_LOG_RECORD)) &&
                        log_record(r, &a, stream, NotANumber::Fails) && end(stream) &&
                        bytes_to_end_of_stream(stream) >= MAP3_LOG_MIN_ROOM;
      if (fits) {
        ++written;
      } else {
        // Takes back the partial record, and the list header too if this was the first. The next
        // record that fits then writes the header again.
        ip_restore_position(stream, before);
        if (Map3_Verify_VYN_Log(handle, &a, r) != 0) break;
      }
    }
    // Tested after the record was handled, so `last` itself is included. If the held records end
    // before it, the loop stops at `next`.
    if (r == last) break;
  }
  // No list header is in the stream in this case, so the exception stands alone as the answer.
  if (written == 0) return not_available(stream);
  if (list_end(stream)) return 1;
  // A list that cannot be closed is unreadable for the peer, so all its records are withdrawn and
  // the exception takes their place.
  ip_restore_position(stream, list_begin);
  return not_available(stream);
}
