// The Power Quality Aggregator on one-second passes (one step each) with a
// fixed clock, fed through the half-cycle seam: the 150/180-cycle
// aggregation and the deviations, the sliding reference, the power
// frequency, the 10-minute tick, the half-cycle voltages, its links and its
// debug streams.
#include "modules/pqa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/fac.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/en_harm.h"
#include "measure/pow.h"
#include "measure/qcalc_seam.h"
#include "modules/sag.h"
#include "support/debug_capture.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t SAG_MANAGER = 0x8B;
constexpr uint16_t PQA_MANAGER = 0xC3;
constexpr uint32_t kPassesPerInterval = 24;  // 12 cycles at 60 Hz, one half cycle a pass
constexpr double kRmsUnit = 4.3158372875155485e-05;

class Aggregator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The full scales as the end of start-up writes them again.
    VN_FullScale.flag = 1;
    cali_FullScales_Init();
    CalcInit();
    QCALC_SEAM_reset();
    Meter::create(SAG_MANAGER, SAG_MODULE_HANDLE);
    ASSERT_EQ(Meter::write_u32(SAG_NOM_VOLTS_HANDLE, 230), 1);
    Meter::create(PQA_MANAGER, PQA_MODULE_HANDLE);
    Meter::online(PQA_MODULE_HANDLE);
    for (uint16_t g = 0; g < CALC_NUM_GAIN_CHANNELS; ++g) QCALC_SEAM_setCalRmsNow(g, 1.0f / fullScale[g]);
  }
  void TearDown() override {
    QCALC_SEAM_reset();
    POW_VoltsMode.v.u16 = 0;
    FAC_NomFreq.v.u16 = 0;
  }
  // A cycle record whose RMS over any number of cycles is `rms` (secondary).
  static void record(uint16_t r, int16_t stage, double rms) {
    QcalcChannelResult& c = QCALC_SEAM_resultArea().channel[r];
    c.calcGainStage = stage;
    const double o = stage >= 0 && stage < 12 ? CALC_getCalOffset(static_cast<uint16_t>(stage)) : 0.0;
    const double s = std::pow(rms / kRmsUnit, 2) * 1024.0;
    c.sum = static_cast<float>(o * 1024.0);
    c.sumsq = static_cast<float>(s + o * o * 1024.0);
  }
  static void feed(double v1, double v2, double v3, double i = 5.0) {
    const int16_t stages[7] = {GC_V1N, GC_V2N, GC_V3N, GC_V4N, GC_I1N, GC_I2N, GC_I3N};
    const double values[7] = {v1, v2, v3, 0.0, i, i, i};
    for (uint16_t r = 0; r < 7; ++r) record(r, stages[r], values[r]);
  }
  // Basic intervals at a voltage on all three phases.
  void intervals(int n, double v) {
    feed(v, v, v);
    meter.passes(n * static_cast<int>(kPassesPerInterval));
  }
  static float output(uint16_t k) { return AnyData_CastTo_Float(&PQA_Output[k]); }
  static uint16_t pulses(uint16_t k) { return modkit::count(PQA_Output[k]); }
  static void expect_rel(float actual, double expected) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4 + 1e-6) << "expected " << expected;
  }
  Meter meter;
};

TEST_F(Aggregator, OverdeviationFromOneHighInterval) {
  const uint16_t before = pulses(PQA_PULSE_150180);
  intervals(1, 240);
  intervals(13, 230);
  EXPECT_EQ(pulses(PQA_PULSE_150180), before);
  intervals(1, 230);
  EXPECT_EQ(pulses(PQA_PULSE_150180), before + 1);
  for (uint16_t k = 0; k < 3; ++k) {
    expect_rel(output(PQA_V_150180 + k), 230.680);
    expect_rel(output(PQA_OVERDEV_150180 + k), 0.29572);
    EXPECT_FLOAT_EQ(output(PQA_UNDERDEV_150180 + k), 0.0f);
    expect_rel(output(PQA_I_150180 + k), 5.0);
  }
}

TEST_F(Aggregator, OverAndUnderdeviation) {
  intervals(7, 240);
  intervals(8, 220);
  expect_rel(output(PQA_V_150180), 229.550);
  expect_rel(output(PQA_OVERDEV_150180), 2.0520);
  expect_rel(output(PQA_UNDERDEV_150180), 2.2948);
}

// A record whose gain stage is none of the 12 does not enter the sums.
TEST_F(Aggregator, RecordsOfUnknownGainStagesAreSkipped) {
  feed(230, 230, 230);
  record(3, 12, 1000.0);  // V4's record
  record(6, -1, 1000.0);
  meter.passes(15 * static_cast<int>(kPassesPerInterval));
  expect_rel(output(PQA_V_150180), 230.0);
  EXPECT_FLOAT_EQ(output(PQA_I_150180 + 2), 0.0f);
}

TEST_F(Aggregator, SlidingReference) {
  meter.pass();
  EXPECT_FLOAT_EQ(output(PQA_SLIDING_REF), 230.0f) << "restarted at the nominal";
  feed(240, 240, 240);
  meter.passes(kPassesPerInterval - 1);
  expect_rel(output(PQA_SLIDING_REF), 230.033);
  // A disturbance flagged during the interval keeps it out.
  AnyData_Set_Boolean(&SAG_DistState, 1);
  meter.passes(kPassesPerInterval);
  MODHELP_not_available(&SAG_DistState);
  expect_rel(output(PQA_SLIDING_REF), 230.033);
  meter.passes(kPassesPerInterval);
  expect_rel(output(PQA_SLIDING_REF), 0.0033 * 240 + 0.9967 * 230.033);
}

TEST_F(Aggregator, PowerFrequencyEveryTenSeconds) {
  const uint16_t before = pulses(PQA_PULSE_POWER_FREQ);
  QCALC_SEAM_setLatestFreqData({300, 500000000, 2});
  meter.passes(9);
  EXPECT_EQ(pulses(PQA_PULSE_POWER_FREQ), before);
  QCALC_SEAM_setLatestFreqData({600, 1000000000, 2});  // 600 cycles in 10 s
  meter.pass();
  EXPECT_EQ(meter.now() % 10, 0u);
  EXPECT_EQ(pulses(PQA_PULSE_POWER_FREQ), before + 1);
  expect_rel(output(PQA_POWER_FREQ), 60.0);
  EXPECT_EQ(AnyData_CastTo_INT32(&PQA_Output[PQA_POWER_FREQ_CHANNEL]), 2);
  meter.passes(10);  // no new crossing: no time passed
  EXPECT_FLOAT_EQ(output(PQA_POWER_FREQ), 0.0f);
}

// The 10-minute tick with the half-cycle engine synchronised: a basic
// interval aligned to it, after which the 10-minute results appear.
TEST_F(Aggregator, TenMinuteTick) {
  QCALC_SEAM_setTenMinuteSyncState(1);
  feed(230, 230, 230);
  // The basic interval under way at the tick is the 10-minute interval's
  // last; the one synchronised to the tick starts the next.
  const uint32_t to_tick = 600 - meter.now() % 600;
  const uint32_t last_interval = (to_tick + kPassesPerInterval - 1) / kPassesPerInterval * kPassesPerInterval;
  const uint16_t before = pulses(PQA_PULSE_TEN_MIN);
  meter.passes(static_cast<int>(last_interval - 1));
  EXPECT_EQ(pulses(PQA_PULSE_TEN_MIN), before);
  meter.pass();
  EXPECT_EQ(pulses(PQA_PULSE_TEN_MIN), before + 1);
  expect_rel(output(PQA_V_TEN_MIN), 230.0);
  expect_rel(output(PQA_I_TEN_MIN + 2), 5.0);
  EXPECT_FLOAT_EQ(output(PQA_UNDERDEV_TEN_MIN), 0.0f);

  // The synchronised basic interval starts a synchronised 150/180-cycle
  // interval; the regular one ends first, then the synchronised one takes
  // its place.
  meter.passes(static_cast<int>(to_tick + kPassesPerInterval - 1 - last_interval));
  fixture::DebugCapture debug;
  PQA_toggleCycleIntervalDebug();
  debug.take();
  meter.passes(14 * static_cast<int>(kPassesPerInterval));
  const std::string rows = debug.take();
  const std::size_t regular = rows.find(",R\n"), synchronised = rows.find(",S\n");
  EXPECT_NE(regular, std::string::npos) << rows;
  EXPECT_NE(synchronised, std::string::npos) << rows;
  EXPECT_LT(regular, synchronised);
  EXPECT_EQ(rows.find(",R\n", regular + 1), std::string::npos) << rows;
  PQA_toggleCycleIntervalDebug();
}

TEST_F(Aggregator, HalfCycleVoltages) {
  const float zc[6] = {1, 2, 3, 4, 5, 6};
  QCALC_SEAM_setZeroCrossRms(zc);
  meter.pass();
  for (uint16_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(output(PQA_HALF_CYCLE + k), zc[k]);
  // "DEMO": the demo generator's high-speed voltages.
  POW_VoltsMode.v.u16 = POW_VMODE_DEMO;
  meter.pass();
  EXPECT_NEAR(output(PQA_HALF_CYCLE), 120.0, 0.5);
  EXPECT_FLOAT_EQ(output(PQA_HALF_CYCLE), HSVaRT.v.f);
  EXPECT_FLOAT_EQ(output(PQA_HALF_CYCLE + 5), POW_RT[2][RT_VCA].v.f);
}

TEST_F(Aggregator, LinksAndOnlineCheck) {
  Call inputs;
  ASSERT_EQ(inputs.run(PQA_MODULE_HANDLE, VYN_READ_INPUT_HANDLES), 1);
  const std::vector<uint16_t> links = inputs.list();
  EXPECT_EQ(links, (std::vector<uint16_t>{0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0x721A, 0x5830,
                                          0x5831, 0x5832, 0x798B, 0}));
  Meter::offline(PQA_MODULE_HANDLE);
  std::vector<uint16_t> moved = links;
  moved[0] = 0x5829;
  Call relink;
  relink.handles({moved[0], moved[1], moved[2], moved[3], moved[4], moved[5], moved[6], moved[7], moved[8], moved[9],
                  moved[10], moved[11], moved[12]});
  relink.run(PQA_MODULE_HANDLE, VYN_WRITE_INPUT_HANDLES);
  comtest::expect_exception(relink, 3, "Invalid Handle");
  Call again;
  ASSERT_EQ(again.run(PQA_MODULE_HANDLE, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(again.list(), links);
  Meter::link(PQA_MODULE_HANDLE,
              {0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0, 0x5830, 0x5831, 0x5832, 0x798B, 0});
  EXPECT_EQ(Meter::state(PQA_MODULE_HANDLE, 1), "PQA setup error: Nominal Voltage must be linked");
  Call setups;
  ASSERT_EQ(setups.run(PQA_MODULE_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_TRUE(setups.list().empty());
  Call sanity;
  sanity.run(PQA_MODULE_HANDLE, VYN_INT_SANITY_CHECK);
  comtest::expect_exception(sanity, 6, "Invalid request");
  Call name;
  ASSERT_EQ(name.run(0xB2FA, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "PQA1 Sliding Reference Voltage");
}

// One basic interval every 24 passes at 60 Hz, every 20 at "50Hz"; its
// debug rows, and the one-stream-at-a-time rule with the harmonics service.
TEST_F(Aggregator, BasicIntervalsAndDebugStreams) {
  fixture::DebugCapture debug;
  ASSERT_EQ(ENHARM_setDebugMode(1, 3), 1);
  debug.take();
  PQA_toggleBasicIntervalDebug();
  EXPECT_EQ(debug.take(),
            "10/12-Cycle Harmonic Debug Disabled\nPQA Basic Interval Debug Enabled\n"
            "Time,V1,V2,V3,OV1,UV1,OV2,UV2,OV3,UV3,I1,I2,I3,3SecBI#,3SecSyncBI#,10MinBI#,PqFlag\n");
  intervals(1, 230);
  EXPECT_EQ(debug.take(),
            "22:13:44.000,230.0000,230.0000,230.0000,230.0000,230.0000,230.0000,230.0000,230.0000,"
            "230.0000,5.0000,5.0000,5.0000,1,1,1,0\n");
  meter.passes(kPassesPerInterval - 1);
  EXPECT_EQ(debug.take(), "");

  FAC_NomFreq.v.u16 = 1;  // "50Hz"
  meter.pass();           // the 24-pass interval ends
  debug.take();
  meter.passes(19);
  EXPECT_EQ(debug.take(), "");
  meter.pass();
  EXPECT_NE(debug.take(), "");

  ASSERT_EQ(ENHARM_setDebugMode(2, 1), 1);
  EXPECT_EQ(debug.take().rfind("PQA Basic Interval Debug Disabled\n10/12-Cycle Interharmonic Debug Enabled\n", 0), 0u);
  PQA_togglePowerFreqDebug();
  EXPECT_EQ(debug.take(),
            "10/12-Cycle Interharmonic Debug Disabled\nPQA Power Freq Debug Enabled\n"
            "Time,PowerFreq,NumCycles,PeriodInSecs,RefChanEnd,RefChanStart,OverLappingCycle\n");
  PQA_togglePowerFreqDebug();
  EXPECT_EQ(debug.take(), "PQA Power Freq Debug Disabled\n");
}

}  // namespace
