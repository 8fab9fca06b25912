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
// feed them. The default framework holds 38 Data Recorders, 12 Waveform
// Recorders, 30 External Numerics and 26 External Pulses, even with -n: a
// creation by class takes the next free instance, Data Recorder 39, Waveform
// Recorder 13, External Numeric 31 and External Pulse 27 (the trigger the
// tests pulse).
inline constexpr uint16_t kDreManager = 0x84;
inline constexpr uint16_t kWreManager = 0x85;
inline constexpr uint16_t kEnvManager = 0x8F;
inline constexpr uint16_t kEpuManager = 0x91;
inline constexpr uint16_t kDataRecClass = 537;
inline constexpr uint16_t kWformRecClass = 536;
inline constexpr uint16_t kExtNumClass = 546;
inline constexpr uint16_t kExtPulseClass = 544;
inline constexpr uint16_t kTrigger = 0x68C8;
inline constexpr uint16_t kNumber1 = 0x4B84, kNumber2 = 0x4B85;
inline constexpr uint16_t kDataRec1 = 0x0826;
inline constexpr uint16_t kDataLog1 = 0x0FB4;
inline constexpr uint16_t kWformRec1 = 0x088C;
inline constexpr uint16_t kWformLog1 = 0x0FA0;

// The Depth and Log Mode registers of a Data Recorder (0x0800 + i).
inline uint16_t depth_of(uint16_t recorder) {
  const auto i = static_cast<uint16_t>(recorder - 0x0800);
  return static_cast<uint16_t>(i < 20 ? 0x719C + i : 0x4171 + (i - 20));
}
inline uint16_t log_mode_of(uint16_t recorder) { return static_cast<uint16_t>(0xC15E + (recorder - 0x0800)); }
// Waveform Recorder 13's Depth, Log Mode and Format registers.
inline constexpr uint16_t kWformDepth1 = 0x7212, kWformLogMode1 = 0xC19C, kWformFormat1 = 0x7A47;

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
