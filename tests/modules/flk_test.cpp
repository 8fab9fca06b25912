// The flicker statistics and service through their seams (values fed with
// FLKSRV_doBlock5 under the framework lock, as the signal processing would),
// and the Flicker module's intervals on one-second passes.
#include "modules/flk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "framework/clk.h"
#include "framework/fwlock.h"
#include "host/debug.h"
#include "measure/pow.h"
#include "modules/flk_stat.h"
#include "modules/flksrv.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t FLK_MANAGER = 0xB0, FLK1 = 0x1F80, PST_PERIOD = 0x40A0, PLT_PERIOD = 0x40A2;
constexpr uint16_t EBV_MANAGER = 0x90, EPU_MANAGER = 0x91, ENABLE = 0x608F, RESET = 0x68AE;

constexpr std::array<float, 15> kPercentiles = {80, 50, 30, 17, 13, 10, 8, 6, 4, 3, 2.2f, 1.5f, 1, 0.7f, 0.1f};
constexpr std::array<double, 15> kWeights = {0.0267, 0.0267, 0.0267, 0.056,  0.056,  0.056,  0.056, 0.056,
                                             0.0219, 0.0219, 0.0219, 0.0175, 0.0175, 0.0175, 0.0314};

// Pst of values that all fall in one class [low, low + width).
double pst_of_one_class(double low, double width) {
  double s = 0;
  for (std::size_t j = 0; j < kPercentiles.size(); ++j)
    s += kWeights[j] * (low + width * (100 - kPercentiles[j]) / 100);
  return std::sqrt(s);
}

// Debug output of slot 0, captured.
std::string& captured() {
  static std::string text;
  return text;
}
void capture(const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  captured() += text;
}

class Flicker : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EPU_MANAGER, 0x1200);
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    Meter::create(FLK_MANAGER, FLK1);
    flksrv_startupDelayRemainingInSeconds = 0;  // no signal processing counts it down here
  }
  void TearDown() override {
    registerDebugOutput(0, nullptr);
    flksrv_debugState = 0;
  }
  static void feed(float value, int blocks = 1) {
    FrameworkLock lock;
    std::array<float, FLKSRV_BLOCK_SIZE> block{};
    for (std::size_t p = 0; p < 3; ++p) block[5 * p + 3] = block[5 * p + 4] = value;
    for (int b = 0; b < blocks; ++b) FLKSRV_doBlock5(block.data());
  }
  uint32_t local() const { return AnyData_CastTo_UINT32(&CLK_LocalTime); }
  // Passes until the local time is one before `mod` seconds past a multiple
  // of `period` (so that the next pass lands on it).
  void go_to(uint32_t period, uint32_t mod) {
    meter_.pass();
    const uint32_t target = (local() / period + 1) * period + mod;
    meter_.pass_after(target - local() - 1);
  }
  static const AnyData& out(std::size_t n) { return FLK_Output[n][0]; }
  Meter meter_;
};

TEST(FlickerStats, ClassesOfTheRanges) {
  struct Case {
    float value;
    int32_t cls;
  };
  // clang-format off
  const Case cases[] = {
      {0.0f, 0},       {0.00995f, 99},  {0.01f, 100},   {0.0999f, 549},        {0.1f, 550},
      {1.0f, 1000},    {9.995f, 1899},  {10.0f, 1900},  {100.0f, 2350},        {1000.0f, 2800},
      {99999.0f, 2898}, {100000.0f, 2899}, {1e30f, 2899}, {std::numeric_limits<float>::max(), -1},
      {-0.5f, -1},     {std::numeric_limits<float>::infinity(), -1}, {std::nanf(""), -1},
  };
  // clang-format on
  for (const Case& k : cases) EXPECT_EQ(FLK_STAT_classOf(k.value), k.cls) << k.value;
}

TEST_F(Flicker, PstOfEqualValuesAndOfNone) {
  FLK_STAT_initializeAllFlickerStats(0, 0);
  feed(0.5f, 500);  // class 750: [0.5, 0.502)
  EXPECT_EQ(FLK_STAT_numberOfInstantaneousFlickerValues[0], 1000u);
  EXPECT_EQ(flk_stat_instantaneousFlickerStats[0][750], 1000u);
  FLK_STAT_calculateShortTermFlicker(0, 0);
  ASSERT_TRUE(modkit::available(out(FLK_PST)));
  EXPECT_NEAR(modkit::number(out(FLK_PST)), pst_of_one_class(0.5, 0.002), 1e-5);
  EXPECT_EQ(FLK_STAT_numberOfInstantaneousFlickerValues[0], 0u);  // restarted
  EXPECT_EQ(flk_stat_numberOfPstValuesUsedInPltCalculation[0], 1u);

  // No values: nothing published, but the statistics restart.
  FLK_initialize_output_registers(0);
  FLK_STAT_initializePstStats(0, 1, 1);
  FLK_STAT_timeOfPstInitialization[1] = 5;
  FLK_STAT_calculateShortTermFlicker(0, 1);
  EXPECT_FALSE(modkit::available(out(FLK_PST + 1)));
  EXPECT_EQ(FLK_STAT_timeOfPstInitialization[1], local());
  EXPECT_EQ(flk_stat_numberOfPstValuesUsedInPltCalculation[1], 0u);
  // Plt with no Pst values leaves its statistics alone.
  FLK_STAT_timeOfPltInitialization[1] = 5;
  FLK_STAT_calculateLongTermFlicker(0, 1);
  EXPECT_EQ(FLK_STAT_timeOfPltInitialization[1], 5u);
  EXPECT_FALSE(modkit::available(out(FLK_PLT + 1)));
}

TEST_F(Flicker, PltOfTwelveEqualPstIsThatPst) {
  FLK_STAT_initializeAllFlickerStats(0, 0);
  for (int n = 0; n < 12; ++n) {
    feed(2.0f, 50);
    FLK_STAT_calculateShortTermFlicker(0, 2);
  }
  const double pst = modkit::number(out(FLK_PST + 2));
  EXPECT_NEAR(pst, pst_of_one_class(2.0, 0.01), 1e-5);
  FLK_STAT_calculateLongTermFlicker(0, 2);
  EXPECT_NEAR(modkit::number(out(FLK_PLT + 2)), pst, 1e-5);
  EXPECT_EQ(flk_stat_numberOfPstValuesUsedInPltCalculation[2], 0u);
}

TEST_F(Flicker, ValuesWaitWhileTheClassifierIsCleared) {
  registerDebugOutput(0, capture);
  captured().clear();
  FLK_STAT_initializeAllFlickerStats(0, 0);
  flksrv_debugState = FLKSRV_DEBUG_BUFFER;
  FLK_STAT_storeInstantaneousValues.fill(0);
  feed(0.5f, 35);  // 70 values a phase: 64 wait, 6 are dropped
  EXPECT_EQ(flk_stat_tempInstantaneousFlickerCount[0], 64u);
  EXPECT_EQ(FLK_STAT_numberOfInstantaneousFlickerValues[0], 0u);
  EXPECT_EQ(captured(), "FLKSTAT: Temp buffer full for phase 0\n");  // once, then the bit is cleared
  EXPECT_EQ(flksrv_debugState & FLKSRV_DEBUG_BUFFER, 0u);
  // Cleared: each arriving value brings one waiting value with it.
  FLK_STAT_storeInstantaneousValues.fill(1);
  feed(0.5f);
  EXPECT_EQ(flk_stat_tempInstantaneousFlickerCount[0], 62u);
  EXPECT_EQ(FLK_STAT_numberOfInstantaneousFlickerValues[0], 4u);
  // During the start-up delay values are counted as lost.
  FLKSRV_Set_Enable(1);
  EXPECT_EQ(flksrv_startupDelayRemainingInSeconds, 60);  // enabling adds a minute
  const uint32_t lost = flksrvLostPstDataCnt;
  feed(0.5f);
  EXPECT_EQ(flksrvLostPstDataCnt, lost + 6);
  FLKSRV_OneSecondOps();
  EXPECT_EQ(flksrv_startupDelayRemainingInSeconds, 59);
}

TEST_F(Flicker, MinMaxDebugLine) {
  registerDebugOutput(0, capture);
  captured().clear();
  FLKSRV_Set_Enable(1);
  FLKSRV_toggleMinMaxInstFlickerDebug();
  FLKSRV_OneSecondOps();  // no values yet
  feed(0.25f);
  feed(0.75f);
  FLKSRV_OneSecondOps();
  FLKSRV_disableMinMaxInstFlickerDebug();
  FLKSRV_disableMinMaxInstFlickerDebug();  // already off: nothing
  const std::string text = captured();
  EXPECT_NE(text.find("Min/Max Instantaneous Flicker Debug Enabled\n"
                      "Time,V1FlkMin,V1FlkMax,V2FlkMin,V2FlkMax,V3FlkMin,V3FlkMax\n"),
            std::string::npos);
  EXPECT_NE(text.find(",n/a,n/a,n/a,n/a,n/a,n/a\n"), std::string::npos);
  EXPECT_NE(text.find(",0.2500,0.7500,0.2500,0.7500,0.2500,0.7500\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 45), "Min/Max Instantaneous Flicker Debug Disabled\n");
}

TEST_F(Flicker, IntervalsOnlineAtThreeMinutesPast) {
  Meter::link(FLK1, {0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0x798B, ENABLE, RESET});
  go_to(7200, 180);  // the next pass is at "10:03:00"
  meter_.pass();
  Meter::online(FLK1);
  {
    FrameworkLock lock;  // a step in the second it went online
    FLK_Operate(0);
  }
  EXPECT_EQ(out(FLK_PST_COUNTDOWN).v.u32, 1020u);  // 420 s to the skipped boundary, then 600
  meter_.pass();
  EXPECT_EQ(out(FLK_PST_COUNTDOWN).v.u32, 1019u);  // 419 s to the skipped boundary, then 600
  EXPECT_EQ(out(FLK_PLT_COUNTDOWN).v.u32, 7019u + 7200u);
  meter_.pass_after(419);  // "10:10:00": too short, no pulse
  EXPECT_EQ(local() % 600, 0u);
  EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 0);
  EXPECT_EQ(out(FLK_PST_COUNTDOWN).v.u32, 600u);
  meter_.pass_after(600);  // "10:20:00": complete; no values arrive, so every Pst stays not available
  EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 1);
  EXPECT_FALSE(modkit::available(out(FLK_PST)));
}

TEST_F(Flicker, FiveSecondsLateIsStillComplete) {
  go_to(600, 5);
  meter_.pass();
  Meter::online(FLK1);
  meter_.pass();
  EXPECT_EQ(out(FLK_PST_COUNTDOWN).v.u32, 594u);  // the coming boundary gives results
  meter_.pass_after(594);
  EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 1);
}

TEST_F(Flicker, PltFromTwelvePstAtTheTwoHourBoundary) {
  go_to(7200, 0);
  meter_.pass();  // "10:00:00"
  Meter::online(FLK1);
  flksrv_startupDelayRemainingInSeconds = 0;  // enabling added a minute
  for (int s = 0; s < 7200; ++s) {
    feed(2.0f);
    meter_.pass();
    if (s == 599) {
      EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 1);
      EXPECT_NEAR(modkit::number(out(FLK_PST)), pst_of_one_class(2.0, 0.01), 1e-5);
    }
  }
  EXPECT_EQ(local() % 7200, 0u);  // "12:00:00"
  EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 12);
  EXPECT_EQ(modkit::count(out(FLK_PLT_UPDATE)), 1);
  EXPECT_NEAR(modkit::number(out(FLK_PLT)), pst_of_one_class(2.0, 0.01), 1e-5);
  EXPECT_EQ(out(FLK_PLT_COUNTDOWN).v.u32, 7200u);
}

TEST_F(Flicker, VoltsModesMaskPhases) {
  Meter::offline(POW_MODULE_HANDLE);
  ASSERT_EQ(Meter::write_text(0x7800, "36S - 4 Wire Wye"), 1);
  for (uint16_t p = 0; p < 3; ++p) FLK_update_pst_output_register(0, p, 1.5f);
  EXPECT_TRUE(modkit::available(out(FLK_PST)));
  EXPECT_FALSE(modkit::available(out(FLK_PST + 1)));
  EXPECT_TRUE(modkit::available(out(FLK_PST + 2)));
  ASSERT_EQ(Meter::write_text(0x7800, "DEMO"), 1);
  for (uint16_t p = 0; p < 3; ++p) FLK_update_plt_output_register(0, p, 1.5f);
  for (uint16_t p = 0; p < 3; ++p) EXPECT_FALSE(modkit::available(out(FLK_PLT + p))) << p;
  Meter::online(POW_MODULE_HANDLE);
  Meter::online(FLK1);
  go_to(600, 0);
  meter_.passes(2);
  EXPECT_FALSE(modkit::available(out(FLK_PST_COUNTDOWN)));  // DEMO: no countdowns, no pulses
  EXPECT_EQ(modkit::count(out(FLK_PST_UPDATE)), 0);
}

TEST_F(Flicker, FixedLinksPeriodsAndReset) {
  Call inputs;
  ASSERT_EQ(inputs.run(FLK1, VYN_READ_INPUT_HANDLES), 1);
  EXPECT_EQ(inputs.list(),
            (std::vector<uint16_t>{0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0x798B, 0, 0}));
  Call relink;
  relink.handles({0x5800, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0x798B, ENABLE, RESET});
  ASSERT_EQ(relink.run(FLK1, VYN_WRITE_INPUT_HANDLES), 0);
  comtest::expect_exception(relink, 3, "Invalid Handle");
  Meter::link(FLK1, {0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0x798B, ENABLE, RESET});

  ASSERT_EQ(Meter::write_u32(PLT_PERIOD, 300), 1);
  EXPECT_EQ(Meter::state(FLK1, 1), "The Plt Period cannot be less than the Pst Period");
  ASSERT_EQ(Meter::write_u32(PLT_PERIOD, 900), 1);
  EXPECT_EQ(Meter::state(FLK1, 1), "The Plt Period must be a multiple of the Pst Period");
  ASSERT_EQ(Meter::write_u32(PST_PERIOD, 300), 1);
  Meter::online(FLK1);
  EXPECT_EQ(FLKSRV_Get_Enable(), 1);

  // A Reset pulse restarts the statistics with the time now.
  meter_.passes(3);
  ASSERT_EQ(Meter::pulse(RESET), 1);
  meter_.pass();
  EXPECT_EQ(FLK_STAT_timeOfPstInitialization[0], local());
  Meter::offline(FLK1);
  EXPECT_EQ(FLKSRV_Get_Enable(), 0);
}

}  // namespace
