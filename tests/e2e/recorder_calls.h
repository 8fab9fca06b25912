// The calls the end-to-end tests of the recorders make over VYN: modules
// made at their managers, setups written, switched online, log records
// written and read back (the log read of Map3, at most 15 records a read).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/vyn_client.h"

namespace recorder_calls {

inline constexpr uint16_t kReadValue = 21;
inline constexpr uint16_t kWriteValue = 22;
inline constexpr uint16_t kPosition = 40;
inline constexpr uint16_t kLink = 1001;
inline constexpr uint16_t kState = 1031;
inline constexpr uint16_t kCreate = 1500;

// Managers and classes of the recorders and of the External modules that
// feed them; the trigger the tests pulse (Ext Pulse 2: the persistent
// modules take Ext Pulse 1).
inline constexpr uint16_t kDreManager = 0x84;
inline constexpr uint16_t kWreManager = 0x85;
inline constexpr uint16_t kEnvManager = 0x8F;
inline constexpr uint16_t kEpuManager = 0x91;
inline constexpr uint16_t kDataRecClass = 537;
inline constexpr uint16_t kWformRecClass = 536;
inline constexpr uint16_t kExtNumClass = 546;
inline constexpr uint16_t kExtPulseClass = 544;
inline constexpr uint16_t kTrigger = 0x68AF;
inline constexpr uint16_t kDataRec1 = 0x0800;
inline constexpr uint16_t kDataLog1 = 0x0F80;

// Calls that must all succeed.
inline std::vector<vyn::Value> ok(vyn::Client& c, const std::vector<vyn::Call>& calls) {
  auto v = c.call(calls);
  EXPECT_TRUE(v) << "call of " << calls.size() << " to " << std::hex << calls[0].handle << " method " << std::dec
                 << calls[0].method;
  if (!v) return {};
  EXPECT_EQ(v->size(), calls.size());
  for (const vyn::Value& x : *v) EXPECT_FALSE(x.is_exception()) << x.exception_text();
  return *v;
}
// Method 1500 with the class id: the first instance not made yet.
inline vyn::Call create(uint16_t manager, uint16_t class_id) { return {manager, kCreate, vyn::enc_unsigned(class_id)}; }
inline vyn::Call text(uint16_t reg, const std::string& t) { return {reg, kWriteValue, vyn::enc_text(t)}; }
inline vyn::Call number(uint16_t reg, uint32_t v) { return {reg, kWriteValue, vyn::enc_unsigned(v)}; }
inline vyn::Call link(uint16_t module, const std::vector<uint16_t>& handles) {
  return {module, kLink, vyn::enc_u16_array(handles)};
}
inline vyn::Call online(uint16_t module, bool on = true) { return {module, kState, vyn::enc_boolean(on)}; }
inline vyn::Call read_log(uint16_t log, uint32_t first, uint32_t last) {
  return {log, kReadValue, vyn::enc_range(first, last)};
}
inline uint64_t position(vyn::Client& c, uint16_t log) {
  auto v = ok(c, {{log, kPosition, {}}});
  return v.empty() ? 0 : v[0].u;
}
// The record numbers of a log read, or none for an exception.
inline std::vector<uint64_t> numbers(const vyn::Value& v) {
  std::vector<uint64_t> out;
  if (v.kind != vyn::Value::List) return out;
  for (const vyn::Value& r : v.fields)
    if (!r.fields.empty()) out.push_back(r.fields[0].u);
  return out;
}

// A stored record of two uint32 sources as 16-bit elements (a log write):
// each element holds two bytes of the record in memory order.
inline std::vector<uint16_t> record_elements(uint32_t seconds, uint32_t value) {
  uint8_t r[18] = {};
  auto put = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) r[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put(0, seconds);
  r[8] = 3;  // uint32
  put(9, value);
  r[13] = 3;
  put(14, value + 1);
  std::vector<uint16_t> e;
  for (int k = 0; k < 9; ++k) e.push_back(static_cast<uint16_t>(r[2 * k] | (r[2 * k + 1] << 8)));
  return e;
}

}  // namespace recorder_calls
