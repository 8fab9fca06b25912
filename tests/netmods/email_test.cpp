// The e-mail task against python3-aiosmtpd on loopback (its Mailbox
// handler keeps each mail in a maildir): the alert's mail, a Log Export's
// attachment of the log's new records, a sink that is down, and the
// request texts that would change the SMTP dialogue. The module steps run
// on one-second passes; the task runs in its own thread.
#include "netmods/email.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/logreg.h"
#include "host/host_thread.h"
#include "host/pos_time.h"
#include "host/ravo_interfaces.h"
#include "netmods/alr.h"
#include "netmods/lox.h"
#include "storage/dmm.h"
#include "support/loopback.h"
#include "support/module_kit.h"
#include "support/smtp_sink.h"
#include "support/wait_until.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t kSmtpServer = 0x137F;
constexpr uint16_t kEthernetComm = 0x0C04;
constexpr uint16_t kFactory = 3;
constexpr uint16_t kEpuManager = 0x91, kExtPulse1 = 0x1200, kExtPulseOut1 = 0x68AE;
constexpr uint16_t kDataLog1 = 0x0F80;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The host's comm card (Ethernet fitted) and the fake tick, before the
// meter's passes.
struct HostFitted {
  // As a base class, this is built before any member of EmailTask, so the comm card and the fake
  // tick are in place when `meter` is constructed.
  HostFitted() {
    RAVO_INT_Init();
    POS_use_fake_tick(true);
  }
};

// Fixture for the mail path. A test sets the server, brings an alert or export module online,
// starts the task and pulses the source. A pass then makes the module post its request, the task's
// thread carries it out, and finish() waits for that thread and gives the module a pass to take up
// the result.
class EmailTask : public ::testing::Test, HostFitted {
 protected:
  // EMAIL_completed() is a running count that may not be zero when a test begins. Its value here
  // is the base that finish() counts from.
  EmailTask() : base_(EMAIL_completed()) { EMAIL_set_enabled(true); }
  // The thread is joined before mail is switched off and the real tick comes back, and before
  // `meter` is destroyed, so the task never runs against a half-dismantled fixture.
  ~EmailTask() override {
    task_.stop_and_join();
    EMAIL_set_enabled(false);
    POS_use_fake_tick(false);
  }
  // Not started by the constructor, so a test can choose how far its modules get before a request
  // is handled.
  void start_task() { task_.start(EMAIL_task); }
  // The Ethernet port's "SMTP Server", set as a client sets it (the Comm
  // module offline around the write).
  void server(const std::string& text) {
    Meter::offline(kEthernetComm);
    Call c;
    // gtest's fatal assertions need a function returning void, which is why the helpers return
    // nothing. A failure here leaves only the helper, with the Comm module still offline.
    ASSERT_EQ(c.text(text.c_str()).run(kSmtpServer, VYN_WRITE_VALUE), 1) << c.exception().text << " " << text;
    Meter::online(kEthernetComm);
  }
  // Passes until the task has finished `n` mails, then one more pass.
  void finish(uint32_t n) {
    // `n` is the total since the test began, not a number of further mails: the second wait of a
    // test is finish(2). Failed mails count as well.
    n += base_;
    // Bounded at 200 waits of 50 ms, about ten seconds, so a stuck task shows up as failed
    // expectations instead of a hang. A round that has to wait also costs the modules one pass of
    // their own time.
    for (int k = 0; k < 200 && EMAIL_completed() < n; ++k) {
      fixture::wait_until([&] { return EMAIL_completed() >= n; }, std::chrono::milliseconds(50));
      meter.pass();
    }
    // If the task was done before the loop began, this is the only pass here in which the module
    // can turn the answer into its outputs and events.
    meter.pass();
  }
  void pulse_source() {
    Meter::create(kEpuManager, kExtPulse1);
    Meter::online(kExtPulse1);
  }
  // `attempts` counts the first try too: 2 means one retry before the alert gives up. `location`
  // ends up in the mail's subject, which lets a test put control characters into a header.
  void email_alert(uint32_t attempts = 3, const char* location = "Plant 7") {
    pulse_source();
    Meter::create(ALR_MANAGER_HANDLE, ALR_FIRST_HANDLE);
    Call c;
    ASSERT_EQ(c.u16(ALERT_PORT_ETHERNET).run(ALR_COM_PORT, 30014), 1);
    Call t;
    ASSERT_EQ(t.u16(ALERT_TYPE_EMAIL).run(ALR_TYPE, 30014), 1);
    ASSERT_EQ(Meter::write_text(ALR_DESTINATION, "ops@example.com"), 1);
    ASSERT_EQ(Meter::write_text(ALR_LOCATION, location), 1);
    ASSERT_EQ(Meter::write_u32(ALR_ATTEMPTS, attempts), 1);
    ASSERT_EQ(Meter::write_text(ALR_MESSAGE, ".Breaker open"), 1);
    // The pulse output goes to the sixth of seven inputs; 0 leaves an input unlinked.
    Meter::link(ALR_FIRST_HANDLE, {0, 0, 0, 0, 0, kExtPulseOut1, 0});
    Meter::online(ALR_FIRST_HANDLE);
    // One millisecond beyond the hold-off, followed by a pass, so that the alert is past it before
    // a test sends its pulse.
    POS_advance_fake_tick(ALR_HOLDOFF_MS + 1);
    meter.pass();
  }
  uint16_t alert_pulses(std::size_t k) { return modkit::count(ALR_Output[0][k]); }

  // Members are built in this order and destroyed in reverse: the count is taken before the meter
  // exists, and the thread object goes before the meter it works with.
  uint32_t base_;
  Meter meter;
  HostThread task_;
};

TEST_F(EmailTask, TheAlertsMailReachesTheServer) {
  SmtpSink sink;
  // Checked first because the port number becomes part of the server text; with 0 the rest of the
  // test would mean nothing.
  ASSERT_NE(sink.port(), 0);
  server("127.0.0.1:" + std::to_string(sink.port()));
  email_alert();
  start_task();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  finish(1);
  EXPECT_EQ(alert_pulses(3), 1);  // Success
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_IDLE);
  const std::vector<std::string> mails = sink.mails();
  // Fatal, because mails[0] is read next and does not exist if nothing arrived.
  ASSERT_EQ(mails.size(), 1u);
  const std::string& m = mails[0];
  EXPECT_TRUE(has(m, "X-MailFrom: " + std::string(ALR_EmailFromText[0].data()))) << m;
  EXPECT_TRUE(has(m, "X-RcptTo: ops@example.com")) << m;
  EXPECT_TRUE(has(m, "Subject: [vistrel] ALERT At:Plant 7")) << m;
  // The line that starts with a dot arrives as written.
  EXPECT_TRUE(has(m, "\nMessage:.Breaker open\n")) << m;
  // 1700000000 seconds after 1970 is 22:13:20 UTC on this date. The last digit of the seconds is
  // left out, so the few one-second passes before the mail do not matter.
  EXPECT_TRUE(has(m, "\nTime:14/11/2023 22:13:2")) << m;
  EXPECT_TRUE(has(m, "\nPriority:128\n")) << m;
}

// With two attempts, the first refusal leads to the retry wait and the second to the Fail pulse.
// Each attempt writes its own error event, and message 7 closes the sequence.
TEST_F(EmailTask, ASinkThatIsDownFailsTheAlertAfterItsRetries) {
  LoopbackRefusingPort down;
  server("127.0.0.1:" + std::to_string(down.port()));
  email_alert(2);
  start_task();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  finish(1);
  EXPECT_EQ(m_AlertModulesStatus[0].state, ALR_RETRY_WAIT);
  // The alert measures its wait in passes of one second, so fifteen passes make the second attempt
  // due without any real waiting.
  meter.passes(15);  // Retry Time
  finish(2);
  EXPECT_EQ(alert_pulses(4), 1);  // Fail
  EXPECT_EQ(alert_pulses(3), 0);
  std::vector<std::string> codes;
  for (const EventRecord& r : meter.events())
    if (r.effect_handle == ALR_FIRST_HANDLE) codes.push_back(comtest::event_text(r.effect_value));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), alert_MsgText(ALERT_ERR_EMAIL)), 2);
  EXPECT_EQ(codes.back(), alert_MsgText(7));
}

// The location holds a line break that would turn the rest of the subject into a Bcc header. One
// attempt is allowed, so the first refusal already gives the Fail pulse.
TEST_F(EmailTask, ControlCharactersFailTheMailAndNothingIsSent) {
  SmtpSink sink;
  server("127.0.0.1:" + std::to_string(sink.port()));
  email_alert(1, "Plant\r\nBcc: x@y");
  start_task();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.passes(2);
  finish(1);
  EXPECT_EQ(alert_pulses(4), 1);  // Fail
  // An empty mailbox would also be seen if the task had never run; the Fail pulse above shows that
  // the request was handled and refused.
  EXPECT_TRUE(sink.mails().empty());
}

// Plain functions on text, so no meter, sink or thread is needed.
TEST(EmailText, ServerNamesDotStuffingAndEscapes) {
  uint32_t address = 0;
  uint16_t port = 0;
  EXPECT_TRUE(EMAIL_parse_server("127.0.0.1", &address, &port));
  EXPECT_EQ(port, 25);
  EXPECT_TRUE(EMAIL_parse_server("127.0.0.1:2525", &address, &port));
  EXPECT_EQ(port, 2525);
  // These are the unspecified address, a host name, an empty port, a port beyond 16 bits (70000
  // would wrap to 4464), an address of three parts and an empty text.
  for (const char* bad : {"0.0.0.0", "mail.example.com", "127.0.0.1:", "127.0.0.1:70000", "1.2.3:25", ""})
    EXPECT_FALSE(EMAIL_parse_server(bad, &address, &port)) << bad;
  // LF, CRLF and a lone CR each count as one line end and come out as CRLF. A line that begins
  // with a dot gets one more, so "..c" becomes "...c", while "a" and "d" stay as they are.
  EXPECT_EQ(EMAIL_dot_stuff("a\n.b\r\n..c\rd"), "a\r\n..b\r\n...c\r\nd");
  // The control character 0x01 has no escape and becomes a space, the last character of the
  // result.
  EXPECT_EQ(EMAIL_xml_escape("<a href=\"x\">&'</a>\x01"), "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt; ");
  EXPECT_FALSE(EMAIL_safe_header("a\rb"));
  EXPECT_TRUE(EMAIL_safe_header("Plant 7"));
}

// ---- Log Export -------------------------------------------------------------------

constexpr uint16_t kLox1 = LOX_FIRST_HANDLE;

// Adds a data log and a Log Export module to the mail fixture. The export remembers a position in
// the log: it starts at the log's end on going online and moves forward by the records sent when a
// mail succeeds. Call log_with() before export_module(), since records written earlier are then
// not new.
class LogExport : public EmailTask {
 protected:
  // Data Recorder 1's log with `records` records of two values.
  void log_with(uint32_t records) {
    Call c;
    ASSERT_EQ(c.run(kDataLog1, VYN_INT_CREATE, 0), 1);
    ASSERT_EQ(LOG_Create(0, 18, 100, DMM_LOCATION_HIGH_SPEED), 1);
    add_records(records);
  }
  void add_records(uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
      // Eighteen bytes: the seconds in 0 to 3, 4 to 7 left zero, then two values of five bytes,
      // each a type byte and four bytes of data. The fourth record holds 1700000003, 103 and 7.
      std::array<uint8_t, 18> r{};
      const uint32_t seconds = 1700000000 + next_, a = 100 + next_, b = 7;
      std::memcpy(r.data(), &seconds, 4);
      r[8] = ADT_UINT32;
      std::memcpy(&r[9], &a, 4);
      r[13] = ADT_UINT32;
      std::memcpy(&r[14], &b, 4);
      ASSERT_EQ(LOG_Write(0, r.data()), 1);
      // Kept across calls, so records added later continue the times and values of the earlier
      // ones.
      ++next_;
    }
  }
  static void factory_text(uint16_t reg, const char* text) {
    Meter::offline(kFactory);
    ASSERT_EQ(Meter::write_text(reg, text), 1);
    Meter::online(kFactory);
  }
  // The export refuses to go online until both the device namespace and the device name are set in
  // the factory module.
  void factory_names() {
    factory_text(0x5743, "Utility");
    factory_text(0x5744, "Feeder7");
  }
  void export_module(const char* destination = "MAILTO:ops@example.com") {
    pulse_source();
    factory_names();
    Meter::create(LOX_MANAGER_HANDLE, kLox1);
    ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_DESTINATION), destination), 1);
    ASSERT_EQ(Meter::write_u32(LOX_setup_handle(0, LOX_S_MAX_RECORDS), 2), 1);
    ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_NAME), "Bay-3"), 1);
    // The first input is the log to export, the third the send trigger; the second stays unlinked.
    Meter::link(kLox1, {kDataLog1, 0, kExtPulseOut1});
    Meter::online(kLox1);
  }
  std::vector<std::string> lox_events() {
    std::vector<std::string> out;
    for (const EventRecord& r : meter.events())
      if (r.effect_handle == kLox1 && r.priority == 30) out.push_back(comtest::event_text(r.effect_value));
    return out;
  }
  uint32_t records_sent() { return AnyData_CastTo_UINT32(&LOX_Output[0][LOX_O_RECORDS_SENT]); }
  uint16_t lox_pulses(std::size_t k) { return modkit::count(LOX_Output[0][k]); }
  uint32_t next_ = 0;
};

// Each step cures just the fault reported before it, so the next refusal shows which check comes
// after. Curing two at once would hide the order.
TEST_F(LogExport, OnlineChecksInTheirOrder) {
  pulse_source();
  log_with(0);
  Meter::create(LOX_MANAGER_HANDLE, kLox1);
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Source Input Must Be Linked");
  Meter::link(kLox1, {kDataLog1, 0, 0});
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Send Input Must Be Linked");
  Meter::link(kLox1, {kDataLog1, 0, kExtPulseOut1});
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Must Specify Destination Address");
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_DESTINATION), "ops@example.com"), 1);
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Destination Address Must Be mailto: Format");
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_DESTINATION), "MAILTO:ops@example.com"), 1);
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Must Specify Non-zero Max Send Records");
  ASSERT_EQ(Meter::write_u32(LOX_setup_handle(0, LOX_S_MAX_RECORDS), 5), 1);
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Must Specify Device Namespace Register in Factory Module");
  factory_text(0x5743, "Utility");
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Must Specify Device Name Register in Factory Module");
  factory_text(0x5744, "Feeder7");
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_TYPE), "a b"), 1);
  EXPECT_EQ(Meter::state(kLox1, 1),
            "LOX Setup Error: Invalid character in Gatewayed Device Type. Valid characters are (0-9, a-z, A-Z, \"-\", "
            "\".\")");
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_TYPE), ""), 1);
  EXPECT_EQ(Meter::state(kLox1, 1), "LOX Setup Error: Gatewayed Device Type cannot be empty.");
  EXPECT_FALSE(modkit::available(LOX_Output[0][LOX_O_SENDING]));
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_TYPE), "PM-1"), 1);
  Meter::online(kLox1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&LOX_Output[0][LOX_O_SENDING]), 0u);
  Call from;
  ASSERT_EQ(from.run(LOX_setup_handle(0, LOX_S_EMAIL_FROM), VYN_READ_VALUE), 1);
  // rfind from position 0 tests the beginning only; what follows the @ is left open.
  EXPECT_EQ(from.reply_text().rfind("LogExport1@", 0), 0u);
}

TEST_F(LogExport, TheRequestRecordByteForByte) {
  EMAIL_set_enabled(false);  // posted, never answered
  log_with(3);
  export_module();
  meter.pass();
  add_records(2);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();
  const EmailRecord& r = LOX_Email[0];
  EXPECT_EQ(EMAIL_get_text(r, EMAIL_FROM, 81).rfind("LogExport1@", 0), 0u);
  EXPECT_EQ(EMAIL_get_text(r, EMAIL_TO, 81), "ops@example.com");
  EXPECT_EQ(r[EMAIL_FLAG], 1);
  EXPECT_EQ(EMAIL_get_text(r, EMAIL_MIME_TYPE, 81), "application/xml");
  EXPECT_EQ(EMAIL_get_text(r, EMAIL_EXTENSION, 21), "mma");
  EXPECT_EQ(EMAIL_get_u32(r, EMAIL_STATUS), EMAIL_POSTED);
  EXPECT_EQ(EMAIL_get_u16(r, EMAIL_LOG_HANDLE), kDataLog1);
  EXPECT_EQ(EMAIL_get_u32(r, EMAIL_MAX_RECORDS), 2u);
  EXPECT_EQ(EMAIL_get_u32(r, EMAIL_LOG_POSITION), 3u);  // the position at going online
  EXPECT_EQ(EMAIL_get_u32(r, EMAIL_RECORDS_SENT), 0u);
  EXPECT_EQ(EMAIL_get_u16(r, EMAIL_INSTANCE), 0u);
  // The request carries register handles for the names, not their texts. The task reads the texts
  // when it builds the mail, so a change made while the request waits still has an effect.
  EXPECT_EQ(EMAIL_get_u16(r, EMAIL_NAMESPACE_HANDLE), 0x9800);
  EXPECT_EQ(EMAIL_get_u16(r, EMAIL_NAME_HANDLE), 0x9814);
  EXPECT_EQ(EMAIL_get_u16(r, EMAIL_TYPE_HANDLE), 0x9828);
  for (std::size_t k : {std::size_t{81}, std::size_t{244}, std::size_t{431}})
    EXPECT_EQ(r[k], 0) << k;  // fields a log export does not write
  EXPECT_EQ(AnyData_CastTo_Boolean(&LOX_Output[0][LOX_O_SENDING]), 1u);
  // A second pulse before an answer only writes its event; none without new
  // records either.
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();
  EXPECT_EQ(lox_events(), std::vector<std::string>{"Send pulsed while already sending"});
}

// Three records exist when the module goes online, so the position is 3. Three more make six: the
// first mail takes two and moves it to 5, the second takes the last one and moves it to 6. The
// pulses before and after find nothing and only write an event.
TEST_F(LogExport, NewRecordsInTheAttachmentThenNothingToSend) {
  SmtpSink sink;
  server("127.0.0.1:" + std::to_string(sink.port()));
  log_with(3);
  export_module();
  start_task();
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);  // nothing new since going online
  // This pass must come before the new records are added, or the first pulse would find something
  // to send.
  meter.pass();
  add_records(3);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();
  finish(1);
  EXPECT_EQ(lox_pulses(LOX_O_SUCCESS), 1);
  EXPECT_EQ(records_sent(), 2u);  // Max Send Records
  EXPECT_EQ(LOX_log_position_of_last_email[0], 5u);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);  // the sixth record
  meter.pass();
  finish(2);
  EXPECT_EQ(records_sent(), 1u);
  EXPECT_EQ(LOX_log_position_of_last_email[0], 6u);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();
  EXPECT_EQ(lox_events(),
            (std::vector<std::string>{"Send pulsed but no records to send", "Send pulsed but no records to send"}));
  const std::vector<std::string> mails = sink.mails();
  ASSERT_EQ(mails.size(), 2u);
  bool found = false;
  for (const std::string& m : mails) {
    EXPECT_TRUE(has(m, "X-RcptTo: ops@example.com"));
    EXPECT_TRUE(has(m, "Content-Type: application/xml; name=\"LogExport1.mma\""));
    if (has(m, "filename=\"LogExport1.mma\"")) found = true;
  }
  EXPECT_TRUE(found);
}

// The subject names the gatewayed device: a name a client changed to hold a
// line break while the request waited fails it, nothing sent.
TEST_F(LogExport, ANameChangedToABreakFailsTheMail) {
  SmtpSink sink;
  server("127.0.0.1:" + std::to_string(sink.port()));
  log_with(1);
  export_module();
  add_records(1);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();  // posted; the task is not running yet
  // The name can only be written with the module offline. The request already posted stays valid,
  // and its status is read from the record itself because the module is no longer online to report
  // it.
  Meter::offline(kLox1);
  ASSERT_EQ(Meter::write_text(LOX_setup_handle(0, LOX_S_NAME), "Bay\r\nBcc: x@y"), 1);
  start_task();
  finish(1);
  EXPECT_EQ(EMAIL_get_u32(LOX_Email[0], EMAIL_STATUS), EMAIL_FAILED);
  EXPECT_TRUE(sink.mails().empty());
}

// An export does not retry by itself: one refusal gives the Fail pulse and ends the sending state.
// The position stays at 1 although the log now holds three records. The lower-case "mailto:" is
// accepted as well.
TEST_F(LogExport, ASinkThatIsDownKeepsThePosition) {
  LoopbackRefusingPort down;
  server("127.0.0.1:" + std::to_string(down.port()));
  log_with(1);
  export_module("mailto:ops@example.com");
  start_task();
  add_records(2);
  ASSERT_EQ(Meter::pulse(kExtPulseOut1), 1);
  meter.pass();
  finish(1);
  EXPECT_EQ(lox_pulses(LOX_O_FAIL), 1);
  EXPECT_EQ(LOX_log_position_of_last_email[0], 1u);  // the same records next time
  EXPECT_EQ(lox_events(), std::vector<std::string>{"Send failed"});
  EXPECT_EQ(AnyData_CastTo_Boolean(&LOX_Output[0][LOX_O_SENDING]), 0u);
}

}  // namespace
