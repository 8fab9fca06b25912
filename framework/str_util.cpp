// Text operations (see str_util.h).
#include "framework/str_util.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The cast matters for bytes from 0x80 up: where char is signed they would reach isspace as
// negative numbers, for which its behaviour is undefined.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The digit value of a hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only white space left from `p` on.
bool only_space_follows(const char* p) {
  while (*p != '\0' && is_space(*p)) ++p;
  // An empty rest counts too, so "12" and "12 " both pass as complete numbers and "12 x" does not.
  return *p == '\0';
}

// What a decimal conversion of the meter's 32-bit C library gives.
struct Conversion {
  bool digits = false;    // a digit was taken
  bool range = false;     // range error
  bool trailing = false;  // something but white space follows
  bool ok() const { return digits && !range && !trailing; }
};

// strtol with a 32-bit long: the limits on overflow.
Conversion convert_signed(const char* text, int32_t* value) {
  Conversion c;
  *value = 0;
  // A null text leaves `digits` false, so ok() fails and the value stays 0.
  if (text == nullptr) return c;
  char* end = nullptr;
  // strtoll sets errno only on an error and never clears it; a stale ERANGE would look like an
  // overflow of this number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  c.digits = end != text;
  // Two overflows are caught: beyond 64 bits strtoll reports ERANGE, between 32 and 64 bits the
  // comparison finds it. 3000000000 fits in 64 bits, so it is the comparison that flags it, and
  // the value becomes 2147483647.
  c.range = errno == ERANGE || v < INT32_MIN || v > INT32_MAX;
  *value = v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
  if (c.digits) c.trailing = !only_space_follows(end);
  return c;
}

// strtoul with a 32-bit long: leading white space and one sign; a magnitude
// beyond 32 bits is a range error (0xFFFFFFFF); a minus sign negates the
// magnitude in 32 bits.
Conversion convert_unsigned(const char* text, uint32_t* value) {
  Conversion c;
  *value = 0;
  if (text == nullptr) return c;
  const char* p = text;
  while (*p != '\0' && is_space(*p)) ++p;
  bool negative = false;
  // The sign is taken here because strtoull would negate in 64 bits: "-1" would come back as
  // 18446744073709551615 and look like a range error.
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // strtoull skips white space and takes a sign of its own, so without this check "+-5" and "- 5"
  // would convert.
  if (!is_digit(*p)) return c;  // no digit: nothing converted
  char* end = nullptr;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(p, &end, 10);
  c.digits = true;
  c.range = errno == ERANGE || magnitude > UINT32_MAX;
  if (c.range) {
    *value = UINT32_MAX;
  } else {
    // "-1" has the magnitude 1 and gives 0 - 1 = 4294967295 with no range error, so the 32-bit
    // forms accept it, while an 8-bit form refuses it as above 255.
    const uint32_t m = static_cast<uint32_t>(magnitude);
    *value = negative ? 0u - m : m;
  }
  c.trailing = !only_space_follows(end);
  return c;
}

// strtod also takes exponents, hexadecimal floats, "inf" and "nan", and those count as converted
// here; asciiToFloat filters the last two itself.
Conversion convert_double(const char* text, double* value) {
  Conversion c;
  *value = 0.0;
  if (text == nullptr) return c;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text, &end);
  c.digits = end != text;
  c.range = errno == ERANGE;
  if (c.digits) c.trailing = !only_space_follows(end);
  return c;
}

// The narrow signed forms: stored only when the text converts and fits.
template <typename T>
int to_signed(const char* text, T* out, int32_t low, int32_t high) {
  int32_t v = 0;
  // A refused text stores 0, not the limit. `out` may be null, and the call then only tests the
  // text.
  const bool ok = convert_signed(text, &v).ok() && v >= low && v <= high;
  if (out != nullptr) *out = ok ? static_cast<T>(v) : T{0};
  return ok ? 0 : 1;
}

template <typename T>
int to_unsigned(const char* text, T* out, uint32_t high) {
  uint32_t v = 0;
  const bool ok = convert_unsigned(text, &v).ok() && v <= high;
  if (out != nullptr) *out = ok ? static_cast<T>(v) : T{0};
  return ok ? 0 : 1;
}

// As the deleter of a unique_ptr this is not run for a null pointer, so a failed fopen does not
// lead to fclose on null.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// ---- hexadecimal ---------------------------------------------------------------

int ascii_to_hex_str(uint8_t* out, uint32_t* length, uint32_t capacity, const char* text) {
  uint32_t done = 0;
  // Cleared before the arguments are checked, so a refused call still reports 0 bytes. Later it
  // counts finished bytes only: "1A 2" fails with length 1.
  if (length != nullptr) *length = 0;
  if (out == nullptr || length == nullptr || text == nullptr) return 1;
  int high = -1;  // the pending high nibble
  for (const char* p = text; *p != '\0'; ++p) {
    // White space is skipped even between the two digits of one byte: "A B" gives 0xAB.
    if (is_space(*p)) continue;
    const int digit = hex_value(*p);
    if (digit < 0) return 1;
    if (high < 0) {
      // Room is checked at the first digit of a byte. With capacity 2, "0A1B" passes and "0A1B2"
      // fails at the last digit, before anything is written past the end.
      if (done >= capacity) return 1;
      high = digit;
    } else {
      out[done++] = static_cast<uint8_t>((high << 4) | digit);
      *length = done;
      high = -1;
    }
  }
  // A high nibble still waiting means an odd number of digits. An empty text succeeds with length
  // 0.
  return high < 0 ? 0 : 1;
}

// The caller must size `out`: for one or more bytes 3 * count with separators, 2 * count + 1
// without, closing zero included. Null `bytes` gives an empty text.
void hex_to_ascii_str(char* out, const uint8_t* bytes, uint32_t count, int no_separator) {
  if (out == nullptr) return;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* p = out;
  for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
    // Only the value 1 leaves the blanks out; other values keep them.
    if (i > 0 && no_separator != 1) *p++ = ' ';
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 0x0F];
  }
  *p = '\0';
}

// ---- bounded texts -------------------------------------------------------------

const char* strnstr(const char* text, const char* pattern, std::size_t n) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  const std::size_t plen = std::strlen(pattern);
  if (plen == 0) return text;
  // The text needs no terminator within the first n characters, and a match must lie wholly inside
  // them: "cd" is not found in "abcdef" with n = 3.
  const std::size_t tlen = strnlen(text, n);
  for (std::size_t i = 0; i + plen <= tlen; ++i)
    if (std::memcmp(text + i, pattern, plen) == 0) return text + i;
  return nullptr;
}

// `max` counts characters without the closing zero, so the buffer needs max + 1 bytes.
int strncat_maxstrlen(char* text, const char* addition, std::size_t max) {
  if (text == nullptr) return 1;
  const std::size_t length = strnlen(text, max);
  if (length >= max) return 1;
  if (addition == nullptr) return 0;
  // An addition that is too long is cut and still answers 0: with max 8, "abcde" and "fghij" give
  // "abcdefgh".
  const std::size_t n = strnlen(addition, max - length);
  std::memcpy(text + length, addition, n);
  text[length + n] = '\0';
  return 0;
}

char* strncpy_safe(char* destination, const char* source, std::size_t n) {
  if (destination == nullptr) return destination;
  const std::size_t len = source == nullptr ? 0 : strnlen(source, n);
  if (len > 0) std::memcpy(destination, source, len);
  // Fills the rest up to and including index n, so `destination` must hold n + 1 bytes. With n = 4
  // and "ab", two bytes are copied and three cleared.
  std::memset(destination + len, 0, n - len + 1);
  return destination;
}

int isAllWhitespace(const char* text) {
  if (text == nullptr) return 0;
  return only_space_follows(text) ? 1 : 0;
}

// ---- decimal text to number ----------------------------------------------------

int asciiToSlong(const char* text, int32_t* out) {
  // Unlike the forms built on to_signed, this stores what was converted even on failure: "12abc"
  // stores 12 and returns 1.
  int32_t v = 0;
  const bool ok = convert_signed(text, &v).ok();
  if (out != nullptr) *out = v;
  return ok ? 0 : 1;
}

int asciiToUlong(const char* text, uint32_t* out) {
  uint32_t v = 0;
  const bool ok = convert_unsigned(text, &v).ok();
  if (out != nullptr) *out = v;
  return ok ? 0 : 1;
}

int asciiToDouble(const char* text, double* out) {
  double v = 0.0;
  const bool ok = convert_double(text, &v).ok();
  if (out != nullptr) *out = v;
  return ok ? 0 : 1;
}

int asciiToSint(const char* text, int32_t* out) { return to_signed(text, out, INT32_MIN, INT32_MAX); }
int asciiToSint32(const char* text, int32_t* out) { return to_signed(text, out, INT32_MIN, INT32_MAX); }
int asciiToUint(const char* text, uint32_t* out) { return to_unsigned(text, out, UINT32_MAX); }
int asciiToUint32(const char* text, uint32_t* out) { return to_unsigned(text, out, UINT32_MAX); }
int asciiToSint16(const char* text, int16_t* out) { return to_signed(text, out, INT16_MIN, INT16_MAX); }
int asciiToUint16(const char* text, uint16_t* out) { return to_unsigned(text, out, UINT16_MAX); }
int asciiToSint8(const char* text, int8_t* out) { return to_signed(text, out, INT8_MIN, INT8_MAX); }
int asciiToUchar(const char* text, uint8_t* out) { return to_unsigned(text, out, UINT8_MAX); }
int asciiToUint8(const char* text, uint8_t* out) { return to_unsigned(text, out, UINT8_MAX); }

// The largest magnitude a float parse takes (FLT_MAX as it is written).
constexpr double kFloatLimit = 3.4028235e38;

int asciiToFloat(const char* text, float* out) {
  double v = 0.0;
  // Infinity is above the limit, and a comparison with NaN is false, so both are refused here.
  const bool ok = convert_double(text, &v).ok() && std::fabs(v) <= kFloatLimit;
  if (out != nullptr) *out = ok ? static_cast<float>(v) : 0.0f;
  return ok ? 0 : 1;
}

// ---- number to decimal text ----------------------------------------------------

char* lToStr(int32_t value, char* out, int radix) {
  if (out == nullptr) return out;
  // Twelve bytes hold the longest result, "-2147483648" and its zero. The unsigned branch goes
  // through uint32_t because a 64-bit long would otherwise extend the sign of -1.
  const int n = radix == LTOSTR_SIGNED
                    ? std::snprintf(out, 12, "%ld", static_cast<long>(value))
                    : std::snprintf(out, 12, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(value)));
  // Returns the position of the closing zero, so a caller can append there; the wrappers below
  // return the start instead.
  return out + (n > 0 ? n : 0);
}

char* sInt8ToAscii(int32_t value, char* out) {
  // The value is narrowed first, not refused: 200 prints as "-56".
  lToStr(static_cast<int8_t>(value), out, LTOSTR_SIGNED);
  return out;
}
char* sInt16ToAscii(int32_t value, char* out) {
  lToStr(static_cast<int16_t>(value), out, LTOSTR_SIGNED);
  return out;
}
char* sInt32ToAscii(int32_t value, char* out) {
  lToStr(value, out, LTOSTR_SIGNED);
  return out;
}
char* sIntToAscii(int32_t value, char* out) { return sInt32ToAscii(value, out); }
char* sLongToAscii(int32_t value, char* out) { return sInt32ToAscii(value, out); }
char* uInt8ToAscii(uint32_t value, char* out) {
  lToStr(static_cast<uint8_t>(value), out, LTOSTR_UNSIGNED);
  return out;
}
char* uInt16ToAscii(uint32_t value, char* out) {
  lToStr(static_cast<uint16_t>(value), out, LTOSTR_UNSIGNED);
  return out;
}
char* uInt32ToAscii(uint32_t value, char* out) {
  lToStr(static_cast<int32_t>(value), out, LTOSTR_UNSIGNED);
  return out;
}
char* uIntToAscii(uint32_t value, char* out) { return uInt32ToAscii(value, out); }
char* uLongToAscii(uint32_t value, char* out) { return uInt32ToAscii(value, out); }

// ---- files and tokens ----------------------------------------------------------

int getKeywordFromFile(const char* path, const char* keyword, char* out, std::size_t out_size) {
  if (path == nullptr || *path == '\0' || keyword == nullptr || *keyword == '\0' || out == nullptr) return 0;
  if (out_size == 0 || out_size >= 256) return 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
  if (!file) return 0;
  int found = 0;
  char line[256] = {};
  // Reads at most 254 characters at a time. A longer line arrives in pieces that are searched
  // separately, so a keyword split between two pieces is not found.
  while (std::fgets(line, 255, file.get()) != nullptr) {
    for (char& c : line)
      if (c == '\r' || c == '\n') c = '\0';
    // The keyword may stand anywhere in the line, and blanks after it stay in the result.
    const char* at = std::strstr(line, keyword);
    if (at == nullptr) continue;
    const char* rest = at + std::strlen(keyword);
    const std::size_t n = strnlen(rest, out_size - 1);
    std::memcpy(out, rest, n);
    out[n] = '\0';
    // The loop goes on, so the last match wins: lines "ID=1" and "ID=2" with keyword "ID=" give
    // "2".
    found = 1;
  }
  return found;
}

// Tokens are cut in place: the caller's text is changed and the result points into it. A null
// cursor afterwards marks the end.
char* get_next_string(char** cursor, const char* delimiters) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  if (delimiters == nullptr) delimiters = "";
  char* text = *cursor;
  // strchr also finds the terminator of `delimiters`, so without the test for zero the end of the
  // text would count as a delimiter.
  const auto is_delimiter = [delimiters](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };

  // Delimiters between quotes belong to the token: with ",", the text "a,b",c starting at its
  // quote gives a,b and leaves the cursor on c.
  if (*text == '"') {
    char* token = text + 1;
    char* close = std::strchr(token, '"');
    if (close == nullptr) {
      *cursor = nullptr;
      return token;
    }
    *close = '\0';
    if (is_delimiter(close[1])) {
      *cursor = close + 2;
      return token;
    }
    *cursor = nullptr;
    return nullptr;
  }
  if (*text == '\0') {
    *cursor = nullptr;
    return nullptr;
  }
  char* end = text;
  while (*end != '\0' && !is_delimiter(*end)) ++end;
  // Two delimiters in a row give an empty token, but nothing after the last one ends the walk:
  // "a,,b" gives "a", "" and "b", "a," just "a".
  if (*end == '\0') {
    *cursor = nullptr;
  } else {
    *end = '\0';
    *cursor = end + 1;
  }
  return text;
}

int asciiToObjId(const char* text, ObjIdList* out) {
  if (out == nullptr) return 1;
  out->count = 0;
  if (text == nullptr) return 1;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // Numbers read so far are kept, so "10 20 x" succeeds with two entries.
    if (end == p) break;  // not a number: the list ends here
    // One number more than the list holds fails the call, with the full list left in place.
    if (out->count == static_cast<int32_t>(OBJID_MAX)) return 1;
    // A number outside 32 bits is stored as the nearest limit and is no error.
    out->ids[out->count++] = v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
    p = end;
  }
  return out->count == 0 ? 1 : 0;
}
