// The demo waveform as half-cycle slots carry it on this host, and what a
// waveform reader measures of a run of samples: the frequency from their
// sign changes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/demo.h"

namespace demowave {

// One period of demo row `row` as two consecutive slots of n samples per
// half cycle hold it: 2n samples, sample m = row[m x 128 / 2n].
inline std::vector<int16_t> period(uint16_t row, uint16_t n) {
  std::vector<int16_t> out(2 * std::size_t{n});
  for (std::size_t m = 0; m < out.size(); ++m) out[m] = wfdemo_array[row][m * WFDEMO_SAMPLES / out.size()];
  return out;
}

// The frequency of a run of samples taken at `rate` per second, from its
// sign changes (a zero counts as positive): half a period from one change
// to the next, measured from the first to the last; 0 with fewer than two.
inline double sign_change_frequency(const std::vector<double>& values, double rate) {
  std::vector<std::size_t> changes;
  for (std::size_t k = 1; k < values.size(); ++k)
    if ((values[k - 1] < 0) != (values[k] < 0)) changes.push_back(k);
  if (changes.size() < 2) return 0;
  const double half_periods = static_cast<double>(changes.size() - 1);
  return rate * half_periods / 2.0 / static_cast<double>(changes.back() - changes.front());
}

}  // namespace demowave
