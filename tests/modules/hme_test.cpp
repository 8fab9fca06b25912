// The Harmonics Measurement module on 150/180-cycle and 10-minute
// aggregates of the harmonics service, fed with FFT windows, over one-second
// passes.
#include "modules/hme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/en_harm.h"
#include "measure/en_harm_tables.h"
#include "measure/qcalc_seam.h"
#include "support/fft_windows.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using comtest::Call;
using modkit::Meter;

// Drives one Harmonics Measurement module with synthetic FFT windows and compares its outputs with
// what the harmonics service reports for the same aggregate. A test configures and links the
// module with set_up, closes an aggregate with aggregate, then runs a meter pass in which the
// module takes it. With Evaluate linked, results appear only at the pass after a pulse. The
// service keeps its aggregates outside the fixture, so each test starts by setting it up and ends
// by resetting it.
constexpr uint16_t HME1 = 0x2200;
constexpr uint16_t MEASURE_TYPE = 0x7DE5, AGGREGATION = 0x7FE7, DISPLAY = 0x7FF3;
constexpr uint16_t V1_FFT = 0x0F00, I1_FFT = 0x0F03;
constexpr std::size_t ORDER = 2;  // magnitude index of order 3

class HarmonicsMeasurement : public ::testing::Test {
 protected:
  // The service and the sources come first, so that their handles exist by the time a test links
  // the module to them.
  void SetUp() override {
    fixture::harmonics_service_on_a_meter();
    evaluate_ = sources::pulse(0);
    demand_ = sources::number(0);
    Meter::create(HME_MANAGER_HANDLE, HME1);
  }
  void TearDown() override {
    QCALC_SEAM_reset();
    ENHARM_resetForTest();
  }
  // One 150/180-cycle aggregate: V1 and I1 with a fundamental of bin
  // magnitude 32768 and order 3 of `third`; 10-minute aggregates close with
  // the 16th window.
  void aggregate(int32_t third, bool ten_minute = false) {
    // Bin 12 is the fundamental, so order n falls on bin 12n and order 3 on bin 36. Bin 14 lies
    // between orders 1 and 2, hence interharmonic group 1. Channels 0 and 4 are V1 and I1.
    feed_.clear();
    for (uint16_t c : {0, 4}) {
      feed_.set_magnitude(c, 12, 32768);
      feed_.set_magnitude(c, 36, third);
      feed_.set_magnitude(c, 14, third / 2);  // interharmonic group 1
    }
    feed_.windows(15);
    // A failed ASSERT here only leaves this helper; the calling test carries on.
    ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
    if (ten_minute) {
      feed_.window(true);
      ASSERT_EQ(ENHARM_harmonicsStepTenMin(), 1);
    }
  }
  // Call it with the module offline, as it ends by going online. A null display or type leaves
  // that setup as it was. The link list is Source, Max Demand, Evaluate, and 0 means unlinked.
  void set_up(const char* aggregation, uint16_t source = V1_FFT, bool evaluate = false, const char* display = nullptr,
              const char* type = nullptr) {
    ASSERT_EQ(Meter::write_text(AGGREGATION, aggregation), 1);
    if (display != nullptr) {
      ASSERT_EQ(Meter::write_text(DISPLAY, display), 1);
    }
    if (type != nullptr) {
      ASSERT_EQ(Meter::write_text(MEASURE_TYPE, type), 1);
    }
    Meter::link(HME1, {source, 0, evaluate ? evaluate_ : uint16_t{0}});
    Meter::online(HME1);
  }
  static float v1(uint16_t index) { return ENHARM_get150180CycleHarmonicMagnitude(index, 0); }
  static const HmeOutputs& out() { return HME_Output[0]; }
  static bool available(const AnyData& a) { return modkit::available(a); }
  static double value(const AnyData& a) { return modkit::number(a); }
  uint16_t evaluate_ = 0, demand_ = 0;
  fixture::FftWindows feed_;
  Meter meter_;
};

constexpr const char* kPercent = "Magnitude Outputs Displayed as Percentages";

TEST_F(HarmonicsMeasurement, PassesThe150180CycleAggregateWithItsTime) {
  set_up("Tvs Aggregation");  // Evaluate unlinked: mode 2
  meter_.pass();
  EXPECT_FALSE(available(out().magnitude[0]));  // no aggregate yet
  aggregate(3277);
  const uint32_t update = ENHARM_get150180CycleUpdateTime().seconds;
  meter_.pass();
  EXPECT_EQ(HME_internalControlBlock[0].mode, HME_MODE_150180);
  EXPECT_NEAR(value(out().magnitude[0]), v1(0), 1e-3);
  EXPECT_NEAR(value(out().magnitude[ORDER]), v1(ORDER), 1e-4);
  EXPECT_TRUE(available(out().phase[ORDER]));
  // The totals are percentages of the fundamental even though the percentage display was not
  // selected.
  EXPECT_NEAR(value(out().total[HME_TOTAL_HD]), v1(ENHARM_IDX_TOTAL) / v1(0) * 100, 1e-4);
  EXPECT_NEAR(value(out().total[HME_TOTAL_CAP]), v1(ENHARM_IDX_CAP) / v1(0) * 100, 1e-4);
  EXPECT_NEAR(value(out().total[HME_TOTAL_IND]), v1(ENHARM_IDX_IND) / v1(0) * 100, 1e-4);
  EXPECT_EQ(HME_internalControlBlock[0].output_time.seconds, update);
  // The same aggregate is not taken twice.
  out();
  // A marker value: had the module published the same aggregate again, the 1.0 would be
  // overwritten.
  HME_Output[0].magnitude[0].v.f = 1.0f;
  meter_.pass();
  EXPECT_EQ(value(out().magnitude[0]), 1.0);
}

TEST_F(HarmonicsMeasurement, RmsAndMaximumOverTheEvaluateInterval) {
  struct Case {
    const char* aggregation;
    uint32_t mode;
    double third;  // expected bin magnitude of order 3 from 3277 and 6554
  };
  // The RMS row expects sqrt((3277² + 6554²) / 2), about 5181; the maximum row simply expects the
  // larger, 6554.
  const Case cases[] = {{"Tvs Aggregation", HME_MODE_RMS, std::sqrt((3277.0 * 3277 + 6554.0 * 6554) / 2)},
                        {"Tvs Maximums", HME_MODE_MAX, 6554}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.aggregation);
    // From the second row on the module is still online from the row before, so it goes offline
    // before being set up again.
    if (HME_State[0] != 0) Meter::offline(HME1);
    set_up(k.aggregation, V1_FFT, true);
    aggregate(3277);
    meter_.pass();
    // Converts bin magnitudes to output units. It must be read before the next aggregate replaces
    // the one of 3277.
    const float per_count = v1(ORDER) / 3277.0f;
    aggregate(6554);
    meter_.pass();
    EXPECT_EQ(HME_internalControlBlock[0].mode, k.mode);
    // Nothing is published before the pulse. In the second row this also shows that going online
    // dropped the first row's result.
    EXPECT_FALSE(available(out().magnitude[ORDER]));
    ASSERT_EQ(Meter::pulse(evaluate_), 1);
    ASSERT_EQ(Meter::pulse(evaluate_), 1);  // several pulses end one interval
    meter_.pass();
    EXPECT_NEAR(value(out().magnitude[ORDER]), k.third * per_count, k.third * per_count * 1e-4);
    // Over an interval the phase and the capacitive total are not available, while the distortion
    // total still is.
    EXPECT_FALSE(available(out().phase[ORDER]));
    EXPECT_FALSE(available(out().total[HME_TOTAL_CAP]));
    EXPECT_TRUE(available(out().total[HME_TOTAL_HD]));
    // The time is that of the evaluating pass, not of the last aggregate.
    EXPECT_EQ(HME_internalControlBlock[0].output_time.seconds, meter_.now());
  }
  // An interval without a new aggregate publishes zeros. (Going online
  // forgets the aggregate taken last, so the first step takes the newest.)
  Meter::offline(HME1);
  set_up("Tvs Aggregation", V1_FFT, true);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  meter_.pass();
  // The service still holds the 6554 aggregate, and the RMS of a single value is that value.
  EXPECT_NEAR(value(out().magnitude[ORDER]), v1(ORDER), v1(ORDER) * 1e-4);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  meter_.pass();
  // The outputs read 0 here instead of becoming unavailable.
  EXPECT_EQ(value(out().magnitude[ORDER]), 0.0);
  EXPECT_EQ(value(out().total[HME_TOTAL_HD]), 0.0);
}

TEST_F(HarmonicsMeasurement, PercentagesMaxDemandAndCurrents) {
  set_up("4-30 150/180 Cycle", I1_FFT, false, kPercent);
  aggregate(3277);
  meter_.pass();
  const float i1 = ENHARM_get150180CycleHarmonicMagnitude(0, 4);
  const float i3 = ENHARM_get150180CycleHarmonicMagnitude(ORDER, 4);
  EXPECT_NEAR(value(out().magnitude[0]), i1, i1 * 1e-5);  // the fundamental stays in amperes
  EXPECT_NEAR(value(out().magnitude[ORDER]), i3 / i1 * 100, 1e-3);
  EXPECT_FALSE(available(out().total[HME_TOTAL_CAP]));  // a current channel
  EXPECT_FALSE(available(out().total[HME_TOTAL_IND]));
  // Max Demand, linked and available, is the denominator of every percentage.
  Meter::offline(HME1);
  // The percentage display chosen by set_up stays in force; only the links change.
  Meter::link(HME1, {I1_FFT, demand_, 0});
  ASSERT_EQ(Meter::write_float(demand_, i1 * 2), 1);
  Meter::online(HME1);
  aggregate(3277);
  meter_.pass();
  // The demand is twice the fundamental, so the ratio is multiplied by 50 instead of 100.
  EXPECT_NEAR(value(out().magnitude[ORDER]), i3 / i1 * 50, 1e-3);
  EXPECT_NEAR(value(out().total[HME_TOTAL_HD]), ENHARM_get150180CycleHarmonicMagnitude(ENHARM_IDX_TOTAL, 4) / i1 * 50,
              1e-3);
  // Below 0.01, every percentage is 0.
  ASSERT_EQ(Meter::write_float(demand_, 0.009f), 1);
  // A new aggregate is needed for the changed demand to show, since one already taken is not
  // published again.
  aggregate(3277);
  meter_.pass();
  EXPECT_EQ(value(out().magnitude[ORDER]), 0.0);
  EXPECT_EQ(value(out().total[HME_TOTAL_ODD]), 0.0);
}

TEST_F(HarmonicsMeasurement, InterharmonicsAndTheTenMinuteAggregate) {
  set_up("4-30 10 Minute", V1_FFT, false, kPercent, "Interharmonics");
  aggregate(3277);
  meter_.pass();
  // The 150/180-cycle aggregate just closed does not count in this mode.
  EXPECT_FALSE(available(out().magnitude[1]));  // no 10-minute aggregate yet
  aggregate(3277, true);
  meter_.pass();
  EXPECT_EQ(HME_internalControlBlock[0].output_time.seconds, ENHARM_getTenMinUpdateTime());
  const float group1 = ENHARM_getTenMinInterharmonicMagnitude(1, 0);
  ASSERT_GT(group1, 0.0f);
  // The percentage is taken of the 10-minute fundamental, not of an interharmonic group.
  EXPECT_NEAR(value(out().magnitude[1]), group1 / ENHARM_getTenMinHarmonicMagnitude(0, 0) * 100, 1e-3);
  EXPECT_TRUE(available(out().magnitude[0]));  // every group in percent
  // Interharmonics have neither phases nor totals, so these outputs stay unavailable.
  for (const AnyData* a : {&out().phase[0], &out().total[HME_TOTAL_HD], &out().total[HME_TOTAL_EVEN],
                           &out().total[HME_TOTAL_ODD], &out().total[HME_TOTAL_CAP]})
    EXPECT_FALSE(available(*a));
}

TEST_F(HarmonicsMeasurement, OnlineChecksAndTheOutputList) {
  EXPECT_EQ(Meter::state(HME1, 1), "The Source input must be linked.");
  Meter::link(HME1, {0x0F07, 0, 0});  // a Data Acquisition channel
  EXPECT_EQ(Meter::state(HME1, 1), "This input channel is not supported.");
  // The Source is valid now, which leaves the Evaluate link as the only reason to refuse going
  // online.
  Meter::link(HME1, {V1_FFT, 0, evaluate_});
  for (const char* aggregation : {"4-30 150/180 Cycle", "4-30 10 Minute"}) {
    ASSERT_EQ(Meter::write_text(AGGREGATION, aggregation), 1);
    EXPECT_EQ(Meter::state(HME1, 1), "Evaluate input cannot be linked in selected aggregate mode.");
  }
  Call list;
  ASSERT_EQ(list.run(HME1, VYN_READ_OUTPUT_HANDLES), 1);
  const std::vector<uint16_t> handles = list.list();
  ASSERT_EQ(handles.size(), 106u);
  EXPECT_EQ(handles[0], 0x3800);
  // Magnitude handles are 9 apart, so the 50th is 0x3800 + 441 = 0x39B9.
  EXPECT_EQ(handles[49], 0x3800 + 9 * 49);
  EXPECT_EQ(handles[50], 0x3A37);
  EXPECT_EQ(handles[100], 0x3C6E);
  EXPECT_EQ(handles[104], 0x3FF4);
  EXPECT_EQ(handles[105], 0x1100);
  Call name;
  // Index 2 is named Magnitude 3, as names count from 1.
  ASSERT_EQ(name.run(0x3800 + 9 * 2, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "HME1 Magnitude 3");
}

}  // namespace
