// Alerts and log exports as a user sees them: the program started with -e
// and configured over VYN sends an Alert module's mail and a Log Export
// module's attachment to python3-aiosmtpd on loopback; the mails are read
// back with Python's own mail and XML parsers. A modem alert on "Comm 1"
// (here a TCP client's comm task) is refused while the client stays
// connected and served.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client_session.h"
#include "e2e/command_output.h"
#include "e2e/recorder_calls.h"
#include "support/smtp_sink.h"

namespace {

using namespace std::chrono_literals;
using namespace recorder_calls;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kFactory = 3;
constexpr uint16_t kDeviceNamespace = 0x5743, kDeviceName = 0x5744;
constexpr uint16_t kEthernetComm = 0x0C04, kSmtpServer = 0x137F;
constexpr uint16_t kEventLog = 0x1000;
constexpr uint16_t kSend = 0x68C9;  // External Pulse 28, the second made

// Alert 1 (none in the default framework) and its registers.
constexpr uint16_t kAlrManager = 0xA2, kAlertClass = 558, kAlert1 = 0x1880;
constexpr uint16_t kAlrMessage = 0x134B, kAlrDestination = 0x135F, kAlrLocation = 0x1355, kAlrType = 0x7B11,
                   kAlrComPort = 0x7B1B, kAlrEmailFrom = 0x5520;
constexpr char kAlertEvent[] = "Alert Event";  // the cause of the alert events
constexpr uint16_t kAlrPending = 0x619B, kAlrSending = 0x61A5, kAlrSuccess = 0x6AF4, kAlrFail = 0x6AFE;

// Log Export 1 and its registers.
constexpr uint16_t kLoxManager = 0xB9, kLogExportClass = 584, kLox1 = 0x2380;
constexpr uint16_t kLoxDestination = 0x54F8, kLoxMaxRecords = 0x42E4, kLoxEmailFrom = 0x550C, kLoxName = 0x9814,
                   kLoxType = 0x9828;
constexpr uint16_t kLoxSending = 0x639C, kLoxRecordsSent = 0x3E83, kLoxSuccess = 0x6FCE, kLoxFail = 0x6FE2;

std::string run(const std::string& command) { return e2e_command_output(command); }

// The lines the mail reader prints for one mail file.
std::vector<std::string> read_mail(const std::string& file) {
  std::istringstream in(run("python3 " METER_SOURCE_DIR "/tests/e2e/mail_reader.py '" + file + "'"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class EmailE2E : public ClientSession {
 protected:
  // Holds until `condition` (polled over VYN) or `limit` passes.
  bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(200ms);
    }
    return true;
  }
  uint64_t read(uint16_t handle) { return one(Call{handle, kReadValue, {}}).u; }
  std::string read_text(uint16_t handle) { return one(Call{handle, kReadValue, {}}).text; }
  // A setup register of a module that must be offline for it.
  void offline_write(uint16_t module, const std::vector<Call>& writes) {
    std::vector<Call> calls{online(module, false)};
    calls.insert(calls.end(), writes.begin(), writes.end());
    calls.push_back(online(module));
    ok(client_, calls);
  }
  void smtp_server(int port) { offline_write(kEthernetComm, {text(kSmtpServer, "127.0.0.1:" + std::to_string(port))}); }
  // The effect texts of the events that module wrote since event `from`,
  // with the cause text `cause` when that is not empty.
  std::vector<std::string> events_of(uint16_t module, uint64_t from, const std::string& cause = "") {
    std::vector<std::string> out;
    const uint64_t end = one(Call{kEventLog, kPosition, {}}).u;
    for (uint64_t n = from; n < end; ++n) {
      const auto k = static_cast<uint32_t>(n);
      auto r = client_.call({read_log(kEventLog, k, k)});
      if (!r || r->empty() || (*r)[0].kind != Value::List || (*r)[0].fields.empty()) continue;
      const Value& record = (*r)[0].fields[0];
      if (record.fields.size() < 3 || record.fields[2].fields.size() < 6) continue;
      const Value& event = record.fields[2];
      if (event.fields[4].u == module && (cause.empty() || event.fields[3].text == cause))
        out.push_back(event.fields[5].text);
    }
    return out;
  }
};

// An e-mail alert: its trigger waits out the power-up hold-off, then the
// mail reaches the sink with the sender, recipient, subject and body text
// the module built, and Success pulses.
TEST_F(EmailE2E, TheAlertsMailReachesTheServer) {
  SmtpSink sink;
  ASSERT_NE(sink.port(), 0);
  start({"-n", "-e"});
  smtp_server(sink.port());
  std::vector<uint16_t> links(7, 0);
  links[5] = kTrigger;
  ok(client_, {create(kEpuManager, kExtPulseClass), create(kAlrManager, kAlertClass)});
  ok(client_, {text(kAlrType, "Email"), text(kAlrComPort, "Ethernet"), text(kAlrDestination, "ops@example.com"),
               text(kAlrLocation, "Plant 7"), text(kAlrMessage, "Breaker open, 100%% load"), link(kAlert1, links),
               online(kAlert1), number(kTrigger, 1)});
  const std::string from = read_text(kAlrEmailFrom);
  EXPECT_EQ(from.rfind("Alert1@", 0), 0u) << from;

  ASSERT_TRUE(wait_until([&] { return read(kAlrSuccess) == 1; }, 60s)) << read(kAlrFail);
  EXPECT_EQ(read(kAlrSending), 0u);
  EXPECT_EQ(read(kAlrPending), 0u);
  const std::vector<std::string> files = sink.mail_files();
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> mail = read_mail(files[0]);
  EXPECT_EQ(starting(mail, "header "), (std::vector<std::string>{"header From " + from, "header To ops@example.com",
                                                                 "header Subject [vistrel] ALERT At:Plant 7"}));
  const std::vector<std::string> body = starting(mail, "body ");
  ASSERT_EQ(body.size(), 6u) << run("cat '" + files[0] + "'");
  EXPECT_EQ(body[0], "body Message:Breaker open, 100% load");
  EXPECT_EQ(body[1].rfind("body Time:", 0), 0u);
  EXPECT_EQ(body[1].substr(body[1].size() - 4), " UTC");
  EXPECT_EQ(body[2], "body Priority:128");
  EXPECT_EQ(body[3], "body Owner:");
  EXPECT_EQ(events_of(kAlert1, 0, kAlertEvent),
            (std::vector<std::string>{"MSG32: Module received trigger pulse.", "MSG38: Initiate Email alert.",
                                      "MSG30: Alert send was SUCCESSFUL."}));
}

// A modem alert on "Comm 1": that comm task serves the connected VYN
// client, so the alert is refused (reported once) and stays pending while
// the client goes on being served on its connection.
TEST_F(EmailE2E, AnAlertOnComm1LeavesTheClientServed) {
  start({"-n"});
  std::vector<uint16_t> links(7, 0);
  links[5] = kTrigger;
  ok(client_, {create(kEpuManager, kExtPulseClass), create(kAlrManager, kAlertClass)});
  ok(client_, {text(kAlrType, "ASCII"), text(kAlrComPort, "Comm 1"), text(kAlrDestination, "5551234"),
               text(kAlrMessage, "Breaker open"), link(kAlert1, links), online(kAlert1), number(kTrigger, 1)});
  const std::string refused = "MSG10: Unable to open serial port.";
  ASSERT_TRUE(wait_until(
      [&] {
        const std::vector<std::string> e = events_of(kAlert1, 0, kAlertEvent);
        return std::find(e.begin(), e.end(), refused) != e.end();
      },
      60s));
  // Further steps offer it again without a second report; the client's
  // requests are answered all the while on the same connection.
  for (int k = 0; k < 3; ++k) {
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(read(kAlrPending), 1u);
  }
  EXPECT_EQ(read(kAlrSending), 0u);
  EXPECT_EQ(events_of(kAlert1, 0, kAlertEvent),
            (std::vector<std::string>{"MSG32: Module received trigger pulse.", refused}));
  EXPECT_EQ(meter_->output().find("Client disconnected"), std::string::npos) << meter_->output();
  // Comm changes are not blocked: a Comm module still goes offline and on.
  ok(client_, {online(kEthernetComm, false), online(kEthernetComm)});
}

// A Log Export of a Data Recorder's log: each Send pulse mails the records
// added since the last mail (at most "Max Send Records") as an XML
// attachment that decodes back to the records the log holds.
TEST_F(EmailE2E, TheLogExportsAttachmentHoldsTheLogsNewRecords) {
  SmtpSink sink;
  ASSERT_NE(sink.port(), 0);
  start({"-n", "-e"});
  smtp_server(sink.port());
  offline_write(kFactory, {text(kDeviceNamespace, "Utility"), text(kDeviceName, "Feeder7")});
  ok(client_, {create(kEnvManager, kExtNumClass), create(kEnvManager, kExtNumClass),
               create(kEpuManager, kExtPulseClass), create(kEpuManager, kExtPulseClass)});
  std::vector<uint16_t> recorder(19, 0);
  recorder[0] = kNumber1;
  recorder[1] = kNumber2;
  recorder[17] = kTrigger;
  ok(client_, {create(kDreManager, kDataRecClass), link(kDataRec1, recorder), number(depth_of(kDataRec1), 100),
               text(log_mode_of(kDataRec1), "High Speed Continuous"), online(kDataRec1)});
  auto write_records = [&](uint32_t from, uint32_t to) {
    std::vector<Call> writes;
    for (uint32_t n = from; n < to; ++n)
      writes.push_back({kDataLog1, kWriteValue, vyn::enc_u16_array(record_elements(1700000000 + 60 * n, 10 * n))});
    ok(client_, writes);
  };
  write_records(0, 3);  // before going online: never sent

  ok(client_, {create(kLoxManager, kLogExportClass)});
  ok(client_, {text(kLoxDestination, "MAILTO:ops@example.com"), number(kLoxMaxRecords, 4), text(kLoxName, "Bay-3"),
               text(kLoxType, "PM.1"), link(kLox1, {kDataLog1, 0, kSend}), online(kLox1)});
  const std::string from = read_text(kLoxEmailFrom);
  EXPECT_EQ(from.rfind("LogExport1@", 0), 0u) << from;
  write_records(3, 8);
  ok(client_, {number(kSend, 1)});
  ASSERT_TRUE(wait_until([&] { return read(kLoxSuccess) == 1; }, 30s)) << read(kLoxFail);
  EXPECT_EQ(read(kLoxRecordsSent), 4u);
  EXPECT_EQ(read(kLoxSending), 0u);
  ok(client_, {number(kSend, 1)});  // the fifth new record
  ASSERT_TRUE(wait_until([&] { return read(kLoxSuccess) == 2; }, 30s)) << read(kLoxFail);
  EXPECT_EQ(read(kLoxRecordsSent), 1u);

  // What the log holds, read back as a client reads it: position, time,
  // the two values.
  std::vector<std::string> held;
  auto log = client_.call({read_log(kDataLog1, 3, 7)});
  ASSERT_TRUE(log);
  ASSERT_EQ(log->at(0).kind, Value::List) << log->at(0).exception_text();
  for (const Value& r : log->at(0).fields) {
    ASSERT_GE(r.fields.size(), 4u);
    // The time in the fixed-point form: the seconds halved, then their low
    // bit at the top of the fraction word.
    ASSERT_EQ(r.fields[1].kind, Value::Float);
    ASSERT_EQ(r.fields[1].raw.size(), 8u);
    uint64_t bits = 0;
    for (uint8_t b : r.fields[1].raw) bits = bits << 8 | b;
    const auto t = static_cast<time_t>((bits >> 32) * 2 + ((bits >> 31) & 1));
    char when[32];
    tm parts{};
    gmtime_r(&t, &parts);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &parts);
    held.push_back("record " + std::to_string(r.fields[0].u) + " " + when + " " + std::to_string(r.fields[2].u) + " " +
                   std::to_string(r.fields[3].u));
  }
  ASSERT_EQ(held.size(), 5u);
  EXPECT_EQ(held[0], "record 3 2023-11-14T22:16:20Z 30 31");

  const std::vector<std::string> files = sink.mail_files();
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> records;
  for (const std::string& file : files) {
    const std::vector<std::string> mail = read_mail(file);
    EXPECT_EQ(starting(mail, "header From "), std::vector<std::string>{"header From " + from});
    EXPECT_EQ(starting(mail, "header To "), std::vector<std::string>{"header To ops@example.com"});
    EXPECT_EQ(starting(mail, "file "), std::vector<std::string>{"file LogExport1.mma application/xml"})
        << run("cat '" + file + "'");
    EXPECT_EQ(starting(mail, "log "), std::vector<std::string>{"log Default Bay-3 PM.1"});
    for (const std::string& r : starting(mail, "record ")) records.push_back(r);
  }
  EXPECT_EQ(records, held);
}

}  // namespace
