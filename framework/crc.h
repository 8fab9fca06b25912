// Checksums of the comm layer and the framework.
//
// CRC-16 is the Modbus CRC: reflected polynomial 0xA001, initial value
// 0xFFFF, no final XOR, one table step per byte. It guards the frames of the
// VYN frame layer and of Modbus RTU, the label table and the setup sanity
// checks. LRC-8 is the complemented byte sum used as a header check by some
// frame formats.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace crc_detail {
constexpr std::array<uint16_t, 256> make_crc16_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}
}  // namespace crc_detail

// The 256 entries of the reflected CRC-16 with polynomial 0xA001.
inline constexpr std::array<uint16_t, 256> CRC16Table = crc_detail::make_crc16_table();

// Initial value of a CRC-16 run (and the CRC of no bytes).
inline constexpr uint16_t CRC16_INITIAL = 0xFFFF;

// CRC-16 of `length` bytes at `data`, started at 0xFFFF. A null `data` with
// a non-zero length is taken as no bytes.
uint16_t crc16(std::size_t length, const void* data);

// The same CRC continued from `seed` (the result of an earlier run), so one
// CRC can run over data in several parts: CRC16_seededCrc(crc16(a), b) equals the
// CRC of a followed by b.
uint16_t CRC16_seededCrc(uint16_t seed, std::size_t length, const void* data);

// Copies 16-bit words from `source` to `destination` while running the CRC
// (from 0xFFFF) over them, each word high byte first, then low byte. Words are
// taken while at least 2 bytes of `byteCount` remain; an odd last byte is
// neither copied nor counted. Answers 0 when either pointer is null. The
// words need no particular alignment.
uint16_t CRC16_memCpyAndCrc16(void* destination, const void* source, std::size_t byteCount);

// LRC-8: the sum of the bytes modulo 256, complemented (XOR 0xFF).
uint8_t lrc8(std::size_t length, const void* data);
