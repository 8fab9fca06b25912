// A harmonics chart record (template 14) with a falling spectrum of odd
// orders and its scale, channel and THD texts, for the golden picture and
// the benchmark.
#pragma once
#include <array>

#include "display/screen.h"

namespace rastertest {

struct HarmonicsChart {
  std::array<ScreenBarData, SCREEN_HARMONIC_BARS> bars{};
  ScreenParams record{};
  HarmonicsChart() {
    record.id = SCREEN_ID_HARMONICS;
    for (int k = 1; k < SCREEN_HARMONIC_BARS - 1; ++k) {
      const int order = k + 1;
      bars[k] = {order % 2 == 1 ? 1000 / order : 40 / order, 200};
      record.data[k] = &bars[k];
      record.attributes[k] = 1;
    }
    static constexpr const char* texts[] = {"20%", "10%",       "0%",    nullptr, "V",
                                            "1",   "HARMONICS", nullptr, "THD:",  "5.84%"};
    for (int i = 0; i < 10; ++i)
      if (texts[i] != nullptr) {
        record.data[64 + i] = texts[i];
        record.attributes[64 + i] = 1;
      }
  }
  HarmonicsChart(const HarmonicsChart&) = delete;
  HarmonicsChart& operator=(const HarmonicsChart&) = delete;
};

}  // namespace rastertest
