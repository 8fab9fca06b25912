// Integrity check of a static array by CRC-16.
#pragma once
#include <cstddef>
#include <cstdint>

// One array under check: its address and size, the CRC stored at the last
// accepted change, and the flag its writers set whenever they change it.
struct BistArray {
  const void* array;
  std::size_t size;
  uint16_t* previous_crc;
  uint8_t* change_flag;
};

// Computes the CRC-16 of the array. When no CRC is stored yet (0) or the
// change flag is set, stores the fresh CRC (clearing the flag and computing
// again while it keeps being set) and answers 1; otherwise answers 1 when the
// fresh CRC equals the stored one, else 0.
int BIST_CrcUpdate(const void* array, std::size_t size, uint16_t* previous_crc, uint8_t* change_flag);
