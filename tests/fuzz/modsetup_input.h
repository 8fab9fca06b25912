// The module-setup interpreter and the template check on arbitrary lines:
// an input is a template (lines split at line feeds) run through the
// template check, which runs both passes of the interpreter against the
// started meter's framework under the framework lock, as an install does,
// and reports the failing lines and tokens.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "framework/fwlock.h"
#include "framework/template_check.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void modsetup_input(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size() && lines.size() < 64;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  FrameworkLock lock;
  const std::vector<TemplateLineFailure> failures = TEMPLATE_check_lines(lines);
  for (const TemplateLineFailure& f : failures) {
    check(f.line >= 1 && f.line <= lines.size(), "a failure reported for a line that was not given");
    check(!f.faults.empty(), "a failing line without a failing token");
  }
  const std::string report = TEMPLATE_format_failures(failures);
  check(failures.empty() == report.empty(), "a report that does not match the failures");
}

}  // namespace fuzz
