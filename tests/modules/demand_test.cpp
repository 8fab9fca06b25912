// The Sliding Window Demand and Thermal Demand modules on one-second passes:
// clock and Sync timing, the prediction, Reset, the clock steps of "Every
// Second" mode, and the thermal lag.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/swd.h"
#include "modules/tmd.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t SWD_MANAGER = 0x80, TMD_MANAGER = 0x81;
constexpr uint16_t ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t SD1 = 0x0400;
constexpr uint16_t SD1_PERIOD = 0x70B4, SD1_NUMPER = 0x70C4, SD1_SPEED = 0x70D4, SD1_UPDATE_RATE = 0x8BB9;
constexpr uint16_t TD1 = 0x0480, TD1_INTERVAL = 0x70E4, TD1_TIME_CONST = 0x70F4;
constexpr uint16_t NUMBER = 0x5ADC;                // Ext Num 1
constexpr uint16_t ENABLE = 0x608F;                // Ext Bool 1
constexpr uint16_t SYNC = 0x68AE, RESET = 0x68AF;  // Ext Pulse 1 and 2
constexpr uint32_t k1007 = 1700042820;             // 2023-11-15 10:07:00 UTC

class Demand : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(EPU_MANAGER, 0x1201);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    Meter::create(SWD_MANAGER, SD1);
  }
  static void setup(uint32_t period, uint32_t n, const char* rate = "End of Sub-Interval", float response = 70.0f) {
    ASSERT_EQ(Meter::write_u32(SD1_PERIOD, period), 1);
    ASSERT_EQ(Meter::write_u32(SD1_NUMPER, n), 1);
    ASSERT_EQ(Meter::write_float(SD1_SPEED, response), 1);
    ASSERT_EQ(Meter::write_text(SD1_UPDATE_RATE, rate), 1);
  }
  // The pass at the next second with the Source at `x`.
  void step(float x) {
    ASSERT_EQ(Meter::write_float(NUMBER, x), 1);
    meter_.pass();
  }
  static bool demand_available() { return modkit::available(SWD_NVReg[0]); }
  static double demand() { return modkit::number(SWD_NVReg[0]); }
  static double predicted() { return modkit::number(SWD_Pred[0]); }
  static int32_t time_left() { return AnyData_CastTo_INT32(&SWD_Time_Left[0]); }
  Meter meter_;
};

TEST_F(Demand, ClockTimingFromTenOhSeven) {
  setup(900, 1);
  Meter::link(SD1, {NUMBER, ENABLE, 0, 0});
  meter_.set_clock(k1007);
  Meter::online(SD1);
  step(100);  // 10:07:01
  EXPECT_FALSE(demand_available());
  ASSERT_TRUE(modkit::available(SWD_Pred[0]));  // N - 1 = 0 completed sub-intervals suffice
  EXPECT_EQ(time_left(), 479);
  double previous = predicted();
  for (int s = 2; s < 480; ++s) {
    step(100);
    ASSERT_FALSE(demand_available()) << s;
    ASSERT_GE(predicted(), previous);  // rises as the smoothed value catches up
    previous = predicted();
  }
  EXPECT_EQ(time_left(), 1);  // 10:14:59
  step(100);                  // 10:15:00: 480 samples over 900 s
  ASSERT_TRUE(demand_available());
  EXPECT_NEAR(demand(), 100.0 * 480 / 900, 1e-3);
  EXPECT_EQ(time_left(), 900);
  EXPECT_EQ(modkit::count(SWD_Interval_End[0]), 1);
  for (int s = 0; s < 900; ++s) step(100);  // 10:30:00
  EXPECT_NEAR(demand(), 100.0, 1e-3);
  EXPECT_NEAR(predicted(), 100.0, 1.0);  // the smoothed value, nearly there
  EXPECT_EQ(modkit::count(SWD_Interval_End[0]), 2);
}

TEST_F(Demand, ThreeSubIntervalsBeforeTheFirstDemand) {
  setup(60, 3);
  Meter::link(SD1, {NUMBER, ENABLE, 0, 0});
  meter_.set_clock(k1007 - 1);  // the first pass at 10:07:00, a boundary
  Meter::online(SD1);
  step(30);  // boundary 1: a sub-interval of one sample
  EXPECT_FALSE(modkit::available(SWD_Pred[0]));
  for (int s = 0; s < 60; ++s) step(30);  // boundary 2
  EXPECT_FALSE(demand_available());
  EXPECT_TRUE(modkit::available(SWD_Pred[0]));  // two of three complete
  for (int s = 0; s < 60; ++s) step(30);        // boundary 3
  ASSERT_TRUE(demand_available());
  EXPECT_NEAR(demand(), (0.5 + 30 + 30) / 3, 1e-3);  // the first, partial one over the whole 60 s
  EXPECT_EQ(modkit::count(SWD_Interval_End[0]), 1);
}

TEST_F(Demand, SyncPulsesEndSubIntervals) {
  setup(900, 1);
  ASSERT_EQ(Meter::pulse(SYNC), 1);  // before the link: not acted on
  Meter::link(SD1, {NUMBER, ENABLE, SYNC, 0});
  Meter::online(SD1);
  for (int s = 0; s < 10; ++s) step(90);
  EXPECT_FALSE(demand_available());
  EXPECT_FALSE(modkit::available(SWD_Time_Left[0]));  // no completed sub-interval yet
  ASSERT_EQ(Meter::pulse(SYNC), 1);
  ASSERT_EQ(Meter::pulse(SYNC), 1);  // two pulses between steps end one sub-interval
  step(90);
  ASSERT_TRUE(demand_available());
  EXPECT_NEAR(demand(), 90.0 * 11 / 900, 1e-3);  // an early end counts over P seconds
  EXPECT_EQ(modkit::count(SWD_Interval_End[0]), 1);
  EXPECT_EQ(time_left(), 900);
  step(90);
  EXPECT_EQ(modkit::count(SWD_Interval_End[0]), 1);
  EXPECT_EQ(time_left(), 899);
}

TEST_F(Demand, ResetWithoutSourceValue) {
  setup(60, 1);
  Meter::link(SD1, {NUMBER, ENABLE, 0, RESET});
  meter_.set_clock(k1007);
  Meter::online(SD1);
  for (int s = 0; s < 100; ++s) step(10);
  ASSERT_TRUE(demand_available());
  ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
  comtest::reset_event_log();
  ASSERT_EQ(Meter::pulse(RESET), 1);
  meter_.pass();
  EXPECT_FALSE(demand_available());
  EXPECT_FALSE(modkit::available(SWD_Pred[0]));
  EXPECT_FALSE(modkit::available(SWD_Time_Left[0]));
  EXPECT_EQ(SWD_Window[0].elapsed, 0u);
  // The reset event has priority 5, at the default cutoff: not logged.
  for (const EventRecord& r : meter_.events()) EXPECT_NE(r.effect_handle, SD1);
  // With the source back the window starts again.
  step(10);
  EXPECT_TRUE(modkit::available(SWD_Time_Left[0]));
  EXPECT_FALSE(demand_available());
}

TEST_F(Demand, EnableFalseDiscardsTheWindow) {
  setup(60, 1);
  Meter::link(SD1, {NUMBER, ENABLE, 0, 0});
  meter_.set_clock(k1007);
  Meter::online(SD1);
  for (int s = 0; s < 100; ++s) step(10);
  ASSERT_TRUE(demand_available());
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  step(10);
  EXPECT_FALSE(demand_available());
  EXPECT_FALSE(modkit::available(SWD_Time_Left[0]));
  EXPECT_EQ(SWD_Window[0].elapsed, 0u);
}

// "Every Second", P = 60, N = 3, a constant 60: steady at 60, each slot 20.
class EverySecond : public Demand {
 protected:
  void SetUp() override {
    Demand::SetUp();
    setup(60, 3, "Every Second");
    Meter::link(SD1, {NUMBER, ENABLE, 0, 0});
    meter_.set_clock(k1007 + 120 - 1);  // the first pass on a boundary
    Meter::online(SD1);
    for (int s = 0; s < 181 + 20; ++s) step(60);  // three whole sub-intervals, then 20 s
    EXPECT_NEAR(demand(), 40 + 20.0 / 3, 1e-3);
    EXPECT_EQ(time_left(), 40);
  }
};

TEST_F(EverySecond, ForwardStepPastTheEndOfTheSubInterval) {
  meter_.set_clock(meter_.now() + 109);
  step(60);  // 110 s on: 10 s into the sub-interval after the skipped one
  // The closed one keeps its 20 samples, the skipped one counts 0, the new
  // one has 11 seconds counted.
  EXPECT_NEAR(demand(), 20.0 / 3 + 0 + 1.0 / 3, 1e-3);
  EXPECT_EQ(time_left(), 50);
  EXPECT_EQ(SWD_Window[0].acc_count, 11);
  // The prediction completes only the new sub-interval.
  EXPECT_NEAR(predicted(), ((60 - 21) * 60.0 + 60 + 60 * (20.0 / 3) * 3) / 180, 0.01);
  step(60);
  EXPECT_NEAR(demand(), 20.0 / 3 + 2.0 / 3, 1e-3);
}

TEST_F(EverySecond, ForwardStepOfAWholeWindowClearsIt) {
  meter_.set_clock(meter_.now() + 179);
  step(60);
  EXPECT_NEAR(demand(), 1.0 / 3, 1e-3);  // only this second's sample
  EXPECT_EQ(SWD_Window[0].elapsed, 0u);
}

TEST_F(EverySecond, BackStepLengthensTheSubInterval) {
  meter_.set_clock(meter_.now() - 6);
  step(60);  // 5 s back
  EXPECT_EQ(time_left(), 45);
  EXPECT_EQ(SWD_Window[0].time_change, 6);
  for (int s = 0; s < 44; ++s) step(60);
  step(60);  // the boundary: 66 samples over 66 s
  EXPECT_NEAR(demand(), 60.0, 1e-3);
  EXPECT_EQ(time_left(), 60);
  EXPECT_EQ(SWD_Window[0].time_change, 0);
}

TEST_F(EverySecond, RepeatedSecond) {
  meter_.set_clock(meter_.now() - 1);
  step(60);  // the same second again
  EXPECT_EQ(SWD_Window[0].time_change, 1);
  EXPECT_EQ(time_left(), 40);
}

TEST_F(Demand, OneSecondSubIntervalsWithFastResponseStayFinite) {
  setup(1, 1, "End of Sub-Interval", 99.0f);  // F = 0.01 s, held at 1
  Meter::link(SD1, {NUMBER, ENABLE, 0, 0});
  Meter::online(SD1);
  for (int s = 0; s < 20; ++s) {
    step(50);
    ASSERT_NEAR(predicted(), 50.0, 1e-3) << s;
    ASSERT_NEAR(demand(), 50.0, 1e-3) << s;
  }
}

TEST_F(Demand, ThermalLagReachesTheTimeConstant) {
  Meter::create(TMD_MANAGER, TD1);
  ASSERT_EQ(Meter::write_u32(TD1_INTERVAL, 900), 1);
  ASSERT_EQ(Meter::write_float(TD1_TIME_CONST, 90.0f), 1);
  Meter::link(TD1, {NUMBER, ENABLE, RESET});
  Meter::online(TD1);
  EXPECT_NEAR(TMD_PredBase[0], 2.302585, 1e-5);
  EXPECT_FALSE(modkit::available(TMD_NVReg[0]));
  for (int s = 0; s < 900; ++s) step(100);
  EXPECT_NEAR(modkit::number(TMD_NVReg[0]), 90.03, 0.005);

  // A Reset gives 0.0 (available), and the lag goes on from there.
  ASSERT_EQ(Meter::pulse(RESET), 1);
  step(100);
  EXPECT_NEAR(modkit::number(TMD_NVReg[0]), 100.0 / 390.865, 1e-3);
  // Disabled, it decays; without a source it is not available.
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  const double before = modkit::number(TMD_NVReg[0]);
  step(100);
  EXPECT_LT(modkit::number(TMD_NVReg[0]), before);
  ASSERT_EQ(Meter::write_not_available(NUMBER), 1);
  meter_.pass();
  EXPECT_FALSE(modkit::available(TMD_NVReg[0]));

  // Time Const changed offline takes effect online.
  Meter::offline(TD1);
  ASSERT_EQ(Meter::write_float(TD1_TIME_CONST, 50.0f), 1);
  EXPECT_NEAR(TMD_PredBase[0], 2.302585, 1e-5);
  Meter::online(TD1);
  EXPECT_NEAR(TMD_PredBase[0], std::log(2.0), 1e-6);
}

}  // namespace
