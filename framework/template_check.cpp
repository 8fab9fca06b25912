// The template check (see template_check.h).
#include "framework/template_check.h"

std::vector<TemplateLineFailure> TEMPLATE_check_lines(std::span<const std::string_view> lines) {
  std::vector<ModsetupFault> faults;
  MODSETUP_Main_Collecting(lines, faults);
  std::vector<TemplateLineFailure> failures;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TemplateLineFailure f{i + 1, std::string(lines[i]), {}};
    for (const ModsetupFault& fault : faults)
      if (fault.line == i + 1) f.faults.push_back(fault);
    if (!f.faults.empty()) failures.push_back(std::move(f));
  }
  return failures;
}

std::string TEMPLATE_format_failures(std::span<const TemplateLineFailure> failures) {
  std::string out;
  for (const TemplateLineFailure& f : failures) {
    out += "line " + std::to_string(f.line) + ": ";
    constexpr std::size_t kShown = 160;
    for (char c : std::string_view(f.text).substr(0, kShown)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    if (f.text.size() > kShown) out += "...";
    out += '\n';
    for (const ModsetupFault& fault : f.faults)
      out += "  pass " + std::to_string(fault.pass) + " " + fault.token + ": " + fault.reason + "\n";
  }
  return out;
}
