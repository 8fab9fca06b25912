// A disturbance over VYN: with the default framework installed, a client
// creates an External Numeric, links the Sag/Swell module's V1 to it, sets a
// nominal, and drives one sag through it while the program runs its
// one-second passes.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <string>
#include <thread>

#include "meter_process.h"
#include "vyn_client.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kReadValue = 21;
constexpr uint16_t kWriteValue = 22;
constexpr uint16_t kWriteInputs = 1001;
constexpr uint16_t kWriteState = 1031;
constexpr uint16_t kCreate = 1500;
constexpr uint16_t kEnvManager = 0x8F;
constexpr uint16_t kEnvClass = 546, kNumber1 = 0x5ADC;  // the first External Numeric: 0x0D00
constexpr uint16_t kSag = 0x1400;
constexpr uint16_t kDistState = 0x60D1, kDistV1Min = 0x5AFF, kDistV1Avg = 0x5B03, kNomVolts = 0x721A;
constexpr uint16_t kEvPriority = 0x721C;

const std::string kPrompt = "Type \"?\" for help\n\n>";

// An unsigned array of 16-bit elements (fewer than 14; 7 to 127 of them):
// the array key, the count nibble, a one-byte raw length, the elements.
Bytes enc_u16_array(const std::vector<uint16_t>& elements) {
  const std::size_t n = elements.size();
  Bytes out = {0xFE, static_cast<uint8_t>((n << 4) | 0xD), static_cast<uint8_t>(2 * n)};
  for (uint16_t e : elements) {
    out.push_back(static_cast<uint8_t>(e >> 8));
    out.push_back(static_cast<uint8_t>(e));
  }
  return out;
}

float as_float(const Value& v) {
  uint32_t bits = 0;
  for (uint8_t b : v.raw) bits = (bits << 8) | b;
  return std::bit_cast<float>(bits);
}

class PqE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = e2e_free_port();
    meter_ = std::make_unique<MeterProcess>(METER_BIN_A, std::vector<std::string>{"-p", std::to_string(port_)});
    ASSERT_TRUE(meter_->wait_for(kPrompt)) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
  }
  void TearDown() override {
    client_.close();
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  }
  // One call that must succeed (its single result is not an exception).
  Value call(uint16_t handle, uint16_t method, Bytes argument = {}) {
    auto r = client_.call({Call{handle, method, std::move(argument)}});
    EXPECT_TRUE(r && r->size() == 1) << handle << " " << method;
    if (!r || r->empty()) return Value{};
    EXPECT_FALSE(r->front().is_exception()) << handle << " " << method << ": " << r->front().exception_text();
    return r->front();
  }
  // Polls DistState until it reads `on` (the program steps once a second;
  // until its first step after going online DistState is not available).
  bool wait_for_state(bool on) {
    for (int i = 0; i < 50; ++i) {
      const auto r = client_.call({Call{kDistState, kReadValue, {}}});
      if (r && r->size() == 1 && r->front().kind == Value::Boolean && (r->front().u != 0) == on) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};

TEST_F(PqE2E, AnExternalNumericDrivesOneSag) {
  call(kEnvManager, kCreate, vyn::enc_unsigned(kEnvClass));  // the first free instance
  call(kNumber1, kWriteValue, vyn::enc_unsigned(120));
  call(kSag, kWriteState, vyn::enc_boolean(false));
  call(kSag, kWriteInputs, enc_u16_array({kNumber1, 0, 0, 0, 0, 0, 0x7800, 0, 0x6092}));
  call(kNomVolts, kWriteValue, vyn::enc_unsigned(120));
  call(kEvPriority, kWriteValue, vyn::enc_unsigned(127));
  call(kSag, kWriteState, vyn::enc_boolean(true));
  ASSERT_TRUE(wait_for_state(false));

  call(kNumber1, kWriteValue, vyn::enc_unsigned(100));  // 83.3 % of nominal
  ASSERT_TRUE(wait_for_state(true));
  std::this_thread::sleep_for(1100ms);
  call(kNumber1, kWriteValue, vyn::enc_unsigned(120));
  ASSERT_TRUE(wait_for_state(false));

  const Value min = call(kDistV1Min, kReadValue);
  ASSERT_EQ(min.kind, Value::Float);
  EXPECT_NEAR(as_float(min), 83.3333, 1e-3);
  const Value avg = call(kDistV1Avg, kReadValue);
  ASSERT_EQ(avg.kind, Value::Unsigned);
  EXPECT_EQ(avg.u, 83u);
}

}  // namespace
