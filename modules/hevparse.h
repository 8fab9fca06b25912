// The Harmonics Evaluation module's limit texts: entries "h<order>-<limit>"
// separated by ";", each setting the limit in percent (0 to 100) of one
// harmonic order 2 to 50, with blanks allowed before the "h", before the "-"
// and after the number. Example: "h2-2.0;h3-5.0;h4-1.0".
//
// A text that does not parse gives a negative code and an error text of at
// most 50 characters: the code's prefix, a blank and the failing entry, cut
// to fit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t HEV_NUM_LIMITS = 49;  // orders 2 to 50
inline constexpr int HEV_FIRST_ORDER = 2;
inline constexpr int HEV_LAST_ORDER = 50;
inline constexpr std::size_t HEV_ERROR_BUFFER_SIZE = 51;

// One order's limit: present 1 when the text sets one.
struct HevLimit {
  uint8_t present = 0;
  float limit = 0.0f;
};
using HevLimitTable = std::array<HevLimit, HEV_NUM_LIMITS>;  // entry n - 2 for order n
using HevErrorBuffer = std::array<char, HEV_ERROR_BUFFER_SIZE>;

// Error codes.
enum HevParseError : int {
  HEV_PARSE_OK = 0,
  HEV_PARSE_TOKEN_NOT_FOUND = -1,
  HEV_PARSE_ILLEGAL_TOKEN = -2,
  HEV_PARSE_HARMONIC_OUT_OF_RANGE = -3,
  HEV_PARSE_VALUE_OUT_OF_RANGE = -4,
  HEV_PARSE_DUPLICATE = -5,
  HEV_PARSE_ILLEGAL_SYNTAX = -6,
};

// Clears the present flag of every entry.
void HEV_PARSE_Init_Table(HevLimitTable& table);
// Parses a whole text into the table (cleared first): 0, or the code of the
// first failing entry with its error text in `error`; the entries before it
// stay set.
int HEV_PARSE_Parse_SetupString(std::string_view text, HevLimitTable& table, HevErrorBuffer& error);
// One entry (the text between two ";"): 0 and the entry set, or its code.
int HEV_PARSE_Parse_TokenString(std::string_view entry, HevLimitTable& table);
// Passes blanks from `at`, then expects `token`: 0 with `at` after it,
// -1 at the end of the entry, -2 for any other character.
int HEV_PARSE_Find_Token(std::string_view entry, std::size_t& at, char token);
// 0 when only blanks follow `at`, else -6.
int HEV_PARSE_RunTo_End(std::string_view entry, std::size_t at);
// The error text "<prefix> <entry>" of a code, cut to 50 characters.
void HEV_PARSE_Build_ErrorString(int code, std::string_view entry, HevErrorBuffer& error);
