/*
 * Cuts a template text into line views without copying, so the text's memory must outlive the
 * returned views.
 */
#include "framework/template_data.h"

std::vector<std::string_view> TEMPLATE_lines(const TemplateText& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text.view();
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') lines.push_back(line);
    // An unterminated last line ends here; otherwise end + 1 would wrap to 0 and the loop would
    // never finish.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}
