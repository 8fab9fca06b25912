// The Maximum and Minimum modules on one-second passes.
#include "modules/max.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/elc.h"
#include "framework/shared_constants.h"
#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t MAX_MANAGER = 0x83;
constexpr uint16_t MIN_MANAGER = 0x82;
constexpr uint16_t NUMBER = 0x5ADC;  // Ext Num 1
constexpr uint16_t ENABLE = 0x608F;  // Ext Bool 1
constexpr uint16_t RESET = 0x68AE;   // Ext Pulse 1

class Extremes : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(0x8F, 0x0D00);
    Meter::create(0x90, 0x1180);
    Meter::create(0x91, 0x1200);
    Meter::create(MAX_MANAGER, 0x0600);
    Meter::create(MIN_MANAGER, 0x0580);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    Meter::link(0x0600, {NUMBER, ENABLE, RESET});
    Meter::link(0x0580, {NUMBER, ENABLE, RESET});
    Meter::online(0x0600);
    Meter::online(0x0580);
  }
  void step(float source) {
    ASSERT_EQ(Meter::write_float(NUMBER, source), 1);
    meter_.pass();
  }
  Meter meter_;
};

TEST_F(Extremes, KeepTheExtremeAndTheTimeItWasFirstReached) {
  EXPECT_FALSE(modkit::available(MAX_NVReg[0]));
  step(5.0f);
  step(7.0f);
  const uint32_t first_seven = meter_.now();
  step(7.0f);
  step(6.0f);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MAX_NVReg[0]), 7.0f);
  EXPECT_EQ(MAX_UpdateTime[0].seconds, first_seven);
  EXPECT_EQ(modkit::count(MAX_DTReg[0]), 2);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MIN_NVReg[0]), 5.0f);
  EXPECT_EQ(modkit::count(MIN_DTReg[0]), 1);
  step(3.0f);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MIN_NVReg[0]), 3.0f);
  EXPECT_EQ(modkit::count(MIN_DTReg[0]), 2);
  Call read;  // as a client reads it
  ASSERT_EQ(read.run(0x58E0, VYN_READ_VALUE), 1);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&read.a), 7.0f);
}

TEST_F(Extremes, ResetWhileDisabledAndTwoResetsAsOne) {
  step(9.0f);
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  ELC_CutoffPri.v.u32 = 0;  // reset events (priority 5) are logged only below the default cutoff
  const std::size_t before = meter_.events().size();
  ASSERT_EQ(Meter::pulse(RESET), 1);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  step(4.0f);  // disabled: reset honoured, nothing taken
  EXPECT_FALSE(modkit::available(MAX_NVReg[0]));
  EXPECT_EQ(MAX_UpdateTime[0].seconds, meter_.now());
  const auto logged = meter_.events();
  ASSERT_EQ(logged.size(), before + 2);  // one per module
  EXPECT_EQ(logged[before].priority, 5);
  EXPECT_EQ(logged[before].cause_handle, RESET);
  EXPECT_EQ(comtest::event_text(logged[before].cause_value), "Pulsed");
  EXPECT_EQ(comtest::event_text(logged[before].effect_value), "Reset");
  EXPECT_EQ(logged[before].effect_handle, 0x0600);  // the Maximum runs first
  EXPECT_EQ(logged[before + 1].effect_handle, 0x0580);
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  step(4.0f);  // the next enabled evaluation takes the source
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MAX_NVReg[0]), 4.0f);

  ELC_CutoffPri.v.u32 = ELC_CUTOFF_DEFAULT;  // under the default cutoff: not logged
  ASSERT_EQ(Meter::pulse(RESET), 1);
  const std::size_t quiet = meter_.events().size();
  const uint16_t triggers = modkit::count(MAX_DTReg[0]);
  step(3.0f);  // reset, then the same step takes the source as the new maximum
  EXPECT_EQ(meter_.events().size(), quiet);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MAX_NVReg[0]), 3.0f);
  EXPECT_EQ(modkit::count(MAX_DTReg[0]), triggers + 1);
}

TEST_F(Extremes, FloatAgainstInt32ComparesAsFloat) {
  ASSERT_EQ(Meter::write_i32(NUMBER, 5), 1);
  meter_.pass();
  EXPECT_EQ(MAX_NVReg[0].type, ADT_INT32);
  step(5.4f);  // as an integer it would be 5, no new maximum
  EXPECT_EQ(MAX_NVReg[0].type, ADT_FLOAT);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MAX_NVReg[0]), 5.4f);
  EXPECT_EQ(MIN_NVReg[0].type, ADT_INT32);
}

TEST_F(Extremes, AResetBeforeGoingOnlineIsIgnored) {
  step(8.0f);
  Meter::offline(0x0600);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  Meter::online(0x0600);  // the extreme starts again, and the pulse is not seen
  EXPECT_FALSE(modkit::available(MAX_NVReg[0]));
  step(2.0f);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&MAX_NVReg[0]), 2.0f);
  EXPECT_EQ(modkit::count(MAX_DTReg[0]), 2);
}

// A link the power-up check clears (its object gives no value pointer any
// more) reads the unlinked value again: the module can go online and step.
TEST_F(Extremes, ALinkClearedAtPowerUpReadsTheUnlinkedValue) {
  MAX_Input[0][MAX_SOURCE].handle = 0x0E05;        // a handle that answers nothing
  MAX_Input[0][MAX_ENABLE].value = &MAX_NVReg[1];  // unlinked, pointing elsewhere
  MAX_Input[0][MAX_ENABLE].handle = 0;
  MAX_PowerUp_Init();
  EXPECT_EQ(MAX_Input[0][MAX_SOURCE].handle, 0);
  EXPECT_EQ(MAX_Input[0][MAX_SOURCE].value, NV_always_zero_ptr);
  EXPECT_EQ(MAX_Input[0][MAX_ENABLE].value, BV_always_on_ptr);
  Meter::offline(0x0600);
  Meter::link(0x0600, {0, 0, RESET});
  Meter::online(0x0600);
  meter_.pass();
  EXPECT_EQ(AnyData_CastTo_UINT32(&MAX_NVReg[0]), 0u);  // the always-zero value
}

TEST(ExtremesSecondBlock, Instance129) {
  Meter meter;
  Meter::create(MAX_MANAGER, 0x0900);
  Call name, outputs, setups;
  ASSERT_EQ(name.run(0x0900, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "Maximum 129");
  ASSERT_EQ(outputs.run(0x0900, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{0x4844, 0x6B76 + 68, HANDLE_EVENT_REGISTER}));
  setups.run(0x0900, VYN_READ_SETUP_HANDLES);
  comtest::expect_exception(setups, 4, "Not implemented");
  Call reg_name;
  ASSERT_EQ(reg_name.run(0x4844, VYN_READ_NAME), 1);
  EXPECT_EQ(reg_name.reply_text(), "MX129 Maximum");
  EXPECT_EQ(MAX_convert_index_to_handle(128), 0x0900);
  EXPECT_EQ(MAX_convert_index_to_handle(127), 0x067F);
  Call destroy;
  destroy.u16(0x0900);
  ASSERT_EQ(destroy.run(MAX_MANAGER, 1501), 1);
  Call gone;
  gone.run(0x0900, VYN_READ_NAME);
  comtest::expect_exception(gone, 9, "VYN Object Does Not Exist");
}

}  // namespace
