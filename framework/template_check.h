// The template check: runs a template through the interpreter exactly as
// start-up does (both passes, against the framework as it stands) and
// reports every line that fails, with each failing token and why. The
// interpreter itself stays silent; this is how a template is verified.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/modsetup.h"

struct TemplateLineFailure {
  std::size_t line = 0;               // 1-based position in the lines given
  std::string text;                   // the line
  uint16_t handle = 0;                // its module (the M token), 0 when it has none
  std::string label;                  // the label its L token writes, else the module's label or name as it reads
  std::vector<ModsetupFault> faults;  // its failing tokens, pass 1 first; a refusal to go online
                                      // at the end of the line shows as the token "(online)"
};

// Runs the lines (they change the framework as an install does) and answers
// the failing lines in line order; empty when every line succeeded and every
// module it names went online.
std::vector<TemplateLineFailure> TEMPLATE_check_lines(std::span<const std::string_view> lines);

// The failures as text, one line per failing template line followed by one
// indented line per failing token:
//   line 8 (0x129A "Nrm Master Rset"): M129a C9d L{Nrm Master Rset} ...
//     pass 1 C9d: create through the manager (handle 0x009D): exception 9 "VYN Object Does Not Exist"
std::string TEMPLATE_format_failures(std::span<const TemplateLineFailure> failures);
