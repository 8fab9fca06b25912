// A dip over VYN, as configuration software sets one up: External Numerics
// give a Disturbance Analyzer its source and nominal, the analyzer's
// DistEnd evaluates a Bin that classifies the dip by depth and duration, and
// a Data Recorder records the Bin's count at each disturbance end. The
// client drives one dip and reads the events, the count and the record
// back while the program runs its one-second passes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client_session.h"

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kReadValue = 21, kWriteValue = 22, kLink = 1001, kState = 1031, kPosition = 40;
constexpr uint16_t kEnvManager = 0x8F, kDanManager = 0xB4, kBinManager = 0xB1, kDreManager = 0x84;
// The start-up installs the default framework (its thirty External Numerics,
// five analyzers, nine Bins and 38 Data Recorders) even with -n: the test
// takes the next ones.
constexpr uint16_t kNumber1 = 0x4B84, kNumber2 = 0x4B85;                 // Ext Num 31 and 32
constexpr uint16_t kDan1 = 0x2185, kPickup = 0x4128, kDropout = 0x412E;  // Disturbance Analyzer 6
constexpr uint16_t kExtreme1 = 0x4F38, kDuration1 = 0x4F4A, kDistEnd1 = 0x6F59, kLimit1 = 0x6313;
constexpr uint16_t kBin1 = 0x2009, kRule1 = 0x537A, kBinPriority = 0x40AD, kBin1Count = 0x4D55;  // Bin 10
constexpr uint16_t kDataRec1 = 0x0826, kDepth = 0x4183, kLogMode = 0xC184, kDataLog1 = 0x0FB4;   // Data Rec 39
constexpr uint16_t kEventLog = 0x1000;

class DisturbanceE2E : public ClientSession {
 protected:
  void SetUp() override { start({"-n"}); }
  void ok(const std::vector<Call>& calls) {
    auto v = client_.call(calls);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), calls.size());
    for (std::size_t k = 0; k < calls.size(); ++k)
      EXPECT_FALSE((*v)[k].is_exception())
          << std::hex << calls[k].handle << " " << std::dec << calls[k].method << ": " << (*v)[k].exception_text();
  }
  static Call create(uint16_t manager, const char* name) { return {manager, 1500, vyn::enc_text(name)}; }
  static Call write(uint16_t reg, uint32_t v) { return {reg, kWriteValue, vyn::enc_unsigned(v)}; }
  static Call text(uint16_t reg, const char* t) { return {reg, kWriteValue, vyn::enc_text(t)}; }
  static Call online(uint16_t module) { return {module, kState, vyn::enc_boolean(true)}; }
};

TEST_F(DisturbanceE2E, ADipClassifiedByABinAndRecorded) {
  ok({create(kEnvManager, "Ext Num 31"), create(kEnvManager, "Ext Num 32"), write(kNumber1, 120),
      write(kNumber2, 120)});
  ok({create(kDanManager, "Disturbance Analyzer 6"),
      write(kPickup, 90),
      write(kDropout, 91),
      {kDan1, kLink, vyn::enc_handles({kNumber1, 0, 0, kNumber2, 0, 0})},
      online(kDan1)});
  ok({create(kBinManager, "Bin 10"),
      text(kRule1, "80 <= A < 90 & 1 <= B <= 10"),
      write(kBinPriority, 40),
      {kBin1, kLink, vyn::enc_handles({kExtreme1, kDuration1, 0, 0, kDistEnd1, 0, 0})},
      online(kBin1)});
  std::vector<uint16_t> sources(19, 0);
  sources[0] = kBin1Count;
  sources[1] = kExtreme1;
  sources[17] = kDistEnd1;  // Record
  ok({create(kDreManager, "Data Rec 39"),
      {kDataRec1, kLink, vyn::enc_u16_array(sources)},
      write(kDepth, 10),
      text(kLogMode, "High Speed Continuous"),
      online(kDataRec1)});
  ASSERT_TRUE(wait_for_value(kLimit1, 0));
  const uint64_t events_before = one(Call{kEventLog, kPosition, {}}).u;

  ok({write(kNumber1, 100)});  // 83.3 % of the nominal
  ASSERT_TRUE(wait_for_value(kLimit1, 1));
  // The dip lasts two seconds: its length is the case (the Bin takes dips
  // of 1 to 10 s), not a wait for the program.
  std::this_thread::sleep_for(2s);
  ok({write(kNumber1, 120)});
  ASSERT_TRUE(wait_for_value(kLimit1, 0));
  ASSERT_TRUE(wait_for_value(kBin1Count, 1));
  EXPECT_EQ(one(Call{kExtreme1, kReadValue, {}}).kind, Value::Float) << "a fixed-point percentage";

  // The record of the disturbance's end holds the count.
  for (int tries = 0; tries < 40 && one(Call{kDataLog1, kPosition, {}}).u == 0; ++tries)
    std::this_thread::sleep_for(100ms);
  auto log = client_.call({Call{kDataLog1, kReadValue, vyn::enc_range(0, 5)}});
  ASSERT_TRUE(log);
  const Value& records = log->at(0);
  ASSERT_EQ(records.kind, Value::List) << records.exception_text();
  ASSERT_EQ(records.fields.size(), 1u);
  ASSERT_GE(records.fields[0].fields.size(), 3u);
  EXPECT_EQ(records.fields[0].fields[2].u, 1u);

  // The events: the start and end of the dip, then the Bin's.
  const uint64_t events_after = one(Call{kEventLog, kPosition, {}}).u;
  std::vector<std::string> seen;
  for (uint64_t n = events_before; n < events_after; ++n) {
    auto read =
        client_.call({Call{kEventLog, kReadValue, vyn::enc_range(static_cast<uint32_t>(n), static_cast<uint32_t>(n))}});
    ASSERT_TRUE(read);
    const Value& record = read->at(0).fields.at(0);
    const Value& event = record.fields.at(2);
    ASSERT_EQ(event.fields.size(), 6u);
    if (event.fields[2].u == kNumber1 && event.fields[4].u == kLimit1)
      seen.push_back(std::to_string(event.fields[1].u) + " " + event.fields[3].text);
    if (event.fields[2].u == kRule1) {
      EXPECT_EQ(event.fields[0].u, 40u);
      EXPECT_EQ(event.fields[4].u, kBin1Count);
      seen.push_back(event.fields[3].text + " " + event.fields[5].text);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Disturbance Start", "2 Disturbance End", "Rule True Incremented"}));
}

}  // namespace
