// The sequencer in build variant C: the basic general-purpose classes run
// once a second whatever their inputs, and the COMTRADE class takes its table
// cost.
#include "framework/sqr.h"

#include <gtest/gtest.h>

#include "framework/dia_shared.h"

namespace {

TEST(SqrVariantC, BasicClassesAreForcedToOneSecond) {
  for (uint8_t row : {24, 27, 28, 29, 31, 35, 36, 37, 42, 43, 48, 50, 56, 59, 61})
    EXPECT_EQ(SQR_module_classes[row].forced_speed, SQR_SPEED_ONE_SECOND) << int(row);
  // The other rows are as in every build.
  EXPECT_EQ(SQR_module_classes[22].forced_speed, SQR_FORCED_NONE);
  EXPECT_EQ(SQR_module_classes[30].forced_speed, SQR_FORCED_NONE);
  EXPECT_EQ(SQR_module_classes[39].forced_speed, SQR_SPEED_HIGH);
  EXPECT_EQ(SQR_module_classes[79].cost_routine, nullptr);
  EXPECT_EQ(SQR_module_classes[24].cost_one_second, 115u);
}

TEST(SqrVariantC, HighSpeedRateRunsOnceASecond) {
  SQR_factory_init();
  alignas(8) unsigned char buffer[32] = {};
  AnyData rate{};
  rate.v.ptr = buffer;
  AnyData_Set_UpdateRate_POINT(&rate, SQR_SPEED_HIGH);
  const uint16_t maximum = 0x0600;
  ASSERT_EQ(SQR_build_sequence(maximum, &rate), 1);
  SQR_complete_sequence();
  EXPECT_EQ(SQR_speeds[SQR_convert_handle_to_nhandle(maximum)], SQR_SPEED_ONE_SECOND);
  EXPECT_FLOAT_EQ(SQR_getProcessingPower(maximum), 0.0015f);
  EXPECT_EQ(SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count, 1);
  EXPECT_EQ(SQR_unpack_bounds(SQR_onecycle_x_bounds.load()).count, 0);
}

}  // namespace
