// The VYN value encoding, in-memory side: the value node (VYNType) that the
// reader builds and the method dispatcher consumes, the type codes and their
// classes, the nibble stream (ipStream) that the reader reads and the writer
// writes, the statement arena (IP_stack) in which one statement's nodes live,
// and the makers that turn raw encoded bytes into numbers and arrays.
//
// Nothing here keeps state between calls: every stream and every arena is an
// object owned by its caller (one per connection or per call), so several
// connection threads encode and decode at the same time.
//
// On the wire every multi-byte number is big-endian. In memory a node holds
// host-order values and real pointers; node records are larger than their
// 32-bit originals, which is why a statement's nodes are counted against the
// arena in their own (64-bit) sizes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// ---- type codes ------------------------------------------------------------

enum VYNTypeCode : uint16_t {
  VYNT_ABSTRACT = 1,  // class test only
  VYNT_BOOLEAN = 4,   // payload 0 or 1
  VYNT_CHAR = 5,      // one byte
  VYNT_DELTA = 6,     // a pulse, no payload
  VYNT_FLOAT32 = 7,
  VYNT_FLOAT64 = 8,
  VYNT_FLOAT80 = 9,
  VYNT_SIGNED = 10,    // signed 32 bits
  VYNT_UNSIGNED = 14,  // unsigned 32 bits
  VYNT_VOID = 18,
  VYNT_FLOAT = 21,      // points at a node of type 7, 8 or 9
  VYNT_REFERENCE = 22,  // points at an unsigned node or a type-59 node
  VYNT_BOOLEAN_ARRAY = 28,
  VYNT_CHAR_ARRAY = 32,   // a text; the terminating zero is one of its elements
  VYNT_FLOAT_ARRAY = 37,  // float array without elements
  VYNT_FLOAT32_ARRAY = 38,
  VYNT_FLOAT64_ARRAY = 39,
  VYNT_FLOAT80_ARRAY = 40,
  VYNT_SIGNED_ARRAY = 41,  // signed array without elements
  VYNT_SIGNED8_ARRAY = 42,
  VYNT_SIGNED16_ARRAY = 43,
  VYNT_SIGNED32_ARRAY = 44,
  VYNT_UNSIGNED_ARRAY = 45,  // unsigned array without elements
  VYNT_UNSIGNED8_ARRAY = 46,
  VYNT_UNSIGNED16_ARRAY = 47,
  VYNT_UNSIGNED32_ARRAY = 48,
  VYNT_FIXED_POINT = 51,        // ipFixedPoint
  VYNT_DATE_HEADER = 52,        // ipDateHeader
  VYNT_ALARM_ENTRY = 55,        // ipAlarmEntry
  VYNT_CALENDAR = 56,           // ipCalendar
  VYNT_EVENT_ENTRY = 57,        // ipEventEntry
  VYNT_EXCEPTION = 58,          // ipException
  VYNT_REFERENCE_TARGET = 59,   // ipReferenceTarget
  VYNT_LOG_RECORD = 60,         // ipLogRecord
  VYNT_SECURITY_PAIR = 61,      // valid; nothing builds it
  VYNT_PROFILE = 62,            // ipProfile
  VYNT_RANGE = 63,              // ipRange
  VYNT_WAVEFORM = 64,           // ipWaveform
  VYNT_METHOD_INVOCATION = 65,  // ipMethodInvocation
  VYNT_HANDLE_VALUE = 66,       // ipHandleValue
  // Homogeneous lists: every element has the type given by VYNT_list_element_type.
  VYNT_LIST_ALARM_ENTRY = 74,
  VYNT_LIST_CALENDAR = 75,
  VYNT_LIST_DATE_HEADER = 76,
  VYNT_LIST_EVENT_ENTRY = 77,
  VYNT_LIST_EXCEPTION = 78,
  VYNT_LIST_REFERENCE_TARGET = 79,
  VYNT_LIST_LOG_RECORD = 80,
  VYNT_LIST_SECURITY_PAIR = 81,
  VYNT_LIST_PROFILE = 82,
  VYNT_LIST_RANGE = 83,
  VYNT_LIST_TEXT = 84,
  VYNT_LIST_UNSIGNED_ARRAY = 85,
  // Lists of mixed elements.
  VYNT_MIXED_LIST = 88,
  VYNT_OTHER_LIST = 89,
  // An empty list head, or an array whose element size fits no array type.
  VYNT_PLACEHOLDER = 93,
};

// ---- result codes of the makers and the reader ---------------------------

enum VYNParseCode : int {
  VYN_OK = 0,
  VYN_ERR_SYNTAX = 1,          // syntax error, nesting too deep, malformed text, or no value
  VYN_ERR_ARENA = 2,           // statement arena exhausted, or no arena
  VYN_ERR_INTEGER_LENGTH = 7,  // integer raw value longer than 4 bytes
  VYN_ERR_REFUSED = 8,         // a form this system refuses
  VYN_ERR_FLOAT_LENGTH = 18,   // float raw value not 4 or 8 bytes long
  VYN_ERR_FIXED_LENGTH = 19,   // fixed-point raw value not 4 or 8 bytes long
  VYN_ERR_ARRAY_SIZE = 20,     // array element size fits no array type (or cannot be had)
  VYN_ERR_LIST_ELEMENT = 21,   // list element not of the list's element type
  VYN_ERR_REFERENCE = 22,      // reference to something else than an unsigned or a type-59 node
  VYN_ERR_MISSING = 25,        // missing argument to a maker; a list that cannot be extended
  VYN_ERR_NO_STREAM = 26,      // missing stream or program
};

// ---- tokens -----------------------------------------------------------------
// Token numbers of the encoding's keys, shared by the reader's lexer and the
// writer's key tables.
enum ipToken : int {
  IPTOK_END = 0,               // end of input
  IPTOK_OTHER_STRUCT_KEY = 1,  // structure key F00 to FFF other than F05 and F06
  IPTOK_NOT_A_KEY = 9,
  IPTOK_BAD_RAW = 10,
  IPTOK_BAD_METHOD = 11,
  IPTOK_BAD_HANDLE = 12,
  IPTOK_CHAR = 257,
  IPTOK_KEY2 = 258,
  IPTOK_FLOAT = 259,
  IPTOK_SIGNED = 260,
  IPTOK_UNSIGNED = 261,
  IPTOK_FALSE = 262,
  IPTOK_TRUE = 263,
  IPTOK_STRUCT_END = 264,   // F3; also method byte 0
  IPTOK_LIST_END = 265,     // F9
  IPTOK_METHOD_CALL = 266,  // F6
  IPTOK_VOID = 267,
  IPTOK_ARRAY_FF01 = 268,
  IPTOK_CHAR_ARRAY = 269,
  IPTOK_FLOAT_ARRAY = 270,
  IPTOK_SIGNED_ARRAY = 271,
  IPTOK_UNSIGNED_ARRAY = 272,
  IPTOK_ARRAY_FF00 = 273,
  IPTOK_HANDLE = 274,
  IPTOK_METHOD_WITH_ARG = 276,
  IPTOK_METHOD_NO_ARG = 277,
  IPTOK_RAW = 278,
  IPTOK_COUNT = 279,
  IPTOK_DELTA = 280,
  IPTOK_FIXED_POINT = 281,
  IPTOK_BOOLEAN_ARRAY = 282,
  IPTOK_STRUCTURE = 283,
  IPTOK_LIST = 284,
  IPTOK_SKEY_6 = 285,            // structure key 6: no rule
  IPTOK_SKEY_ALARM = 286,        // 1: type 55
  IPTOK_SKEY_EVENT = 287,        // 2: type 57
  IPTOK_SKEY_EXCEPTION = 288,    // 7: type 58
  IPTOK_SKEY_REF_TARGET = 289,   // 3: type 59
  IPTOK_SKEY_MIXED = 290,        // 5: mixed list (88)
  IPTOK_SKEY_LOG_RECORD = 291,   // 0: record list / type 60
  IPTOK_SKEY_SECURITY = 293,     // 9: type 61
  IPTOK_SKEY_RANGE = 294,        // 4: type 63
  IPTOK_SKEY_TEXT_LIST = 295,    // F05: type 84
  IPTOK_SKEY_UARRAY_LIST = 296,  // F06: type 85
  IPTOK_SKEY_WAVEFORM = 297,     // 8: type 64
  IPTOK_SKEY_DATE_HEADER = 298,  // A: type 52
  IPTOK_SKEY_CALENDAR = 299,     // B: type 56
  IPTOK_SKEY_PROFILE = 300,      // C: type 62
  IPTOK_HANDLE_VALUE = 315,      // F7
};

// ---- value nodes ------------------------------------------------------------

struct VYNType;

struct ipArrayPayload {
  int32_t count;  // elements
  void* data;     // host-order elements in the arena; null when count is 0
};
struct ipFixedPoint {  // a signed 64-bit count of 2^-31 units
  int32_t high;
  uint32_t low;
};
struct ipDateHeader {
  uint16_t word;
  uint8_t byte1;
  uint8_t byte2;
};
struct ipAlarmEntry {
  VYNType* reference;  // a type-22 node
  uint32_t second;
  uint32_t third;
  uint32_t fourth;  // 0 when absent
};
struct ipCalendar {
  VYNType* header;  // a type-52 node
  VYNType* days;    // an unsigned array node
};
struct ipEventEntry {
  uint32_t priority;
  uint32_t state;
  VYNType* cause_reference;  // type 22
  VYNType* cause_value;
  VYNType* effect_reference;  // type 22
  VYNType* effect_value;
};
struct ipException {
  uint32_t code;
  VYNType* value;
  VYNType* message;  // a char array node, or null
};
struct ipReferenceTarget {
  uint32_t number;
  VYNType* name;  // a char array node, an unsigned node, or null
};
struct ipLogRecord {
  uint32_t number;
  double time;
  VYNType* values;  // a type-88 list
};
struct ipProfile {
  VYNType* index;    // unsigned array node
  VYNType* entries;  // unsigned array node
};
struct ipRange {
  uint32_t first;
  uint32_t last;
};
struct ipWaveform {
  double sample_rate;
  double offset;
  double scale;
  double time;
  VYNType* samples;  // an array node
};
struct ipMethodInvocation {
  uint32_t handle;
  uint16_t method;
  VYNType* argument;  // a void node for a method without argument
};
struct ipHandleValue {
  uint32_t handle;
  VYNType* value;
};

// A value node. Nodes live in a statement arena and are never freed one by
// one; `next` chains the elements of a list.
struct VYNType {
  uint16_t type;  // VYNTypeCode
  VYNType* next;
  union Payload {
    uint8_t u8;    // boolean, char
    int32_t i32;   // signed
    uint32_t u32;  // unsigned
    float f32;
    double f64;
    unsigned char f80[16];  // the host's long double bytes (read with VYNTasFloat80)
    VYNType* ref;           // types 21, 22 and 24
    VYNType* first;         // lists: the first element
    ipArrayPayload array;
    ipFixedPoint fixed;
    ipDateHeader date;
    ipAlarmEntry alarm;
    ipCalendar calendar;
    ipEventEntry event;
    ipException exception;
    ipReferenceTarget target;
    ipLogRecord record;
    ipProfile profile;
    ipRange range;
    ipWaveform waveform;
    ipMethodInvocation invocation;
    ipHandleValue handle_value;
  } u;
};

// ---- class tests --------------------------------------------------------------
// Every test answers 0 for a missing node.
int VYNTisAbstract(const VYNType* node);
int VYNTisSimple(const VYNType* node);                      // 4 to 18
int VYNTisUnioned(const VYNType* node);                     // 21 to 25
int VYNTisSimple_Array(const VYNType* node);                // 28 to 48
int VYNTisStructure(const VYNType* node);                   // 51, 52
int VYNTisComposite_Structure(const VYNType* node);         // 55 to 67
int VYNTisHomogenous_Linked_List(const VYNType* node);      // 73 to 85
int VYNTisNonhomogeneous_Linked_List(const VYNType* node);  // 88, 89
int VYNTisLinked_List(const VYNType* node);                 // either kind
int VYNTisTypedefed(const VYNType* node);                   // always 0
int VYNTisValidType(uint16_t type);

// A type belongs to a class code when it equals it, or by the class table
// (class 10 holds 10 to 13, class 24 every number, class 27 every simple
// array, class 54 every composite structure, ...).
int classification_check(uint16_t class_code, uint16_t type);
int VYNType_class_check(const VYNType* node, uint16_t class_code);
int VYNType_check(const VYNType* node, uint16_t type);  // exact

// The element type of a homogeneous list code (74 to 85), else 0.
uint16_t VYNT_list_element_type(uint16_t list_type);

// ---- nibble stream ------------------------------------------------------------
// Bytes from start to position are written (or read). A set half_byte flag
// means: writer, the high nibble of the next byte is held in `pending`;
// reader, the low nibble of the last byte read is still unread.
struct ipStream {
  uint8_t* start;
  uint8_t* position;
  uint8_t* end;
  uint8_t half_byte;
  uint8_t pending;  // writer: the held high nibble, already shifted into bits 4-7
  // Reader flags: deliver an F6 (method call) or F7 (handle value) key before
  // reading on, set after a statement of that kind when more than one byte
  // remains.
  uint8_t deliver_method_key;
  uint8_t deliver_handle_key;
};

int init_ip_stream(ipStream* stream, uint8_t* buffer, std::size_t length);
int ip_stream_is_eof(const ipStream* stream);
int ip_stream_has_room_for_nibble(const ipStream* stream);
int ip_stream_has_room_for_bytes(const ipStream* stream, std::size_t n);
uint8_t* current_stream_position(const ipStream* stream);  // null at end of stream
// Moves the position back to p (from the start up to the position), zeroes
// the bytes from p on and drops a held nibble: p is where a value began, and
// every complete value ends byte-aligned. Answers 0 for any other p.
int ip_restore_position(ipStream* stream, uint8_t* p);
std::size_t bytes_in_stream(const ipStream* stream);
std::size_t bytes_to_end_of_stream(const ipStream* stream);
int move_stream_position(ipStream* stream, std::size_t n);

int ip_put_nibble(ipStream* stream, uint8_t v);
int ip_put_byte(ipStream* stream, uint8_t v);
int ip_put_bytes(ipStream* stream, const uint8_t* data, std::size_t n);
int ip_put_int16(ipStream* stream, uint16_t v);
int ip_put_int32(ipStream* stream, uint32_t v);
int ip_put_three_nibbles(ipStream* stream, uint16_t v);

// ---- statement arena ----------------------------------------------------------
// A bump allocator over a caller's buffer. Allocations are rounded up to a
// multiple of 8 bytes and start 8-byte aligned, so nodes with pointers and
// doubles can live in it.
//
// The statement arena of a 32-bit build holds 4352 bytes. Nodes here carry
// 64-bit pointers and take about three times the room, so the arena is three
// times that size: the largest request a client may send (a write of the 120
// profile names) still parses.
inline constexpr std::size_t IP_STATEMENT_ARENA_SIZE = 3 * 4352;
inline constexpr std::size_t IP_STACK_ALIGN = 8;

struct IP_stack {
  uint8_t* end;
  uint8_t* start;
  uint8_t* current;
};

// The buffer of one statement's arena, owned by the caller (one per
// connection): the reader sets it up afresh for every statement and the
// nodes it returns stay valid until the next statement is read into it.
template <std::size_t N>
struct alignas(16) IP_ArenaBuffer {
  std::array<uint8_t, N> bytes;
  uint8_t* data() { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
};
using IP_StatementArena = IP_ArenaBuffer<IP_STATEMENT_ARENA_SIZE>;

// end = buffer + length, start = current = buffer (aligned up), every byte
// of the buffer set to 0x44. 0 when the arena or buffer is missing.
int init_IP_stack(IP_stack* arena, void* buffer, std::size_t length);
// The same set-up without the fill: the reader uses it for every statement,
// since no node reads a byte it has not written and filling the whole arena
// per statement would cost more than the parse itself.
int ip_stack_setup(IP_stack* arena, void* buffer, std::size_t length);
// Null (and nothing taken) when the rounded size does not fit.
void* IP_stack_alloc(IP_stack* arena, std::size_t n);

// ---- value makers ---------------------------------------------------------------

// A raw value of the encoding: a length and the bytes (big-endian).
struct ipRawValue {
  uint32_t length;
  const uint8_t* bytes;
};

struct ipFloatValue {
  uint8_t size;  // 0 float32, 1 float64
  float f32;
  double f64;
};

// What the array makers get: the elements already in host order.
struct ipArrayData {
  uint32_t count;
  uint32_t element_size;  // length / count
  uint32_t length;        // raw bytes
  void* elements;
};

int ip_make_unsigned_from_uqv(const ipRawValue* raw, uint32_t* out);                    // 0, 7 or 25
int ip_make_signed_from_uqv(const ipRawValue* raw, int32_t* out);                       // 0, 7 or 25
int ip_make_float_from_uqv(const ipRawValue* raw, ipFloatValue* out);                   // 0, 18 or 25
int ip_make_fixed_point_from_uqv(const ipRawValue* raw, int32_t* high, uint32_t* low);  // 0, 19 or 25

int is_big_endian();

// Element size = length / count; copies every element from the big-endian
// source into the destination (count x size bytes) in host order, and fills
// the record. Answers 1; 0 (nothing copied) when the element size cannot be
// had: a count of 0 with bytes to carry, or more elements than bytes.
int transfer_array_data(ipArrayData* record, uint32_t count, uint32_t length, const uint8_t* source, void* destination);

// The sized array type of a family (37, 41, 45 by element size; 28 and 32
// keep their code), or VYNT_PLACEHOLDER when the size fits none.
uint16_t select_array_type(uint16_t family, uint32_t element_size);
int ip_make_simple_array(const ipArrayData* data, VYNType* node, uint16_t family);  // 0, 20 or 25
int ip_make_char_array(const ipArrayData* data, VYNType* node);
int ip_make_signed_array(const ipArrayData* data, VYNType* node);
int ip_make_unsigned_array(const ipArrayData* data, VYNType* node);
int ip_make_boolean_array(const ipArrayData* data, VYNType* node);
int ip_make_float_array(const ipArrayData* data, VYNType* node);

uint32_t array_elem_size(uint16_t type);  // 1, 2, 4, 8, 12 or 0
uint32_t VYNType_array_element_size(const VYNType* node);
uint32_t VYNType_array_elem_size(const VYNType* node);
int32_t VYNType_array_depth(const VYNType* node);  // element count (0 for no array)
void* VYNType_array_base(const VYNType* node);

// ---- number readers -------------------------------------------------------------
// Boolean and char from their byte, signed and unsigned, float32, float64,
// float80; types 21 and 24 are followed to the node they point at; anything
// else reads 0. The integer readers convert the float64 value: out-of-range
// values and NaN saturate (NaN gives 0) and the unsigned reader takes the low
// 32 bits of the value truncated to 64 bits, as the AnyData casts do.
double VYNTasFloat64(const VYNType* node);
float VYNTasFloat32(const VYNType* node);
long double VYNTasFloat80(const VYNType* node);
int32_t VYNTasSigned(const VYNType* node);
uint32_t VYNTasUnsigned(const VYNType* node);
uint8_t VYNTasBoolean(const VYNType* node);
uint8_t VYNTasChar(const VYNType* node);

// ---- lists -----------------------------------------------------------------------
// A list node's payload points at its first element; elements chain through
// their next field.
int VYNT_LL_append(VYNType* list, VYNType* element);  // 1, or 0 when either is missing
int VYNT_LL_concat(VYNType* list, VYNType* other);    // other is left empty
int32_t VYNT_LL_depth(const VYNType* list);
VYNType* VYNT_LL_at(const VYNType* list, int32_t i);  // null past the end
VYNType* VYNT_LL_start(VYNType** cursor, const VYNType* list);
VYNType* VYNT_LL_next(VYNType** cursor);
int VYNT_LL_homogeneous_check(const VYNType* list, uint16_t type);  // an empty list passes
