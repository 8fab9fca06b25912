// Module types over VYN, as configuration software uses them: an AND/OR
// created by name, linked to two External Booleans, switched online and
// driven by writes of the switches, read back after the program's next
// one-second pass together with the events it logged.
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
constexpr uint16_t kAnd1 = 0x0B00;
constexpr uint16_t kAnd1EvLog = 0x797E;
constexpr uint16_t kAnd1Result = 0x6087;
constexpr uint16_t kAnd1Trigger = 0x692E;
constexpr uint16_t kSwitch1 = 0x608F, kSwitch2 = 0x6090;
constexpr uint16_t kEventLog = 0x1000;

class ModulesE2E : public ClientSession {
 protected:
  void SetUp() override { start({"-n"}); }
};

TEST_F(ModulesE2E, AndOrOfTwoExternalBooleans) {
  auto made = client_.call({Call{kEbvManager, 1500, vyn::enc_text("Ext Bool 1")},
                            Call{kEbvManager, 1500, vyn::enc_text("Ext Bool 2")},
                            Call{kAndManager, 1500, vyn::enc_text("AND/OR 1")}});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->size(), 3u);
  EXPECT_EQ((*made)[0].u, 0x1180u) << (*made)[0].exception_text();
  EXPECT_EQ((*made)[1].u, 0x1181u) << (*made)[1].exception_text();
  EXPECT_EQ((*made)[2].u, kAnd1) << (*made)[2].exception_text();

  std::vector<uint16_t> links(11, 0);
  links[0] = kSwitch1;
  links[1] = kSwitch2;
  auto setup = client_.call({Call{kAnd1EvLog, 22, vyn::enc_text("Log On")}, Call{kAnd1, 1001, vyn::enc_handles(links)},
                             Call{kAnd1, 1031, vyn::enc_boolean(true)}, Call{kSwitch1, 22, vyn::enc_boolean(true)},
                             Call{kSwitch2, 22, vyn::enc_boolean(true)}, Call{kAnd1, 1000, {}}});
  ASSERT_TRUE(setup);
  ASSERT_EQ(setup->size(), 6u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_FALSE((*setup)[k].is_exception()) << k << " " << (*setup)[k].exception_text();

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

}  // namespace
