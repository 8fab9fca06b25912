// The Alert module on one-second passes with a fixed clock and the fake
// tick: online checks, setup checks, the alert text, the events of each
// transition, the hold-off, the e-mail path with the test as the e-mail
// task, and the refusals of modem alerts on ports that are no serial comm
// task.
#include "netmods/alr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/prot.h"
#include "host/pos_time.h"
#include "host/ravo_interfaces.h"
#include "netmods/alert.h"
#include "netmods/email.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t kAlert1 = ALR_FIRST_HANDLE;
// The External Pulse and External Boolean modules stand in for real inputs. The module handle goes
// to create and online, while the output register is what links, pulses and writes name.
constexpr uint16_t kExtPulse1 = 0x1200, kExtPulseOut1 = 0x68AE;
constexpr uint16_t kExtPulse2 = 0x1201, kExtPulseOut2 = 0x68AF;
constexpr uint16_t kExtBool1 = 0x1180, kExtBoolOut1 = 0x608F;
constexpr uint16_t kEpuManager = 0x91, kEbvManager = 0x90;

// Setup registers of one kind follow each other by instance, so at(ALR_TYPE, 2) is the Type
// register of Alert 3. The cast is needed because adding two uint16_t values gives an int.
uint16_t at(uint16_t first, uint16_t i) { return static_cast<uint16_t>(first + i); }

// An enumerated setup written by its number (30014).
int write_enum(uint16_t reg, uint16_t value) {
  Call c;
  return c.u16(value).run(reg, 30014);
}

// The codes of the Alert events logged, in order.
std::vector<std::string> alert_events(const Meter& m) {
  std::vector<std::string> out;
  // Two filters apply: the effect must be one of the Alert instances (the upper bound is
  // exclusive) and the cause text must be "Alert Event". Events that other modules or setup writes
  // log are left out, so tests can compare the whole list.
  for (const EventRecord& r : m.events())
    if (r.effect_handle >= kAlert1 && r.effect_handle < kAlert1 + ALR_NUM_INSTANCES &&
        comtest::event_text(r.cause_value) == "Alert Event")
      out.push_back(comtest::event_text(r.effect_value));
  return out;
}
// Turns expected codes into the texts the event log holds, so both sides of a comparison go
// through alert_MsgText. Two codes with the same text would compare equal.
std::vector<std::string> texts(std::initializer_list<int16_t> codes) {
  std::vector<std::string> out;
  for (int16_t c : codes) out.push_back(alert_MsgText(c));
  return out;
}

// The comm card of the host (COM1, COM2, COM4 and Ethernet fitted) and the
// fake tick, before the meter's passes.
struct HostFitted {
  HostFitted() {
    RAVO_INT_Init();
    POS_use_fake_tick(true);
  }
};

// HostFitted is a base and not a member because bases are constructed before members: the
// interfaces and the fake tick are in place before meter is built. Turning it into a member
// declared after meter would reverse that.
class AlertModule : public ::testing::Test, HostFitted {
 protected:
  // The e-mail switch and the fake tick outlive a test, so both are put back here for the next
  // one, including tests that stopped at a failed ASSERT. The meter member still exists while this
  // body runs.
  ~AlertModule() override {
    EMAIL_set_enabled(false);
    POS_use_fake_tick(false);
  }

  // Alert i set up as an e-mail alert on Ethernet, its Trigger on External
  // Pulse 1, its Reset on External Pulse 2, its Enable on External Boolean 1.
  void email_alert(uint16_t i = 0) {
    // Inputs are created and put online before the alert links to their outputs. The alert itself
    // stays offline, so a test can still change its setup before calling Meter::online. A failed
    // ASSERT in this helper leaves only the helper, and the test body goes on.
    Meter::create(kEpuManager, kExtPulse1);
    Meter::create(kEpuManager, kExtPulse2);
    Meter::create(kEbvManager, kExtBool1);
    Meter::online(kExtPulse1);
    Meter::online(kExtPulse2);
    Meter::online(kExtBool1);
    // The Enable input is set to true here, so a trigger pulse in the tests meets an enabled
    // alert.
    ASSERT_EQ(Meter::write_bool(kExtBoolOut1, 1), 1);
    Meter::create(ALR_MANAGER_HANDLE, at(kAlert1, i));
    ASSERT_EQ(write_enum(at(ALR_COM_PORT, i), ALERT_PORT_ETHERNET), 1);
    ASSERT_EQ(write_enum(at(ALR_TYPE, i), ALERT_TYPE_EMAIL), 1);
    ASSERT_EQ(Meter::write_text(at(ALR_DESTINATION, i), "ops@example.com"), 1);
    ASSERT_EQ(Meter::write_text(at(ALR_MESSAGE, i), "Trip"), 1);
    // The seven inputs by position: four sources for the %V and %N commands of the message, then
    // Enable, Trigger and Reset. A zero leaves an input unlinked.
    Meter::link(at(kAlert1, i), {0, 0, 0, 0, kExtBoolOut1, kExtPulseOut1, kExtPulseOut2});
  }
  // Past the power-up hold-off.
  void after_holdoff() {
    // One millisecond beyond the limit, then a pass, since the state changes in a pass and not
    // when the tick moves. Call it after Meter::online; afterwards the alert is idle and takes
    // triggers.
    POS_advance_fake_tick(ALR_HOLDOFF_MS + 1);
    meter.pass();
  }
  // Acts as the e-mail task: the next posted request gets `status`.
  bool answer_mail(uint32_t status) {
    EmailMessage m{};
    // False when the alert has posted nothing, so asserting the result also proves that a mail was
    // handed over.
    if (!EMAIL_next_message(&m)) return false;
    // The message refers to its record, which resolves to a const pointer. The cast lets the test
    // write the status into that same record, where the alert finds it in its next pass.
    auto* r = static_cast<EmailRecord*>(const_cast<void*>(EMAIL_resolve(m.record)));
    EMAIL_put_u32(*r, EMAIL_STATUS, status);
    return true;
  }
  bool flag(uint16_t first) {
    // Maps the register to its output index: pending 0, sending 1, and whatever else is passed
    // reads as lockout, 2. Like pulses(), it looks at Alert 1 alone.
    return AnyData_CastTo_Boolean(&ALR_Output[0][first == ALR_PENDING ? 0 : first == ALR_SENDING ? 1 : 2]) != 0;
  }
  // Output 3 counts alerts that were sent and output 4 alerts that finally failed.
  uint16_t pulses(std::size_t k) { return modkit::count(ALR_Output[0][k]); }

  Meter meter;
};

TEST_F(AlertModule, OnlineChecksInTheirOrder) {
  struct Case {
    uint8_t port, type;
    const char* location;
    const char* destination;
    const char* message;
    bool trigger;
    const char* refusal;
  };
  // The rows follow the order of the checks. "Network Meter Name" and "9,999-999-9999" can be
  // written like other texts but count as not specified when the module goes online.
  const Case cases[] = {
      {ALERT_PORT_NONE, 1, "Plant", "5551234", "x", true, "Alert Setup Error: Must Specify Com Port"},
      {ALERT_PORT_COMM1, 1, "Plant", "5551234", "x", false, "Alert Setup Error: Must Link Trigger"},
      // The Outage Dialback checks come before the presence check.
      {ALERT_PORT_ODB, 1, "Plant", "5551234", "x", true, "Alert Setup Error: With ODB port can not link trigger"},
      {ALERT_PORT_COMM1, ALERT_TYPE_MV90, "Plant", "5551234", "x", true,
       "Alert Setup Error: MV90 protocol can only be run on Outage Dialback card"},
      {ALERT_PORT_ETHERNET, 1, "Plant", "5551234", "x", true,
       "Alert Setup Error: Must Specify Email Type for Ethernet Port"},
      {ALERT_PORT_COMM1, 0, "Network Meter Name", "5551234", "x", true, "Alert Setup Error: Must Specify Location"},
      {ALERT_PORT_COMM1, ALERT_TYPE_ALPHA_PAGER, "Plant", "5551234", "x", true,
       "Alert Setup Error: Must Specify Pager for AlphaNumeric Type"},
      {ALERT_PORT_COMM1, ALERT_TYPE_EMAIL, "Plant", "a@b.c", "x", true,
       "Alert Setup Error: Must Specify Ethernet Port for Email Type"},
      {ALERT_PORT_COMM1, 1, "Plant", "9,999-999-9999", "x", true,
       "Alert Setup Error: Must Specify Destination (telephone number or email address)"},
      {ALERT_PORT_COMM1, 1, "Plant", "5551234", "at %V2", true, "Invalid Message String. Source 2 not linked"},
      {ALERT_PORT_COMM1, 1, "Plant", "12ATDT5551234", "x", true, "'ATDT(P)' not at beginning of dial string."},
  };
  Meter::create(kEpuManager, kExtPulse1);
  Meter::online(kExtPulse1);
  Meter::create(ALR_MANAGER_HANDLE, kAlert1);
  // Each row rewrites all fields and the links, so nothing carries over from the row before. The
  // writes must succeed even for bad combinations: those are refused on going online, which leaves
  // the module offline and open to the next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    ASSERT_EQ(write_enum(ALR_COM_PORT, c.port), 1);
    ASSERT_EQ(write_enum(ALR_TYPE, c.type), 1);
    ASSERT_EQ(Meter::write_text(ALR_LOCATION, c.location), 1);
    ASSERT_EQ(Meter::write_text(ALR_DESTINATION, c.destination), 1);
    ASSERT_EQ(Meter::write_text(ALR_MESSAGE, c.message), 1);
    // The conditional has type int, which a braced list of uint16_t would reject as narrowing,
    // hence the cast.
    Meter::link(kAlert1, {0, 0, 0, 0, 0, static_cast<uint16_t>(c.trigger ? kExtPulseOut1 : 0), 0});
    EXPECT_EQ(Meter::state(kAlert1, 1), c.refusal);
  }
  // A dial string with blanks and a lower-case prefix goes online, stored
  // trimmed and in upper case.
  ASSERT_EQ(Meter::write_text(ALR_DESTINATION, "  atdt5551234"), 1);
  Meter::online(kAlert1);
  EXPECT_STREQ(m_AlertModulesStatus[0].request.destination.data(), "ATDT5551234");
}

TEST_F(AlertModule, SetupTextsAreChecked) {
  Meter::create(ALR_MANAGER_HANDLE, kAlert1);
  struct Case {
    uint16_t reg;
    std::string text;
    const char* refusal;
  };
  // These checks act on the write itself, with the module offline. For the message, 121 characters
  // is one more than the 120 that the template test below writes successfully.
  const Case cases[] = {
      {ALR_MESSAGE, std::string(121, 'a'), "Message too long"},
      {ALR_MESSAGE, "value %V5", "Invalid Message String. Must Use Index 1,2,3,or 4"},
      {ALR_MESSAGE, "value %X1", "Invalid Message String. Bad % Command. (Sample %V1)"},
      {ALR_LOCATION, std::string(61, 'a'), "Location too long"},
      {ALR_DESTINATION, "555;1234", "Invalid Destination string: semi-colons not allowed."},
      {ALR_DESTINATION, std::string(51, '5'), "Destination too long"},
      {ALR_MODEM_INIT, std::string(61, 'a'), "Modem Init too long"},
      {ALR_PAGER_NUM, std::string(17, '1'), "Pager Number too long"},
  };
  for (const Case& c : cases) {
    Call call;
    call.text(c.text.c_str()).run(c.reg, VYN_WRITE_VALUE);
    comtest::expect_exception(call, 3, c.refusal);
  }
  // Commands may be in lower case, and sources 1 and 4 need not be linked yet: a missing link is
  // reported on going online, not on the write.
  EXPECT_EQ(Meter::write_text(ALR_MESSAGE, "%v1 %n4 %t %%"), 1);
}

TEST_F(AlertModule, TheAlertTextFromItsTemplate) {
  Meter::create(kEbvManager, kExtBool1);
  Meter::online(kExtBool1);
  ASSERT_EQ(Meter::write_bool(kExtBoolOut1, 1), 1);
  Meter::create(ALR_MANAGER_HANDLE, kAlert1);
  // Only source 1 is linked, so %V1 gives "True" while commands for source 2 give "NA". The alert
  // stays offline throughout: its text can be built without it running.
  Meter::link(kAlert1, {kExtBoolOut1, 0, 0, 0, 0, 0, 0});
  struct Case {
    std::string message;
    std::string text;
  };
  // A message of 120 characters is accepted as setup, yet its text comes out as 117 characters and
  // three dots.
  const std::string plain(120, 'x');
  const Case cases[] = {
      {plain, std::string(117, 'x') + "..."},
      {[] {
         // Forty commands of three characters make a template of exactly 120, the longest used
         // here that the setup takes. Expanded it would be 40 * 4 = 160 characters, so the cut
         // applies to the result and not to the template.
         std::string t;
         for (int k = 0; k < 40; ++k) t += "%V1";
         return t;
       }(),
       [] {
         // Thirty times "True" is 120 characters, enough to take the first 117 from.
         std::string t;
         for (int k = 0; k < 30; ++k) t += "True";
         return t.substr(0, 117) + "...";
       }()},
      {"100%% at %T", "100% at " + std::to_string(meter.now())},
      {"%V1 and %V2", "True and NA"},
      {"%N2!", "NA!"},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Meter::write_text(ALR_MESSAGE, c.message.c_str()), 1);
    std::array<char, ALERT_MESSAGE_SIZE> text{};
    ALR_GetAlertMsgString(0, text.data());
    EXPECT_EQ(std::string(text.data()), c.text);
  }
}

TEST_F(AlertModule, EmailFromIsSetOnCreate) {
  // Index 2 is Alert 3: the name in the address counts from 1.
  Meter::create(ALR_MANAGER_HANDLE, at(kAlert1, 2));
  std::array<char, 16> serial{};
  std::array<char, 6> type{};
  std::string who = "meter";
  // The expected name is worked out from the meter's own registers, so the test holds whatever the
  // host puts there: the first text if it can be read and is not empty, else the second, else
  // "meter".
  if (EMAIL_read_string(0x1304, serial.data(), serial.size()) && serial[0] != '\0') {
    who = serial.data();
  } else if (EMAIL_read_string(0x1300, type.data(), type.size())) {
    who = type.data();
  }
  Call c;
  ASSERT_EQ(c.run(at(ALR_EMAIL_FROM, 2), VYN_READ_VALUE), 1);
  EXPECT_EQ(c.reply_text(), "Alert3@" + who);
}

TEST_F(AlertModule, NothingHappensBeforeTheHoldOff) {
  email_alert();
  Meter::online(kAlert1);
  // One millisecond short of the limit the alert still waits; the further 2 ms below bring it to
  // one past the limit, and the next pass makes it idle.
  POS_advance_fake_tick(ALR_HOLDOFF_MS - 1);
  meter.pass();
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_POWER_UP_WAIT);
  POS_advance_fake_tick(2);
  meter.pass();
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_IDLE);
}

// The e-mail switch is left off here, so no one answers the request. The log stops after 15
// (triggered) and 11 (sending), with no failure added however long the alert waits.
TEST_F(AlertModule, WithoutTheEmailTaskAnEmailAlertStaysSending) {
  email_alert();
  Meter::online(kAlert1);
  after_holdoff();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  EXPECT_TRUE(flag(ALR_SENDING));
  meter.pass_after(600);  // no time-out report for e-mail alerts
  meter.pass();
  EXPECT_TRUE(flag(ALR_SENDING));
  EXPECT_EQ(alert_events(meter), texts({15, 11}));
}

TEST_F(AlertModule, SentWithoutLockoutGoesBackToIdle) {
  // Enabled before the trigger, so that the request is posted and answer_mail finds it.
  EMAIL_set_enabled(true);
  email_alert();
  Meter::online(kAlert1);
  after_holdoff();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  // The first pass takes the trigger and makes the alert pending, the second starts sending.
  meter.passes(2);
  ASSERT_TRUE(answer_mail(EMAIL_SENT));
  meter.pass();
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_IDLE);
  EXPECT_FALSE(flag(ALR_SENDING));
  // No lockout time was set, so success leads straight to idle, with one pulse on the success
  // output and code 0 closing the log.
  EXPECT_EQ(pulses(3), 1);
  EXPECT_EQ(alert_events(meter), texts({15, 11, 0}));
}

TEST_F(AlertModule, FailuresRetryThenFail) {
  EMAIL_set_enabled(true);
  email_alert();
  // Two attempts in all, not two retries after the first: the second failure below ends the alert.
  ASSERT_EQ(Meter::write_u32(ALR_ATTEMPTS, 2), 1);
  ASSERT_EQ(Meter::write_u32(ALR_RETRY_TIME, 5), 1);
  Meter::online(kAlert1);
  after_holdoff();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  ASSERT_TRUE(answer_mail(EMAIL_FAILED));
  meter.pass();
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_RETRY_WAIT);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);  // dropped in the retry wait
  // The wait began in the pass that saw the failure. Four one-second passes leave it running and
  // the fifth makes the alert pending again; one more pass is needed before a new mail is posted.
  meter.passes(4);
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_RETRY_WAIT);
  meter.pass();  // 5 s
  EXPECT_TRUE(flag(ALR_PENDING));
  meter.pass();
  ASSERT_TRUE(answer_mail(EMAIL_FAILED));
  meter.pass();
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_IDLE);
  // Two failed attempts give a single failure pulse, because it marks the end of the alert and not
  // an attempt.
  EXPECT_EQ(pulses(4), 1);
  EXPECT_EQ(pulses(3), 0);
  // Code 11 stands once for each attempt, but 15 only once: a retry continues the same alert, and
  // the pulse during the wait started no other.
  EXPECT_EQ(alert_events(meter), texts({15, 11, -81, 5, 6, 11, -81, 7}));
}

TEST_F(AlertModule, LockoutSendsTheLastRetriggerWhenItEnds) {
  EMAIL_set_enabled(true);
  email_alert();
  ASSERT_EQ(Meter::write_u32(ALR_LOCKOUT_TIME, 10), 1);
  // With %T in the message, the text sent tells which trigger it belongs to.
  ASSERT_EQ(Meter::write_text(ALR_MESSAGE, "at %T"), 1);
  Meter::online(kAlert1);
  after_holdoff();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);  // while sending: event 16, dropped
  meter.pass();
  ASSERT_TRUE(answer_mail(EMAIL_SENT));
  meter.pass();
  EXPECT_TRUE(flag(ALR_LOCKOUT));
  // Two retriggers one second apart, both inside the lockout, so that their times differ.
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
    meter.pass();
  }
  // Taken after the second retrigger's pass. The first one's time would be a second earlier, so a
  // match shows that the newest trigger replaced the older.
  const std::string last = "at " + std::to_string(meter.now());
  // With the two passes above this makes the 10 seconds of lockout. The kept trigger is sent one
  // pass after the lockout flag clears.
  meter.passes(8);
  EXPECT_FALSE(flag(ALR_LOCKOUT));
  meter.pass();
  EXPECT_TRUE(flag(ALR_SENDING));
  EXPECT_STREQ(m_AlertModulesStatus[0].request.message.data(), last.c_str());
  // The retriggers during the lockout add neither a second 15 nor a second 16.
  EXPECT_EQ(alert_events(meter), texts({15, 11, 16, 1, 0, 2, 11}));
}

TEST_F(AlertModule, ResetCancelsAPendingAlert) {
  // With no comm tasks, "Comm 1" has nothing to run on, which keeps the alert pending long enough
  // to be reset.
  PROT_SetMaxNumCommTask(0);
  email_alert();
  // email_alert serves for the links; port, type and destination are then changed to a modem
  // alert, which must happen before the module goes online.
  ASSERT_EQ(write_enum(ALR_COM_PORT, ALERT_PORT_COMM1), 1);
  ASSERT_EQ(write_enum(ALR_TYPE, ALERT_TYPE_ASCII), 1);
  ASSERT_EQ(Meter::write_text(ALR_DESTINATION, "5551234"), 1);
  Meter::online(kAlert1);
  after_holdoff();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(3);  // refused: no serial comm task, reported once
  EXPECT_TRUE(flag(ALR_PENDING));
  ASSERT_EQ(Meter::pulse(kExtPulseOut2), 1);
  meter.pass();
  EXPECT_FALSE(flag(ALR_PENDING));
  // Three passes of refusal give one -91, and the reset then logs 17.
  EXPECT_EQ(alert_events(meter), texts({15, -91, 17}));
}

// A modem alert never takes a client's connection: "Comm 1" is a TCP comm
// task here, and a missing one ("Comm 2" with one connection) is no port
// either. The port is left alone and the alert stays pending.
TEST_F(AlertModule, ModemAlertsOnNoSerialCommTaskAreRefused) {
  PROT_SetMaxNumCommTask(1);
  ProtRecord* comm1 = PROT_PointToBuffer(0);
  PROT_Init(comm1, PROT_VYN);
  PROT_Install(comm1, ":7700", 100, 9600, 1000, 0);
  for (uint8_t port : {ALERT_PORT_COMM1, ALERT_PORT_COMM2}) {
    AlertRequest r;
    r.port = port;
    // The index comes from the Alert module's own mapping, so the test covers the task a running
    // alert would choose for that port.
    r.comm_task = ALR_PLAT_GetProtIndex(port);
    r.type = ALERT_TYPE_VELORIN;
    int16_t code = 0;
    EXPECT_EQ(alert_SendAlert(kAlert1, &r, &code), 0);
    EXPECT_EQ(code, ALERT_ERR_OPEN_PORT);
    EXPECT_EQ(alert_Owner(), 0);
  }
  // The TCP task was neither asked to change protocol nor told to end, so its client keeps the
  // connection.
  EXPECT_EQ(comm1->requested_protocol.load(), PROT_VYN);
  EXPECT_EQ(comm1->done.load(), 0);
}

// The time tag holds the time elapsed since the last reception, in units of 20623360 / 5000 =
// 4124.672 per millisecond. Adding 4125 units is therefore just over one millisecond, enough to
// count as 5001.
SCUTILS_Timetag received_5000ms_ago(protWorkBuffer*) { return SCUTILS_Timetag{20623360, 0}; }
SCUTILS_Timetag received_5001ms_ago(protWorkBuffer*) { return SCUTILS_Timetag{20623360 + 4125, 0}; }

TEST_F(AlertModule, APortThatReceivedWithinFiveSecondsIsBusy) {
  PROT_SetMaxNumCommTask(1);
  ProtRecord* comm1 = PROT_PointToBuffer(0);
  PROT_Init(comm1, PROT_VYN);
  // Nothing runs this task, so a requested protocol stays visible in the record instead of being
  // acted on.
  PROT_Install(comm1, "/dev/null", 100, 9600, 1000, 0);
  AlertRequest r;
  r.port = ALERT_PORT_COMM1;
  r.comm_task = 0;
  r.type = ALERT_TYPE_ASCII;
  int16_t code = 0;
  comm1->last_receive_time.store(received_5000ms_ago);
  // The bound is inclusive: exactly 5000 ms is still busy, 5001 ms is free.
  EXPECT_EQ(alert_SendAlert(kAlert1, &r, &code), 0);
  EXPECT_EQ(code, ALERT_ERR_PORT_BUSY);
  comm1->last_receive_time.store(received_5001ms_ago);
  EXPECT_EQ(alert_SendAlert(kAlert1, &r, &code), 1);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(comm1->requested_protocol.load(), PROT_ALERT);
  // Held by Alert 1: another module is refused, and asks in vain.
  EXPECT_EQ(alert_SendAlert(kAlert1 + 1, &r, &code), 0);
  EXPECT_EQ(code, ALERT_ERR_IN_USE);
  EXPECT_EQ(alert_IsAlertDone(kAlert1 + 1, &code), 0);
  EXPECT_EQ(code, ALERT_ERR_INVALID_HANDLE);
  // Freeing hands the port back to VYN. From then on the former holder is told "done" with the
  // invalid handle code, whereas a module asking while another holds the port gets 0.
  alert_FreeInterface(kAlert1);
  EXPECT_EQ(comm1->requested_protocol.load(), PROT_VYN);
  EXPECT_EQ(alert_IsAlertDone(kAlert1, &code), 1);
  EXPECT_EQ(code, ALERT_ERR_INVALID_HANDLE);
}

TEST(AlertService, ParameterChecks) {
  struct Case {
    uint8_t port, type;
    int16_t task;
    const char* modem;
    const char* pager;
    const char* message;
    const char* fault;  // null: passes
  };
  // An e-mail alert passes with task -1 because it needs no serial port. "Q0 AT" fails as AT is
  // not at its start, and the byte 0xE9 fails because its top bit is set.
  const Case cases[] = {
      {ALERT_PORT_ODB, 1, -2, "", "", "m", "No comm task assigned to serial port."},
      {ALERT_PORT_COMM1, 1, 0, "AT Q0V1E0", "", "m", nullptr},
      {ALERT_PORT_COMM1, 1, 0, "Q0 AT", "", "m", "Error in modem initialization string."},
      {ALERT_PORT_COMM1, ALERT_TYPE_ALPHA_PAGER, 0, "", " 12a", "m", "Pager ID contains non-numeric characters."},
      {ALERT_PORT_COMM1, ALERT_TYPE_ALPHA_PAGER, 0, "", "12", "caf\xe9", "Illegal 8-bit character(s) in page message."},
      {ALERT_PORT_ETHERNET, ALERT_TYPE_EMAIL, -1, "", "", "m", nullptr},
  };
  for (const Case& c : cases) {
    AlertRequest r;
    r.port = c.port;
    r.type = c.type;
    r.comm_task = c.task;
    std::snprintf(r.modem_command.data(), r.modem_command.size(), "%s", c.modem);
    std::snprintf(r.pager_id.data(), r.pager_id.size(), "%s", c.pager);
    std::snprintf(r.message.data(), r.message.size(), "%s", c.message);
    const char* fault = alert_ValidateParameters(&r);
    // Null becomes "(passes)" on both sides, so a mismatch prints readable text.
    EXPECT_STREQ(fault == nullptr ? "(passes)" : fault, c.fault == nullptr ? "(passes)" : c.fault) << c.modem;
  }
}

TEST(AlertService, ElapsedTimeAcrossTheTicksWrap) {
  POS_use_fake_tick(true);
  // Unsigned subtraction brings the tick to exactly 0xFFFFFFF0 wherever it stood before.
  POS_advance_fake_tick(0xFFFFFFF0u - posTickCount());
  const uint32_t start = posTickCount();
  POS_advance_fake_tick(0x20);  // the tick wraps to 0x10
  EXPECT_EQ(posTickCount(), 0x10u);
  EXPECT_EQ(alert_ElapsedTimeInMilliseconds(start), 0x20u);
  POS_use_fake_tick(false);
  EXPECT_EQ(DiffTime(10, 15), 5u);
  // Going from 0xFFFFFFFE to 3 is 5 steps modulo 2^32, but DiffTime answers 4 across the wrap. It
  // is thus not interchangeable with alert_ElapsedTimeInMilliseconds, which gives the full 0x20
  // above.
  EXPECT_EQ(DiffTime(0xFFFFFFFEu, 3), 4u);  // kept as the meter counts it
}

TEST(AlertService, TriggerTimeText) {
  std::array<char, 51> text{};
  alert_ConvertTriggerTime(1700000000, text.data(), 49);
  EXPECT_STREQ(text.data(), "14/11/2023 22:13:20");
  // The limit counts characters without the terminating null: 10 leaves exactly the ten of the
  // date, so the buffer must hold at least one more than the limit.
  alert_ConvertTriggerTime(1700000000, text.data(), 10);
  EXPECT_STREQ(text.data(), "14/11/2023");
}

}  // namespace
