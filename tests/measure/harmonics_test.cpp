// The harmonics registers over the first seconds (driven by the one-second
// calls, not by waiting), the phasor data, the catalogue rows and the
// sampling-rate setting.
#include "measure/harmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/regcat.h"
#include "measure/calc_JZ.h"
#include "measure/demo.h"
#include "measure/pow.h"
#include "measure/smp_rate.h"

namespace {

class HarmonicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_order_ = POW_PhaseOrder;
    ptRatio = ctRatio = v4Ratio = 1.0f;
    for (int16_t& p : CALC_channelPolarity) p = 1;
    DEMO_index = 0;
    HARM_channelCursor = 0;
    HarmonicsInit();
    HAR_HW_PowerUp_Init();
    std::memset(HarmonicTable, 0, sizeof HarmonicTable);
  }
  void TearDown() override {
    POW_PhaseOrder = saved_order_;
    HARM_channelCursor = 0;
  }
  // One second of the module-execution thread, as far as these two go.
  static void one_second() {
    Calc_RavoDEMO();
    HarmonicsCalc();
  }
  static bool all_tags(uint8_t tag) {
    for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c)
      for (uint16_t i = 0; i < HARM_cellCount(c); ++i)
        if (HarmonicReg[c][i].type != tag) return false;
    for (uint16_t n = 0; n < HAR_NUM_MODULES; ++n)
      if (HAR_Phasor_Mag[n].type != tag || HAR_Phasor_Angle[n].type != tag) return false;
    return true;
  }

  AnyData saved_order_{};
};

TEST_F(HarmonicsTest, PowerUpMarksEveryRegisterNotAvailable) {
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) HarmonicReg[c][5] = AnyData{0, ADT_FLOAT, {.u32 = 7}};
  HAR_Phasor_Mag[2].type = ADT_FLOAT;
  HAR_HW_PowerUp_Init();
  EXPECT_TRUE(all_tags(ADT_EXCEPTION));
  EXPECT_EQ(V1HarmRT[5].v.u32, 0u);
}

// The registers stay not available through the first second and are
// published by every second call; in between they keep their values.
TEST_F(HarmonicsTest, AvailabilityOverTheFirstSeconds) {
  V1HarmRT[0].flag = 1;  // the create flag is the register's own
  one_second();
  EXPECT_EQ(HARM_channelCursor, 4);
  EXPECT_TRUE(all_tags(ADT_EXCEPTION)) << "second 1";
  EXPECT_EQ(HarmonicTable[3][1], 20.0f);  // rows of V1..V4 filled
  EXPECT_EQ(HarmonicTable[4][1], 0.0f);

  one_second();
  EXPECT_EQ(HARM_channelCursor, 0);
  EXPECT_TRUE(all_tags(ADT_FLOAT)) << "second 2";
  EXPECT_EQ(V1HarmRT[0].flag, 1);

  V1HarmRT[1].v.f = -1.0f;  // so that a rewrite shows
  one_second();
  EXPECT_TRUE(all_tags(ADT_FLOAT)) << "second 3";
  EXPECT_EQ(V1HarmRT[1].v.f, -1.0f);
  one_second();
  EXPECT_EQ(V1HarmRT[1].v.f, 20.0f);
  V1HarmRT[0].flag = 0;
}

TEST_F(HarmonicsTest, SyntheticSpectrum) {
  one_second();
  one_second();
  EXPECT_FLOAT_EQ(V1HarmRT[0].v.f, 0.0f);
  EXPECT_FLOAT_EQ(V1HarmRT[1].v.f, 20.0f);
  EXPECT_FLOAT_EQ(V1HarmRT[2].v.f, 5.0f);
  EXPECT_NEAR(V1HarmRT[3].v.f, 6.6667f, 1e-4);
  EXPECT_NEAR(V1HarmRT[63].v.f, 0.31746f, 1e-5);
  EXPECT_FLOAT_EQ(V1HarmRT[64].v.f, 5.0f);
  EXPECT_FLOAT_EQ(V1HarmRT[65].v.f, 2.0f);
  EXPECT_FLOAT_EQ(V1HarmRT[66].v.f, 2.0f);
  EXPECT_FLOAT_EQ(I1HarmRT[67].v.f, 4.0f);
  EXPECT_FLOAT_EQ(I1HarmRT[68].v.f, 1.5f);
  EXPECT_FLOAT_EQ(I3HarmRT[2].v.f, 5.0f);
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c)
    for (uint16_t i = 0; i < HARM_TABLE_SIZE; ++i) EXPECT_EQ(HARM_GetHarmData(c, i), HarmonicTable[c][i]);
  EXPECT_EQ(HARM_GetHarmData(7, 1), 0.0f);
  EXPECT_EQ(HARM_GetHarmData(0, 69), 0.0f);
}

TEST_F(HarmonicsTest, PhasorsFromTheDemoValues) {
  one_second();
  one_second();
  // Module 0 on V1, module 3 on I1: magnitude with noise, angle from the PF.
  EXPECT_NEAR(HAR_Phasor_Mag[0].v.f, 120.0f, 120.0f * 0.002f + 1e-4);
  EXPECT_FLOAT_EQ(HAR_Phasor_Angle[0].v.f, 0.0f);
  EXPECT_NEAR(HAR_Phasor_Mag[3].v.f, 3.75f, 3.75f * 0.002f + 1e-5);
  EXPECT_NEAR(HAR_Phasor_Angle[3].v.f, -19.95f, 0.2f);
  EXPECT_FLOAT_EQ(HAR_Phasor_Angle[1].v.f, 240.1f);
  EXPECT_FLOAT_EQ(HAR_Phasor_Angle[2].v.f, 120.1f);
  // I2 and I3 relative to V2 and V3.
  EXPECT_NEAR(HAR_Phasor_Angle[4].v.f, 240.1f - 23.07f, 0.2f);
  EXPECT_NEAR(HAR_Phasor_Angle[5].v.f, 120.1f - 24.49f, 0.2f);
  EXPECT_FLOAT_EQ(phase_data[7 + 3], 300.6f);  // V4 angle
  EXPECT_NEAR(phase_data[3], 0.5f, 0.002f);    // V4 magnitude
}

// With all FFT phasors zero the measured rotation is ABC: with the setup
// "ACB" the phase-reversal register reads 1 in the seconds of the check and
// 0 (set by the generator) in the others.
TEST_F(HarmonicsTest, PhaseReversalOnAlternateSeconds) {
  AnyData_Set_UINT16(&POW_PhaseOrder, 1);
  for (int second = 1; second <= 6; ++second) {
    one_second();
    EXPECT_EQ(PhaseReversalRT.type, ADT_BOOLEAN) << second;
    EXPECT_EQ(PhaseReversalRT.v.u32, second % 2 == 1 ? 1u : 0u) << "second " << second;
  }
  AnyData_Set_UINT16(&POW_PhaseOrder, 0);
  one_second();
  one_second();
  EXPECT_EQ(PhaseReversalRT.v.u32, 0u);
}

TEST(HarmonicsAngles, NormalizeFoldsIntoPlusMinus180) {
  struct Case {
    float in, out;
  };
  for (Case c : {Case{0, 0}, Case{180, 180}, Case{181, -179}, Case{-181, 179}, Case{540, 180}, Case{-540, -180},
                 Case{725, 5}, Case{-725, -5}, Case{300.6f, -59.4f}})
    EXPECT_NEAR(HARM_normalizeAngleDegrees(c.in), c.out, 1e-4) << c.in;
}

TEST(HarmonicsVectors, ZeroTableGivesZeroPhasorsAndNoScaleWritesNothing) {
  Complex v{5, 5};
  LoadRawVector(&v, 2);
  EXPECT_EQ(v.first, 0);
  EXPECT_EQ(v.second, 0);
  v = {5, 5};
  LoadRawVector(&v, 9);
  EXPECT_EQ(v.first, 0);
  // Without a scale for the recorded gain stages nothing is written.
  const double saved = Scale[0];
  Scale[0] = 0.0;
  for (auto& ch : was.channel) ch.gainStage = 0;
  Complex out[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  HARM_LoadScaledVector(out, 4);
  for (const Complex& c : out) EXPECT_EQ(c.first, 1);
  Scale[0] = saved;
}

// The half-cycle engine has no data: the collection still completes, and a
// zero high-speed RMS gives ratio 0 rather than a division by zero.
TEST(HarmonicsCollection, TwoHalfCyclesWithoutData) {
  HarmonicsInit();
  FftCollection record = was;
  GetFFtData(&record);
  EXPECT_EQ(record.state, FFT_COLLECT_SECOND);
  EXPECT_EQ(record.sampleOffset, 128u);
  EXPECT_EQ(record.channel[0].rmsRatio, 0.0f);
  EXPECT_EQ(range_1st_hcycle[0], 0);
  GetFFtData(&record);
  EXPECT_EQ(record.state, FFT_COLLECT_DONE);
  EXPECT_EQ(record.sampleOffset, 0u);
  EXPECT_FALSE(std::isnan(record.channel[6].rmsRatio));
  GetFFtData(&record);  // complete: nothing happens
  EXPECT_EQ(record.state, FFT_COLLECT_DONE);
}

// The harmonic and phasor registers are numeric registers of the Harmonics
// modules in the catalogue.
TEST(HarmonicsCatalogue, RowsPointAtTheCells) {
  struct Case {
    uint16_t handle;
    const AnyData* cell;
    uint16_t parent;
  };
  for (Case c :
       {Case{0x5900, &V1HarmRT[1], 0x780}, Case{0x5941, &V1HarmRT[66], 0x780}, Case{0x5942, &V2HarmRT[1], 0x781},
        Case{0x59C5, &V3HarmRT[66], 0x782}, Case{0x59C6, &I1HarmRT[1], 0x783}, Case{0x5A08, &I1HarmRT[67], 0x783},
        Case{0x5EDA, &I1HarmRT[68], 0x783}, Case{0x5A4B, &I2HarmRT[67], 0x784}, Case{0x5A8D, &I3HarmRT[66], 0x785},
        Case{0x5A8E, &I3HarmRT[67], 0x785}, Case{0x5EDC, &I3HarmRT[68], 0x785}, Case{0xB2B0, &HAR_Phasor_Mag[0], 0x780},
        Case{0xB2BE, &HAR_Phasor_Angle[5], 0x785}}) {
    const RegisterRow* row = REGCAT_find_handle(c.handle);
    ASSERT_NE(row, nullptr) << std::hex << c.handle;
    EXPECT_EQ(row->decl->cls, RegClass::Numeric);
    EXPECT_EQ(row->value, c.cell) << std::hex << c.handle;
    EXPECT_EQ(row->parent, c.parent) << std::hex << c.handle;
  }
  // V4 and cell 0 have no handles.
  for (uint16_t h : {0x58FF, 0x5A8F, 0x5B10}) {
    const RegisterRow* row = REGCAT_find_handle(h);
    if (row != nullptr) {
      EXPECT_NE(row->module->class_id, HAR_CLASS_ID) << std::hex << h;
    }
  }
  EXPECT_EQ(HAR_registers[0].outputs.size(), 68u);
  EXPECT_EQ(HAR_registers[3].outputs.size(), 70u);
}

TEST(SamplingRate, OnlyRate1024IsValid) {
  EXPECT_EQ(SMP_RATE_IsValidSamplingRate(1024), 1);
  for (uint32_t r : {0u, 512u, 1023u, 2048u, 0xFFFFFFFFu}) EXPECT_EQ(SMP_RATE_IsValidSamplingRate(r), 0) << r;

  SMP_RATE_FactoryInit(512);
  EXPECT_EQ(SMP_RATE_GetSamplingRate(), 1024u);
  SMP_RATE_SamplingRate = 77;  // an invalid rate is repaired
  SMP_RATE_FactoryInit(0);
  EXPECT_EQ(SMP_RATE_GetSamplingRate(), 1024u);
  SMP_RATE_FactoryInit(1024);
  EXPECT_EQ(SMP_RATE_GetSamplingRate(), 1024u);
}

}  // namespace
