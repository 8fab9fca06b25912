// The Integrator module: integration by mode, Trigger pulses, rollover, held
// outputs and presets written by a client.
#include "modules/int.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/evr.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t IN1 = INT_FIRST_HANDLE;
constexpr uint16_t RESULT = 0x58B0, INT_MODE = 0x78D8, VALU_PULSE = 0x7114, ROLL_VALUE = 0x721E;

struct Integrator {
  Meter meter;
  uint16_t integrand = sources::number(0);
  uint16_t reset = sources::pulse(0);
  uint16_t update = sources::pulse(1);
  uint16_t interval = sources::pulse(2);

  explicit Integrator(const char* mode, float per_pulse = 0, float roll = 0, bool held = false) {
    Meter::create(INT_MANAGER_HANDLE, IN1);
    Meter::link(IN1, {integrand, 0, reset, static_cast<uint16_t>(held ? update : 0), interval});
    EXPECT_EQ(Meter::write_text(INT_MODE, mode), 1);
    EXPECT_EQ(Meter::write_float(VALU_PULSE, per_pulse), 1);
    EXPECT_EQ(Meter::write_float(ROLL_VALUE, roll), 1);
    Meter::online(IN1);
  }
  // One step with the Integrand at `per_hour` (the Divisor is 3600).
  void step(float per_hour) {
    ASSERT_EQ(Meter::write_float(integrand, per_hour), 1);
    meter.pass();
  }
  float result() const { return static_cast<float>(modkit::number(INT_Result[0])); }
  uint32_t triggers() const { return AnyData_CastTo_UINT32(&INT_TriggerCount[0]); }
};

TEST(Integrator, ModesCountTheirSign) {
  const struct {
    const char* mode;
    float plus, minus;  // Result after one step of +3600 and then one of -7200
  } rows[] = {{"Forward", 1, 1}, {"Reverse", 0, 2}, {"Absolute", 1, 3}, {"Net", 1, -1}};
  for (const auto& r : rows) {
    Integrator in(r.mode);  // a fresh meter each
    in.step(3600);
    EXPECT_FLOAT_EQ(in.result(), r.plus) << r.mode;
    in.step(-7200);
    EXPECT_FLOAT_EQ(in.result(), r.minus) << r.mode;
  }
  Integrator ten("Forward");
  for (int k = 0; k < 10; ++k) ten.step(3600);
  EXPECT_FLOAT_EQ(ten.result(), 10);
}

TEST(Integrator, TriggerPulsesKeepTheLeftover) {
  {
    Integrator in("Forward", 0.25f);
    const uint32_t expected[] = {4, 8, 13};
    for (uint32_t total : expected) {
      in.step(1.1f * 3600);
      EXPECT_EQ(in.triggers(), total);
      EXPECT_EQ(modkit::count(INT_PulOut[0]), total);
    }
    EXPECT_NEAR(int_resultLeftoverForPulsing[0], 0.05, 1e-4);
  }
  // Net below zero: pulses still count up, the leftover moves toward 0.
  Integrator net("Net", 1);
  net.step(-3600 * 2.5f);
  EXPECT_EQ(net.triggers(), 2u);
  EXPECT_NEAR(int_resultLeftoverForPulsing[0], -0.5, 1e-6);
}

TEST(Integrator, RollsOverAndResets) {
  Integrator in("Forward", 0, 100);
  in.step(250 * 3600);
  EXPECT_FLOAT_EQ(in.result(), 50);
  EXPECT_EQ(modkit::count(INT_Rollover[0]), 2);
  EXPECT_EQ(AnyData_CastTo_UINT32(&INT_RolloverCount[0]), 2u);
  // Interval Reset: Result and Trigger Count only.
  sources::pulses(in.interval, 1);
  in.step(0);
  EXPECT_FLOAT_EQ(in.result(), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&INT_RolloverCount[0]), 2u);
  in.step(3600 * 30);
  sources::pulses(in.reset, 1);
  in.step(0);
  EXPECT_FLOAT_EQ(in.result(), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&INT_RolloverCount[0]), 0u);
}

// With Update Outputs linked the outputs move only at its pulses.
TEST(Integrator, HeldOutputs) {
  Integrator in("Forward", 1, 0, true);
  for (int k = 0; k < 5; ++k) in.step(3600 * 1.5f);
  EXPECT_FLOAT_EQ(in.result(), 0);
  EXPECT_EQ(in.triggers(), 0u);
  sources::pulses(in.update, 1);
  in.step(3600 * 1.5f);
  EXPECT_FLOAT_EQ(in.result(), 9);
  EXPECT_EQ(in.triggers(), 9u);
  EXPECT_EQ(modkit::count(INT_PulOut[0]), 9);
  in.step(3600);
  EXPECT_FLOAT_EQ(in.result(), 9);
}

// A client's write presets the Result at the next step, logged with the
// client as the cause; written while offline it is dropped.
TEST(Integrator, PresetByAClient) {
  Integrator in("Forward");
  in.step(3600);
  ASSERT_EQ(Meter::write_float(RESULT, 500), 1);
  EXPECT_FLOAT_EQ(in.result(), 1);
  in.step(0);
  EXPECT_FLOAT_EQ(in.result(), 500);
  const std::vector<EventRecord> events = in.meter.events();
  ASSERT_FALSE(events.empty());
  const EventRecord& e = events.back();
  EXPECT_EQ(e.priority, 25);
  EXPECT_EQ(e.cause_handle, comtest::CLIENT);
  EXPECT_EQ(comtest::event_text(e.cause_value), "Integrator Value Preset");
  EXPECT_EQ(e.effect_handle, RESULT);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&e.effect_value), 500);
  in.step(3600);
  EXPECT_FLOAT_EQ(in.result(), 501);
  Meter::offline(IN1);
  EXPECT_EQ(Meter::write_float(RESULT, 7), 1);
  EXPECT_FLOAT_EQ(in.result(), 501);
  EXPECT_EQ(INT_New_Result_Flag[0], 0);
}

}  // namespace
