// The calculation core: ratios and scales, calibration constants by wiring,
// phase checks, RMS from accumulated sums and the user calibration set.
#include "measure/calc_JZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/bvreg.h"
#include "framework/enreg.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/str_texts.h"
#include "measure/calibrat.h"
#include "measure/complex.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "tests/support/common_calls.h"
#include "tests/support/measure_engine.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// The calculation core keeps its setup, tables and readings in globals, so whatever a test changes
// lasts until something puts it back.
class CalcTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::start_measurement_engine(); }
  // Setup values, offsets, delays and readings go back first and CalcInit runs last, because the
  // ratios, scales and constants are derived from them. Inputs not listed here, such as VPrim and
  // IPrim, must be restored by the test that changes them.
  void TearDown() override {
    AnyData_Set_Float(&VSec, 120.0f);
    AnyData_Set_Float(&ISec, 5.0f);
    POW_VoltsMode.v.u32 = 0;
    POW_PhaseOrder.v.u32 = 0;
    for (AnyData* o : {&V2N_offset, &V3N_offset, &I2N_offset}) AnyData_Set_INT32(o, 0);
    for (uint16_t g = 0; g < 12; ++g) CALI_delayWrite(g, 0.0f, CALI_NO_PORT, 0);
    for (float& f : calc_calRmsNow) f = 0.0f;
    CtempRMS[0] = CtempRMS[2] = 0.0;
    CALC_resetUserCalConstants();
    CalcInit();
  }
};

TEST_F(CalcTest, RatiosAndScalesFromTheSetup) {
  EXPECT_FLOAT_EQ(ptRatio, 1.0f);
  EXPECT_FLOAT_EQ(ctRatio, 1.0f);
  EXPECT_FLOAT_EQ(fullScale[GC_V1N], 690.0f);
  EXPECT_FLOAT_EQ(fullScale[GC_I2N], 0.75f);
  EXPECT_FLOAT_EQ(fullScale[GC_I3O], 24.0f);
  EXPECT_FLOAT_EQ(fullScale[GC_V4N], 0.0f);
  EXPECT_DOUBLE_EQ(Scale[GC_V3N], 690.0);
  // Index 12 lies just past the twelve channels, 0 to 11, and holds a fixed large value instead of
  // a scale.
  EXPECT_DOUBLE_EQ(Scale[12], 999999.999);
  EXPECT_DOUBLE_EQ(VAscale[GC_V1N][GC_I1O], 690.0 * 24.0);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&Vnom), 690.0f);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&Inom), 0.75f);
  EXPECT_FLOAT_EQ(qcalc_hsScale[GC_I1O], 24.0f);
  // The same product as VAscale, in thousands: 690 x 24 / 1000 = 16.56.
  EXPECT_FLOAT_EQ(qcalc_hsKvaScale[0][1], 690.0f * 24.0f / 1000.0f);
  // Force levels: 0.072464 % of 690 V and 0.000833 % of 24 A.
  EXPECT_NEAR(ForceSecondary[0], 0.5, 1e-5);
  // This works out at 0.00019992. The voltage level above, 690 x 0.00072464 = 0.5000016, is why
  // that check allows a difference of 1e-5.
  EXPECT_NEAR(Force[4], 24.0 * 0.000833 / 100.0, 1e-9);
  EXPECT_FLOAT_EQ(qcalc_hsForce[0], static_cast<float>(Force[0]));
}

TEST_F(CalcTest, ZeroSecondaryNeverDivides) {
  // With a primary of 480 a division by the zero secondary would give infinity; the ratio falls
  // back to 1 instead, and the scales built on it stay finite.
  AnyData_Set_Float(&VPrim, 480.0f);
  AnyData_Set_Float(&VSec, 0.0f);
  AnyData_Set_Float(&ISec, 0.0f);
  CalcInit_scales();
  EXPECT_FLOAT_EQ(ptRatio, 1.0f);
  EXPECT_FLOAT_EQ(ctRatio, 1.0f);
  EXPECT_TRUE(std::isfinite(Scale[GC_V1N]));
  // TearDown restores the secondaries but not this primary.
  AnyData_Set_Float(&VPrim, 120.0f);
}

TEST_F(CalcTest, NeutralAnswersBeyondTheChannels) {
  EXPECT_EQ(CALC_GetChannel(12), 0);
  EXPECT_EQ(CALC_GetChannel(5), 5);
  EXPECT_FLOAT_EQ(CALC_GetScale(12), 0.0f);
  EXPECT_FLOAT_EQ(CALC_getCalConst(12), 1.0f);
  EXPECT_FLOAT_EQ(CALC_getUserCalConst(6), 1.0f);
  EXPECT_FLOAT_EQ(CALC_getRms(7), 0.0f);
  EXPECT_EQ(CALC_GetRmsCnt(3), 0u);
  CtempRMS[4] = 3.75;
  AnyData_Set_Float(&IPrim, 10.0f);
  CalcInit_scales();
  // The stored value is on the secondary side: with 10 A to 5 A the ratio is 2, and 3.75 x 2 =
  // 7.5.
  EXPECT_FLOAT_EQ(CALC_getRms(4), 7.5f);
  AnyData_Set_Float(&IPrim, 5.0f);
  // Cleared by hand, since TearDown resets just the entries 0 and 2.
  CtempRMS[4] = 0;
}

TEST_F(CalcTest, CalibrationConstantsFollowTheWiring) {
  // Three different delays make it visible which channel's value, or which mean, ends up where.
  // They are written in microseconds and come out of CalDelay in seconds.
  CALI_delayWrite(GC_V1N, 10.0f, CALI_NO_PORT, 0);
  CALI_delayWrite(GC_V2N, 30.0f, CALI_NO_PORT, 0);
  CALI_delayWrite(GC_V3N, 50.0f, CALI_NO_PORT, 0);
  CALC_writeUserCalConst(GC_V2N, 1.005f, 0);
  POW_VoltsMode.v.u32 = 4;
  CalcInit_cal_const();
  EXPECT_NEAR(CalDelay[GC_V3N], 30e-6, 1e-12);  // V3N takes V2N's terms
  EXPECT_NEAR(CalRMSConst[GC_V3N], 1.005, 1e-6);
  // 20 is the mean of V1N's 10 and the 30 that V3N now uses. The user constant 1.005 has moved to
  // V3N with the delay, so V2N's own RMS constant is back at 1.
  EXPECT_NEAR(CalDelay[GC_V2N], 20e-6, 1e-12);
  EXPECT_DOUBLE_EQ(CalRMSConst[GC_V2N], 1.0);
  POW_VoltsMode.v.u32 = 6;
  CalcInit_cal_const();
  // The mean of 10 and 50. In this mode V3N keeps its own 50, and the 30 written for V2N itself
  // plays no part, though it happens to be the same number.
  EXPECT_NEAR(CalDelay[GC_V2N], 30e-6, 1e-12);  // (V1N + V3N) / 2
  EXPECT_DOUBLE_EQ(CalRMSConst[GC_V2N], 1.0);
  EXPECT_NEAR(CalDelay[GC_V3N], 50e-6, 1e-12);
}

TEST_F(CalcTest, OffsetsByWiring) {
  AnyData_Set_INT32(&V2N_offset, 7);
  AnyData_Set_INT32(&V3N_offset, -3);
  AnyData_Set_INT32(&I2N_offset, 5);
  EXPECT_EQ(CALC_getCalOffset(GC_V2N), 7);
  EXPECT_EQ(CALC_getCalOffset(GC_V3N), -3);
  // The waveform offset is the stored offset with its sign turned: -3 becomes 3.
  EXPECT_EQ(CALC_getWaveformOffsetToApply(GC_V3N), 3);
  POW_VoltsMode.v.u32 = 4;
  EXPECT_EQ(CALC_getCalOffset(GC_V2N), 0);
  // V3N takes V2N's 7 in mode 4, not its own -3, just as it takes V2N's calibration terms.
  EXPECT_EQ(CALC_getCalOffset(GC_V3N), 7);
  POW_VoltsMode.v.u32 = 1;
  EXPECT_EQ(CALC_getCalOffset(GC_I2N), 0);
  EXPECT_EQ(CALC_getCalOffset(GC_V5V), 0);
  EXPECT_EQ(QCALC_GetDCOffset(9), 0);
}

TEST_F(CalcTest, PhaseReversal) {
  // No FFT data: every phasor is zero, so the measured rotation is ABC.
  CtempRMS[0] = 120.0;
  // Close to Va on purpose: 120 / 119 is about 1.01, far below the limit of 10, so the rotation
  // comparison takes place.
  CtempRMS[2] = 119.0;
  POW_PhaseOrder.v.u32 = 1;  // "ACB"
  CalcPhaseReversal();
  EXPECT_EQ(calc_rtPhsOrder, 0);
  EXPECT_EQ(PhaseReversalRT.type, ADT_BOOLEAN);
  // The measured order is 0 and the configured one 1; the flag reports that they differ, and
  // clears below once both are 0.
  EXPECT_EQ(PhaseReversalRT.v.u32, 1u);
  POW_PhaseOrder.v.u32 = 0;
  CalcPhaseReversal();
  EXPECT_EQ(PhaseReversalRT.v.u32, 0u);
  // Va 120, Vc 5: the ratio 24 is above 10, so no reversal whatever the rotation.
  CtempRMS[2] = 5.0;
  POW_PhaseOrder.v.u32 = 1;
  CalcPhaseReversal();
  EXPECT_EQ(PhaseReversalRT.v.u32, 0u);
  // With Vc at zero no ratio can be formed, and the answer is again no reversal although the
  // configured order is still 1.
  CtempRMS[2] = 0.0;
  CalcPhaseReversal();
  EXPECT_EQ(PhaseReversalRT.v.u32, 0u);
  // 3-wire wiring reads the same directions as ACB.
  POW_VoltsMode.v.u32 = 1;
  CalcPhaseReversal();
  EXPECT_EQ(calc_rtPhsOrder, 1);
  CalcPhaseReversalCurrents();
  EXPECT_EQ(calc_phsDirectionIca, 1);
}

TEST_F(CalcTest, RmsFromAccumulatedSums) {
  CalcAccumBuffer buffer{};
  // The reset must leave this field alone while it prepares the rest of the buffer.
  buffer.kept = 77;
  CALC_JZ_resetBuffer(&buffer);
  EXPECT_EQ(buffer.kept, 77u);
  EXPECT_EQ(buffer.marker, 0x8000);
  // Starting at 5, so the zeros below prove that both outputs are written even when there is
  // nothing to average.
  double out[2] = {5, 5};
  EXPECT_DOUBLE_EQ(CALC_JZ_voltageChannelRms(0, &buffer, out), 0.0);  // no counts
  EXPECT_DOUBLE_EQ(out[0], 0.0);
  EXPECT_DOUBLE_EQ(out[1], 0.0);
  EXPECT_DOUBLE_EQ(CALC_JZ_currentPhaseChannelRms(5, &buffer, out), 0.0);
  // One block of 1024 samples of +-16384 counts, k = 1.
  buffer.count[GC_V1N] = 1;
  // The sum is 2^38, beyond 32 bits, so the product has to start from a 64-bit factor. Divided by
  // the 1024 samples it gives 16384 squared, whose root is the 16384 used below.
  buffer.sumsq[GC_V1N] = int64_t{1024} * 16384 * 16384;
  EXPECT_DOUBLE_EQ(CALC_JZ_voltageChannelRms(0, &buffer, out), 0.0);  // calc_calRmsNow stays 0 here
  // The inverse of the 690 V full scale, so that the two cancel and the factor k becomes 1. The
  // expected result is then 16384 x 4.3158e-05, about 0.7071.
  calc_calRmsNow[GC_V1N] = 1.0f / 690.0f;
  EXPECT_NEAR(CALC_JZ_voltageChannelRms(0, &buffer, out), 16384 * 4.3158372875155485e-05, 1e-4);
  EXPECT_NEAR(out[1], 0.0, 1e-9);
  // A current adds its two stages.
  buffer.count[GC_I1N] = 1;
  // This stage adds a block of 1024 samples but no squares. The sum 1024 x 10000 is therefore
  // spread over 2048 samples: the mean is 5000, which is the 100 x 100 / 2 under the root below.
  buffer.count[GC_I1O] = 1;
  buffer.sumsq[GC_I1N] = int64_t{1024} * 100 * 100;
  calc_calRmsNow[GC_I1N] = 1.0f / 0.75f;
  const double r = CALC_JZ_currentPhaseChannelRms(4, &buffer, out);
  EXPECT_NEAR(r, std::sqrt(100.0 * 100.0 / 2) * 4.3158372875155485e-05, 1e-6);
  EXPECT_DOUBLE_EQ(CALC_JZ_voltageChannelRms(4, &buffer, out), 0.0);  // not a voltage channel
}

TEST_F(CalcTest, NoiseRemovalKeepsTheFloor) {
  CalcAccumBuffer buffer{};
  buffer.count[0] = 1;
  buffer.sum[0] = 1024;
  buffer.sumsq[0] = 2048;
  // Far more noise than signal: subtracting it from 2048 would go below zero. The result stops at
  // the part owed to the mean, 1024 x 1024 / (1 x 1024) = 1024, so the variance cannot turn
  // negative.
  CalNoiseSqrd[0] = 10000.0f;
  CalcRemoveNoise(&buffer);
  EXPECT_EQ(buffer.sumsq[0], 1024);  // sum^2 / (n x 1024)
  CalcInit_cal_const();
}

TEST_F(CalcTest, DerivedVoltage) {
  // The root of 30000 is about 173.2, or 100 times the root of 3. Inputs of 0.1 would give about
  // 0.17 by the same rule, which the force level turns into 0.
  EXPECT_NEAR(CALC_JZ_voltageDerived(100, 100, 100), std::sqrt(30000.0), 1e-9);
  EXPECT_DOUBLE_EQ(CALC_JZ_voltageDerived(0.1, 0.1, 0.1), 0.0);  // below the force level
  EXPECT_DOUBLE_EQ(dsqrt(-1.0), 0.0);
}

// ---- user calibration constants -------------------------------------------

struct UserCalCall {
  // The argument a is made over this storage, so the two are kept together in one object and end
  // together.
  AnyBuffer<256> buffer{};
  AnyData a{};
  // Packs the words as the array argument of a call. The calls answer in the same AnyData, so a
  // test reads the result type or the exception from a afterwards.
  explicit UserCalCall(std::vector<uint32_t> words) {
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT32_ARRAY(&a, words.data(), static_cast<uint32_t>(words.size()));
  }
};

// The count word covers the set id and the values, so nine values need a count of 10. It is passed
// in, not worked out, so that a test can send one that does not fit.
std::vector<uint32_t> user_cal_words(uint32_t count, uint32_t id, std::vector<uint32_t> values) {
  std::vector<uint32_t> w = {count, id};
  w.insert(w.end(), values.begin(), values.end());
  return w;
}

TEST_F(CalcTest, SetUserCalConstants) {
  // Values travel in millionths: 1000000 stands for 1.0.
  std::vector<uint32_t> ones(9, 1000000);
  UserCalCall ok(user_cal_words(10, 1, ones));
  ASSERT_EQ(CALC_setUserCalConstants(&ok.a), 1);
  EXPECT_EQ(ok.a.type, ADT_BOOLEAN_PTR);
  for (uint16_t g = 0; g < 12; ++g) EXPECT_FLOAT_EQ(CALC_getUserCalConst(g), 1.0f) << g;

  // No two values are alike, so one written to the wrong channel would show: position 3 is V3N
  // with 1.003, position 6 is I3N and position 7 is I1O.
  std::vector<uint32_t> values = {1001000, 1002000, 1003000, 1004000, 1005000, 1006000, 1007000, 1008000, 1009000};
  UserCalCall set(user_cal_words(10, 1, values));
  ASSERT_EQ(CALC_setUserCalConstants(&set.a), 1);
  EXPECT_NEAR(CALC_getUserCalConst(GC_V3N), 1.003, 1e-6);
  EXPECT_NEAR(CALC_getUserCalConst(GC_I1O), 1.007, 1e-6);
  EXPECT_NEAR(CalRMSConst[GC_I3N], 1.006, 1e-6);  // recomputed

  // Read back: {10; set id; the nine raw values}.
  AnyBuffer<256> buf;
  AnyData get = AnyData_MakeBuffer(buf.data());
  // The argument is the id of the set wanted; the answer replaces it in the same AnyData.
  AnyData_Set_UINT32_POINT(&get, 1);
  ASSERT_EQ(CALC_getUserCalConstants(&get), 1);
  EXPECT_EQ(get.type, ADT_UINT32_ARRAY);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&get, 0), 10u);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&get, 1), 1u);
  // The first two elements are the count and the set id, so the values start at element 2.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&get, i + 2), values[i]) << i;

  // One value out of its register's bounds: refused with its position, nothing written.
  std::vector<uint32_t> bad = ones;
  // One more than the largest value accepted further down. It sits at index 4 and is reported as
  // 5, since positions count from 1.
  bad[4] = 1010107;
  UserCalCall out(user_cal_words(10, 1, bad));
  EXPECT_EQ(CALC_setUserCalConstants(&out.a), 0);
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&out.a, &e));
  EXPECT_EQ(e.code, EXC_BAD_ARGUMENT);
  EXPECT_EQ(e.value, 5);
  EXPECT_STREQ(e.text, Str_OutOfBounds);
  // The third value sent was 1.0 and stood before the bad one, yet V3N still has 1.003 from the
  // earlier call. So the whole list has to be checked before the first write.
  EXPECT_NEAR(CALC_getUserCalConst(GC_V3N), 1.003, 1e-6);
  // The bounds themselves are accepted.
  std::vector<uint32_t> edges = ones;
  edges[0] = 990094;
  edges[8] = 1010106;
  UserCalCall edge(user_cal_words(10, 1, edges));
  EXPECT_EQ(CALC_setUserCalConstants(&edge.a), 1);
}

TEST_F(CalcTest, SetUserCalConstantsRefusals) {
  struct Case {
    std::vector<uint32_t> words;
    uint16_t code;
    const char* text;
  };
  const std::vector<uint32_t> ones(9, 1000000);
  // The first case is consistent in itself, but one value short of a full set. In the second the
  // count promises a value that is not there. The third has the right shape and names a set that
  // does not exist, which gives another code with the same text.
  const Case cases[] = {
      {user_cal_words(9, 1, std::vector<uint32_t>(8, 1000000)), EXC_BAD_ARGUMENT, Str_BadArray},
      {user_cal_words(2, 1, {}), EXC_BAD_ARGUMENT, Str_BadArray},
      {user_cal_words(10, 2, ones), EXC_NOT_IMPLEMENTED, Str_BadArray},
  };
  for (const Case& k : cases) {
    UserCalCall c(k.words);
    EXPECT_EQ(CALC_setUserCalConstants(&c.a), 0);
    ExtException e{};
    ASSERT_TRUE(AnyData_Get_ExtExcept(&c.a, &e));
    EXPECT_EQ(e.code, k.code);
    EXPECT_STREQ(e.text, k.text);
  }
  AnyBuffer<64> buf;
  AnyData wrong = AnyData_MakeBuffer(buf.data());
  // A single number equal to a valid count is still refused, because the argument has to be an
  // array.
  AnyData_Set_UINT32_POINT(&wrong, 10);
  EXPECT_EQ(CALC_setUserCalConstants(&wrong), 0);
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&wrong, &e));
  EXPECT_STREQ(e.text, Str_WrongDataType);
}

TEST_F(CalcTest, UserCalSets) {
  AnyBuffer<64> buf;
  AnyData sets = AnyData_MakeBuffer(buf.data());
  ASSERT_EQ(CALC_getSupportedCalConstantSets(&sets), 1);
  // The list has the same form as the other answers: a count of 1, then the one set id, 1.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&sets, 0), 1u);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&sets, 1), 1u);
  // Reuses the storage of sets, so the checks on sets must come before this line.
  AnyData two = AnyData_MakeBuffer(buf.data());
  AnyData_Set_UINT32_POINT(&two, 2);
  EXPECT_EQ(CALC_getUserCalConstants(&two), 0);
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&two, &e));
  EXPECT_EQ(e.code, 9);
  EXPECT_STREQ(e.text, Str_OutOfBounds);
  CALC_writeUserCalConst(GC_I3O, 1.0012345f, 1);
  // 1.0012345 is 1001234.5 millionths; the register shows it rounded up, not cut to 1001234.
  EXPECT_EQ(AnyData_CastTo_Fixed6(&CALC_i3OUserCal), 1001235);
}

// ---- complex routines -----------------------------------------------------------

TEST(Complex, PhasesRotationsAndCrossProducts) {
  const Complex zero{0, 0}, up{1, 0}, down{0, -1};
  EXPECT_FLOAT_EQ(ComplexPhase(&zero), 0.0f);
  // The angle is measured from the positive second axis towards the first, as atan2(first, second)
  // gives it: (1, 0) is 90 degrees and (0, -1) is 180.
  EXPECT_FLOAT_EQ(ComplexPhase(&up), 90.0f);
  EXPECT_FLOAT_EQ(ComplexPhase(&down), 180.0f);
  Complex r{};
  const Complex a{1000, 0};
  sym_shift120(&a, &r);
  // 1000 x cos 120 = -500 and 1000 x sin 120 = 866.03, stored as the whole number 866. The shift
  // by 240 changes just the sign of the second part.
  EXPECT_EQ(r.first, -500);
  EXPECT_EQ(r.second, 866);
  sym_shift240(&a, &r);
  EXPECT_EQ(r.first, -500);
  EXPECT_EQ(r.second, -866);
  const Complex b{0, 1};
  // 1 x 1 - 0 x 0 = 1. Swapping the operands turns the sign, so their order matters to callers.
  EXPECT_EQ(ComplexCrossProduct(&up, &b), 1);
  EXPECT_EQ(ComplexCrossProduct(&b, &up), -1);
  // Doubled, the parts are 4000000000 and its negative, outside the 32-bit range on both sides;
  // the product stops at the limits instead of wrapping round.
  const Complex big{2000000000, -2000000000};
  ComplexMultiplyFloat(&big, 2.0f, &r);
  EXPECT_EQ(r.first, INT32_MAX);
  EXPECT_EQ(r.second, INT32_MIN);
}

}  // namespace
