// A read of one log record through Map2 (method 21), as a client makes it:
// the record number in a uint32 pointer and a buffer the size a log read
// needs behind it.
#pragma once
#include <cstdint>
#include <cstring>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/logreg.h"
#include "framework/map2.h"
#include "support/common_calls.h"

namespace logread {

struct Read {
  AnyBuffer<LOG_READ_BUFFER_SIZE> buffer{};
  AnyData a{};
  int result = 0;
  Read(uint16_t handle, uint32_t n) {
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT32_POINT(&a, n);
    result = Map2(handle, VYN_READ_VALUE, &a, comtest::CLIENT);
  }
  template <typename T>
  T at(std::size_t offset) const {
    T v;
    std::memcpy(&v, buffer.bytes + offset, sizeof v);
    return v;
  }
  // A Data Recorder record: its seconds, and value k's tag and 4 bytes.
  uint32_t seconds() const { return at<uint32_t>(4); }
  uint8_t tag(uint32_t k) const { return buffer.bytes[12 + 6 * k + 1]; }
  uint32_t value(uint32_t k) const { return at<uint32_t>(12 + 6 * k + 2); }
};

}  // namespace logread
