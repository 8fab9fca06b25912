// Byte strings of the protocol tests, and their hex dump for failure
// messages ("0A FF ").
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline std::string hex(const Bytes& b) {
  std::string out;
  char two[4];
  for (uint8_t x : b) {
    std::snprintf(two, sizeof two, "%02X ", x);
    out += two;
  }
  return out;
}

}  // namespace fixture
