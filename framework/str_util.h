// Text operations: hexadecimal conversion, bounded copies, decimal text to
// number by width with range checks, number to decimal text, a keyword
// lookup in a text file and a tokenizer.
//
// Unlike the rest of the framework, the decimal parsers (asciiTo...) return
// 0 for success and 1 for failure. A parse fails when no digit was taken,
// when the conversion met a range error, or when anything but white space
// follows the number. The widths are the meter's: "long" is 32 bits, so
// asciiToSlong and asciiToUlong refuse what does not fit 32 bits here too.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- hexadecimal ---------------------------------------------------------------

// Pairs of hexadecimal digits (either case) become bytes, high nibble first;
// white space may stand anywhere, also between the two digits of a byte.
// 0 at the end of the text with no half byte pending; 1 for any other
// character, for a digit that arrives when `out` already holds `capacity`
// bytes, or for a trailing single digit. `*length` always holds the bytes
// completed.
int ascii_to_hex_str(uint8_t* out, uint32_t* length, uint32_t capacity, const char* text);
// Two upper-case hexadecimal digits per byte, a blank between bytes unless
// `no_separator` is 1, then a NUL. `out` holds 3 x count bytes (at least 1).
void hex_to_ascii_str(char* out, const uint8_t* bytes, uint32_t count, int no_separator);

// ---- bounded texts -------------------------------------------------------------

// The first occurrence of `pattern` lying wholly within the first n
// characters of `text` (or before its NUL); an empty pattern yields `text`;
// none yields nullptr.
const char* strnstr(const char* text, const char* pattern, std::size_t n);
// When `text` already holds `max` characters or more: 1, nothing appended.
// Else appends at most max - length characters of `addition` and a NUL (the
// buffer holds max + 1 bytes) and returns 0.
int strncat_maxstrlen(char* text, const char* addition, std::size_t max);
// Copies at most n characters, pads with NULs as a bounded copy does, and
// always writes a NUL at position n (the destination holds n + 1 bytes).
// Returns the destination.
char* strncpy_safe(char* destination, const char* source, std::size_t n);
// 0 for no text; 1 for an empty text or white space only; else 0.
int isAllWhitespace(const char* text);

// ---- decimal text to number ----------------------------------------------------

// Store the converted value even on failure (a range error stores the limit
// the conversion gives: INT32_MIN / INT32_MAX, 0xFFFFFFFF, +-HUGE_VAL).
int asciiToSlong(const char* text, int32_t* out);
int asciiToUlong(const char* text, uint32_t* out);
int asciiToDouble(const char* text, double* out);

// Store the value only on success and 0 otherwise. The unsigned forms take
// what an unsigned decimal conversion takes, a leading minus sign included
// ("-1" is 0xFFFFFFFF).
int asciiToSint(const char* text, int32_t* out);
int asciiToSint32(const char* text, int32_t* out);
int asciiToUint(const char* text, uint32_t* out);
int asciiToUint32(const char* text, uint32_t* out);
int asciiToSint16(const char* text, int16_t* out);   // -32768 to 32767
int asciiToUint16(const char* text, uint16_t* out);  // up to 65535
int asciiToSint8(const char* text, int8_t* out);     // -128 to 127
int asciiToUchar(const char* text, uint8_t* out);    // up to 255
int asciiToUint8(const char* text, uint8_t* out);    // up to 255
int asciiToFloat(const char* text, float* out);      // magnitude up to 3.4028235e38

// ---- number to decimal text ----------------------------------------------------

// Radix of lToStr: the value as signed (a leading "-" for negatives) or as
// its unsigned 32 bits. Any other radix writes the unsigned form.
inline constexpr int LTOSTR_SIGNED = -10;
inline constexpr int LTOSTR_UNSIGNED = 10;

// The decimal text of the value and a NUL (at most 12 bytes); returns the
// position of the NUL.
char* lToStr(int32_t value, char* out, int radix);
// The value narrowed to the width (sign- or zero-extended) and written by
// lToStr; each returns `out`.
char* sInt8ToAscii(int32_t value, char* out);
char* sInt16ToAscii(int32_t value, char* out);
char* sInt32ToAscii(int32_t value, char* out);
char* sIntToAscii(int32_t value, char* out);
char* sLongToAscii(int32_t value, char* out);
char* uInt8ToAscii(uint32_t value, char* out);
char* uInt16ToAscii(uint32_t value, char* out);
char* uInt32ToAscii(uint32_t value, char* out);
char* uIntToAscii(uint32_t value, char* out);
char* uLongToAscii(uint32_t value, char* out);

// ---- files and tokens ----------------------------------------------------------

// Reads the text file line by line (at most 254 characters a line, CR and LF
// dropped); for every line that holds `keyword`, the characters after its
// first occurrence (at most out_size - 1) go into `out`, so the last matching
// line wins. 1 when the keyword was found, else 0 (also for a missing or
// empty path or keyword, no output, an out_size of 0 or of 256 and more, or
// a file that cannot be opened).
int getKeywordFromFile(const char* path, const char* keyword, char* out, std::size_t out_size);

// Tokenizer over modifiable text. Returns the next token (terminated in
// place) and moves `*cursor` past it, or sets `*cursor` to nullptr at the
// end:
//   - no cursor (or *cursor null): nullptr;
//   - a text that starts with '"': the token runs to the next '"', which
//     becomes NUL; without one the token is the rest of the text and the
//     cursor ends; with one, the character after it must be a delimiter
//     (the cursor moves past it), otherwise (the end of the text included)
//     the cursor ends and nullptr is returned;
//   - an empty text: the cursor ends, nullptr;
//   - otherwise the token runs to the first delimiter, which becomes NUL;
//     without a delimiter the cursor ends. Consecutive delimiters give empty
//     tokens.
char* get_next_string(char** cursor, const char* delimiters);

// Up to 16 decimal numbers separated by blanks or tabs.
inline constexpr std::size_t OBJID_MAX = 16;
struct ObjIdList {
  int32_t count;
  int32_t ids[OBJID_MAX];
};
// The numbers of `text` into `out` (its count first); the numbers end at
// the first text that is not one. 1 for more than 16 numbers or none, else 0.
int asciiToObjId(const char* text, ObjIdList* out);
