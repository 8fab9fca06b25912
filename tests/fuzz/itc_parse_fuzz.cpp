// Fuzz target of the correction-curve parser: any bytes as a curve text.
// The parser must never read past the text or write past the table, and a
// success must leave 1 to 8 points of 1 or 2 values.
//
// Built on its own as well:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/itc_parse_fuzz.cpp measure/itc_parse.cpp -o itc_parse_fuzz
//   ./itc_parse_fuzz tests/fuzz/corpus/itc_parse
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "measure/itc_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated, may hold NULs
  ItcCorrectionTable table{};
  const int ok = ITC_Parse_Data(text.c_str(), &table);
  if (ok != 0) {
    const bool sound = table.count >= 1.0f && table.count <= ITC_MAX_POINTS &&
                       (table.dimension == 1.0f || table.dimension == 2.0f);
    if (!sound) std::abort();
  } else if (!(table.count == 0.0f || table.count == ITC_MAX_POINTS)) {
    std::abort();
  }
  return 0;
}
