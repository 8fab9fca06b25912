// Small helpers of the tests of the common handlers, labels and names: a
// method call with a buffer of its own, its answer read back, and a fresh
// event log with the records written since.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/anydata.h"
#include "framework/elc.h"
#include "framework/evl.h"
#include "framework/evr.h"
#include "framework/map2.h"
#include "storage/dmm.h"
#include "support/event_log.h"

namespace comtest {

// Map2 from a client (the Ethernet port's requester handle).
inline constexpr uint16_t CLIENT = 0x0C04;

// One method call whose argument and reply live in a buffer of its own.
struct Call {
  AnyBuffer<1024> buffer{};
  AnyData a{};
  int result = -1;

  Call() { a = AnyData_MakeBuffer(buffer.data()); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  Call& u16(uint16_t v) {
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT16_POINT(&a, v);
    return *this;
  }
  Call& u32(uint32_t v) {
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_UINT32_POINT(&a, v);
    return *this;
  }
  Call& boolean(uint32_t v) {
    a = AnyData_MakeBuffer(buffer.data());
    AnyData_Set_Boolean_Point(&a, v);
    return *this;
  }
  Call& text(const char* t) {
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    std::memcpy(buffer.bytes, t, std::strlen(t) + 1);
    a = AnyData_MakeBuffer(buffer.data());
    a.type = ADT_UINT8_ARRAY;
    return *this;
  }
  Call& erase() {
    a = AnyData{0, ADT_VOID, {}};
    return *this;
  }
  // A handle list (tag 38) {n; handles}.
  Call& handles(std::initializer_list<uint16_t> list) {
    a = AnyData_MakeBuffer(buffer.data());
    a.type = ADT_HANDLE_LIST;
    AnyData_Set_UINT16_ARRAY_Element(&a, static_cast<uint16_t>(list.size()), 0);
    uint32_t i = 1;
    for (uint16_t h : list) AnyData_Set_UINT16_ARRAY_Element(&a, h, i++);
    return *this;
  }

  int run(uint16_t handle, uint16_t method, uint16_t requester = CLIENT) {
    result = Map2(handle, method, &a, requester);
    return result;
  }

  std::string reply_text() const {
    const auto* t = static_cast<const char*>(AnyData_CastTo_VoidPtr(&a));
    return t == nullptr ? std::string() : std::string(t);
  }
  uint32_t reply_u32() const { return AnyData_CastTo_UINT32(&a); }
  // A counted 16-bit list {n; elements} as the elements.
  std::vector<uint16_t> list() const {
    std::vector<uint16_t> out;
    const uint16_t n = AnyData_Get_UINT16_ARRAY_Element(&a, 0);
    for (uint32_t i = 1; i <= n; ++i) out.push_back(AnyData_Get_UINT16_ARRAY_Element(&a, i));
    return out;
  }
  ExtException exception() const {
    ExtException rec{};
    if (!AnyData_Get_ExtExcept(&a, &rec)) rec = ExtException{0, 0, nullptr};
    return rec;
  }
};

// Expects a failed call with the extended exception (code, text).
inline void expect_exception(const Call& c, uint16_t code, const char* text) {
  EXPECT_EQ(c.result, 0);
  const ExtException e = c.exception();
  EXPECT_EQ(e.code, code);
  EXPECT_STREQ(e.text == nullptr ? "(none)" : e.text, text);
}

using fixture::logged_events;
using fixture::reset_event_log;

// The text of an event value that is one of the constant texts.
inline std::string event_text(const AnyData& v) {
  if (v.type != ADT_UINT8_ARRAY || v.v.ptr == nullptr) return {};
  return static_cast<const char*>(v.v.ptr);
}

}  // namespace comtest
