// The demo measurement generator: values, registers it owns the tags of, the
// step cycle and the demo waveform record.
#include "measure/demo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/rand32767.h"
#include "measure/calc_JZ.h"
#include "measure/pow.h"
#include "measure/qcalc_JZ.h"
#include "storage/wre.h"

namespace {

// Seeds whose next generator value is 0 (no noise) or 32767 (the largest
// noise, 0.2 %): the state before a step whose top bits are all 0 or all 1.
constexpr uint32_t inverse_mod_2_32(uint32_t a) {
  uint32_t x = a;  // Newton: each step doubles the correct low bits
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
constexpr uint32_t seed_for_next_value(uint32_t value) {
  return ((value << 16) - 12345u) * inverse_mod_2_32(1103515245u);
}
constexpr uint32_t kDefaultSeed = 1;  // the generator's state before any seed
constexpr uint32_t kSeedNoNoise = seed_for_next_value(0);
constexpr uint32_t kSeedMaxNoise = seed_for_next_value(static_cast<uint32_t>(RAND32767_MAX));

float value_of(const AnyData& a) { return a.v.f; }

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pt_ = ptRatio;
    saved_ct_ = ctRatio;
    saved_v4_ = v4Ratio;
    std::memcpy(saved_polarity_, CALC_channelPolarity, sizeof saved_polarity_);
    ptRatio = ctRatio = v4Ratio = 1.0f;
    for (int16_t& p : CALC_channelPolarity) p = 1;
    DEMO_index = 0;
    for (double& pf : CtempPF) pf = 0.0;
  }
  void TearDown() override {
    ptRatio = saved_pt_;
    ctRatio = saved_ct_;
    v4Ratio = saved_v4_;
    std::memcpy(CALC_channelPolarity, saved_polarity_, sizeof saved_polarity_);
    RAND32767_seed(kDefaultSeed);
  }
  // One generator step without noise.
  static void step_exact() {
    RAND32767_seed(kSeedNoNoise);
    Calc_RavoDEMO();
  }

  float saved_pt_ = 1, saved_ct_ = 1, saved_v4_ = 1;
  int16_t saved_polarity_[7] = {};
};

TEST(Rand32767, StaysWithinZeroTo32767AndReachesBothEnds) {
  RAND32767_seed(kSeedNoNoise);
  EXPECT_EQ(RAND32767_next(), 0);
  RAND32767_seed(kSeedMaxNoise);
  EXPECT_EQ(RAND32767_next(), RAND32767_MAX);
  RAND32767_seed(12345);
  int low = RAND32767_MAX, high = 0;
  for (int i = 0; i < 200000; ++i) {
    const int v = RAND32767_next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, RAND32767_MAX);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, 10);
  EXPECT_GT(high, RAND32767_MAX - 10);
  // The same seed gives the same sequence.
  RAND32767_seed(7);
  const int first = RAND32767_next();
  RAND32767_seed(7);
  EXPECT_EQ(RAND32767_next(), first);
  RAND32767_seed(kDefaultSeed);
}

// The default framework's values (PT 120:120, CT 5:5, polarities normal)
// without noise, exactly as computed.
TEST_F(DemoTest, OneSecondValuesWithoutNoise) {
  step_exact();
  EXPECT_FLOAT_EQ(value_of(VaRT), 120.0f);
  EXPECT_FLOAT_EQ(value_of(VbRT), 120.0f);
  EXPECT_FLOAT_EQ(value_of(VcRT), 120.0f);
  EXPECT_FLOAT_EQ(value_of(VlnAveRT), 120.0f);
  EXPECT_NEAR(value_of(VabRT), 207.846f, 5e-4);
  EXPECT_FLOAT_EQ(value_of(VllAveRT), value_of(VabRT));
  EXPECT_FLOAT_EQ(value_of(IaRT), 3.75f);
  EXPECT_FLOAT_EQ(value_of(IbRT), 5.0f);
  EXPECT_FLOAT_EQ(value_of(IcRT), 4.25f);
  EXPECT_NEAR(value_of(IAveRT), 4.3333f, 1e-4);
  EXPECT_FLOAT_EQ(value_of(KWaRT), 0.423f);
  EXPECT_FLOAT_EQ(value_of(KWtotalRT), 1.4391f);
  EXPECT_FLOAT_EQ(value_of(KVAtotalRT), 1.56f);
  EXPECT_NEAR(value_of(KVRtotalRT), 0.60013f, 1e-5);
  EXPECT_FLOAT_EQ(value_of(PFaRT), -94.0f);
  EXPECT_FLOAT_EQ(value_of(PFbRT), -92.0f);
  EXPECT_FLOAT_EQ(value_of(PFcRT), -91.0f);
  EXPECT_FLOAT_EQ(value_of(PFtotalRT), -92.25f);
  EXPECT_NEAR(value_of(IunbRT), 15.3846f, 1e-4);
  EXPECT_FLOAT_EQ(value_of(VunbRT), 0.0f);
  // Slots 3 and 4 have no power: PF 100.
  EXPECT_EQ(CtempPF[3], 100.0);
  EXPECT_EQ(CtempPF[4], 100.0);
  // V4 = half of Vc, without a register handle.
  EXPECT_FLOAT_EQ(value_of(V4RT), 0.5f);
}

// The tags the generator owns: frequency, the PF lead/lag split and the
// quadrant flags; the phase-reversal value is cleared, its tag left alone.
TEST_F(DemoTest, TagsItOwns) {
  PhaseReversalRT.type = ADT_BOOLEAN;
  PhaseReversalRT.v.raw = 1;
  FrequencyRT.type = ADT_EXCEPTION;
  PFaLD_RT.type = ADT_FLOAT;
  PFaLD_RT.v.f = 12.5f;
  step_exact();
  EXPECT_EQ(FrequencyRT.type, ADT_FLOAT);
  EXPECT_FLOAT_EQ(value_of(FrequencyRT), 60.0f);
  for (const AnyData* lag : {&PFaLG_RT, &PFbLG_RT, &PFcLG_RT, &PFtotalLG_RT}) EXPECT_EQ(lag->type, ADT_FLOAT);
  for (const AnyData* lead : {&PFaLD_RT, &PFbLD_RT, &PFcLD_RT, &PFtotalLD_RT}) EXPECT_EQ(lead->type, ADT_EXCEPTION);
  EXPECT_FLOAT_EQ(value_of(PFaLG_RT), 94.0f);
  EXPECT_FLOAT_EQ(value_of(PFtotalLG_RT), 92.25f);
  EXPECT_FLOAT_EQ(value_of(PFaLD_RT), 12.5f);  // not available keeps its old value slot
  const std::array<const AnyData*, 4> quadrants = {&POW_Quadrant1, &POW_Quadrant2, &POW_Quadrant3, &POW_Quadrant4};
  for (std::size_t q = 0; q < 4; ++q) {
    EXPECT_EQ(quadrants[q]->type, ADT_BOOLEAN);
    EXPECT_EQ(quadrants[q]->v.u32, q == 0 ? 1u : 0u) << "quadrant " << q + 1;
  }
  EXPECT_EQ(PhaseReversalRT.type, ADT_BOOLEAN);
  EXPECT_EQ(PhaseReversalRT.v.u32, 0u);
}

// The generator leaves the tags of the one-second, MU and HS values alone.
TEST_F(DemoTest, WritesOnlyTheValuesOfRegistersTaggedByTheCalculationCore) {
  KWaRT.type = ADT_EXCEPTION;
  HSKWtotalRT.type = ADT_EXCEPTION;
  MV_VaRT.type = ADT_EXCEPTION;
  step_exact();
  EXPECT_EQ(KWaRT.type, ADT_EXCEPTION);
  EXPECT_EQ(HSKWtotalRT.type, ADT_EXCEPTION);
  EXPECT_EQ(MV_VaRT.type, ADT_EXCEPTION);
  EXPECT_FLOAT_EQ(value_of(KWaRT), 0.423f);
  EXPECT_FLOAT_EQ(value_of(MV_VaRT), 120.0f);
}

// With the largest noise (0.2 %) every value stays within its tolerance.
TEST_F(DemoTest, NoiseStaysWithinTwoTenthsOfAPercent) {
  for (uint32_t step = 0; step < DEMO_STEPS; ++step) {
    RAND32767_seed(kSeedMaxNoise);
    Calc_RavoDEMO();
    SCOPED_TRACE(step);
    EXPECT_NEAR(value_of(VaRT), 120.0f, 120.0f * 0.002f + 1e-4);
    EXPECT_NEAR(value_of(IbRT), 5.0f, 5.0f * 0.002f + 1e-6);
    // kW a = Va Ia 0.94 A: three noise factors.
    EXPECT_NEAR(value_of(KWaRT), 0.423f, 0.423f * 0.0061f);
    EXPECT_LE(value_of(VunbRT), 0.16f);
    EXPECT_FLOAT_EQ(value_of(FrequencyRT), 60.0f);
    EXPECT_EQ(POW_Quadrant1.v.u32, 1u);
  }
}

TEST_F(DemoTest, UnscaledCopiesAndPtRatio) {
  ptRatio = 4.0f;  // PT 480:120
  step_exact();
  EXPECT_FLOAT_EQ(value_of(VaRT), 480.0f);
  EXPECT_FLOAT_EQ(value_of(IaRT), 3.75f);
  EXPECT_FLOAT_EQ(value_of(MV_VaRT), 120.0f);
  EXPECT_FLOAT_EQ(value_of(MV_KWaRT), 0.423f);
  EXPECT_FLOAT_EQ(value_of(MV_V4RT), 0.5f);
  EXPECT_FLOAT_EQ(value_of(KWaRT), 4.0f * value_of(MV_KWaRT));
  EXPECT_FLOAT_EQ(value_of(KWtotalRT), 4.0f * value_of(MV_KWtotalRT));
  EXPECT_FLOAT_EQ(value_of(KVAtotalRT), 4.0f * value_of(MV_KVAtotalRT));
  // Unbalance is not scaled.
  EXPECT_NEAR(value_of(IunbRT), 15.3846f, 1e-4);
}

TEST_F(DemoTest, InvertedCurrentPolarities) {
  CALC_channelPolarity[4] = -1;  // "I1Polarity" = "Inverted"
  step_exact();
  EXPECT_FLOAT_EQ(value_of(KWaRT), -0.423f);
  EXPECT_LT(value_of(KVRaRT), 0.0f);
  EXPECT_FLOAT_EQ(value_of(PFaRT), -94.0f);
  EXPECT_NEAR(value_of(KWtotalRT), 1.4391f - 2 * 0.423f, 1e-5);
  EXPECT_EQ(POW_Quadrant1.v.u32, 1u);

  CALC_channelPolarity[5] = CALC_channelPolarity[6] = -1;
  step_exact();
  EXPECT_LT(value_of(KWtotalRT), 0.0f);
  EXPECT_LT(value_of(KVRtotalRT), 0.0f);
  EXPECT_EQ(POW_Quadrant3.v.u32, 1u);
  EXPECT_EQ(POW_Quadrant1.v.u32 + POW_Quadrant2.v.u32 + POW_Quadrant4.v.u32, 0u);
}

// The HS copies: values as they are, powers and PFs as whole numbers; their
// tags come with a Volts Mode change (half-cycle interface), not from the
// generator.
TEST_F(DemoTest, HighSpeedCopies) {
  for (AnyData& cell : POW_RT[2]) cell.type = ADT_EXCEPTION;
  step_exact();
  EXPECT_EQ(HSKWtotalRT.type, ADT_EXCEPTION);
  EXPECT_FLOAT_EQ(value_of(HSVaRT), 120.0f);
  EXPECT_FLOAT_EQ(value_of(HSIbRT), 5.0f);
  EXPECT_FLOAT_EQ(value_of(HSKWtotalRT), 1.0f);
  EXPECT_FLOAT_EQ(value_of(HSKVAtotalRT), 1.0f);
  EXPECT_FLOAT_EQ(value_of(HSKWaRT), 0.0f);
  EXPECT_FLOAT_EQ(value_of(HSPFaRT), -94.0f);
  EXPECT_FLOAT_EQ(value_of(HSPFtotalRT), -92.0f);
  EXPECT_FLOAT_EQ(value_of(HSPFtotalLG_RT), 92.0f);
  EXPECT_NEAR(value_of(HSIunbRT), 15.3846f, 1e-4);
  EXPECT_FLOAT_EQ(value_of(KWtotalRT), 1.4391f);

  QcalcSet_DataTypes();  // what a Volts Mode write does for the HS set
  EXPECT_EQ(HSKWtotalRT.type, ADT_FLOAT);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&HSKWtotalRT), 1.0f);
}

TEST_F(DemoTest, StepCycleHas121Steps) {
  std::vector<float> va;
  for (uint32_t i = 0; i < DEMO_STEPS; ++i) {
    EXPECT_EQ(DEMO_index, i);
    RAND32767_seed(kSeedMaxNoise);
    Calc_RavoDEMO();
    va.push_back(value_of(VbRT));
  }
  EXPECT_EQ(DEMO_index, 0u);
  EXPECT_FLOAT_EQ(va[0], va[120]);  // steps 0 and 120: the same angle
  EXPECT_NE(va[0], va[60]);
}

// ---- demo waveform record ----------------------------------------------------

uint16_t u16_at(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t u32_at(const std::vector<unsigned char>& b, std::size_t at) {
  return u16_at(b, at) | (static_cast<uint32_t>(u16_at(b, at + 2)) << 16);
}
float float_at(const std::vector<unsigned char>& b, std::size_t at) {
  const uint32_t bits = u32_at(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST(WfDemo, IndexAbove13WritesNothing) {
  std::vector<unsigned char> buffer(WFDEMO_RECORD_SIZE, 0xAB);
  EXPECT_EQ(WF_DEMO_Read(14, buffer.data()), 0);
  EXPECT_EQ(WF_DEMO_Read(0xFFFF, buffer.data()), 0);
  for (unsigned char b : buffer) ASSERT_EQ(b, 0xAB);
}

TEST(WfDemo, RecordLayout) {
  EXPECT_EQ(WFDEMO_RECORD_SIZE, 3754u);
  for (uint16_t index : {0, 8, 9, 13}) {
    SCOPED_TRACE(index);
    std::vector<unsigned char> b(WFDEMO_RECORD_SIZE + 1, 0xAB);
    ASSERT_EQ(WF_DEMO_Read(index, b.data()), 1);
    EXPECT_EQ(b[WFDEMO_RECORD_SIZE], 0xAB);  // nothing past the record
    EXPECT_EQ(u16_at(b, 0), 0);
    EXPECT_EQ(u16_at(b, 2), 14);
    EXPECT_EQ(float_at(b, 4), 7680.0f);
    EXPECT_EQ(float_at(b, 8), 1.0f);
    EXPECT_EQ(u16_at(b, 12), 0);
    EXPECT_EQ(u16_at(b, 14), 14);
    EXPECT_EQ(u16_at(b, 16), 128);
    EXPECT_EQ(u16_at(b, 18), 266);
    EXPECT_EQ(u16_at(b, 20), 1);
    EXPECT_EQ(u32_at(b, 22), WRE_Get_Stored_Record_Seconds(index));
    EXPECT_EQ(u32_at(b, 26), 216658u);
    int peak = 0;
    for (uint16_t k = 0; k < WFDEMO_SLOTS; ++k) {
      const std::size_t slot = WFDEMO_HEADER_SIZE + k * WFDEMO_SLOT_SIZE;
      EXPECT_EQ(u16_at(b, slot), 0);
      EXPECT_EQ(u32_at(b, slot + 2), WRE_Get_Stored_Record_Seconds(index));
      EXPECT_EQ(u32_at(b, slot + 6), k * 16666u);
      for (uint16_t s = 0; s < WFDEMO_SAMPLES; ++s) {
        const auto sample = static_cast<int16_t>(u16_at(b, slot + 10 + 2 * s));
        ASSERT_EQ(sample, wfdemo_array[index][s]);
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
      }
    }
    if (index >= 9) {
      EXPECT_EQ(peak, 0);
    } else {
      EXPECT_GT(peak, 1000);
      EXPECT_LT(peak, 4100);
    }
  }
}

TEST(WfDemo, VoltageRowsPeakAsRecorded) {
  for (int row = 0; row < 3; ++row) {
    int peak = 0;
    for (int16_t s : wfdemo_array[row]) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GE(peak, 3400);
    EXPECT_LE(peak, 4000);
  }
}

}  // namespace
