// The half-cycle result interface with no half-cycle data.
#include "measure/qcalc_JZ.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Arguments such as 99 and 50 lie past any plausible index, and every accessor here still has to
// answer a fixed value.
TEST(Qcalc, AccessorsAnswerNoDataWithoutDividing) {
  EXPECT_FLOAT_EQ(QCALC_getRms(3), 0.0f);
  EXPECT_EQ(QCALC_GetPeak(6), 0);
  EXPECT_EQ(QCALC_GetPeak(7), 0);
  EXPECT_FLOAT_EQ(QCALC_getHsCalRmsNow(99), 0.0f);
  EXPECT_EQ(QCALC_GetCalcsGainStage(2), 0);
  EXPECT_EQ(QCALC_GetSamplesGainStage(50), 0);
  // Index 9 gives the same pointer as index 0, so a caller gets a usable address instead of one
  // past the data.
  EXPECT_EQ(QCALC_GetSamplesPtr(9), QCALC_GetSamplesPtr(0));
  EXPECT_EQ(QCALC_getHalfCycleDataPointer(), &hc[0].results);
  EXPECT_FLOAT_EQ(QCALC_getKw(5), 0.0f);
  // Both stamps are 0 here, so the interval is 0 and a plain 4124672 / 0 would be infinite.
  const float f = QCALC_getHalfCycleFreq(4124672.0f, 1);
  EXPECT_TRUE(std::isfinite(f));
  EXPECT_FLOAT_EQ(f, 0.0f);
  EXPECT_FLOAT_EQ(QCALC_getHalfCycleFreq(1.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(QCALC_getHalfCycleFreq(1.0f, 400), 0.0f);
  EXPECT_FLOAT_EQ(QCALC_getDataFreq(), 0.0f);
  EXPECT_FLOAT_EQ(QCALC_getCurrentUsecsPerSample(0), 0.0f);
  EXPECT_FLOAT_EQ(QCALC_getCurrentUsecsPerSample(128), 0.0f);
  EXPECT_EQ(QCALC_getHcycleMaxTime(), 0u);
  EXPECT_EQ(QCALC_getTenMinuteSyncState(), 0);
  EXPECT_EQ(QCALC_getDspCalConstCrcStatus(), 1);
  // The sevens show that the call itself writes the zero.
  TimeStamp t{7, 7};
  QCALC_getHalfCycleDataStartTime(&t);
  EXPECT_EQ(t.seconds, 0u);
  EXPECT_EQ(QCALC_getZeroCrossingEvent(&t), 0);
  float v[6] = {1, 1, 1, 1, 1, 1};
  QCALC_fillZeroCrossSynchronizedRmsVoltages(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  for (float x : v) EXPECT_FLOAT_EQ(x, 0.0f);
}

TEST(Qcalc, HalfCycleFrequencyFromTheStampRing) {
  // One half cycle of 1/120 s at the current index 0, across the ring's wrap.
  qcalc_halfCycleDataTmbStamp[QCALC_STAMP_RING - 1] = 1000;
  // The rate passed below divided by this interval gives 4124672 / 34372 = 120.001 half cycles per
  // second, and QCALC_getDataFreq reports half of that.
  qcalc_halfCycleDataTmbStamp[0] = 1000 + 34372;
  qcalc_tmbStampIdxForHalfCycleData = 0;
  EXPECT_NEAR(QCALC_getHalfCycleFreq(4124672.0f, 1), 120.0, 0.01);
  EXPECT_NEAR(QCALC_getDataFreq(), 60.0, 0.01);
  EXPECT_NEAR(QCALC_getCurrentUsecsPerSample(512), 34372 * 1953.125 / 512, 0.01);
  // The ring is global, so it is zeroed again for the test that expects no data.
  qcalc_halfCycleDataTmbStamp[QCALC_STAMP_RING - 1] = 0;
  qcalc_halfCycleDataTmbStamp[0] = 0;
}

TEST(Qcalc, SelfTestAndRailConversion) {
  QCALC_BistThresholdMet = 0;
  EXPECT_EQ(QCALC_bist(), 0);
  EXPECT_EQ(QCALC_bist(), 1);
  // As many ticks as the rate passed to QCALC_getHalfCycleFreq above make one second, read back as
  // 1000000 microseconds.
  HcycleMaxInterval = 4124672;
  EXPECT_EQ(QCALC_getHcycleMaxTime(), 1000000u);
  QCALC_resetBist();
  EXPECT_EQ(HcycleMaxInterval, 0u);
  EXPECT_EQ(QCALC_convertSample2RailInUv(0), 3480000u);
  QCALC_setDspCalCrcFail();
  EXPECT_EQ(qcalc_dspCalConstSendState, 1);
}

}  // namespace
