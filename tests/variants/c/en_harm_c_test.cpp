// Variant C keeps one harmonic slot and has no interval symmetrical
// components: the service still aggregates its windows, and refuses the
// symmetrical-components debug mode.
#include <gtest/gtest.h>

#include <cmath>

#include "host/time_ravo.h"
#include "measure/en_harm.h"
#include "measure/en_harm_tables.h"
#include "measure/qcalc_seam.h"
#include "measure/symmtric.h"
#include "support/debug_capture.h"
#include "support/fft_windows.h"

namespace {

TEST(HarmonicsServiceVariantC, OneSlotAndNoSymmetricalDebug) {
  static_assert(ENHARM_ORDERS == 1 && ENHARM_BINS == 14 && ENHARM_HARMONIC_VALUES == 6);
  fixture::fresh_harmonics_service();
  fixture::DebugCapture debug;
  EXPECT_EQ(ENHARM_setDebugMode(3, 0), 0);
  EXPECT_EQ(debug.take(), "Symmetrical components 10/12-cycle debug mode not supported\n");

  fixture::FftWindows feed;
  feed.set_magnitude(0, 12, 32768);
  feed.set_magnitude(0, 13, 1000);
  feed.windows(15);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  // Order 1 takes bins N - 1 to N + 1.
  EXPECT_NEAR(ENHARM_get150180CycleHarmonicMagnitude(0, 0), std::hypot(32768.0, 1000.0) * 690.0 / 32768.0, 1e-3);
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(1, 0), 0.0f);  // Total: no orders above 1
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(6, 0), 0.0f);
  EXPECT_FLOAT_EQ(SYM_Registers[SYM_V_150180_FIRST + SYM_POS_MAG].v.f, 0.0f);
}

}  // namespace
