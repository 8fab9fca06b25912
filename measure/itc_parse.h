// The correction-curve texts of the Instrument Transformer Correction
// module: a list of points in braces, "{100,1.000},{10,1.000}" (two values
// per point) or "{5},{4}" (one), or three single values "{1,2,3}". Texts
// come from clients; the parser reads at most the 120 characters a setup
// text holds and never more than 8 points.
#pragma once
#include <cstdint>

inline constexpr uint16_t ITC_MAX_TEXT = 120;
inline constexpr uint16_t ITC_MAX_POINTS = 8;

struct ItcPoint {
  float x;
  float y;
};

// A parsed curve: point count, values per point (1 or 2), the points.
struct ItcCorrectionTable {
  float count;
  float dimension;
  ItcPoint points[ITC_MAX_POINTS];
};

// Parses a curve text (NUL-terminated) into the table; 1 on success. A text
// without a first value, or a point with another number of values than the
// first, leaves the table {0, 0} and fails; a ninth point fails with the
// eight read kept. White space anywhere is ignored.
int ITC_Parse_Data(const char* text, ItcCorrectionTable* table);
