/*
 * Checks the checksum routines against published check values, a slow bitwise calculation and
 * hand-made frames. The CRC starts at 0xFFFF and can be continued from an earlier result, which
 * lets data be summed in pieces. The copying variant works in 16-bit words and sums each word high
 * byte first, so its result depends on word values and not on the order of bytes in memory. The
 * calls keep no state between them.
 */
#include "framework/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// Bit-by-bit CRC-16/MODBUS, independent of the table.
uint16_t reference_crc(std::string_view bytes, uint16_t crc = 0xFFFF) {
  // The bytes are read as unsigned char, because a signed 0x80 would be extended and would disturb
  // the high byte of the sum.
  for (unsigned char b : bytes) {
    crc ^= b;
    // Each step shifts right and applies 0xA001 if a 1 bit fell out: 0x0001 becomes 0xA001, and
    // 0x0002 becomes 0x0001.
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

TEST(Crc16, CheckValuesAndTable) {
  EXPECT_EQ(crc16(9, "123456789"), 0x4B37);
  // With no bytes the start value comes back unchanged, even for a null pointer.
  EXPECT_EQ(crc16(0, "123456789"), 0xFFFF);
  EXPECT_EQ(crc16(0, nullptr), 0xFFFF);
  EXPECT_EQ(CRC16Table[0], 0x0000);
  EXPECT_EQ(CRC16Table[1], 0xC0C1);
  // Index 128 has its only bit at the top, so seven shifts bring it down to 1 and the eighth
  // yields 0xA001 itself.
  EXPECT_EQ(CRC16Table[128], 0xA001);
  EXPECT_EQ(CRC16Table[255], 0x4040);
  // The sv suffix keeps the length, so the zero byte inside the text does not end it.
  const std::string_view text = "The quick brown fox jumps over the lazy dog\x00\xff\x80"sv;
  EXPECT_EQ(crc16(text.size(), text.data()), reference_crc(text));
}

TEST(Crc16, FrameWithItsCrcLowByteFirstChecksToZero) {
  // A Modbus RTU read request: 01 03 00 00 00 0A, CRC C5 CD on the wire.
  std::vector<uint8_t> frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  const uint16_t crc = crc16(frame.size(), frame.data());
  EXPECT_EQ(crc, 0xCDC5);
  // The low byte must go first; only in this order does the sum over the whole frame come to 0.
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  EXPECT_EQ(crc16(frame.size(), frame.data()), 0);
}

TEST(Crc16, SeededContinuationEqualsOnePass) {
  const std::string_view text = "123456789 and some more bytes";
  const uint16_t whole = crc16(text.size(), text.data());
  // Both ends are included, so an empty first part and an empty second part are covered as well.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    const uint16_t first = crc16(split, text.data());
    EXPECT_EQ(CRC16_seededCrc(first, text.size() - split, text.data() + split), whole) << "split at " << split;
  }
  EXPECT_EQ(CRC16_seededCrc(0x1234, 0, "x"), 0x1234);
}

TEST(Crc16, MemCpyAndCrcCopiesWholeWordsHighByteFirst) {
  const std::array<uint16_t, 3> words = {0x3132, 0x3334, 0xA5F0};
  std::array<unsigned char, 7> source{};
  std::memcpy(source.data(), words.data(), sizeof words);
  source[6] = 0x77;  // odd last byte
  std::array<unsigned char, 8> destination;
  // The fill value shows which bytes were written.
  destination.fill(0xEE);

  const uint16_t crc = CRC16_memCpyAndCrc16(destination.data(), source.data(), source.size());
  // The words written high byte first, as the sum takes them, whatever the byte order of the
  // machine.
  const unsigned char high_low[] = {0x31, 0x32, 0x33, 0x34, 0xA5, 0xF0};
  EXPECT_EQ(crc, crc16(sizeof high_low, high_low));
  EXPECT_EQ(std::memcmp(destination.data(), source.data(), 6), 0);
  EXPECT_EQ(destination[6], 0xEE);  // the odd byte is not copied
  EXPECT_EQ(destination[7], 0xEE);

  // A word at an odd address is taken as it lies in memory.
  uint16_t odd_word = 0;
  // Copied with memcpy because a uint16_t must not be read through a pointer to an odd address.
  std::memcpy(&odd_word, source.data() + 1, 2);
  const unsigned char odd_high_low[] = {static_cast<unsigned char>(odd_word >> 8),
                                        static_cast<unsigned char>(odd_word)};
  EXPECT_EQ(CRC16_memCpyAndCrc16(destination.data(), source.data() + 1, 2), crc16(2, odd_high_low));
  // A single byte is no word; a null pointer answers 0.
  EXPECT_EQ(CRC16_memCpyAndCrc16(destination.data(), source.data(), 1), 0xFFFF);
  EXPECT_EQ(CRC16_memCpyAndCrc16(nullptr, source.data(), 6), 0);
  EXPECT_EQ(CRC16_memCpyAndCrc16(destination.data(), nullptr, 6), 0);
}

TEST(Lrc8, ComplementedByteSum) {
  EXPECT_EQ(lrc8(0, ""), 0xFF);
  const uint8_t one_two[] = {0x01, 0x02};
  // 0x01 + 0x02 = 0x03, and its complement is 0xFC. Carries out of the low byte are dropped.
  EXPECT_EQ(lrc8(2, one_two), 0xFC);
  const uint8_t wraps[] = {0xFF, 0x01, 0x80, 0x80, 0x10};  // sum 0x210 -> 0x10
  EXPECT_EQ(lrc8(sizeof wraps, wraps), 0xEF);
  EXPECT_EQ(lrc8(3, nullptr), 0xFF);
}

}  // namespace
