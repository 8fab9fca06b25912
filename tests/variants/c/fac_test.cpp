// The Factory module in variant C: its feature-set text and the
// communication-enable registers of the limit on enabled ports.
#include "framework/fac.h"

#include <gtest/gtest.h>

#include "support/system_modules.h"

namespace {

TEST(FacVariantC, IdentityAndCommunicationEnables) {
  sysmod::factory_pass();
  EXPECT_EQ(sysmod::read_text(FAC_FEATURE_SET_HANDLE), "C");
  EXPECT_EQ(sysmod::read_text(FAC_DEFAULT_TEMPLATE_HANDLE), "TulmC_V400_FAC_V4.1.0.0.1");
  for (uint16_t i = 0; i < FAC_NUM_COMM_ENABLES; ++i) {
    const auto handle = static_cast<uint16_t>(FAC_COMM_ENABLE_FIRST_HANDLE + i);
    EXPECT_EQ(sysmod::read_text(handle), "Disabled") << handle;
    comtest::Call name;
    ASSERT_EQ(name.run(handle, VYN_READ_NAME), 1);
  }
  comtest::Call name;
  ASSERT_EQ(name.run(FAC_COMM_ENABLE_FIRST_HANDLE + 4, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "FAC1 Ethernet Enable");
}

}  // namespace
