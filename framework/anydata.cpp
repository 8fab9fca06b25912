/*
 * Stores a value together with a type tag, where the slot holds either a small value in place or
 * the address of data elsewhere, and reads, converts, compares and prints such values. Scalar
 * casts first reduce the value to a Source through read_source, then convert from its kind, so the
 * tag decoding stays in one place. Setters for pointer tags write through the address already in
 * the slot, so that address must be put there first. Extended exceptions without a buffer of their
 * own borrow a record from a per-thread ring. The constant texts at the end are recognised by
 * address through two tables that share one order.
 */
#include "framework/anydata.h"

#include <array>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "framework/saturate.h"
#include "framework/util.h"

namespace {

// ---- raw access to the slot and to what it points at ---------------------
//
// In-place values occupy the first bytes of the slot (its low half on this
// little-endian platform); the rest of the slot is cleared when a value is
// stored. What the slot points at may be unaligned, so every access through
// the pointer is a memcpy.

uint32_t slot32(const AnyData* a) {
  uint32_t v;
  std::memcpy(&v, &a->v, sizeof v);
  return v;
}

// The whole slot is zeroed before the four bytes go in, so bits of an earlier address cannot
// survive above a new in-place value.
void put_slot32(AnyData* a, uint32_t v) {
  a->v.raw = 0;
  std::memcpy(&a->v, &v, sizeof v);
}

// The tag is not consulted. Callers must know that the slot holds an address or null, because an
// in-place value would come back as a pointer made from its bits.
unsigned char* slot_ptr(const AnyData* a) {
  void* p;
  std::memcpy(&p, &a->v, sizeof p);
  return static_cast<unsigned char*>(p);
}

void put_slot_ptr(AnyData* a, const void* p) {
  a->v.raw = 0;
  std::memcpy(&a->v, &p, sizeof p);
}

// The index counts elements of T, not bytes: load<uint16_t>(p, 3) reads bytes 6 and 7. The caller
// guarantees that p is not null and that the element lies inside the buffer.
template <class T>
T load(const unsigned char* p, std::size_t index = 0) {
  T v;
  std::memcpy(&v, p + index * sizeof(T), sizeof v);
  return v;
}

// T decides how many bytes are written, so callers name it explicitly where the argument type
// could differ from the stored width.
template <class T>
void store(unsigned char* p, T v, std::size_t index = 0) {
  std::memcpy(p + index * sizeof(T), &v, sizeof v);
}

// Reads a T through the slot's pointer; a null slot reads as 0.
template <class T>
T read_through(const AnyData* a) {
  const unsigned char* p = slot_ptr(a);
  return p ? load<T>(p) : T{};
}

// Sets the tag and writes a T through the slot's pointer; a null slot gets
// the tag and no write.
template <class T>
void write_through(AnyData* a, uint8_t tag, T v) {
  // The tag changes even when there is no buffer, so a later read sees the new type with the value
  // 0.
  a->type = tag;
  if (unsigned char* p = slot_ptr(a)) store<T>(p, v);
}

// ---- the source value of a cast ------------------------------------------

enum class Kind : uint8_t {
  Zero,  // not available, or a tag no cast reads
  Int,   // integer forms, their pointers, complex magnitudes, 16-bit pointers
  Real,  // float, float pointer, double pointer
  Fix3,  // thousandths
  Fix6,  // millionths
};

// Common form between the tag decoding in read_source and the casts. The kind tells which of i and
// r carries the value; the other keeps its default of zero.
struct Source {
  Kind kind = Kind::Zero;
  bool float_in_place = false;  // tag 1 (for the fixed3 rounding)
  int64_t i = 0;                // Int: the value sign- or zero-extended; Fix3/Fix6: the raw value
  double r = 0.0;               // Real
};

// The low half is the real part and the high half the imaginary part, both signed. For 0x00040003
// the parts are 3 and 4, so 9 + 16 = 25 goes to Util_lsqrt.
uint32_t magnitude_of(uint32_t word) {
  const int32_t re = static_cast<int16_t>(word & 0xFFFFu);
  const int32_t im = static_cast<int16_t>(word >> 16);
  // Each square fits in 31 bits; their sum (at most 2^31) in 32 unsigned bits.
  const uint32_t sum = static_cast<uint32_t>(re * re) + static_cast<uint32_t>(im * im);
  return Util_lsqrt(sum);
}

Source int_source(int64_t v) {
  Source s;
  s.kind = Kind::Int;
  s.i = v;
  return s;
}

// The in_place flag matters to AnyData_CastTo_Fixed3 alone, which rounds an in-place float but not
// a value read through a pointer.
Source real_source(double r, bool in_place) {
  Source s;
  s.kind = Kind::Real;
  s.r = r;
  s.float_in_place = in_place;
  return s;
}

Source fixed_source(Kind k, int32_t raw) {
  Source s;
  s.kind = k;
  s.i = raw;
  return s;
}

// Decodes the tag for the casts. A tag added here becomes readable by all of them at once, while a
// tag left to the default converts to 0. Pointer tags with a null slot keep their kind and give
// the value 0.
Source read_source(const AnyData* a) {
  const uint32_t w = slot32(a);
  switch (a->type) {
    case ADT_FLOAT: return real_source(std::bit_cast<float>(w), true);
    // Signedness is settled here, while widening to 64 bits: the bits 0xFFFFFFFF become -1 for
    // ADT_INT32 but 4294967295 for ADT_UINT32.
    case ADT_INT32: return int_source(static_cast<int32_t>(w));
    case ADT_UINT32:
    case ADT_BOOLEAN: return int_source(w);
    // The mask drops the upper half, so sign extension starts from bit 15: a low half of 0xFFFE
    // gives -2 whatever lies above it.
    case ADT_INT16: return int_source(static_cast<int16_t>(w & 0xFFFFu));
    case ADT_UINT16:
    case ADT_DELTA: return int_source(w & 0xFFFFu);
    case ADT_INT8: return int_source(static_cast<int8_t>(w & 0xFFu));
    case ADT_UINT8: return int_source(w & 0xFFu);
    // The signs and the split into parts are lost here, which is why AnyData_CastTo_Complex and
    // AnyData_CastTo_Boolean look at complex tags before calling this.
    case ADT_COMPLEX: return int_source(magnitude_of(w));
    // The raw scaled number is kept, not divided, so that each cast can choose its own scaling:
    // 1500 thousandths may become 1, 1.5 or 1500000 millionths.
    case ADT_FIXED3: return fixed_source(Kind::Fix3, static_cast<int32_t>(w));
    case ADT_FIXED6: return fixed_source(Kind::Fix6, static_cast<int32_t>(w));

    case ADT_FLOAT_PTR: return real_source(read_through<float>(a), false);
    case ADT_DOUBLE_PTR: return real_source(read_through<double>(a), false);
    case ADT_INT32_PTR: return int_source(read_through<int32_t>(a));
    case ADT_UINT32_PTR:
    case ADT_BOOLEAN_PTR: return int_source(read_through<uint32_t>(a));
    case ADT_INT16_PTR: return int_source(read_through<int16_t>(a));
    case ADT_UINT16_PTR:
    case ADT_HANDLE_PTR:
    case ADT_SECURITY_PTR:
    case ADT_UPDATE_RATE_PTR: return int_source(read_through<uint16_t>(a));
    case ADT_INT8_PTR: return int_source(read_through<int8_t>(a));
    case ADT_UINT8_PTR: return int_source(read_through<uint8_t>(a));
    case ADT_COMPLEX_PTR: return int_source(magnitude_of(read_through<uint32_t>(a)));
    case ADT_FIXED3_PTR: return fixed_source(Kind::Fix3, read_through<int32_t>(a));
    case ADT_FIXED6_PTR: return fixed_source(Kind::Fix6, read_through<int32_t>(a));
    default: return Source{};  // tag 12, arrays, structures, void
  }
}

// value x k in 32-bit two's complement, without signed overflow.
int32_t wrap_mul(int64_t v, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(v) * k); }

// The integer that the 8- and 16-bit casts take their low bits from.
int64_t narrow_base(const Source& s) {
  // Fixed values lose their fraction toward zero, so -1500 thousandths gives -1. The result is
  // still 64 bits wide; the callers then cut it, so an INT32 of 70000 cast to 16 unsigned bits
  // ends as 70000 - 65536 = 4464.
  switch (s.kind) {
    case Kind::Int: return s.i;
    case Kind::Real: return Util_saturate<int64_t>(s.r);
    case Kind::Fix3: return s.i / 1000;
    case Kind::Fix6: return s.i / 1000000;
    case Kind::Zero: break;
  }
  return 0;
}

// Scaled values are divided in floating point, so the fraction survives: 1500 thousandths gives
// 1.5. Integers here come from at most 32 bits, which a double holds exactly.
double source_double(const Source& s) {
  switch (s.kind) {
    case Kind::Int: return static_cast<double>(s.i);
    case Kind::Real: return s.r;
    case Kind::Fix3: return static_cast<double>(s.i) / 1000.0;
    case Kind::Fix6: return static_cast<double>(s.i) / 1000000.0;
    case Kind::Zero: break;
  }
  return 0.0;
}

AnyComplex split_complex(uint32_t word) {
  return AnyComplex{static_cast<int16_t>(word & 0xFFFFu), static_cast<int16_t>(word >> 16)};
}

// Each part passes through uint16_t first. Otherwise a negative real part would be sign-extended
// and overwrite the imaginary half: re = -1 and im = 2 must give 0x0002FFFF.
uint32_t join_complex(AnyComplex c) {
  return static_cast<uint16_t>(c.re) | (static_cast<uint32_t>(static_cast<uint16_t>(c.im)) << 16);
}

// Per-thread records for extended exceptions of AnyData values that hold no
// pointer. A record stays valid until this thread has raised eight more.
constexpr std::size_t kExtRingSize = 8;
thread_local std::array<ExtException, kExtRingSize> ext_ring{};
// Index of the record that the next exception on this thread will overwrite. It stays in 0 to 7
// and so points at the oldest record once the ring is full.
thread_local std::size_t ext_next = 0;

// ---- comparison helpers ----------------------------------------------------

enum class Cmp : uint8_t { Less, LessEqual, Greater, GreaterEqual };

// Gives 1 or 0. With a float NaN on either side all four operators give 0, so a result of 0 does
// not prove the opposite relation.
template <class T>
int compare(T x, T y, Cmp op) {
  switch (op) {
    case Cmp::Less: return x < y;
    case Cmp::LessEqual: return x <= y;
    case Cmp::Greater: return x > y;
    case Cmp::GreaterEqual: return x >= y;
  }
  return 0;
}

// Equal tags compare the stored values directly; different tags need a common type first. An
// in-place float on either side makes that type float. Otherwise integers are compared, and
// fractions are cut beforehand: 1500 thousandths against an INT32 of 1 compares as 1 with 1.
int compare_any(const AnyData* a, const AnyData* b, Cmp op) {
  if (a->type != b->type) {
    // This tests for in-place floats. A float behind a pointer does not select the float
    // comparison and is compared as an integer.
    if (a->type == ADT_FLOAT || b->type == ADT_FLOAT)
      return compare(AnyData_CastTo_Float(a), AnyData_CastTo_Float(b), op);
    if (op == Cmp::LessEqual || op == Cmp::GreaterEqual)
      return compare(ANYDATA_castToInt64(a), ANYDATA_castToInt64(b), op);
    return compare(AnyData_CastTo_INT32(a), AnyData_CastTo_INT32(b), op);
  }
  const uint32_t x = slot32(a);
  const uint32_t y = slot32(b);
  switch (a->type) {
    case ADT_FLOAT: return compare(std::bit_cast<float>(x), std::bit_cast<float>(y), op);
    // Both sides carry the same scale here, so raw fixed numbers order correctly without division,
    // and differences below one whole unit still count.
    case ADT_INT32:
    case ADT_FIXED3:
    case ADT_FIXED6: return compare(static_cast<int32_t>(x), static_cast<int32_t>(y), op);
    case ADT_UINT32:
    case ADT_BOOLEAN: return compare(x, y, op);
    case ADT_INT16: return compare(static_cast<int16_t>(x & 0xFFFFu), static_cast<int16_t>(y & 0xFFFFu), op);
    case ADT_UINT16: return compare(x & 0xFFFFu, y & 0xFFFFu, op);
    case ADT_COMPLEX: return compare(magnitude_of(x), magnitude_of(y), op);
    // Reached for equal tags without a case above, pointer tags among them. The answer is then 0
    // for every operator, including the inclusive ones.
    default: return 0;
  }
}

// Follows the same scheme as compare_any, but on magnitudes. Unsigned and complex values need no
// sign step, as neither can be negative at the point of comparison.
int compare_abs(const AnyData* a, const AnyData* b, Cmp op) {
  if (a->type != b->type) {
    if (a->type == ADT_FLOAT || b->type == ADT_FLOAT)
      return compare(std::fabs(AnyData_CastTo_Float(a)), std::fabs(AnyData_CastTo_Float(b)), op);
    // Widening to 64 bits comes before the negation, because -2147483648 has no positive
    // counterpart in 32 bits; here it becomes 2147483648.
    const int64_t x = AnyData_CastTo_INT32(a);
    const int64_t y = AnyData_CastTo_INT32(b);
    return compare(x < 0 ? -x : x, y < 0 ? -y : y, op);
  }
  const uint32_t x = slot32(a);
  const uint32_t y = slot32(b);
  switch (a->type) {
    case ADT_FLOAT: return compare(std::fabs(std::bit_cast<float>(x)), std::fabs(std::bit_cast<float>(y)), op);
    case ADT_INT32:
    case ADT_FIXED3:
    case ADT_FIXED6: {
      const int64_t sx = static_cast<int32_t>(x);
      const int64_t sy = static_cast<int32_t>(y);
      return compare(sx < 0 ? -sx : sx, sy < 0 ? -sy : sy, op);
    }
    case ADT_INT16: {
      // 32 bits are enough for a 16-bit magnitude: -32768 becomes 32768 without overflow.
      const int32_t sx = static_cast<int16_t>(x & 0xFFFFu);
      const int32_t sy = static_cast<int16_t>(y & 0xFFFFu);
      return compare(sx < 0 ? -sx : sx, sy < 0 ? -sy : sy, op);
    }
    case ADT_UINT32:
    case ADT_BOOLEAN: return compare(x, y, op);
    case ADT_UINT16: return compare(x & 0xFFFFu, y & 0xFFFFu, op);
    case ADT_COMPLEX: return compare(magnitude_of(x), magnitude_of(y), op);
    default: return 0;
  }
}

}  // namespace

// ---- setters -----------------------------------------------------------

void AnyData_Set_Type(AnyData* a, uint8_t tag) { a->type = tag; }

// The code sits in place. No cast reads this tag, so converting such a value to a number gives 0;
// AnyData_Copy_SimpleToPoint can turn it into an extended exception.
void AnyData_Set_Exception(AnyData* a, int32_t code) {
  a->type = ADT_EXCEPTION;
  put_slot32(a, static_cast<uint32_t>(code));
}

void AnyData_Set_Float(AnyData* a, float value) {
  a->type = ADT_FLOAT;
  put_slot32(a, std::bit_cast<uint32_t>(value));
}

void AnyData_Set_INT32(AnyData* a, int32_t value) {
  a->type = ADT_INT32;
  put_slot32(a, static_cast<uint32_t>(value));
}

void AnyData_Set_UINT32(AnyData* a, uint32_t value) {
  a->type = ADT_UINT32;
  put_slot32(a, value);
}

// The detour through uint16_t keeps the bits above the value clear: -2 is stored as 0x0000FFFE
// rather than 0xFFFFFFFE.
void AnyData_Set_INT16(AnyData* a, int16_t value) {
  a->type = ADT_INT16;
  put_slot32(a, static_cast<uint16_t>(value));
}

void AnyData_Set_UINT16(AnyData* a, uint16_t value) {
  a->type = ADT_UINT16;
  put_slot32(a, value);
}

void AnyData_Set_INT8(AnyData* a, int8_t value) {
  a->type = ADT_INT8;
  put_slot32(a, static_cast<uint8_t>(value));
}

void AnyData_Set_UINT8(AnyData* a, uint8_t value) {
  a->type = ADT_UINT8;
  put_slot32(a, value);
}

void AnyData_Set_Complx(AnyData* a, uint32_t word) {
  a->type = ADT_COMPLEX;
  put_slot32(a, word);
}

void AnyData_Set_Delta(AnyData* a, uint16_t count) {
  a->type = ADT_DELTA;
  put_slot32(a, count);
}

void AnyData_Set_Boolean(AnyData* a, uint32_t value) {
  a->type = ADT_BOOLEAN;
  put_slot32(a, value);
}

void AnyData_Set_Fixed3(AnyData* a, int32_t thousandths) {
  a->type = ADT_FIXED3;
  put_slot32(a, static_cast<uint32_t>(thousandths));
}

void AnyData_Set_Fixed6(AnyData* a, int32_t millionths) {
  a->type = ADT_FIXED6;
  put_slot32(a, static_cast<uint32_t>(millionths));
}

// Attaches a buffer without touching its contents. This is the usual first step before a pointer
// or array setter, which changes the tag and fills the buffer but keeps the address.
void AnyData_Set_VoidPtr(AnyData* a, void* buffer) {
  a->type = ADT_VOID_PTR;
  put_slot_ptr(a, buffer);
}

// This and the following setters replace the value behind the slot, not the address in it. The
// slot must hold null or the address of a writable buffer wide enough for the type; an in-place
// value left there would be used as an address.
void AnyData_Set_Float_Point(AnyData* a, float value) { write_through(a, ADT_FLOAT_PTR, value); }
void AnyData_Set_Double_Point(AnyData* a, double value) { write_through(a, ADT_DOUBLE_PTR, value); }
void AnyData_Set_INT32_POINT(AnyData* a, int32_t value) { write_through(a, ADT_INT32_PTR, value); }
void AnyData_Set_UINT32_POINT(AnyData* a, uint32_t value) { write_through(a, ADT_UINT32_PTR, value); }
void AnyData_Set_INT16_POINT(AnyData* a, int16_t value) { write_through(a, ADT_INT16_PTR, value); }
void AnyData_Set_UINT16_POINT(AnyData* a, uint16_t value) { write_through(a, ADT_UINT16_PTR, value); }
void AnyData_Set_INT8_POINT(AnyData* a, int8_t value) { write_through(a, ADT_INT8_PTR, value); }
void AnyData_Set_UINT8_POINT(AnyData* a, uint8_t value) { write_through(a, ADT_UINT8_PTR, value); }
void AnyData_Set_Complex_Point(AnyData* a, uint32_t word) { write_through(a, ADT_COMPLEX_PTR, word); }
void AnyData_Set_Boolean_Point(AnyData* a, uint32_t value) { write_through(a, ADT_BOOLEAN_PTR, value); }
void AnyData_Set_Fixed3_Point(AnyData* a, int32_t thousandths) { write_through(a, ADT_FIXED3_PTR, thousandths); }
void AnyData_Set_Fixed6_Point(AnyData* a, int32_t millionths) { write_through(a, ADT_FIXED6_PTR, millionths); }
// One level deeper than its neighbours: the buffer itself receives an address, so it needs room
// for a pointer. AnyData_CastTo_VoidPtr follows both steps back.
void AnyData_Set_VoidPointer_Point(AnyData* a, void* pointer) { write_through(a, ADT_PTR_PTR, pointer); }

// Writes two 32-bit words, seconds at byte 0 and microseconds at byte 4, so the buffer needs eight
// bytes. With a null slot ts is not read.
void AnyData_Set_Timestamp_Point(AnyData* a, const TimeStamp* ts) {
  a->type = ADT_TIMESTAMP_PTR;
  if (unsigned char* p = slot_ptr(a)) {
    store<uint32_t>(p, ts->seconds, 0);
    store<uint32_t>(p, ts->microseconds, 1);
  }
}

// Writes the first word alone; microseconds already in the buffer stay as they were.
void AnyData_Set_Timestamp_Point_Seconds(AnyData* a, uint32_t seconds) { write_through(a, ADT_TIMESTAMP_PTR, seconds); }

void AnyData_Set_Handle_POINT(AnyData* a, uint16_t handle) { write_through(a, ADT_HANDLE_PTR, handle); }
void AnyData_Set_Security_POINT(AnyData* a, uint16_t level) { write_through(a, ADT_SECURITY_PTR, level); }
void AnyData_Set_UpdateRate_POINT(AnyData* a, uint16_t rate) { write_through(a, ADT_UPDATE_RATE_PTR, rate); }

// Copies n elements as they come and adds no count. If the array is later read by
// AnyData_CastArrayElement_Float, src[0] must already be the count and n must include it. With n =
// 0 src is not touched and may be null.
void AnyData_Set_INT32_ARRAY(AnyData* a, const int32_t* src, uint32_t n) {
  a->type = ADT_INT32_ARRAY;
  if (unsigned char* p = slot_ptr(a); p && n) std::memcpy(p, src, std::size_t{n} * sizeof *src);
}

void AnyData_Set_UINT32_ARRAY(AnyData* a, const uint32_t* src, uint32_t n) {
  a->type = ADT_UINT32_ARRAY;
  if (unsigned char* p = slot_ptr(a); p && n) std::memcpy(p, src, std::size_t{n} * sizeof *src);
}

// The tag is left alone, unlike in the two setters above, so the caller sets it separately if the
// value is to be read as an array.
void AnyData_Set_UINT16_ARRAY(AnyData* a, const uint16_t* src, uint32_t n) {
  if (unsigned char* p = slot_ptr(a); p && n) std::memcpy(p, src, std::size_t{n} * sizeof *src);
}

// Each byte is converted by value, not copied: a byte of 200 becomes 200.0 in a four-byte element.
// The buffer therefore needs 4 x n bytes, and the tag is not changed.
void AnyData_Set_FARRAY(AnyData* a, const uint8_t* bytes, uint32_t n) {
  unsigned char* p = slot_ptr(a);
  if (!p) return;
  for (uint32_t i = 0; i < n; ++i) store<float>(p, static_cast<float>(bytes[i]), i);
}

void AnyData_Set_UINT8_ARRAY(AnyData* a, const uint8_t* text, uint32_t n) {
  a->type = ADT_UINT8_ARRAY;
  if (unsigned char* p = slot_ptr(a); p && n) std::memcpy(p, text, n);
}

// Swaps the address and nothing else; the tag and the contents of both buffers stay as they are.
void AnyData_Set_UINT16_ARRAY_Pointer(AnyData* a, uint16_t* p) { put_slot_ptr(a, p); }

// The index is used as given and the tag is neither checked nor set. The caller keeps i within the
// buffer.
void AnyData_Set_UINT16_ARRAY_Element(AnyData* a, uint16_t value, uint32_t i) {
  if (unsigned char* p = slot_ptr(a)) store<uint16_t>(p, value, i);
}

void AnyData_Set_UINT32_ARRAY_Element(AnyData* a, uint32_t value, uint32_t i) {
  if (unsigned char* p = slot_ptr(a)) store<uint32_t>(p, value, i);
}

// Chooses where the record lives from the tag that the value has on entry. A pointer tag with a
// non-null slot means the caller's buffer, which must hold a whole ExtException; otherwise the
// ring supplies the record and its address goes into the slot.
void AnyData_Set_ExtExcept(AnyData* a, uint16_t code, int32_t value, const char* text) {
  // The record keeps the address of the text, not its characters, so the text must outlive every
  // use of the record.
  const ExtException rec{code, value, text};
  unsigned char* p = AnyData_IsPointerTag(a->type) ? slot_ptr(a) : nullptr;
  if (p) {
    std::memcpy(p, &rec, sizeof rec);
  } else {
    // Also taken for a pointer tag whose slot is null. The storage belongs to the current thread
    // and ends with it, so the value must not be used after that thread has finished.
    ExtException& slot = ext_ring[ext_next];
    ext_next = (ext_next + 1) % kExtRingSize;
    slot = rec;
    put_slot_ptr(a, &slot);
  }
  // The tag is written last because the choice of storage above depends on the old one.
  a->type = ADT_EXT_EXCEPTION;
}

// Packs a 16-bit word at byte 0, single bytes at 2 and 3, and n 32-bit entries from byte 4. The
// buffer must hold 4 + 4 x n bytes; n itself is not stored.
void AnyData_Set_CalendarData(AnyData* a, uint16_t w, uint8_t b1, uint8_t b2, uint32_t n, const uint32_t* days) {
  a->type = ADT_CALENDAR_DATA;
  unsigned char* p = slot_ptr(a);
  if (!p) return;
  store<uint16_t>(p, w);
  p[2] = b1;
  p[3] = b2;
  if (n) std::memcpy(p + 4, days, std::size_t{n} * sizeof *days);
}

// Fills three areas at fixed places: 16-bit indexes from byte 0, 32-bit actions from byte 60 x 4 =
// 240, and the action count at byte 1920 x 2 = 3840. The areas stay apart while n_index is at most
// 120 and n_act at most 900. The buffer must reach byte 3842.
void AnyData_Set_Profile(AnyData* a, uint32_t n_index, const uint16_t* index, uint32_t n_act, const uint32_t* act) {
  constexpr std::size_t kActionsAt = 60 * sizeof(uint32_t);        // 32-bit element 60
  constexpr std::size_t kActionCountAt = 1920 * sizeof(uint16_t);  // 16-bit element 1920
  a->type = ADT_PROFILE;
  unsigned char* p = slot_ptr(a);
  if (!p) return;
  if (n_index) std::memcpy(p, index, std::size_t{n_index} * sizeof *index);
  if (n_act) std::memcpy(p + kActionsAt, act, std::size_t{n_act} * sizeof *act);
  // The count goes in even when it is 0, so a reader does not pick up an earlier one. The number
  // of indexes is not recorded.
  store<uint16_t>(p + kActionCountAt, static_cast<uint16_t>(n_act));
}

// Narrow tags take the low bits and ignore the rest: 0x1FFFE with ADT_INT16 gives -2. A tag
// without a case leaves both the old tag and the old slot in place.
void AnyData_Set_Simple_Type_and_Value(AnyData* a, uint8_t tag, uint32_t bits) {
  switch (tag) {
    case ADT_FLOAT: AnyData_Set_Float(a, std::bit_cast<float>(bits)); break;
    case ADT_INT32: AnyData_Set_INT32(a, static_cast<int32_t>(bits)); break;
    case ADT_UINT32: AnyData_Set_UINT32(a, bits); break;
    case ADT_INT16: AnyData_Set_INT16(a, static_cast<int16_t>(bits & 0xFFFFu)); break;
    case ADT_UINT16: AnyData_Set_UINT16(a, static_cast<uint16_t>(bits)); break;
    case ADT_INT8: AnyData_Set_INT8(a, static_cast<int8_t>(bits & 0xFFu)); break;
    case ADT_UINT8: AnyData_Set_UINT8(a, static_cast<uint8_t>(bits)); break;
    case ADT_COMPLEX: AnyData_Set_Complx(a, bits); break;
    case ADT_DELTA: AnyData_Set_Delta(a, static_cast<uint16_t>(bits)); break;
    case ADT_BOOLEAN: AnyData_Set_Boolean(a, bits); break;
    case ADT_FIXED3: AnyData_Set_Fixed3(a, static_cast<int32_t>(bits)); break;
    case ADT_FIXED6: AnyData_Set_Fixed6(a, static_cast<int32_t>(bits)); break;
    default: break;
  }
}

// ---- readers and casts -------------------------------------------------

void* AnyData_CastTo_VoidPtr(const AnyData* a) {
  // Only ADT_PTR_PTR is followed one step further. For other tags the slot is returned as an
  // address without a check that it holds one.
  if (a->type == ADT_PTR_PTR) return read_through<void*>(a);
  return slot_ptr(a);
}

// Counts from the first element of the buffer, so for an array that starts with its count, i = 0
// returns the count. A null slot gives 0, which looks the same as a stored 0.
uint32_t AnyData_Get_UINT32_ARRAY_Element(const AnyData* a, uint32_t i) {
  const unsigned char* p = slot_ptr(a);
  return p ? load<uint32_t>(p, i) : 0;
}

uint16_t AnyData_Get_UINT16_ARRAY_Element(const AnyData* a, uint32_t i) {
  const unsigned char* p = slot_ptr(a);
  return p ? load<uint16_t>(p, i) : 0;
}

const char* AnyData_Get_StrPtr_ARRAY_Element(const AnyData* a, uint32_t i) {
  const unsigned char* p = slot_ptr(a);
  return p ? load<const char*>(p, i) : nullptr;
}

uint32_t AnyData_Get_ComplxMagnitude(const AnyData* a) {
  switch (a->type) {
    case ADT_COMPLEX: return magnitude_of(slot32(a));
    case ADT_COMPLEX_PTR: return magnitude_of(read_through<uint32_t>(a));
    default: return 0;
  }
}

double AnyData_CastTo_Double(const AnyData* a) { return source_double(read_source(a)); }

// The double in between is exact for 32-bit integers, so they are rounded once, in the last step:
// 16777217 becomes 16777216.0.
float AnyData_CastTo_Float(const AnyData* a) { return static_cast<float>(source_double(read_source(a))); }

// Integers keep their low 32 bits, so a UINT32 of 4294967295 comes out as -1, while
// ANYDATA_castToInt64 returns it unchanged. Fixed values drop the fraction toward zero.
int32_t AnyData_CastTo_INT32(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    case Kind::Int: return static_cast<int32_t>(static_cast<uint32_t>(s.i));
    case Kind::Real: return Util_saturate<int32_t>(s.r);
    case Kind::Fix3: return static_cast<int32_t>(s.i / 1000);
    case Kind::Fix6: return static_cast<int32_t>(s.i / 1000000);
    case Kind::Zero: break;
  }
  return 0;
}

int64_t ANYDATA_castToInt64(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    case Kind::Int: return s.i;
    case Kind::Real: return Util_saturate<int64_t>(s.r);
    case Kind::Fix3: return s.i / 1000;
    case Kind::Fix6: return s.i / 1000000;
    case Kind::Zero: break;
  }
  return 0;
}

uint32_t AnyData_CastTo_UINT32(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    case Kind::Int: return static_cast<uint32_t>(s.i);
    // Passing through 64 bits lets values above the signed 32-bit range survive, such as
    // 3000000000.0; the final cast then keeps the low 32 bits.
    case Kind::Real: return static_cast<uint32_t>(Util_saturate<int64_t>(s.r));
    case Kind::Fix3: return static_cast<uint32_t>(s.i) / 1000u;
    case Kind::Fix6: return static_cast<uint32_t>(s.i) / 1000000u;
    case Kind::Zero: break;
  }
  return 0;
}

int32_t AnyData_CastTo_Fixed3(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    // Integers wrap instead of going through Util_saturate: 5000000 x 1000 = 5000000000, less
    // 2^32, gives 705032704.
    case Kind::Int: return wrap_mul(s.i, 1000u);
    case Kind::Real: {
      const long double x = static_cast<long double>(s.r) * 1000.0L;
      // For a stored value of 0.0625 the product is 62.5. Read through a pointer it goes to
      // Util_saturate as it is; an in-place float is first rounded to 63.
      if (!s.float_in_place) return Util_saturate<int32_t>(x);
      // To nearest, halves away from zero (upward for positive values).
      return Util_saturate<int32_t>(std::roundl(x));
    }
    case Kind::Fix3: return static_cast<int32_t>(s.i);
    case Kind::Fix6: return static_cast<int32_t>(s.i / 1000);
    case Kind::Zero: break;
  }
  return 0;
}

int32_t AnyData_CastTo_Fixed6(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    // Millionths in 32 bits reach just past 2147, so whole numbers above that wrap: 2148 gives
    // 2148000000 - 2^32 = -2146967296.
    case Kind::Int: return wrap_mul(s.i, 1000000u);
    case Kind::Real: return Util_saturate<int32_t>(static_cast<long double>(s.r) * 1000000.0L);
    case Kind::Fix3: return wrap_mul(s.i, 1000u);
    case Kind::Fix6: return static_cast<int32_t>(s.i);
    case Kind::Zero: break;
  }
  return 0;
}

// Takes the low 16 bits of the whole part and reads them as signed, so an INT32 of 40000 gives
// 40000 - 65536 = -25536.
int16_t AnyData_CastTo_INT16(const AnyData* a) {
  return static_cast<int16_t>(static_cast<uint16_t>(narrow_base(read_source(a))));
}

uint16_t AnyData_CastTo_UINT16(const AnyData* a) { return static_cast<uint16_t>(narrow_base(read_source(a))); }

int8_t AnyData_CastTo_INT8(const AnyData* a) {
  return static_cast<int8_t>(static_cast<uint8_t>(narrow_base(read_source(a))));
}

uint8_t AnyData_CastTo_UINT8(const AnyData* a) { return static_cast<uint8_t>(narrow_base(read_source(a))); }

// Complex tags keep both signed parts. Other tags supply the real part, cut to 16 bits by
// AnyData_CastTo_INT16, with an imaginary part of 0.
AnyComplex AnyData_CastTo_Complex(const AnyData* a) {
  switch (a->type) {
    case ADT_COMPLEX: return split_complex(slot32(a));
    case ADT_COMPLEX_PTR: return split_complex(read_through<uint32_t>(a));
    default: return AnyComplex{AnyData_CastTo_INT16(a), 0};
  }
}

// Tests the value before any loss of fraction, so a float of 0.25 counts as 1 although its integer
// cast would not show it. The result is 0 or 1 even for an ADT_BOOLEAN that stores another nonzero
// number.
uint32_t AnyData_CastTo_Boolean(const AnyData* a) {
  switch (a->type) {
    case ADT_FLOAT: return std::bit_cast<float>(slot32(a)) != 0.0f;  // NaN counts as 1
    case ADT_FLOAT_PTR: return read_through<float>(a) != 0.0f;
    case ADT_DOUBLE_PTR: return read_through<double>(a) != 0.0;
    case ADT_COMPLEX: return slot32(a) != 0;  // either part not zero
    case ADT_COMPLEX_PTR: return read_through<uint32_t>(a) != 0;
    default: break;
  }
  const Source s = read_source(a);
  switch (s.kind) {
    case Kind::Int:
    case Kind::Fix3:
    // The raw scaled number is tested, so a single thousandth is already true.
    case Kind::Fix6: return s.i != 0;
    // Real cannot arrive here: the three tags that produce it have returned in the switch above.
    case Kind::Real:
    case Kind::Zero: break;
  }
  return 0;
}

int32_t AnyData_RoundTo_INT32(const AnyData* a) {
  const Source s = read_source(a);
  switch (s.kind) {
    // Moves the value half a unit away from zero before the conversion: 2.5 becomes 3.0 and -2.5
    // becomes -3.0.
    case Kind::Real: return Util_saturate<int32_t>(s.r > 0 ? s.r + 0.5 : s.r - 0.5);
    // Adds half a unit in the direction of the sign, then lets the division truncate: 1500 gives
    // 2000 / 1000 = 2 and -1500 gives -2. Zero takes the minus branch, and -500 / 1000 is still 0.
    // The sum is 64-bit, so it cannot overflow.
    case Kind::Fix3: return static_cast<int32_t>((s.i >= 1 ? s.i + 500 : s.i - 500) / 1000);
    case Kind::Fix6: return static_cast<int32_t>((s.i >= 1 ? s.i + 500000 : s.i - 500000) / 1000000);
    case Kind::Int:
    case Kind::Zero: break;
  }
  return AnyData_CastTo_INT32(a);
}

// Elements are numbered from 1 because the count takes place 0. With a count of 3, i = 3 reads the
// last element, i = 4 gives 0, and i = 0 returns the count itself. A null slot or a tag without a
// case also gives 0.
float AnyData_CastArrayElement_Float(const AnyData* a, uint32_t i) {
  const unsigned char* p = slot_ptr(a);
  if (!p) return 0.0f;
  // Element 0 holds the count, in the array's own element type.
  auto element = [&](auto tag_type) -> float {
    using T = decltype(tag_type);
    const T count = load<T>(p, 0);
    // Comparing in long double avoids mixing signed and unsigned integers: a count of -1 stays
    // below every index instead of turning into a huge limit.
    if (static_cast<long double>(i) > static_cast<long double>(count)) return 0.0f;
    return static_cast<float>(load<T>(p, i));
  };
  switch (a->type) {
    case ADT_FLOAT_ARRAY: return element(float{});
    case ADT_INT32_ARRAY: return element(int32_t{});
    case ADT_UINT32_ARRAY:
    case ADT_BOOLEAN_ARRAY: return element(uint32_t{});
    case ADT_INT16_ARRAY: return element(int16_t{});
    case ADT_UINT16_ARRAY: return element(uint16_t{});
    case ADT_INT8_ARRAY: return element(int8_t{});
    case ADT_UINT8_ARRAY: return element(uint8_t{});
    default: return 0.0f;
  }
}

// ---- comparisons -----------------------------------------------------------

int AnyData_Less(const AnyData* a, const AnyData* b) { return compare_any(a, b, Cmp::Less); }
// Kept as an operator of its own, not as the negation of AnyData_Greater: for NaN, or for equal
// tags that compare_any does not handle, both answer 0.
int AnyData_LessEqual(const AnyData* a, const AnyData* b) { return compare_any(a, b, Cmp::LessEqual); }
int AnyData_Greater(const AnyData* a, const AnyData* b) { return compare_any(a, b, Cmp::Greater); }
int AnyData_GreaterEqual(const AnyData* a, const AnyData* b) { return compare_any(a, b, Cmp::GreaterEqual); }
int AnyData_LessAbs(const AnyData* a, const AnyData* b) { return compare_abs(a, b, Cmp::Less); }
int AnyData_GreaterAbs(const AnyData* a, const AnyData* b) { return compare_abs(a, b, Cmp::Greater); }

// ---- copies and conversion -----------------------------------------------

void AnyData_Copy(const AnyData* src, AnyData* dst) {
  // A shallow copy. For pointer tags both values then refer to the same buffer, and a write
  // through one is seen by the other.
  dst->type = src->type;
  dst->v = src->v;
}

// Stores an in-place value in the buffer that dst already points to and gives dst the matching
// pointer tag. ADT_DELTA becomes a plain 16-bit pointer value. With a null slot in dst the tag
// alone changes; a source tag without a case changes nothing.
void AnyData_Copy_SimpleToPoint(const AnyData* src, AnyData* dst) {
  const uint32_t w = slot32(src);
  switch (src->type) {
    case ADT_FLOAT: AnyData_Set_Float_Point(dst, std::bit_cast<float>(w)); break;
    case ADT_INT32: AnyData_Set_INT32_POINT(dst, static_cast<int32_t>(w)); break;
    case ADT_UINT32: AnyData_Set_UINT32_POINT(dst, w); break;
    case ADT_INT16: AnyData_Set_INT16_POINT(dst, static_cast<int16_t>(w & 0xFFFFu)); break;
    case ADT_UINT16:
    case ADT_DELTA: AnyData_Set_UINT16_POINT(dst, static_cast<uint16_t>(w)); break;
    case ADT_INT8: AnyData_Set_INT8_POINT(dst, static_cast<int8_t>(w & 0xFFu)); break;
    case ADT_UINT8: AnyData_Set_UINT8_POINT(dst, static_cast<uint8_t>(w)); break;
    case ADT_COMPLEX: AnyData_Set_Complex_Point(dst, w); break;
    case ADT_BOOLEAN: AnyData_Set_Boolean_Point(dst, w); break;
    case ADT_FIXED3: AnyData_Set_Fixed3_Point(dst, static_cast<int32_t>(w)); break;
    case ADT_FIXED6: AnyData_Set_Fixed6_Point(dst, static_cast<int32_t>(w)); break;
    // The code is cut to 16 bits. Here dst may still carry an in-place tag, in which case
    // AnyData_Set_ExtExcept points it at a ring record.
    case ADT_EXCEPTION: AnyData_Set_ExtExcept(dst, static_cast<uint16_t>(w), 0, ""); break;
    default: break;
  }
}

// The reverse direction: dst receives the value and lets go of any address it held. Since the
// value is read before the setter runs, src and dst may be the same object. A null source pointer
// gives 0 with the in-place tag.
void AnyData_Copy_PointToSimple(const AnyData* src, AnyData* dst) {
  switch (src->type) {
    case ADT_FLOAT_PTR: AnyData_Set_Float(dst, read_through<float>(src)); break;
    case ADT_INT32_PTR: AnyData_Set_INT32(dst, read_through<int32_t>(src)); break;
    case ADT_UINT32_PTR: AnyData_Set_UINT32(dst, read_through<uint32_t>(src)); break;
    case ADT_INT16_PTR: AnyData_Set_INT16(dst, read_through<int16_t>(src)); break;
    case ADT_UINT16_PTR: AnyData_Set_UINT16(dst, read_through<uint16_t>(src)); break;
    case ADT_INT8_PTR: AnyData_Set_INT8(dst, read_through<int8_t>(src)); break;
    case ADT_UINT8_PTR: AnyData_Set_UINT8(dst, read_through<uint8_t>(src)); break;
    case ADT_COMPLEX_PTR: AnyData_Set_Complx(dst, read_through<uint32_t>(src)); break;
    case ADT_BOOLEAN_PTR: AnyData_Set_Boolean(dst, read_through<uint32_t>(src)); break;
    case ADT_FIXED3_PTR: AnyData_Set_Fixed3(dst, read_through<int32_t>(src)); break;
    case ADT_FIXED6_PTR: AnyData_Set_Fixed6(dst, read_through<int32_t>(src)); break;
    default: break;
  }
}

// The tag of the array decides the conversion, not that of src. The count in element 0 is not
// updated, and i = 0 would replace it. Array tags without a case are left unchanged.
void AnyData_Copy_ToArray(const AnyData* src, AnyData* array, uint32_t i) {
  unsigned char* p = slot_ptr(array);
  if (!p) return;
  switch (array->type) {
    case ADT_FLOAT_ARRAY: store<float>(p, AnyData_CastTo_Float(src), i); break;
    case ADT_INT32_ARRAY: store<int32_t>(p, AnyData_CastTo_INT32(src), i); break;
    case ADT_UINT32_ARRAY: store<uint32_t>(p, AnyData_CastTo_UINT32(src), i); break;
    case ADT_INT16_ARRAY: store<int16_t>(p, AnyData_CastTo_INT16(src), i); break;
    case ADT_UINT16_ARRAY: store<uint16_t>(p, AnyData_CastTo_UINT16(src), i); break;
    case ADT_BOOLEAN_ARRAY: store<uint32_t>(p, AnyData_CastTo_Boolean(src), i); break;
    default: break;
  }
}

// Writes the slot of dst and leaves its tag alone, so dst must carry the tag of src for the result
// to be read correctly. The slot of src is read first, which allows src and dst to be the same.
void AnyData_Absolute(const AnyData* src, AnyData* dst) {
  const uint32_t w = slot32(src);
  switch (src->type) {
    // Clearing the top bit removes the sign of the float without touching its magnitude, so -0.0
    // becomes 0.0 too.
    case ADT_FLOAT: put_slot32(dst, w & 0x7FFFFFFFu); break;
    case ADT_INT32:
    case ADT_FIXED3:
    case ADT_FIXED6:
      // 32-bit absolute value; the most negative value stays as it is.
      put_slot32(dst, static_cast<int32_t>(w) < 0 ? 0u - w : w);
      break;
    case ADT_UINT32:
    case ADT_BOOLEAN: put_slot32(dst, w); break;
    case ADT_INT16: {
      const uint16_t h = static_cast<uint16_t>(w);
      // The negation is cut back to 16 bits before it is stored: 0xFFFE becomes 2, and 0x8000
      // stays 0x8000.
      put_slot32(dst, static_cast<int16_t>(h) < 0 ? static_cast<uint16_t>(0u - h) : h);
      break;
    }
    case ADT_UINT16: put_slot32(dst, w & 0xFFFFu); break;
    case ADT_COMPLEX: {
      const AnyComplex c = split_complex(w);
      // Works on each part separately, so this is not the magnitude used by the comparisons: (-3,
      // 4) becomes (3, 4). A part of -32768 stays as it is.
      auto abs16 = [](int16_t x) { return static_cast<int16_t>(x < 0 ? -x : x); };
      put_slot32(dst, join_complex(AnyComplex{abs16(c.re), abs16(c.im)}));
      break;
    }
    default: break;
  }
}

// Converts in place: the cast finishes reading the old tag and slot before the setter overwrites
// them. A pointer value loses its address here, so whoever owns the buffer must keep it elsewhere.
// A tag without a case leaves the value unchanged.
void AnyData_ConvertTo(AnyData* a, uint8_t tag) {
  switch (tag) {
    case ADT_FLOAT: AnyData_Set_Float(a, AnyData_CastTo_Float(a)); break;
    case ADT_INT32: AnyData_Set_INT32(a, AnyData_CastTo_INT32(a)); break;
    case ADT_UINT32: AnyData_Set_UINT32(a, AnyData_CastTo_UINT32(a)); break;
    case ADT_INT16: AnyData_Set_INT16(a, AnyData_CastTo_INT16(a)); break;
    case ADT_UINT16: AnyData_Set_UINT16(a, AnyData_CastTo_UINT16(a)); break;
    case ADT_INT8: AnyData_Set_INT8(a, AnyData_CastTo_INT8(a)); break;
    case ADT_UINT8: AnyData_Set_UINT8(a, AnyData_CastTo_UINT8(a)); break;
    case ADT_COMPLEX: AnyData_Set_Complx(a, join_complex(AnyData_CastTo_Complex(a))); break;
    case ADT_BOOLEAN: AnyData_Set_Boolean(a, AnyData_CastTo_Boolean(a)); break;
    case ADT_FIXED3: AnyData_Set_Fixed3(a, AnyData_CastTo_Fixed3(a)); break;
    case ADT_FIXED6: AnyData_Set_Fixed6(a, AnyData_CastTo_Fixed6(a)); break;
    default: break;
  }
}

// Fixed values map to float arrays, so their raw numbers must be converted on the way in, as
// AnyData_Copy_ToArray does. ADT_EXCEPTION serves as the answer for a tag without an array form.
uint8_t AnyData_Get_ArrayTypeEquiv(const AnyData* a) {
  switch (a->type) {
    case ADT_FLOAT:
    case ADT_FLOAT_PTR:
    case ADT_FIXED3:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6:
    case ADT_FIXED6_PTR: return ADT_FLOAT_ARRAY;
    case ADT_INT32:
    case ADT_INT32_PTR: return ADT_INT32_ARRAY;
    case ADT_UINT32:
    case ADT_UINT32_PTR: return ADT_UINT32_ARRAY;
    case ADT_INT16:
    case ADT_INT16_PTR: return ADT_INT16_ARRAY;
    case ADT_UINT16:
    case ADT_UINT16_PTR: return ADT_UINT16_ARRAY;
    case ADT_INT8:
    case ADT_INT8_PTR: return ADT_INT8_ARRAY;
    case ADT_UINT8:
    case ADT_UINT8_PTR: return ADT_UINT8_ARRAY;
    case ADT_COMPLEX:
    case ADT_COMPLEX_PTR: return ADT_COMPLEX_ARRAY;
    case ADT_BOOLEAN:
    case ADT_BOOLEAN_PTR: return ADT_BOOLEAN_ARRAY;
    default: return ADT_EXCEPTION;
  }
}

// ---- checks and text -------------------------------------------------------

int AnyData_CheckNumeric(const AnyData* a) {
  const uint8_t t = a->type;
  // The ranges rest on the numeric order of the tags. A tag inserted between the end points would
  // count as numeric without any change here.
  return (t >= ADT_FLOAT && t <= ADT_COMPLEX) || t == ADT_BOOLEAN || (t >= ADT_FLOAT_PTR && t <= ADT_BOOLEAN_ARRAY) ||
         t == ADT_FIXED3 || t == ADT_FIXED3_PTR || t == ADT_FIXED6 || t == ADT_FIXED6_PTR || t == ADT_DOUBLE_PTR;
}

int AnyData_CheckSimpleNumeric(const AnyData* a) { return AnyData_IsSimpleNumericTag(a->type) ? 1 : 0; }

int AnyData_CheckPointNumeric(const AnyData* a) {
  const uint8_t t = a->type;
  return (t >= ADT_FLOAT_PTR && t <= ADT_BOOLEAN_PTR) || t == ADT_HANDLE_PTR || t == ADT_FIXED3_PTR ||
         t == ADT_FIXED6_PTR || t == ADT_DOUBLE_PTR;
}

// The buffer must hold ANYDATA_PRINT_BUFFER characters, or the whole text with its terminator if
// that is longer. A return of 0 leaves an empty string.
int AnyData_PrintToString(const AnyData* a, char* buffer) {
  buffer[0] = '\0';
  switch (a->type) {
    case ADT_FLOAT:
    case ADT_FLOAT_PTR:
    case ADT_FIXED3:
    case ADT_FIXED3_PTR:
    case ADT_FIXED6:
    case ADT_FIXED6_PTR:
    case ADT_DOUBLE_PTR:
      // Scaled values print as real numbers, so 1500 thousandths gives 1.50. Doubles pass through
      // float first and carry its precision.
      std::snprintf(buffer, ANYDATA_PRINT_BUFFER, "%.2f", static_cast<double>(AnyData_CastTo_Float(a)));
      return 1;
    case ADT_INT32:
    case ADT_INT16:
    case ADT_INT8:
    case ADT_INT32_PTR:
    case ADT_INT16_PTR:
    case ADT_INT8_PTR: std::snprintf(buffer, ANYDATA_PRINT_BUFFER, "%" PRId32, AnyData_CastTo_INT32(a)); return 1;
    case ADT_UINT32:
    case ADT_UINT16:
    case ADT_UINT8:
    case ADT_UINT32_PTR:
    case ADT_UINT16_PTR:
    case ADT_UINT8_PTR: std::snprintf(buffer, ANYDATA_PRINT_BUFFER, "%" PRIu32, AnyData_CastTo_UINT32(a)); return 1;
    case ADT_BOOLEAN:
    // The comparison with 1 is enough because AnyData_CastTo_Boolean turns any nonzero value into
    // 1.
    case ADT_BOOLEAN_PTR: std::strcpy(buffer, AnyData_CastTo_Boolean(a) == 1 ? "TRUE" : "FALSE"); return 1;
    case ADT_INT8_ARRAY:
    case ADT_UINT8_ARRAY: {
      // The array is taken as text that starts at its first byte, without a leading count, and it
      // must end with a zero byte.
      const char* text = reinterpret_cast<const char*>(slot_ptr(a));
      if (!text) return 0;
      std::memcpy(buffer, text, std::strlen(text) + 1);
      return 1;
    }
    default: return 0;
  }
}

// ---- helpers of this implementation ----------------------------------------

bool AnyData_IsPointerTag(uint8_t tag) {
  // Depends on the order of the tag values, like the numeric checks. AnyData_Set_ExtExcept relies
  // on this answer before writing to the address in a slot, so a tag for in-place values must not
  // fall inside these ranges.
  return (tag >= ADT_FLOAT_PTR && tag <= ADT_EVENT_LOG_ENTRY) ||
         (tag >= ADT_SECURITY_PTR && tag <= ADT_LOG_POSITION_LIST) || (tag >= ADT_FIXED3_PTR && tag <= ADT_VOID_PTR) ||
         tag == ADT_FIXED6_PTR || tag == ADT_DOUBLE_PTR;
}

// Copies the record out, which keeps the fields usable after a ring record has been overwritten.
// The text is still shared. On false, out is untouched.
bool AnyData_Get_ExtExcept(const AnyData* a, ExtException* out) {
  if (a->type != ADT_EXT_EXCEPTION) return false;
  const unsigned char* p = slot_ptr(a);
  if (!p) return false;
  std::memcpy(out, p, sizeof *out);
  return true;
}

// Stores the 32 bits without narrowing them to the tag; the readers mask narrow types themselves.
// An address does not fit this way, so pointer values start from AnyData_MakeBuffer.
AnyData AnyData_Make(uint8_t tag, uint32_t bits) {
  AnyData a{};
  a.type = tag;
  put_slot32(&a, bits);
  return a;
}

AnyData AnyData_MakeBuffer(void* buffer) {
  AnyData a{};
  AnyData_Set_VoidPtr(&a, buffer);
  return a;
}

// ---- constant texts --------------------------------------------------------

namespace {

// Each text is its own array, so that every constant has a distinct address
// even where a compiler would merge equal literals.
#define ANYSTR_TEXT(name, text) constexpr char kAnyStrText_##name[] = text;
// Expands to one array per entry of ANYSTR_ALL. The same list drives every table below, which
// keeps names, texts and indexes in step.
ANYSTR_ALL(ANYSTR_TEXT)
#undef ANYSTR_TEXT

}  // namespace

// The cast is needed because the slot's pointer member is not const. The arrays are constant, so
// nothing may be written through these values.
#define ANYSTR_DEFINE(name, text) \
  const AnyData AnyStr_##name = {0, ADT_UINT8_ARRAY, {.ptr = const_cast<char*>(kAnyStrText_##name)}};
ANYSTR_ALL(ANYSTR_DEFINE)
#undef ANYSTR_DEFINE

const AnyData AnyStr_Void = {0, ADT_VOID, {.raw = 0}};

namespace {

#define ANYSTR_ENTRY(name, text) &AnyStr_##name,
// The ampersand after the list takes the address of AnyStr_Void, since each entry ends in a comma.
// That places the void value last, at index ANYSTR_COUNT - 1.
constexpr std::array<const AnyData*, ANYSTR_COUNT> kAnyStrTable = {ANYSTR_ALL(ANYSTR_ENTRY) & AnyStr_Void};
#undef ANYSTR_ENTRY

#define ANYSTR_TEXT_ENTRY(name, text) kAnyStrText_##name,
// One entry shorter than the table above, as the void value has no text. Index i names the same
// constant in both.
constexpr std::array<const char*, ANYSTR_COUNT - 1> kAnyStrTexts = {ANYSTR_ALL(ANYSTR_TEXT_ENTRY)};
#undef ANYSTR_TEXT_ENTRY

}  // namespace

// An index past the end gives null, so callers must test the result before using it.
const AnyData* AnyStr_ByIndex(uint32_t index) { return index < kAnyStrTable.size() ? kAnyStrTable[index] : nullptr; }

// Looks for the address, not the characters: a copy of one of the texts is not found and gives -1.
// This works because each constant has an array of its own.
int32_t AnyStr_IndexOfText(const char* text) {
  if (!text) return -1;
  for (std::size_t i = 0; i < kAnyStrTexts.size(); ++i)
    if (kAnyStrTexts[i] == text) return static_cast<int32_t>(i);
  return -1;
}

// The void value is recognised by its tag, so any ADT_VOID value matches, not just AnyStr_Void.
// Other tags must be byte arrays, and a null slot ends as -1 in AnyStr_IndexOfText.
int32_t AnyStr_IndexOf(const AnyData* a) {
  if (a->type == ADT_VOID) return static_cast<int32_t>(ANYSTR_COUNT - 1);
  if (a->type != ADT_UINT8_ARRAY) return -1;
  return AnyStr_IndexOfText(reinterpret_cast<const char*>(slot_ptr(a)));
}
