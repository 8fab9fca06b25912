// Every template this build ships goes through the template check line by
// line against the meter's own classes (tests/support/shipped_templates.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/fac.h"
#include "framework/man.h"
#include "framework/modsetup.h"
#include "support/default_framework.h"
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
  EXPECT_STREQ(FAC_template_string, "TulmA_FAC_V4.1.0.0.1");
}

// Broken lines against the meter's own classes: each failing line is
// reported with its number, module handle and label, the failing token, and
// the refusing object's code and text, a refusal to go online included.
TEST(TemplateCheck, ReportsEachBrokenLineWithItsModuleTokenAndRefusal) {
  shipped::factory_state();
  MODSETUP_Main(MODSETUP_PersistentModules());
  const std::string_view lines[] = {
      "M680 C8c L{kW Alarm} SR{2.0,1.9,0,0,Signed,GreaterThan,128} I{580f,0}",  // fine
      "M681 C8c L{Few Setups} SR{2.0,1.9} I{580f,0}",
      "M682 C8c L{Seventeen chars..} SR{2.0,1.9,0,0,Signed,GreaterThan,128} I{580f,0}",
      "M683 C8c L{No Register} SR{2.0,1.9,0,0,Signed,GreaterThan,128} I{580f,1234}",
      "M800 C84 L{No Depth} SR{0,Circular,No,Normal} I{580f,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,68ae,0}",
  };
  const std::vector<TemplateLineFailure> failures = TEMPLATE_check_lines(lines);
  const std::string text = TEMPLATE_format_failures(failures);
  ASSERT_EQ(failures.size(), 4u) << text;
  const struct {
    std::size_t line;
    uint16_t handle;
    const char* label;
    const char* token;
    uint16_t code;
    const char* reason;
  } expected[] = {
      {2, 0x0681, "Few Setups", "SR{2.0,1.9}", 0, "2 values for 7 setup registers"},
      {3, 0x0682, "Seventeen chars..", "L{Seventeen chars..}", 0, "label longer than 16 characters"},
      {4, 0x0683, "No Register", "I{580f,1234}", 3, "input links (handle 0x0683): exception 3 \"Invalid Handle\""},
      {5, 0x0800, "No Depth", "(online)", 3,
       "going online (handle 0x0800): exception 3 \"Recorder Setup Error: Depth Must Be Greater Than 0\""},
  };
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const TemplateLineFailure& f = failures[k];
    EXPECT_EQ(f.line, expected[k].line);
    EXPECT_EQ(f.handle, expected[k].handle);
    EXPECT_EQ(f.label, expected[k].label);
    ASSERT_EQ(f.faults.size(), 1u) << text;
    EXPECT_EQ(f.faults[0].pass, 2);
    EXPECT_EQ(f.faults[0].token, expected[k].token);
    EXPECT_EQ(f.faults[0].code, expected[k].code);
    EXPECT_EQ(f.faults[0].reason, expected[k].reason);
  }
  EXPECT_NE(text.find("line 5 (0x0800 \"No Depth\"): M800 C84 L{No Depth} "), std::string::npos) << text;
  EXPECT_NE(text.find("  pass 2 (online): going online (handle 0x0800): exception 3 \"Recorder Setup Error: Depth Must "
                      "Be Greater Than 0\"\n"),
            std::string::npos)
      << text;
  // The interpreter answers 0 for the lines with a failing token; a refusal
  // to go online is not one.
  shipped::factory_state();
  MODSETUP_Main(MODSETUP_PersistentModules());
  EXPECT_EQ(MODSETUP_Main(std::span<const std::string_view>(lines).subspan(4)), 1);
}

// The tokens of a line by their kind: "M", "C", "L", "SR", "I", ... ("CV",
// "PV" and "PL" are payload tokens, not creations).
std::vector<std::string> token_kinds(std::string_view line, std::size_t* inputs) {
  std::vector<std::string> kinds;
  std::string_view token;
  for (const std::string_view* s = &line; MODSETUP_GetNextToken(s, &token); s = nullptr) {
    std::string kind;
    for (const char* k : {"SR{", "OL{", "SL{", "BL{", "PL{", "CV[", "PV[", "BV", "NV", "L{", "I{", "M", "C"})
      if (token.starts_with(k)) {
        kind = std::string(k).substr(0, std::string(k).find_first_of("{["));
        break;
      }
    kinds.push_back(kind);
    if (kind == "I") *inputs = static_cast<std::size_t>(std::count(token.begin(), token.end(), ',')) + 1;
  }
  return kinds;
}

// The figures of the whole framework: lines per module type, by the manager
// its C token names and by the class of the module it makes; the managers;
// the token totals. The field-bus types' lines join with their types: until
// then their counts are 0 and no total is exceeded.
TEST(ShippedTemplates, DefaultFrameworkHoldsItsCounts) {
  const auto lines = MODSETUP_DefaultModules();
  uint32_t pending_lines = 0;
  for (const framework_a::TypeCount& t : framework_a::kTypes) pending_lines += t.pending ? t.lines : 0;
  EXPECT_EQ(lines.size(), framework_a::kLines - pending_lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("M400 C80 ")) << lines[0];

  std::map<uint16_t, uint32_t> by_manager;
  std::map<std::string, uint32_t> by_token;
  for (std::string_view line : lines) {
    std::size_t inputs = 0;
    const std::vector<std::string> kinds = token_kinds(line, &inputs);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "M"), 1) << line;
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "C"), 1) << line;
    EXPECT_LE(inputs, 26u) << line;
    for (const std::string& k : std::set<std::string>(kinds.begin(), kinds.end())) ++by_token[k];
    ++by_manager[shipped::manager_of(line)];
  }
  std::set<uint16_t> managers;
  for (const framework_a::TypeCount& t : framework_a::kTypes) {
    managers.insert(t.manager);
    EXPECT_EQ(by_manager[t.manager], t.pending ? 0u : t.lines) << t.name;
  }
  EXPECT_EQ(managers.size(), 64u);
  for (const auto& [manager, n] : by_manager) EXPECT_TRUE(managers.contains(manager)) << std::hex << manager;
  for (const framework_a::TokenCount& t : framework_a::kTokens) {
    EXPECT_EQ(by_token[t.token] + t.pending, t.lines) << t.token;
  }

  // The class of each module a line names is its manager's class.
  shipped::factory_state();
  MODSETUP_Main(MODSETUP_PersistentModules());
  ASSERT_EQ(MODSETUP_Main(lines), 1);
  std::map<uint32_t, uint32_t> by_class;
  for (std::string_view line : lines) {
    std::string_view token;
    MODSETUP_GetNextToken(&line, &token);
    comtest::Call cls;
    ASSERT_EQ(cls.run(MODSETUP_TokenTextToHandle(token.substr(1)), VYN_READ_CLASS), 1) << line;
    ++by_class[cls.reply_u32()];
  }
  for (const framework_a::TypeCount& t : framework_a::kTypes) {
    comtest::Call cls;
    ASSERT_EQ(cls.run(t.manager, MAN_READ_MANAGED_CLASS), 1) << t.name;
    EXPECT_EQ(by_class[cls.reply_u32()], t.pending ? 0u : t.lines) << t.name;
  }
}

}  // namespace
