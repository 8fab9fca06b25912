// Client-side pieces of the meter's access control for the tests that talk
// to it over TCP: password fields, the password service, and the outcome
// of one call (success or the exception code and text).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vyn_client.h"

namespace vyn {

// A numeric password field {flags 0; user; 0, 0; the number big-endian}.
inline Bytes password_field(uint8_t user, uint32_t number) {
  return {0,
          user,
          0,
          0,
          static_cast<uint8_t>(number >> 24),
          static_cast<uint8_t>(number >> 16),
          static_cast<uint8_t>(number >> 8),
          static_cast<uint8_t>(number)};
}

// Service 31, operation 4: the field becomes its user's password.
inline Bytes set_password_request(const Bytes& field) {
  Bytes d = {31, 4};
  append(d, field);
  return d;
}

// One call's outcome: code 0 for success, else the exception code; -1 when
// no reply came.
struct CallResult {
  int code = -1;
  std::string text;
};

inline CallResult call_result(Client& c, const Call& call, const Bytes& password = {}) {
  auto values = c.call({call}, password);
  CallResult r;
  if (!values || values->size() != 1) return r;
  const Value& v = values->front();
  r.code = v.is_exception() ? static_cast<int>(v.exception_code()) : 0;
  r.text = v.is_exception() ? v.exception_text() : "";
  return r;
}

// What the tests read and change: a register every client may read (the
// Event Log Controller's depth) and the Clock module, whose label write is
// a configuration change.
inline constexpr uint16_t kReadableRegister = 29158;
inline constexpr uint16_t kClockModule = 0x1580;

// The Clock's label written again: success, or the gate's refusal.
inline CallResult write_clock_label(Client& c, const Bytes& password = {}) {
  return call_result(c, {kClockModule, 128, enc_text("Clock")}, password);
}

// A call every client may make: the check of a new connection.
inline std::vector<Call> readable_check() { return {{kReadableRegister, 21, {}}}; }

}  // namespace vyn
