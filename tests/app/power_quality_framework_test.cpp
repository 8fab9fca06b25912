// The default framework's power-quality modules as a client finds them
// after start-up: every one made, labelled, linked and online, and the
// first passes as the desktop program shows them (no samples are measured,
// and the nominal voltage they share, the Sag/Swell module's "Nom Volts",
// is 0 until it is set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "modules/bin.h"
#include "modules/dan.h"
#include "modules/flk.h"
#include "modules/hev.h"
#include "modules/hme.h"
#include "modules/mse.h"
#include "modules/pwh.h"
#include "modules/sle.h"
#include "modules/tra.h"
#include "modules/vsl.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;

bool online(uint16_t module) {
  Call c;
  return c.run(module, VYN_READ_STATE) == 1 && AnyData_CastTo_Boolean(&c.a) == 1;
}

TEST(PowerQualityFramework, EveryModuleOnlineAfterStartUp) {
  sysmod::fresh_program_state();
  CON_set_sink([](std::string_view) {});
  uint32_t now = 1800000303;  // apart from the other start-up tests' seconds
  HOST_set_fixed_time(now);
  STARTUP_run();
  CON_set_sink(nullptr);
  EXPECT_EQ(INIT_ModsetupSuccess, 1);

  struct Type {
    const char* name;
    uint16_t first;
    uint16_t count;
  };
  const Type types[] = {{"Bin", 0x2000, 9},
                        {"Transient", 0x1800, 1},
                        {"Disturbance Analyzer", 0x2180, 5},
                        {"Flicker", 0x1F80, 1},
                        {"Harmonics Evaluation", 0x2080, 6},
                        {"Mains Signaling Evaluation", 0x2100, 3},
                        {"Harmonics Measurement", 0x2200, 12},
                        {"Voltage Selection", 0x2280, 2},
                        {"Signal Limit Evaluation", 0x2300, 9}};
  for (const Type& t : types)
    for (uint16_t k = 0; k < t.count; ++k)
      EXPECT_TRUE(online(static_cast<uint16_t>(t.first + k))) << t.name << " " << k + 1;
  for (uint16_t k = 0; k < PWH_NUM_INSTANCES; ++k) EXPECT_EQ(PWH_CreateFlag[k], 1) << "Power Harmonics " << k + 1;
  Call label;
  ASSERT_EQ(label.run(0x2181, VYN_READ_LABEL), 1);
  EXPECT_EQ(label.reply_text(), "Dips");

  for (int s = 0; s < 12; ++s) {
    HOST_set_fixed_time(++now);
    MAIN_module_execution_pass();
  }
  // The selection follows the demo voltages; the analyzers wait for a
  // nominal, so their Bins count nothing.
  EXPECT_NEAR(AnyData_CastTo_Double(&VSL_Output[0][1]), 120.0, 1.0);
  EXPECT_EQ(DAN_Output[1][DAN_LIMIT_EXCEEDED].type, ADT_EXCEPTION);
  EXPECT_EQ(BIN_Output[0][0].v.u32, 0u);
  // The Flicker countdowns run; no Pst is published.
  EXPECT_NE(FLK_Output[FLK_PST_COUNTDOWN][0].type, ADT_EXCEPTION);
  EXPECT_EQ(FLK_Output[FLK_PST][0].type, ADT_EXCEPTION);
  // No aggregate is ever taken: Harmonics Measurement stays silent.
  EXPECT_EQ(HME_Output[0].magnitude[0].type, ADT_EXCEPTION);

  // The first 10-minute boundary ends an interval that started late; the
  // next one is complete: Pst Update pulses (no Pst), and the evaluations
  // it ends count as the desktop has them.
  const auto boundary = [&] {
    now = (now / 600 + 1) * 600;
    HOST_set_fixed_time(now);
    MAIN_module_execution_pass();
  };
  boundary();
  EXPECT_EQ(FLK_Output[FLK_PST_UPDATE][0].v.u16, 0);
  for (int s = 0; s < 5; ++s) {
    HOST_set_fixed_time(++now);
    MAIN_module_execution_pass();
  }
  boundary();
  EXPECT_EQ(FLK_Output[FLK_PST_UPDATE][0].v.u16, 1);
  EXPECT_EQ(FLK_Output[FLK_PST][0].type, ADT_EXCEPTION);
  EXPECT_EQ(HEV_Counter[HEV_NUM_VALID][0].v.u32, 1u);  // valid, no limit checked (no fundamental)
  EXPECT_EQ(HEV_Counter[HEV_NUM_EXCEEDED][0].v.u32, 0u);
  EXPECT_EQ(MSE_Output[MSE_NUM_VALID][0].v.u32, 0u);  // averages 0, nothing valid
  EXPECT_EQ(AnyData_CastTo_Float(&MSE_Output[MSE_SIGNAL_MAG][0]), 0.0f);
  EXPECT_EQ(SLE_Counter[SLE_NUM_INVALID][2].v.u32, 1u);  // no nominal: invalid
  EXPECT_EQ(TRA_Output[TRA_DUR][0].type, ADT_EXCEPTION);
  HOST_clear_fixed_time();
}

}  // namespace
