/*
 * Table-driven CRC-16 and a byte-sum check, all stateless. The CRC entry points differ in seed and
 * byte order but share one loop, so a change there alters every CRC.
 */
#include "framework/crc.h"

#include <cstring>

namespace {
uint16_t crc_run(uint16_t crc, std::size_t length, const uint8_t* bytes) {
  for (std::size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc >> 8) ^ CRC16Table[(crc ^ bytes[i]) & 0xFFu]);
  }
  return crc;
}
}  // namespace

uint16_t crc16(std::size_t length, const void* data) { return CRC16_seededCrc(CRC16_INITIAL, length, data); }

uint16_t CRC16_seededCrc(uint16_t seed, std::size_t length, const void* data) {
  if (data == nullptr) return seed;
  return crc_run(seed, length, static_cast<const uint8_t*>(data));
}

uint16_t CRC16_memCpyAndCrc16(void* destination, const void* source, std::size_t byteCount) {
  if (destination == nullptr || source == nullptr) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  uint16_t crc = CRC16_INITIAL;
  // The offset never passes byteCount, so the unsigned subtraction cannot wrap; with 5 bytes,
  // words at 0 and 2 are taken.
  for (std::size_t offset = 0; byteCount - offset >= 2; offset += 2) {
    uint16_t word = 0;
    std::memcpy(&word, in + offset, sizeof word);
    std::memcpy(out + offset, &word, sizeof word);
    // Shifts fix the order by value, so on a little-endian host the result generally differs from
    // crc16 over the same memory.
    const uint8_t high_low[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFFu)};
    crc = crc_run(crc, 2, high_low);
  }
  return crc;
}

uint8_t lrc8(std::size_t length, const void* data) {
  uint8_t sum = 0;
  if (data != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  // Bytes 1 and 2 give 0xFC; null or empty data gives 0xFF.
  return static_cast<uint8_t>(sum ^ 0xFFu);
}
