#include "framework/util.h"

namespace {

// Largest k with k * k <= 256 * i, i.e. floor(16 * sqrt(i)).
constexpr std::array<uint8_t, 256> make_sqq_table() {
  std::array<uint8_t, 256> t{};
  uint32_t k = 0;
  for (uint32_t i = 0; i < t.size(); ++i) {
    while ((k + 1) * (k + 1) <= 256 * i) ++k;
    t[i] = static_cast<uint8_t>(k);
  }
  return t;
}

}  // namespace

constexpr std::array<uint8_t, 256> kSqqTable = make_sqq_table();
static_assert(kSqqTable[2] == 22 && kSqqTable[9] == 48 && kSqqTable[254] == 254 && kSqqTable[255] == 255);

const std::array<uint8_t, 256> sqq_table = kSqqTable;

uint32_t Util_floor_lsqrt(uint32_t n) {
  if (n <= 255) return kSqqTable[n] / 16u;
  if (n > 4294836224u) return 65535;  // n >= 65535 * 65535

  // Even shift that brings n into 0..255; the table value (16 x root of the
  // shifted n) is scaled back by half the shift.
  unsigned shift = 2;
  while ((n >> shift) > 255) shift += 2;
  const uint32_t t = kSqqTable[n >> shift];
  const unsigned half = shift / 2;
  uint32_t x = half >= 4 ? t << (half - 4) : t >> (4 - half);

  if (n < 65536u) {
    x += 1;
  } else {
    if (n > 16777215u) x = (n / x + x + 1) / 2;
    x = (n / x + x + 1) / 2;
  }
  if (static_cast<uint64_t>(x) * x > n) --x;
  return x;
}

uint32_t Util_lsqrt(uint32_t n) {
  const uint32_t r = Util_floor_lsqrt(n);
  return static_cast<uint64_t>(r) * (r + 1) < n ? r + 1 : r;
}
