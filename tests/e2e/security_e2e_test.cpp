// Password security against the program, with two connections: switched on
// by a client, a write refused without the header password and accepted
// with it, a one-minute lockout after eight wrong passwords that holds for
// both connections and ends after its minute (this test waits for it), and
// no password in the program's output.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "meter_process.h"
#include "vyn_security.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;

constexpr uint32_t kPassword = 24681357;
constexpr uint16_t kSecurityOptions = 0x2480;
constexpr uint16_t kLockoutDurationMinutes = 0xB971;

TEST(SecurityE2E, AOneMinuteLockoutHoldsForBothConnectionsAndEnds) {
  std::unique_ptr<MeterProcess> meter;
  const int port = e2e_start_on_a_free_port(meter, METER_BIN_A, {"-n", "-c", "2"});
  ASSERT_NE(port, 0) << meter->output();
  vyn::Client a;
  vyn::Client b;
  ASSERT_TRUE(vyn::connect_checked(a, port, vyn::readable_check()));
  ASSERT_TRUE(vyn::connect_checked(b, port, vyn::readable_check()));
  const Bytes right = vyn::password_field(0, kPassword);

  ASSERT_EQ(a.service(vyn::set_password_request(right)), (Bytes{31, 1}));
  EXPECT_EQ(vyn::write_clock_label(a).code, 11);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 0);
  EXPECT_EQ(vyn::write_clock_label(b).code, 11);  // A's login is A's alone

  auto set = a.call({{kSecurityOptions, 1031, vyn::enc_boolean(false)},
                     {kLockoutDurationMinutes, 22, vyn::enc_unsigned(1)},
                     {kSecurityOptions, 1031, vyn::enc_boolean(true)}},
                    right);
  ASSERT_TRUE(set);
  for (const vyn::Value& v : *set) EXPECT_FALSE(v.is_exception()) << v.exception_text();

  for (uint32_t wrong = 1; wrong <= 8; ++wrong)
    EXPECT_EQ(vyn::write_clock_label(b, vyn::password_field(0, kPassword + wrong)).code, wrong < 8 ? 11 : 10);
  const auto locked_at = std::chrono::steady_clock::now();
  EXPECT_EQ(vyn::write_clock_label(b, right).code, 10);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 10);

  // The lockout runs on the program's wall clock, which a test of the
  // program cannot move: its minute is the case, waited out.
  std::this_thread::sleep_until(locked_at + 58s);
  EXPECT_EQ(vyn::write_clock_label(a, right).code, 10);
  int code = -1;
  while (code != 0 && std::chrono::steady_clock::now() < locked_at + 65s) {
    std::this_thread::sleep_for(500ms);
    code = vyn::write_clock_label(a, right).code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_LT(std::chrono::steady_clock::now(), locked_at + 63s);
  EXPECT_EQ(vyn::write_clock_label(b, right).code, 0);

  a.close();
  b.close();
  meter->send("q\r");
  EXPECT_EQ(meter->wait_exit(30s), 0) << meter->output();
  EXPECT_EQ(meter->output().find(std::to_string(kPassword)), std::string::npos);
}

}  // namespace
