// Map3's conversions reached through a program message, on the framework of
// a real start-up (default framework installed) and under the framework
// lock: an input names a handle (from the objects the meter holds: modules,
// their input, output and setup registers, managers, logs, calendars) and a
// method (from Map3's routes), and its further bytes are the encoded
// argument and any further calls of the program. The program runs through
// the executor as a connection runs it.
#pragma once
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "comms/exec.h"
#include "comms/map3.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

// Every method Map3 routes, and two it does not.
inline constexpr std::array<uint16_t, 62> kMap3Methods = {
    1,    2,   3,    20,   28,   29,  30,  31,  32,   37,   40,   80,   81,   100,  101,  130,
    131,  520, 540,  560,  601,  603, 605, 607, 608,  1002, 1005, 1007, 1030, 1033, 1502, 1505,
    1506, 21,  22,   45,   128,  500, 501, 129, 133,  1020, 1031, 1032, 1040, 1041, 1500, 1501,
    1503, 132, 1000, 1003, 1004, 602, 604, 606, 1001, 23,   35,   1010, 1011, 30000};

// Runs a program as a connection does; the answer of the executor.
inline int run_program(const Bytes& program, Bytes* results) {
  static execWork work;
  static std::array<uint8_t, 4300> area{};
  uint32_t length = 0;
  int failed = 0;
  {
    FrameworkLock lock;
    failed = exec(&work, static_cast<uint32_t>(program.size()), program.data(), static_cast<uint32_t>(area.size()),
                  area.data(), &length);
  }
  check(failed == 0 || failed == 1, "an executor answer other than 0 or 1");
  check(length <= area.size(), "results longer than the result area");
  if (results != nullptr) results->assign(area.begin(), area.begin() + std::min<std::size_t>(length, area.size()));
  return failed;
}

// The handles of the objects the started meter holds: the fixed objects,
// managers, logs and calendars, the modules of the framework and every
// register they list as inputs, outputs and setups.
inline const std::vector<uint16_t>& meter_handles() {
  static const std::vector<uint16_t> handles = [] {
    std::set<uint16_t> found = {2, 3, MAP3_EVENT_LOG, 0x1100, 0x0C04};
    for (uint16_t h = 0x80; h <= 0xCE; ++h) found.insert(h);
    for (uint16_t h = MAP3_LOG_FIRST; h <= MAP3_LOG_LAST; h += 5) found.insert(h);
    for (uint16_t h = MAP3_CAL_FIRST; h <= MAP3_CAL_LAST; ++h) found.insert(h);
    std::vector<uint16_t> modules;
    for (std::string_view line : MODSETUP_DefaultModules()) {
      if (line.size() < 2 || line[0] != 'M') continue;
      const std::size_t end = line.find(' ');
      const uint16_t h = MODSETUP_TokenTextToHandle(line.substr(1, end == std::string_view::npos ? end : end - 1));
      if (h != 0) modules.push_back(h);
    }
    for (uint16_t module : modules) {
      found.insert(module);
      for (uint16_t method : {uint16_t{1000}, uint16_t{1003}, uint16_t{1004}}) {
        Bytes results;
        if (run_program(vyn::encode_program({vyn::Call{module, method, {}}}), &results) != 0) continue;
        const std::vector<vyn::Value> values = vyn::ValueReader(results).all();
        if (values.empty() || values[0].kind != vyn::Value::Array) continue;
        const Bytes& raw = values[0].raw;
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
          const uint16_t h = static_cast<uint16_t>((raw[i] << 8) | raw[i + 1]);
          if (h != 0) found.insert(h);
        }
      }
    }
    return std::vector<uint16_t>(found.begin(), found.end());
  }();
  return handles;
}

inline void map3_input(const uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const uint8_t pick = in.byte();
  const uint16_t index = in.u16();
  const std::vector<uint16_t>& handles = meter_handles();
  const uint16_t handle = pick < 200 ? handles[index % handles.size()] : index;
  const uint16_t method = kMap3Methods[in.byte() % kMap3Methods.size()];
  const Bytes argument = in.rest();
  Bytes program = vyn::encode_program({vyn::Call{handle, method, argument}});
  if (argument.empty()) program = vyn::encode_program({vyn::Call{handle, method, {}}});
  run_program(program, nullptr);
}

}  // namespace fuzz
