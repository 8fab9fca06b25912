// A disturbance over VYN: with the default framework installed, a client
// creates an External Numeric, links the Sag/Swell module's V1 to it, sets a
// nominal, and drives one sag through it while the program runs its
// one-second passes.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <thread>

#include "client_session.h"

namespace {

using vyn::Call;
using vyn::Value;

constexpr uint16_t kReadValue = 21;
constexpr uint16_t kWriteValue = 22;
constexpr uint16_t kEnvManager = 0x8F;
constexpr uint16_t kEnvClass = 546, kNumber1 = 0x4B84;  // the first free External Numeric: Ext Num 31
constexpr uint16_t kSag = 0x1400;
constexpr uint16_t kDistState = 0x60D1, kDistV1Min = 0x5AFF, kDistV1Avg = 0x5B03, kNomVolts = 0x721A;
constexpr uint16_t kEvPriority = 0x721C;

float as_float(const Value& v) {
  uint32_t bits = 0;
  for (uint8_t b : v.raw) bits = (bits << 8) | b;
  return std::bit_cast<float>(bits);
}

class PqE2E : public ClientSession {
 protected:
  void SetUp() override { start({}); }  // with the default framework
  void ok(const Call& c) {
    const Value v = one(c);
    EXPECT_FALSE(v.is_exception()) << c.handle << " " << c.method << ": " << v.exception_text();
  }
};

TEST_F(PqE2E, AnExternalNumericDrivesOneSag) {
  ok(Call{kEnvManager, 1500, vyn::enc_unsigned(kEnvClass)});  // the first free instance
  ok(Call{kNumber1, kWriteValue, vyn::enc_unsigned(120)});
  ok(Call{kSag, 1031, vyn::enc_boolean(false)});
  ok(Call{kSag, 1001, vyn::enc_handles({kNumber1, 0, 0, 0, 0, 0, 0x7800, 0, 0x6092})});
  ok(Call{kNomVolts, kWriteValue, vyn::enc_unsigned(120)});
  ok(Call{kEvPriority, kWriteValue, vyn::enc_unsigned(127)});
  ok(Call{kSag, 1031, vyn::enc_boolean(true)});
  ASSERT_TRUE(wait_for_value(kDistState, 0));

  ok(Call{kNumber1, kWriteValue, vyn::enc_unsigned(100)});  // 83.3 % of nominal
  ASSERT_TRUE(wait_for_value(kDistState, 1));
  // The sag lasts over a second, as a real one does: its length is the
  // case, not a wait for the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ok(Call{kNumber1, kWriteValue, vyn::enc_unsigned(120)});
  ASSERT_TRUE(wait_for_value(kDistState, 0));

  const Value min = one(Call{kDistV1Min, kReadValue, {}});
  ASSERT_EQ(min.kind, Value::Float);
  EXPECT_NEAR(as_float(min), 83.3333, 1e-3);
  const Value avg = one(Call{kDistV1Avg, kReadValue, {}});
  ASSERT_EQ(avg.kind, Value::Unsigned);
  EXPECT_EQ(avg.u, 83u);
}

}  // namespace
