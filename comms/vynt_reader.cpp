/*
 * Turns a nibble-packed byte stream into a tree of VYNType nodes, one statement per call, by
 * recursive descent with a single token of lookahead. The same bits mean different things in
 * different places, so the parser picks a lexer mode for each token and must consume a held token
 * before asking in another mode. Lexer functions return a token code and leave its payload in the
 * parser's raw or number field, which a later token may overwrite. Nodes and array elements come
 * from the caller's arena; on failure an error code goes back and no tree is handed out.
 */
#include "comms/vynt_reader.h"

#include <cstring>
#include <new>

namespace {

// ---- bounded reads on the stream -------------------------------------------
// A read that would pass the end answers -1 (or false) and leaves the rest of
// the parse to fail.

int ipr_nibble(ipStream* s) {
  // The high nibble was taken earlier and position already moved past that byte, so the low half
  // is found at position[-1]. A byte F3 thus yields 15 on the first call and 3 on the second.
  if (s->half_byte) {
    s->half_byte = 0;
    return s->position[-1] & 0x0F;
  }
  if (s->position >= s->end) return -1;
  s->half_byte = 1;
  return *s->position++ >> 4;
}

int ipr_byte(ipStream* s) {
  // With half_byte set and position at the end, only four bits are left, so this also refuses a
  // byte that would straddle the end.
  if (s->position >= s->end) return -1;
  if (!s->half_byte) return *s->position++;
  // The byte straddles: the unread low nibble, then the next byte's high one.
  const int b = ((s->position[-1] & 0x0F) << 4) | (*s->position >> 4);
  // half_byte stays set: the low nibble of the byte just passed is now the unread one. With 4
  // unread in the previous byte and 12 next, the result is 41 and the 2 remains for the next read.
  ++s->position;
  return b;
}

// Reads a big-endian number of up to four bytes, at either nibble alignment. On failure *out keeps
// its old value, but the bytes read before the end are not given back.
bool ipr_word(ipStream* s, int bytes, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int b = ipr_byte(s);
    if (b < 0) return false;
    v = (v << 8) | static_cast<uint32_t>(b);
  }
  *out = v;
  return true;
}

// ---- the lexer, one function per mode ----------------------------------------

int ipr_lex_key(ipParser* p) {
  ipStream* s = p->stream;
  if (s->deliver_method_key) {
    s->deliver_method_key = 0;
    return IPTOK_METHOD_CALL;
  }
  if (s->deliver_handle_key) {
    s->deliver_handle_key = 0;
    return IPTOK_HANDLE_VALUE;
  }
  // Keys 1 to 8 take one nibble, which leaves the low half of the byte for the length nibble that
  // ipr_lex_raw wants. F opens a two-nibble key, and FF a key with one further byte.
  const int n = ipr_nibble(s);
  switch (n) {
    case -1: return IPTOK_END;
    case 1: return IPTOK_CHAR;
    case 2: return IPTOK_KEY2;
    case 3: return IPTOK_FLOAT;
    case 4: return IPTOK_SIGNED;
    case 5: return IPTOK_FIXED_POINT;
    case 6: return IPTOK_UNSIGNED;
    case 7: return IPTOK_STRUCTURE;
    case 8: return IPTOK_LIST;
    case 0xF: break;
    default: return IPTOK_NOT_A_KEY;
  }
  // clang-format off
  static constexpr int kSecond[16] = {
      IPTOK_NOT_A_KEY,     IPTOK_FALSE,         IPTOK_TRUE,          IPTOK_STRUCT_END,
      IPTOK_SIGNED,        IPTOK_FIXED_POINT,   IPTOK_METHOD_CALL,   IPTOK_HANDLE_VALUE,
      IPTOK_VOID,          IPTOK_LIST_END,      IPTOK_CHAR_ARRAY,    IPTOK_BOOLEAN_ARRAY,
      IPTOK_FLOAT_ARRAY,   IPTOK_SIGNED_ARRAY,  IPTOK_UNSIGNED_ARRAY, IPTOK_NOT_A_KEY,
  };
  // clang-format on
  const int m = ipr_nibble(s);
  // Must come before the table lookup, since -1 would index in front of kSecond.
  if (m < 0) return IPTOK_NOT_A_KEY;
  if (m != 0xF) return kSecond[m];
  // A missing byte arrives as -1 and falls to the default along with unknown values.
  switch (ipr_byte(s)) {
    case 0x00: return IPTOK_ARRAY_FF00;
    case 0x01: return IPTOK_ARRAY_FF01;
    case 0x02: return IPTOK_DELTA;
    default: return IPTOK_NOT_A_KEY;
  }
}

// Reads a length and the bytes it covers. For 61 05 the key lexer takes the 6, this function takes
// the 1 as the length, and raw then covers the single byte 05.
int ipr_lex_raw(ipParser* p) {
  ipStream* s = p->stream;
  // The length nibble must be the low half of a byte, so the bytes that
  // follow start byte-aligned.
  if (!s->half_byte) return IPTOK_BAD_RAW;
  const int n = ipr_nibble(s);
  uint32_t length = 0;
  // Lengths 0 to 12 fit in the nibble itself. D is followed by a one-byte length and E by a
  // four-byte one; F is not a length.
  if (n <= 12) {
    length = static_cast<uint32_t>(n);
  } else if (n == 0xD) {
    if (!ipr_word(s, 1, &length)) return IPTOK_BAD_RAW;
  } else if (n == 0xE) {
    if (!ipr_word(s, 4, &length)) return IPTOK_BAD_RAW;
  } else {
    return IPTOK_BAD_RAW;
  }
  // Checked before position moves, so a length larger than the remaining input cannot push it past
  // the end.
  if (length > bytes_to_end_of_stream(s)) return IPTOK_BAD_RAW;
  // The value points into the stream's buffer and nothing is copied, so the buffer has to stay in
  // place until the value is decoded.
  p->raw = ipRawValue{length, s->position};
  s->position += length;
  return IPTOK_RAW;
}

// Reads a method number together with whether an argument follows. One byte covers the small
// numbers: 5 is method 5 without an argument, 133 is method 5 with one. 255 switches to a two-byte
// form split the same way around 32768.
int ipr_lex_method(ipParser* p) {
  ipStream* s = p->stream;
  const int c = ipr_byte(s);
  if (c < 0) return IPTOK_BAD_METHOD;
  if (c == 0) return IPTOK_STRUCT_END;
  if (c <= 126) {
    p->number = static_cast<uint32_t>(c);
    return IPTOK_METHOD_NO_ARG;
  }
  if (c <= 254) {
    // The subtraction is stored as 16 bits unsigned, so 127 gives 65535, 128 gives 0 and 254 gives
    // 126. The two-byte form below matches it: 32767 also gives 65535.
    p->number = static_cast<uint16_t>(c - 128);
    return IPTOK_METHOD_WITH_ARG;
  }
  uint32_t f = 0;
  // 0 and FFFF are refused in the long form; a zero in the short form is the end token instead.
  if (!ipr_word(s, 2, &f) || f == 0 || f == 0xFFFF) return IPTOK_BAD_METHOD;
  if (f <= 32766) {
    p->number = f;
    return IPTOK_METHOD_NO_ARG;
  }
  p->number = static_cast<uint16_t>(f - 32768);
  return IPTOK_METHOD_WITH_ARG;
}

int ipr_lex_handle(ipParser* p) {
  ipStream* s = p->stream;
  uint32_t w = 0;
  if (!ipr_word(s, 2, &w)) return IPTOK_BAD_HANDLE;
  // FFFF is an escape to a four-byte handle, not a handle itself. Handle 65535 therefore has to be
  // written as FFFF 0000FFFF, and all ones in the long form is refused.
  if (w == 0xFFFF && (!ipr_word(s, 4, &w) || w == 0xFFFFFFFFu)) return IPTOK_BAD_HANDLE;
  p->number = w;
  return IPTOK_HANDLE;
}

// Reads an array's element count: 0 to 13 in the nibble, E for a one-byte count, F for a four-byte
// one. The longer forms straddle bytes and leave the low nibble unread for the length. In E1 0D 20
// the count is 16, and the D then announces a length byte of 32, giving elements of two bytes.
int ipr_lex_count(ipParser* p) {
  ipStream* s = p->stream;
  const int n = ipr_nibble(s);
  if (n < 0) return IPTOK_NOT_A_KEY;
  uint32_t count = static_cast<uint32_t>(n);
  if (n == 0xE && !ipr_word(s, 1, &count)) return IPTOK_NOT_A_KEY;
  if (n == 0xF && !ipr_word(s, 4, &count)) return IPTOK_NOT_A_KEY;
  p->number = count;
  return IPTOK_COUNT;
}

// Reads the key that follows a structure or list key. Unassigned keys and truncated input come
// back as IPTOK_END, for which neither structure_body nor list_body has a rule, so both become
// syntax errors.
int ipr_lex_struct_key(ipParser* p) {
  ipStream* s = p->stream;
  // clang-format off
  static constexpr int kKeys[16] = {
      IPTOK_SKEY_LOG_RECORD, IPTOK_SKEY_ALARM,       IPTOK_SKEY_EVENT,    IPTOK_SKEY_REF_TARGET,
      IPTOK_SKEY_RANGE,      IPTOK_SKEY_MIXED,       IPTOK_SKEY_6,        IPTOK_SKEY_EXCEPTION,
      IPTOK_SKEY_WAVEFORM,   IPTOK_SKEY_SECURITY,    IPTOK_SKEY_DATE_HEADER, IPTOK_SKEY_CALENDAR,
      IPTOK_SKEY_PROFILE,    IPTOK_END,              IPTOK_END,           IPTOK_END,
  };
  // clang-format on
  const int n = ipr_nibble(s);
  if (n < 0) return IPTOK_END;
  if (n != 0xF) return kKeys[n];
  const int b = ipr_byte(s);
  if (b < 0) return IPTOK_END;
  if (b == 0x05) return IPTOK_SKEY_TEXT_LIST;
  if (b == 0x06) return IPTOK_SKEY_UARRAY_LIST;
  if ((b >= 0x01 && b <= 0x04) || b == 0xFF) return IPTOK_OTHER_STRUCT_KEY;
  uint32_t extension = 0;  // F00 and F07 to FFE carry four more bytes
  // The extension is read only to move past it; its value does not reach the parser, and the
  // structure or list is treated like the other keys grouped under this token.
  if (!ipr_word(s, 4, &extension)) return IPTOK_END;
  return IPTOK_OTHER_STRUCT_KEY;
}

// ---- the parser -----------------------------------------------------------------

constexpr unsigned kPlainOnly = 1;    // a list is not allowed here
// Both flags apply to the value being read and not to what is nested in it: the fields of a
// structure are read with their own flags. A list element may thus be a structure that itself
// contains a list.
constexpr unsigned kAllowTarget = 2;  // a structure of key 3 is built here

// Holds the grammar rules. Methods return VYN_OK or the first error met, and callers pass that
// error straight up, so an output is meaningful only after VYN_OK. A rule that succeeds has taken
// its last token, except value_list, which leaves the closing F3 to its caller.
class Reader {
 public:
  explicit Reader(ipParser* p) : p_(p) {}

  // Reads one method invocation, handle with value, or bare value. Nothing past the statement is
  // left in the lookahead, which matters because ip_parse drops a held token when the next
  // statement starts.
  int statement(VYNType** out) {
    const int t = look(IPLEX_KEYS);
    if (t == IPTOK_METHOD_CALL) {
      take();
      if (int e = invocation(out)) return e;
      // With more than one byte left, the next statement on this stream is taken as another
      // invocation without its key. The flag lives in the stream because a new ipParser may be
      // used for that call. A failed invocation returns before reaching this.
      if (bytes_to_end_of_stream(p_->stream) > 1) p_->stream->deliver_method_key = 1;
      return VYN_OK;
    }
    if (t == IPTOK_HANDLE_VALUE) {
      take();
      uint32_t handle = 0;
      if (int e = handle_token(&handle)) return e;
      VYNType* n = nullptr;
      VYNType* v = nullptr;
      if (int e = value(&v, 0)) return e;
      if (int e = make(VYNT_HANDLE_VALUE, &n)) return e;
      n->u.handle_value = ipHandleValue{handle, v};
      *out = n;
      if (bytes_to_end_of_stream(p_->stream) > 1) p_->stream->deliver_handle_key = 1;
      return VYN_OK;
    }
    // The token is still held here, so value below sees the same key without lexing it again.
    if (t == IPTOK_END) return VYN_ERR_SYNTAX;  // no value
    return value(out, 0);
  }

 private:
  // ---- tokens ----
  int look(uint8_t mode) {
    // When a token is already held, the mode argument is ignored. Looking in one mode and then
    // another without take() between them would return the first token, misread as one of the
    // second mode.
    if (!p_->held) {
      p_->mode = mode;
      p_->lookahead = ip_lex(p_);
      p_->held = 1;
    }
    return p_->lookahead;
  }
  void take() { p_->held = 0; }
  int expect(uint8_t mode, int token) {
    if (look(mode) != token) return VYN_ERR_SYNTAX;
    take();
    return VYN_OK;
  }

  // Builds a node in the arena, zeroed so that next, pointers and optional fields start out null.
  // Nodes are not released one by one; those of a failed parse simply stay in the arena.
  int make(uint16_t type, VYNType** out) {
    void* mem = IP_stack_alloc(p_->arena, sizeof(VYNType));
    if (mem == nullptr) return VYN_ERR_ARENA;
    auto* n = new (mem) VYNType;
    std::memset(static_cast<void*>(n), 0, sizeof *n);
    n->type = type;
    *out = n;
    return VYN_OK;
  }

  int raw(ipRawValue* out) {
    if (int e = expect(IPLEX_RAW, IPTOK_RAW)) return e;
    *out = p_->raw;
    return VYN_OK;
  }

  int handle_token(uint32_t* handle) {
    if (int e = expect(IPLEX_HANDLE, IPTOK_HANDLE)) return e;
    *handle = p_->number;
    return VYN_OK;
  }

  // Structures and lists are where the rules recurse, so counting them bounds the call stack. A
  // depth equal to the limit is still accepted. When this fails the count stays raised, which does
  // no harm as the error ends the parse and ip_parse resets it.
  int enter() { return ++p_->depth > VYN_PARSE_MAX_NESTING ? VYN_ERR_SYNTAX : VYN_OK; }
  void leave() { --p_->depth; }

  // ---- statements ----
  int invocation(VYNType** out) {
    uint32_t handle = 0;
    if (int e = handle_token(&handle)) return e;
    const int m = look(IPLEX_METHOD);
    // Saved before the argument is read, because array counts and other tokens overwrite
    // p_->number. For a token that is not a method the number is stale, but it is then left
    // unused.
    const uint16_t method = static_cast<uint16_t>(p_->number);
    VYNType* argument = nullptr;
    if (m == IPTOK_METHOD_NO_ARG) {
      take();
      if (int e = make(VYNT_VOID, &argument)) return e;
    } else if (m == IPTOK_METHOD_WITH_ARG) {
      take();
      if (int e = value(&argument, 0)) return e;
    } else {
      return VYN_ERR_SYNTAX;
    }
    VYNType* n = nullptr;
    if (int e = make(VYNT_METHOD_INVOCATION, &n)) return e;
    n->u.invocation = ipMethodInvocation{handle, method, argument};
    *out = n;
    return VYN_OK;
  }

  // ---- values ----
  int value(VYNType** out, unsigned flags) {
    const int t = look(IPLEX_KEYS);
    switch (t) {
      case IPTOK_FALSE:
      case IPTOK_TRUE:
        take();
        if (int e = make(VYNT_BOOLEAN, out)) return e;
        (*out)->u.u8 = t == IPTOK_TRUE ? 1 : 0;
        return VYN_OK;
      case IPTOK_VOID: take(); return make(VYNT_VOID, out);
      case IPTOK_DELTA: take(); return make(VYNT_DELTA, out);
      case IPTOK_CHAR:
      case IPTOK_UNSIGNED: {
        take();
        ipRawValue r{};
        if (int e = raw(&r)) return e;
        uint32_t v = 0;
        if (int e = ip_make_unsigned_from_uqv(&r, &v)) return e;
        // Both keys share one decoding; a char keeps the low eight bits of the result.
        if (t == IPTOK_CHAR) {
          if (int e = make(VYNT_CHAR, out)) return e;
          (*out)->u.u8 = static_cast<uint8_t>(v);
        } else {
          if (int e = make(VYNT_UNSIGNED, out)) return e;
          (*out)->u.u32 = v;
        }
        return VYN_OK;
      }
      case IPTOK_SIGNED: {
        take();
        ipRawValue r{};
        if (int e = raw(&r)) return e;
        int32_t v = 0;
        if (int e = ip_make_signed_from_uqv(&r, &v)) return e;
        if (int e = make(VYNT_SIGNED, out)) return e;
        (*out)->u.i32 = v;
        return VYN_OK;
      }
      case IPTOK_FIXED_POINT: {
        take();
        ipRawValue r{};
        if (int e = raw(&r)) return e;
        int32_t high = 0;
        uint32_t low = 0;
        if (int e = ip_make_fixed_point_from_uqv(&r, &high, &low)) return e;
        if (int e = make(VYNT_FIXED_POINT, out)) return e;
        (*out)->u.fixed = ipFixedPoint{high, low};
        return VYN_OK;
      }
      case IPTOK_FLOAT: {
        take();
        ipRawValue r{};
        if (int e = raw(&r)) return e;
        ipFloatValue f{};
        if (int e = ip_make_float_from_uqv(&r, &f)) return e;
        VYNType* number = nullptr;
        // A float takes two nodes: an inner one typed by width that carries the number, and an
        // outer VYNT_FLOAT that refers to it. A size of 0 selects the 32-bit form.
        if (int e = make(f.size == 0 ? VYNT_FLOAT32 : VYNT_FLOAT64, &number)) return e;
        if (f.size == 0)
          number->u.f32 = f.f32;
        else
          number->u.f64 = f.f64;
        if (int e = make(VYNT_FLOAT, out)) return e;
        (*out)->u.ref = number;
        return VYN_OK;
      }
      case IPTOK_KEY2: {
        take();
        ipRawValue r{};
        // The value is read even though it will be refused, so a malformed one reports its own
        // error and VYN_ERR_REFUSED means well-formed but not accepted. Other refusals below
        // follow the same order.
        if (int e = raw(&r)) return e;
        return VYN_ERR_REFUSED;
      }
      case IPTOK_CHAR_ARRAY: take(); return array_body(VYNT_CHAR_ARRAY, out);
      case IPTOK_BOOLEAN_ARRAY: take(); return array_body(VYNT_BOOLEAN_ARRAY, out);
      case IPTOK_FLOAT_ARRAY: take(); return array_body(VYNT_FLOAT_ARRAY, out);
      case IPTOK_SIGNED_ARRAY: take(); return array_body(VYNT_SIGNED_ARRAY, out);
      case IPTOK_UNSIGNED_ARRAY: take(); return array_body(VYNT_UNSIGNED_ARRAY, out);
      case IPTOK_ARRAY_FF00:
      case IPTOK_ARRAY_FF01: {
        take();
        VYNType* ignored = nullptr;
        if (int e = array_body(VYNT_UNSIGNED_ARRAY, &ignored)) return e;
        return VYN_ERR_REFUSED;
      }
      case IPTOK_STRUCTURE: take(); return structure(out, flags);
      case IPTOK_LIST:
        // This bars a list placed directly in a list; one wrapped in a structure passes.
        if (flags & kPlainOnly) return VYN_ERR_SYNTAX;
        take();
        return list(out);
      default: return VYN_ERR_SYNTAX;
    }
  }

  // body = count, then the raw bytes of the elements.
  int array_body(uint16_t family, VYNType** out) {
    if (int e = expect(IPLEX_COUNT, IPTOK_COUNT)) return e;
    const uint32_t count = p_->number;
    ipRawValue r{};
    if (int e = raw(&r)) return e;
    // The element size is length / count: it cannot be had with no elements
    // but bytes to carry, or with more elements than bytes.
    if ((count == 0 && r.length != 0) || count > r.length) return VYN_ERR_ARRAY_SIZE;
    void* elements = nullptr;
    if (count > 0) {
      // Rounded down to whole elements: count 3 and length 7 give size 2 and a block of 6 bytes.
      // The division is reached only with a non-zero count, and elements stays null for an empty
      // array.
      const std::size_t used = static_cast<std::size_t>(r.length / count) * count;
      elements = IP_stack_alloc(p_->arena, used);
      if (elements == nullptr) return VYN_ERR_ARENA;
    }
    ipArrayData data{};
    if (!transfer_array_data(&data, count, r.length, r.bytes, elements)) return VYN_ERR_ARRAY_SIZE;
    // The node starts as a placeholder and ip_make_simple_array completes it from the data and the
    // requested family.
    if (int e = make(VYNT_PLACEHOLDER, out)) return e;
    if (int e = ip_make_simple_array(&data, *out, family)) return e;
    if (family == VYNT_CHAR_ARRAY) {
      // A text carries its terminating zero as its last element.
      if (count == 0) return VYN_ERR_SYNTAX;
      // Points at the final element, so all of its bytes can be tested: with 4 elements of 2 bytes
      // it starts at offset 6. The empty case has to be out of the way first, as count - 1 would
      // wrap and elements is null.
      const auto* last = static_cast<const uint8_t*>(elements) + std::size_t(count - 1) * data.element_size;
      for (uint32_t i = 0; i < data.element_size; ++i)
        if (last[i] != 0) return VYN_ERR_SYNTAX;
    }
    return VYN_OK;
  }

  // Takes only the unsigned key; a char or signed value in such a field is a syntax error even if
  // its number would fit.
  int unsigned_field(uint32_t* v) {
    if (int e = expect(IPLEX_KEYS, IPTOK_UNSIGNED)) return e;
    ipRawValue r{};
    if (int e = raw(&r)) return e;
    return ip_make_unsigned_from_uqv(&r, v);
  }

  int text_field(VYNType** out) {
    if (int e = expect(IPLEX_KEYS, IPTOK_CHAR_ARRAY)) return e;
    return array_body(VYNT_CHAR_ARRAY, out);
  }

  int unsigned_array_field(VYNType** out) {
    if (int e = expect(IPLEX_KEYS, IPTOK_UNSIGNED_ARRAY)) return e;
    return array_body(VYNT_UNSIGNED_ARRAY, out);
  }

  // Checks the key without taking it, then lets value read the array. The two FF keys are let
  // through so that they end in value's refusal and not in a syntax error.
  int array_field(VYNType** out) {
    const int t = look(IPLEX_KEYS);
    switch (t) {
      case IPTOK_CHAR_ARRAY:
      case IPTOK_BOOLEAN_ARRAY:
      case IPTOK_FLOAT_ARRAY:
      case IPTOK_SIGNED_ARRAY:
      case IPTOK_UNSIGNED_ARRAY:
      case IPTOK_ARRAY_FF00:
      case IPTOK_ARRAY_FF01: return value(out, kPlainOnly);
      default: return VYN_ERR_SYNTAX;
    }
  }

  // number = fixed point, unsigned, float, signed or char, as a float64.
  int number_field(double* out) {
    const int t = look(IPLEX_KEYS);
    if (t != IPTOK_FIXED_POINT && t != IPTOK_UNSIGNED && t != IPTOK_FLOAT && t != IPTOK_SIGNED && t != IPTOK_CHAR)
      return VYN_ERR_SYNTAX;
    // The key must go before raw() can look in raw mode; t still remembers which decoding applies.
    take();
    ipRawValue r{};
    if (int e = raw(&r)) return e;
    switch (t) {
      case IPTOK_FIXED_POINT: {
        int32_t high = 0;
        uint32_t low = 0;
        // The pair acts as a signed 64-bit number divided by 2 to the 31st, so one step of high is
        // worth 2. High 1 with low 40000000 hex gives 2 + 0.5 = 2.5.
        if (int e = ip_make_fixed_point_from_uqv(&r, &high, &low)) return e;
        *out = static_cast<double>(high) * 2.0 + static_cast<double>(low) * (1.0 / 2147483648.0);
        return VYN_OK;
      }
      case IPTOK_FLOAT: {
        ipFloatValue f{};
        if (int e = ip_make_float_from_uqv(&r, &f)) return e;
        *out = f.size == 0 ? static_cast<double>(f.f32) : f.f64;
        return VYN_OK;
      }
      case IPTOK_SIGNED: {
        int32_t v = 0;
        if (int e = ip_make_signed_from_uqv(&r, &v)) return e;
        *out = v;
        return VYN_OK;
      }
      default: {  // unsigned and char
        uint32_t v = 0;
        if (int e = ip_make_unsigned_from_uqv(&r, &v)) return e;
        *out = v;
        return VYN_OK;
      }
    }
  }

  // reference = an unsigned or a structure of key 3, held by a type-22 node.
  int reference_field(VYNType** out) {
    VYNType* target = nullptr;
    // The flag lets a key 3 structure be built here. Other values are parsed in full and then
    // rejected by type, so a well-formed but unsuitable value gives VYN_ERR_REFERENCE.
    if (int e = value(&target, kAllowTarget)) return e;
    if (target->type != VYNT_UNSIGNED && target->type != VYNT_REFERENCE_TARGET) return VYN_ERR_REFERENCE;
    if (int e = make(VYNT_REFERENCE, out)) return e;
    (*out)->u.ref = target;
    return VYN_OK;
  }

  // One or more values up to (not including) the F3 that ends them, as a
  // type-88 list.
  int value_list(VYNType** out) {
    if (int e = make(VYNT_MIXED_LIST, out)) return e;
    VYNType* tail = nullptr;
    // The test comes after the first value, so an F3 standing right at the start is handed to
    // value and fails as a syntax error.
    do {
      VYNType* v = nullptr;
      if (int e = value(&v, 0)) return e;
      append(*out, &tail, v);
    } while (look(IPLEX_KEYS) != IPTOK_STRUCT_END);
    return VYN_OK;
  }

  // Links an element at the end without walking the list. The caller keeps tail for the whole loop
  // and starts it at null, which marks the list as empty.
  static void append(VYNType* list, VYNType** tail, VYNType* element) {
    element->next = nullptr;
    if (*tail == nullptr)
      list->u.first = element;
    else
      (*tail)->next = element;
    *tail = element;
  }

  int end() { return expect(IPLEX_KEYS, IPTOK_STRUCT_END); }

  // The fields of structure key 0 and its F3: {unsigned; number; values}.
  int log_record_body(VYNType** out) {
    uint32_t number = 0;
    double time = 0;
    VYNType* values = nullptr;
    if (int e = unsigned_field(&number)) return e;
    if (int e = number_field(&time)) return e;
    if (int e = value_list(&values)) return e;
    if (int e = end()) return e;
    if (int e = make(VYNT_LOG_RECORD, out)) return e;
    (*out)->u.record = ipLogRecord{number, time, values};
    return VYN_OK;
  }

  // Reads the fields and the closing F3, but not the key, so structure_body and the calendar rule
  // can share it. The three numbers are narrowed to 16, 8 and 8 bits when stored.
  int date_header_body(VYNType** out) {
    uint32_t a = 0, b = 0, c = 0;
    if (int e = unsigned_field(&a)) return e;
    if (int e = unsigned_field(&b)) return e;
    if (int e = unsigned_field(&c)) return e;
    if (int e = end()) return e;
    if (int e = make(VYNT_DATE_HEADER, out)) return e;
    (*out)->u.date = ipDateHeader{static_cast<uint16_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
    return VYN_OK;
  }

  // Wraps structure_body so that leave() runs on each of its many return paths.
  int structure(VYNType** out, unsigned flags) {
    if (int e = enter()) return e;
    const int e = structure_body(out, flags);
    leave();
    return e;
  }

  int structure_body(VYNType** out, unsigned flags) {
    const int key = look(IPLEX_STRUCT_KEY);
    take();
    switch (key) {
      case IPTOK_SKEY_ALARM: {
        VYNType* ref = nullptr;
        uint32_t b = 0, c = 0, d = 0;
        if (int e = reference_field(&ref)) return e;
        if (int e = unsigned_field(&b)) return e;
        if (int e = unsigned_field(&c)) return e;
        // The fourth field is optional and recognised by its key alone. When it is absent, d stays
        // 0, the same as a zero that was sent.
        if (look(IPLEX_KEYS) == IPTOK_UNSIGNED)
          if (int e = unsigned_field(&d)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_ALARM_ENTRY, out)) return e;
        (*out)->u.alarm = ipAlarmEntry{ref, b, c, d};
        return VYN_OK;
      }
      case IPTOK_SKEY_EVENT: {
        ipEventEntry ev{};
        if (int e = unsigned_field(&ev.priority)) return e;
        if (int e = unsigned_field(&ev.state)) return e;
        if (int e = reference_field(&ev.cause_reference)) return e;
        if (int e = value(&ev.cause_value, 0)) return e;
        if (int e = reference_field(&ev.effect_reference)) return e;
        if (int e = value(&ev.effect_value, 0)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_EVENT_ENTRY, out)) return e;
        (*out)->u.event = ev;
        return VYN_OK;
      }
      case IPTOK_SKEY_REF_TARGET: {
        uint32_t number = 0;
        VYNType* name = nullptr;
        if (int e = unsigned_field(&number)) return e;
        const int t = look(IPLEX_KEYS);
        // The second field may be a text, an unsigned or missing. When it is missing name stays
        // null; any other key is left held and makes end() fail.
        if (t == IPTOK_CHAR_ARRAY) {
          if (int e = text_field(&name)) return e;
        } else if (t == IPTOK_UNSIGNED) {
          if (int e = value(&name, kPlainOnly)) return e;
        }
        if (int e = end()) return e;
        // Built only where a reference is read (and as the elements of a
        // list of key 3); anywhere else it is refused.
        if (!(flags & kAllowTarget)) return VYN_ERR_REFUSED;
        if (int e = make(VYNT_REFERENCE_TARGET, out)) return e;
        (*out)->u.target = ipReferenceTarget{number, name};
        return VYN_OK;
      }
      case IPTOK_SKEY_RANGE: {
        uint32_t first = 0, last = 0;
        if (int e = unsigned_field(&first)) return e;
        if (int e = unsigned_field(&last)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_RANGE, out)) return e;
        (*out)->u.range = ipRange{first, last};
        return VYN_OK;
      }
      case IPTOK_SKEY_EXCEPTION: {
        uint32_t code = 0;
        VYNType* v = nullptr;
        VYNType* message = nullptr;
        if (int e = unsigned_field(&code)) return e;
        if (int e = value(&v, 0)) return e;
        // A text here is the optional message; without one the pointer stays null.
        if (look(IPLEX_KEYS) == IPTOK_CHAR_ARRAY)
          if (int e = text_field(&message)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_EXCEPTION, out)) return e;
        (*out)->u.exception = ipException{code, v, message};
        return VYN_OK;
      }
      case IPTOK_SKEY_WAVEFORM: {
        ipWaveform w{};
        if (int e = number_field(&w.sample_rate)) return e;
        if (int e = number_field(&w.offset)) return e;
        if (int e = number_field(&w.scale)) return e;
        if (int e = number_field(&w.time)) return e;
        if (int e = array_field(&w.samples)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_WAVEFORM, out)) return e;
        (*out)->u.waveform = w;
        return VYN_OK;
      }
      case IPTOK_SKEY_SECURITY: {
        uint32_t a = 0, b = 0;
        if (int e = unsigned_field(&a)) return e;
        if (int e = unsigned_field(&b)) return e;
        if (int e = end()) return e;
        return VYN_ERR_REFUSED;
      }
      case IPTOK_SKEY_DATE_HEADER: return date_header_body(out);
      case IPTOK_SKEY_CALENDAR: {
        VYNType* header = nullptr;
        VYNType* days = nullptr;
        if (int e = expect(IPLEX_KEYS, IPTOK_STRUCTURE)) return e;
        // The header is a nested structure whose key is fixed, so it is read directly and not
        // through structure(). It still counts as a level, and the result is kept in e so that
        // leave() runs before an error is returned.
        if (int e = enter()) return e;
        int e = expect(IPLEX_STRUCT_KEY, IPTOK_SKEY_DATE_HEADER);
        if (e == VYN_OK) e = date_header_body(&header);
        leave();
        if (e) return e;
        if (int e2 = unsigned_array_field(&days)) return e2;
        if (int e2 = end()) return e2;
        if (int e2 = make(VYNT_CALENDAR, out)) return e2;
        (*out)->u.calendar = ipCalendar{header, days};
        return VYN_OK;
      }
      case IPTOK_SKEY_PROFILE: {
        VYNType* index = nullptr;
        VYNType* entries = nullptr;
        if (int e = unsigned_array_field(&index)) return e;
        if (int e = unsigned_array_field(&entries)) return e;
        if (int e = end()) return e;
        if (int e = make(VYNT_PROFILE, out)) return e;
        (*out)->u.profile = ipProfile{index, entries};
        return VYN_OK;
      }
      case IPTOK_SKEY_LOG_RECORD: return log_record_body(out);
      case IPTOK_SKEY_TEXT_LIST: {
        // Unlike the lists of key 8, this one is closed by F3 and may hold no elements at all as
        // far as the loop is concerned.
        if (int e = make(VYNT_LIST_TEXT, out)) return e;
        VYNType* tail = nullptr;
        while (look(IPLEX_KEYS) != IPTOK_STRUCT_END) {
          VYNType* text = nullptr;
          if (int e = value(&text, kPlainOnly)) return e;
          append(*out, &tail, text);
        }
        take();
        // Elements of other kinds are read and linked first and only rejected here, which gives
        // VYN_ERR_LIST_ELEMENT in place of a syntax error.
        if (!VYNT_LL_homogeneous_check(*out, VYNT_CHAR_ARRAY)) return VYN_ERR_LIST_ELEMENT;
        return VYN_OK;
      }
      case IPTOK_OTHER_STRUCT_KEY: {
        VYNType* values = nullptr;
        if (int e = value_list(&values)) return e;
        if (int e = end()) return e;
        return VYN_ERR_REFUSED;
      }
      default:  // key 5, 6, F06 and end of input have no structure rule
        return VYN_ERR_SYNTAX;
    }
  }

  // Maps a list's key to its node type, with 0 meaning that no list has this key. Some keys are
  // valid on one side only: the unsigned-array list exists here but not as a structure, and
  // waveform and text list the other way round.
  static uint16_t list_type_of_key(int key) {
    switch (key) {
      case IPTOK_SKEY_ALARM: return VYNT_LIST_ALARM_ENTRY;
      case IPTOK_SKEY_CALENDAR: return VYNT_LIST_CALENDAR;
      case IPTOK_SKEY_DATE_HEADER: return VYNT_LIST_DATE_HEADER;
      case IPTOK_SKEY_EVENT: return VYNT_LIST_EVENT_ENTRY;
      case IPTOK_SKEY_EXCEPTION: return VYNT_LIST_EXCEPTION;
      case IPTOK_SKEY_REF_TARGET: return VYNT_LIST_REFERENCE_TARGET;
      case IPTOK_SKEY_LOG_RECORD: return VYNT_LIST_LOG_RECORD;
      case IPTOK_SKEY_SECURITY: return VYNT_LIST_SECURITY_PAIR;
      case IPTOK_SKEY_PROFILE: return VYNT_LIST_PROFILE;
      case IPTOK_SKEY_RANGE: return VYNT_LIST_RANGE;
      case IPTOK_SKEY_UARRAY_LIST: return VYNT_LIST_UNSIGNED_ARRAY;
      case IPTOK_SKEY_MIXED: return VYNT_MIXED_LIST;
      case IPTOK_OTHER_STRUCT_KEY: return VYNT_OTHER_LIST;
      default: return 0;  // key 6, waveform, text list and end of input
    }
  }

  // Whether an element fits its list: exactly the list's element type; the
  // unsigned-array list takes unsigned arrays of every element size.
  static bool element_fits(uint16_t list_type, const VYNType* element) {
    if (list_type == VYNT_MIXED_LIST || list_type == VYNT_OTHER_LIST) return true;
    // Array node types differ by element size, so a plain comparison of types would turn some of
    // them away.
    if (list_type == VYNT_LIST_UNSIGNED_ARRAY) return VYNType_class_check(element, VYNT_UNSIGNED_ARRAY);
    return element->type == VYNT_list_element_type(list_type);
  }

  int list(VYNType** out) {
    if (int e = enter()) return e;
    const int e = list_body(out);
    leave();
    return e;
  }

  int list_body(VYNType** out) {
    const int key = look(IPLEX_STRUCT_KEY);
    take();
    const uint16_t type = list_type_of_key(key);
    if (type == 0) return VYN_ERR_SYNTAX;
    if (int e = make(type, out)) return e;
    // Elements are read without nested lists, and key 3 structures are let through only when the
    // list is made of them.
    const unsigned flags = kPlainOnly | (type == VYNT_LIST_REFERENCE_TARGET ? kAllowTarget : 0);
    VYNType* tail = nullptr;
    while (look(IPLEX_KEYS) != IPTOK_LIST_END) {
      VYNType* element = nullptr;
      // Log records in a list come without their own structure key: the fields follow one another
      // and F3 closes each record. Reading them through value would fail at the first field.
      if (type == VYNT_LIST_LOG_RECORD) {
        if (int e = log_record_body(&element)) return e;
      } else {
        if (int e = value(&element, flags)) return e;
      }
      append(*out, &tail, element);
    }
    take();
    // Types are compared once the whole list is read, so a syntax error later in the list takes
    // precedence over a misplaced element.
    for (const VYNType* el = (*out)->u.first; el != nullptr; el = el->next)
      if (!element_fits(type, el)) return VYN_ERR_LIST_ELEMENT;
    return VYN_OK;
  }

  ipParser* p_;
};

}  // namespace

int ip_lex(ipParser* parser) {
  switch (parser->mode) {
    case IPLEX_KEYS: return ipr_lex_key(parser);
    case IPLEX_RAW: return ipr_lex_raw(parser);
    case IPLEX_METHOD: return ipr_lex_method(parser);
    case IPLEX_HANDLE: return ipr_lex_handle(parser);
    case IPLEX_COUNT: return ipr_lex_count(parser);
    case IPLEX_STRUCT_KEY: return ipr_lex_struct_key(parser);
    default: return IPTOK_END;
  }
}

// Parses one statement from where the stream stands. Lookahead and depth are reset because an
// earlier failed parse may have left them set; the stream's position and its pending-key flags are
// kept, so repeated calls walk through successive statements. After an error the stream is not
// rewound.
int ip_parse(ipParser* parser) {
  if (parser == nullptr || parser->stream == nullptr) return VYN_ERR_NO_STREAM;
  if (parser->arena == nullptr) return VYN_ERR_ARENA;
  parser->result = nullptr;
  parser->held = 0;
  parser->depth = 0;
  VYNType* node = nullptr;
  const int e = Reader(parser).statement(&node);
  if (e == VYN_OK) parser->result = node;
  return e;
}

// Success is reported as 1 here, while null arguments give an error code, so callers should not
// test the result as they would that of ip_parse.
int initialize_vyn_protocol_parser(const uint8_t* program, std::size_t length, ipStream* stream) {
  if (program == nullptr || stream == nullptr) return VYN_ERR_NO_STREAM;
  // The stream type serves writer and reader alike; the reader only reads.
  init_ip_stream(stream, const_cast<uint8_t*>(program), length);
  return 1;
}

// Gives 1 while input remains and 0 at the end or for a null stream, which suits a loop around
// VYN_protocol_parse.
int ip_parser_check(const ipStream* stream) { return stream != nullptr && !ip_stream_is_eof(stream); }

// Parses one statement into the caller's buffer. *node is cleared before the arena is checked, so
// it is null on each failure except the null-argument one.
int VYN_protocol_parse(ipStream* stream, void* arena_buffer, std::size_t arena_size, VYNType** node) {
  if (stream == nullptr || node == nullptr) return VYN_ERR_NO_STREAM;
  *node = nullptr;
  if (arena_buffer == nullptr || arena_size == 0) return VYN_ERR_ARENA;
  // The bookkeeping lives only for this call, but the nodes lie in arena_buffer and must not
  // outlive it. The arena is set up afresh each time, so a tree still in use needs a buffer of its
  // own before the next call.
  IP_stack arena{};
  ip_stack_setup(&arena, arena_buffer, arena_size);
  ipParser parser{};
  parser.stream = stream;
  parser.arena = &arena;
  parser.mode = IPLEX_KEYS;
  const int e = ip_parse(&parser);
  if (e == VYN_OK) *node = parser.result;
  return e;
}

// Nothing to set up or tear down: the parse state sits in the stream, parser and arena objects,
// not in globals.
void ip_parser_install() {}
void ip_parser_remove() {}
