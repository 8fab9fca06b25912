// The flicker statistics (see flk_stat.h).
#include "modules/flk_stat.h"

#include <cmath>
#include <limits>

#include "framework/clk.h"
#include "framework/saturate.h"
#include "host/debug.h"
#include "modules/flk.h"
#include "modules/flksrv.h"

// Sorts instantaneous flicker values into a histogram per phase, turns it into Pst, and turns the
// collected Pst values into Plt. Arriving values go through the add function into the class
// counts; the short-term calculation reads these, publishes through the Flicker module, feeds the
// Plt sum and clears the histogram; the long-term calculation uses and clears that sum. Where both
// intervals end together, Pst has to be calculated before Plt, or the last Pst is left out.
std::array<std::array<uint32_t, FLK_STAT_NUM_CLASSES>, FLK_STAT_NUM_ENTRIES> flk_stat_instantaneousFlickerStats{};
std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_numberOfInstantaneousFlickerValues{};
std::array<int32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_storeInstantaneousValues = {1, 1, 1};
std::array<std::array<float, FLK_STAT_TEMP_VALUES>, FLK_STAT_NUM_ENTRIES> flk_stat_tempInstantaneousFlickerValues{};
std::array<uint16_t, FLK_STAT_NUM_ENTRIES> flk_stat_tempInstantaneousFlickerCount{};
std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_timeOfPstInitialization{};
std::array<uint32_t, FLK_STAT_NUM_ENTRIES> FLK_STAT_timeOfPltInitialization{};
std::array<float, FLK_STAT_NUM_ENTRIES> flk_stat_pltIntermediateValue{};
std::array<uint32_t, FLK_STAT_NUM_ENTRIES> flk_stat_numberOfPstValuesUsedInPltCalculation{};
std::array<int32_t, 1> FLK_STAT_initializationTimeUpdateRequired{};

namespace {

struct LinearRange {
  float low;
  float high;
  uint32_t classes;
  float width;
};
constexpr float FLT_LARGEST = std::numeric_limits<float>::max();
// Class numbers run on from range to range, so the class counts must add up to
// FLK_STAT_NUM_CLASSES: 100 + 450 + 450 + 900 + 450 + 450 + 90 + 9 + 1 = 2900. Each range starts
// where the one before it ends, so no value falls between two.
constexpr std::array<LinearRange, 9> flk_stat_linearRangeInfo = {{
    {0.0f, 0.01f, 100, 0.0001f},
    {0.01f, 0.1f, 450, 0.0002f},
    {0.1f, 1.0f, 450, 0.002f},
    {1.0f, 10.0f, 900, 0.01f},
    {10.0f, 100.0f, 450, 0.2f},
    {100.0f, 1000.0f, 450, 2.0f},
    {1000.0f, 10000.0f, 90, 100.0f},
    {10000.0f, 100000.0f, 9, 10000.0f},
    {100000.0f, FLT_LARGEST, 1, FLT_LARGEST},
}};

// The table's entries must stand in falling order of percent, because Pst is found in a single
// upward pass through the classes.
struct Percentile {
  float percent;  // of time exceeded
  float weight;
};
// clang-format off
constexpr std::array<Percentile, 15> flk_stat_shortTermFlickerCoefficients = {{
    {80.0f, 0.0267f}, {50.0f, 0.0267f}, {30.0f, 0.0267f}, {17.0f, 0.056f}, {13.0f, 0.056f},
    {10.0f, 0.056f},  {8.0f, 0.056f},   {6.0f, 0.056f},   {4.0f, 0.0219f}, {3.0f, 0.0219f},
    {2.2f, 0.0219f},  {1.5f, 0.0175f},  {1.0f, 0.0175f},  {0.7f, 0.0175f}, {0.1f, 0.0314f},
}};
// clang-format on

std::size_t entry(uint16_t instance, uint16_t phase) { return std::size_t{instance} * FLK_STAT_NUM_PHASES + phase; }

uint32_t local_time() { return AnyData_CastTo_UINT32(&CLK_LocalTime); }

void flk_stat_addInstantaneousFlickerValue(std::size_t e, float value) {
  const int32_t k = FLK_STAT_classOf(value);
  if (k < 0) return;
  // The class and the total rise together, so the total stays the sum of the classes; a value
  // without a class enters neither.
  flk_stat_instantaneousFlickerStats[e][static_cast<std::size_t>(k)] += 1;
  FLK_STAT_numberOfInstantaneousFlickerValues[e] += 1;
}

}  // namespace

// For example, 150 passes the first five ranges, which hold 2350 classes, and lies (150 - 100) / 2
// = 25 classes into the sixth, so its class is 2375. A value on a border, such as 1.0, belongs to
// the upper range.
int32_t FLK_STAT_classOf(float v) {
  uint32_t first = 0;
  for (const LinearRange& r : flk_stat_linearRangeInfo) {
    if (r.low <= v && v < r.high) {
      const auto in_range = Util_saturate<uint32_t>((v - r.low) / r.width);
      return static_cast<int32_t>(std::min<uint32_t>(first + in_range, FLK_STAT_NUM_CLASSES - 1));
    }
    first += r.classes;
  }
  return -1;
}

void FLK_STAT_initializePstStats(uint16_t instance, uint16_t phase, int keep_time) {
  const std::size_t e = entry(instance, phase);
  if (keep_time == 0) FLK_STAT_timeOfPstInitialization[e] = local_time();
  // The flag goes down before the counts are cleared and comes up last, so a value arriving in
  // between is buffered and not wiped.
  FLK_STAT_storeInstantaneousValues[e] = 0;
  flk_stat_instantaneousFlickerStats[e].fill(0);
  FLK_STAT_numberOfInstantaneousFlickerValues[e] = 0;
  FLK_STAT_storeInstantaneousValues[e] = 1;
}

void FLK_STAT_initializePltStats(uint16_t instance, uint16_t phase, int keep_time) {
  const std::size_t e = entry(instance, phase);
  if (keep_time == 0) FLK_STAT_timeOfPltInitialization[e] = local_time();
  flk_stat_pltIntermediateValue[e] = 0.0f;
  flk_stat_numberOfPstValuesUsedInPltCalculation[e] = 0;
}

void FLK_STAT_initializeAllFlickerStats(uint16_t instance, int keep_time) {
  FLK_STAT_initializationTimeUpdateRequired[instance] = keep_time == 1 ? 1 : 0;
  for (uint16_t p = 0; p < FLK_STAT_NUM_PHASES; ++p) {
    FLK_STAT_initializePstStats(instance, p, keep_time);
    FLK_STAT_initializePltStats(instance, p, keep_time);
    flk_stat_tempInstantaneousFlickerCount[entry(instance, p)] = 0;
  }
}

void FLK_STAT_addInstantaneousFlickerValueToStats(uint16_t instance, uint16_t phase, float value) {
  const std::size_t e = entry(instance, phase);
  uint16_t& waiting = flk_stat_tempInstantaneousFlickerCount[e];
  if (FLK_STAT_storeInstantaneousValues[e] == 1) {
    if (waiting > 0) {
      // The newest waiting value leaves first; order does not matter, since the histogram only
      // counts. With 3 waiting, the next 3 arrivals empty the buffer.
      waiting -= 1;
      if ((flksrv_debugState & FLKSRV_DEBUG_BUFFER) != 0)
        varg_debug("FLKSTAT: Module Index=%u, Phase Index=%u, Temp Index=%u\n", unsigned{instance}, unsigned{phase},
                   unsigned{waiting});
      flk_stat_addInstantaneousFlickerValue(e, flk_stat_tempInstantaneousFlickerValues[e][waiting]);
    }
    flk_stat_addInstantaneousFlickerValue(e, value);
    return;
  }
  if (waiting < FLK_STAT_TEMP_VALUES) {
    flk_stat_tempInstantaneousFlickerValues[e][waiting] = value;
    waiting += 1;
  } else if ((flksrv_debugState & FLKSRV_DEBUG_BUFFER) != 0) {
    varg_debug("FLKSTAT: Temp buffer full for phase %u\n", unsigned{phase});
    // Clearing the debug bit reports a full buffer once and not for each dropped value; it also
    // silences the message above until the bit is set again.
    flksrv_debugState &= ~FLKSRV_DEBUG_BUFFER;
  }
}

void FLK_STAT_calculateShortTermFlicker(uint16_t instance, uint16_t phase) {
  const std::size_t e = entry(instance, phase);
  const uint32_t n = FLK_STAT_numberOfInstantaneousFlickerValues[e];
  if (n != 0) {
    const auto& counts = flk_stat_instantaneousFlickerStats[e];
    std::array<float, 15> values{};
    std::size_t target = 0;
    std::size_t range = 0;
    uint32_t class_in_range = 0;
    uint64_t m = 0;
    float p_prev = 100.0f;
    for (std::size_t k = 0; k < FLK_STAT_NUM_CLASSES && m < n && target < values.size(); ++k) {
      while (class_in_range >= flk_stat_linearRangeInfo[range].classes) {
        class_in_range = 0;
        if (++range == flk_stat_linearRangeInfo.size()) return;  // the ranges ran out
      }
      const LinearRange& r = flk_stat_linearRangeInfo[range];
      const float low = r.low + r.width * static_cast<float>(class_in_range);
      const float high = low + r.width;
      ++class_in_range;
      if (counts[k] == 0) continue;
      // m counts the values up to and including this class, and p is the percentage above it, so p
      // falls from 100 to 0 during the pass.
      m += counts[k];
      const float p = (1.0f - static_cast<float>(m) / static_cast<float>(n)) * 100.0f;
      // An unchanged percentage would make the divisor below zero.
      if (p_prev == p) return;
      while (target < values.size() && flk_stat_shortTermFlickerCoefficients[target].percent >= p) {
        // Interpolates inside the class. If 5 of 10 values lie in class 1400 (5.00 to 5.01) and
        // the others higher, p falls from 100 to 50 there: 80 percent gets the factor (100 - 80) /
        // (100 - 50) = 0.4 and the value 5.004, and 50 percent gets the factor 1 and the value
        // 5.01.
        const float factor = (p_prev - flk_stat_shortTermFlickerCoefficients[target].percent) / (p_prev - p);
        if (factor < 0.0f) return;
        values[target++] = low + (high - low) * factor;
      }
      p_prev = p;
    }
    if (target < values.size()) return;
    float s = 0.0f;
    for (std::size_t j = 0; j < values.size(); ++j) s += flk_stat_shortTermFlickerCoefficients[j].weight * values[j];
    if (s < 0.0f) return;
    const float pst = std::sqrt(s);
    // Plt needs the mean of the cubes: Pst values of 1 and 2 give a sum of 9, a mean of 4.5 and a
    // Plt of about 1.65.
    flk_stat_pltIntermediateValue[e] += pst * pst * pst;
    flk_stat_numberOfPstValuesUsedInPltCalculation[e] += 1;
    FLK_update_pst_output_register(instance, phase, pst);
  }
  // This is also reached when no values came in, so the start time still moves on to the new
  // interval.
  FLK_STAT_initializePstStats(instance, phase, 0);
}

void FLK_STAT_calculateLongTermFlicker(uint16_t instance, uint16_t phase) {
  const std::size_t e = entry(instance, phase);
  const uint32_t n = flk_stat_numberOfPstValuesUsedInPltCalculation[e];
  // Returning here leaves the Plt start time as it was.
  if (n == 0) return;
  const float mean = flk_stat_pltIntermediateValue[e] / static_cast<float>(n);
  if (mean < 0.0f) return;
  FLK_update_plt_output_register(instance, phase, std::cbrt(mean));
  FLK_STAT_initializePltStats(instance, phase, 0);
}
