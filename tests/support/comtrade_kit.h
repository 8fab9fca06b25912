// The COMTRADE module of a test on the module kit's meter: Waveform
// Recorders on the Data Acquisition outputs triggered by External Pulse
// modules, a COMTRADE module linked to their Record Complete outputs, and
// events made by filling the recorders' records and pulsing a trigger on a
// one-second pass.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "modules/ext.h"
#include "storage/cmt.h"
#include "storage/wre.h"
#include "support/module_kit.h"

namespace cmtkit {

using modkit::Meter;

inline constexpr uint16_t kTrigger = EPU_FIRST_TRIGGER_HANDLE;           // Ext Pulse 1
inline constexpr uint16_t kOtherTrigger = EPU_FIRST_TRIGGER_HANDLE + 1;  // Ext Pulse 2
inline constexpr uint16_t kDeleteAll = EPU_FIRST_TRIGGER_HANDLE + 2;     // Ext Pulse 3
inline constexpr uint16_t kV1 = 0x0F07;  // Data Acquisition V1 (then V2, V3, I1, I2, I3)

inline uint16_t module(uint16_t i) { return static_cast<uint16_t>(CMT_FIRST_HANDLE + i); }
inline uint16_t enable_of(uint16_t i) { return i == 0 ? 0xC108 : 0xC141; }
inline uint16_t record_mode_of(uint16_t i) { return i == 0 ? 0xC109 : 0xC142; }
inline uint16_t log_mode_of(uint16_t i) { return static_cast<uint16_t>(0xC15C + i); }
inline uint16_t depth_of(uint16_t i) { return static_cast<uint16_t>(0xB95D + i); }
inline uint16_t recorder(uint16_t n) { return static_cast<uint16_t>(WRE_FIRST_HANDLE + n); }
inline uint16_t record_complete(uint16_t n) { return static_cast<uint16_t>(0x6A38 + n); }

// The External Pulse modules of the triggers.
inline void make_triggers() {
  for (uint16_t k = 0; k < 3; ++k) Meter::create(EPU_MANAGER_HANDLE, static_cast<uint16_t>(EPU_FIRST_HANDLE + k));
}

// Waveform Recorder n on a Data Acquisition output, Record from `trigger`,
// Circular, Depth 3, in the page pool; online unless `online` is false.
inline void make_recorder(uint16_t n, uint16_t source, uint16_t trigger = kTrigger, const char* format = "16x96",
                          bool online = true) {
  const uint16_t m = recorder(n);
  Meter::create(WRE_MANAGER_HANDLE, m);
  Meter::link(m, {source, 0, trigger, 0});
  const auto depth = static_cast<uint16_t>(n < 12 ? 0x71B0 + n : 0x7212 + (n - 12));
  const auto fmt = static_cast<uint16_t>(n < 12 ? 0x7938 + n : 0x7A47 + (n - 12));
  ASSERT_EQ(Meter::write_u32(depth, 3), 1);
  ASSERT_EQ(Meter::write_text(fmt, format), 1);
  ASSERT_EQ(Meter::write_text(static_cast<uint16_t>(0xC190 + n), "High Speed Continuous"), 1);
  if (online) Meter::online(m);
}

// COMTRADE instance i on the recorders' Record Complete outputs (input k
// for recorders[k]; 0 leaves an input unlinked), input 7 on the
// delete-all trigger, with its four setups.
inline void make_comtrade(uint16_t i, std::initializer_list<uint16_t> recorders, const char* record_mode = "Circular",
                          const char* log_mode = "Normal", uint32_t depth = 2, const char* enable = "Enabled") {
  Meter::create(CMT_MANAGER_HANDLE, module(i));
  std::vector<uint16_t> links(CMT_NUM_INPUTS, 0);
  std::size_t k = 0;
  for (uint16_t r : recorders) links[k++] = r == 0 ? 0 : record_complete(static_cast<uint16_t>(r - 1));
  links[CMT_DELETE_INPUT] = kDeleteAll;
  modkit::Call c;
  ASSERT_EQ(
      c.handles(std::initializer_list<uint16_t>{links[0], links[1], links[2], links[3], links[4], links[5], links[6]})
          .run(module(i), VYN_WRITE_INPUT_HANDLES),
      1)
      << c.exception().text;
  ASSERT_EQ(Meter::write_text(enable_of(i), enable), 1);
  ASSERT_EQ(Meter::write_text(record_mode_of(i), record_mode), 1);
  ASSERT_EQ(Meter::write_text(log_mode_of(i), log_mode), 1);
  ASSERT_EQ(Meter::write_u32(depth_of(i), depth), 1);
}

// The recorders' current records filled (the 8 ms step, 192 half cycles
// of "16x96"), then `trigger` pulsed and one pass run: each recorder
// freezes its record and the COMTRADE step closes its buffer.
inline void fill(std::initializer_list<uint16_t> recorders, int half_cycles = 192) {
  for (int k = 0; k < half_cycles; ++k)
    for (uint16_t n : recorders) WRE_WF_Operate(n);
}
inline void trigger(Meter& meter, uint16_t pulse = kTrigger) {
  ASSERT_EQ(Meter::pulse(pulse), 1);
  meter.pass();
}

}  // namespace cmtkit
