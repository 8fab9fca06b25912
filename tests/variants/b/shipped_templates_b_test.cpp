// The templates variant B ships pass the template check against its own
// build, and its default framework names the variant's template.
#include <gtest/gtest.h>

#include "framework/fac.h"
#include "framework/modsetup.h"
#include "support/shipped_templates.h"

namespace {

TEST(ShippedTemplatesVariantB, EveryLineSucceedsOnceItsModuleTypeIsBuilt) {
  EXPECT_EQ(MODSETUP_NumPersistentModuleCommands(), 9u);
  shipped::check_template("persistent_modules", MODSETUP_PersistentModules());
  shipped::check_template("default_modules", MODSETUP_DefaultModules(), MODSETUP_PersistentModules());
  shipped::factory_state();
  MODSETUP_Main(MODSETUP_DefaultModules());
  EXPECT_STREQ(FAC_template_string, "TulmB_V400_FAC_V4.1.0.0.1");
}

}  // namespace
