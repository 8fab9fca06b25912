// The Power Harmonics module on a phasor table filled by the test, and on
// the harmonics calculation's own (zero) table over one-second passes.
#include "modules/pwh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "framework/fwlock.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "measure/pow.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t PWH_MANAGER = 0xB8, PWH1 = 0x1B80, HARMONIC_NUMBER = 0x743C;
constexpr uint16_t EBV_MANAGER = 0x90, SWITCH = 0x608F;
constexpr uint16_t STAGE = 0;  // every channel on one gain stage: no delay correction

Complex phasor(double magnitude, double degrees) {
  const double r = degrees * std::numbers::pi / 180.0;
  // The phase of {first; second} is atan2(first, second).
  return Complex{static_cast<int32_t>(std::lround(magnitude * std::sin(r))),
                 static_cast<int32_t>(std::lround(magnitude * std::cos(r)))};
}

class PowerHarmonics : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(PWH_MANAGER, PWH1);
    Meter::online(PWH1);
    Scale[STAGE] = 500.0;  // CalcInit sets it again for the next meter
    for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) {
      was.channel[c].gainStage = STAGE;
      was.channel[c].hsCalRms = 1.0f;
      for (Complex& h : FFT[c].harmonic) h = Complex{};
    }
  }
  void TearDown() override {
    for (FftChannelBlock& b : FFT)
      for (Complex& h : b.harmonic) h = Complex{};
  }
  // Volts (amps) of a phasor magnitude in counts.
  static double units(double counts) { return counts * Scale[STAGE] / 32768.0 / 32.0; }
  static void run() {
    FrameworkLock lock;
    PWH_Operate(0);
  }
  static double out(std::size_t n) { return modkit::number(PWH_Output[n][0]); }
  static bool available(std::size_t n) { return modkit::available(PWH_Output[n][0]); }
  Meter meter_;
};

TEST_F(PowerHarmonics, FundamentalPowersAndAngles) {
  // V1 at 30 degrees (the reference), V2 and V3 120 apart; currents lag by
  // 20, 30 and 40 degrees.
  const double v_angle[] = {30, -90, 150};
  const double lag[] = {20, 30, 40};
  for (uint16_t k = 0; k < 3; ++k) {
    FFT[k].harmonic[0] = phasor(40000, v_angle[k]);
    FFT[4 + k].harmonic[0] = phasor(200000 + 50000 * k, v_angle[k] - lag[k]);
  }
  run();
  double kw = 0, kvar = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const double v = units(40000), i = units(200000 + 50000 * k);
    EXPECT_NEAR(out(PWH_V + k), v, v * 1e-4);
    EXPECT_NEAR(out(PWH_I + k), i, i * 1e-4);
    EXPECT_NEAR(out(PWH_V_ANGLE + k), v_angle[k] - 30, 0.01);
    EXPECT_NEAR(out(PWH_I_ANGLE + k), v_angle[k] - 30 - lag[k], 0.01);
    EXPECT_NEAR(out(PWH_PHASE_ANGLE + k), -lag[k], 0.01);
    const double kva = v * i / 1000;
    EXPECT_NEAR(out(PWH_KVA + k), kva, kva * 1e-3);
    EXPECT_NEAR(out(PWH_KW + k), kva * std::cos(-lag[k] * std::numbers::pi / 180), kva * 1e-3);
    EXPECT_NEAR(out(PWH_KVAR + k), -kva * std::sin(-lag[k] * std::numbers::pi / 180), kva * 1e-3);
    kw += out(PWH_KW + k);
    kvar += out(PWH_KVAR + k);
  }
  EXPECT_NEAR(out(PWH_KW + 3), kw, std::fabs(kw) * 1e-5);
  EXPECT_NEAR(out(PWH_KVAR + 3), kvar, std::fabs(kvar) * 1e-5);
  EXPECT_NEAR(out(PWH_KVA + 3), std::sqrt(kw * kw + kvar * kvar), kw * 1e-4);  // "Vector Calculation"
}

TEST_F(PowerHarmonics, FifthOrderDeltaAndNormalisedAngles) {
  ASSERT_EQ(Meter::write_u32(HARMONIC_NUMBER, 5), 0);  // online: no setup changes
  Meter::offline(PWH1);
  ASSERT_EQ(Meter::write_u32(HARMONIC_NUMBER, 5), 1);
  Meter::online(PWH1);
  Meter::offline(POW_MODULE_HANDLE);
  ASSERT_EQ(Meter::write_text(0x7800, "35S - 3 Wire"), 1);
  Meter::online(POW_MODULE_HANDLE);
  FFT[0].harmonic[0] = phasor(400000, 10);  // reference 5 x 10 degrees
  for (uint16_t k = 0; k < 3; ++k) {
    FFT[k].harmonic[4] = phasor(400000, 70);
    FFT[4 + k].harmonic[4] = phasor(100000, 70 + 190);  // 190 degrees after the voltage
  }
  run();
  EXPECT_NEAR(out(PWH_V_ANGLE), 20, 0.01);
  EXPECT_NEAR(out(PWH_I_ANGLE), -150, 0.01);      // 210 folded
  EXPECT_NEAR(out(PWH_PHASE_ANGLE), -170, 0.01);  // 190 folded
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FALSE(available(PWH_KW + k)) << k;
    EXPECT_FALSE(available(PWH_KVAR + k)) << k;
    EXPECT_FALSE(available(PWH_KVA + k)) << k;
  }
  const double kva = units(400000) * units(100000) / 1000;
  EXPECT_NEAR(out(PWH_V), units(400000), units(400000) * 1e-4);
  EXPECT_NEAR(out(PWH_KW + 3), 0, kva * 1e-5);   // phases 1 and 3 alike: kW1 - kW3
  EXPECT_NEAR(out(PWH_KVA + 3), 0, kva * 1e-2);  // the vector sum of kW and kVAR, both 0
  EXPECT_EQ(PWH_Normalize_Angle_Degrees(190.0f), -170.0f);
  EXPECT_EQ(PWH_Normalize_Angle_Degrees(-190.0f), 170.0f);
  EXPECT_EQ(PWH_Normalize_Angle_Degrees(540.0f), 180.0f);
}

TEST_F(PowerHarmonics, DisabledAndOnTheHarmonicsCalculation) {
  Meter::create(EBV_MANAGER, 0x1180);
  Meter::offline(PWH1);
  Call relink;
  relink.handles({0x0F00, 0x0F01, 0x0F02, 0x0F03, 0x0F04, 0x0F07, SWITCH});
  ASSERT_EQ(relink.run(PWH1, VYN_WRITE_INPUT_HANDLES), 0);
  comtest::expect_exception(relink, 3, "Invalid Handle");
  Meter::link(PWH1, {0x0F00, 0x0F01, 0x0F02, 0x0F03, 0x0F04, 0x0F05, SWITCH});
  Meter::online(PWH1);
  EXPECT_FALSE(available(PWH_V));
  ASSERT_EQ(Meter::write_bool(SWITCH, 0), 1);
  run();
  for (std::size_t n = 0; n < PWH_NUM_OUTPUTS; ++n) EXPECT_FALSE(available(n)) << n;
  ASSERT_EQ(Meter::write_bool(SWITCH, 1), 1);
  // The calculation's table is all zero: magnitudes and powers 0.
  meter_.passes(2);
  EXPECT_TRUE(available(PWH_V));
  EXPECT_EQ(out(PWH_V), 0.0);
  EXPECT_EQ(out(PWH_KVA + 3), 0.0);
  Call inputs;
  ASSERT_EQ(inputs.run(PWH1, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(inputs.list(), (std::vector<uint16_t>{0x0F00, 0x0F01, 0x0F02, 0x0F03, 0x0F04, 0x0F05, SWITCH}));
}

}  // namespace
