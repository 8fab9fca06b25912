// The correction-curve parser of the Instrument Transformer Correction
// modules: any bytes as a curve text (cut at a NUL, as a register's text
// is). It must never read past the text or write past the table; a success
// leaves 1 to 8 points of 1 or 2 values, a failure a table of 0 points or
// the 8 read before a ninth.
#pragma once
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "measure/itc_parse.h"

namespace fuzz {

inline void itc_parse_input(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ItcCorrectionTable table{};
  if (ITC_Parse_Data(text.c_str(), &table) != 0) {
    check(table.count >= 1.0f && table.count <= ITC_MAX_POINTS, "a parsed curve without 1 to 8 points");
    check(table.dimension == 1.0f || table.dimension == 2.0f, "a parsed curve of neither 1 nor 2 values a point");
  } else {
    check(table.count == 0.0f || table.count == ITC_MAX_POINTS, "a refused curve that keeps some points");
  }
}

}  // namespace fuzz
