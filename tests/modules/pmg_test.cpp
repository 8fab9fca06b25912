// The Pulse Merge module on one-second passes, and the costs of the two
// types whose cost follows their EvLog Mode (Pulse Merge, AND/OR) up to the
// processing budget.
#include "modules/pmg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dia.h"
#include "framework/sqr.h"
#include "modules/and.h"
#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t PMG_MANAGER = 0x9D;
constexpr uint16_t AND_MANAGER = 0x9C;
constexpr uint16_t EBV_MANAGER = 0x90;
constexpr uint16_t EPU_MANAGER = 0x91;
constexpr uint16_t PMG1 = 0x1280;
constexpr uint16_t PMG1_EVLOG = 0x7A3D;
constexpr uint16_t PMG1_OUT = 0x6936;
constexpr uint16_t TRIGGER[] = {0x68AE, 0x68AF};  // Ext Pulse 1 and 2
constexpr uint16_t SWITCH1 = 0x608F;              // Ext Bool 1
// A boolean output of the Diagnostics module, a fixed object of the high
// speed: a module linked to it runs at high speed.
constexpr uint16_t HIGH_SPEED_BOOLEAN = 25089;

class PulseMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(EPU_MANAGER, 0x1201);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(PMG_MANAGER, PMG1);
  }
  static void pulses(uint16_t trigger, int n) {
    for (int k = 0; k < n; ++k) ASSERT_EQ(Meter::pulse(trigger), 1);
  }
  Meter meter_;
};

TEST_F(PulseMerge, MergesThePulsesOfOneSecondWithAnEventEach) {
  ASSERT_EQ(Meter::write_text(PMG1_EVLOG, "Log On"), 1);
  Meter::link(PMG1, {TRIGGER[0], 0, TRIGGER[1], 0, 0, 0, 0, 0, 0, 0, 0});
  pulses(TRIGGER[0], 3);  // before going online: not merged
  Meter::online(PMG1);
  const std::size_t before = meter_.events().size();
  pulses(TRIGGER[0], 2);
  pulses(TRIGGER[1], 5);
  meter_.pass();
  EXPECT_EQ(PMG_PulseOut[0].type, ADT_DELTA);
  EXPECT_EQ(modkit::count(PMG_PulseOut[0]), 7);
  const auto logged = meter_.events();
  ASSERT_EQ(logged.size(), before + 7);
  for (std::size_t k = 0; k < 7; ++k) {
    const EventRecord& r = logged[before + k];
    EXPECT_EQ(r.cause_handle, k < 2 ? TRIGGER[0] : TRIGGER[1]) << k;
    EXPECT_EQ(comtest::event_text(r.cause_value), "Pulsed");
    EXPECT_EQ(r.effect_handle, PMG1_OUT);
    EXPECT_EQ(comtest::event_text(r.effect_value), "Pulsed");
    EXPECT_EQ(r.priority, 15);
  }
  meter_.pass();  // nothing new
  EXPECT_EQ(modkit::count(PMG_PulseOut[0]), 7);
}

TEST_F(PulseMerge, PulsesWhileDisabledAreDropped) {
  Meter::link(PMG1, {TRIGGER[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, SWITCH1});
  ASSERT_EQ(Meter::write_bool(SWITCH1, 0), 1);
  Meter::online(PMG1);
  pulses(TRIGGER[0], 4);
  meter_.pass();
  EXPECT_EQ(modkit::count(PMG_PulseOut[0]), 0);
  ASSERT_EQ(Meter::write_bool(SWITCH1, 1), 1);
  meter_.pass();  // the four were consumed while disabled
  EXPECT_EQ(modkit::count(PMG_PulseOut[0]), 0);
  pulses(TRIGGER[0], 1);
  meter_.pass();
  EXPECT_EQ(modkit::count(PMG_PulseOut[0]), 1);
}

TEST_F(PulseMerge, NoSourceLinkedGoesOnlineAndNeverRuns) {
  Meter::link(PMG1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, SWITCH1});
  Meter::online(PMG1);
  Call rate;
  ASSERT_EQ(rate.run(PMG1, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), SQR_SPEED_NOT_EXECUTED);
}

TEST_F(PulseMerge, CostsFollowTheEventLogModeUpToTheBudget) {
  // One second: Pulse Merge 200 with logging, 20 without; AND/OR 115 and 16.
  Meter::create(AND_MANAGER, 0x0B00);
  Meter::link(PMG1, {TRIGGER[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Meter::link(0x0B00, {SWITCH1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Meter::online(PMG1);
  Meter::online(0x0B00);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(PMG1), 0.002f);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(0x0B00), 0.0016f);
  Meter::offline(PMG1);
  Meter::offline(0x0B00);
  ASSERT_EQ(Meter::write_text(PMG1_EVLOG, "Log On"), 1);
  ASSERT_EQ(Meter::write_text(0x797E, "Log On"), 1);
  Meter::online(PMG1);
  Meter::online(0x0B00);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(PMG1), 0.02f);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(0x0B00), 0.0115f);
  Meter::offline(0x0B00);
  Meter::offline(PMG1);

  // High speed: 25 % base load, the Pulse Merge with logging 25200 and 49
  // AND/ORs with logging 14500 each leave 14300 for the 50th.
  Meter::link(PMG1, {TRIGGER[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, HIGH_SPEED_BOOLEAN});
  Meter::online(PMG1);
  for (uint16_t i = 0; i < 50; ++i) {
    const auto module = static_cast<uint16_t>(0x0B00 + i);
    if (i > 0) Meter::create(AND_MANAGER, module);
    Meter::link(module, {HIGH_SPEED_BOOLEAN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Meter::write_text(REGCAT_handle_of(AND_registers.setups[1], i), "Log On"), 1);
    if (i < 49) Meter::online(module);
  }
  EXPECT_NEAR(AnyData_CastTo_Float(&DIA_proc_power_used), 98.57f, 0.001f);
  EXPECT_EQ(Meter::state(0x0B31, 1), "Not Enough Processing Power");
  EXPECT_NEAR(AnyData_CastTo_Float(&DIA_proc_power_used), 98.57f, 0.001f);
  ASSERT_EQ(Meter::write_text(REGCAT_handle_of(AND_registers.setups[1], 49), "Log Off"), 1);
  Meter::online(0x0B31);
  EXPECT_NEAR(AnyData_CastTo_Float(&DIA_proc_power_used), 98.77f, 0.001f);
  Call rate;
  ASSERT_EQ(rate.run(0x0B31, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), SQR_SPEED_HIGH);
}

}  // namespace
