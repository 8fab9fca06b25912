/*
 * Turns big-endian wire bytes into typed value nodes and reads those nodes back as numbers, arrays
 * and lists. A node's type code decides which member of its payload union holds the value, so the
 * number and array readers test the code before they touch the payload. For an array,
 * transfer_array_data puts the elements in host order and fills a record, from which the array
 * makers set the node. The stream functions write nibbles and bytes with bounds checks, and the
 * arena hands out aligned memory from a caller's buffer. Failures come back as 0, null or an error
 * code.
 */
#include "comms/vynt.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// ---- class tests --------------------------------------------------------------

namespace {

constexpr bool in_range(uint16_t t, uint16_t low, uint16_t high) { return t >= low && t <= high; }

// Saturating conversions of a float64 value, NaN giving 0.
int64_t vynt_to_int64(double v) {
  // NaN fails both comparisons below, so without this test it would reach the cast, where its
  // conversion is undefined.
  if (std::isnan(v)) return 0;
  // The literal has no exact double and rounds up to 2^63, one past the largest int64. With >=
  // that value saturates too; with > it would reach the cast and overflow.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int32_t vynt_to_int32(double v) {
  if (std::isnan(v)) return 0;
  // This limit is exact in a double. A value such as 2147483647.5 saturates here to the same
  // result that truncation would give.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// How far number readers follow type-21 and type-24 nodes.
constexpr int kMaxFollow = 4;

// Chooses the payload member by type code. hops counts the references already followed: a number
// behind four links is still read, one behind five gives 0, so a node that refers to itself also
// comes to an end.
double vynt_as_float64(const VYNType* node, int hops) {
  if (node == nullptr) return 0.0;
  const uint16_t t = node->type;
  if (t == VYNT_BOOLEAN || t == VYNT_CHAR) return node->u.u8;
  if (classification_check(VYNT_UNSIGNED, t)) return node->u.u32;
  if (classification_check(VYNT_SIGNED, t)) return node->u.i32;
  if (t == VYNT_FLOAT32) return node->u.f32;
  if (t == VYNT_FLOAT64) return node->u.f64;
  // This does not recurse endlessly: VYNTasFloat80 copies a node of this type itself and calls
  // back into the float64 reader only for other types.
  if (t == VYNT_FLOAT80) return static_cast<double>(VYNTasFloat80(node));
  if ((t == VYNT_FLOAT || t == 24) && hops < kMaxFollow) return vynt_as_float64(node->u.ref, hops + 1);
  return 0.0;
}

}  // namespace

// The class comes first and the type second. Both are uint16_t, so the compiler accepts a swap,
// yet the relation runs one way: class 24 holds type 10, but class 10 does not hold type 24.
int classification_check(uint16_t class_code, uint16_t type) {
  if (type == class_code) return 1;
  switch (class_code) {
    case 0: return type == VYNT_ABSTRACT;
    case 10: return in_range(type, 10, 13);
    case 14: return in_range(type, 14, 17);
    case 20: return in_range(type, 21, 25);
    case 21: return in_range(type, 7, 9) || type == 21;
    // The range 4 to 17 brings in boolean, char and delta as well as the numbers. The reference
    // types 22 and 23 stay outside, as does void (18).
    case 24:
    case 25: return in_range(type, 4, 17) || type == 21 || type == 24 || type == 25;
    case 27: return in_range(type, 28, 48);
    case 32: return in_range(type, 32, 35);
    case 41: return in_range(type, 41, 44);
    case 45: return in_range(type, 45, 48);
    case 54: return in_range(type, 55, 67);
    // Class 71 is the union of classes 72 and 87, so a change to either of those ranges has to be
    // repeated here.
    case 71: return in_range(type, 73, 85) || type == 88 || type == 89;
    case 72: return in_range(type, 73, 85);
    case 87: return type == 88 || type == 89;
    default: return 0;  // class 69 and every other code hold only themselves
  }
}

int VYNType_class_check(const VYNType* node, uint16_t class_code) {
  return node != nullptr && classification_check(class_code, node->type);
}

int VYNType_check(const VYNType* node, uint16_t type) { return node != nullptr && node->type == type; }

int VYNTisAbstract(const VYNType* node) { return node != nullptr && node->type == VYNT_ABSTRACT; }
int VYNTisSimple(const VYNType* node) { return node != nullptr && in_range(node->type, 4, 18); }
int VYNTisUnioned(const VYNType* node) { return node != nullptr && in_range(node->type, 21, 25); }
int VYNTisSimple_Array(const VYNType* node) { return node != nullptr && in_range(node->type, 28, 48); }
int VYNTisStructure(const VYNType* node) { return node != nullptr && in_range(node->type, 51, 52); }
int VYNTisComposite_Structure(const VYNType* node) { return node != nullptr && in_range(node->type, 55, 67); }
int VYNTisHomogenous_Linked_List(const VYNType* node) { return node != nullptr && in_range(node->type, 73, 85); }
int VYNTisNonhomogeneous_Linked_List(const VYNType* node) {
  return node != nullptr && (node->type == 88 || node->type == 89);
}
int VYNTisLinked_List(const VYNType* node) {
  return VYNTisHomogenous_Linked_List(node) || VYNTisNonhomogeneous_Linked_List(node);
}
int VYNTisTypedefed(const VYNType*) { return 0; }

// Narrower than the set of codes in use: 51, 52, 88, 89 and 93 all answer 0 here.
int VYNTisValidType(uint16_t type) {
  return in_range(type, 4, 18) || in_range(type, 21, 25) || in_range(type, 28, 48) || in_range(type, 55, 67) ||
         in_range(type, 73, 85);
}

uint16_t VYNT_list_element_type(uint16_t list_type) {
  static constexpr std::array<uint16_t, 12> kElements = {
      VYNT_ALARM_ENTRY, VYNT_CALENDAR,      VYNT_DATE_HEADER, VYNT_EVENT_ENTRY, VYNT_EXCEPTION,  VYNT_REFERENCE_TARGET,
      VYNT_LOG_RECORD,  VYNT_SECURITY_PAIR, VYNT_PROFILE,     VYNT_RANGE,       VYNT_CHAR_ARRAY, VYNT_UNSIGNED_ARRAY};
  // The table is indexed by distance from code 74, so its order must follow the list codes. Code
  // 84 gives index 10, a char array. Code 73 passes the homogeneous list test but has no entry and
  // gets 0.
  if (!in_range(list_type, VYNT_LIST_ALARM_ENTRY, VYNT_LIST_UNSIGNED_ARRAY)) return 0;
  return kElements[list_type - VYNT_LIST_ALARM_ENTRY];
}

// ---- nibble stream ------------------------------------------------------------

int init_ip_stream(ipStream* stream, uint8_t* buffer, std::size_t length) {
  if (stream == nullptr || buffer == nullptr) return 0;
  *stream = ipStream{};
  stream->start = buffer;
  stream->position = buffer;
  stream->end = buffer + length;
  return 1;
}

// At the end with half_byte set, a reader still has the low nibble of the last byte to take, so
// that state is not yet end of stream.
int ip_stream_is_eof(const ipStream* stream) {
  if (stream->position > stream->end) return 1;
  return stream->position == stream->end && !stream->half_byte;
}

int ip_stream_has_room_for_nibble(const ipStream* stream) {
  return stream->half_byte || stream->position < stream->end;
}

// The position is compared with the end first, because a negative difference cast to size_t would
// look like a huge amount of room.
int ip_stream_has_room_for_bytes(const ipStream* stream, std::size_t n) {
  return stream->position <= stream->end && n <= static_cast<std::size_t>(stream->end - stream->position);
}

uint8_t* current_stream_position(const ipStream* stream) {
  return ip_stream_is_eof(stream) ? nullptr : stream->position;
}

// A mark from current_stream_position may be null at end of stream and is then refused. Passing
// the current position itself is allowed: it clears no bytes but still drops a held nibble.
int ip_restore_position(ipStream* stream, uint8_t* p) {
  if (p == nullptr || p < stream->start || p > stream->position) return 0;
  std::memset(p, 0, static_cast<std::size_t>(stream->position - p));
  stream->position = p;
  stream->half_byte = 0;
  stream->pending = 0;
  return 1;
}

std::size_t bytes_in_stream(const ipStream* stream) {
  return static_cast<std::size_t>(stream->position - stream->start);
}

std::size_t bytes_to_end_of_stream(const ipStream* stream) {
  if (stream->position >= stream->end) return 0;
  return static_cast<std::size_t>(stream->end - stream->position);
}

int move_stream_position(ipStream* stream, std::size_t n) {
  if (!ip_stream_has_room_for_bytes(stream, n)) return 0;
  stream->position += n;
  return 1;
}

// The first nibble of a pair only goes into pending and position stays put; the second one stores
// the byte. Putting A and then 5 holds 0xA0 and then writes 0xA5. Until that second call,
// bytes_in_stream does not count the held nibble.
int ip_put_nibble(ipStream* stream, uint8_t v) {
  if (stream->position >= stream->end) return 0;
  if (stream->half_byte) {
    *stream->position++ = static_cast<uint8_t>(stream->pending | (v & 0x0F));
    stream->half_byte = 0;
    stream->pending = 0;
  } else {
    stream->pending = static_cast<uint8_t>((v & 0x0F) << 4);
    stream->half_byte = 1;
  }
  return 1;
}

int ip_put_byte(ipStream* stream, uint8_t v) {
  // Off alignment the byte straddles two: with F held, 0x12 writes 0xF1 and holds 0x20. If only
  // one byte of room is left, the high half is written before the call answers 0, so undoing it
  // takes ip_restore_position.
  if (stream->half_byte) return ip_put_nibble(stream, v >> 4) && ip_put_nibble(stream, v & 0x0F);
  if (stream->position >= stream->end) return 0;
  *stream->position++ = v;
  return 1;
}

int ip_put_bytes(ipStream* stream, const uint8_t* data, std::size_t n) {
  // A block copy works on whole bytes only, so a held nibble is refused here, whereas ip_put_byte
  // shifts around it.
  if (stream->half_byte || !ip_stream_has_room_for_bytes(stream, n)) return 0;
  // Skipping the copy for n of 0 allows data to be null in that case.
  if (n > 0) std::memcpy(stream->position, data, n);
  stream->position += n;
  return 1;
}

int ip_put_int16(ipStream* stream, uint16_t v) {
  return ip_put_byte(stream, static_cast<uint8_t>(v >> 8)) && ip_put_byte(stream, static_cast<uint8_t>(v));
}

int ip_put_int32(ipStream* stream, uint32_t v) {
  return ip_put_int16(stream, static_cast<uint16_t>(v >> 16)) && ip_put_int16(stream, static_cast<uint16_t>(v));
}

// Writes the low 12 bits, top nibble first, and flips the alignment. After a held 1, the value
// 0xF05 completes the bytes 1F 05; from an aligned start it writes F0 and holds the 5.
int ip_put_three_nibbles(ipStream* stream, uint16_t v) {
  return ip_put_nibble(stream, static_cast<uint8_t>((v >> 8) & 0x0F)) &&
         ip_put_byte(stream, static_cast<uint8_t>(v & 0xFF));
}

// ---- statement arena ----------------------------------------------------------

int init_IP_stack(IP_stack* arena, void* buffer, std::size_t length) {
  if (arena == nullptr || buffer == nullptr) return 0;
  std::memset(buffer, 0x44, length);
  return ip_stack_setup(arena, buffer, length);
}

int ip_stack_setup(IP_stack* arena, void* buffer, std::size_t length) {
  if (arena == nullptr || buffer == nullptr) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  // The outer remainder turns a full step of 8 into 0 for an aligned buffer. An address ending 3
  // past a multiple of 8 skips 5 bytes.
  std::size_t skip = (IP_STACK_ALIGN - address % IP_STACK_ALIGN) % IP_STACK_ALIGN;
  // A buffer too short to reach alignment gives an arena with start equal to end, so it has no
  // room and start never passes the buffer.
  if (skip > length) skip = length;
  arena->end = bytes + length;
  arena->start = bytes + skip;
  arena->current = arena->start;
  return 1;
}

void* IP_stack_alloc(IP_stack* arena, std::size_t n) {
  if (arena == nullptr || arena->current == nullptr) return nullptr;
  const std::size_t room = static_cast<std::size_t>(arena->end - arena->current);
  // Tested before rounding, since adding 7 to an n near the top of size_t would wrap to a small
  // number and pass the second test.
  if (n > room) return nullptr;
  // A request for 13 takes 16, which keeps current aligned for the next call. A request for 0
  // takes nothing, so the following allocation gets the same address.
  const std::size_t rounded = (n + IP_STACK_ALIGN - 1) & ~(IP_STACK_ALIGN - 1);
  if (rounded > room) return nullptr;
  void* p = arena->current;
  arena->current += rounded;
  return p;
}

// ---- value makers ---------------------------------------------------------------

int ip_make_unsigned_from_uqv(const ipRawValue* raw, uint32_t* out) {
  if (raw == nullptr || out == nullptr || (raw->length > 0 && raw->bytes == nullptr)) return VYN_ERR_MISSING;
  if (raw->length > 4) return VYN_ERR_INTEGER_LENGTH;
  uint32_t v = 0;
  for (uint32_t i = 0; i < raw->length; ++i) v = (v << 8) | raw->bytes[i];
  *out = v;
  return VYN_OK;
}

int ip_make_signed_from_uqv(const ipRawValue* raw, int32_t* out) {
  if (raw == nullptr || out == nullptr || (raw->length > 0 && raw->bytes == nullptr)) return VYN_ERR_MISSING;
  if (raw->length > 4) return VYN_ERR_INTEGER_LENGTH;
  uint32_t v = 0;
  // Starting from all ones extends the sign of short values: FF FE shifts in to 0xFFFFFFFE, which
  // is -2. Starting from 0 would give 65534.
  if (raw->length > 0 && (raw->bytes[0] & 0x80)) v = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < raw->length; ++i) v = (v << 8) | raw->bytes[i];
  *out = static_cast<int32_t>(v);
  return VYN_OK;
}

int ip_make_float_from_uqv(const ipRawValue* raw, ipFloatValue* out) {
  if (raw == nullptr || out == nullptr || (raw->length > 0 && raw->bytes == nullptr)) return VYN_ERR_MISSING;
  if (raw->length != 4 && raw->length != 8) return VYN_ERR_FLOAT_LENGTH;
  uint64_t bits = 0;
  // The bits are assembled as an integer first, so the bit_cast below needs no knowledge of host
  // byte order: 3F 80 00 00 becomes 1.0.
  for (uint32_t i = 0; i < raw->length; ++i) bits = (bits << 8) | raw->bytes[i];
  *out = ipFloatValue{};
  if (raw->length == 4) {
    out->size = 0;
    out->f32 = std::bit_cast<float>(static_cast<uint32_t>(bits));
  } else {
    out->size = 1;
    out->f64 = std::bit_cast<double>(bits);
  }
  return VYN_OK;
}

int ip_make_fixed_point_from_uqv(const ipRawValue* raw, int32_t* high, uint32_t* low) {
  if (raw == nullptr || high == nullptr || low == nullptr || (raw->length > 0 && raw->bytes == nullptr))
    return VYN_ERR_MISSING;
  if (raw->length == 8) {
    uint32_t h = 0;
    uint32_t l = 0;
    for (int i = 0; i < 4; ++i) h = (h << 8) | raw->bytes[i];
    for (int i = 4; i < 8; ++i) l = (l << 8) | raw->bytes[i];
    *high = static_cast<int32_t>(h);
    *low = l;
    return VYN_OK;
  }
  // A short value fills the low word, and the high word only carries its sign. FF FF FF FF gives
  // high -1 and low 0xFFFFFFFF, which together are -1 as a 64-bit count.
  if (raw->length == 4) {
    int32_t v = 0;
    ip_make_signed_from_uqv(raw, &v);
    *low = static_cast<uint32_t>(v);
    *high = v < 0 ? -1 : 0;
    return VYN_OK;
  }
  return VYN_ERR_FIXED_LENGTH;
}

int is_big_endian() { return std::endian::native == std::endian::big ? 1 : 0; }

// The record is filled before the checks, so it holds the count and length even when the answer is
// 0. Source and destination must not overlap, because the bytes of an element are reversed while
// being copied.
int transfer_array_data(ipArrayData* record, uint32_t count, uint32_t length, const uint8_t* source,
                        void* destination) {
  if (record == nullptr) return 0;
  *record = ipArrayData{count, 0, length, destination};
  if (count == 0) return length == 0 ? 1 : 0;
  // The division drops a remainder: 10 bytes for 4 elements give size 2, and the last 2 bytes are
  // not copied. Sizes such as 3 are copied too and are turned down later by select_array_type.
  const uint32_t size = length / count;
  record->element_size = size;
  if (size == 0 || source == nullptr || destination == nullptr) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  const bool reverse = !is_big_endian();
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* in = source + static_cast<std::size_t>(e) * size;
    uint8_t* to = out + static_cast<std::size_t>(e) * size;
    for (uint32_t b = 0; b < size; ++b) to[b] = reverse ? in[size - 1 - b] : in[b];
  }
  return 1;
}

uint16_t select_array_type(uint16_t family, uint32_t element_size) {
  switch (family) {
    case VYNT_CHAR_ARRAY:
    case VYNT_BOOLEAN_ARRAY: return family;
    case VYNT_FLOAT_ARRAY:
      if (element_size == 4) return VYNT_FLOAT32_ARRAY;
      if (element_size == 8) return VYNT_FLOAT64_ARRAY;
      break;
    case VYNT_SIGNED_ARRAY:
      if (element_size == 1) return VYNT_SIGNED8_ARRAY;
      if (element_size == 2) return VYNT_SIGNED16_ARRAY;
      if (element_size == 4) return VYNT_SIGNED32_ARRAY;
      break;
    case VYNT_UNSIGNED_ARRAY:
      if (element_size == 1) return VYNT_UNSIGNED8_ARRAY;
      if (element_size == 2) return VYNT_UNSIGNED16_ARRAY;
      if (element_size == 4) return VYNT_UNSIGNED32_ARRAY;
      break;
    default: break;
  }
  return VYNT_PLACEHOLDER;
}

// Stores the element pointer without copying, so the elements must live as long as the node. On
// VYN_ERR_ARRAY_SIZE the node becomes a placeholder and its payload is left untouched.
int ip_make_simple_array(const ipArrayData* data, VYNType* node, uint16_t family) {
  if (data == nullptr || node == nullptr) return VYN_ERR_MISSING;
  // An empty array has no element size to choose by, so it keeps the family code, for example 45,
  // with null data.
  if (data->count == 0) {
    node->type = family;
    node->u.array = ipArrayPayload{0, nullptr};
    return VYN_OK;
  }
  const uint16_t type = select_array_type(family, data->element_size);
  // The node keeps its count as int32_t, so a larger count would turn negative there.
  if (type == VYNT_PLACEHOLDER || data->count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    node->type = VYNT_PLACEHOLDER;
    return VYN_ERR_ARRAY_SIZE;
  }
  node->type = type;
  node->u.array = ipArrayPayload{static_cast<int32_t>(data->count), data->elements};
  return VYN_OK;
}

int ip_make_char_array(const ipArrayData* data, VYNType* node) {
  return ip_make_simple_array(data, node, VYNT_CHAR_ARRAY);
}
int ip_make_signed_array(const ipArrayData* data, VYNType* node) {
  return ip_make_simple_array(data, node, VYNT_SIGNED_ARRAY);
}
int ip_make_unsigned_array(const ipArrayData* data, VYNType* node) {
  return ip_make_simple_array(data, node, VYNT_UNSIGNED_ARRAY);
}
int ip_make_boolean_array(const ipArrayData* data, VYNType* node) {
  return ip_make_simple_array(data, node, VYNT_BOOLEAN_ARRAY);
}
int ip_make_float_array(const ipArrayData* data, VYNType* node) {
  return ip_make_simple_array(data, node, VYNT_FLOAT_ARRAY);
}

// The unsized family codes 37, 41 and 45 give 0, so a caller must not divide by the result
// unchecked. select_array_type never returns the float80 array type that gives 12.
uint32_t array_elem_size(uint16_t type) {
  switch (type) {
    case VYNT_BOOLEAN_ARRAY:
    case VYNT_CHAR_ARRAY:
    case VYNT_SIGNED8_ARRAY:
    case VYNT_UNSIGNED8_ARRAY: return 1;
    case VYNT_SIGNED16_ARRAY:
    case VYNT_UNSIGNED16_ARRAY: return 2;
    case VYNT_FLOAT32_ARRAY:
    case VYNT_SIGNED32_ARRAY:
    case VYNT_UNSIGNED32_ARRAY: return 4;
    case VYNT_FLOAT64_ARRAY: return 8;
    case VYNT_FLOAT80_ARRAY: return 12;
    default: return 0;
  }
}

uint32_t VYNType_array_element_size(const VYNType* node) { return node ? array_elem_size(node->type) : 0; }
uint32_t VYNType_array_elem_size(const VYNType* node) { return VYNType_array_element_size(node); }

// The type test guards the union: for another kind of node the same bytes would hold a different
// payload.
int32_t VYNType_array_depth(const VYNType* node) { return VYNTisSimple_Array(node) ? node->u.array.count : 0; }

void* VYNType_array_base(const VYNType* node) { return VYNTisSimple_Array(node) ? node->u.array.data : nullptr; }

// ---- number readers -------------------------------------------------------------

double VYNTasFloat64(const VYNType* node) { return vynt_as_float64(node, 0); }

float VYNTasFloat32(const VYNType* node) { return static_cast<float>(VYNTasFloat64(node)); }

// Only a node that is itself float80 keeps full precision. One reached through a type-21 or
// type-24 node passes through double.
long double VYNTasFloat80(const VYNType* node) {
  if (node != nullptr && node->type == VYNT_FLOAT80) {
    long double v = 0;
    // The payload is a plain byte buffer, so the value is copied out, and the build stops on a
    // host whose long double would not fit in it.
    static_assert(sizeof(long double) <= sizeof(node->u.f80));
    std::memcpy(&v, node->u.f80, sizeof v);
    return v;
  }
  return VYNTasFloat64(node);
}

int32_t VYNTasSigned(const VYNType* node) { return vynt_to_int32(VYNTasFloat64(node)); }

// Going through int64 makes negative values wrap instead of becoming 0: -1.0 gives 0xFFFFFFFF,
// while 4294967296.0 gives 0.
uint32_t VYNTasUnsigned(const VYNType* node) {
  return static_cast<uint32_t>(static_cast<uint64_t>(vynt_to_int64(VYNTasFloat64(node))));
}

// Tests the float64 value, so 0.5 counts as true, and so does NaN, which compares unequal to 0.
uint8_t VYNTasBoolean(const VYNType* node) { return VYNTasFloat64(node) != 0.0 ? 1 : 0; }

uint8_t VYNTasChar(const VYNType* node) { return static_cast<uint8_t>(VYNTasUnsigned(node) & 0xFF); }

// ---- lists -----------------------------------------------------------------------

int VYNT_LL_append(VYNType* list, VYNType* element) {
  if (list == nullptr || element == nullptr) return 0;
  // Cuts the element off from anything that followed it, so exactly one element is added.
  element->next = nullptr;
  if (list->u.first == nullptr) {
    list->u.first = element;
    return 1;
  }
  VYNType* last = list->u.first;
  while (last->next != nullptr) last = last->next;
  last->next = element;
  return 1;
}

// Relinks the elements without copying them, so the two heads must be different nodes.
int VYNT_LL_concat(VYNType* list, VYNType* other) {
  if (list == nullptr || other == nullptr) return 0;
  if (other->u.first == nullptr) return 1;
  if (list->u.first == nullptr) {
    list->u.first = other->u.first;
  } else {
    VYNType* last = list->u.first;
    while (last->next != nullptr) last = last->next;
    last->next = other->u.first;
  }
  // Leaves the moved elements with one owner; otherwise a later append through either head would
  // change both lists.
  other->u.first = nullptr;
  return 1;
}

int32_t VYNT_LL_depth(const VYNType* list) {
  if (list == nullptr) return 0;
  int32_t n = 0;
  for (const VYNType* e = list->u.first; e != nullptr; e = e->next) ++n;
  return n;
}

// Counts down while walking, so index 0 is the first element, and in a list of two, index 2 ends
// on null.
VYNType* VYNT_LL_at(const VYNType* list, int32_t i) {
  if (list == nullptr || i < 0) return nullptr;
  VYNType* e = list->u.first;
  while (e != nullptr && i-- > 0) e = e->next;
  return e;
}

VYNType* VYNT_LL_start(VYNType** cursor, const VYNType* list) {
  if (cursor == nullptr) return nullptr;
  *cursor = list ? list->u.first : nullptr;
  return *cursor;
}

// The cursor rests on the element last returned and reads its next field only now. Appending that
// element to another list between calls clears the field and ends the walk early. Once at the end,
// further calls keep answering null.
VYNType* VYNT_LL_next(VYNType** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  *cursor = (*cursor)->next;
  return *cursor;
}

// Compares exact codes, not classes: an element of type 46 fails a check for 45.
int VYNT_LL_homogeneous_check(const VYNType* list, uint16_t type) {
  if (list == nullptr) return 0;
  for (const VYNType* e = list->u.first; e != nullptr; e = e->next)
    if (e->type != type) return 0;
  return 1;
}
