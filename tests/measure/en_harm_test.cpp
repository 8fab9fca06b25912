// The harmonics service fed with FFT windows: the 150/180-cycle and
// 10-minute harmonics, the buffer hand-over, mains signalling, the filter
// correction, the getters' bounds and the debug stream.
#include "measure/en_harm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/clk_time_settings.h"
#include "host/time_ravo.h"
#include "measure/en_harm_tables.h"
#include "measure/qcalc_seam.h"
#include "measure/symmtric.h"
#include "support/debug_capture.h"
#include "support/harmonics_service.h"

namespace {

constexpr uint32_t kNow = fixture::kServiceTestTime;  // 22:13:20 UTC
constexpr float kScale = 690.0f / 32768.0f;           // V1 at the factory full scale
// One half cycle at 60 Hz in time-base ticks.
constexpr uint32_t kHalfCycle60Hz = 34372;

void expect_rel(float actual, double expected) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4) << "expected " << expected;
}

class HarmonicsService : public fixture::HarmonicsServiceTest {
 protected:
  // The spectrum of the tests on V1: bins a1 32768, a3 3277, a4 655, a5 1638.
  void spectrum() {
    feed.set_magnitude(0, 12, 32768);
    feed.set_magnitude(0, 36, 3277);
    feed.set_magnitude(0, 48, 655);
    feed.set_magnitude(0, 60, 1638);
  }
};

TEST_F(HarmonicsService, HarmonicsOfA150180CycleInterval) {
  spectrum();
  feed.set_magnitude(0, 14, 1000);  // interharmonic group 1 (between orders 1 and 2)
  feed.windows(14);
  EXPECT_EQ(ENHARM_harmonicsStep150180(), 0) << "the buffer is handed over after 15 windows";
  feed.windows(1);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  EXPECT_EQ(ENHARM_harmonicsStep150180(), 0);

  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(0, 0), 690.0);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(2, 0), 69.0042);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_TOTAL, 0), 78.3676);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_CAP, 0), 275.027);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_IND, 0), 24.2599);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_EVEN, 0), 13.7924);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_ODD, 0), 77.1443);
  expect_rel(ENHARM_get150180CycleInterharmonicMagnitude(1, 0), 21.0571);
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicPhase(2, 0), 0.0f);
  EXPECT_EQ(ENHARM_get150180CycleUpdateTime().seconds, kNow);
  EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(0, 1), 0.0f);  // nothing on V2

  // With a measured fundamental of 60 Hz the filter correction applies.
  QCALC_SEAM_setHalfCycleTicks(kHalfCycle60Hz);
  feed.windows(15);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(2, 0), 69.0196);
}

TEST_F(HarmonicsService, GettersAnswerZeroOutsideTheirTables) {
  for (uint16_t c = 0; c < 7; ++c) feed.set_magnitude(c, 12, 32768);
  feed.windows(15);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  const struct {
    uint16_t channel;
    int valid;
  } channels[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {0xFFFF, 0}};
  for (const auto& c : channels) {
    EXPECT_EQ(ENHARM_isValidChannel(c.channel), c.valid) << c.channel;
    EXPECT_EQ(ENHARM_get150180CycleHarmonicMagnitude(0, c.channel) != 0.0f, c.valid == 1) << c.channel;
  }
  for (uint16_t index : {55, 56, 0xFFFF}) EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicMagnitude(index, 0), 0.0f);
  for (uint16_t group : {50, 0xFFFF}) {
    EXPECT_FLOAT_EQ(ENHARM_get150180CycleInterharmonicMagnitude(group, 0), 0.0f);
    EXPECT_FLOAT_EQ(ENHARM_get150180CycleHarmonicPhase(group, 0), 0.0f);
    EXPECT_FLOAT_EQ(ENHARM_getTenMinInterharmonicMagnitude(group, 0), 0.0f);
    EXPECT_FLOAT_EQ(ENHARM_getTenMinHarmonicPhase(group, 0), 0.0f);
  }
  EXPECT_FLOAT_EQ(ENHARM_getTenMinHarmonicMagnitude(55, 0), 0.0f);
}

// Buffers are handed over in turn; one that is taken again while still
// waiting for the harmonics step is a self-test failure, reported once.
TEST_F(HarmonicsService, FullBuffersAreHandedOverInTurn) {
  spectrum();
  feed.windows(30);
  EXPECT_EQ(ENHARM_harmonicsTaskBist(), 1);
  feed.windows(15);  // the third hand-over takes buffer 0 again, still full
  EXPECT_EQ(ENHARM_harmonicsTaskBist(), 0);
  EXPECT_EQ(ENHARM_harmonicsTaskBist(), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ENHARM_harmonicsStep150180(), 1) << i;
    expect_rel(ENHARM_get150180CycleHarmonicMagnitude(2, 0), 69.0042);
  }
  EXPECT_EQ(ENHARM_harmonicsStep150180(), 0);
  EXPECT_EQ(ENHARM_aggregationStep(), 0) << "no window waiting";
  EXPECT_EQ(ENHARM_aggregationTaskBist(), 1);
}

// A 10-minute flag closes the 10-minute interval and starts a synchronised
// 150/180-cycle interval, which fills alongside the free-running one.
TEST_F(HarmonicsService, TenMinuteIntervalAndSynchronisedInterval) {
  spectrum();
  feed.windows(5);
  EXPECT_EQ(ENHARM_harmonicsStepTenMin(), 0);
  feed.window(true);
  ASSERT_EQ(ENHARM_harmonicsStepTenMin(), 1);
  EXPECT_EQ(ENHARM_harmonicsStepTenMin(), 0);
  EXPECT_EQ(ENHARM_getTenMinUpdateTime(), kNow);
  expect_rel(ENHARM_getTenMinHarmonicMagnitude(2, 0), 69.0042);
  expect_rel(ENHARM_getTenMinHarmonicMagnitude(ENHARM_IDX_TOTAL, 0), 78.3676);

  feed.windows(9);  // the free-running interval: 15 windows
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  EXPECT_EQ(ENHARM_harmonicsStep150180(), 0);
  feed.windows(5);  // the synchronised one: 15 windows after the flag
  EXPECT_EQ(ENHARM_harmonicsStep150180(), 0);
  feed.windows(1);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  expect_rel(ENHARM_get150180CycleHarmonicMagnitude(2, 0), 69.0042);

  // The next 10-minute interval counts only its own windows: 15 with the
  // spectrum, then one without.
  feed.clear();
  feed.window(true);
  ASSERT_EQ(ENHARM_harmonicsStepTenMin(), 1);
  expect_rel(ENHARM_getTenMinHarmonicMagnitude(2, 0), 69.0042 * std::sqrt(15.0 / 16.0));
}

TEST(HarmonicsServiceFilter, BesselCorrection) {
  const struct {
    float f, corner;
    double gain;
    // clang-format off
  } cases[] = {
      {2500.0f, ENHARM_FILTER_CORNER_HZ, 0.96488}, {20000.0f, ENHARM_FILTER_CORNER_HZ, 0.01},
      {0.0f, ENHARM_FILTER_CORNER_HZ, 1.0},        {2500.0f, 0.0f, 1.0},
      {2500.0f, -1.0f, 1.0},
  };
  // clang-format on
  for (const auto& c : cases) expect_rel(ENHARM_get5thOrderBesselMagnitudeError(c.f, c.corner), c.gain);
}

TEST(HarmonicsServiceFilter, IntervalFlagsAndSquaredMagnitude) {
  const struct {
    uint16_t mode;
    int free, sync;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}, {3, 1, 0}};
  for (const auto& c : cases) {
    int f = -1, s = -1;
    ENHARM_getIntervalFlagsFromAggregationMode(c.mode, &f, &s);
    EXPECT_EQ(f, c.free) << c.mode;
    EXPECT_EQ(s, c.sync) << c.mode;
  }
  const Complex big{-2147483647 - 1, -2147483647 - 1};
  EXPECT_EQ(ENHARM_calculateSquaredMagnitude(&big), int64_t{1} << 53);
  const Complex small{3, 4};
  EXPECT_EQ(ENHARM_calculateSquaredMagnitude(&small), 0);
  EXPECT_FLOAT_EQ(ENHARM_normalizeAngleDegrees(-350.0f), 10.0f);
}

// Four bins around the signalling frequency, read from the whole window
// (3790 Hz lies beyond the aggregated bins); the bins just outside carry a
// large value, so a wrong pick shows.
TEST_F(HarmonicsService, MainsSignallingBins) {
  const struct {
    uint16_t frequency;
    uint16_t first_bin;
  } cases[] = {{217, 42}, {213, 41}, {10, 1}, {3790, 756}};
  QCALC_SEAM_setHalfCycleTicks(kHalfCycle60Hz);
  for (const auto& c : cases) {
    feed.clear();
    for (uint16_t k = 0; k < 4; ++k) feed.set_magnitude(0, static_cast<uint16_t>(c.first_bin + k), 1);
    feed.set_magnitude(0, static_cast<uint16_t>(c.first_bin - 1), 1000);
    if (c.first_bin + 4 < ENHARM_WINDOW_BINS) feed.set_magnitude(0, static_cast<uint16_t>(c.first_bin + 4), 1000);
    feed.set_magnitude(0, 12, 100);
    ENHARM_registerMainsSignalingFrequency(c.frequency, 0, 2, 1);
    feed.window();
    const float e = ENHARM_get5thOrderBesselMagnitudeError(c.frequency, ENHARM_FILTER_CORNER_HZ);
    expect_rel(ENHARM_getMainsSignalMagnitude(2), 2.0 * kScale / e);
    expect_rel(ENHARM_getMainsSignalFundamentalMagnitude(2), 100.0 * kScale);
    EXPECT_FLOAT_EQ(ENHARM_getMainsSignalMagnitude(2), 0.0f) << "a read resets it";
  }
}

TEST_F(HarmonicsService, MainsSignallingSlots) {
  EXPECT_FLOAT_EQ(ENHARM_getMainsSignalMagnitude(0), -1.0f);
  EXPECT_FLOAT_EQ(ENHARM_getMainsSignalMagnitude(5), -1.0f);
  EXPECT_FLOAT_EQ(ENHARM_getMainsSignalFundamentalMagnitude(0), -1.0f);
  ENHARM_registerMainsSignalingFrequency(217, 4, 0, 1);
  ENHARM_registerMainsSignalingFrequency(217, 4, 7, 1);  // no such slot: ignored
  feed.set_magnitude(4, 43, 1000);
  feed.window();  // no fundamental measured: nothing to scale the bins by
  EXPECT_FLOAT_EQ(ENHARM_getMainsSignalMagnitude(0), 0.0f);

  QCALC_SEAM_setHalfCycleTicks(kHalfCycle60Hz);
  feed.window();
  EXPECT_GT(ENHARM_getMainsSignalMagnitude(0), 0.0f);
  {
    fixture::DebugCapture debug;
    ENHARM_outputMainsSignalingTable();
    EXPECT_EQ(debug.text(),
              "\nMSE table outputs\nMSE[0].magnitude = 0.000000\nMSE[0].fundamental = 0.000000\n"
              "MSE[0].channel = 4\nMSE[0].frequency = 217\n");
  }
  ENHARM_registerMainsSignalingFrequency(217, 4, 0, 0);
  EXPECT_FLOAT_EQ(ENHARM_getMainsSignalMagnitude(0), -1.0f);
  ENHARM_init();
  EXPECT_EQ(ENHARM_get150180CycleUpdateTime().seconds, 0u);
}

TEST_F(HarmonicsService, DebugModeSwitch) {
  fixture::DebugCapture debug;
  const struct { uint16_t mode, number; } refused[] = {{1, 51}, {1, 0}, {2, 51}, {5, 1}, {0xFFFF, 1}};
  for (const auto& r : refused) EXPECT_EQ(ENHARM_setDebugMode(r.mode, r.number), 0) << r.mode << "," << r.number;
  EXPECT_EQ(debug.take(), "");

  // Each switch prints the disabled line of the mode it leaves.
  const struct {
    uint16_t mode, number;
    const char* text;
  } switches[] = {
      {1, 50,
       "10/12-Cycle Harmonic Debug Enabled\nPrinting 10/12-cycle results for harmonic #50\n"
       "Time,V1Mag,V1Phs,V2Mag,V2Phs,V3Mag,V3Phs,I1Mag,I1Phs,"
       "I2Mag,I2Phs,I3Mag,I3Phs,3SecCounter,3SecSyncCounter,10MinCounter\n"},
      {2, 3,
       "10/12-Cycle Harmonic Debug Disabled\n10/12-Cycle Interharmonic Debug Enabled\n"
       "Printing 10/12-cycle results for interharmonic #3\nTime,V1Mag,V2Mag,V3Mag,I1Mag,I2Mag,I3Mag,"
       "3SecCounter,3SecSyncCounter,10MinCounter\n"},
      {3, 0,
       "10/12-Cycle Interharmonic Debug Disabled\n10/12-Cycle Symmetrical Components Debug Enabled\n"
       "Time,VZeroMag,VZeroPhs,VPosMag,VPosPhs,VNegMag,VNegPhs,IZeroMag,IZeroPhs,IPosMag,IPosPhs,"
       "INegMag,INegPhs,4-30u2,4-30u0,3SecCounter,3SecSyncCounter,10MinCounter\n"},
      {4, 0,
       "10/12-Cycle Symmetrical Components Debug Disabled\n10/12-Cycle V1-phase Debug Enabled\n"
       "Time,V1Phase-relative-to-sampling-window"},
      {0, 0, "10/12-Cycle V1-phase Debug Disabled\n"},
      {0, 0, ""},
  };
  for (const auto& sw : switches) {
    ASSERT_EQ(ENHARM_setDebugMode(sw.mode, sw.number), 1) << sw.mode;
    EXPECT_EQ(debug.take(), sw.text) << sw.mode;
  }
}

// The debug lines of a window and of a 150/180-cycle interval, in local
// time (time zone and daylight saving of the Clock).
TEST_F(HarmonicsService, DebugLines) {
  const AnyData tz = CLK_TZOffset;
  CLK_TZOffset = AnyData_Make(ADT_INT32, 3600);
  spectrum();
  fixture::DebugCapture debug;
  ENHARM_setDebugMode(1, 3);
  feed.windows(14);  // the mode takes effect at the next window
  debug.take();
  feed.window();
  const std::string zeros = "0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,";
  EXPECT_EQ(debug.take(), "23:13:20.000,69.0042,0.0000," + zeros + "15,0,15\n");
  ENHARM_harmonicsStep150180();
  EXPECT_EQ(debug.take(), "23:13:20.000,69.0042,0.0000," + zeros + "150/180-Cyc\n");

  ENHARM_setDebugMode(4, 0);
  feed.set_phasor(0, 12, Complex{1, 1});
  feed.window();
  debug.take();
  feed.window();
  EXPECT_EQ(debug.take(), "23:13:20.000,45.0000\n");
  CLK_TZOffset = tz;
  ENHARM_setDebugMode(0, 0);
}

}  // namespace
