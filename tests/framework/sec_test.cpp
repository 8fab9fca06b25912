// The Security User and Security Options modules: factory values, method
// answers, the rules of a user's rights, switching advanced security on and
// off, deleting users, passwords of new users, and the security state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dia_shared.h"
#include "framework/man.h"
#include "support/module_kit.h"
#include "support/security.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using modkit::Meter;
using sectest::numeric_field;

// The value 63 has the six low bits set, 1 to 32, and make_user writes one access register for
// each bit it walks through.
constexpr uint16_t ALL = 63;
constexpr uint16_t READ = REVLK_ACCESS_READ;
constexpr uint16_t PEAK = REVLK_ACCESS_PEAK_DEMAND_RESET;
constexpr uint16_t SYNC = REVLK_ACCESS_TIME_SYNC;
constexpr uint16_t CONFIG = REVLK_ACCESS_FULL_CONFIG;
constexpr uint16_t TEST = REVLK_ACCESS_TEST_MODE;
constexpr uint16_t SECURITY = REVLK_ACCESS_SECURITY_CONFIG;

// The modules put the holder's name before these texts, so the tests build "Security User 2 " or
// "The Factory User " in front of them.
constexpr const char kNeedsRead[] = "Must Also Have Read Access To Support The Selected Access Levels";
constexpr const char kNeedsTestMode[] = "Must Also Have Test Mode Access To Support The Selected Access Levels";
constexpr const char kNeedsConfig[] = "Must Also Have Full Meter Config Access To Support Security Config Access";

// Users count from 1 and their module handles follow each other, so user 3 is SEC_MODULE_HANDLE +
// 2. Watch the base in other calls: SEC_State, SEC_is_present and the password functions take user
// - 1, while SOP_get_compact_user_security_level takes the user number itself.
uint16_t user_module(uint16_t user) { return static_cast<uint16_t>(SEC_MODULE_HANDLE + user - 1); }

class SecurityModules : public ::testing::Test {
 protected:
  // A Security User created at his manager by the framework itself.
  static void create_user(uint16_t user) {
    // The argument is the new module's handle, so its type is changed from a plain number to
    // ADT_HANDLE_PTR before the call. A failed ASSERT here leaves only this helper; the test that
    // called it runs on.
    Call c;
    c.u16(user_module(user)).a.type = ADT_HANDLE_PTR;
    ASSERT_EQ(c.run(SEC_MANAGER_HANDLE, MAN_CREATE_MODULE, 0), 1) << c.exception().text;
  }
  // ...with his rights set, offline.
  static void make_user(uint16_t user, uint16_t rights) {
    // The user stays offline afterwards, because the access registers refuse changes once he is
    // online. Tests that need him online call state() next.
    create_user(user);
    // Each right is written, "No" as well as "Yes", so the result does not depend on what a new
    // user starts with. For READ alone, one register gets "Yes" and the others "No". The cast is
    // there because the shift yields an int.
    for (uint16_t bit = 1; bit <= SECURITY; bit = static_cast<uint16_t>(bit << 1)) {
      Call c;
      ASSERT_EQ(c.text((rights & bit) != 0 ? "Yes" : "No").run(access_handle(user, bit), VYN_WRITE_VALUE, 0), 1);
    }
  }
  // The number of trailing zeros turns a right's bit into its place in the setups table: bit 1
  // gives 0, bit 16 gives 4. The argument must have exactly one bit set, since the builtin is
  // undefined for 0.
  static uint16_t access_handle(uint16_t user, uint16_t bit) {
    return REGCAT_handle_of(SEC_registers.setups[static_cast<std::size_t>(__builtin_ctz(bit))], user - 1);
  }
  // Method 1031 as the framework itself: "" or the refusal.
  static std::string state(uint16_t module, uint32_t on) {
    // An empty string means success, so a refusal that carries no text comes back as "(none)" and
    // cannot be mistaken for it.
    Call c;
    if (c.boolean(on).run(module, VYN_WRITE_STATE, 0) == 1) return "";
    return c.exception().text != nullptr ? c.exception().text : "(none)";
  }
  // Security Options offline, the setting written, online again: "" or
  // the refusal of going online.
  static std::string options(uint16_t handle, const char* text) {
    // A written setting takes effect only when the module goes online again. If that is refused,
    // the setting stays written and the module stays offline, so a test can repair the cause and
    // simply call state() again. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    EXPECT_EQ(state(SOP_MODULE_HANDLE, 0), "");
    Call c;
    EXPECT_EQ(c.text(text).run(handle, VYN_WRITE_VALUE, 0), 1) << c.exception().text;
    return state(SOP_MODULE_HANDLE, 1);
  }
  static std::string enable_advanced() { return options(SOP_ENABLE_ADVANCED_HANDLE, "Enabled"); }
  // By default the request comes from a client, which brings in the rule against deleting oneself;
  // requester 0 is the framework itself. The rules about the last remaining users hold for both.
  static std::string delete_user(uint16_t user, uint16_t requester = comtest::CLIENT) {
    Call c;
    c.u16(user_module(user));
    if (c.run(SEC_MANAGER_HANDLE, MAN_DESTROY_MODULE, requester) == 1) return "";
    return c.exception().text != nullptr ? c.exception().text : "(none)";
  }
  // A setting's value (an enumerated one's by number, method 30013).
  static uint32_t read_u32(uint16_t handle) {
    Call c;
    c.u32(0);
    // Method 30013 gives an enumerated register's number, so "Yes" or "Enabled" can be compared as
    // 1 like any numeric setting.
    const bool enumerated = REGCAT_class_of_handle(handle) == RegClass::Enumerated;
    EXPECT_EQ(c.run(handle, enumerated ? 30013 : VYN_READ_VALUE, 0), 1) << handle;
    return c.reply_u32();
  }

  // Members are destroyed in reverse order, so restore finishes its work while meter still exists.
  // Keep this order.
  Meter meter;
  sectest::SecurityRestore restore;
};

TEST_F(SecurityModules, FactoryValues) {
  // Enumerated settings appear by number, so 0 for advanced security means "Disabled". The two
  // factory access entries are the first register and the one five places on.
  struct Setting {
    uint16_t handle;
    uint32_t value;
  };
  // clang-format off
  const Setting settings[] = {
      {SOP_ENABLE_ADVANCED_HANDLE, 0}, {SOP_BROADCAST_TIMESYNC_HANDLE, 0}, {SOP_MODBUS_MAP_ACCESS_HANDLE, 0},
      {SOP_WEB_READ_SECURITY_HANDLE, 1}, {SOP_FACTORY_ACCESS_FIRST_HANDLE, 1}, {SOP_FACTORY_ACCESS_FIRST_HANDLE + 5, 1},
      {SOP_VYN_LOCK_ATTEMPTS_HANDLE, 8}, {SOP_TELNET_LOCK_ATTEMPTS_HANDLE, 8}, {SOP_LOCKOUT_DURATION_HANDLE, 1440},
      {SOP_VYN_SILENCE_HANDLE, 30}, {SOP_HTTP_SILENCE_HANDLE, 30}, {SOP_VALID_AUTH_PRIORITY_HANDLE, 0},
      {SOP_INVALID_AUTH_PRIORITY_HANDLE, 128}, {SOP_LOCKOUT_AUTH_PRIORITY_HANDLE, 255},
      {SOP_FACTORY_ACCESS_MINUTES_HANDLE, 10000000},
  };
  // clang-format on
  for (const Setting& s : settings) EXPECT_EQ(read_u32(s.handle), s.value) << s.handle;
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 0);
  // User 0 holds all six rights from the start, although the loop below finds no module for any
  // numbered user.
  EXPECT_EQ(SOP_get_compact_user_security_level(0), ALL);
  for (uint16_t user = 1; user <= SEC_NUM_MODULES; ++user) {
    Call c;
    c.run(user_module(user), VYN_READ_CLASS);
    expect_exception(c, 9, "VYN Object Does Not Exist");
  }
  EXPECT_EQ(SOP_State, 1);
}

TEST_F(SecurityModules, MethodAnswers) {
  Call c;
  ASSERT_EQ(c.run(SOP_MODULE_HANDLE, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "Security Options 1");
  ASSERT_EQ(c.run(SOP_MODULE_HANDLE, VYN_READ_PARENT), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), SOP_MANAGER_HANDLE);
  ASSERT_EQ(c.run(SOP_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(c.list(), std::vector<uint16_t>{HANDLE_EVENT_REGISTER});
  ASSERT_EQ(c.run(SOP_MODULE_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  // The vectors are compared element by element, so the order of the handles counts as well as
  // their presence.
  const std::vector<uint16_t> setups = {0x7F32, 0x7F33, 0x7FD6, 0x7FFF, 0x7F34, 0x7F35, 0x7F36, 0x7F37,
                                        0x7F38, 0x7F39, 0xB96B, 0xB96C, 0xB96D, 0xB96E, 0xB96F, 0xB970,
                                        0xB971, 0xB972, 0xB973, 0xB974, 0xB975, 0xB976, 0xB979};
  EXPECT_EQ(c.list(), setups);
  ASSERT_EQ(c.run(SOP_MODULE_HANDLE, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), 3);
  for (uint16_t method : {uint16_t{VYN_INT_CREATE}, uint16_t{VYN_INT_DESTROY}, uint16_t{9999}}) {
    // A fresh Call for each refused method makes sure that the exception checked belongs to this
    // request and is not left from an earlier one.
    Call refused;
    refused.run(SOP_MODULE_HANDLE, method, 0);
    expect_exception(refused, 6, "Invalid request");
  }
  for (uint16_t method : {1000, 1002, 1007, 81, 1006}) {  // 1001 meets the online check first
    Call refused;
    refused.run(SOP_MODULE_HANDLE, method);
    expect_exception(refused, 4, "Not implemented");
  }
  struct Name {
    uint16_t module;
    uint16_t handle;
    const char* name;
  };
  create_user(3);
  // Handle 0xC14E answers to a name of user 3 but is missing from his setup list below, which
  // holds just the six access registers, 0x10 apart. The fifth of them, 0x7F14, is Test Mode
  // Access.
  const Name names[] = {
      {SOP_MODULE_HANDLE, SOP_VYN_LOCK_ATTEMPTS_HANDLE, "SOP1 VYN Lock Attempts"},
      {SOP_MODULE_HANDLE, SOP_FACTORY_CALIBRATION_HANDLE, "SOP1 Factory User Calibration"},
      {user_module(3), 0x7F14, "SEC3 Test Mode Access"},
      {user_module(3), 0xC14E, "SEC3 User Calibration Access"},
  };
  for (const Name& n : names) {
    Call name;
    ASSERT_EQ(name.run(n.module, VYN_INT_REGISTER_NAME, n.handle), 1) << n.name;
    EXPECT_EQ(name.reply_text(), n.name);
  }
  ASSERT_EQ(c.run(user_module(3), VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "Security User 3");
  ASSERT_EQ(c.run(user_module(3), VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x7ED4, 0x7EE4, 0x7EF4, 0x7F04, 0x7F14, 0x7F24}));
  ASSERT_EQ(c.run(user_module(3), VYN_IS_A), 1);

  // The security pairs, equal for both types.
  for (uint16_t module : {SOP_MODULE_HANDLE, user_module(3)}) {
    Call levels;
    ASSERT_EQ(levels.run(module, VYN_READ_ALL_SECURITY_LEVELS), 1);
    const std::vector<uint16_t> words = levels.list();
    // The list holds 24 pairs of a method number and its level, one after the other.
    ASSERT_EQ(words.size(), 48u);
    // Steps through the even places, where the method numbers stand, and returns the word behind
    // the match. The result is an int so that -1, for a method not in the list, can equal no
    // level.
    auto level_of = [&](uint16_t method) {
      for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        if (words[i] == method) return static_cast<int>(words[i + 1]);
      return -1;
    };
    for (uint16_t m : {1, 2, 3, 80, 129, 133, 1003, 1004, 1005, 1030}) EXPECT_EQ(level_of(m), 16) << m;
    for (uint16_t m : {128, 1020, 1031}) EXPECT_EQ(level_of(m), 32) << m;
    for (uint16_t m : {81, 1000, 1001, 1002, 1006, 1007, 1021, 1022}) EXPECT_EQ(level_of(m), 1) << m;
  }
}

TEST_F(SecurityModules, ANewUserStartsWithHisFactoryPasswordAndCalibrationRegister) {
  create_user(2);
  // The password functions count users from 0, so index 1 is user 2, while numeric_field takes his
  // real number. The chosen password differs from the factory one, so the last comparison fails if
  // deletion leaves it behind for the next user 2.
  const PasswordField chosen = numeric_field(2, 97531);
  ASSERT_EQ(SOP_set_user_password(1, chosen.data()), 1);
  EXPECT_EQ(read_u32(0xC14D), 0u);  // "No"
  ASSERT_EQ(delete_user(2), "");
  Call gone;
  gone.run(0xC14D, VYN_READ_VALUE);
  expect_exception(gone, 9, "VYN Object Does Not Exist");
  PasswordField stored{};
  EXPECT_EQ(SOP_get_user_password(1, stored.data()), 0);
  create_user(2);
  ASSERT_EQ(SOP_get_user_password(1, stored.data()), 1);
  EXPECT_EQ(stored, numeric_field(2, REVLK_factory_default_password(2)));
}

TEST_F(SecurityModules, AUsersRightsFollowTheRulesUnderAdvancedSecurity) {
  // User 1 with all rights satisfies the demand for a security configurator. This lets advanced
  // security start, and lets user 2 be unsound or be deleted between the cases.
  make_user(1, ALL);
  ASSERT_EQ(state(user_module(1), 1), "");
  ASSERT_EQ(enable_advanced(), "");
  struct Case {
    uint16_t rights;
    const char* rule;  // null: sound
  };
  // PEAK | SECURITY lacks READ, TEST and CONFIG together, so it breaks each rule that the earlier
  // cases break singly. Its expected text therefore pins down the order of the checks.
  const Case cases[] = {
      {READ | SYNC, nullptr},
      {SYNC, nullptr},  // time sync alone is free
      {PEAK, kNeedsRead},
      {READ | CONFIG, kNeedsTestMode},
      {READ | TEST | SECURITY, kNeedsConfig},
      {PEAK | SECURITY, kNeedsConfig},  // three rules fail: the last one tells
      {ALL, nullptr},
  };
  for (const Case& c : cases) {
    make_user(2, c.rights);
    const std::string refusal = state(user_module(2), 1);
    if (c.rule == nullptr) {
      EXPECT_EQ(refusal, "") << c.rights;
      EXPECT_EQ(SOP_get_compact_user_security_level(2), c.rights);
    } else {
      EXPECT_EQ(refusal, std::string("Security User 2 ") + c.rule) << c.rights;
      // A refused user must remain offline; index 1 is user 2.
      EXPECT_EQ(SEC_State[1], 0);
    }
    ASSERT_EQ(delete_user(2, 0), "");
  }
  // Without advanced security nothing is checked, and the word waits.
  ASSERT_EQ(options(SOP_ENABLE_ADVANCED_HANDLE, "Disabled"), "");
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 0);
  make_user(2, PEAK);
  EXPECT_EQ(state(user_module(2), 1), "");
}

TEST_F(SecurityModules, AdvancedSecurityStartsOnlyWithSoundUsersWhoCanConfigureSecurity) {
  // The refusal leaves the setting at "Enabled" and the module offline, so each later attempt is
  // just another call of state(). Users who were made but never taken online count in these
  // checks.
  EXPECT_EQ(enable_advanced(), "At Least One User Must Be Configured To Use Advanced Security");
  make_user(1, READ | SYNC);
  EXPECT_EQ(state(SOP_MODULE_HANDLE, 1), "At Least One User Must Have Security Configuration Rights");
  make_user(2, READ | CONFIG);
  // Neither user has the security right at this point, yet the answer names user 2's missing test
  // mode right. The rules for single users are thus checked before the search for a configurator.
  EXPECT_EQ(state(SOP_MODULE_HANDLE, 1), std::string("Security User 2 ") + kNeedsTestMode);
  ASSERT_EQ(delete_user(2), "");
  make_user(2, ALL);
  Call no;
  ASSERT_EQ(no.text("No").run(SOP_FACTORY_ACCESS_FIRST_HANDLE, VYN_WRITE_VALUE, 0), 1);  // factory read access
  // Both users are sound and user 2 can configure security, so only the factory user's missing
  // read right can still stop the start.
  EXPECT_EQ(state(SOP_MODULE_HANDLE, 1), std::string("The Factory User ") + kNeedsRead);
  Call yes;
  ASSERT_EQ(yes.text("Yes").run(SOP_FACTORY_ACCESS_FIRST_HANDLE, VYN_WRITE_VALUE, 0), 1);
  ASSERT_EQ(state(SOP_MODULE_HANDLE, 1), "");
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State) & SOP_STATE_ADVANCED_SECURITY, SOP_STATE_ADVANCED_SECURITY);
  // Nobody took these two users online by hand, yet their rights are in force once advanced
  // security runs.
  EXPECT_EQ(SOP_get_compact_user_security_level(1), READ | SYNC);
  EXPECT_EQ(SOP_get_compact_user_security_level(2), ALL);

  // Offline it stays on; online with the setting off it goes off.
  ASSERT_EQ(state(SOP_MODULE_HANDLE, 0), "");
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 1);
  Call disabled;
  ASSERT_EQ(disabled.text("Disabled").run(SOP_ENABLE_ADVANCED_HANDLE, VYN_WRITE_VALUE, 0), 1);
  ASSERT_EQ(state(SOP_MODULE_HANDLE, 1), "");
  EXPECT_EQ(SOP_is_the_security_phase_2_system_enabled(), 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State) & SOP_STATE_ADVANCED_SECURITY, 0u);
}

TEST_F(SecurityModules, UsersCannotDeleteThemselvesOrTheLastSecurityConfigurator) {
  make_user(1, ALL);
  make_user(2, ALL);
  make_user(3, READ);
  for (uint16_t user : {1, 2, 3}) ASSERT_EQ(state(user_module(user), 1), "");
  ASSERT_EQ(enable_advanced(), "");

  // The login makes user 1 the one who asks, so the next deletion of user 1 is a deletion of
  // himself, while that of user 2 is not.
  sectest::vyn_login(numeric_field(1, REVLK_factory_default_password(1)));
  EXPECT_EQ(delete_user(1), "Security Users Cannot Delete Themselves While Advanced Security Is Enabled");
  EXPECT_EQ(delete_user(2), "");  // user 1 still configures security
  REVLK_ClearTaskPassword();
  // With the login cleared and the framework asking, the rule about oneself no longer applies.
  // User 3 has only READ, so user 1 is the last who can configure security.
  EXPECT_EQ(delete_user(1, 0), "At Least One User Must Have Security Configuration Rights");
  ASSERT_EQ(delete_user(3, 0), "");
  // With user 3 gone, user 1 is the only user left. The text changes, which shows that the number
  // of users is checked before their rights.
  EXPECT_EQ(delete_user(1, 0), "At Least One User Must Be Configured To Use Advanced Security");
  EXPECT_TRUE(SEC_is_present(0));
}

TEST_F(SecurityModules, AChangeOfSecurityRegistersIsLoggedWithoutItsValue) {
  make_user(4, ALL);
  // Clearing the log after make_user removes traces of its own writes, so the first event belongs
  // to the write below.
  comtest::reset_event_log();
  Call no;
  ASSERT_EQ(no.text("No").run(access_handle(4, PEAK), VYN_WRITE_VALUE), 1);
  const std::vector<EventRecord> events = comtest::logged_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(comtest::event_text(events.front().effect_value), "Value Changed");
  // Online, the rights cannot change.
  ASSERT_EQ(state(user_module(4), 1), "");
  Call online;
  online.text("Yes").run(access_handle(4, PEAK), VYN_WRITE_VALUE);
  expect_exception(online, 3, "No Setup Changes in ONLINE State");
}

TEST_F(SecurityModules, WritingFactoryAccessMinutesOpensTheWindow) {
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
  ASSERT_EQ(state(SOP_MODULE_HANDLE, 0), "");
  ASSERT_EQ(Meter::write_u32(SOP_FACTORY_ACCESS_MINUTES_HANDLE, 5), 1);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 1);
  // Five minutes are 300 seconds, and the clock is set to 301 after the write, one second past the
  // end of the window.
  HOST_set_fixed_time(meter.now() + 5 * 60 + 1);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
  // Other settings leave the window as it is.
  ASSERT_EQ(Meter::write_u32(SOP_LOCKOUT_DURATION_HANDLE, 2), 1);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
}

TEST_F(SecurityModules, FactoryInitsKeepWhatAPartialOneKeeps) {
  make_user(5, READ);
  ASSERT_EQ(state(user_module(5), 1), "");
  ASSERT_EQ(state(SOP_MODULE_HANDLE, 0), "");
  ASSERT_EQ(Meter::write_u32(SOP_LOCKOUT_DURATION_HANDLE, 7), 1);
  // An argument of 2 is the partial init: user 5, at index 4, stays online with his rights and the
  // duration stays 7. Security Options comes back online although it was taken offline above. An
  // argument of 1 removes the user and restores 1440.
  SEC_Factory_Init(2);
  SOP_Factory_Init(2);
  EXPECT_TRUE(SEC_is_online(4));
  EXPECT_EQ(SOP_get_compact_user_security_level(5), READ);
  EXPECT_EQ(read_u32(SOP_LOCKOUT_DURATION_HANDLE), 7u);
  EXPECT_EQ(SOP_State, 1);
  SEC_Factory_Init(1);
  SOP_Factory_Init(1);
  EXPECT_FALSE(SEC_is_present(4));
  EXPECT_EQ(SOP_get_compact_user_security_level(5), 0);
  EXPECT_EQ(read_u32(SOP_LOCKOUT_DURATION_HANDLE), 1440u);
}

TEST_F(SecurityModules, SecurityStateBits) {
  SOP_set_all_security_state_flags(0);
  ASSERT_EQ(REVLKJQ_SetUser0Password(1), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State), SOP_STATE_PASSWORD_SECURITY);
  sectest::advanced_security(true);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State), SOP_STATE_PASSWORD_SECURITY | SOP_STATE_ADVANCED_SECURITY);
  // The flags are cleared by hand so that the update has to rebuild both bits from the security
  // settings themselves.
  SOP_set_all_security_state_flags(0);
  SOP_update_all_security_state_flags();
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State), SOP_STATE_PASSWORD_SECURITY | SOP_STATE_ADVANCED_SECURITY);
  REVLK_Set_Password_Security_Disabled();
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State), SOP_STATE_ADVANCED_SECURITY);
  // Dropping password security clears only its own bit; security still counts as enabled because
  // advanced security is on.
  EXPECT_EQ(REVLK_Get_Security_Enabled(), 1);
  EXPECT_EQ(REVLK_TimesyncAuthorizationRequired(), 1);
  sectest::set_option(SOP_Allow_Broadcast_Timesyncs, 1);
  EXPECT_EQ(REVLK_TimesyncAuthorizationRequired(), 0);
  sectest::set_option(SOP_Allow_Broadcast_Timesyncs, 0);
}

}  // namespace
