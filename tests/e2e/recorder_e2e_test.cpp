// Recorders over TCP: a client makes, links and switches on Data and
// Waveform Recorders and reads their logs and the event log back with the
// log read of Map3; several clients at once while the recorders write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/meter_process.h"
#include "e2e/recorder_calls.h"
#include "e2e/vyn_client.h"

namespace {

using namespace std::chrono_literals;
using vyn::Bytes;
using vyn::Call;
using vyn::Value;
using namespace recorder_calls;

constexpr uint16_t kDataRec2 = 0x0827;  // Data Recorder 40
constexpr uint16_t kDataLog2 = 0x0FB5;
constexpr uint16_t kEventLog = 0x1000;
constexpr uint16_t kV1 = 0x0F07;

class RecorderE2E : public ::testing::Test {
 protected:
  void start(int connections = 1) {
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, {"-n", "-c", std::to_string(connections)});
    ASSERT_NE(port_, 0) << meter_->output();
  }
  void TearDown() override {
    if (!meter_) return;
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
  }
  // The next Data Recorder: sources Ext Num 31 and 32, Record the trigger,
  // Circular, `depth`, in the page pool.
  void make_data_recorder(vyn::Client& c, uint16_t module, uint32_t depth) {
    std::vector<uint16_t> links(19, 0);
    links[0] = kNumber1;
    links[1] = kNumber2;
    links[17] = kTrigger;
    ok(c, {create(kDreManager, kDataRecClass),
           {module, kLink, vyn::enc_u16_array(links)},
           number(depth_of(module), depth),
           text(log_mode_of(module), "High Speed Continuous"),
           online(module)});
  }

  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
};

TEST_F(RecorderE2E, LogsWaveformsAndEventsReadBack) {
  start();
  vyn::Client c;
  ASSERT_TRUE(c.connect(port_));
  ok(c, {create(kEnvManager, kExtNumClass), create(kEnvManager, kExtNumClass), create(kEpuManager, kExtPulseClass),
         number(kNumber1, 7), number(kNumber2, 9)});

  // A log holding records 50 to 80: 50 records written by the client, then
  // offline and online again (the records go, the numbering stays), then 31.
  make_data_recorder(c, kDataRec1, 100);
  auto write_records = [&](uint32_t from, uint32_t to) {
    for (uint32_t n = from; n < to;) {
      std::vector<Call> writes;
      for (; n < to && writes.size() < 10; ++n)
        writes.push_back({kDataLog1, kWriteValue, vyn::enc_u16_array(record_elements(1000 + n, n))});
      ok(c, writes);
    }
  };
  write_records(0, 50);
  ok(c, {online(kDataRec1, false), online(kDataRec1, true)});
  write_records(50, 81);
  EXPECT_EQ(position(c, kDataLog1), 81u);
  auto v = c.call({read_log(kDataLog1, 5, 100)});
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 1u);
  std::vector<uint64_t> want;
  for (uint64_t n = 50; n < 65; ++n) want.push_back(n);
  EXPECT_EQ(numbers((*v)[0]), want);
  const Value& first = (*v)[0].fields.at(0);
  ASSERT_GE(first.fields.size(), 4u);
  EXPECT_EQ(first.fields[2].u, 50u);  // the first source
  EXPECT_EQ(first.fields[3].u, 51u);
  auto before = c.call({read_log(kDataLog1, 5, 20)});
  ASSERT_TRUE(before);
  ASSERT_TRUE(before->at(0).is_exception());
  EXPECT_EQ(before->at(0).exception_code(), 5u);
  EXPECT_EQ(before->at(0).exception_text(), "Not Available");

  // The recorder records on its own: a Record pulse, a record within the
  // next passes.
  ok(c, {number(kTrigger, 1)});
  for (int tries = 0; tries < 40 && position(c, kDataLog1) == 81; ++tries) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(position(c, kDataLog1), 82u);

  // A Waveform Recorder on V1: the 8 ms step fills its record, a pulse
  // freezes it (once the record is full: 192 half cycles), and the log
  // answers the demo record.
  ok(c, {create(kWreManager, kWformRecClass),
         {kWformRec1, kLink, vyn::enc_u16_array({kV1, 0, kTrigger, 0})},
         number(kWformDepth1, 3),
         text(kWformLogMode1, "High Speed Continuous"),
         text(kWformFormat1, "16x96"),
         online(kWformRec1)});
  ok(c, {number(kTrigger, 1)});
  for (int tries = 0; tries < 200 && position(c, kWformLog1) == 0; ++tries) std::this_thread::sleep_for(100ms);
  auto wf = c.call({read_log(kWformLog1, 0, 10)});
  ASSERT_TRUE(wf);
  ASSERT_EQ(numbers(wf->at(0)), (std::vector<uint64_t>{0}));
  const Value& waveform = wf->at(0).fields.at(0).fields.at(2);
  EXPECT_EQ(waveform.kind, Value::Structure);
  EXPECT_EQ(waveform.key, 8);

  // The event log holds the setup changes made above.
  auto events = c.call({read_log(kEventLog, 0, 3)});
  ASSERT_TRUE(events);
  EXPECT_EQ(numbers(events->at(0)), (std::vector<uint64_t>{0, 1, 2, 3}));
  const Value& event = events->at(0).fields.at(0).fields.at(2);
  EXPECT_EQ(event.kind, Value::Structure);
  EXPECT_EQ(event.key, 2);
}

// Recorders write while two clients read their logs, and a third client
// takes one recorder offline and online again.
TEST_F(RecorderE2E, ClientsReadWhileRecordersWrite) {
  start(3);
  vyn::Client setup;
  ASSERT_TRUE(setup.connect(port_));
  ASSERT_TRUE(meter_->wait_for("**** Client connected ****"));
  ok(setup,
     {create(kEnvManager, kExtNumClass), create(kEnvManager, kExtNumClass), create(kEpuManager, kExtPulseClass)});
  make_data_recorder(setup, kDataRec1, 50);
  make_data_recorder(setup, kDataRec2, 50);
  ok(setup, {create(kWreManager, kWformRecClass),
             {kWformRec1, kLink, vyn::enc_u16_array({kV1, 0, kTrigger, 0})},
             number(kWformDepth1, 3),
             text(kWformLogMode1, "Normal"),
             text(kWformFormat1, "32x12"),
             online(kWformRec1)});

  std::atomic<bool> done{false};
  auto reader = [&](uint16_t log) {
    vyn::Client c;
    EXPECT_TRUE(c.connect(port_));
    while (!done) EXPECT_TRUE(c.call({read_log(log, 0, 100), read_log(kWformLog1, 0, 5), {log, kPosition, {}}}));
  };
  std::thread a(reader, kDataLog1);
  std::thread b(reader, kDataLog2);
  for (int round = 0; round < 4; ++round) {
    // Each pulse recorded (at the next pass) before the next comes.
    const uint64_t recorded = position(setup, kDataLog1);
    ok(setup, {number(kTrigger, 1)});
    for (int tries = 0; tries < 200 && position(setup, kDataLog1) == recorded; ++tries)
      std::this_thread::sleep_for(100ms);
    ok(setup, {online(kDataRec2, false)});
    ok(setup, {online(kDataRec2, true)});
  }
  done = true;
  a.join();
  b.join();
  EXPECT_GE(position(setup, kDataLog1), 3u);
  EXPECT_GE(position(setup, kDataLog2), 2u);
}

}  // namespace
