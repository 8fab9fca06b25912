// The Counter module: counting, rollover and its setup checks.
#include "modules/cnt.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t CN1 = CNT_FIRST_HANDLE;
constexpr uint16_t ACCUMULATR = 0x5AD2;
constexpr uint16_t ROLLOVER = 0x6A9E;
constexpr uint16_t MULTIPLIER = 0x71DC, COUNT_MODE = 0x796C, PRESET = 0x7441, ROLL_VALUE = 0x745F;

struct CounterSetup {
  float multiplier;
  uint32_t mode;  // 0 Up, 1 Down
  float preset;
  float roll;
};

// ASSERT_EQ in a helper returns from the helper alone, so after a failed write the calling test
// runs on with the settings partly changed.
void set_up(const CounterSetup& s) {
  ASSERT_EQ(Meter::write_float(MULTIPLIER, s.multiplier), 1);
  ASSERT_EQ(Meter::write_text(COUNT_MODE, s.mode == 0 ? "Up" : "Down"), 1);
  ASSERT_EQ(Meter::write_float(PRESET, s.preset), 1);
  ASSERT_EQ(Meter::write_float(ROLL_VALUE, s.roll), 1);
}

TEST(Counter, SetupChecksWhenGoingOnline) {
  Meter meter;
  const uint16_t count = sources::pulse(0);
  Meter::create(CNT_MANAGER_HANDLE, CN1);
  EXPECT_EQ(Meter::state(CN1, 1), "Counter setup error:Count Input Must Be Linked");
  // The inputs go in the order count, Enable, Reset. A 0 leaves that input unlinked, and the count
  // input is the one the refusal above asks for.
  Meter::link(CN1, {count, 0, 0});
  const struct {
    CounterSetup setup;
    const char* refusal;  // "" accepted
  } rows[] = {
      {{0, 0, 0, 10}, "Counter setup error: Multiplier equals 0"},
      {{1, 0, 0, 0}, ""},
      {{1, 0, 5, 5}, "Counter setup error: Preset equals RollValue"},
      {{10, 0, 0, 10}, "Counter setup error: Multiplier >= Preset-RollValue range"},
      {{-3, 1, 0, -2}, "Counter setup error: Multiplier >= Preset-RollValue range"},
      {{1, 0, 10, 2}, "Counter setup error: Counts **away** from RollValue"},
      {{1, 1, 10, 2}, ""},
      {{-1, 0, 10, 2}, ""},
      {{-1, 1, 0, 10}, ""},
      {{1, 1, 0, 10}, "Counter setup error: Counts **away** from RollValue"},
  };
  // The rows also pin the order and reach of the checks. With -3 counting Down, the count would
  // climb from 0 away from -2, yet the range message comes first, because the size 3 is not below
  // the range of 2. A RollValue of 0 passes even when it equals Preset.
  for (const auto& r : rows) {
    set_up(r.setup);
    EXPECT_EQ(Meter::state(CN1, 1), r.refusal) << r.setup.multiplier << " " << r.setup.preset << " " << r.setup.roll;
    // Going offline makes the next row's request a new transition, so the checks run again on the
    // new settings.
    Meter::offline(CN1);
  }
}

// Reaching RollValue puts the count back at Preset and adds one rollover. Counting from 10 to 2 by
// -1 takes 8 pulses, so 17 pulses give two rollovers and one more step, to 9. With RollValue 0
// there is no rollover, as the 2.5 row shows.
TEST(Counter, CountsAndRollsOver) {
  const struct {
    CounterSetup setup;
    int pulses;
    float count;
    uint16_t rollovers;
    // clang-format off
  } rows[] = {
      {{1, 0, 0, 10}, 25, 5, 2},   {{1, 0, 0, 10}, 10, 0, 1}, {{1, 1, 10, 2}, 8, 10, 1},
      {{2.5f, 0, 0, 0}, 4, 10, 0}, {{1, 0, 0, 10}, 9, 9, 0},  {{-1, 0, 10, 2}, 17, 9, 2},
      // Single precision: the count stalls at 2^24 with Multiplier 1.
      {{1, 0, 16777216.0f, 0}, 1, 16777216.0f, 0},
  };
  // clang-format on
  for (const auto& r : rows) {
    Meter meter;
    const uint16_t count = sources::pulse(0);
    Meter::create(CNT_MANAGER_HANDLE, CN1);
    Meter::link(CN1, {count, 0, 0});
    set_up(r.setup);
    sources::pulses(count, 3);  // before going online: not counted
    Meter::online(CN1);
    EXPECT_EQ(modkit::number(CNT_Count[0]), r.setup.preset);
    // These pulses are queued ahead of a single pass, so one pass must be able to roll over more
    // than once.
    sources::pulses(count, r.pulses);
    meter.pass();
    EXPECT_EQ(modkit::number(CNT_Count[0]), r.count) << r.pulses;
    EXPECT_EQ(modkit::count(CNT_Rollover[0]), r.rollovers) << r.pulses;
    // The update time moves even in the row where the count cannot, since 16777217 has no
    // single-precision value.
    EXPECT_EQ(CNT_UpdateTime[0].seconds, meter.now());
  }
}

// Pulses while disabled are dropped; a Reset goes back to Preset.
TEST(Counter, EnableAndReset) {
  Meter meter;
  const uint16_t count = sources::pulse(0);
  const uint16_t reset = sources::pulse(1);
  const uint16_t enable = sources::boolean(0);
  Meter::create(CNT_MANAGER_HANDLE, CN1);
  Meter::link(CN1, {count, enable, reset});
  set_up({2, 0, 100, 0});
  Meter::online(CN1);
  sources::pulses(count, 4);
  meter.pass();
  // Enable is linked but has not been written to 1 yet, so the four pulses leave the count at
  // Preset.
  EXPECT_EQ(modkit::number(CNT_Count[0]), 100);
  ASSERT_EQ(Meter::write_bool(REGCAT_handle_of(EBV_registers.outputs[0], 0), 1), 1);
  meter.pass();
  EXPECT_EQ(modkit::number(CNT_Count[0]), 100);
  sources::pulses(count, 1);
  meter.pass();
  EXPECT_EQ(modkit::number(CNT_Count[0]), 102);
  sources::pulses(reset, 1);
  sources::pulses(count, 1);
  meter.pass();
  // The result depends on the Reset being handled before the count pulse: 100 + 2 = 102. The other
  // order would leave 100, and a lost Reset would give 104.
  EXPECT_EQ(modkit::number(CNT_Count[0]), 102);  // reset to 100, then one pulse
  // Offline keeps the count; the register reads it.
  Meter::offline(CN1);
  // Reading through the register handle, not the output cell, shows that the value kept offline is
  // still served to register readers.
  modkit::Call read;
  ASSERT_EQ(read.run(ACCUMULATR, VYN_READ_VALUE), 1);
  EXPECT_EQ(AnyData_CastTo_Float(&read.a), 102.0f);
  modkit::Call name;
  ASSERT_EQ(name.run(ROLLOVER, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "CN1 Rollover");
}

}  // namespace
