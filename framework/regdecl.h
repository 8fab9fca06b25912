// Small constexpr builders of register declarations (framework/regcat.h) for
// the system modules with one instance: each register has one handle and
// one value cell, and exists from factory initialisation on.
#pragma once
#include <bit>
#include <cstdint>

#include "framework/regcat.h"

namespace regdecl {

// A 32-bit bound or default pattern of a float.
constexpr uint32_t f32(float value) { return std::bit_cast<uint32_t>(value); }
// A 32-bit pattern of a signed bound.
constexpr uint32_t i32(int32_t value) { return static_cast<uint32_t>(value); }

constexpr RegisterDecl one(RegClass cls, uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell,
                           uint16_t name_number = 0) {
  RegisterDecl decl{};
  decl.cls = cls;
  decl.flags = static_cast<uint8_t>(flags | REG_CREATED);
  decl.name_index = name_index;
  decl.name_number = name_number;
  decl.runs[0] = HandleRun{handle, 1};
  decl.cells = Strided<AnyData>{cell, 0};
  return decl;
}

constexpr RegisterDecl bounded(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell,
                               const NBBounds* bounds, uint16_t name_number = 0) {
  RegisterDecl decl = one(RegClass::BoundedNumeric, flags, name_index, handle, cell, name_number);
  decl.bounds = bounds;
  return decl;
}

constexpr RegisterDecl enumerated(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell,
                                  const EnumList* enums, uint16_t enum_default) {
  RegisterDecl decl = one(RegClass::Enumerated, flags, name_index, handle, cell);
  decl.enums = enums;
  decl.enum_default = enum_default;
  return decl;
}

constexpr RegisterDecl numeric(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell,
                               TimeStamp* stamp = nullptr) {
  RegisterDecl decl = one(RegClass::Numeric, flags, name_index, handle, cell);
  decl.stamps = Strided<TimeStamp>{stamp, 0};
  return decl;
}

constexpr RegisterDecl boolean(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell,
                               TimeStamp* stamp = nullptr, const char* on_text = nullptr,
                               const char* off_text = nullptr) {
  RegisterDecl decl = one(RegClass::Boolean, flags, name_index, handle, cell);
  decl.stamps = Strided<TimeStamp>{stamp, 0};
  decl.on_text = on_text;
  decl.off_text = off_text;
  return decl;
}

constexpr RegisterDecl pulse(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell) {
  return one(RegClass::Pulse, flags, name_index, handle, cell);
}

// A string register: `size` bytes for the longest text and its NUL, the
// factory default, the storage kind and (for a buffer register) its buffer.
constexpr RegisterDecl string(uint8_t flags, uint16_t name_index, uint16_t handle, AnyData* cell, uint16_t size,
                              const char* text_default, uint8_t kind, char* buffer = nullptr) {
  RegisterDecl decl = one(RegClass::String, flags, name_index, handle, cell);
  decl.text_size = size;
  decl.text_default = text_default;
  decl.text_kind = kind;
  decl.text_buffers = Strided<char>{buffer, 0};
  return decl;
}

}  // namespace regdecl
