// The check of the templates a build ships, shared by the tests of every
// variant: each template goes through the template check line by line
// against the meter's own classes, in the state the start-up order leaves
// them in when it installs the templates. A line may fail only while the
// module type it creates is not built yet, and then only because that module
// does not exist (exception 9): once the type is built its lines must
// succeed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "framework/modreg.h"
#include "framework/modsetup.h"
#include "framework/template_check.h"
#include "framework/vyninit.h"
#include "framework/vynnames.h"
#include "measure/calibrat.h"
#include "measure/smp_rate.h"
#include "support/common_calls.h"

namespace shipped {

// Module types (by the manager handle of their C token) whose classes are not
// built yet: the placeholders of the build (framework/modreg.h). A type
// leaves the list when its class is built.
struct PendingType {
  uint16_t manager;
  const char* name;
};
inline const std::vector<PendingType>& types_not_built() {
  static const std::vector<PendingType> types = [] {
    std::vector<PendingType> list;
    for (const ModuleType* t : MODREG_tables().pending) {
      const uint32_t cls = t->registers->class_id;
      const char* name = cls >= VYN_FIRST_MODULE_CLASS && cls - VYN_FIRST_MODULE_CLASS < vyn_module_names.size()
                             ? vyn_module_names[cls - VYN_FIRST_MODULE_CLASS].type_name
                             : nullptr;
      list.push_back({t->manager, name != nullptr ? name : "a class not built yet"});
    }
    return list;
  }();
  return types;
}

// The manager handle of a line's C token, 0 when it has none.
inline uint16_t manager_of(std::string_view line) {
  std::string_view token;
  for (const std::string_view* s = &line; MODSETUP_GetNextToken(s, &token); s = nullptr)
    if (token.size() > 1 && token[0] == 'C' && token[1] != 'V') return MODSETUP_TokenTextToHandle(token.substr(1));
  return 0;
}

inline const PendingType* pending_type(std::string_view line) {
  const uint16_t manager = manager_of(line);
  for (const PendingType& t : types_not_built())
    if (t.manager == manager) return &t;
  return nullptr;
}

// The factory pass of the start-up order, after which it installs the
// templates (with the event log fresh and events on, so a template's events
// are logged as a later install's are).
inline void factory_state() {
  comtest::reset_event_log();
  cali_FullScales_Init();
  SMP_RATE_FactoryInit(SMP_RATE_DEFAULT);
  VYNINIT_factory(1, 1);
}

// Checks one shipped template, after the templates the start-up order
// installs before it (the default framework links the persistent modules).
inline void check_template(const char* name, std::span<const std::string_view> lines,
                           std::span<const std::string_view> installed_first = {}) {
  factory_state();
  if (!installed_first.empty()) MODSETUP_Main(installed_first);
  const std::vector<TemplateLineFailure> failures = TEMPLATE_check_lines(lines);
  for (const TemplateLineFailure& f : failures) {
    const PendingType* type = pending_type(f.text);
    const bool only_missing =
        std::all_of(f.faults.begin(), f.faults.end(), [](const ModsetupFault& fault) { return fault.code == 9; });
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
    const bool failed =
        std::any_of(failures.begin(), failures.end(), [&](const TemplateLineFailure& f) { return f.line == i + 1; });
    if (type != nullptr && !failed)
      std::cout << name << " line " << i + 1 << " succeeds: " << type->name
                << " is built, but its class is still a placeholder\n";
  }
  // The interpreter's own answer agrees with the check.
  factory_state();
  if (!installed_first.empty()) MODSETUP_Main(installed_first);
  EXPECT_EQ(MODSETUP_Main(lines), failures.empty() ? 1 : 0) << name;
}

}  // namespace shipped
