// Every template this build ships goes through the template check line by
// line against the meter's own classes. A line may fail only while the module
// type it creates is not built yet, and then only because that module does
// not exist (exception 9): once the type is built its lines must succeed.
#include "framework/template_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "framework/bvreg.h"
#include "framework/dtreg.h"
#include "framework/enreg.h"
#include "framework/fea.h"
#include "framework/labels.h"
#include "framework/man.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/streg.h"
#include "support/common_calls.h"

namespace {

// Module types (by the manager handle of their C token) whose classes are not
// built yet. Remove a type here when its class is built.
struct PendingType {
  uint16_t manager;
  const char* name;
};
constexpr PendingType kTypesNotBuilt[] = {
    {0x90, "Ext Bool"},
    {0x91, "Ext Pulse"},
    {0x9C, "AND/OR"},
    {0x9D, "Pulse Merge"},
};

// The manager handle of a line's C token, 0 when it has none.
uint16_t manager_of(std::string_view line) {
  std::string_view token;
  for (const std::string_view* s = &line; MODSETUP_GetNextToken(s, &token); s = nullptr)
    if (token.size() > 1 && token[0] == 'C' && token[1] != 'V') return MODSETUP_TokenTextToHandle(token.substr(1));
  return 0;
}

const PendingType* pending_type(std::string_view line) {
  const uint16_t manager = manager_of(line);
  for (const PendingType& t : kTypesNotBuilt)
    if (t.manager == manager) return &t;
  return nullptr;
}

// The factory state of the classes the templates reach, as start-up leaves it.
void factory_state() {
  comtest::reset_event_log();
  LABELS_Factory_Init();
  BV_Factory_Init();
  EN_Factory_Init(1);
  NB_Factory_Init(1);
  NV_Factory_Init();
  DT_Factory_Init();
  DT_Factory_Init_Create_Flags();
  ST_Factory_Init(1);
  MAN_Factory_Init();
  FEA_Factory_Init();
}

// Checks one shipped template.
void check_template(const char* name, std::span<const std::string_view> lines) {
  factory_state();
  const std::vector<TemplateLineFailure> failures = TEMPLATE_check_lines(lines);
  for (const TemplateLineFailure& f : failures) {
    const PendingType* type = pending_type(f.text);
    const bool only_missing = std::all_of(f.faults.begin(), f.faults.end(),
                                          [](const ModsetupFault& fault) { return fault.code == 9; });
    const std::vector<TemplateLineFailure> one{f};
    if (type != nullptr && only_missing)
      std::cout << name << " line " << f.line << " fails until " << type->name << " is built\n";
    if (type == nullptr)
      ADD_FAILURE() << name << " " << TEMPLATE_format_failures(one);
    else if (!only_missing)
      ADD_FAILURE() << name << " (" << type->name << " is listed as not built, but the line fails for another reason) "
                    << TEMPLATE_format_failures(one);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PendingType* type = pending_type(lines[i]);
    const bool failed = std::any_of(failures.begin(), failures.end(),
                                    [&](const TemplateLineFailure& f) { return f.line == i + 1; });
    if (type != nullptr && !failed)
      std::cout << name << " line " << i + 1 << " succeeds: " << type->name
                << " is built, drop it from kTypesNotBuilt\n";
  }
  // The interpreter's own answer agrees with the check.
  factory_state();
  EXPECT_EQ(MODSETUP_Main(lines), failures.empty() ? 1 : 0) << name;
}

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
  check_template("persistent_modules", MODSETUP_PersistentModules());
  check_template("default_modules", MODSETUP_DefaultModules());
}

}  // namespace
