// The login-attempt log on a fixed clock: counting, lockout and its end,
// the silence rule, the factory window, what is not tracked, and the
// events.
#include "framework/authlog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/security.h"

namespace {

using sectest::kNow;

constexpr uint16_t ETH = AUTHLOG_IFACE_ETHERNET;
constexpr uint16_t VYN = AUTHLOG_PROTOCOL_VYN;
constexpr uint32_t kMeterPassword = 86420;

using Value = std::array<uint8_t, AUTHLOG_VALUE_SIZE>;
// Only the last of the six listed bytes varies, so two values are equal exactly when their n is
// equal: value(5) is always the same password and value(6) a different one.
Value value(uint8_t n) { return {0, 0, 0, 0, 0, n}; }

struct Attempt {
  int answer;
  uint32_t locked_out;
};

Attempt attempt(uint16_t interface, uint16_t protocol, uint16_t user, int success, const Value& v) {
  // Both fields start at numbers the tests do not expect, so a call that leaves locked_out
  // unwritten shows up as 7 instead of passing for 0 or 1.
  Attempt a{-1, 7};
  a.answer = AUTHLOG_registerAuthEvent(interface, protocol, user, success, v.data(), &a.locked_out);
  return a;
}

struct Logged {
  uint8_t priority;
  uint16_t cause;
  std::string protocol;
  uint16_t effect;
  std::string text;
  bool operator==(const Logged&) const = default;
};

// Turns the event log into plain records with the texts resolved, so that one comparison of
// vectors checks the number of events and their order as well as their contents.
std::vector<Logged> logged() {
  std::vector<Logged> out;
  for (const EventRecord& r : comtest::logged_events())
    out.push_back({r.priority, r.cause_handle, comtest::event_text(r.cause_value), r.effect_handle,
                   comtest::event_text(r.effect_value)});
  return out;
}

class LoginLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Password security on, so that user 0 can be locked out; then a fresh
    // event log and login log.
    ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
    // The two tests on the end of a lockout count on this single minute.
    sectest::set_option(SOP_Lockout_Duration_Minutes, 1);
    comtest::reset_event_log();
    AUTHLOG_powerupInit();
  }
  // The offset is from kNow and not from the previous call, so at(99) after at(100) moves the
  // clock back by one second.
  static void at(uint32_t seconds_after) { HOST_set_fixed_time(kNow + seconds_after); }
  // `n` wrong VYN passwords of user 0, each different; the last attempt.
  static Attempt fail_vyn(int n, uint8_t first = 1) {
    // Stays zeroed when n is 0, which then reads as no lockout.
    Attempt last{};
    // The values run from first to first + n - 1. A caller that fails again passes a new first,
    // because a repeated value would not count: fail_vyn(2, 10) after fail_vyn(2) uses 10 and 11
    // after 1 and 2.
    for (int i = 0; i < n; ++i) last = attempt(ETH, VYN, 0, 0, value(static_cast<uint8_t>(first + i)));
    return last;
  }
  sectest::SecurityState security;
};

// No lock limit is set here, so the lockout on the eighth attempt checks the limit in force after
// the set-up. The answer is 0 for a wrong password with or without a lockout; locked_out tells the
// two apart.
TEST_F(LoginLog, EightDifferentWrongVynPasswordsLockOutOnTheEighth) {
  for (int i = 1; i <= 7; ++i) {
    const Attempt a = attempt(ETH, VYN, 0, 0, value(static_cast<uint8_t>(i)));
    EXPECT_EQ(a.answer, 0) << i;
    EXPECT_EQ(a.locked_out, 0u) << i;
  }
  const Attempt eighth = attempt(ETH, VYN, 0, 0, value(8));
  EXPECT_EQ(eighth.answer, 0);
  EXPECT_EQ(eighth.locked_out, 1u);
  // Locked out: even the right password is refused, and leaves no event.
  const Attempt right = attempt(ETH, VYN, 0, 1, value(99));
  EXPECT_EQ(right.answer, 0);
  EXPECT_EQ(right.locked_out, 1u);
  EXPECT_EQ(AUTHLOG_isLockedOut(ETH, VYN, 0), 1);
  // Another interface or protocol is not locked.
  EXPECT_EQ(attempt(AUTHLOG_IFACE_COM1, VYN, 0, 1, value(99)).answer, 1);

  const Logged fail{128, 0x0C04, "VYN", 0x0C01, "Auth FAIL"};
  // Seven plain failures, then the eighth attempt leaves a single event of priority 255 in place
  // of the plain one, not in addition to it.
  std::vector<Logged> expected(7, fail);
  expected.push_back({255, 0x0C04, "VYN", 0x0C01, "Auth FAIL, locked out."});
  EXPECT_EQ(logged(), expected);  // the COM1 success has priority 0, below the cutoff
}

TEST_F(LoginLog, ARepeatCountsOnceUntilTheSilencePasses) {
  // With a limit of 2, the first attempt brings the count to 1 and the next one that counts shows
  // at once as a lockout.
  sectest::set_option(SOP_VYN_Lock_Attempts, 2);
  EXPECT_EQ(attempt(ETH, VYN, 0, 0, value(5)).locked_out, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(ETH, VYN, 0, 0, value(5)).locked_out, 0u) << i;
  EXPECT_EQ(logged().size(), 1u);  // one failure event for the repeats
  at(30 * 60);                     // the silence of 30 minutes has not passed yet
  EXPECT_EQ(attempt(ETH, VYN, 0, 0, value(5)).locked_out, 0u);
  // The ignored repeat at 1800 seconds must not restart the silence, or this attempt one second
  // later would be ignored too and the count would stay at 1.
  at(30 * 60 + 1);
  EXPECT_EQ(attempt(ETH, VYN, 0, 0, value(5)).locked_out, 1u);
}

// The same value three times reaches the limit of 3 here, whereas over VYN it would count once.
TEST_F(LoginLog, TelnetAndFrontPanelCountEveryAttempt) {
  sectest::set_option(SOP_Telnet_Lock_Attempts, 3);
  sectest::set_option(SOP_Frontpanel_Lock_Attempts, 3);
  for (auto [interface, protocol] :
       {std::pair{ETH, AUTHLOG_PROTOCOL_TELNET}, std::pair{AUTHLOG_IFACE_FRONT_PANEL, AUTHLOG_PROTOCOL_FRONT_PANEL}}) {
    EXPECT_EQ(attempt(interface, protocol, 0, 0, value(1)).locked_out, 0u);
    EXPECT_EQ(attempt(interface, protocol, 0, 0, value(1)).locked_out, 0u);
    EXPECT_EQ(attempt(interface, protocol, 0, 0, value(1)).locked_out, 1u) << protocol;
  }
  // The front panel presents no value.
  AUTHLOG_resetSessionData();
  // Each call overwrites out, so the check sees the state after the third attempt.
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i)
    AUTHLOG_registerAuthEvent(AUTHLOG_IFACE_FRONT_PANEL, AUTHLOG_PROTOCOL_FRONT_PANEL, 0, 0, nullptr, &out);
  EXPECT_EQ(out, 1u);
  const std::vector<Logged> events = logged();
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // logged.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Logged{255, 0x0C01, "Front Panel", 0x0C01, "Auth FAIL, locked out."}));
}

// With a limit of 3, two failures, a success and two more failures give a count of 2 and no
// lockout; without the reset the first failure after the success would have been the third. The
// next failure locks out, and from then on a right password is refused and cannot clear the state.
TEST_F(LoginLog, ASuccessResetsTheCountButNotALockout) {
  sectest::set_option(SOP_VYN_Lock_Attempts, 3);
  fail_vyn(2);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 1);
  EXPECT_EQ(fail_vyn(2, 10).locked_out, 0u);
  EXPECT_EQ(fail_vyn(1, 20).locked_out, 1u);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 0);
}

// The new limit acts on a lockout that already exists, with no restart needed. The twenty values
// 30 to 49 are all different, so it is the zero limit and not the repeat rule that keeps them from
// locking out. Back at 8, the right password is accepted, so the old lockout does not return.
TEST_F(LoginLog, LimitZeroUnlocksAndStopsCounting) {
  EXPECT_EQ(fail_vyn(8).locked_out, 1u);
  sectest::set_option(SOP_VYN_Lock_Attempts, 0);
  EXPECT_EQ(AUTHLOG_isLockedOut(ETH, VYN, 0), 0);
  EXPECT_EQ(fail_vyn(20, 30).locked_out, 0u);
  sectest::set_option(SOP_VYN_Lock_Attempts, 8);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 1);
}

// Twenty different failures are well past the limit that stops user 4 after eight, so the
// exemption belongs to user 0 alone.
TEST_F(LoginLog, User0WithoutSecurityIsNeverLockedOut) {
  REVLK_Set_Password_Security_Disabled();
  EXPECT_EQ(fail_vyn(20).locked_out, 0u);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 1);
  // A security user still is.
  EXPECT_EQ(attempt(ETH, VYN, 4, 0, value(1)).locked_out, 0u);
  for (uint8_t i = 2; i <= 8; ++i) attempt(ETH, VYN, 4, 0, value(i));
  EXPECT_EQ(AUTHLOG_isLockedOut(ETH, VYN, 4), 1);
  EXPECT_EQ(logged().back().effect, 0x2403);  // the Security User module of user 4
}

TEST_F(LoginLog, ALockoutEndsAfterItsLastSecond) {
  at(100);
  EXPECT_EQ(fail_vyn(8).locked_out, 1u);  // one minute from counter 100
  // A lockout that begins at 100 and lasts 60 seconds still holds at 160 and is over at 161.
  at(160);
  EXPECT_EQ(AUTHLOG_isLockedOut(ETH, VYN, 0), 1);
  at(161);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 1);
  EXPECT_EQ(fail_vyn(7, 40).locked_out, 0u);  // the count started again
}

// A clock earlier than the start of the lockout ends it, so a user is not kept out until the time
// catches up again.
TEST_F(LoginLog, ALockoutEndsWhenTheClockIsSetBack) {
  at(100);
  EXPECT_EQ(fail_vyn(8).locked_out, 1u);
  at(99);
  EXPECT_EQ(attempt(ETH, VYN, 0, 1, value(99)).answer, 1);
  // Set back before the power-up itself.
  at(0);
  AUTHLOG_powerupInit();
  EXPECT_EQ(fail_vyn(8).locked_out, 1u);
  // An hour before the power-up, a time measured from the power-up would be negative, and the
  // lockout must still end.
  HOST_set_fixed_time(kNow - 3600);
  EXPECT_EQ(AUTHLOG_isLockedOut(ETH, VYN, 0), 0);
}

TEST_F(LoginLog, TheFactoryUserOnlyWhileTheWindowIsOpen) {
  const uint16_t FACTORY = REVLK_USER_FACTORY;
  // Gives accepted logins a priority high enough to be logged; the event expected below carries
  // this 20.
  sectest::set_option(SOP_Valid_Auth_Priority, 20);
  sectest::set_option(SOP_Factory_Access_Minutes, 0);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
  Attempt a = attempt(ETH, VYN, FACTORY, 1, value(1));
  EXPECT_EQ(a.answer, 0);
  EXPECT_EQ(a.locked_out, 0u);
  // Ten wrong attempts would pass the usual limit of eight. None may count, since the same user is
  // accepted once the window opens.
  for (int i = 0; i < 10; ++i) attempt(ETH, VYN, FACTORY, 0, value(static_cast<uint8_t>(i)));
  EXPECT_TRUE(logged().empty());  // refused, neither counted nor logged

  sectest::set_option(SOP_Factory_Access_Minutes, 2);
  at(10);
  // Opens the window at the current time, 10. Two minutes keep it open up to and including 130,
  // and it is closed at 131.
  AUTHLOG_updateFactoryAccessTime();
  EXPECT_EQ(attempt(ETH, VYN, FACTORY, 1, value(1)).answer, 1);
  EXPECT_EQ(logged(), (std::vector<Logged>{{20, 0x0C04, "VYN", 3, "Auth OK"}}));
  at(10 + 120);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 1);
  at(10 + 121);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
  // The factory setting keeps a window opened at 0 (the start-up state)
  // closed today.
  sectest::set_option(SOP_Factory_Access_Minutes, SOP_FACTORY_ACCESS_MINUTES_FULL);
  HOST_set_fixed_time(0);
  AUTHLOG_updateFactoryAccessTime();
  HOST_set_fixed_time(kNow);
  EXPECT_EQ(AUTHLOG_isFactoryAccessAllowed(), 0);
}

// For these combinations a success is still answered with 1 and a failure never leads to a
// lockout, even after ten different values.
TEST_F(LoginLog, WhatIsNotTrackedKeepsTheVerdict) {
  struct Case {
    uint16_t interface;
    uint16_t protocol;
    uint16_t user;
  };
  // clang-format off
  const Case cases[] = {
      {AUTHLOG_IFACE_FRONT_PANEL, VYN, 0},       // no such table
      {AUTHLOG_IFACE_COM2, AUTHLOG_PROTOCOL_HTTP, 0},
      {ETH, AUTHLOG_PROTOCOL_FACTORY, 0},
      {ETH, VYN, 17},
      {AUTHLOG_NO_INTERFACE, VYN, 0},
      {ETH, 9, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(attempt(c.interface, c.protocol, c.user, 0, value(i)).locked_out, 0u);
    EXPECT_EQ(attempt(c.interface, c.protocol, c.user, 1, value(1)).answer, 1) << c.interface << " " << c.protocol;
  }
  EXPECT_TRUE(logged().empty());
  // Number 5 answers Ethernet, while the number after it and a negative one answer no interface.
  EXPECT_EQ(AUTHLOG_getAuthlogIfaceFromCmmId(5), ETH);
  EXPECT_EQ(AUTHLOG_getAuthlogIfaceFromCmmId(6), AUTHLOG_NO_INTERFACE);
  EXPECT_EQ(AUTHLOG_getAuthlogIfaceFromCmmId(-1), AUTHLOG_NO_INTERFACE);
}

TEST_F(LoginLog, EventsNameTheInterfaceProtocolAndUser) {
  struct Case {
    uint16_t interface;
    uint16_t protocol;
    uint16_t user;
    Logged event;
  };
  // The cause handle does not follow the port number: COM4 has 0x0C05, after the 0x0C04 of
  // Ethernet, and 0x0C01 is the front panel. The effect handle of a security user is 0x2400 plus
  // the user number less one, so user 16 gives 0x240F; user 0 has 0x0C01.
  const Case cases[] = {
      {AUTHLOG_IFACE_COM1, AUTHLOG_PROTOCOL_FACTORY, 1, {128, 0x0C00, "Factory", 0x2400, "Auth FAIL"}},
      {AUTHLOG_IFACE_COM2, VYN, 16, {128, 0x0C02, "VYN", 0x240F, "Auth FAIL"}},
      {AUTHLOG_IFACE_COM3, AUTHLOG_PROTOCOL_FACTORY_L2, 0, {128, 0x0C03, "Factory L2", 0x0C01, "Auth FAIL"}},
      {AUTHLOG_IFACE_COM4, VYN, 0, {128, 0x0C05, "VYN", 0x0C01, "Auth FAIL"}},
      {ETH, AUTHLOG_PROTOCOL_HTTP, 2, {128, 0x0C04, "HTTP", 0x2401, "Auth FAIL"}},
      {ETH, AUTHLOG_PROTOCOL_FTP, 2, {128, 0x0C04, "FTP", 0x2401, "Auth FAIL"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that exactly one event is expected. The login log is left alone, as
    // each case fails only once for its own interface, protocol and user.
    comtest::reset_event_log();
    attempt(c.interface, c.protocol, c.user, 0, value(1));
    EXPECT_EQ(logged(), std::vector<Logged>{c.event}) << c.interface << " " << c.protocol;
  }
}

}  // namespace
