// Access control over the whole road: clients over TCP to the meter in
// this process (two connections), the clock fixed. Password security
// switched on by a client, writes refused without and accepted with the
// header password, the lockout after eight wrong passwords and its end,
// and each connection's login its own while a lockout holds for both. Then
// several connections logging in and failing while the module-execution
// thread runs its passes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "e2e/vyn_security.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "host/time_ravo.h"
#include "support/meter_server.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;

constexpr uint32_t kNow = 1709251200;
constexpr uint32_t kPassword = 13572468;
constexpr uint16_t kReadValue = 21;

Bytes field(uint8_t user, uint32_t number) { return vyn::password_field(user, number); }

bool connect(vyn::Client& c, int port) { return vyn::connect_checked(c, port, vyn::readable_check()); }

class SecurityRoad : public ::testing::Test {
 protected:
  void SetUp() override { HOST_set_fixed_time(kNow); }
  void TearDown() override {
    REVLK_Set_Password_Security_Disabled();
    HOST_clear_fixed_time();
  }
};

TEST_F(SecurityRoad, PasswordsLockoutAndLoginsOfTwoConnections) {
  benchmeter::Meter meter(2);
  vyn::Client a;
  vyn::Client b;
  ASSERT_TRUE(connect(a, meter.port()));
  ASSERT_TRUE(connect(b, meter.port()));
  const Bytes right = field(0, kPassword);

  // Any client may switch password security on while it is off.
  EXPECT_EQ(a.service(vyn::set_password_request(right)), (Bytes{31, 1}));

  vyn::CallResult r = vyn::write_clock_label(a);
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.text, "Invalid Password");
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 0);
  // Reads need no login.
  EXPECT_EQ(vyn::call_result(b, {vyn::kReadableRegister, kReadValue, {}}).code, 0);
  // A's login is not B's.
  EXPECT_EQ(vyn::write_clock_label(b).code, 11);

  // One-minute lockouts.
  auto values = a.call({{SOP_MODULE_HANDLE, 1031, vyn::enc_boolean(false)},
                        {SOP_LOCKOUT_DURATION_HANDLE, 22, vyn::enc_unsigned(1)},
                        {SOP_MODULE_HANDLE, 1031, vyn::enc_boolean(true)}},
                       right);
  ASSERT_TRUE(values);
  for (const vyn::Value& v : *values) EXPECT_FALSE(v.is_exception()) << v.exception_text();

  // B's failures lock user 0 out for both connections.
  for (uint32_t wrong = 1; wrong <= 8; ++wrong) {
    r = vyn::write_clock_label(b, field(0, kPassword + wrong));
    EXPECT_EQ(r.code, wrong < 8 ? 11 : 10) << wrong;
    EXPECT_EQ(r.text, "Invalid Password");
  }
  EXPECT_EQ(vyn::write_clock_label(b, right).code, 10);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 10);

  HOST_set_fixed_time(kNow + 60);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 10);
  HOST_set_fixed_time(kNow + 61);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 0);
  EXPECT_EQ(vyn::write_clock_label(b, right).code, 0);

  // Password security off again, by a client with the rights.
  EXPECT_EQ(a.service({31, 0}), (Bytes{31, 0}));
  EXPECT_EQ(a.service({31, 0}, right), (Bytes{31, 1}));
  EXPECT_EQ(vyn::write_clock_label(b).code, 0);
}

// Connections logging in, failing and writing while the module-execution
// thread runs a pass every second of the (moving) clock: every request is
// answered, and the sanitizer builds see the threads meet.
TEST_F(SecurityRoad, ConnectionsLogInAndFailDuringTheOneSecondPass) {
  constexpr uint32_t kConnections = 4;
  constexpr int kRequests = 40;
  benchmeter::Meter meter(kConnections);
  {
    vyn::Client c;
    ASSERT_TRUE(connect(c, meter.port()));
    ASSERT_EQ(c.service(vyn::set_password_request(field(0, kPassword))), (Bytes{31, 1}));
  }
  std::atomic<bool> stop{false};
  std::thread modules([&stop] { main_vynModuleExecutionThread(stop); });
  // A clock that moves on its own, a second every 5 ms, while the clients
  // work: the pace is the case, nothing waits on it.
  std::thread clock([&stop] {
    for (uint32_t t = kNow; !stop.load(); ++t) {
      HOST_set_fixed_time(t);
      std::this_thread::sleep_for(5ms);
    }
  });
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (uint32_t k = 0; k < kConnections; ++k) {
    clients.emplace_back([&, k] {
      vyn::Client c;
      if (!connect(c, meter.port())) return;
      for (int i = 0; i < kRequests; ++i) {
        const bool wrong = (i + static_cast<int>(k)) % 3 == 0;
        const uint32_t password = wrong ? kPassword + 1 + static_cast<uint32_t>(i) : kPassword;
        const vyn::CallResult r = vyn::write_clock_label(c, field(0, password));
        if (r.code >= 0) answered.fetch_add(1);
      }
    });
  }
  for (auto& t : clients) t.join();
  stop.store(true);
  clock.join();
  modules.join();
  EXPECT_EQ(answered.load(), static_cast<int>(kConnections) * kRequests);
}

}  // namespace
