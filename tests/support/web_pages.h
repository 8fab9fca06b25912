// Web Page modules in the tests: the 50-handle source list of method 1001
// from its first handles.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "netmods/wep.h"
#include "support/common_calls.h"

namespace webkit {

// Method 1001 with `first` and unlinked sources after it.
inline void link(uint16_t module, const std::vector<uint16_t>& first) {
  comtest::Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  c.a.type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(&c.a, static_cast<uint16_t>(WEP_NUM_INPUTS), 0);
  for (uint32_t k = 0; k < WEP_NUM_INPUTS; ++k)
    AnyData_Set_UINT16_ARRAY_Element(&c.a, k < first.size() ? first[k] : 0, k + 1);
  ASSERT_EQ(c.run(module, VYN_WRITE_INPUT_HANDLES), 1) << std::hex << module << " " << c.exception().text;
}

}  // namespace webkit
