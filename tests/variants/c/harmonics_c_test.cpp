// The single-slot build publishes harmonic orders up to 31 only: cells 32 to
// 63 of every channel read not available, the totals are published.
#include <gtest/gtest.h>

#include "measure/calc_JZ.h"
#include "measure/demo.h"
#include "measure/harmonics.h"

namespace {

TEST(HarmonicsVariantC, OrdersAbove31NotAvailable) {
  DEMO_index = 0;
  HARM_channelCursor = 0;
  HarmonicsInit();
  HAR_HW_PowerUp_Init();
  for (int second = 0; second < 2; ++second) {
    Calc_RavoDEMO();
    HarmonicsCalc();
  }
  for (uint16_t c = 0; c < HARM_NUM_CHANNELS; ++c) {
    SCOPED_TRACE(c);
    const AnyData* cells = HarmonicReg[c];
    for (uint16_t i = 0; i <= 31; ++i) EXPECT_EQ(cells[i].type, ADT_FLOAT) << i;
    for (uint16_t i = 32; i <= 63; ++i) EXPECT_EQ(cells[i].type, ADT_EXCEPTION) << i;
    for (uint16_t i = 64; i < HARM_cellCount(c); ++i) EXPECT_EQ(cells[i].type, ADT_FLOAT) << i;
  }
  EXPECT_FLOAT_EQ(V1HarmRT[31].v.f, 20.0f / 31.0f);
  EXPECT_EQ(HAR_Phasor_Mag[0].type, ADT_FLOAT);
}

}  // namespace
