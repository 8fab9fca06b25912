// The Periodic Timer module: clock-aligned, free-running and synchronised
// periods.
#include "modules/per.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/clk.h"
#include "framework/fwlock.h"
#include "host/time_ravo.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t PT1 = PER_FIRST_HANDLE;
constexpr uint16_t TRIGGER = 0x688E, PERIOD = 0x71BC, SYNC_MODE = 0x7958;

int set_period(double seconds) {
  return sources::write_thousandths(PERIOD, static_cast<int32_t>(seconds * 1000.0 + 0.5));
}

uint32_t update_rate(uint16_t module) {
  modkit::Call c;
  EXPECT_EQ(c.run(module, VYN_READ_UPDATE_PERIOD), 1);
  return c.reply_u32() & 0xFF;
}

// A whole-second Period pulses whenever the local time is a multiple of it,
// whenever the module went online.
TEST(PeriodicTimer, WholeSecondsFollowTheLocalClock) {
  Meter meter;
  Meter::create(PER_MANAGER_HANDLE, PT1);
  ASSERT_EQ(set_period(60), 1);
  meter.passes(7);
  Meter::online(PT1);
  EXPECT_EQ(update_rate(PT1), 3u);
  std::vector<uint32_t> at;
  uint16_t seen = modkit::count(PER_DTReg[0]);
  for (int k = 0; k < 150; ++k) {
    meter.pass();
    if (modkit::count(PER_DTReg[0]) != seen) at.push_back(AnyData_CastTo_UINT32(&CLK_LocalTime));
    seen = modkit::count(PER_DTReg[0]);
  }
  ASSERT_EQ(at.size(), 2u);
  for (uint32_t t : at) EXPECT_EQ(t % 60, 0u);
  EXPECT_EQ(at[1] - at[0], 60u);
}

// A fractional Period runs in the high-speed sequence, which runs once a
// second here: one pulse a run, the start moving on by one Period.
TEST(PeriodicTimer, FractionalPeriodsPulseOncePerRun) {
  Meter meter;
  Meter::create(PER_MANAGER_HANDLE, PT1);
  ASSERT_EQ(set_period(0.5), 1);
  Meter::online(PT1);
  EXPECT_EQ(update_rate(PT1), 7u);
  const uint32_t start = PER_currentsecs[0];
  meter.passes(4);
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 4);
  EXPECT_EQ(PER_currentsecs[0], start + 2);

  // A Period beyond 4294.967295 s times right.
  Meter::offline(PT1);
  ASSERT_EQ(set_period(4300.5), 1);
  Meter::online(PT1);
  const uint32_t from = PER_currentsecs[0];
  for (const auto& [after, pulses] : {std::pair{4300u, 4}, std::pair{4301u, 5}, std::pair{4302u, 5}}) {
    HOST_set_fixed_time(from + after);
    FrameworkLock lock;
    PER_Operate(0);
    EXPECT_EQ(modkit::count(PER_DTReg[0]), pulses) << after;
  }
}

// With Sync linked a Sync pulse restarts the period, and with "Trigger on
// Sync" pulses Trigger itself; disabled, the period starts anew when
// enabled again.
TEST(PeriodicTimer, SyncAndEnable) {
  Meter meter;
  const uint16_t sync = sources::pulse(0);
  const uint16_t enable = sources::boolean(0);
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  Meter::create(PER_MANAGER_HANDLE, PT1);
  Meter::link(PT1, {enable, sync});
  ASSERT_EQ(set_period(10), 1);
  ASSERT_EQ(Meter::write_text(SYNC_MODE, "Trigger on Sync"), 1);
  Meter::online(PT1);
  meter.passes(9);
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 0);
  sources::pulses(sync, 2);
  meter.pass();
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 1);  // the Sync pulse, the period restarted
  meter.passes(9);
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 1);
  meter.pass();
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 2);
  ASSERT_EQ(Meter::write_bool(enable, 0), 1);
  meter.passes(25);
  sources::pulses(sync, 1);  // absorbed while disabled
  meter.pass();
  ASSERT_EQ(Meter::write_bool(enable, 1), 1);
  meter.passes(9);
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 2);
  meter.pass();
  EXPECT_EQ(modkit::count(PER_DTReg[0]), 3);
  modkit::Call name;
  ASSERT_EQ(name.run(TRIGGER, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "PT1 Trigger");
}

}  // namespace
