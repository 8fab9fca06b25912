/*
 * Drives the DIA module and its registers through the same numbered methods that other modules are
 * called with, then checks replies, events and battery counters. The results depend on the
 * start-up stage: after the factory pass many registers are still not available, and the power-up
 * pass fills them. The module keeps its state in globals shared with the battery code, so each
 * test begins with a new factory pass. Writing the battery percentage also tries to reset the
 * battery counters, which needs a valid value and the lock switch.
 */
#include "framework/dia.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fea.h"
#include "framework/str_texts.h"
#include "host/battery.h"
#include "measure/qcalc_JZ.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

class DiaTest : public ::testing::Test {
 protected:
  // Only the factory pass runs here. Tests that need filled registers call the power-up pass
  // themselves.
  void SetUp() override { sysmod::factory_pass(); }
  // Picks the records in which the module is both cause and effect, which leaves out events from
  // other modules, and returns their cause texts in log order.
  static std::vector<std::string> battery_events() {
    std::vector<std::string> texts;
    for (const EventRecord& r : comtest::logged_events())
      if (r.cause_handle == DIA_MODULE_HANDLE && r.effect_handle == DIA_MODULE_HANDLE)
        texts.push_back(comtest::event_text(r.cause_value));
    return texts;
  }
  // Writes through the register's method and not straight into the cell, so that the side effects
  // of a write take place too.
  static int write_percent(float p) {
    Call c;
    return sysmod::float_arg(c, p).run(DIA_PERCENT_BATTERY_HANDLE, VYN_WRITE_VALUE);
  }
};

TEST_F(DiaTest, OutputsAfterFactoryInit) {
  struct Case {
    uint16_t handle;
    uint32_t value;  // 0xFFFFFFFF: not available
  };
  // Marks the cases in which an exception is expected; it is not compared with a reading.
  constexpr uint32_t NA = 0xFFFFFFFF;
  // clang-format off
  const Case cases[] = {
      {23279, 4500},  // # Unused Labels
      {46495, 0},     // 5 V rail sag count
      {46747, 0},     // Time Set Count
      {23268, NA},    {23591, NA}, {23599, NA}, {46744, NA}, {46748, NA}, {23609, NA},
  };
  // clang-format on
  for (const Case& k : cases) {
    Call c;
    c.u32(0).run(k.handle, VYN_READ_VALUE);
    if (k.value == NA) {
      expect_exception(c, 5, "Not Available");
    } else {
      EXPECT_EQ(c.result, 1) << k.handle;
      EXPECT_EQ(c.reply_u32(), k.value) << k.handle;
    }
  }
  // The module is already online after the factory pass, and nothing has counted as a setup change
  // yet.
  EXPECT_EQ(DIA_State, 1);
  EXPECT_EQ(DIA_SetupCount, 0u);
  for (uint16_t handle : {25087, 25088, 25090, 25091, 25092}) {
    Call c;
    c.run(handle, VYN_READ_VALUE);
    expect_exception(c, 5, "Not Available");
  }
  Call pulse;
  ASSERT_EQ(pulse.run(28667, VYN_READ_VALUE), 1);  // the power-up pulse register exists
}

TEST_F(DiaTest, PowerUpFill) {
  sysmod::power_up_pass();
  struct Case {
    uint16_t handle;
    float value;
  };
  // clang-format off
  const Case cases[] = {
      {23268, 100.0f},  // the battery's factory estimate
      {23595, 0.0f},    {23596, 0.0f}, {23597, 0.0f}, {23606, 0.0f}, {23608, 0.0f},
      {23609, 5000.0f}, {23610, 5000.0f}, {46493, 5000.0f}, {46494, 5000.0f},
      {46744, 1.0f},    // IEC 61850 stack: a CID file needs parsing
  };
  // clang-format on
  for (const Case& k : cases) {
    Call c;
    c.a = AnyData_MakeBuffer(c.buffer.data());
    // The argument's type selects a float reply, and -1 is a value that no case expects, so a read
    // that leaves the cell alone is noticed.
    AnyData_Set_Float_Point(&c.a, -1.0f);
    ASSERT_EQ(c.run(k.handle, VYN_READ_VALUE), 1) << k.handle;
    EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&c.a), k.value) << k.handle;
  }
  for (uint16_t handle : {25088, 25090, 25091, 25092}) {  // sync status, lockable, password, locked
    Call c;
    // Starts from true, so the false that is read must come from the register.
    ASSERT_EQ(c.boolean(1).run(handle, VYN_READ_VALUE), 1) << handle;
    EXPECT_EQ(AnyData_CastTo_Boolean(&c.a), 0u) << handle;
  }
  Call gps;
  // Unlike the four registers above, this one is still without a value after power-up.
  gps.run(25087, VYN_READ_VALUE);
  expect_exception(gps, 5, "Not Available");
  Call stamp;
  ASSERT_EQ(stamp.run(25091, VYN_READ_TIMESTAMP), 1);
  // Filling the register also stamps it, so the time is no longer 0.
  EXPECT_NE(static_cast<const TimeStamp*>(AnyData_CastTo_VoidPtr(&stamp.a))->seconds, 0u);

  // The meter's aggregate setup count, as the Feature Manager answers it.
  Call aggregate;
  ASSERT_EQ(aggregate.u32(0).run(HANDLE_FEATURE_MANAGER, 100), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Setup_Count), aggregate.reply_u32());
}

TEST_F(DiaTest, MethodAnswers) {
  Call outputs;
  ASSERT_EQ(outputs.run(DIA_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  const std::vector<uint16_t> list = outputs.list();
  // The size is asserted before fixed positions are read. The entries picked pin the order of the
  // list, not just its contents.
  ASSERT_EQ(list.size(), 48u);
  EXPECT_EQ(list.front(), 23268);
  EXPECT_EQ(list[37], 28667);
  EXPECT_EQ(list[46], 46748);
  EXPECT_EQ(list.back(), 4352);

  for (uint16_t method : {1000, 1004, 1007, 30003, 30004}) {
    Call c;
    c.run(DIA_MODULE_HANDLE, method);
    expect_exception(c, 4, "Not implemented");
  }
  Call rate;
  ASSERT_EQ(rate.run(DIA_MODULE_HANDLE, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), 7);
  Call cls;
  ASSERT_EQ(cls.run(DIA_MODULE_HANDLE, VYN_READ_CLASS), 1);
  EXPECT_EQ(cls.reply_u32(), 525u);

  Call name;
  // The register's handle goes in as the last argument, and the module supplies the name. Reading
  // the name from a register itself, as below, gives the same form with the "DIA1" prefix.
  ASSERT_EQ(name.run(DIA_MODULE_HANDLE, VYN_INT_REGISTER_NAME, 23279), 1);
  EXPECT_EQ(name.reply_text(), "DIA1 # Unused Labels");
  Call reg_name;
  ASSERT_EQ(reg_name.run(46748, VYN_READ_NAME), 1);
  EXPECT_EQ(reg_name.reply_text(), "DIA1 Setup Count");
  Call bad;
  bad.run(DIA_MODULE_HANDLE, VYN_INT_REGISTER_NAME, 23281);
  expect_exception(bad, 5, "Invalid Handle");

  Call offline;
  ASSERT_EQ(offline.boolean(0).run(DIA_MODULE_HANDLE, VYN_WRITE_STATE), 1);
  // Each accepted change of state adds one to the count. The refused write in between adds
  // nothing, so the count goes from 1 to 2 and not to 3.
  EXPECT_EQ(DIA_SetupCount, 1u);
  Call wrong;
  wrong.u32(1).run(DIA_MODULE_HANDLE, VYN_WRITE_STATE);
  expect_exception(wrong, 3, "Wrong Data Type");
  Call online;
  ASSERT_EQ(online.boolean(1).run(DIA_MODULE_HANDLE, VYN_WRITE_STATE), 1);
  EXPECT_EQ(DIA_SetupCount, 2u);

  DIA_incrementTimeSetCount();
  DIA_incrementTimeSetCount();
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Time_Set_Count), 2u);
}

TEST_F(DiaTest, BatteryResetNeedsAValidPercentAndTheLockSwitch) {
  sysmod::power_up_pass();
  // A recognisable value: as long as 1000 is read back, no reset has taken place.
  BATT_setBatteryOnSeconds(1000);
  // Out of range: stored (the register is writable), the counters stay.
  ASSERT_EQ(write_percent(150.0f), 1);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&DIA_Percent_Battery_Remaining), 150.0f);
  // In range, but the hardware-lock switch (24731) does not exist here.
  ASSERT_EQ(write_percent(50.0f), 1);
  // The write itself succeeded, so its result does not tell whether the counters were reset; the
  // seconds and the event log do.
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 1000u);
  EXPECT_TRUE(battery_events().empty());

  fixture::Map2Override map2;
  AnyData on{0, ADT_BOOLEAN, {.u32 = 1}};
  AnyData off{0, ADT_BOOLEAN, {.u32 = 0}};
  // The row begins at 0x6000, and the switch is its last entry: 24731 - 24576 + 1 = 156 registers,
  // of which the first 155 are marked as absent.
  std::vector<fixture::FixtureRegister> regs(DIA_HARDWARE_LOCK_SWITCH_HANDLE - 0x6000 + 1,
                                             fixture::FixtureRegister{21, nullptr, 0, false});
  regs.back() = fixture::FixtureRegister{21, &off, 0, true};
  fixture::RegisterRow row(map2, 96, regs);
  AnyData percent{0, ADT_FLOAT, {.f = 50.0f}};
  EXPECT_EQ(DIA_reset_battery_counters(&percent), 0);  // the switch reads false
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 1000u);

  // The row refers to this vector, so exchanging the pointer turns the switch on without building
  // the row again.
  regs.back().value = &on;
  // Must be read before the reset, as the first event has to report the old percentage.
  const float before = BATT_getPercentLifeRemaining();
  EXPECT_EQ(DIA_reset_battery_counters(&percent), 1);
  // 750 mAh x 3,600,000 / 20 uA x 50 %.
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 67500000u);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), 0u);
  EXPECT_EQ(battery_events(), (std::vector<std::string>{"Old Battery % Remaining", "New Battery % Remaining"}));
  const std::vector<EventRecord> events = comtest::logged_events();
  // The two events were the last ones logged, the old value first and the new one after it.
  EXPECT_FLOAT_EQ(events[events.size() - 2].effect_value.v.f, before);
  EXPECT_FLOAT_EQ(events.back().effect_value.v.f, BATT_getPercentLifeRemaining());  // as the battery tells it
  EXPECT_EQ(events.back().priority, 25);

  // Zero is refused along with negative values, and so is anything above 100.
  for (float bad : {0.0f, -1.0f, 100.5f}) {
    AnyData p{0, ADT_FLOAT, {.f = bad}};
    EXPECT_EQ(DIA_reset_battery_counters(&p), 0) << bad;
  }
  // A battery with no load set draws nothing: no on time, and no division
  // by zero.
  ASSERT_EQ(BATT_setBatteryLoad(0.0f), 1);
  // The reset still succeeds and brings the on time from 67,500,000 to 0.
  EXPECT_EQ(DIA_reset_battery_counters(&percent), 1);
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 0u);
}

}  // namespace
