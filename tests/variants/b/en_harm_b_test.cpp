// Variant B keeps 40 harmonic orders: a debug number beyond them is still
// taken, and prints 0 instead of reading past the tables.
#include <gtest/gtest.h>

#include "host/time_ravo.h"
#include "measure/en_harm.h"
#include "measure/en_harm_tables.h"
#include "measure/qcalc_seam.h"
#include "support/debug_capture.h"
#include "support/fft_windows.h"

namespace {

TEST(HarmonicsServiceVariantB, OrdersBeyondTheTablesPrintZero) {
  static_assert(ENHARM_ORDERS == 40 && ENHARM_BINS == 482 && ENHARM_HARMONIC_VALUES == 45);
  fixture::fresh_harmonics_service();
  HOST_set_fixed_time(0);
  fixture::FftWindows feed;
  // Every bin gets the same nonzero magnitude, so a printed zero cannot come from an empty input.
  for (uint16_t k = 0; k < ENHARM_BINS; ++k) feed.set_magnitude(0, k, 1000);
  fixture::DebugCapture debug;
  ASSERT_EQ(ENHARM_setDebugMode(1, 45), 1);
  // Discards what was captured so far, leaving only the next window's output to compare.
  debug.take();
  feed.window();
  EXPECT_EQ(debug.take().rfind("00:00:00.000,0.0000,0.0000,", 0), 0u);
  // The counter-check: order 40 is the last one kept, so its line must not begin with a zero
  // value.
  ASSERT_EQ(ENHARM_setDebugMode(1, 40), 1);
  debug.take();
  feed.window();
  EXPECT_EQ(debug.take().rfind("00:00:00.000,0.0000,", 0), std::string::npos) << "order 40 is measured";
  // With the two windows fed above, this makes 15 before the step runs.
  feed.windows(13);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  EXPECT_GT(ENHARM_get150180CycleHarmonicMagnitude(39, 0), 0.0f);
  EXPECT_GT(ENHARM_get150180CycleHarmonicMagnitude(44, 0), 0.0f);  // Odd
  // Indexes start at 0, so 44 is the last of the 45 values and 45 the first beyond them.
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(45, 0), 0.0f);
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleInterharmonicMagnitude(40, 0), 0.0f);
  ENHARM_setDebugMode(0, 0);
  HOST_clear_fixed_time();
}

}  // namespace
