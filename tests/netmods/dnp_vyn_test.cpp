// The DNP slave modules as configuration software meets them over VYN, in
// the meter served in this process with its default framework (the
// desktop's DNP answers, no engine): a DNP Slave Export made by name,
// exporting an External Boolean as a binary input, uses one place of each
// port's binary-input buffer per change of the switch, down to 0, where the
// count stays. The one-second passes run on a fixed clock.
#include <gtest/gtest.h>

#include <vector>

#include "app/main.h"
#include "e2e/vyn_client.h"
#include "framework/fwlock.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/harmonics.h"
#include "support/meter_server.h"

namespace {

using vyn::Call;
using vyn::Value;

constexpr uint16_t kEbvManager = 0x90, kDseManager = 0xA5;
constexpr uint16_t kSwitch = 0x633E;  // Ext Bool 33, free in the framework
constexpr uint16_t kDse15 = 0x198E;   // free in the framework
constexpr uint16_t kDse15BasePoint = 0x738A, kDse15EventObj = 0x7B43;
constexpr uint16_t kBinInEv[3] = {0x5CEF, 0xAFF4, 0xAFF5};  // of DNP ports 1 to 3
constexpr uint32_t kStart = 1750000000;

int64_t number(const Value& v) { return v.kind == Value::Signed ? v.s : static_cast<int64_t>(v.u); }

TEST(DnpOverVyn, BinaryInputBufferCountsDownToZeroAsTheSwitchToggles) {
  HOST_set_fixed_time(kStart);
  benchmeter::Meter meter(1);
  {
    FrameworkLock lock;
    CalcInit();
    HarmonicsInit();
  }
  vyn::Client client;
  ASSERT_TRUE(vyn::connect_checked(client, meter.port(), {{kBinInEv[0], 21, {}}}));
  auto one = [&](const Call& c) {
    auto values = client.call({c});
    EXPECT_TRUE(values && values->size() == 1);
    return values && !values->empty() ? (*values)[0] : Value{};
  };
  auto made = client.call({Call{kEbvManager, 1500, vyn::enc_text("Ext Bool 33")},
                           Call{kDseManager, 1500, vyn::enc_text("DNP Slave Export 15")}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 2u);
  EXPECT_EQ((*made)[1].u, kDse15) << (*made)[1].exception_text();
  auto setup = client.call({Call{kDse15BasePoint, 22, vyn::enc_unsigned(16)},
                            Call{kDse15EventObj, 22, vyn::enc_text("Enable Event Objects")},
                            Call{kDse15, 1001, vyn::enc_handles({kSwitch, 0, 0, 0, 0})},
                            Call{kSwitch, 22, vyn::enc_boolean(false)}, Call{kDse15, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->size(), 5u);
  for (const Value& v : *setup) EXPECT_FALSE(v.is_exception()) << v.exception_text();

  uint32_t now = kStart;
  for (int toggle = 0; toggle <= 28; ++toggle) {
    SCOPED_TRACE(toggle);
    EXPECT_FALSE(one(Call{kSwitch, 22, vyn::enc_boolean(toggle % 2 == 1)}).is_exception());
    HOST_set_fixed_time(++now);
    MAIN_module_execution_pass();
    // The first value is only remembered; each change after it is one event.
    const int64_t left = toggle < 25 ? 25 - toggle : 0;
    for (uint16_t reg : kBinInEv) EXPECT_EQ(number(one(Call{reg, 21, {}})), left) << std::hex << reg;
  }
  // The default framework's points queue nothing here: the other buffers
  // are full.
  for (uint16_t reg : {0x5CF0, 0x5CF1, 0x5CF2}) EXPECT_EQ(number(one(Call{reg, 21, {}})), 25) << std::hex << reg;
  EXPECT_EQ(number(one(Call{0x5CF3, 21, {}})), 50);
  HOST_clear_fixed_time();
}

}  // namespace
