// The texts of an enumerated register's enumeration (method 520), as a
// client reads them.
#pragma once
#include <string>
#include <vector>

#include "framework/anydata.h"
#include "framework/map2.h"

namespace fixture {

inline std::vector<std::string> enumeration(uint16_t handle, uint16_t requester = 0x0C04) {
  AnyBuffer<1024> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  std::vector<std::string> out;
  if (Map2(handle, 520, &a, requester) != 1 || a.type != ADT_STRING_LIST) return out;
  const auto count = reinterpret_cast<uintptr_t>(AnyData_Get_StrPtr_ARRAY_Element(&a, 0));
  for (uintptr_t i = 1; i <= count; ++i)
    out.emplace_back(AnyData_Get_StrPtr_ARRAY_Element(&a, static_cast<uint32_t>(i)));
  return out;
}

}  // namespace fixture
