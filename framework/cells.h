// Constant initialisers of value cells.
#pragma once
#include <cstdint>

#include "framework/anydata.h"

namespace cells {

constexpr AnyData float_cell(float value) {
  AnyData a{};
  a.type = ADT_FLOAT;
  a.v.f = value;
  return a;
}

constexpr AnyData int32_cell() {
  AnyData a{};
  a.type = ADT_INT32;
  return a;
}

constexpr AnyData enum_cell(uint16_t value) {
  AnyData a{};
  a.type = ADT_UINT16;
  a.v.u32 = value;
  return a;
}

// A cell that holds no value yet.
constexpr AnyData not_available() {
  AnyData a{};
  a.type = ADT_EXCEPTION;
  return a;
}

}  // namespace cells
