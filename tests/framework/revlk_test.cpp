// The access gate by security mode, requester, login and method; the lock
// lists; the passwords and their events; the task records; password fields
// and user names.
#include "framework/revlk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "framework/dia_shared.h"
#include "framework/str_texts.h"
#include "support/lock_lists.h"
#include "support/security.h"
#include "support/security_objects.h"

namespace {

using sectest::GateObjects;
using sectest::numeric_field;

constexpr uint16_t CLIENT = comtest::CLIENT;
constexpr uint16_t PANEL = REQUESTER_FRONT_PANEL;
constexpr uint16_t INTERNAL = REQUESTER_INTERNAL;
constexpr uint16_t ALERT = REVLK_REQUESTER_ALERT_MANAGER;
constexpr uint16_t kOtherManager = 0x009F;  // the Clock's

// Passwords the tests set.
constexpr uint32_t kMeterPassword = 31415926;
constexpr uint32_t kReaderPassword = 2718;

// Short names for the refusal texts, so that each row of the case tables below fits on one line.
constexpr const char* IP = Str_InvalidPassword;
constexpr const char* ISL = REVLK_Str_InvalidSecurityLevel;
constexpr const char* HW = Str_HardwareLockout;
constexpr const char* FP = REVLK_Str_FrontPanelLocked;
constexpr const char* PERSISTENT = REVLK_Str_PersistentModule;
constexpr const char* TEST_MODE = REVLK_Str_NotInTestMode;

// The gate's answer: approved, refused with an exception, or refused with
// the argument left as it was.
struct Outcome {
  int result = 0;
  uint16_t code = 0;
  // Copied into a string because the Call that produced the exception ends when ask returns.
  std::string text;
  // Tells a silent refusal from one with an exception, since result is 0 for both.
  bool argument_kept = false;
};

// Placed in the argument slot before the gate runs. Finding the same type and value there
// afterwards shows that the gate wrote nothing over it.
constexpr uint16_t kArgument = 0x4242;

// Calls the gate directly, without dispatching the method to its object, so a case tests the
// decision alone. The slot c.a goes in as the method's argument and comes back holding the
// exception if the gate raises one. Most callers leave the argument at kArgument; the delete cases
// pass a module handle instead.
Outcome ask(uint16_t handle, uint16_t method, uint16_t requester, uint16_t argument = kArgument) {
  comtest::Call c;
  c.u16(argument);
  Outcome o;
  o.result = REVLK_Map2_Approve_Revenue(handle, method, &c.a, requester);
  const ExtException e = c.exception();
  o.code = e.code;
  // A std::string can't be built from a null pointer, so an exception without text becomes an
  // empty string.
  o.text = e.text != nullptr ? e.text : "";
  // The type is tested first, so the value is read as a UINT16 only while the slot still holds
  // one.
  o.argument_kept = c.a.type == ADT_UINT16_PTR && AnyData_CastTo_UINT16(&c.a) == argument;
  return o;
}

// An expectation: 0 approve, -1 refused without exception, else the code
// and text of the refusal.
void expect(const Outcome& o, int code, const char* text, const std::string& where) {
  // Approval must be exactly 1. The text goes into the failure message, so an unexpected refusal
  // shows its reason.
  if (code == 0) {
    EXPECT_EQ(o.result, 1) << where << ": " << o.text;
  } else if (code < 0) {
    // A silent refusal has no code or text to compare, and callers pass a null text. What counts
    // is that the argument slot is untouched.
    EXPECT_EQ(o.result, 0) << where;
    EXPECT_TRUE(o.argument_kept) << where << ": " << o.text;
  } else {
    // Here text is compared with a std::string, so a case with a positive code must supply a text
    // that isn't null.
    EXPECT_EQ(o.result, 0) << where;
    EXPECT_EQ(o.code, code) << where;
    EXPECT_EQ(o.text, text) << where;
  }
}

// Fixture for the gate tests. A test picks a security mode, then a login, then an object handle,
// and passes these to ask. The member security is declared before objects, so it is constructed
// first and destroyed last.
class Gate : public ::testing::Test {
 protected:
  enum class Mode { None, Password, Advanced, Both };
  enum class Login { None, User0, User0Stale, LockedOut, Reader, Factory, Modbus, Unknown, Panel, FactoryProtocol };
  enum class Obj { Ordinary, Security, PeakDemand, TestMode, Module, SecurityModule, Manager, SecurityManager, Slave };

  // make_user counts from 0 while password fields count Security Users from 1, so index 0 here is
  // the user that the Reader login names as user 1. That user holds the read and time sync rights
  // but no configuration right, which is why its writes are refused with ISL.
  void SetUp() override { sectest::make_user(0, REVLK_ACCESS_READ | REVLK_ACCESS_TIME_SYNC, kReaderPassword); }

  // Brings the fixture to the given mode whatever the previous case left. Password security goes
  // off first and comes on again through a successful change of user 0's password, as there is no
  // separate enable call here. The ASSERT leaves this method only, so a caller would still go on
  // with its case.
  void set_mode(Mode m) {
    REVLK_Set_Password_Security_Disabled();
    sectest::advanced_security(m == Mode::Advanced || m == Mode::Both);
    if (m == Mode::Password || m == Mode::Both) {
      ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
    }
  }

  // Gives the current task one kind of login. Call it after set_mode, because several logins read
  // user 0's password at this moment, and a later change would make them stale. The old record is
  // cleared first, so nothing carries over from the previous case.
  static void login(Login l) {
    REVLK_ClearTaskPassword();
    switch (l) {
      case Login::None: break;
      case Login::User0: sectest::vyn_login(numeric_field(0, REVLKJQ_GetUser0Password())); break;
      // One more than the stored number, so the field is well formed and names user 0 but doesn't
      // match.
      case Login::User0Stale: sectest::vyn_login(numeric_field(0, REVLKJQ_GetUser0Password() + 1)); break;
      // A refused login is told apart from a missing one by the code: the LockedOut row expects
      // 10, where the row without a login expects 11, both with the same text.
      case Login::LockedOut: sectest::vyn_refused_login(1); break;
      case Login::Reader: sectest::vyn_login(numeric_field(1, kReaderPassword)); break;
      case Login::Factory: sectest::vyn_login(numeric_field(REVLK_USER_FACTORY, REVLK_GetBackdoorPassword())); break;
      // Sets a protocol and no password, so the gate has to decide by the protocol alone.
      case Login::Modbus: REVLK_SetTaskProtocol(REVLK_PROTOCOL_MODBUS_RTU); break;
      case Login::Unknown: REVLK_SetTaskProtocol(4); break;  // DNP
      // The panel gives a bare number instead of a password field, and the record then counts as
      // user 0. With advanced security this login may write, while the same password sent by a
      // client as user 0 is refused with ISL.
      case Login::Panel: REVLK_SetTaskPassword(REVLKJQ_GetUser0Password()); break;
      case Login::FactoryProtocol: REVLK_SetTaskProtocol(REVLK_PROTOCOL_FACTORY); break;
    }
  }

  // Turns the kind of object into a handle. Ordinary, Module and Slave come from the test objects;
  // the others are fixed handles. Module and SecurityModule give the handle of a module itself,
  // where Ordinary gives one of its setup registers.
  uint16_t handle(Obj o) const {
    switch (o) {
      case Obj::Ordinary: return objects.setup(sectest::kOrdinary);
      case Obj::Security: return SOP_ENABLE_ADVANCED_HANDLE;
      case Obj::PeakDemand: return REVLK_PEAK_DEMAND_RESET_HANDLE;
      case Obj::TestMode: return REVLK_TEST_MODE_HANDLE;
      case Obj::Module: return objects.module(sectest::kOrdinary);
      case Obj::SecurityModule: return SOP_MODULE_HANDLE;
      case Obj::Manager: return kOtherManager;
      case Obj::SecurityManager: return SEC_MANAGER_HANDLE;
      case Obj::Slave: return objects.modbus_slave_setup();
    }
    // The switch covers all the values of Obj, so this return just gives the function a value on
    // every path.
    return 0;
  }

  sectest::SecurityState security;
  GateObjects objects;
};

// Runs one table through the gate, each row being independent of the one before. For example, the
// row with Password, CLIENT, User0Stale and method 22 stores the meter password, logs in with that
// number plus one, and expects code 11 with the IP text. With User0 in place of User0Stale the
// same row expects approval.
TEST_F(Gate, AnswersByModeRequesterLoginMethodAndObject) {
  using M = Mode;
  using L = Login;
  using O = Obj;
  struct Case {
    Mode mode;
    uint16_t requester;
    Login login;
    uint16_t method;
    Obj obj;
    // Takes the values that expect understands: 0 for approval, -1 for a silent refusal, otherwise
    // the exception code.
    int code;
    const char* text;
  };
  const Case cases[] = {
      // No security: everything passes.
      {M::None, CLIENT, L::None, 22, O::Ordinary, 0, nullptr},
      {M::None, CLIENT, L::None, 1020, O::Module, 0, nullptr},
      {M::None, CLIENT, L::Modbus, 21, O::Security, 0, nullptr},
      // Password security: reads and read-level methods pass; every
      // configuration method needs the login.
      {M::Password, CLIENT, L::None, 21, O::Security, 0, nullptr},
      {M::Password, CLIENT, L::None, 1, O::Module, 0, nullptr},
      {M::Password, CLIENT, L::None, 22, O::Ordinary, 11, IP},
      {M::Password, CLIENT, L::None, 22, O::PeakDemand, 11, IP},
      {M::Password, CLIENT, L::None, 128, O::Module, 11, IP},
      {M::Password, CLIENT, L::None, 1020, O::Module, 11, IP},
      {M::Password, CLIENT, L::None, 1031, O::Module, 11, IP},
      {M::Password, CLIENT, L::None, 1041, O::Module, 11, IP},
      {M::Password, CLIENT, L::None, 1500, O::Manager, 11, IP},
      {M::Password, CLIENT, L::User0, 22, O::Ordinary, 0, nullptr},
      {M::Password, CLIENT, L::User0, 22, O::Security, 0, nullptr},
      {M::Password, CLIENT, L::User0, 1020, O::Module, 0, nullptr},
      {M::Password, CLIENT, L::User0Stale, 22, O::Ordinary, 11, IP},
      {M::Password, CLIENT, L::LockedOut, 22, O::Ordinary, 10, IP},
      {M::Password, CLIENT, L::Reader, 21, O::Ordinary, 0, nullptr},
      {M::Password, CLIENT, L::Reader, 22, O::Ordinary, 11, ISL},  // no rights without advanced security
      {M::Password, CLIENT, L::Factory, 22, O::Ordinary, 0, nullptr},
      {M::Password, CLIENT, L::Factory, 1501, O::SecurityManager, 0, nullptr},
      {M::Password, CLIENT, L::Modbus, 22, O::Ordinary, 11, IP},
      {M::Password, CLIENT, L::Unknown, 1020, O::Module, 11, IP},
      {M::Password, PANEL, L::None, 1020, O::Module, 0, nullptr},  // the front panel keeps its rule
      {M::Password, PANEL, L::None, 22, O::Ordinary, 11, IP},
      {M::Password, PANEL, L::Panel, 22, O::Ordinary, 0, nullptr},
      {M::Password, INTERNAL, L::None, 22, O::Ordinary, 0, nullptr},
      {M::Password, ALERT, L::None, 22, O::Ordinary, 0, nullptr},
      // Advanced security: every method that needs a right needs a login
      // whose user holds it.
      {M::Advanced, CLIENT, L::None, 21, O::Ordinary, 11, IP},
      {M::Advanced, CLIENT, L::None, 30003, O::Module, 0, nullptr},
      {M::Advanced, CLIENT, L::User0, 21, O::Ordinary, 11, ISL},
      {M::Advanced, CLIENT, L::User0, 22, O::Ordinary, 11, ISL},
      {M::Advanced, PANEL, L::Panel, 22, O::Ordinary, 0, nullptr},
      {M::Advanced, PANEL, L::Panel, 22, O::Security, 0, nullptr},
      {M::Advanced, CLIENT, L::Reader, 21, O::Ordinary, 0, nullptr},
      {M::Advanced, CLIENT, L::Reader, 21, O::Security, 11, ISL},
      {M::Advanced, CLIENT, L::Reader, 22, O::Ordinary, 11, ISL},
      {M::Advanced, CLIENT, L::Reader, 22, O::PeakDemand, 11, ISL},
      {M::Advanced, CLIENT, L::Reader, 22, O::TestMode, 11, ISL},
      {M::Advanced, CLIENT, L::Reader, 1500, O::Manager, 11, ISL},
      {M::Advanced, CLIENT, L::Factory, 22, O::Security, 0, nullptr},
      {M::Advanced, CLIENT, L::Factory, 1500, O::SecurityManager, 0, nullptr},
      {M::Advanced, CLIENT, L::Modbus, 21, O::Ordinary, -1, nullptr},  // the Modbus map rule: no exception
      {M::Advanced, CLIENT, L::Modbus, 30003, O::Slave, 0, nullptr},
      // What the map allows a Modbus client (it has no login): reads, as
      // password security allows them, and no configuration change.
      {M::Advanced, CLIENT, L::Modbus, 21, O::Slave, 0, nullptr},
      {M::Advanced, CLIENT, L::Modbus, 22, O::Slave, 11, IP},
      {M::Both, CLIENT, L::Modbus, 21, O::Slave, 0, nullptr},
      {M::Both, CLIENT, L::Modbus, 22, O::Slave, 11, IP},
      {M::Advanced, CLIENT, L::Unknown, 21, O::Ordinary, 11, IP},  // checked like VYN
      {M::Advanced, CLIENT, L::Unknown, 30003, O::Module, 0, nullptr},
      {M::Advanced, INTERNAL, L::Modbus, 21, O::Ordinary, 0, nullptr},
      // A factory protocol's own requests are checked too.
      {M::None, INTERNAL, L::FactoryProtocol, 22, O::Ordinary, 0, nullptr},
      {M::Password, INTERNAL, L::FactoryProtocol, 22, O::Ordinary, 11, IP},
      {M::Advanced, INTERNAL, L::FactoryProtocol, 21, O::Ordinary, 11, IP},
      {M::Advanced, INTERNAL, L::FactoryProtocol, 30002, O::Module, 0, nullptr},
      // Both.
      {M::Both, CLIENT, L::User0, 22, O::Ordinary, 11, ISL},
      {M::Both, CLIENT, L::Reader, 21, O::Ordinary, 0, nullptr},
  };
  // The order matters: set_mode may change user 0's password, and login then reads it.
  for (const Case& c : cases) {
    set_mode(c.mode);
    login(c.login);
    const uint16_t h = handle(c.obj);
    // Modes and logins are printed as their positions in the enums, counted from 0. For instance,
    // mode 2 with login 4 means Advanced and Reader.
    const std::string where = "mode " + std::to_string(static_cast<int>(c.mode)) + " requester " +
                              std::to_string(c.requester) + " login " + std::to_string(static_cast<int>(c.login)) +
                              " method " + std::to_string(c.method) + " object " + std::to_string(h);
    expect(ask(h, c.method, c.requester), c.code, c.text, where);
  }
}

// Under advanced security a Modbus client is judged by the map rule, and this test moves the
// option that widens it. The option changes without a new login or mode, so the gate must pick up
// its value at each call.
TEST_F(Gate, ModbusMapAccessOpensEveryObjectToModbusClients) {
  set_mode(Mode::Advanced);
  login(Login::Modbus);
  expect(ask(handle(Obj::Module), 30003, CLIENT), -1, nullptr, "map closed");
  sectest::set_option(SOP_Modbus_Map_Access, 1);
  expect(ask(handle(Obj::Module), 30003, CLIENT), 0, nullptr, "map open");
  // Asks the map rule by itself, without the rest of the gate. Unlike the gate it takes just a
  // handle, so requester and login play no part in its arguments.
  EXPECT_EQ(REVLK_Map2_Approve_Modbus(handle(Obj::Ordinary)), 1);
  sectest::set_option(SOP_Modbus_Map_Access, 0);
  EXPECT_EQ(REVLK_Map2_Approve_Modbus(handle(Obj::Ordinary)), 0);
  // With the option off again, the handle decides: the slave's setup register passes, while an
  // ordinary module's register and its module handle don't.
  EXPECT_EQ(REVLK_Map2_Approve_Modbus(handle(Obj::Slave)), 1);  // a register of a Modbus Slave module
  EXPECT_EQ(REVLK_Map2_Approve_Modbus(handle(Obj::Module)), 0);
}

// Covers the lock lists without setting a mode or a login. Clients without a login get their
// writes approved in many rows, so the refusals here come from the locks and not from the password
// check. They all carry code 10 and differ by text.
TEST_F(Gate, LockListsByEnableTestModeListMethodAndRequester) {
  using S = GateObjects::Switch;
  using sectest::kFrontPanelLocked;
  using sectest::kFullyLocked;
  using sectest::kOrdinary;
  using sectest::kPersistent;
  using sectest::kWritableLocked;
  // Chooses between a setup register of the module and the module's own handle. The difference
  // matters for method 1031, which is refused on a fully locked module but passes on that module's
  // register.
  enum class Target { Register, Module };
  struct Case {
    uint16_t enable;
    // The state of the test mode switch. Absent and TestMode both allow a method 1041 call while
    // Locked refuses it, whether or not the lock is enabled.
    S test_switch;
    uint16_t method;
    Target target;
    sectest::LockedModule module;
    uint16_t requester;
    int code;
    const char* text;
  };
  constexpr auto R = Target::Register;
  constexpr auto Mo = Target::Module;
  const Case cases[] = {
      // The lock disabled: only persistent modules and test mode count.
      {0, S::Absent, 22, R, kFrontPanelLocked, CLIENT, 0, nullptr},
      {0, S::Locked, 22, R, kFullyLocked, CLIENT, 0, nullptr},
      {0, S::Locked, 1031, Mo, kFullyLocked, CLIENT, 0, nullptr},
      {0, S::Absent, 1501, Mo, kPersistent, CLIENT, 10, PERSISTENT},
      {0, S::Absent, 1041, Mo, kOrdinary, CLIENT, 0, nullptr},  // an absent switch counts as test mode
      {0, S::Locked, 1041, Mo, kOrdinary, CLIENT, 10, TEST_MODE},
      {0, S::TestMode, 1041, Mo, kOrdinary, CLIENT, 0, nullptr},
      // Enabled, in test mode (no switch): front-panel modules and deletes.
      {1, S::Absent, 22, R, kFrontPanelLocked, CLIENT, 10, FP},
      {1, S::Absent, 22, R, kFrontPanelLocked, PANEL, 0, nullptr},
      {1, S::Absent, 22, R, kFullyLocked, CLIENT, 0, nullptr},
      {1, S::Absent, 128, Mo, kFullyLocked, CLIENT, 0, nullptr},
      {1, S::Absent, 1501, Mo, kFullyLocked, CLIENT, 10, HW},
      {1, S::Absent, 1501, Mo, kWritableLocked, CLIENT, 10, HW},
      {1, S::Absent, 1501, Mo, kOrdinary, CLIENT, 0, nullptr},
      // Enabled and locked.
      {1, S::Locked, 22, R, kFullyLocked, CLIENT, 10, HW},
      {1, S::Locked, 22, R, kFullyLocked, PANEL, 10, HW},
      {1, S::Locked, 22, R, kFullyLocked, INTERNAL, 0, nullptr},
      {1, S::Locked, 22, R, kWritableLocked, CLIENT, 0, nullptr},
      {1, S::Locked, 22, R, kOrdinary, CLIENT, 0, nullptr},
      {1, S::Locked, 22, R, kFrontPanelLocked, CLIENT, 10, FP},
      {1, S::Locked, 128, R, kFullyLocked, CLIENT, 10, HW},  // a register's label: its module decides
      {1, S::Locked, 128, Mo, kWritableLocked, CLIENT, 10, HW},
      {1, S::Locked, 128, Mo, kFrontPanelLocked, CLIENT, 10, HW},
      {1, S::Locked, 1031, Mo, kFullyLocked, CLIENT, 10, HW},
      {1, S::Locked, 1031, R, kFullyLocked, CLIENT, 0, nullptr},  // 1031 keys on the handle itself
      {1, S::Locked, 1041, Mo, kOrdinary, CLIENT, 10, TEST_MODE},
      // Enabled, test mode on.
      {1, S::TestMode, 22, R, kFullyLocked, CLIENT, 0, nullptr},
      {1, S::TestMode, 1031, Mo, kFullyLocked, CLIENT, 0, nullptr},
      {1, S::TestMode, 1501, Mo, kFullyLocked, CLIENT, 10, HW},
      {1, S::TestMode, 22, R, kFrontPanelLocked, CLIENT, 10, FP},
  };
  // Lock enable and switch are set afresh for each row, so rows can be added or moved without
  // affecting their neighbours.
  for (const Case& c : cases) {
    REVLK_Set_Hardware_Lock_Enable(c.enable);
    objects.test_mode_switch(c.test_switch);
    const uint16_t module = objects.module(c.module);
    // Method 1501 is a delete: it is sent to a manager and names the module to delete in its
    // argument.
    const bool deletes = c.method == 1501;
    // A delete ignores the target column. For a row with 1501 and kFullyLocked, the handle is
    // kOtherManager and the argument is the locked module's handle, so a refusal with HW shows
    // that the gate looked up the argument in the lists. Other methods are sent to the register or
    // module itself and carry kArgument.
    const uint16_t h = deletes ? kOtherManager : c.target == Target::Register ? objects.setup(c.module) : module;
    const std::string where = "enable " + std::to_string(c.enable) + " switch " +
                              std::to_string(static_cast<int>(c.test_switch)) + " method " + std::to_string(c.method) +
                              " module " + std::to_string(c.module) + " requester " + std::to_string(c.requester);
    expect(ask(h, c.method, c.requester, deletes ? module : kArgument), c.code, c.text, where);
  }
}

// Joins the two checks. The front panel may pass the front-panel lock, but it still has to satisfy
// the password check that follows from advanced security.
TEST_F(Gate, AFrontPanelLockedWriteNeedsOnlyAValidPasswordAtThePanel) {
  REVLK_Set_Hardware_Lock_Enable(1);
  set_mode(Mode::Advanced);
  const uint16_t h = objects.setup(sectest::kFrontPanelLocked);
  login(Login::None);
  // The code is 11 with the IP text and not 10 with FP, so it is the missing login that refuses
  // the write and not the lock list.
  expect(ask(h, 22, PANEL), 11, IP, "no login");
  login(Login::Panel);
  expect(ask(h, 22, PANEL), 0, nullptr, "panel login");
}

// Unlike the tests that use ask, this one runs the whole method call, to show that a refusal also
// stops the write itself.
TEST_F(Gate, ARefusedCallNeverReachesTheObject) {
  REVLK_Set_Hardware_Lock_Enable(1);
  objects.test_mode_switch(GateObjects::Switch::Locked);
  // A reference to the stored setting, so the later read sees a change if the call made one.
  AnyData& setting = objects.modules().setup(sectest::kFullyLocked, 0);
  const uint32_t before = AnyData_CastTo_UINT32(&setting);
  comtest::Call c;
  // Differs from the stored value, so a write that got through couldn't go unnoticed.
  c.u32(before + 1);
  c.run(objects.setup(sectest::kFullyLocked), 22);
  comtest::expect_exception(c, 10, HW);
  EXPECT_EQ(AnyData_CastTo_UINT32(&setting), before);
  // The count also catches a call that reached the module but left the value the same.
  EXPECT_EQ(objects.modules().setup_count(sectest::kFullyLocked), 0u);
}

// Checks the table of rights that advanced security relies on. The same method can need different
// rights: method 22 asks for full configuration on an ordinary register, but for security
// configuration, peak demand reset or test mode on the special ones.
TEST_F(Gate, RequiredBitsFollowTheObject) {
  EXPECT_EQ(REVLK_required_bits(handle(Obj::Ordinary), 21), REVLK_ACCESS_READ);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::Security), 21), REVLK_ACCESS_SECURITY_CONFIG);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::Ordinary), 22), REVLK_ACCESS_FULL_CONFIG);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::Security), 22), REVLK_ACCESS_SECURITY_CONFIG);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::PeakDemand), 22), REVLK_ACCESS_PEAK_DEMAND_RESET);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::TestMode), 22), REVLK_ACCESS_TEST_MODE);
  EXPECT_EQ(REVLK_required_bits(handle(Obj::Manager), 1500), REVLK_ACCESS_FULL_CONFIG);
  EXPECT_EQ(REVLK_required_bits(SOP_MANAGER_HANDLE, 1501), REVLK_ACCESS_SECURITY_CONFIG);
  // These three loops name the expected bits as plain numbers and use handle 1 throughout.
  // Neighbouring methods can differ, as 1032 needs 8 and 1033 needs 1. A result of 0 means that no
  // right is needed, which is why 30003 passes without a login under advanced security.
  for (uint16_t m : {36, 41, 300, 541, 1032, 1503, 1504}) EXPECT_EQ(REVLK_required_bits(1, m), 8) << m;
  for (uint16_t m : {20, 28, 45, 101, 520, 608, 1033, 1506}) EXPECT_EQ(REVLK_required_bits(1, m), 1) << m;
  for (uint16_t m : {0, 4, 23, 34, 134, 502, 609, 1008, 1507, 30003}) EXPECT_EQ(REVLK_required_bits(1, m), 0) << m;
}

// ---- passwords ------------------------------------------------------------------------------

class Passwords : public ::testing::Test {
 protected:
  // Returns the effect texts of the logged events in log order, and checks on the way that the
  // other parts of each record have their fixed values. Call reset_event_log before the steps
  // under test, or events from earlier setup would appear in the list.
  static std::vector<std::string> security_events() {
    std::vector<std::string> texts;
    for (const EventRecord& r : comtest::logged_events()) {
      EXPECT_EQ(r.priority, 30);
      EXPECT_EQ(r.cause_handle, 0x0C04);
      EXPECT_EQ(comtest::event_text(r.cause_value), "Changed Setup");
      EXPECT_EQ(r.effect_handle, 3);
      texts.push_back(comtest::event_text(r.effect_value));
    }
    return texts;
  }
  sectest::SecurityState security;
};

TEST_F(Passwords, User0PasswordRangeEventsAndState) {
  comtest::reset_event_log();
  // The limit itself is already out of range; the highest password accepted is one below it. A
  // refused value must leave both the enable flag and the stored number as they were.
  EXPECT_EQ(REVLKJQ_SetUser0Password(REVLK_PASSWORD_LIMIT), 0);
  EXPECT_EQ(REVLKJQ_SetUser0Password(0xFFFFFFFFu), 0);  // -1 never switches security off
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);
  EXPECT_EQ(REVLKJQ_GetUser0Password(), 0u);

  ASSERT_EQ(REVLKJQ_SetUser0Password(REVLK_PASSWORD_LIMIT - 1), 1);
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 1);
  EXPECT_EQ(REVLKJQ_GetUser0Password(), REVLK_PASSWORD_LIMIT - 1);
  // The enable state is also mirrored in a register and in a bit of the security state, and both
  // must follow the flag when it goes on and when it goes off.
  EXPECT_EQ(AnyData_CastTo_Boolean(&DIA_Password_EnabledReg), 1u);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State) & SOP_STATE_PASSWORD_SECURITY, 1u);
  ASSERT_EQ(REVLKJQ_SetUser0Password(REVLK_PASSWORD_LIMIT - 1), 1);  // equal: no event
  // Security is already on, so this change is logged as a changed password and not as an enabling.
  ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
  REVLK_Set_Password_Security_Disabled();
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);
  EXPECT_EQ(AnyData_CastTo_Boolean(&DIA_Password_EnabledReg), 0u);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_Security_State) & SOP_STATE_PASSWORD_SECURITY, 0u);
  // Two refusals, three accepted passwords and one disabling give three events: the first password
  // logs the enabling alone, the repeated one logs nothing, the new one logs the change, and the
  // disabling logs itself.
  EXPECT_EQ(security_events(), (std::vector<std::string>{"Password Security Enabled", "Meter Password Changed",
                                                         "Password Security Disabled"}));
}

// Checks who can be given which form of password, first with no Security User 3 and then with one.
TEST_F(Passwords, SettersByUserAndFieldForm) {
  EXPECT_EQ(REVLK_GetBackdoorPassword(), REVLK_factory_default_password(REVLK_USER_FACTORY));
  // A refused factory password leaves the default in force, as the next line confirms.
  EXPECT_EQ(REVLK_SetBackdoorPassword(REVLK_PASSWORD_LIMIT), 0);
  EXPECT_EQ(REVLK_GetBackdoorPassword(), REVLK_factory_default_password(REVLK_USER_FACTORY));

  struct Case {
    uint16_t user;
    PasswordField field;
    int result;
  };
  // The first byte marks the text form, the second is the user, and the text sits at the end of
  // the field.
  const PasswordField alphanumeric = {REVLK_PASSWORD_ALPHANUMERIC, 0, 0, 0, 'a', 'b', 'c', 'd'};
  // The number occupies the last four bytes, so the 1 in the byte before them makes this field no
  // valid number.
  const PasswordField high_bytes = {0, 0, 0, 1, 0, 0, 0, 7};
  const Case cases[] = {
      {0, numeric_field(0, 1234), 1},
      {0, alphanumeric, 0},  // user 0 has numbers only
      {0, high_bytes, 0},
      {REVLK_USER_FACTORY, numeric_field(REVLK_USER_FACTORY, 4321), 1},
      {REVLK_USER_FACTORY, alphanumeric, 0},
      {3, numeric_field(3, 99), 0},  // no Security User 3
      {17, numeric_field(17, 99), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(REVLK_SetUserPassword(c.user, c.field.data()), c.result) << c.user;
  // The two refused fields for user 0 came after the accepted 1234, so finding it here shows that
  // they didn't overwrite it.
  EXPECT_EQ(REVLKJQ_GetUser0Password(), 1234u);
  EXPECT_EQ(REVLK_GetBackdoorPassword(), 4321u);

  PasswordField stored{};
  ASSERT_EQ(REVLK_GetUserPassword(0, stored.data()), 1);
  EXPECT_EQ(stored, numeric_field(0, 1234));
  // The buffer still held user 0's field before this call, so the comparison below proves that a
  // failed read clears it.
  EXPECT_EQ(REVLK_GetUserPassword(3, stored.data()), 0);
  EXPECT_EQ(stored, PasswordField{});  // an absent user matches no field
  // Index 2 is Security User 3, by the same count from 0 as in the gate fixture. With the user
  // present, the setter that refused user 3 above accepts one, and the text form is allowed.
  sectest::make_user(2, REVLK_ACCESS_READ, 55);
  const PasswordField user3 = {REVLK_PASSWORD_ALPHANUMERIC, 3, 0, 0, 0, 'x', 'y', 'z'};
  EXPECT_EQ(REVLK_SetUserPassword(3, user3.data()), 1);
  ASSERT_EQ(REVLK_GetUserPassword(3, stored.data()), 1);
  EXPECT_EQ(stored, user3);
}

// The task's record keeps the password it was given, and the check compares it with the current
// one each time. Changing the password is therefore enough to end the login, with no need to find
// and clear the record.
TEST_F(Passwords, ALoginStopsCountingWhenItsPasswordChanges) {
  ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 0);
  sectest::vyn_login(numeric_field(0, kMeterPassword));
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 1);
  ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword + 1), 1);
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 0);
}

TEST_F(Passwords, ARequestsRecordFollowsTheTasksOwnChanges) {
  ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
  REVLK_ClearTaskPassword();
  {
    // While this object lives, the checks read a copy of the task's record taken for the request.
    // The copy must follow what the task itself changes, or a login made inside the request
    // wouldn't count until the next one.
    RevlkRequestRecord request;
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 0);
    sectest::vyn_login(numeric_field(0, kMeterPassword));  // a header login inside the request
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 1);
    {
      // Nested scopes must leave the outer copy in place. If the end of this one dropped or
      // replaced it, the check after the block would lose the login.
      RevlkRequestRecord inner;  // changes nothing
      REVLK_SetTaskProtocol(REVLK_PROTOCOL_MODBUS_TCP);
    }
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 1) << "the inner scope left the copy";
    // Clearing has to reach the copy as well as the table, or the request would go on with a login
    // that no longer exists.
    REVLK_ClearTaskPassword();
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 0);
    // Logs in again so that there is something to find after the scope ends. The check below then
    // shows that the login went into the table and not just into the copy.
    sectest::vyn_login(numeric_field(0, kMeterPassword));
  }
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 1) << "read from the table again";
  REVLK_ClearTaskPassword();
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 0);
}

// Setting a protocol or a flag creates a record for a task that has none. Such a record must not
// pass for a login, either in the password check or when the task's password and user are read.
TEST_F(Passwords, RecordsMadeWithoutALoginHoldNone) {
  ASSERT_EQ(REVLKJQ_SetUser0Password(0), 1);  // even the all-zero field of user 0 is a password now
  uint8_t field[REVLK_PASSWORD_FIELD_SIZE];
  uint8_t user = 0;
  // The unary plus turns each lambda into a plain function pointer. Without it every lambda would
  // have a type of its own, and the braced list couldn't be deduced for the loop.
  for (auto make : {+[] { REVLK_SetTaskProtocol(0); }, +[] { REVLK_SetTaskCommFlag(1); },
                    +[] { REVLK_setTaskLockoutFlag(0); }, +[] { REVLK_setTaskAuthValidFlag(1); }}) {
    // Cleared in each round, so the setter under test has to make the record itself.
    REVLK_ClearTaskPassword();
    make();
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_READ), 0);
    EXPECT_EQ(REVLK_GetTaskPassword(field), 0);
    EXPECT_EQ(REVLK_GetTaskUser(&user), 0);
  }
  // The front panel's own login counts.
  REVLK_ClearTaskPassword();
  // The same number does count when it is given as a password, so what matters is that a login
  // took place and not the value in the record.
  REVLK_SetTaskPassword(0);
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), 1);
  ASSERT_EQ(REVLK_GetTaskUser(&user), 1);
  EXPECT_EQ(user, 0);
}

// Fills the table with records for tasks 100 upward and then logs in as task 200, which must not
// be one of them. The test therefore needs REVLK_NUM_TASK_RECORDS to be at most 100.
TEST_F(Passwords, AFullRecordTableLeavesTheNextTaskWithoutLogin) {
  ASSERT_EQ(REVLKJQ_SetUser0Password(kMeterPassword), 1);
  for (int task = 100; task < 100 + static_cast<int>(REVLK_NUM_TASK_RECORDS); ++task) {
    HOST_set_task_id(task);
    REVLK_SetTaskProtocol(0);
  }
  HOST_set_task_id(200);
  sectest::vyn_login(numeric_field(0, kMeterPassword));
  // The password is right, but there was no free record to keep it in, so the task counts as not
  // logged in.
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_READ), 0);
  HOST_set_task_id(100);
  // Clearing task 100 frees its record, and the same login by task 200 then succeeds.
  REVLK_ClearTaskPassword();
  HOST_set_task_id(200);
  sectest::vyn_login(numeric_field(0, kMeterPassword));
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_READ), 1);
  REVLK_PowerUpInit();  // frees them all
  EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_READ), 0);
  // Puts back the usual test task, so that what runs next doesn't act as task 200.
  HOST_set_task_id(sectest::kTask);
}

// Saving parks the enable flag and restoring brings it back once. The flag is parked as 1,
// switched off by the value 7 and restored to 1; the second restore finds nothing.
TEST_F(Passwords, HardwareLockEnableEventsAndParking) {
  comtest::reset_event_log();
  REVLK_Set_Hardware_Lock_Enable(1);
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&DIA_Hardware_LockableReg), 1u);
  REVLK_INIT_Save_HWLockEnableFlag();
  REVLK_Set_Hardware_Lock_Enable(7);  // anything but 1 disables
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 0);
  REVLK_INIT_Restore_HWLockEnableFlag();
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&DIA_Hardware_LockableReg), 1u);
  REVLK_INIT_Restore_HWLockEnableFlag();  // nothing parked: nothing changes
  EXPECT_EQ(REVLK_Get_Hardware_Lock_Enable(), 1);
  // The list has just the two explicit changes, so restoring the flag to enabled logs no event.
  EXPECT_EQ(security_events(), (std::vector<std::string>{"Hardware Security Enabled", "Hardware Security Disabled"}));
}

// ---- password fields and user names ------------------------------------------------------

TEST(PasswordFields, BuiltFromUserAndPasswordTexts) {
  struct Case {
    const char* user;
    const char* password;
    int result;
    PasswordField field;
  };
  // Up to eight digits make a number, stored with its high byte first in the last four bytes.
  // Other text may have six characters and ends at the last byte, so "abc" fills the last three
  // and "abcdef" starts right after the user. User names are accepted in either case; the numbers
  // 0, 16 and 255 work and 17 doesn't. User 0 and the factory user take numbers alone.
  const Case cases[] = {
      {"USER3", "123", 1, {0, 3, 0, 0, 0, 0, 0, 123}},
      {"user16", "abc", 1, {0x80, 16, 0, 0, 0, 'a', 'b', 'c'}},
      {"Factory", "99999999", 1, {0, 255, 0, 0, 0x05, 0xF5, 0xE0, 0xFF}},
      {"USER255", "1", 1, {0, 255, 0, 0, 0, 0, 0, 1}},
      {"USER0", "00000042", 1, {0, 0, 0, 0, 0, 0, 0, 42}},
      {"USER2", "abcdef", 1, {0x80, 2, 'a', 'b', 'c', 'd', 'e', 'f'}},
      {"USER2", "abcdefg", 0, {}},
      {"USER2", "123456789", 0, {}},  // nine digits are no number, and too long a text
      {"USER0", "abc", 0, {}},
      {"FACTORY", "abc", 0, {}},
      {"USER17", "1", 0, {}},
      {"USER", "1", 0, {}},
      {"USERX", "1", 0, {}},
      {"ADMIN", "1", 0, {}},
      {"USER1", "", 0, {}},
  };
  for (const Case& c : cases) {
    char user[16];
    // The array holds 15 characters and the terminator; the longest names in the table have seven,
    // so none is cut.
    std::snprintf(user, sizeof user, "%s", c.user);
    PasswordField out{};
    EXPECT_EQ(REVLK_buildPasswordFieldFromStrings(user, c.password, out.data()), c.result) << c.user << c.password;
    // Refused rows leave their field column empty, and what the function wrote to out in that case
    // isn't checked.
    if (c.result == 1) {
      EXPECT_EQ(out, c.field) << c.user << " " << c.password;
    }
  }
}

// The last two bytes read high byte first: 0x12 times 256 plus 0x34 is 0x1234. A header's two-byte
// password therefore equals the full field for user 0 with the same number, and needs no separate
// comparison.
TEST(PasswordFields, TheTwoByteFormIsTheLowEndOfTheNumber) {
  const PasswordField header = {0, 0, 0, 0, 0, 0, 0x12, 0x34};
  EXPECT_EQ(REVLK_PasswordNumber(header.data()), 0x1234u);
  EXPECT_EQ(numeric_field(0, 0x1234), header);
  EXPECT_EQ(REVLK_PasswordFieldsEqual(header.data(), numeric_field(0, 0x1234).data()), 1);
  for (std::size_t i = 0; i < REVLK_PASSWORD_FIELD_SIZE; ++i) {
    PasswordField other = header;
    // Changes a single bit in one byte of a copy. Doing so at each position shows that the form
    // and user bytes count in the comparison as much as the password itself.
    other[i] ^= 0x01;
    EXPECT_EQ(REVLK_PasswordFieldsEqual(header.data(), other.data()), 0) << i;
  }
}

TEST(UserNames, FactoryUserOnlyFor255) {
  // clang-format off
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "Default User"}, {1, "User 1"}, {16, "User 16"}, {17, "Default User"}, {254, "Default User"},
      {255, "Factory User"}, {300, "Default User"},
  };
  // clang-format on
  for (const auto& [user, name] : cases) {
    // The numbers next to the valid ranges, 17 and 254, fall back to the default name, as do 0 and
    // numbers above 255.
    EXPECT_STREQ(REVLK_getUserStringFromId(user), name) << user;
    EXPECT_EQ(comtest::event_text(*REVLK_getUserAnyDataStringFromId(user)), name) << user;
    // An index of 0 or more means that the text is found in the string table.
    EXPECT_GE(AnyStr_IndexOf(REVLK_getUserAnyDataStringFromId(user)), 0) << user;  // stored events keep them
  }
}

// ---- lock lists -------------------------------------------------------------------------------

TEST(LockLists, VariantAListsAsShipped) {
  // The fully locked list has 453 entries, so its last index is 452. The first and last handles
  // given here are checked again below by position, which would show a shift in the list.
  locklists::check_variant(453, {0x0100, 0x0559, 0x0D1D}, {0x0613}, {});
  const RevlkStaticLists& s = REVLK_Static_Locked_Lists();
  EXPECT_EQ(s.lists.fully_locked.handles[0], 0x0100);
  EXPECT_EQ(s.lists.fully_locked.handles[452], 0x0D1D);
  // The persistence check works on the configurable lists, so the static ones are copied there
  // before it is asked.
  REVLK_CopyStaticLockedLists();
  EXPECT_EQ(REVLK_Is_Module_Persistent(0x0B06), 1);
  EXPECT_EQ(REVLK_Is_Module_Persistent(0x0B07), 0);
}

// The three items counted are the malformed 12G4, the range that runs backwards and the unknown
// list name. Handles beyond the capacity and the comment line add nothing to the count.
TEST(LockLists, TextThatDoesNotReadIsCountedAndCapacitiesHold) {
  const char text[] =
      "persistent 0001-0019 0100\n"  // 26 handles: 20 kept
      "writable_locked 12G4 0200-0100 0300\n"
      "spare_list 0001\n"
      "# a comment\n";
  RevlkLockLists lists;
  // The length leaves out the terminating zero of the literal, which isn't part of the text.
  EXPECT_EQ(REVLK_parse_locked_lists(text, sizeof text - 1, &lists), 3);
  EXPECT_EQ(lists.persistent.count, REVLK_PERSISTENT_CAPACITY);
  // Ranges are hexadecimal and include both ends, so 0001-0019 gives 25 handles. The twentieth, at
  // index 19, is 0x0014; the rest of the range and 0100 are dropped.
  EXPECT_EQ(lists.persistent.handles[19], 0x0014);
  EXPECT_EQ(lists.writable_locked.count, 1);
  // The two unreadable items before it leave no gap, so the first good handle goes to index 0.
  EXPECT_EQ(lists.writable_locked.handles[0], 0x0300);

  // More handles than the list can hold, to show that the writer stops at the capacity and sets
  // the count to match.
  std::vector<uint16_t> many(600, 0x0100);
  REVLK_WriteFullyLockedList(static_cast<uint16_t>(many.size()), many.data());
  EXPECT_EQ(REVLK_Configurable_Lists.fully_locked.count, REVLK_FULLY_LOCKED_CAPACITY);
  // The configurable lists are shared by the whole program, so the shipped ones are put back for
  // whatever runs after this test.
  REVLK_CopyStaticLockedLists();
}

}  // namespace
