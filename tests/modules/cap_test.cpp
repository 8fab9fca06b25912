// The Calibration Pulser on one-second passes: the energy per pulse and the
// overload limit, the instants queued for a steady power, energy flowing
// back, the full queue, the timer handler (called as the kernel timer would
// call it; timers never expire on this host), the watchdog, the front-panel
// LEDs, and how often each instance steps.
#include "modules/cap.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/dispdrv.h"
#include "framework/timeutil.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t CAP1 = 0x1080, CAP2 = 0x1081;
constexpr uint16_t CAP1_WIDTH = 0x7773, CAP1_KT = 0x777D, CAP1_INT_MODE = 0x7E71, CAP1_OUT_MODE = 0x7E7B;
constexpr uint16_t CAP1_PORT = 0x7A0B, CAP2_PORT = 0x7A0C;

class CalibrationPulser : public ::testing::Test {
 protected:
  void SetUp() override {
    power_ = sources::number(0);
    enable_ = sources::boolean(0);
    ASSERT_EQ(Meter::write_bool(enable_, 1), 1);
    Meter::create(CAP_MANAGER_HANDLE, CAP1);
  }
  void go_online(uint16_t module = CAP1) {
    Meter::link(module, {power_, enable_});
    Meter::online(module);
  }
  // One pass with the source at `kw`.
  void step(float kw) {
    ASSERT_EQ(Meter::write_float(power_, kw), 1);
    meter_.pass();
  }
  static CapWork& work(uint16_t i = 0) { return CAP_Work[i]; }
  static uint16_t queued(uint16_t i = 0) {
    return static_cast<uint16_t>((work(i).next_empty + CAP_QUEUE_SIZE - work(i).next_pulse) % CAP_QUEUE_SIZE);
  }
  // The queued instants, oldest first, as microseconds after `base`.
  static std::vector<int64_t> instants(uint32_t base, uint16_t i = 0) {
    std::vector<int64_t> out;
    for (uint16_t k = work(i).next_pulse; k != work(i).next_empty; k = static_cast<uint16_t>((k + 1) % CAP_QUEUE_SIZE))
      out.push_back((static_cast<int64_t>(work(i).queue[k].seconds) - base) * 1000000 + work(i).queue[k].microseconds);
    return out;
  }
  static void handler(uint16_t i = 0) {
    uint16_t parameter = i;
    CAP_timer_handler(&parameter);
  }
  Meter meter_;
  uint16_t power_ = 0, enable_ = 0;
};

TEST_F(CalibrationPulser, EnergyPerPulseAndOverloadLimit) {
  EXPECT_EQ(Meter::state(CAP1, 1), "Calibration Pulser setup error: Source input must be linked");
  go_online();
  EXPECT_FLOAT_EQ(work().energy_per_revolution, 6.48f);
  EXPECT_FLOAT_EQ(work().max_power, 61.56f);
  Meter::offline(CAP1);
  ASSERT_EQ(Meter::write_text(CAP1_OUT_MODE, "KYZ"), 1);
  Meter::online(CAP1);
  EXPECT_FLOAT_EQ(work().max_power, 123.12f);
  EXPECT_FALSE(modkit::available(CAP_Overload[0]));
}

TEST_F(CalibrationPulser, SteadyTenKilowatts) {
  go_online();
  // The first two steps after the restart count 20 kWs (both energy
  // memories start at 0), then 10 kWs a second: 3, 3, 1, 2 pulses.
  const uint16_t expected[] = {3, 6, 7, 9};
  for (uint16_t count : expected) {
    step(10);
    EXPECT_EQ(queued(), count);
  }
  EXPECT_FLOAT_EQ(work().energy_1s_ago, 10.0f);
  EXPECT_EQ(CAP_Overload[0].v.u32, 0u);
  // The step at second s queues its pulses from s + 1 s + gap / E on, one
  // every 6.48 / E seconds.
  const uint32_t first = meter_.now() - 3;
  const std::vector<int64_t> at = instants(first);
  ASSERT_EQ(at.size(), 9u);
  EXPECT_NEAR(at[0], 1000000 + 324000, 2);  // 6.48 / 20
  EXPECT_NEAR(at[1] - at[0], 324000, 2);
  EXPECT_NEAR(at[7] - 3000000, 1000000 + 184000, 2);  // (6.48 - 4.64) / 10
  EXPECT_NEAR(at[8] - at[7], 648000, 2);
}

TEST_F(CalibrationPulser, OverloadHoldsThePortOn) {
  ASSERT_EQ(Meter::write_text(CAP1_PORT, "WATT LED"), 1);
  go_online();
  step(70);  // E = 140 kWs, above 61.56
  EXPECT_EQ(CAP_Overload[0].v.u32, 1u);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  EXPECT_EQ(queued(), 0);
  step(1);  // E = 2 - 70: still beyond the limit
  EXPECT_EQ(CAP_Overload[0].v.u32, 1u);
  step(1);  // E = 2 - 1
  EXPECT_EQ(CAP_Overload[0].v.u32, 0u);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);
}

TEST_F(CalibrationPulser, LedsOfTheFirstTwoPorts) {
  Meter::create(CAP_MANAGER_HANDLE, CAP2);
  ASSERT_EQ(Meter::write_text(CAP1_PORT, "WATT LED"), 1);
  ASSERT_EQ(Meter::write_text(CAP2_PORT, "VAR LED"), 1);
  go_online(CAP1);
  go_online(CAP2);
  step(0);
  uint16_t p0 = 0, p1 = 1;
  work(0).pulser_state = work(1).pulser_state = CAP_PULSE_DUE;
  CAP_timer_handler(&p0);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 0);
  CAP_timer_handler(&p1);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 1);
  // Disabled: the ports are reset.
  ASSERT_EQ(Meter::write_bool(enable_, 0), 1);
  meter_.pass();
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);
  EXPECT_EQ(DISPDRV_RAVO_ledState(2), 0);
  EXPECT_FALSE(modkit::available(CAP_Overload[0]));
}

TEST_F(CalibrationPulser, EnergyFlowingBackUndoesPulsesInOrder) {
  ASSERT_EQ(Meter::write_text(CAP1_INT_MODE, "Net"), 1);
  go_online();
  step(10);  // three pulses queued
  ASSERT_EQ(queued(), 3);
  // A pending pulse, and an accumulated energy five pulses back: E is 0
  // (2 x 10 - 20) while the last second's energy is positive.
  work().pulser_state = CAP_PULSE_DUE;
  work().accumulated = -5 * 6.48f - 1.0f;
  work().energy_2s_ago = 20;
  step(10);
  EXPECT_EQ(queued(), 0);                    // the three queued first
  EXPECT_EQ(work().pulser_state, CAP_IDLE);  // then the pending one
  EXPECT_EQ(work().holdoff, 1);              // then one held off
  EXPECT_NEAR(work().accumulated, -1.0f, 1e-4);
  step(10);  // E = 10: the next pulse is swallowed
  EXPECT_EQ(work().holdoff, 0);
  EXPECT_EQ(queued(), 0);
  step(10);
  EXPECT_EQ(queued(), 1);
}

TEST_F(CalibrationPulser, NoEnergyWithPulsesDueRestarts) {
  go_online();
  step(10);
  work().accumulated = 10;
  work().energy_2s_ago = 20;  // E = 2 x 10 - 20 = 0
  step(10);
  EXPECT_EQ(work().restart, 1u);
  EXPECT_EQ(queued(), 0);
  EXPECT_FALSE(modkit::available(CAP_Overload[0]));
}

TEST_F(CalibrationPulser, FullQueueKeepsWhatItHolds) {
  go_online();
  for (int s = 0; s < 200; ++s) step(10);
  EXPECT_EQ(queued(), CAP_QUEUE_SIZE - 1);
  const TimeStamp oldest = work().queue[work().next_pulse];
  step(10);
  EXPECT_EQ(queued(), CAP_QUEUE_SIZE - 1);
  EXPECT_EQ(work().queue[work().next_pulse].seconds, oldest.seconds);
  EXPECT_EQ(work().queue[work().next_pulse].microseconds, oldest.microseconds);
}

TEST_F(CalibrationPulser, TimerHandlerStates) {
  ASSERT_EQ(Meter::write_text(CAP1_PORT, "WATT LED"), 1);
  go_online();
  step(10);  // instants 1.324 s, 1.648 s and 1.972 s after this second
  const uint16_t revolutions = modkit::count(CAP_Revolution[0]);
  // Idle with pulses queued: the next instant is armed.
  handler();
  EXPECT_EQ(work().pulser_state, CAP_PULSE_DUE);
  EXPECT_EQ(CAP_Timers[0].period, 1324u);
  EXPECT_EQ(queued(), 2);
  // Due: the port on for the pulse width.
  handler();
  EXPECT_EQ(work().pulser_state, CAP_PULSE_ON);
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 1);
  EXPECT_EQ(modkit::count(CAP_Revolution[0]), revolutions + 1);
  EXPECT_EQ(CAP_Timers[0].period, 50u);
  // On: the port off, the next instant armed.
  handler();
  EXPECT_EQ(DISPDRV_RAVO_ledState(1), 0);
  EXPECT_EQ(work().pulser_state, CAP_PULSE_DUE);
  EXPECT_EQ(CAP_Timers[0].period, 1648u);
  // An instant that has passed is dropped.
  HOST_set_fixed_time(meter_.now() + 5);
  work().pulser_state = CAP_IDLE;
  handler();
  EXPECT_EQ(work().pulser_state, CAP_IDLE);
  EXPECT_EQ(CAP_Timers[0].period, CAP_IDLE_PERIOD_MS);
  EXPECT_EQ(queued(), 0);
  handler();  // nothing queued
  EXPECT_EQ(work().pulser_state, CAP_IDLE);
  EXPECT_EQ(work().sanity_count, 0);
  HOST_set_fixed_time(meter_.now());
}

TEST_F(CalibrationPulser, WatchdogRestartsTheTimer) {
  go_online();
  for (int s = 0; s < 6; ++s) step(1);
  EXPECT_EQ(work().sanity_count, 6);
  CAP_Timers[0].period = 0;
  step(1);
  EXPECT_EQ(work().sanity_count, 0);
  EXPECT_EQ(CAP_Timers[0].period, CAP_IDLE_PERIOD_MS);
}

TEST_F(CalibrationPulser, EachOnlineInstanceStepsOnceASecond) {
  Meter::create(CAP_MANAGER_HANDLE, CAP2);
  ASSERT_EQ(Meter::write_text(CAP1_PORT, "WATT LED"), 1);  // in the one-second sequence
  go_online(CAP1);
  go_online(CAP2);  // port NotUsed: stepped by the module-execution thread
  const uint16_t expected[] = {3, 6, 7, 9};
  for (uint16_t count : expected) {
    step(10);
    EXPECT_EQ(queued(0), count);
    EXPECT_EQ(queued(1), count);
  }
  Meter::offline(CAP2);
  step(10);
  EXPECT_EQ(queued(1), 9);  // offline: not stepped
}

}  // namespace
