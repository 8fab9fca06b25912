// The Harmonics Evaluation module's limit texts on arbitrary input: the
// whole input is one Limits text. The parse answers 0 or one of the six
// codes, an error text that fits the 51-byte error buffer, and, when it
// succeeds, only limits of 0 to 100.
#pragma once
#include <cmath>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "modules/hevparse.h"

namespace fuzz {

inline void hev_limits_input(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HevLimitTable table{};
  HevErrorBuffer error{};
  error.fill('#');
  const int code = HEV_PARSE_Parse_SetupString(text, table, error);
  check(code <= 0 && code >= -6, "a code that is none of the parser's");
  if (code != 0) {
    check(strnlen(error.data(), error.size()) < error.size(), "an error text that does not fit its buffer");
    check(std::strncmp(error.data(), "Error: ", 7) == 0, "an error text without its prefix");
    return;
  }
  for (const HevLimit& entry : table) {
    check(entry.present == 0 || entry.present == 1, "a present flag that is neither 0 nor 1");
    if (entry.present != 0)
      check(std::isfinite(entry.limit) && entry.limit >= 0.0f && entry.limit <= 100.0f, "a limit outside 0 to 100");
  }
}

}  // namespace fuzz
