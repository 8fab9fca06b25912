// The Arithmetic module over VYN, as configuration software uses it: made by
// name, linked to an External Numeric, a bad formula refused with the
// parser's text and a good one taken, its Result read after the program's
// next one-second pass.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "meter_process.h"
#include "vyn_client.h"

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kEnvManager = 0x8F, kArtManager = 0x9E;
// Ext Num 31 and Arithmetic 38, free in the default framework.
constexpr uint16_t kNumber1 = 0x4B84;
constexpr uint16_t kArt1 = 0x1525, kFormula1 = 0x5238, kResult1 = 0x4C03;

// A float as the value encoding carries it (big-endian single precision).
bool as_float(const Value& v, float* out) {
  if (v.kind != Value::Float || v.raw.size() != 4) return false;
  uint32_t bits = 0;
  for (uint8_t b : v.raw) bits = bits << 8 | b;
  *out = std::bit_cast<float>(bits);
  return true;
}

TEST(ArithmeticE2E, FormulaOverVyn) {
  std::unique_ptr<MeterProcess> meter;
  const int port = e2e_start_on_a_free_port(meter, METER_BIN_A, {"-n"});
  ASSERT_NE(port, 0) << meter->output();
  vyn::Client client;
  ASSERT_TRUE(client.connect(port));

  auto made = client.call(
      {Call{kEnvManager, 1500, vyn::enc_text("Ext Num 31")}, Call{kArtManager, 1500, vyn::enc_text("Arithmetic 38")}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 2u);
  EXPECT_EQ((*made)[1].u, kArt1) << (*made)[1].exception_text();

  std::vector<uint16_t> links(11, 0);
  links[0] = kNumber1;
  auto setup = client.call({Call{kArt1, 1001, vyn::enc_handles(links)}, Call{kFormula1, 22, vyn::enc_text("S1+S9")},
                            Call{kFormula1, 22, vyn::enc_text("S1*2+0.5")}, Call{kArt1, 1031, vyn::enc_boolean(true)},
                            Call{kNumber1, 22, vyn::enc_unsigned(3)}, Call{kFormula1, 21, {}}});
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->size(), 6u);
  EXPECT_FALSE((*setup)[0].is_exception()) << (*setup)[0].exception_text();
  ASSERT_TRUE((*setup)[1].is_exception());
  EXPECT_EQ((*setup)[1].exception_code(), 3u);
  EXPECT_EQ((*setup)[1].exception_text(), "S1+S9 {Input register 9 does not exist} ");
  for (std::size_t k = 2; k < 5; ++k)
    EXPECT_FALSE((*setup)[k].is_exception()) << k << " " << (*setup)[k].exception_text();
  EXPECT_EQ((*setup)[5].text, "S1*2+0.5");

  float value = 0;
  bool seen = false;
  for (auto until = std::chrono::steady_clock::now() + 5s; !seen && std::chrono::steady_clock::now() < until;) {
    auto r = client.call({Call{kResult1, 21, {}}});
    ASSERT_TRUE(r && !r->empty());
    seen = as_float((*r)[0], &value) && value == 6.5f;
    if (!seen) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(seen) << value;
  client.close();
  meter->send("q\r");
  EXPECT_EQ(meter->wait_exit(30s), 0) << meter->output();
}

}  // namespace
