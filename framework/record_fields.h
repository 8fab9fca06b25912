// Fields of records that are laid out byte for byte in a buffer: read and
// written unaligned, in the host's byte order (the little-endian order of
// the meter's stored records).
#pragma once
#include <cstdint>
#include <cstring>

namespace record_field {

template <typename T>
T get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace record_field
