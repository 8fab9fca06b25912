// The nine persistent modules as a client finds them after start-up: made,
// labelled, set up, linked and online, and working on the first pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "modules/and.h"
#include "modules/ext.h"
#include "modules/pmg.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;

std::string text(uint16_t handle, uint16_t method) {
  Call c;
  if (c.run(handle, method) != 1) return "(refused)";
  return c.reply_text();
}
std::vector<uint16_t> list(uint16_t handle, uint16_t method) {
  Call c;
  EXPECT_EQ(c.run(handle, method), 1) << std::hex << handle;
  return c.list();
}
uint32_t value(uint16_t handle) {
  Call c;
  EXPECT_EQ(c.run(handle, VYN_READ_VALUE), 1) << std::hex << handle;
  return c.reply_u32();
}
bool online(uint16_t module) {
  Call c;
  return c.run(module, VYN_READ_STATE) == 1 && AnyData_CastTo_Boolean(&c.a) == 1;
}

TEST(PersistentModules, InstalledAtStartUp) {
  sysmod::fresh_program_state();
  CON_set_sink([](std::string_view) {});
  HOST_set_fixed_time(1700000000);
  STARTUP_run();
  CON_set_sink(nullptr);
  EXPECT_EQ(INIT_ModsetupSuccess, 1);

  struct Module {
    uint16_t handle;
    const char* label;
    uint16_t ev_priority;  // its EvPriority register
    uint32_t priority;
  };
  const Module externals[] = {
      {0x118C, "Test Mode Enble", 0x74B9, 15}, {0x118D, "Norm/Alt Disp", 0x74BA, 15},
      {0x1213, "Scroll Frz Pul", 0x74E8, 0},   {0x1214, "Scroll Up Pul", 0x74E9, 0},
      {0x1215, "Scroll Dwn Pul", 0x74EA, 0},   {0x1200, "Peak Dmd Rset", 0x74D5, 15},
      {0x1212, "Master Reset", 0x74E7, 15},
  };
  for (const Module& m : externals) {
    SCOPED_TRACE(m.label);
    EXPECT_EQ(text(m.handle, VYN_READ_LABEL), m.label);
    EXPECT_EQ(text(list(m.handle, VYN_READ_OUTPUT_HANDLES).at(0), VYN_READ_LABEL), m.label);
    EXPECT_EQ(value(m.ev_priority), m.priority);
    EXPECT_TRUE(online(m.handle));
  }
  EXPECT_EQ(value(0x609B), 0u);  // Test Mode Enble: BV0
  EXPECT_EQ(value(0x609C), 1u);  // Norm/Alt Disp: BV1

  // Nrm Master Rset (Pulse Merge 27) merges the Master Reset pulses while
  // Tst Mode Invert (AND/OR 7, NOR of Test Mode Enble) is on.
  EXPECT_EQ(text(0x129A, VYN_READ_LABEL), "Nrm Master Rset");
  EXPECT_EQ(list(0x129A, VYN_READ_INPUT_HANDLES), (std::vector<uint16_t>{0x68C0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x608D}));
  EXPECT_EQ(text(0x7CF3 + 6, VYN_READ_VALUE), "Log Off");  // its EvLog Mode
  EXPECT_TRUE(online(0x129A));
  EXPECT_EQ(text(0x0B06, VYN_READ_LABEL), "Tst Mode Invert");
  EXPECT_EQ(list(0x0B06, VYN_READ_INPUT_HANDLES), (std::vector<uint16_t>{0x609B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(text(0x797C, VYN_READ_VALUE), "NOR");
  EXPECT_EQ(text(0x608D, VYN_READ_LABEL), "Tst Mode Invert");
  EXPECT_EQ(text(0x6934, VYN_READ_LABEL), "NormalMode");
  EXPECT_TRUE(online(0x0B06));

  HOST_set_fixed_time(1700000001);
  MAIN_module_execution_pass();
  EXPECT_EQ(value(0x608D), 1u);  // NOR of off
  Call pulse;
  ASSERT_EQ(pulse.u32(1).run(0x68C0, VYN_WRITE_VALUE), 1);
  HOST_set_fixed_time(1700000002);
  MAIN_module_execution_pass();
  EXPECT_EQ(value(0x6E9C + 6), 1u);  // Pulse Out of Pulse Merge 27
  HOST_clear_fixed_time();
}

}  // namespace
