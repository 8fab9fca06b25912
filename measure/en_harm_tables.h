// The layout of the harmonics service's tables, which the build's harmonic
// orders (variant.h) size: the bins aggregated, and the harmonic-magnitude
// table (orders 1 to H, then Total, Cap, Ind, Even, Odd) that
// ENHARM_get150180CycleHarmonicMagnitude and ENHARM_getTenMinHarmonicMagnitude
// read (measure/en_harm.h).
#pragma once
#include <cstdint>

#include "variant.h"

inline constexpr uint16_t ENHARM_ORDERS = variant::kHarmonicOrders;
inline constexpr uint16_t ENHARM_BINS = 12 * ENHARM_ORDERS + 2;        // bins aggregated (602)
inline constexpr uint16_t ENHARM_HARMONIC_VALUES = ENHARM_ORDERS + 5;  // orders, then 5 totals
// Indices of the totals in a harmonic-magnitude table.
inline constexpr uint16_t ENHARM_IDX_TOTAL = ENHARM_ORDERS;
inline constexpr uint16_t ENHARM_IDX_CAP = ENHARM_ORDERS + 1;
inline constexpr uint16_t ENHARM_IDX_IND = ENHARM_ORDERS + 2;
inline constexpr uint16_t ENHARM_IDX_EVEN = ENHARM_ORDERS + 3;
inline constexpr uint16_t ENHARM_IDX_ODD = ENHARM_ORDERS + 4;
