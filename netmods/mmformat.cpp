// The Modbus master value formats.
#include "netmods/mmformat.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "framework/saturate.h"

namespace {

uint16_t lower_case(char c) { return static_cast<uint16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool equal_ignoring_case(const char* a, std::size_t n, const char* b) {
  // The length test comes first: the keyword is passed with a length and needs no closing NUL, and
  // equal lengths keep the loop inside both strings.
  if (std::strlen(b) != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower_case(a[i]) != lower_case(b[i])) return false;
  return true;
}

// The high and low halves of a two-word format in its word order.
bool high_first(uint32_t f) {
  // The two-word formats not listed here, the swapped float and the 2143 rows, put the low half in
  // the first register. A new high-first format must be added here, or MM_encode writes its words
  // in the wrong order.
  return f == MM_IEEE_FLOAT || f == MM_SINT32 || f == MM_S32_M10K_4321 || f == MM_UINT32 || f == MM_U32_M10K_4321;
}

void put_pair(uint32_t f, uint16_t high, uint16_t low, uint16_t* words) {
  words[0] = high_first(f) ? high : low;
  words[1] = high_first(f) ? low : high;
}

// Built from MM_Formats so that an enumeration number is also the row index and the MMFormat
// value; reordering the rows would change the meaning of stored Format setups.
constexpr std::array<EnumEntry, MM_FORMAT_COUNT> kFormatEntries = [] {
  std::array<EnumEntry, MM_FORMAT_COUNT> e{};
  for (uint16_t f = 0; f < MM_FORMAT_COUNT; ++f) e[f] = EnumEntry{f, MM_Formats[f].text};
  return e;
}();
constexpr std::array<EnumEntry, 2> kScalingEntries = {{{0, "No"}, {1, "Yes"}}};

}  // namespace

constinit const EnumList MM_Format_Enums{kFormatEntries.data(), MM_FORMAT_COUNT};
constinit const EnumList MM_Scaling_Enums{kScalingEntries.data(), 2};

int MM_format_of_keyword(const char* keyword, std::size_t length) {
  for (uint8_t f = 0; f < MM_FORMAT_COUNT; ++f)
    if (equal_ignoring_case(keyword, length, MM_Formats[f].keyword)) return f;
  return -1;
}

uint32_t MM_float_bits(uint32_t f, uint16_t first, uint16_t second) {
  // 1.0 has the bits 0x3F800000: it arrives as 0x3F80, 0x0000 in MM_IEEE_FLOAT and as 0x0000,
  // 0x3F80 in MM_SWAPPED_FLOAT, and both give the same result.
  return f == MM_SWAPPED_FLOAT ? (uint32_t{second} << 16) | first : (uint32_t{first} << 16) | second;
}

int64_t MM_raw_integer(uint32_t f, uint16_t first, uint16_t second) {
  const auto s = [](uint16_t w) { return int64_t{static_cast<int16_t>(w)}; };
  switch (f) {
    case MM_SINT16: return s(first);
    case MM_UINT16: return first;
    // The halves are joined unsigned and only then read as signed, so the sign comes from bit 31:
    // 0xFFFF, 0xFFFE gives -2.
    case MM_SINT32: return static_cast<int32_t>((uint32_t{first} << 16) | second);
    case MM_S32_2143: return static_cast<int32_t>((uint32_t{second} << 16) | first);
    // Both words carry a sign: 0xFFFF (-1) and 0xF6D7 (-2345) give -10000 - 2345 = -12345.
    case MM_S32_M10K_4321: return s(first) * 10000 + s(second);
    case MM_S32_M10K_2143: return s(second) * 10000 + s(first);
    case MM_UINT32: return (uint32_t{first} << 16) | second;
    case MM_U32_2143: return (uint32_t{second} << 16) | first;
    case MM_U32_M10K_4321: return int64_t{first} * 10000 + second;
    case MM_U32_M10K_2143: return int64_t{second} * 10000 + first;
    default: return 0;
  }
}

int MM_encode(uint32_t f, double value, uint16_t* words) {
  if (std::isnan(value)) value = 0;
  if (f >= MM_FORMAT_COUNT || f == MM_PACKED_BOOL) {
    words[0] = 0;
    return 1;
  }
  if (MM_is_unsigned_32(f)) {
    // The low 32 bits of the truncated value.
    const auto u = static_cast<uint32_t>(Util_saturate<int64_t>(value));
    if (f == MM_UINT32 || f == MM_U32_2143) {
      put_pair(f, static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u), words);
    } else {
      // 123456789 splits into 12345 and 6789, which MM_raw_integer joins again as 12345 * 10000 +
      // 6789.
      put_pair(f, static_cast<uint16_t>(u / 10000), static_cast<uint16_t>(u % 10000), words);
    }
    return 2;
  }
  const MMFormatInfo& info = MM_Formats[f];
  // Holding the value first keeps the narrowing below in range: an infinity becomes the largest
  // finite float, and a signed M10k quotient fits 16 bits.
  const double held = value < info.low ? info.low : value > info.high ? info.high : value;
  if (MM_is_float(f)) {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(held));
    put_pair(f, static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits), words);
    return 2;
  }
  const int64_t v = Util_saturate<int64_t>(held);
  if (info.registers == 1) {
    words[0] = static_cast<uint16_t>(v);
    return 1;
  }
  if (f == MM_SINT32 || f == MM_S32_2143) {
    const auto u = static_cast<uint32_t>(v);
    put_pair(f, static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u), words);
    return 2;
  }
  // The signed M10k split: both parts take the value's sign.
  const int64_t high = v / 10000;
  // Division truncates toward zero, so -12345 gives high -1 and low -2345.
  const int64_t low = v - high * 10000;
  put_pair(f, static_cast<uint16_t>(high), static_cast<uint16_t>(low), words);
  return 2;
}
