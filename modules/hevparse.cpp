// The Harmonics Evaluation module's limit texts (see hevparse.h).
#include "modules/hevparse.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// clang-format off
constexpr std::array<const char*, 6> HEV_PARSE_Prefixes = {
    "Error: Token not found: ",       "Error: Illegal token: ",
    "Error: Harmonic out of range: ", "Error: Value out of range: ",
    "Error: Duplicate harmonic entry: ", "Error: Illegal string syntax: ",
};
// clang-format on

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Only the flag is cleared; `limit` keeps its old number, so a reader must test `present` before
// using it.
void HEV_PARSE_Init_Table(HevLimitTable& table) {
  for (HevLimit& entry : table) entry.present = 0;
}

int HEV_PARSE_Find_Token(std::string_view entry, std::size_t& at, char token) {
  while (at < entry.size() && blank(entry[at])) ++at;
  if (at >= entry.size()) return HEV_PARSE_TOKEN_NOT_FOUND;
  if (entry[at] != token) return HEV_PARSE_ILLEGAL_TOKEN;
  ++at;
  return HEV_PARSE_OK;
}

int HEV_PARSE_RunTo_End(std::string_view entry, std::size_t at) {
  for (; at < entry.size(); ++at)
    if (!blank(entry[at])) return HEV_PARSE_ILLEGAL_SYNTAX;
  return HEV_PARSE_OK;
}

// Syntax is checked from left to right before any range, and the table is written last, so a
// failing entry changes nothing in it. An empty entry, such as the one after a closing ";", fails
// at the first token with -1.
int HEV_PARSE_Parse_TokenString(std::string_view entry, HevLimitTable& table) {
  // The conversions read a terminated copy; a NUL inside ends the entry.
  const std::string copy(entry.substr(0, entry.find('\0')));
  const std::string_view text(copy);
  std::size_t at = 0;
  if (int code = HEV_PARSE_Find_Token(text, at, 'h'); code != HEV_PARSE_OK) return code;

  char* end = nullptr;
  // In "h12-3.5" strtol reads 12 and leaves `end` at the "-". Without a number `end` stays at the
  // start, which the next line catches. An order too large for a long is clamped and then fails
  // the range check below.
  const long order = std::strtol(copy.c_str() + at, &end, 10);
  if (end == copy.c_str() + at) return HEV_PARSE_ILLEGAL_SYNTAX;
  at = static_cast<std::size_t>(end - copy.c_str());
  if (int code = HEV_PARSE_Find_Token(text, at, '-'); code != HEV_PARSE_OK) return code;

  const double value = std::strtod(copy.c_str() + at, &end);
  if (end == copy.c_str() + at) return HEV_PARSE_ILLEGAL_SYNTAX;
  at = static_cast<std::size_t>(end - copy.c_str());
  if (int code = HEV_PARSE_RunTo_End(text, at); code != HEV_PARSE_OK) return code;

  // This must come before the subtraction: order 2 maps to entry 0 and order 50 to entry 48, while
  // order 1 would wrap to a huge index.
  if (order < HEV_FIRST_ORDER || order > HEV_LAST_ORDER) return HEV_PARSE_HARMONIC_OUT_OF_RANGE;
  HevLimit& slot = table[static_cast<std::size_t>(order - HEV_FIRST_ORDER)];
  // Tested before the value, so "h3-5;h3-200" reports the duplicate and keeps 5.
  if (slot.present != 0) return HEV_PARSE_DUPLICATE;
  // "nan" is no limit: it could never be exceeded.
  if (!(value >= 0.0 && value <= 100.0)) return HEV_PARSE_VALUE_OUT_OF_RANGE;
  slot.present = 1;
  slot.limit = static_cast<float>(value);
  return HEV_PARSE_OK;
}

void HEV_PARSE_Build_ErrorString(int code, std::string_view entry, HevErrorBuffer& error) {
  // Codes -1 to -6 map to prefixes 0 to 5 (-3 gives 2), so the array must keep the order of the
  // enum. Any other code gets an empty prefix.
  const int index = -code - 1;
  const char* prefix =
      index >= 0 && index < static_cast<int>(HEV_PARSE_Prefixes.size()) ? HEV_PARSE_Prefixes[index] : "";
  const std::string piece(entry.substr(0, entry.find('\0')));
  std::snprintf(error.data(), error.size(), "%s %s", prefix, piece.c_str());
}

int HEV_PARSE_Parse_SetupString(std::string_view text, HevLimitTable& table, HevErrorBuffer& error) {
  HEV_PARSE_Init_Table(table);
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = text.find(';', start);
    const std::string_view entry =
        text.substr(start, semicolon == std::string_view::npos ? text.size() - start : semicolon - start);
    const int code = HEV_PARSE_Parse_TokenString(entry, table);
    if (code != HEV_PARSE_OK) {
      HEV_PARSE_Build_ErrorString(code, entry, error);
      return code;
    }
    if (semicolon == std::string_view::npos) return HEV_PARSE_OK;
    start = semicolon + 1;
  }
}
