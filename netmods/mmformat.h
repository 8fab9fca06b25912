// The 13 value formats of the Modbus master modules (device maps, import,
// export): the word order and width of each, its keyword in a device map,
// its text in the Format setups, its valid range, and the conversions
// between Modbus words and values.
//
// "First" and "second" are the two consecutive registers of a 32-bit value
// in address order; every register is a 16-bit word as Modbus transfers it.
#pragma once
#include <array>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/regcat.h"

enum MMFormat : uint8_t {
  MM_IEEE_FLOAT = 0,     // first register the high 16 bits
  MM_SWAPPED_FLOAT = 1,  // first register the low 16 bits
  MM_PACKED_BOOL = 2,    // 16 booleans, bit 15 the first
  MM_SINT16 = 3,
  MM_SINT32 = 4,         // first register high
  MM_S32_2143 = 5,       // first register low
  MM_S32_M10K_4321 = 6,  // first x 10000 + second, both signed 16-bit
  MM_S32_M10K_2143 = 7,  // second x 10000 + first
  MM_UINT16 = 8,
  MM_UINT32 = 9,
  MM_U32_2143 = 10,
  MM_U32_M10K_4321 = 11,  // both unsigned 16-bit
  MM_U32_M10K_2143 = 12,
};
inline constexpr uint8_t MM_FORMAT_COUNT = 13;

struct MMFormatInfo {
  const char* keyword;  // in a device map (compared without letter case)
  const char* text;     // the Format setups' enumeration text
  uint8_t registers;    // words of one value
  double low, high;     // valid range (also the bounds of the scaling setups)
};
inline constexpr std::array<MMFormatInfo, MM_FORMAT_COUNT> MM_Formats{{
    {"IEEEFloat", "IEEE Float", 2, -3.402823466e38, 3.402823466e38},
    {"SwappedFloat", "IEEE Float Little Endian", 2, -3.402823466e38, 3.402823466e38},
    {"PackedBool", "Packed Boolean", 1, 0, 0},
    {"SINT16", "Signed 16B", 1, -32768, 32767},
    {"SINT32", "Signed 32B", 2, -2147483648.0, 2147483647.0},
    {"S32-2143", "Signed 32B Little Endian", 2, -2147483648.0, 2147483647.0},
    {"S32-M10k-4321", "Signed 32B-M10k", 2, -327680000, 327670000},
    {"S32-M10k-2143", "Signed 32B-M10k Little Endian", 2, -327680000, 327670000},
    {"UINT16", "Unsigned 16B", 1, 0, 65535},
    {"UINT32", "Unsigned 32B", 2, 0, 4294967295.0},
    {"U32-2143", "Unsigned 32B Little Endian", 2, 0, 4294967295.0},
    {"U32-M10k-4321", "Unsigned 32B-M10k", 2, 0, 655350000},
    {"U32-M10k-2143", "Unsigned 32B-M10k Little Endian", 2, 0, 655350000},
}};

// The text a string cell of a master module holds, "" when it holds none.
inline const char* MM_text_of(const AnyData& cell) {
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&cell));
  return text != nullptr ? text : "";
}

constexpr bool MM_is_float(uint32_t f) { return f == MM_IEEE_FLOAT || f == MM_SWAPPED_FLOAT; }
constexpr bool MM_is_two_word(uint32_t f) { return f < MM_FORMAT_COUNT && MM_Formats[f].registers == 2; }
constexpr bool MM_is_signed(uint32_t f) { return f >= MM_SINT16 && f <= MM_S32_M10K_2143; }
// The formats whose value is unsigned 32-bit, and the 16-bit ones.
constexpr bool MM_is_unsigned_32(uint32_t f) { return f >= MM_UINT32 && f <= MM_U32_M10K_2143; }
constexpr bool MM_is_signed_32(uint32_t f) { return f >= MM_SINT32 && f <= MM_S32_M10K_2143; }

// The Format setups' enumeration (the rows with their texts) and the
// Scaling setups' (0 "No", 1 "Yes") of the import and export modules.
extern const EnumList MM_Format_Enums;
extern const EnumList MM_Scaling_Enums;

// The row of a device-map keyword (letter case ignored), -1 when none.
int MM_format_of_keyword(const char* keyword, std::size_t length);

// The 32 bits of a float format as received (first, second in address
// order).
uint32_t MM_float_bits(uint32_t format, uint16_t first, uint16_t second);
// The integer of an integer format (rows 3 to 12; second unused for the
// 16-bit rows); 0 for the float and packed-boolean rows.
int64_t MM_raw_integer(uint32_t format, uint16_t first, uint16_t second);

// The words of `value` in a format other than Packed Boolean: a float format
// takes the value as IEEE single precision; an integer format truncates it
// toward zero after holding it at the format's range (NaN as 0), but the
// unsigned 32-bit formats keep the low 32 bits of the truncated value, the
// M10k ones splitting those. Answers the words written (1 or 2).
int MM_encode(uint32_t format, double value, uint16_t* words);
