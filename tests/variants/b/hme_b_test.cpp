// The Harmonics Measurement module in variant B: 40 orders, so its output
// list holds 40 magnitudes, 40 phases and the totals; the registers of
// orders 41 to 50 exist with their instance but are not listed.
#include <gtest/gtest.h>

#include <vector>

#include "modules/hme.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;

TEST(HarmonicsMeasurementVariantB, FortyOrdersListed) {
  modkit::Meter meter;
  static_assert(HME_ORDERS == 40);
  modkit::Meter::create(HME_MANAGER_HANDLE, 0x2200);
  Call list;
  ASSERT_EQ(list.run(0x2200, VYN_READ_OUTPUT_HANDLES), 1);
  const std::vector<uint16_t> handles = list.list();
  ASSERT_EQ(handles.size(), 86u);
  EXPECT_EQ(handles[39], 0x3800 + 9 * 39);  // Magnitude 40
  EXPECT_EQ(handles[40], 0x3A37);           // Phase 1
  EXPECT_EQ(handles[80], 0x3C6E);           // Total HD
  EXPECT_EQ(handles[85], 0x1100);
  Call magnitude41;
  EXPECT_EQ(magnitude41.run(0x3800 + 9 * 40, VYN_READ_CLASS), 1);
  EXPECT_EQ(magnitude41.reply_u32(), 25u);
}

}  // namespace
