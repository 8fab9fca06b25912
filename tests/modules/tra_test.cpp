// The Transient module, fed through the sampling layer's calls as the
// detector would feed it, one period per pass of the module-execution thread
// (its high-speed step runs once a second here).
#include "modules/tra.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/qcalc_seam.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t TRA_MANAGER = 0xA1, TRA1 = 0x1800, THRESHOLD = 0x7344;
constexpr uint16_t ENV_MANAGER = 0x8F, NOMINAL = 0x5ADC;  // Ext Num 1
constexpr uint16_t TRAN_V1_MAX = 0x5CB8;

class Transient : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
    Meter::create(TRA_MANAGER, TRA1);
    Meter::link(TRA1, {0x0F07, 0x0F08, 0x0F09, NOMINAL, 0});
    Meter::online(TRA1);
    TRA_copy_voltage_channel_info(600, 0x8000);
  }
  // One period with the deviant-sample counts of the three phases.
  void period(int16_t v1, int16_t v2 = 0, int16_t v3 = 0, uint16_t largest = 3000) {
    const int16_t counts[] = {v1, v2, v3};
    for (uint16_t k = 0; k < 3; ++k) TRA_copy_transient_detection_results(k, counts[k], counts[k] != 0 ? largest : 0);
    TRA_copy_transient_detection_flag(1);
    meter_.pass();
  }
  static const AnyData& out(std::size_t n) { return TRA_Output[n][0]; }
  static int triggers(std::size_t k) { return modkit::count(out(TRA_TRIG + 3 * k)); }
  Meter meter_;
};

TEST_F(Transient, NothingWhileTheResultsAreNotValid) {
  EXPECT_EQ(TRA_detection_results_flag[0], 2);
  meter_.passes(3);
  EXPECT_FALSE(modkit::available(out(TRA_DUR)));
  EXPECT_FALSE(modkit::available(out(TRA_MAX)));
  EXPECT_FALSE(modkit::available(out(TRA_NOMINAL_OUT)));
}

TEST_F(Transient, HoldOffArmedAndAThreePeriodTransient) {
  period(5);  // the first period after a reset: the outputs start at 0 and 100 %
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(TRA_DUR)), 0);
  EXPECT_EQ(modkit::number(out(TRA_MAX)), 100.0);
  EXPECT_EQ(modkit::number(out(TRA_NOMINAL_OUT)), 120.0);
  for (int p = 0; p < 7; ++p) period(5);  // deviant samples during the hold-off are not seen
  EXPECT_EQ(tra_processingState[0], TRA_ARMED);
  EXPECT_EQ(triggers(0), 0);
  ASSERT_EQ(Meter::write_u32(0x7345, 40), 0);  // online: no setup changes
  period(4);
  period(6);
  EXPECT_EQ(triggers(0), 0);
  period(2);  // still deviant in its third period: finished there
  EXPECT_EQ(triggers(0), 1);
  EXPECT_EQ(modkit::count(out(TRA_ANY_TRIG)), 1);
  EXPECT_EQ(tra_processingState[0], TRA_HOLDOFF);
  EXPECT_EQ(TRA_holdoff_count[0], 8);
  for (int p = 0; p < 8; ++p) period(9);  // a new hold-off of 8 periods
  EXPECT_EQ(triggers(0), 1);
  period(9);
  period(0);  // a period without deviant samples ends it
  EXPECT_EQ(triggers(0), 2);
  EXPECT_EQ(modkit::count(out(TRA_ANY_TRIG)), 2);
  EXPECT_EQ(triggers(1), 0);
  const std::vector<EventRecord> events = meter_.events();
  std::size_t found = 0;
  for (const EventRecord& r : events)
    if (r.effect_handle == TRAN_V1_MAX) {
      ++found;
      EXPECT_EQ(r.priority, 127);
      EXPECT_EQ(r.cause_handle, 0x0F07);
      EXPECT_EQ(comtest::event_text(r.cause_value), "Transient Detected");
      EXPECT_EQ(r.effect_value.type, ADT_FLOAT);
    }
  EXPECT_EQ(found, 2u);
}

TEST_F(Transient, PeakFromTheHighSpeedRmsFactor) {
  QCALC_SEAM_resultArea().channel[1].hsCalRms = 2.0f;
  for (int p = 0; p < 8; ++p) period(0);
  period(0, 7, 0, 3000);
  period(0);  // ended: the peak against the start-up 65536 counts
  EXPECT_EQ(triggers(1), 1);
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(out(TRA_MAX + 3))), (3000.0f * 2.0f / 65536.0f + 1.0f) * 100.0f);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(TRA_DUR + 3)), 0);  // the host has no software clock frequency
  for (int p = 0; p < 118; ++p) period(0);                 // the threshold is recomputed in the 128th period
  period(0, 7, 0, 3000);
  period(0);
  EXPECT_EQ(triggers(1), 2);
  const float counts = 120.0f * 32768.0f / 600.0f;
  EXPECT_FLOAT_EQ(static_cast<float>(modkit::number(out(TRA_MAX + 3))), (3000.0f * 2.0f / counts + 1.0f) * 100.0f);
  QCALC_SEAM_reset();
}

TEST_F(Transient, ThresholdOf125IsAQuarterOfTheNominalInCounts) {
  float threshold = 0;
  TRA_copy_transient_threshold(&threshold);
  EXPECT_EQ(threshold, 65536.0f);
  for (int p = 0; p < 127; ++p) period(0);
  TRA_copy_transient_threshold(&threshold);
  EXPECT_EQ(threshold, 65536.0f);
  period(0);  // the 128th period recomputes it
  const float counts = 120.0f * 32768.0f / 600.0f;
  EXPECT_FLOAT_EQ(tra_nomVoltageInAdCounts[0], counts);
  TRA_copy_transient_threshold(&threshold);
  EXPECT_FLOAT_EQ(threshold, counts / 4);
  EXPECT_EQ(tra_numPeriodsSinceNominalUpdated[0], 0);
}

TEST_F(Transient, NominalOfZeroAndDisabled) {
  period(0);
  ASSERT_TRUE(modkit::available(out(TRA_DUR)));
  ASSERT_EQ(Meter::write_float(NOMINAL, 0.0f), 1);
  period(0);
  EXPECT_FALSE(modkit::available(out(TRA_DUR)));
  EXPECT_FALSE(modkit::available(out(TRA_NOMINAL_OUT)));
  period(0);
  EXPECT_FALSE(modkit::available(out(TRA_MAX)));
  EXPECT_EQ(TRA_holdoff_count[0], 8);
}

TEST_F(Transient, ChannelLinksAreFixed) {
  Meter::offline(TRA1);
  Call relink;
  relink.handles({0x0F08, 0x0F08, 0x0F09, NOMINAL, 0});
  ASSERT_EQ(relink.run(TRA1, VYN_WRITE_INPUT_HANDLES), 0);
  comtest::expect_exception(relink, 3, "Invalid Handle");
  Meter::link(TRA1, {0x0F07, 0x0F08, 0x0F09, 0, 0});
  EXPECT_EQ(Meter::state(TRA1, 1), "Transient Module setup error: Nominal input must be linked");
  ASSERT_EQ(Meter::write_u32(THRESHOLD, 109), 0);
  ASSERT_EQ(Meter::write_u32(THRESHOLD, 1000), 1);
  Call inputs;
  ASSERT_EQ(inputs.run(TRA1, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(inputs.list(), (std::vector<uint16_t>{0x0F07, 0x0F08, 0x0F09, 0, 0}));
}

}  // namespace
