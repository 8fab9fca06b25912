// The tests of the harmonics service and the symmetrical components: the
// measurement engine from the factory state with the service, the
// symmetrical components and the half-cycle seam as at a fresh start, the
// clock fixed, and FFT windows to feed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "host/time_ravo.h"
#include "support/fft_windows.h"

namespace fixture {

inline constexpr uint32_t kServiceTestTime = 1700000000;  // 22:13:20 UTC

class HarmonicsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_harmonics_service();
    HOST_set_fixed_time(kServiceTestTime);
  }
  void TearDown() override {
    HOST_clear_fixed_time();
    QCALC_SEAM_reset();
    ENHARM_resetForTest();
  }
  FftWindows feed;
};

}  // namespace fixture
