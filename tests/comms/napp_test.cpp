// Network header, the VYN application's services and replies, and the
// protocol port control. The whole road over TCP is in tests/e2e.
#include "comms/napp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "comms/nl.h"
#include "comms/prot.h"
#include "framework/revlk.h"
#include "host/amx_ravo.h"
#include "support/security.h"
#include "support/wait_until.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A header {total; id 0x1234; flags; address 1 0x01020304; address 2
// 0x0A0B0C0D; password; service type 1} in front of `data`.
Bytes header_and_data(uint8_t flags, const Bytes& password, const Bytes& data, int total_adjust = 0) {
  Bytes h = {0x12, 0x34, flags, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D};
  h.insert(h.end(), password.begin(), password.end());
  h.push_back(1);
  const int total = static_cast<int>(2 + h.size() + data.size()) + total_adjust;
  Bytes out;
  out.reserve(2 + h.size() + data.size());
  out.push_back(static_cast<uint8_t>(total >> 8));
  out.push_back(static_cast<uint8_t>(total));
  for (uint8_t b : h) out.push_back(b);
  for (uint8_t b : data) out.push_back(b);
  return out;
}

TEST(NetworkHeader, DecodesOnlyWhenTheTotalLengthMatchesTheBytesReceived) {
  struct Case {
    const char* what;
    int total_adjust;
    bool decodes;
  };
  const Case cases[] = {{"exact", 0, true}, {"claims more", 5, false}, {"claims fewer", -1, false}};
  for (const Case& c : cases) {
    Bytes bytes = header_and_data(0, {}, {7, 8, 9}, c.total_adjust);
    nlMessage m;
    const uint32_t header = nlDecodeHeader(&m, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(header != 0, c.decodes) << c.what;
    if (!c.decodes) continue;
    EXPECT_EQ(header, 14u);
    EXPECT_EQ(m.message_id, 0x1234);
    EXPECT_EQ(m.address_1, 0x01020304u);
    EXPECT_EQ(m.address_2, 0x0A0B0C0Du);
    EXPECT_EQ(m.service_type, 1);
    ASSERT_EQ(m.data_length, 3);
    EXPECT_EQ(m.data[0], 7);
  }
}

TEST(NetworkHeader, TruncatedHeaderDoesNotDecode) {
  const Bytes full = header_and_data(4, {0, 0, 0, 0, 0, 0, 0, 9}, {});
  for (std::size_t n = 0; n < full.size(); ++n) {
    Bytes part(full.begin(), full.begin() + static_cast<long>(n));
    if (n > 1) {  // even with a total that matches the short length
      part[0] = 0;
      part[1] = static_cast<uint8_t>(n);
    }
    nlMessage m;
    EXPECT_EQ(nlDecodeHeader(&m, part.data(), static_cast<uint32_t>(n)), 0u) << n;
  }
}

TEST(NetworkHeader, PasswordForms) {
  nlMessage m;
  Bytes two = header_and_data(2, {0xAB, 0xCD}, {0});
  ASSERT_NE(nlDecodeHeader(&m, two.data(), static_cast<uint32_t>(two.size())), 0u);
  EXPECT_EQ(m.password, (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 0xAB, 0xCD}));
  Bytes eight = header_and_data(4, {0x80, 3, 1, 2, 3, 4, 5, 6}, {0});
  ASSERT_NE(nlDecodeHeader(&m, eight.data(), static_cast<uint32_t>(eight.size())), 0u);
  EXPECT_EQ(m.password, (std::array<uint8_t, 8>{0x80, 3, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.data_length, 1);
}

// Serves one request through nappServe with a fresh reply record.
class NappServe : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_ = std::make_unique<nappBuffer>();
    nappInstall(buffer_.get(), ":1", 100, 9600, 1000, 0);
  }
  int serve(uint16_t flags, const Bytes& data, const Bytes& password = {}) {
    request_ = nlMessage{};
    request_bytes_ = data;
    request_.message_id = 77;
    request_.flags = flags;
    request_.link_source = 5;
    request_.address_1 = 11;
    request_.address_2 = 22;
    if (!password.empty())
      std::memcpy(request_.password.data() + 8 - password.size(), password.data(), password.size());
    request_.service_type = 1;
    request_.data = request_bytes_.data();
    request_.data_length = static_cast<int32_t>(request_bytes_.size());
    reply_ = nlMessage{};
    nlBindMessage(&reply_, NL_MESSAGE_BUFFER_SIZE, reply_buffer_.data());
    return nappServe(buffer_.get(), &request_, &reply_);
  }
  Bytes reply_data() const { return Bytes(reply_.data, reply_.data + reply_.data_length); }

  std::unique_ptr<nappBuffer> buffer_;
  nlMessage request_;
  nlMessage reply_;
  Bytes request_bytes_;
  std::array<uint8_t, NL_MESSAGE_BUFFER_SIZE> reply_buffer_{};
};

TEST_F(NappServe, UnknownServiceGetsOneByteWithTheFailedFlag) {
  ASSERT_EQ(serve(0x0131, {7, 1, 2}, {0x12, 0x34}), 1);  // bits 0, 8 set; 2-byte password form
  EXPECT_EQ(reply_data(), Bytes{7});
  EXPECT_EQ(reply_.flags, 0x0070);  // bit 0 and bits 8-15 cleared, bit 6 set, bits 4, 5 kept
  EXPECT_EQ(reply_.message_id, 77);
  EXPECT_EQ(reply_.address_1, 22u);
  EXPECT_EQ(reply_.address_2, 11u);
  EXPECT_EQ(reply_.link_destination, 5);
  EXPECT_EQ(reply_.link_source, 100);
  EXPECT_EQ(reply_.password, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(reply_.service_type, 1);
}

TEST_F(NappServe, NoReplyFlagAndEmptyData) {
  EXPECT_EQ(serve(0x08, {7}), 0);
  EXPECT_EQ(serve(0x00, {}), 0);
}

TEST_F(NappServe, PasswordServiceAnswersTwoBytesAndRefusesShortRequests) {
  struct Case {
    Bytes data;
    uint8_t result;
  };
  // clang-format off
  const Case cases[] = {
      {{31, 0}, 1},                    // op 0: password security off
      {{31, 6}, 0},                    // op 6: nothing
      {{31}, 0},                       // no op byte
      {{31, 2, 0x12}, 0},              // op 2 without its two value bytes
      {{31, 4, 0, 0, 1, 2, 3}, 0},     // op 4 without a whole password field
  };
  // clang-format on
  for (const Case& c : cases) {
    ASSERT_EQ(serve(0, c.data), 1);
    EXPECT_EQ(reply_data(), (Bytes{31, c.result}));
  }
}

TEST_F(NappServe, ServicesWithoutReply) {
  EXPECT_EQ(serve(0, {17, 0, 0, 0x10, 0x00}), 0);  // time set, microseconds 0
  EXPECT_EQ(serve(0, {17, 0, 0}), 0);              // too short: sets nothing
  EXPECT_EQ(serve(0, {18}), 0);                    // wipe
  EXPECT_EQ(serve(0, {2, 0, 0, 0, 1, 9}), 0);      // upgrade: this system answers nothing
  ASSERT_EQ(serve(0, {80, 1, 2}), 1);              // CTTP: no such service here
  EXPECT_EQ(reply_data(), Bytes{80});
  EXPECT_NE(reply_.flags & NL_FLAG_FAILED, 0);
}

TEST_F(NappServe, EachTaskKeepsItsOwnLogin) {
  const Bytes field = {0x00, 0, 0, 0, 0, 0, 0, 0};
  uint8_t seen[8];
  HOST_set_task_id(11);
  ASSERT_EQ(serve(4, {7}, field), 1);
  EXPECT_EQ(REVLK_GetTaskPassword(seen), 1);

  // Another connection without a password neither sees nor clears it.
  std::thread other([&] {
    HOST_set_task_id(12);
    uint8_t mine[8];
    EXPECT_EQ(REVLK_GetTaskPassword(mine), 0);
    serve(0, {7});
    EXPECT_EQ(REVLK_GetTaskPassword(mine), 0);
  });
  other.join();
  EXPECT_EQ(REVLK_GetTaskPassword(seen), 1);
  serve(0, {7});  // this connection's next request without a password ends its login
  EXPECT_EQ(REVLK_GetTaskPassword(seen), 0);
  HOST_set_task_id(0);
}

TEST_F(NappServe, ServiceThirtyOneAndTheHeaderLoginSpeakOneNumber) {
  sectest::SecurityState security;
  // Without security anyone may set the meter password: the 2-byte form.
  ASSERT_EQ(serve(0, {31, 2, 0x12, 0x34}), 1);
  EXPECT_EQ(reply_data(), (Bytes{31, 1}));
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 1);
  EXPECT_EQ(REVLKJQ_GetUser0Password(), 0x1234u);

  struct Login {
    uint16_t flags;
    Bytes password;
    int valid;
  };
  const PasswordField eight = sectest::numeric_field(0, 0x1234);
  const Login logins[] = {
      {2, {0x12, 0x34}, 1},
      {2, {0x12, 0x35}, 0},
      {4, Bytes(eight.begin(), eight.end()), 1},
      {4, {0x80, 0, 0, 0, 0, 0, 0x12, 0x34}, 0},  // the same bytes, alphanumeric
      {0, {}, 0},
  };
  for (const Login& l : logins) {
    ASSERT_EQ(serve(l.flags, {7}, l.password), 1);
    EXPECT_EQ(REVLK_ValidTaskPassword(REVLK_ACCESS_FULL_CONFIG), l.valid) << l.flags << " " << l.password.size();
  }

  // With security on the service wants security rights, and user 0 takes
  // numeric fields only.
  EXPECT_EQ(serve(0, {31, 0}), 1);
  EXPECT_EQ(reply_data(), (Bytes{31, 0}));
  ASSERT_EQ(serve(2, {31, 4, 0x80, 0, 0, 0, 0, 'a', 'b', 'c'}, {0x12, 0x34}), 1);
  EXPECT_EQ(reply_data(), (Bytes{31, 0}));
  EXPECT_EQ(REVLKJQ_GetUser0Password(), 0x1234u);
  ASSERT_EQ(serve(2, {31, 0}, {0x12, 0x34}), 1);
  EXPECT_EQ(reply_data(), (Bytes{31, 1}));
  EXPECT_EQ(REVLK_Get_Password_Security_Enable(), 0);
}

// ---- protocol port control ------------------------------------------------------

TEST(ProtocolPortControl, TaskCountIsCappedAtEight) {
  PROT_SetMaxNumCommTask(12);
  EXPECT_EQ(PROT_NumCommTasks(), 8u);
  EXPECT_NE(PROT_PointToBuffer(7), nullptr);
  EXPECT_EQ(PROT_PointToBuffer(8), nullptr);
  PROT_SetMaxNumCommTask(1);
}

TEST(ProtocolPortControl, SettingsRestartTheApplicationOnlyWhenTheyChange) {
  PROT_SetMaxNumCommTask(1);
  ProtRecord* r = PROT_PointToBuffer(0);
  PROT_Init(r, PROT_VYN);
  PROT_Install(r, ":7700", 100, 9600, 1000, 0);
  PROT_SetBaud(r, 9600);
  PROT_SetUnitID(r, 100);
  EXPECT_EQ(r->done.load(), 0);
  PROT_SetBaud(r, 19200);
  EXPECT_NE(r->done.load(), 0);
  EXPECT_EQ(r->baud.load(), 19200);
  r->done.store(0);
  PROT_SetProtocol(r, PROT_VYN);
  EXPECT_EQ(r->done.load(), 0);
  PROT_SetProtocol(r, PROT_MODBUS_RTU);
  EXPECT_NE(r->done.load(), 0);
  EXPECT_EQ(r->requested_protocol.load(), PROT_MODBUS_RTU);
}

TEST(ProtocolPortControl, LastReceiveTimeRoutineFollowsTheProtocol) {
  PROT_SetMaxNumCommTask(2);
  ProtRecord* a = PROT_PointToBuffer(0);
  ProtRecord* b = PROT_PointToBuffer(1);
  PROT_Init(a, PROT_VYN);
  PROT_Init(b, PROT_VYN);
  PROT_Install(a, ":7701", 100, 9600, 1000, 0);
  PROT_Install(b, ":7702", 100, 9600, 1000, 0);
  PROT_SetLastRXTimeFncPtr(":7702", PROT_VYN);
  EXPECT_EQ(a->last_receive_time.load(), nullptr);
  EXPECT_NE(b->last_receive_time.load(), nullptr);
  PROT_SetLastRXTimeFncPtr(":7702", -4);  // other numbers change nothing
  EXPECT_NE(b->last_receive_time.load(), nullptr);
  PROT_SetLastRXTimeFncPtr(":7702", PROT_MODBUS_TCP);
  EXPECT_EQ(b->last_receive_time.load(), nullptr);
  const SCUTILS_Timetag t = PROT_LastReceiveTime(b);  // the default routine
  EXPECT_EQ(t.time_value, 0u);
  EXPECT_EQ(t.offset, 0);
  PROT_SetMaxNumCommTask(1);
}

TEST(ProtocolPortControl, RunRestartsWithTheRequestedProtocolUntilTerminated) {
  PROT_SetMaxNumCommTask(1);
  ProtRecord* r = PROT_PointToBuffer(0);
  PROT_Init(r, PROT_MODBUS_RTU);
  // A serial device that does not exist: the application keeps opening it
  // again and so notices the done flag (a TCP server would wait for a
  // client first).
  PROT_Install(r, "no-such-device", 100, 9600, 1000, 0);
  r->current_protocol.store(-1);  // PROT_Run sets it when it (re)starts the application
  const uint32_t pauses = PROT_PausesBegun();
  std::thread run([r] { PROT_Run(r); });
  auto wait_for_protocol = [r](int16_t p) {
    fixture::wait_until([r, p] { return PROT_CurrentProtocol(r) == p; });
    return PROT_CurrentProtocol(r);
  };
  EXPECT_EQ(wait_for_protocol(PROT_MODBUS_RTU), PROT_MODBUS_RTU);
  EXPECT_TRUE(fixture::wait_until([pauses] { return PROT_PausesBegun() > pauses; }));
  PROT_SetProtocol(r, PROT_MODBUS_TCP);
  EXPECT_EQ(wait_for_protocol(PROT_MODBUS_TCP), PROT_MODBUS_TCP);
  char name[PROT_PORT_NAME_SIZE];
  PROT_PortName(r, name, sizeof name);
  EXPECT_STREQ(name, "no-such-device");
  PROT_Terminate(r);
  run.join();
}

// A request that comes while the application starts, after the protocol
// and settings were read and before its set-done routine clears the flag,
// is not lost: the run restarts with it. The same for a terminate.
TEST(ProtocolPortControl, ARequestWhileTheApplicationStartsIsNotLost) {
  PROT_SetMaxNumCommTask(1);
  ProtRecord* r = PROT_PointToBuffer(0);
  PROT_Init(r, PROT_MODBUS_RTU);
  PROT_Install(r, "no-such-device", 100, 9600, 1000, 0);
  r->current_protocol.store(-1);
  static std::atomic<int> starts{0};
  starts.store(0);
  PROT_SEAM_setAfterInstall([](ProtRecord* record) {
    switch (starts.fetch_add(1)) {
      case 0: PROT_SetProtocol(record, PROT_MODBUS_TCP); break;
      case 1: PROT_SetBaud(record, 19200); break;
      case 2: PROT_Terminate(record); break;
      default: break;
    }
  });
  std::thread run([r] { PROT_Run(r); });
  // Each request ends the run it came into; the third start's terminate
  // ends PROT_Run itself.
  const bool ended = fixture::wait_until([] { return starts.load() >= 3; });
  EXPECT_TRUE(ended);
  if (!ended) PROT_Terminate(r);  // a lost request: end the run that missed it
  run.join();
  PROT_SEAM_setAfterInstall(nullptr);
  EXPECT_EQ(starts.load(), 3);
  EXPECT_EQ(PROT_CurrentProtocol(r), PROT_MODBUS_TCP);
  EXPECT_EQ(r->baud.load(), 19200);
}

}  // namespace
