// Built-in template texts (persistent modules, default framework), embedded
// from the variant's data files at build time.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

struct TemplateText {
  const char* data;
  std::size_t size;
  std::string_view view() const { return {data, size}; }
};

// Splits a template into its lines (LF or CR LF ends a line; empty lines and
// lines starting with '#' are not template commands and are skipped).
std::vector<std::string_view> TEMPLATE_lines(const TemplateText& text);
