// The one float-to-integer conversion of the framework: truncates toward
// zero, holds values beyond the target's range at its limits and gives 0
// for NaN, so no conversion of a measured or written value is undefined.
#pragma once
#include <cmath>
#include <limits>
#include <type_traits>

template <class I>
I Util_saturate(long double x) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(x)) return 0;
  constexpr long double hi = static_cast<long double>(std::numeric_limits<I>::max());
  constexpr long double lo = static_cast<long double>(std::numeric_limits<I>::min());
  if (x >= hi) return std::numeric_limits<I>::max();
  if (x <= lo) return std::numeric_limits<I>::min();
  return static_cast<I>(x);
}
