// The template check (see template_check.h).
#include "framework/template_check.h"

#include <cstdio>

#include "framework/map2.h"

namespace {

// The module of a line (its first M token) and the label its first L token
// writes.
void template_line_module(std::string_view line, uint16_t* handle, std::string* label) {
  // The line is handed over on the first call only and null afterwards, so the tokenizer continues
  // from its own saved place. Nothing in this loop may start it on another text.
  std::string_view token;
  bool have_module = false, have_label = false;
  for (const std::string_view* s = &line; MODSETUP_GetNextToken(s, &token); s = nullptr) {
    if (!have_module && token.size() > 1 && token[0] == 'M') {
      *handle = MODSETUP_TokenTextToHandle(token.substr(1));
      have_module = true;
    }
    // "L{Nrm Master Rset}" is 18 characters, so substr(2, 15) cuts out just the label. The flag is
    // set before the conversion: if that fails, a later L token is not tried and the label stays
    // as it was.
    if (!have_label && token.size() > 2 && token[0] == 'L' && token[1] == '{' && token.back() == '}') {
      have_label = true;
      char text[MODSETUP_MAX_TEXT + 1];
      if (MODSETUP_TokenTextToString(token.substr(2, token.size() - 3), text, MODSETUP_MAX_TEXT)) *label = text;
    }
  }
}

// The module's label as a client reads it (method 3: the label, else its name).
std::string template_module_label(uint16_t handle) {
  AnyBuffer<64> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // Handle 0 means the line had no usable M token; it gets an empty label without a call, as does
  // a module whose label read fails.
  if (handle == 0 || Map2(handle, VYN_READ_LABEL, &a, REQUESTER_INTERNAL) == 0) return {};
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(&a));
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

std::vector<TemplateLineFailure> TEMPLATE_check_lines(std::span<const std::string_view> lines) {
  std::vector<ModsetupFault> faults;
  // All lines run before any label is looked up, so a module's label reads as it stands after the
  // whole template, not after its own line.
  MODSETUP_Main_Collecting(lines, faults);
  std::vector<TemplateLineFailure> failures;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TemplateLineFailure f{i + 1, std::string(lines[i]), 0, {}, {}};
    for (const ModsetupFault& fault : faults)
      if (fault.line == i + 1) f.faults.push_back(fault);
    if (f.faults.empty()) continue;
    template_line_module(lines[i], &f.handle, &f.label);
    // The label written on the line wins because a line that failed may never have stored it in
    // the module.
    if (f.label.empty()) f.label = template_module_label(f.handle);
    failures.push_back(std::move(f));
  }
  return failures;
}

std::string TEMPLATE_format_failures(std::span<const TemplateLineFailure> failures) {
  std::string out;
  for (const TemplateLineFailure& f : failures) {
    char module[32];
    std::snprintf(module, sizeof module, "0x%04X", f.handle);
    out += "line " + std::to_string(f.line) + " (" + module + " \"" + f.label + "\"): ";
    constexpr std::size_t kShown = 160;
    // Control characters, tabs included, become '?' so that each template line stays on one output
    // line. The unsigned cast keeps bytes from 0x80 up from counting as negative and being
    // replaced.
    for (char c : std::string_view(f.text).substr(0, kShown))
      out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    if (f.text.size() > kShown) out += "...";
    out += '\n';
    for (const ModsetupFault& fault : f.faults)
      out += "  pass " + std::to_string(fault.pass) + " " + fault.token + ": " + fault.reason + "\n";
  }
  return out;
}
