// The start-up order as its results show: the Factory module's label, serial
// number and template name, access control off, the Diagnostics lock and
// password registers, the battery counters, the power-up pulse, events on,
// the second framework install that -n leaves out, and an install that keeps
// the event log.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/authlog.h"
#include "framework/clk.h"
#include "framework/dia.h"
#include "framework/dia_shared.h"
#include "framework/dtreg.h"
#include "framework/elc.h"
#include "framework/evr.h"
#include "framework/fac.h"
#include "framework/fwlock.h"
#include "framework/modsetup.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "framework/vyninit.h"
#include "host/battery.h"
#include "host/console_io.h"
#include "support/common_calls.h"
#include "support/sqr_walk_model.h"
#include "support/system_modules.h"

namespace {

constexpr uint16_t kHardwareLockable = 25090;
constexpr uint16_t kPasswordEnabled = 25091;
constexpr uint16_t kHardwareLocked = 25092;
constexpr uint16_t kClock = 0x1580;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([this](std::string_view s) { console.append(s); });
  }
  void TearDown() override { CON_set_sink(nullptr); }

  static std::string read_text(uint16_t handle, uint16_t method) {
    comtest::Call c;
    if (c.run(handle, method) != 1) return "(refused)";
    return c.reply_text();
  }
  static uint32_t setup_count(uint16_t module) {
    comtest::Call c;
    c.u32(0);
    EXPECT_EQ(c.run(module, VYN_READ_SETUP_COUNT), 1);
    return c.reply_u32();
  }

  std::string console;
};

TEST_F(StartupTest, LeavesTheFactoryIdentityAndAccessControlOff) {
  STARTUP_run();

  EXPECT_EQ(read_text(FAC_MODULE_HANDLE, VYN_READ_LABEL), "TulmVYN");
  EXPECT_EQ(read_text(FAC_SERIAL_NUMBER_HANDLE, VYN_READ_VALUE), "PQ-9999A999-99");
  EXPECT_EQ(read_text(FAC_TEMPLATE_HANDLE, VYN_READ_VALUE), "TulmA_FAC_V4.1.0.0.1");
  EXPECT_STREQ(STARTUP_template_name(), "TulmA_FAC_V4.1.0.0.1");
  EXPECT_EQ(read_text(FAC_MAC_ADDRESS_HANDLE, VYN_READ_VALUE), "000000000000");
  EXPECT_EQ(AnyData_CastTo_UINT32(&FAC_NomFreqNum), 60u);

  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 0);
  for (uint16_t handle : {kHardwareLockable, kPasswordEnabled, kHardwareLocked}) {
    comtest::Call c;
    ASSERT_EQ(c.run(handle, VYN_READ_VALUE), 1) << handle;
    EXPECT_EQ(c.a.type, ADT_BOOLEAN_PTR) << handle;  // a value, not "not available"
    EXPECT_EQ(AnyData_CastTo_UINT32(&c.a), 0u) << handle;
  }

  // Events are on again once everything stands.
  EXPECT_EQ(ELC_event_log_enable.load(), 1);
}

TEST_F(StartupTest, SwitchesSecurityOffWithItsTwoEventsAndClosesTheFactoryWindow) {
  ASSERT_EQ(REVLKJQ_SetUser0Password(1234), 1);  // as a previous run might leave it
  REVLK_Set_Hardware_Lock_Enable(1);
  // With -n: the second framework install would take the second's 70
  // events before step 16.
  main_installFmwkOnStartup = 0;
  STARTUP_run();
  std::vector<std::string> security;
  for (const EventRecord& r : comtest::logged_events()) {
    if (r.effect_handle != FAC_MODULE_HANDLE || r.priority != 30) continue;
    EXPECT_EQ(r.cause_handle, 0x0C04);
    EXPECT_EQ(comtest::event_text(r.cause_value), "Changed Setup");
    security.push_back(comtest::event_text(r.effect_value));
  }
  EXPECT_EQ(security, (std::vector<std::string>{"Password Security Disabled", "Hardware Security Disabled"}));
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 0);
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State), 0u);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
  EXPECT_EQ(REVLK_Static_Locked_Lists().lists.fully_locked.count, REVLK_Configurable_Lists.fully_locked.count);
}

TEST_F(StartupTest, BatteryTakesItsFactorySettingsAndCountsThePowerUp) {
  STARTUP_run();
  EXPECT_EQ(BATT_getBatteryCapacity(), BATT_FACTORY_CAPACITY_MAH);
  EXPECT_EQ(BATT_getBatteryLoad(), BATT_FACTORY_LOAD_UA);
  EXPECT_EQ(BATT_getBatteryShelfLife(), BATT_FACTORY_SHELF_LIFE_YEARS);
  EXPECT_EQ(BATT_getBatteryOnSeconds(), 0u);
  EXPECT_EQ(BATT_getBatteryOffSeconds(), BATT_POWER_UP_SECONDS);
  EXPECT_GT(BATT_getPercentLifeRemaining(), 99.99f);
  EXPECT_LE(BATT_getPercentLifeRemaining(), 100.0f);
}

TEST_F(StartupTest, PowerUpPulseHasPulsedOnce) {
  // The power-up pass starts every pulse register from 0, whatever it held.
  DT_GenPulse(&DIA_PUP_Pulse);
  DT_GenPulse(&DIA_PUP_Pulse);
  STARTUP_run();
  EXPECT_EQ(DIA_PUP_Pulse.type, ADT_DELTA);
  EXPECT_EQ(AnyData_CastTo_UINT16(&DIA_PUP_Pulse), 1u);
}

TEST_F(StartupTest, InstallsTheDefaultFrameworkTwiceAndSaysSoOnlyOnce) {
  STARTUP_run();
  // Nothing else is printed, failing template lines included.
  EXPECT_EQ(console, "Installing default framework...\n");
  EXPECT_EQ(read_text(kClock, VYN_READ_LABEL), "Clock");
  const uint32_t twice = setup_count(kClock);

  main_installFmwkOnStartup = 0;  // -n
  console.clear();
  FAC_template_string[0] = '\0';
  STARTUP_run();
  EXPECT_EQ(console, "");
  const uint32_t once = setup_count(kClock);
  EXPECT_GT(once, 0u);
  EXPECT_EQ(twice, 2 * once);
  // The banner's template name still comes from the first install.
  EXPECT_STREQ(STARTUP_template_name(), "TulmA_FAC_V4.1.0.0.1");
  EXPECT_EQ(read_text(FAC_MODULE_HANDLE, VYN_READ_LABEL), "TulmVYN");
}

TEST_F(StartupTest, AnInstallKeepsTheEventsLogged) {
  STARTUP_run();
  static const AnyData kCause = AnyData_Make(ADT_UINT32, 7);
  EVR_writeEventWithCurrentTime(200, 0, DIA_MODULE_HANDLE, &kCause, FAC_MODULE_HANDLE, &kCause);
  const std::vector<EventRecord> before = comtest::logged_events();
  ASSERT_FALSE(before.empty());

  STARTUP_install_default_framework();  // as the console's "f" does
  const std::vector<EventRecord> after = comtest::logged_events();
  ASSERT_GE(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].priority, before[i].priority) << i;
    EXPECT_EQ(after[i].cause_handle, before[i].cause_handle) << i;
    EXPECT_EQ(after[i].effect_handle, before[i].effect_handle) << i;
  }
}

// What the sequencer holds after each install: ranks, speeds, master and
// execution sequences and processor use as the links alone give them, after
// the start-up and after two more installs on the started meter, as "f"
// makes them.
TEST_F(StartupTest, SequencerHoldsWhatTheLinksGiveAfterEachInstall) {
  const auto from_links = [] {
    sqrmodel::WalkModel fresh = sqrmodel::WalkModel::current();
    fresh.recompute_from_links();
    return sqrmodel::differences(fresh);
  };
  STARTUP_run();
  EXPECT_EQ(from_links(), "");
  FrameworkLock lock;
  for (int install = 0; install < 2; ++install) {
    SCOPED_TRACE(install);
    ASSERT_EQ(MODSETUP_Main(MODSETUP_DefaultModules()), 1);
    EXPECT_EQ(from_links(), "");
  }
  EXPECT_GT(SQR_unpack_bounds(SQR_onesecond_x_bounds.load()).count, 800);
  EXPECT_LE(AnyData_CastTo_Float(&DIA_proc_power_used), 100.0f);
}

TEST(VyninitPowerUp, NominalFrequencyNumberFollowsTheSetting) {
  struct Case {
    uint16_t nom_freq;
    uint32_t expect;
  } cases[] = {{1, 50}, {0, 60}};
  VYNINIT_factory(1, 1);
  for (const Case& c : cases) {
    AnyData_Set_UINT16(&FAC_NomFreq, c.nom_freq);
    AnyData_Set_UINT32(&FAC_NomFreqNum, 0);
    VYNINIT_powerUp(1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&FAC_NomFreqNum), c.expect) << c.nom_freq;
  }
  AnyData_Set_UINT16(&FAC_NomFreq, 0);
}

}  // namespace
