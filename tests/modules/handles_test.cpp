// Output and setup handles of the Counter, Periodic Timer, Integrator,
// Digital Out, One-Shot Timer and Pulser modules at the edges of their
// handle blocks, as the module tables give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/module_kit.h"

namespace {

using modkit::Meter;

struct Edge {
  uint16_t manager;
  uint16_t module;
  std::vector<uint16_t> outputs;  // the event register follows
  std::vector<uint16_t> setups;
  uint16_t named;  // a register and its name
  const char* name;
};

TEST(ModuleHandles, BlockEdges) {
  const Edge edges[] = {
      {135, 0x0A89, {0x5ADB, 0x6AA7}, {0x71E5, 0x7975, 0x744A, 0x7468}, 0x7975, "CN10 Count Mode"},
      {135, 0x0A8A, {0x5C49, 0x6AA8}, {0x7330, 0x7AE5, 0x744B, 0x7469}, 0x5C49, "CN11 Accumulatr"},
      {135, 0x0A9E, {0x3E9E, 0x3000}, {0x42F8, 0x7EBE, 0x430C, 0x4320}, 0x3000, "CN31 Rollover"},
      {135, 0x0AB1, {0x3EB1, 0x3013}, {0x430B, 0x7ED1, 0x431F, 0x4333}, 0x4333, "CN50 RollValue"},
      {142, 0x0993, {0x68A1}, {0x71CF, 0x796B}, 0x71CF, "PT20 Period"},
      {134, 0x0510, {0x5C3B, 0x4B9E, 0x69E4, 0x69F2, 0xB4DD}, {0x7306, 0x7AD7, 0x7314, 0x7322}, 0x7314,
       "IN17 Valu/Pulse"},
      {134, 0x0546, {0x5FC7, 0x4BD4, 0x6CFE, 0x6D3A, 0xB513}, {0x7677, 0x7C5B, 0x76B3, 0x76EF}, 0x7C5B,
       "IN71 Int Mode"},
      {134, 0x057C, {0x3F40, 0x3F52, 0x3122, 0x3134, 0xB549}, {0x462F, 0x7FD2, 0x4641, 0x4653}, 0xB549,
       "IN125 Trigger Count"},
      {137, 0x030C, {0x6033, 0x6051}, {0x7884, 0x78A2, 0x7098, 0x79C9}, 0x79C9, "DO13 Port"},
      {141, 0x0A0C, {0x62A6, 0x6EBA}, {0x77C3}, 0x77C3, "OS13 Duration"},
      {141, 0x0A1D, {0x66A7, 0x35A3}, {0xB8D3}, 0x35A3, "OS30 Trigger"},
      {138, 0x038A, {}, {0x4780, 0x7FD7, 0x7FD9, 0x7A15}, 0x7FD7, "PU11 OutputMode"},
  };
  Meter meter;
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    Meter::create(e.manager, e.module);
    modkit::Call outputs, setups, name;
    ASSERT_EQ(outputs.run(e.module, VYN_READ_OUTPUT_HANDLES), 1);
    std::vector<uint16_t> expected = e.outputs;
    expected.push_back(HANDLE_EVENT_REGISTER);
    EXPECT_EQ(outputs.list(), expected);
    ASSERT_EQ(setups.run(e.module, VYN_READ_SETUP_HANDLES), 1);
    EXPECT_EQ(setups.list(), e.setups);
    ASSERT_EQ(name.run(e.named, VYN_READ_NAME), 1);
    EXPECT_EQ(name.reply_text(), e.name);
  }
}

}  // namespace
