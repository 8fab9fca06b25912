// The power-quality lines of the default framework over 720 one-second
// passes of the module-execution thread on a fixed clock, with no
// half-cycle engine: what the aggregator and the Sag/Swell module produce on
// the desktop.
#include <gtest/gtest.h>

#include <cmath>

#include "app/main.h"
#include "app/startup.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "measure/qcalc_seam.h"
#include "modules/pqa.h"
#include "modules/sag.h"
#include "storage/dre.h"
#include "support/module_kit.h"
#include "support/system_modules.h"

namespace {

using modkit::Meter;

constexpr uint32_t kStart = 1700000000;
constexpr uint16_t kSagSwellLog = 1;  // Data Recorder 0x801

class DefaultFramework : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    HOST_set_fixed_time(now_);
    STARTUP_run();
    CalcInit();
    HarmonicsInit();
  }
  void TearDown() override {
    HOST_clear_fixed_time();
    CON_set_sink(nullptr);
  }
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      HOST_set_fixed_time(++now_);
      MAIN_module_execution_pass();
    }
  }
  static uint16_t pulses(uint16_t k) { return modkit::count(PQA_Output[k]); }
  static float value(uint16_t k) { return AnyData_CastTo_Float(&PQA_Output[k]); }
  uint32_t now_ = kStart;
};

TEST_F(DefaultFramework, AggregatorAndSagSwellOnTheDesktop) {
  ASSERT_EQ(PQA_state[0], 1);
  ASSERT_EQ(SAG_State[0], 1);
  const uint16_t cycles = pulses(PQA_PULSE_150180), freq = pulses(PQA_PULSE_POWER_FREQ);
  const uint16_t ten = pulses(PQA_PULSE_TEN_MIN), two = pulses(PQA_PULSE_TWO_HOUR);
  passes(359);
  EXPECT_EQ(pulses(PQA_PULSE_150180), cycles);
  passes(1);
  EXPECT_EQ(pulses(PQA_PULSE_150180), cycles + 1) << "15 basic intervals of 24 passes";
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(value(PQA_V_150180 + k), 0.0f);
    EXPECT_FLOAT_EQ(value(PQA_I_150180 + k), 0.0f);
    EXPECT_FLOAT_EQ(value(PQA_OVERDEV_150180 + k), 0.0f);
    EXPECT_FLOAT_EQ(value(PQA_UNDERDEV_150180 + k), 0.0f) << "no nominal";
  }
  EXPECT_FLOAT_EQ(value(PQA_SLIDING_REF), 0.0f);
  for (uint16_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(value(PQA_HALF_CYCLE + k), 0.0f);
  EXPECT_FALSE(modkit::available(SAG_DistState)) << "Nom Volts 0: no detection";

  // With a nominal the empty intervals are all underdeviation.
  Meter::offline(SAG_MODULE_HANDLE);
  ASSERT_EQ(Meter::write_u32(SAG_NOM_VOLTS_HANDLE, 120), 1);
  Meter::online(SAG_MODULE_HANDLE);
  passes(360);
  EXPECT_EQ(pulses(PQA_PULSE_150180), cycles + 2);
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(value(PQA_V_150180 + k), 0.0f);
    EXPECT_FLOAT_EQ(value(PQA_OVERDEV_150180 + k), 0.0f);
    EXPECT_FLOAT_EQ(value(PQA_UNDERDEV_150180 + k), 100.0f);
  }
  EXPECT_EQ(pulses(PQA_PULSE_POWER_FREQ), freq + 72) << "every 10 s";
  EXPECT_FLOAT_EQ(value(PQA_POWER_FREQ), 0.0f);
  EXPECT_EQ(pulses(PQA_PULSE_TEN_MIN), ten);
  EXPECT_EQ(pulses(PQA_PULSE_TWO_HOUR), two);
  // Sag/Swell now watches the half-cycle voltages, which read 0; when they
  // come back the disturbance ends and the Sag/Swell Log records it.
  EXPECT_EQ(SAG_Get_DistState(), 1u);
  ASSERT_EQ(DRE_State[kSagSwellLog], 1);
  const uint16_t records = modkit::count(DRE_RecordComplete[kSagSwellLog]);
  const float nominal[6] = {120, 120, 120, 208, 208, 208};
  QCALC_SEAM_setZeroCrossRms(nominal);
  passes(2);
  EXPECT_EQ(SAG_Get_DistState(), 0u);
  EXPECT_EQ(modkit::count(DRE_RecordComplete[kSagSwellLog]), records + 1);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&SAG_DistMin[0]), 0.0f);
  QCALC_SEAM_reset();
}

}  // namespace
