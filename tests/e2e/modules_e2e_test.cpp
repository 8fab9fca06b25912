// Module types over VYN, as configuration software uses them: an AND/OR
// (the default framework holds all fifty: its last is taken offline and set
// up anew) linked to two External Booleans created by name, switched online
// and driven by writes of the switches, read back after the program's next
// one-second pass together with the events it logged; a Time Of Use module
// programmed with calendar texts and driven by local times.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_session.h"

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kEbvManager = 0x90;
constexpr uint16_t kAndManager = 0x9C;
constexpr uint16_t kAnd1 = 0x0B31;  // AND/OR 50
constexpr uint16_t kAnd1Mode = 0x7CD4, kAnd1EvLog = 0x7CF2;
constexpr uint16_t kAnd1Result = 0x62A5;
constexpr uint16_t kAnd1Trigger = 0x6E9B;
constexpr uint16_t kSwitch1 = 0x633E, kSwitch2 = 0x633F;  // Ext Bool 33 and 34, free in the framework
constexpr uint16_t kEventLog = 0x1000;
constexpr uint16_t kEnvManager = 0x8F, kTouManager = 0xAD;
constexpr uint16_t kLocalTime = 0x4B84;  // Ext Num 31, free in the framework
constexpr uint16_t kTou2 = 0x1F01, kTou2Weekdays = 0x5170, kTou2WeekdayRates = 0x50D0;
constexpr uint16_t kTou2RateA = 0x6235, kTou2RateB = 0x623D, kTou2RateChange = 0x6F27;
constexpr uint32_t kMonday = 1401667200;  // 2014-06-02 00:00:00 local time

class ModulesE2E : public ClientSession {
 protected:
  void SetUp() override { start({"-n"}); }
  // Writes one register; the exception text of a refusal, "" when taken.
  std::string write(uint16_t handle, const vyn::Bytes& value) {
    const Value v = one(Call{handle, 22, value});
    return v.is_exception() ? v.exception_text() : "";
  }
};

TEST_F(ModulesE2E, AndOrOfTwoExternalBooleans) {
  auto made = client_.call(
      {Call{kEbvManager, 1500, vyn::enc_text("Ext Bool 33")}, Call{kEbvManager, 1500, vyn::enc_text("Ext Bool 34")},
       Call{kAndManager, 1500, vyn::enc_text("AND/OR 50")}, Call{kAnd1, 1031, vyn::enc_boolean(false)}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 4u);
  EXPECT_EQ((*made)[0].u, 0x11A0u) << (*made)[0].exception_text();
  EXPECT_EQ((*made)[1].u, 0x11A1u) << (*made)[1].exception_text();
  EXPECT_EQ((*made)[2].exception_text(), "Already Exists");
  EXPECT_FALSE((*made)[3].is_exception()) << (*made)[3].exception_text();

  std::vector<uint16_t> links(11, 0);
  links[0] = kSwitch1;
  links[1] = kSwitch2;
  auto setup = client_.call({Call{kAnd1Mode, 22, vyn::enc_text("AND")}, Call{kAnd1EvLog, 22, vyn::enc_text("Log On")},
                             Call{kAnd1, 1001, vyn::enc_handles(links)}, Call{kAnd1, 1031, vyn::enc_boolean(true)},
                             Call{kSwitch1, 22, vyn::enc_boolean(true)}, Call{kSwitch2, 22, vyn::enc_boolean(true)},
                             Call{kAnd1, 1000, {}}});
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->size(), 7u);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_FALSE((*setup)[k].is_exception()) << k << " " << (*setup)[k].exception_text();

  // The first evaluation: on, one Trigger pulse, no event.
  ASSERT_TRUE(wait_for_value(kAnd1Result, 1));
  EXPECT_EQ(one(Call{kAnd1Trigger, 21, {}}).u, 1u);
  const uint64_t counter = one(Call{kEventLog, 40, {}}).u;

  // Switch 2 off: the Result follows at the next pass, with one event for
  // the source that changed it.
  EXPECT_FALSE(one(Call{kSwitch2, 22, vyn::enc_boolean(false)}).is_exception());
  ASSERT_TRUE(wait_for_value(kAnd1Result, 0));
  const uint64_t after = one(Call{kEventLog, 40, {}}).u;
  ASSERT_GE(after, counter + 1);
  bool found = false;
  for (uint64_t n = counter; n < after; ++n) {
    const auto k = static_cast<uint32_t>(n);
    auto read = client_.call({Call{kEventLog, 21, vyn::enc_range(k, k)}});
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->empty());
    const Value& records = (*read)[0];
    ASSERT_EQ(records.kind, Value::List) << records.exception_text();
    ASSERT_EQ(records.fields.size(), 1u);
    const Value& record = records.fields[0];
    ASSERT_EQ(record.fields.size(), 3u);  // number, time, event
    EXPECT_EQ(record.fields[0].u, n);
    const Value& event = record.fields[2];
    ASSERT_EQ(event.kind, Value::Structure);
    ASSERT_EQ(event.fields.size(), 6u);
    if (event.fields[2].u != kSwitch2) continue;  // the cause
    found = true;
    EXPECT_EQ(event.fields[0].u, 15u);  // priority
    EXPECT_EQ(event.fields[1].u, 0u);   // state
    EXPECT_EQ(event.fields[3].text, "OFF");
    EXPECT_EQ(event.fields[4].u, kAnd1Result);
    EXPECT_EQ(event.fields[5].text, "OFF");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(one(Call{kAnd1Trigger, 21, {}}).u, 1u);
}

// A Time Of Use module programmed over VYN: a refused calendar text answers
// the input marked at the fault, a good one is taken, and once online the
// module follows the local times an External Numeric gives it.
TEST_F(ModulesE2E, TimeOfUseFollowsItsCalendar) {
  auto made = client_.call(
      {Call{kEnvManager, 1500, vyn::enc_text("Ext Num 31")}, Call{kTouManager, 1500, vyn::enc_text("Time Of Use 2")}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 2u);
  EXPECT_EQ((*made)[1].u, kTou2) << (*made)[1].exception_text();

  const Value refused = one(Call{kTou2Weekdays, 22, vyn::enc_text("MON, TUE, MON")});
  ASSERT_TRUE(refused.is_exception());
  EXPECT_EQ(refused.exception_code(), 3u);
  EXPECT_EQ(refused.exception_text(), "MON, TUE, MON {A day of the week has been specified more than once} ");
  EXPECT_EQ(write(kTou2Weekdays, vyn::enc_text("MON-SUN")), "");
  EXPECT_EQ(one(Call{kTou2Weekdays, 21, {}}).text, "MON-SUN");
  EXPECT_EQ(write(kTou2WeekdayRates, vyn::enc_text("A 00:00, B 08:00, A 20:00.")), "");

  auto online =
      client_.call({Call{kTou2, 1001, vyn::enc_handles({0, kLocalTime})}, Call{kTou2, 1031, vyn::enc_boolean(true)}});
  ASSERT_TRUE(online);
  ASSERT_EQ(online->size(), 2u);
  for (const Value& v : *online) EXPECT_FALSE(v.is_exception()) << v.exception_text();

  EXPECT_EQ(write(kLocalTime, vyn::enc_unsigned(kMonday + 7 * 3600 + 59 * 60 + 1)), "");
  ASSERT_TRUE(wait_for_value(kTou2RateA, 1));
  EXPECT_EQ(one(Call{kTou2RateChange, 21, {}}).u, 0u);
  EXPECT_EQ(write(kLocalTime, vyn::enc_unsigned(kMonday + 8 * 3600 + 1)), "");
  ASSERT_TRUE(wait_for_value(kTou2RateB, 1));
  EXPECT_EQ(one(Call{kTou2RateA, 21, {}}).u, 0u);
  EXPECT_EQ(one(Call{kTou2RateChange, 21, {}}).u, 1u);
}

}  // namespace
