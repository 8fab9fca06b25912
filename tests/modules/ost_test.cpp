// The One-Shot Timer module on this host, where kernel timers never expire.
#include "modules/ost.h"

#include <gtest/gtest.h>

#include "framework/fwlock.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t OS1 = OST_FIRST_HANDLE;

struct OneShot {
  Meter meter;
  uint16_t start = sources::pulse(0);
  uint16_t enable = sources::boolean(0);
  OneShot() {
    EXPECT_EQ(Meter::write_bool(enable, 1), 1);
    Meter::create(OST_MANAGER_HANDLE, OS1);
    Meter::link(OS1, {enable, start});
    Meter::online(OS1);
  }
  bool on() const { return AnyData_CastTo_Boolean(&OST_StateOut[0]) != 0; }
};

TEST(OneShotTimer, StartsOnceAndStaysOn) {
  OneShot os;
  EXPECT_FALSE(os.on());
  ASSERT_EQ(Meter::write_bool(os.enable, 0), 1);
  sources::pulses(os.start, 1);  // absorbed while disabled
  os.meter.pass();
  ASSERT_EQ(Meter::write_bool(os.enable, 1), 1);
  os.meter.pass();
  EXPECT_FALSE(os.on());
  sources::pulses(os.start, 2);  // two in one second: one one-shot
  os.meter.pass();
  EXPECT_TRUE(os.on());
  EXPECT_EQ(OST_UpdateTime[0].seconds, os.meter.now());
  EXPECT_EQ(OST_Timers[0].period, 1000u);  // the Duration, in milliseconds
  const uint32_t started = os.meter.now();
  sources::pulses(os.start, 1);  // while timing: ignored
  os.meter.passes(30);
  EXPECT_TRUE(os.on());
  EXPECT_EQ(OST_UpdateTime[0].seconds, started);
  EXPECT_EQ(modkit::count(OST_TriggerOut[0]), 0);
  // Online again: off, without a Trigger pulse.
  Meter::offline(OS1);
  EXPECT_TRUE(os.on());
  Meter::online(OS1);
  EXPECT_FALSE(os.on());
  EXPECT_EQ(modkit::count(OST_TriggerOut[0]), 0);
}

// On a meter the timer's expiry ends the one-shot with a Trigger pulse.
TEST(OneShotTimer, ExpiryEndsTheOneShot) {
  OneShot os;
  sources::pulses(os.start, 1);
  os.meter.pass();
  ASSERT_TRUE(os.on());
  {
    FrameworkLock lock;
    OST_Timers[0].routine(OST_Timers[0].parameter);
  }
  EXPECT_FALSE(os.on());
  EXPECT_EQ(modkit::count(OST_TriggerOut[0]), 1);
  sources::pulses(os.start, 1);
  os.meter.pass();
  EXPECT_TRUE(os.on());
}

}  // namespace
