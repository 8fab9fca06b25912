// Variant A's default framework in a started meter: every install sets up
// every module and leaves it online, each manager at its count; a second
// install changes nothing; the modules the logical nodes, the front panel
// and variants B and C rely on read back as a client finds them; and an hour
// of one-second passes on a fixed clock gives the energies, demands,
// extremes, logs and resets a revenue meter keeps.
#include "support/default_framework.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "comms/napp.h"
#include "e2e/vyn_client.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "host/console_io.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "support/common_calls.h"
#include "support/log_read.h"
#include "support/loopback.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;

// The module of each line of the framework, in line order.
std::vector<uint16_t> framework_modules() {
  std::vector<uint16_t> out;
  for (std::string_view line : MODSETUP_DefaultModules()) {
    std::string_view token;
    MODSETUP_GetNextToken(&line, &token);
    out.push_back(MODSETUP_TokenTextToHandle(token.substr(1)));
  }
  return out;
}

bool online(uint16_t module) {
  Call c;
  return c.run(module, VYN_READ_STATE) == 1 && c.reply_u32() == 1;
}

std::vector<uint16_t> list(uint16_t handle, uint16_t method) {
  Call c;
  return c.run(handle, method) == 1 ? c.list() : std::vector<uint16_t>{};
}

// A register's value as text: its tag and its number or text.
std::string value_text(uint16_t reg) {
  Call c;
  if (c.run(reg, VYN_READ_VALUE) != 1) return "(refused)";
  if (c.a.type == ADT_UINT8_ARRAY) return "text " + c.reply_text();
  if (c.a.type == ADT_EXCEPTION) return "n/a";
  char b[64];
  std::snprintf(b, sizeof b, "%d %.9g", c.a.type, AnyData_CastTo_Double(&c.a));
  return b;
}

float value(uint16_t reg) {
  Call c;
  if (c.run(reg, VYN_READ_VALUE) != 1 || c.a.type == ADT_EXCEPTION) return NAN;
  return static_cast<float>(AnyData_CastTo_Double(&c.a));
}

// The second of a register's time stamp (method 20).
uint32_t stamp(uint16_t reg) {
  Call c;
  if (c.run(reg, VYN_READ_TIMESTAMP) != 1 || c.a.type != ADT_TIMESTAMP_PTR) return 0;
  return static_cast<const TimeStamp*>(c.a.v.ptr)->seconds;
}

uint16_t out_of(uint16_t module) { return list(module, VYN_READ_OUTPUT_HANDLES).at(0); }

std::string label(uint16_t handle) {
  Call c;
  return c.run(handle, VYN_READ_LABEL) == 1 ? c.reply_text() : "(none)";
}

// What an install sets: each module's label, links and setup values.
std::map<uint16_t, std::string> setup_snapshot() {
  std::map<uint16_t, std::string> out;
  for (uint16_t module : framework_modules()) {
    std::string s = label(module) + " |";
    for (uint16_t h : list(module, VYN_READ_INPUT_HANDLES)) s += " " + std::to_string(h);
    s += " |";
    for (uint16_t reg : list(module, VYN_READ_SETUP_HANDLES))
      if (reg != 0) s += " " + value_text(reg);
    out[module] = s;
  }
  return out;
}

class FrameworkA : public ::testing::Test {
 protected:
  // The console is written by the connection thread as well as this one.
  void SetUp() override {
    CON_set_sink([this](std::string_view s) {
      std::lock_guard<std::mutex> lock(console_mutex_);
      console_ += s;
    });
  }
  void TearDown() override {
    HOST_clear_fixed_time();
    CON_set_sink(nullptr);
    MAIN_reset_options();
  }
  // The whole start-up, with the second install unless `once` (-n).
  void start(bool once = false) {
    sysmod::fresh_program_state();
    if (once) main_installFmwkOnStartup = 0;
    HOST_set_fixed_time(now_);
    STARTUP_run();
  }
  void pass() {
    HOST_set_fixed_time(++now_);
    MAIN_module_execution_pass();
  }
  // Every module online and each manager listing its count of modules.
  static void expect_whole(const char* when) {
    for (uint16_t module : framework_modules()) EXPECT_TRUE(online(module)) << when << " " << std::hex << module;
    for (const framework_a::TypeCount& t : framework_a::kTypes)
      EXPECT_EQ(list(t.manager, VYN_READ_SETUP_HANDLES).size(), t.pending ? 0u : t.lines) << when << " " << t.name;
  }

  // What the console printed since the last clear_console().
  std::string console() {
    std::lock_guard<std::mutex> lock(console_mutex_);
    return console_;
  }
  void clear_console() {
    std::lock_guard<std::mutex> lock(console_mutex_);
    console_.clear();
  }

  std::mutex console_mutex_;
  std::string console_;
  uint32_t now_ = 1800000000 - 10;  // ten seconds before a whole hour (and quarter hour)
};

TEST_F(FrameworkA, EveryInstallLeavesEveryModuleOnlineAtItsCount) {
  start();
  EXPECT_EQ(INIT_ModsetupSuccess, 1);
  expect_whole("after start-up");
  start(true);
  EXPECT_EQ(INIT_ModsetupSuccess, 1);
  expect_whole("after start-up with -n");
  pass();
  EXPECT_EQ(MAIN_console_command("f"), ConsoleAction::Continue);
  expect_whole("after \"f\"");
  FrameworkLock lock;
  EXPECT_EQ(STARTUP_install_persistent_modules(), 1);
  EXPECT_EQ(STARTUP_install_default_framework(), 1);
}

TEST_F(FrameworkA, ASecondInstallChangesNoSetup) {
  start(true);
  const std::map<uint16_t, std::string> first = setup_snapshot();
  ASSERT_EQ(first.size(), MODSETUP_NumDefaultModuleCommands());
  pass();
  MAIN_console_command("f");
  const std::map<uint16_t, std::string> second = setup_snapshot();
  for (const auto& [module, s] : first) EXPECT_EQ(second.at(module), s) << std::hex << module;
}

// An hour of passes: the energies follow kW tot (1.4391 kW with the demo's
// noise of at most 0.2 %), the Revenue Log records each quarter hour, and
// the resets clear what they should.
TEST_F(FrameworkA, AnHourOfPassesKeepsTheRevenueFigures) {
  start();
  constexpr uint16_t kKwhDel = 0x58B0, kKwhRec = 0x58B1, kKvarhDel = 0x58B4, kKwDmd = 0x588E;
  constexpr uint16_t kKwDmdPeak = 0x5E2F, kKwMax = 0x58ED, kKwMin = 0x58CD, kRevenueLog = 0x0F80;
  constexpr uint16_t kTestModeCount = 0x5C4B, kTestKwhDel = 0x5FB7, kPeakSnapshot = 0x4969;
  constexpr float kKw = 1.4391f;
  ASSERT_EQ(label(0x0629), "kW tot Dmd Pk");
  ASSERT_EQ(out_of(0x0629), kKwDmdPeak);
  Call records;
  ASSERT_EQ(records.run(kRevenueLog, 40), 1);
  const uint32_t before = records.reply_u32();
  constexpr int kPasses = 3600 + 10;
  for (int s = 0; s < kPasses; ++s) pass();
  // Ten seconds, then a whole hour: five quarter hours, five records.
  ASSERT_EQ(records.run(kRevenueLog, 40), 1);
  EXPECT_EQ(records.reply_u32() - before, 5u);
  const logread::Read last(kRevenueLog, records.reply_u32() - 1);
  ASSERT_EQ(last.result, 1);
  EXPECT_EQ(last.seconds(), now_);
  EXPECT_NEAR(value(kKwhDel), kKw * kPasses / 3600, kKw * kPasses / 3600 * 0.003);
  EXPECT_EQ(value(kKwhRec), 0.0f);
  EXPECT_GT(value(kKvarhDel), 0.59f);
  EXPECT_NEAR(value(kKwDmd), kKw, kKw * 0.003);
  EXPECT_NEAR(value(kKwDmdPeak), kKw, kKw * 0.003);
  EXPECT_NEAR(value(kKwMax), kKw, kKw * 0.006);  // instantaneous: the noise of voltage and current
  EXPECT_NEAR(value(kKwMin), kKw, kKw * 0.006);
  EXPECT_LT(value(kKwMin), value(kKwMax));
  EXPECT_LT(value(0x5AF0), 100.0f);  // processor use

  // Test mode: the revenue energy stands, the test energy runs; its entry is
  // counted.
  const float delivered = value(kKwhDel);
  ASSERT_EQ(comtest::Call().boolean(1).run(0x609B, VYN_WRITE_VALUE), 1);
  for (int s = 0; s < 60; ++s) pass();
  EXPECT_EQ(value(kKwhDel), delivered);
  EXPECT_NEAR(value(kTestKwhDel), kKw * 59 / 3600, 0.0005);
  EXPECT_EQ(value(kTestModeCount), 1.0f);
  ASSERT_EQ(comtest::Call().boolean(0).run(0x609B, VYN_WRITE_VALUE), 1);
  pass();

  // "Peak Dmd Rset": the peaks are stored, then start again one second later
  // from the present demand; the instantaneous maximum and the energies
  // stay.
  const uint32_t max_reached = stamp(kKwMax);
  EXPECT_LT(stamp(kKwDmdPeak), now_ - 60);
  ASSERT_EQ(comtest::Call().u32(1).run(0x68AE, VYN_WRITE_VALUE), 1);
  pass();
  EXPECT_NEAR(value(kPeakSnapshot), kKw, kKw * 0.003);
  pass();
  EXPECT_EQ(stamp(kKwDmdPeak), now_);
  EXPECT_EQ(value(kKwDmdPeak), value(kKwDmd));
  EXPECT_EQ(stamp(kKwMax), max_reached);
  EXPECT_GT(value(kKwhDel), delivered);

  // "Master Reset": energies, extremes and counters start again.
  ASSERT_EQ(comtest::Call().u32(1).run(0x68C0, VYN_WRITE_VALUE), 1);
  pass();
  EXPECT_LT(value(kKwhDel), 0.001f);
  EXPECT_EQ(value(kTestKwhDel), 0.0f);
  EXPECT_EQ(value(kTestModeCount), 0.0f);
  EXPECT_EQ(stamp(kKwMax), now_);
  EXPECT_EQ(stamp(kKwMin), now_);
  EXPECT_EQ(stamp(kKwDmdPeak), now_);
}

// ---- the modules the rest of the meter and the variants rely on, over VYN ----------

class FrameworkAOverVyn : public FrameworkA {
 protected:
  void SetUp() override {
    FrameworkA::SetUp();
    start();
    port_ = loopback_free_port();
    napp_ = std::make_unique<nappBuffer>();
    const std::string name = loopback_port_name("", port_);
    nappInstall(napp_.get(), name.c_str(), 100, 9600, 1000, 0);
    nappSetDonePtr(napp_.get(), &done_);
    thread_ = std::thread([this] {
      HOST_set_task_id(1);
      nappMain(napp_.get());
    });
    ASSERT_TRUE(client_.connect(port_));
  }
  void TearDown() override {
    client_.close();
    done_.store(-1);
    TCPCH_shutdown_all();
    thread_.join();
    TCPCH_restart();
    FrameworkA::TearDown();
  }
  vyn::Value one(uint16_t handle, uint16_t method) {
    const auto v = client_.call({{handle, method, {}}});
    EXPECT_TRUE(v.has_value() && v->size() == 1) << std::hex << handle << " " << std::dec << method;
    return v.has_value() && v->size() == 1 ? v->at(0) : vyn::Value{};
  }
  std::string text(uint16_t handle, uint16_t method = VYN_READ_VALUE) { return one(handle, method).text; }
  uint64_t number(uint16_t handle) { return one(handle, VYN_READ_VALUE).u; }
  // A handle list read back (method 1000 or 1004), as big-endian elements.
  std::vector<uint16_t> handles(uint16_t module, uint16_t method = VYN_READ_INPUT_HANDLES) {
    const vyn::Value v = one(module, method);
    std::vector<uint16_t> out;
    const std::size_t size = v.u == 0 ? 0 : v.raw.size() / v.u;
    for (std::size_t i = 0; size >= 2 && i + size <= v.raw.size(); i += size)
      out.push_back(static_cast<uint16_t>(v.raw[i + size - 2] << 8 | v.raw[i + size - 1]));
    return out;
  }
  uint16_t setup(uint16_t module, std::size_t n) { return handles(module, VYN_READ_SETUP_HANDLES).at(n - 1); }

  int port_ = 0;
  std::atomic<int16_t> done_{0};
  std::unique_ptr<nappBuffer> napp_;
  std::thread thread_;
  vyn::Client client_;
};

TEST_F(FrameworkAOverVyn, FixedModulesReadBackWithTheirHandlesLabelsAndLinks) {
  // Handles and labels (variant B drops the 37 recorders, pulses, switches
  // and logic of the waveform recording and transients; variant C keeps the
  // Revenue Log and Sag/Swell Log among its four recorders).
  const struct {
    uint16_t module;
    const char* label;
    // clang-format off
  } labels[] = {
      {0x0400, "Vln a Dmd"}, {0x040E, "kW tot Dmd"}, {0x040F, "kVAR tot Dmd"}, {0x0410, "kVA tot Dmd"},
      {0x0500, "kWh del"}, {0x0501, "kWh rec"}, {0x0503, "kWh net"}, {0x0504, "kVARh del"}, {0x0505, "kVARh rec"},
      {0x0507, "kVARh net"}, {0x0521, "kVAh"}, {0x060D, "kW tot Max"}, {0x060E, "kVAR tot Max"},
      {0x060F, "kVA tot Max"}, {0x058D, "kW tot Min"}, {0x058E, "kVAR tot Min"}, {0x058F, "kVA tot Min"},
      {0x0800, "Revenue Log"}, {0x0801, "Sag/Swell Log"}, {0x0805, "Transient Log"},
      {0x0880, "Wfm Rc V1-Sg/Sw"}, {0x0881, "Wfm Rc V2-Sg/Sw"}, {0x0882, "Wfm Rc V3-Sg/Sw"},
      {0x0883, "Wfm Rc I1-Sg/Sw"}, {0x0884, "Wfm Rc I2-Sg/Sw"}, {0x0885, "Wfm Rc I3-Sg/Sw"},
      {0x0886, "Wfm Rc V1-Trnst"}, {0x0887, "Wfm Rc V2-Trnst"}, {0x0888, "Wfm Rc V3-Trnst"},
      {0x0889, "Wfm Rc I1-Trnst"}, {0x088A, "Wfm Rc I2-Trnst"}, {0x088B, "Wfm Rc I3-Trnst"},
      {0x0A89, "Transient Count"}, {0x068E, "Invld Frq Range"}, {0x1189, "Transient Enble"},
      {0x118A, "Wfm Rec Enble"}, {0x1206, "Rearm Trsnt Log"}, {0x1208, "Rearm V1-SS"}, {0x120A, "Rearm V2-SS"},
      {0x120B, "Man Wfm Trg"}, {0x120C, "Rearm V3-SS"}, {0x120D, "Rearm I1-SS"}, {0x120E, "Rearm I2-SS"},
      {0x120F, "Rearm I3-SS"}, {0x1210, "Rearm V1-Trn"}, {0x1211, "Rearm V2-Trn"}, {0x1216, "Rearm V3-Trn"},
      {0x1217, "Rearm I1-Trn"}, {0x1218, "Rearm I2-Trn"}, {0x1219, "Rearm I3-Trn"}, {0x0B00, "Not Sag Detect"},
      {0x0B01, "Trans Enble Gat"}, {0x1280, "Wfm Tg Mg-Trnst"}, {0x12A4, "Wfm Tg Mg-Sg/Sw"},
      {0x1284, "Loss Intvl Rset"}, {0x1800, "Transient"}, {0xCA40, "COMTRADE Sg/Sw"}, {0xCA41, "COMTRADE Trnst"},
      {0x1549, "SetRatios1"}, {0x154E, "ScaledOpVals4"}, {0x1685, "Amp/freq/unbal"}, {0x1686, "Volts"},
      {0x1E01, "Alt Scroll SD"}, {0x1400, "Sag/Swell"}, {0x0100, "Power Meter"}, {0x0101, "MU Power Meter"},
      {0x0102, "HS Power Meter"}, {0x0003, "TulmVYN"},
  };
  // clang-format on
  for (const auto& l : labels) EXPECT_EQ(text(l.module, VYN_READ_LABEL), l.label) << std::hex << l.module;
  for (const char* name : {"EgyDmd Log", "Loss Log", "Hist mean Log", "Hist high Log", "Hist low Log", "Harm mean Log",
                           "Harm high Log", "4-30 10m Log", "4-30 3s Log", "PQ 2hr Avg"}) {
    bool found = false;
    for (uint16_t m : framework_modules()) found = found || label(m) == name;
    EXPECT_TRUE(found) << name;
  }

  // Depths: 95 days of 15-minute and of hourly records; the logs "Normal",
  // the COMTRADE modules "Disabled".
  const auto recorder = [&](const char* name) {
    for (uint16_t m = 0x0800; m < 0x0826; ++m)
      if (label(m) == name) return m;
    return uint16_t{0};
  };
  for (const char* name : {"Revenue Log", "Hist high Log", "Hist low Log", "Hist mean Log", "Loss Log", "EgyDmd Log"})
    EXPECT_EQ(number(setup(recorder(name), 1)), 9120u) << name;
  for (const char* name : {"Harm mean Log", "Harm high Log"})
    EXPECT_EQ(number(setup(recorder(name), 1)), 2280u) << name;
  EXPECT_EQ(text(setup(0x0800, 4)), "Normal");
  for (uint16_t m = 0x0880; m < 0x088C; ++m) EXPECT_EQ(text(setup(m, 3)), "Normal") << std::hex << m;
  for (uint16_t m : {0xCA40, 0xCA41}) EXPECT_EQ(text(setup(m, 1)), "Disabled");
  EXPECT_EQ(number(setup(0x1E01, 2)), 33u);  // the alternate screens
  EXPECT_EQ(text(setup(0x1549, 1)), "IF(S1=S2, 1,0)");

  // Links. The Power Meters with their fixed links; what the logical
  // nodes will read: the averages (demands), extremes and energies of W,
  // VAr and VA, the harmonics of V1 to I3.
  for (uint16_t m : {0x0100, 0x0101, 0x0102})
    EXPECT_EQ(handles(m), (std::vector<uint16_t>{0x0F16, 0x0F17, 0x0F18, 0x0F19, 0x0F1A, 0x0F1B, 0}));
  EXPECT_EQ(handles(0x1400),
            (std::vector<uint16_t>{0xB327, 0xB328, 0xB329, 0xB32A, 0xB32B, 0xB32C, 0x7800, 0, 0x6092}));
  for (uint16_t k = 0; k < 3; ++k) {
    const uint16_t total = static_cast<uint16_t>(0x580F + 4 * k);  // kW, kVAR, kVA tot
    EXPECT_EQ(handles(static_cast<uint16_t>(0x040E + k)).at(0), total);
    EXPECT_EQ(handles(static_cast<uint16_t>(0x060D + k)).at(0), total);
    EXPECT_EQ(handles(static_cast<uint16_t>(0x058D + k)).at(0), total);
  }
  const struct {
    uint16_t module;
    uint16_t source;
    const char* mode;
  } energies[] = {{0x0500, 0x580F, "Forward"}, {0x0501, 0x580F, "Reverse"}, {0x0503, 0x580F, "Net"},
                  {0x0504, 0x5813, "Forward"}, {0x0505, 0x5813, "Reverse"}, {0x0507, 0x5813, "Net"},
                  {0x0521, 0x5817, "Absolute"}};
  for (const auto& e : energies) {
    EXPECT_EQ(handles(e.module).at(0), e.source) << std::hex << e.module;
    EXPECT_EQ(text(setup(e.module, 2)), e.mode) << std::hex << e.module;
  }
  for (uint16_t k = 0; k < 6; ++k) {
    EXPECT_EQ(handles(static_cast<uint16_t>(0x2200 + k)).at(0), 0x0F00 + k);
    EXPECT_EQ(text(setup(static_cast<uint16_t>(0x2200 + k), 2)), "4-30 150/180 Cycle");
  }
  EXPECT_EQ(handles(0x1284).at(0), 0x6A97);  // "Loss Intvl Rset" after the Loss Log's record
  EXPECT_EQ(handles(0x12A4).at(5), 0x68B9);  // "Man Wfm Trg"
  EXPECT_NE(handles(0x154E).at(1), 0);       // "ScaledOpVals4": the power scale of "SetRatios2"
  const std::vector<uint16_t> amps = handles(0x1685), volts = handles(0x1686);
  EXPECT_NE(amps.at(8), 0);
  EXPECT_NE(amps.at(12), 0);
  EXPECT_NE(volts.at(11), 0);
  EXPECT_EQ(std::vector<uint16_t>(volts.begin(), volts.begin() + 4),
            (std::vector<uint16_t>{0x5800, 0x5801, 0x5802, 0x5803}));
  // The aggregator's deviation values in the 4-30 logs and the 2-hour
  // average.
  const std::vector<uint16_t> deviations3s{0xB2E6, 0xB2E7, 0xB2E8, 0xB2E9, 0xB2EA, 0xB2EB};
  const std::vector<uint16_t> deviations10m{0xB2F2, 0xB2F3, 0xB2F4, 0xB2F5, 0xB2F6, 0xB2F7};
  std::vector<uint16_t> in = handles(recorder("4-30 3s Log"));
  EXPECT_EQ(std::vector<uint16_t>(in.begin() + 7, in.begin() + 13), deviations3s);
  in = handles(recorder("4-30 10m Log"));
  EXPECT_EQ(std::vector<uint16_t>(in.begin() + 7, in.begin() + 13), deviations10m);
  in = handles(0x2900);
  EXPECT_EQ(std::vector<uint16_t>(in.begin() + 9, in.begin() + 15), deviations10m);
  // The twelve screens on the alternate scroll's triggers 10 to 15 and 28
  // to 33 (input 5).
  const struct {
    const char* label;
    uint16_t trigger;
  } screens[] = {{"Harm V1", 0x6C2B},     {"Harm V2", 0x6C2C},         {"Harm V3", 0x6C2D},
                 {"Harm I1", 0x6C2E},     {"Harm I2", 0x6C2F},         {"Harm I3", 0x6C30},
                 {"TOU kWh del", 0x6DD1}, {"kW blk pk dl AB", 0x6DD2}, {"PB/PS kVA rb mx", 0x6DD3},
                 {"Active Rate", 0x6DD4}, {"Active Season", 0x6DD5},   {"Frequency", 0x6DD6}};
  for (const auto& sc : screens) {
    uint16_t module = 0;
    for (uint16_t m = 0x1D00; m < 0x1D2C; ++m)
      if (label(m) == sc.label) module = m;
    ASSERT_NE(module, 0) << sc.label;
    EXPECT_EQ(handles(module).at(4), sc.trigger) << sc.label;
  }
  // The aggregator's labelled outputs.
  const struct {
    uint16_t output;
    const char* label;
  } pqa[] = {{0xB2E0, "V1 3s"},         {0xB2E1, "V2 3s"},         {0xB2E2, "V3 3s"},          {0xB2E6, "V1 OvrDev 3s"},
             {0xB2EB, "V3 UndDev 3s"},  {0xB2EC, "V1 10m"},        {0xB2ED, "V2 10m"},         {0xB2EE, "V3 10m"},
             {0xB2F2, "V1 OvrDev 10m"}, {0xB2F7, "V3 UndDev 10m"}, {0xB2F8, "Power Frequency"}};
  for (const auto& o : pqa) EXPECT_EQ(text(o.output, VYN_READ_LABEL), o.label) << std::hex << o.output;
  int labelled = 0;
  for (uint16_t h : handles(0x2B00, VYN_READ_OUTPUT_HANDLES))
    if (h != 0x1100 && text(h, VYN_READ_LABEL) != text(h, VYN_READ_NAME)) ++labelled;
  EXPECT_EQ(labelled, 19);

  // The Factory module's identity and the banner.
  EXPECT_EQ(text(4989), "TulmA_FAC_V4.1.0.0.1");
  EXPECT_EQ(text(22509), "A");
  EXPECT_EQ(text(0x9A9C), "000000000000");
  clear_console();
  MAIN_print_banner();
  const std::string printed = console();
  EXPECT_NE(printed.find("Default Template:   TulmA_FAC_V4.1.0.0.1\n"), std::string::npos) << printed;
}

}  // namespace
