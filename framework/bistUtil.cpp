#include "framework/bistUtil.h"

#include "framework/crc.h"

int BIST_CrcUpdate(const void* array, std::size_t size, uint16_t* previous_crc, uint8_t* change_flag) {
  uint16_t crc = crc16(size, array);
  if (*previous_crc == 0 || *change_flag != 0) {
    // A change was announced (or nothing is stored yet): the array as it is
    // now becomes the reference. A writer that changes it again meanwhile
    // sets the flag again, and the CRC is taken once more.
    while (*change_flag != 0) {
      *change_flag = 0;
      crc = crc16(size, array);
    }
    *previous_crc = crc;
    return 1;
  }
  return crc == *previous_crc ? 1 : 0;
}
