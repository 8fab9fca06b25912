// Every template this build ships goes through the template check line by
// line against the meter's own classes (tests/support/shipped_templates.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fac.h"
#include "framework/modsetup.h"
#include "support/shipped_templates.h"

namespace {

TEST(ShippedTemplates, PersistentModulesAreTheNineCommands) {
  const std::vector<std::string> expected = {
      "M118c C90 L{Test Mode Enble} SR{15} OL{1=Test Mode Enble} BV0",
      "M1213 C91 L{Scroll Frz Pul} SR{0} OL{1=Scroll Frz Pul}",
      "M1214 C91 L{Scroll Up Pul} SR{0} OL{1=Scroll Up Pul}",
      "M1215 C91 L{Scroll Dwn Pul} SR{0} OL{1=Scroll Dwn Pul}",
      "M1200 C91 L{Peak Dmd Rset} SR{15} OL{1=Peak Dmd Rset}",
      "M1212 C91 L{Master Reset} SR{15} OL{1=Master Reset}",
      "M118d C90 L{Norm/Alt Disp} SR{15} OL{1=Norm/Alt Disp} BV1",
      "M129a C9d L{Nrm Master Rset} SR{Log Off} I{68c0,0,0,0,0,0,0,0,0,0,608d} OL{1=Nrm Master Rset}",
      "Mb06 C9c L{Tst Mode Invert} SR{NOR,Log Off,Instantaneous} I{609b,0,0,0,0,0,0,0,0,0,0} "
      "OL{1=Tst Mode Invert,2=NormalMode}",
  };
  ASSERT_EQ(MODSETUP_NumPersistentModuleCommands(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(MODSETUP_PersistentModules()[i], expected[i]);
}

TEST(ShippedTemplates, EveryLineSucceedsOnceItsModuleTypeIsBuilt) {
  shipped::check_template("persistent_modules", MODSETUP_PersistentModules());
  shipped::check_template("default_modules", MODSETUP_DefaultModules(), MODSETUP_PersistentModules());
}

// The modules the default framework creates all take their setups and go
// online (the interpreter does not report a refused online).
TEST(ShippedTemplates, DefaultFrameworkModulesGoOnline) {
  shipped::factory_state();
  ASSERT_EQ(MODSETUP_Main(MODSETUP_PersistentModules()), 1);
  ASSERT_EQ(MODSETUP_Main(MODSETUP_DefaultModules()), 1);
  for (std::string_view line : MODSETUP_DefaultModules()) {
    std::string_view token;
    uint16_t module = 0;
    for (const std::string_view* s = &line; MODSETUP_GetNextToken(s, &token); s = nullptr)
      if (token.size() > 1 && token[0] == 'M') module = MODSETUP_TokenTextToHandle(token.substr(1));
    // The fixed objects (Factory, Power Meters, Clock, Event Log Controller)
    // keep their own states.
    if (module < 0x80 || module == 0x0B80 || module == 0x1580 || (module >= 0x100 && module <= 0x102)) continue;
    comtest::Call state;
    ASSERT_EQ(state.run(module, 1030), 1) << line;
    EXPECT_EQ(state.reply_u32(), 1u) << line;
  }
}

TEST(ShippedTemplates, DefaultFrameworkNamesTheVariantsTemplate) {
  shipped::factory_state();
  MODSETUP_Main(MODSETUP_DefaultModules());
  EXPECT_STREQ(FAC_template_string, "TulmA_V400_FAC_V4.1.0.0.1");
}

}  // namespace
