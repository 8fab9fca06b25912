// Small helpers of the numeric register tests: Map2 calls with an argument
// in a buffer of the test's own, exception checks, and a free handle in a
// given handle block of a register class.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/anydata.h"
#include "framework/map2.h"
#include "framework/regcat.h"

namespace numregtest {

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// A method call whose argument (and reply) lives in its own buffer.
struct Call {
  AnyBuffer<64> buffer{};
  AnyData a{};
  int result = -1;

  Call() { a = AnyData_MakeBuffer(buffer.data()); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The argument as the pointer form of a simple value.
  void pointer_argument(uint8_t tag, uint32_t value) {
    const AnyData v = AnyData_Make(tag, value);
    AnyData_Copy_SimpleToPoint(&v, &a);
  }
  int run(uint16_t handle, uint16_t method, uint16_t requester = 0x0C04) {
    result = Map2(handle, method, &a, requester);
    return result;
  }
  uint32_t word() const {
    uint32_t w;
    std::memcpy(&w, buffer.bytes, sizeof w);
    return w;
  }
  // The pointer a value-pointer reply (tag 33) wrote into the buffer.
  void* pointer() const {
    void* p;
    std::memcpy(&p, buffer.bytes, sizeof p);
    return p;
  }
  uint32_t word(std::size_t i) const {
    uint32_t w;
    std::memcpy(&w, buffer.bytes + 4 * i, sizeof w);
    return w;
  }
};

// The test names of a parameterised suite whose cases have a `name`: every
// character that is no letter or digit becomes '_'.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string n = info.param.name;
    for (char& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

inline void expect_exception(const AnyData& a, uint16_t code, const char* text) {
  ExtException e{};
  ASSERT_TRUE(AnyData_Get_ExtExcept(&a, &e)) << "tag " << int{a.type};
  EXPECT_EQ(e.code, code);
  EXPECT_STREQ(e.text, text);
}

inline void expect_true_reply(const Call& c) {
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(c.word(), 1u);
}

// The last handle of a class's block [first, first + size) that no
// register of the installed catalogue uses; 0 when there is none.
inline uint16_t free_handle_in_block(uint16_t first, uint16_t size) {
  for (uint32_t h = uint32_t{first} + size; h-- > first;)
    if (REGCAT_find_handle(static_cast<uint16_t>(h)) == nullptr) return static_cast<uint16_t>(h);
  return 0;
}

// The first of `width` consecutive handles of a class's block [first,
// first + size) that no register of the installed catalogue uses, from the
// top of the block down; 0 when there are none.
inline uint16_t free_run_in_block(uint16_t first, uint16_t size, uint16_t width) {
  uint16_t run = 0;
  for (uint32_t h = uint32_t{first} + size; h-- > first;) {
    run = REGCAT_find_handle(static_cast<uint16_t>(h)) == nullptr ? static_cast<uint16_t>(run + 1) : 0;
    if (run == width) return static_cast<uint16_t>(h);
  }
  return 0;
}

}  // namespace numregtest
