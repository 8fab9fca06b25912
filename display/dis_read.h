// The data screens' reads: one Map2 call as the front panel, with its
// argument and reply in a buffer of its own that holds any register text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/map2.h"

namespace disread {

// Method numbers the screens use beyond those of framework/common.h.
inline constexpr uint16_t kReadEnum = 30013;
inline constexpr uint16_t kReadOnLabel = 30;
inline constexpr uint16_t kReadOffLabel = 31;
inline constexpr uint16_t kReadEventPosition = 40;

struct Read {
  AnyBuffer<1024> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  int ok = 0;

  Read() = default;
  Read(uint16_t handle, uint16_t method) { run(handle, method); }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  int run(uint16_t handle, uint16_t method) {
    ok = Map2(handle, method, &a, REQUESTER_FRONT_PANEL);
    return ok;
  }
  float f() const { return AnyData_CastTo_Float(&a); }
  double d() const { return AnyData_CastTo_Double(&a); }
  uint32_t u() const { return AnyData_CastTo_UINT32(&a); }
  int32_t i() const { return AnyData_CastTo_INT32(&a); }
  // The reply's text, null when the reply is no text.
  const char* text() const {
    if (a.type != ADT_UINT8_ARRAY) return nullptr;
    return static_cast<const char*>(AnyData_CastTo_VoidPtr(&a));
  }
};

// Copies at most size - 1 characters of a text, always terminated.
inline void copy_text(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  out[0] = '\0';
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace disread
