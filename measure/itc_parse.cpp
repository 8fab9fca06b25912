// The correction-curve parser (see itc_parse.h). Each value is read with a
// checked conversion (strtof with its end pointer) from a working copy that
// holds at most 120 characters, so neither the text nor the table is ever
// overrun.
#include "measure/itc_parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// One point "{v,v,...}" at `p` with at most `max` values, in the manner of
// a "{%f,%f,...}" format: the number of values converted before the first
// mismatch.
int scan_point(const char* p, int max, float* out) {
  if (*p != '{') return 0;
  ++p;
  for (int i = 0; i < max; ++i) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) return i;
    out[i] = v;
    p = end;
    if (i + 1 < max) {
      if (*p != ',') return i + 1;
      ++p;
    }
  }
  return max;
}

void fail(ItcCorrectionTable* table) {
  table->count = 0.0f;
  table->dimension = 0.0f;
}

}  // namespace

int ITC_Parse_Data(const char* text, ItcCorrectionTable* table) {
  if (table == nullptr) return 0;
  char work[ITC_MAX_TEXT + 1] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; text != nullptr && text[i] != '\0' && n < ITC_MAX_TEXT; ++i)
    if (std::isspace(static_cast<unsigned char>(text[i])) == 0) work[n++] = text[i];

  float first[3] = {};
  const int values = scan_point(work, 3, first);
  if (values <= 0) {
    fail(table);
    return 0;
  }
  if (values == 3) {
    for (int i = 0; i < 3; ++i) table->points[i] = ItcPoint{first[i], 0.0f};
    table->count = 3.0f;
    table->dimension = 1.0f;
    return 1;
  }

  int count = 0;
  for (const char* p = work; p != nullptr; p = std::strchr(p + 1, '{')) {
    if (count == ITC_MAX_POINTS) {  // a ninth point
      table->count = static_cast<float>(count);
      table->dimension = static_cast<float>(values);
      return 0;
    }
    float v[2] = {};
    if (scan_point(p, values, v) != values) {
      fail(table);
      return 0;
    }
    table->points[count++] = ItcPoint{v[0], values == 2 ? v[1] : 0.0f};
  }
  table->count = static_cast<float>(count);
  table->dimension = static_cast<float>(values);
  return 1;
}
