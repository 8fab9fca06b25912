// Text operations used with module names (see utils.h).
#include "framework/utils.h"

#include <cctype>
#include <cstring>
#include <string_view>

uint32_t module_name_search(const SortedModuleName* table, std::size_t size, const char* name, std::size_t length) {
  if (table == nullptr || name == nullptr) return 0;
  // The key is the first `length` characters; an entry matches only when it
  // is exactly that text. Comparing whole names (not just the key's length)
  // keeps the search on course where one type name begins another
  // ("Harmonics", "Harmonics Evaluation").
  const std::string_view key(name, strnlen(name, length));
  if (key.size() != length) return 0;
  std::size_t low = 0;
  std::size_t high = size;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const int c = key.compare(std::string_view(table[mid].name));
    if (c == 0) return table[mid].class_id;
    if (c > 0)
      low = mid + 1;
    else
      high = mid;
  }
  return 0;
}

int find_number_in_name(const char* text, int* number_pos, int* name_end, int start, int hash) {
  if (text == nullptr || start < 0) return 0;
  for (int i = start; text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      *number_pos = i;
      return 1;
    }
    if (c == ' ' || c == '\t' || c == '\n' || (hash == 1 && c == '#')) continue;
    *name_end = i;
  }
  return 0;
}

int strcmp_i(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a);
    const unsigned char y = static_cast<unsigned char>(*b);
    if (std::tolower(x) != std::tolower(y)) return static_cast<int>(x) - static_cast<int>(y);
    if (x == '\0') return 0;
  }
}
