// The programs with a drive directory (-d): COMTRADE modules set up over
// VYN leave file pairs a COMTRADE reader reads, a "Normal" Data Recorder
// keeps its whole Depth through its log file, and an unusable or taken
// directory ends the program with its reason and the usage text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/meter_process.h"
#include "e2e/recorder_calls.h"
#include "e2e/vyn_client.h"
#include "support/comtrade_reader.h"

namespace {

using namespace std::chrono_literals;
using namespace recorder_calls;
using vyn::Value;

constexpr uint16_t kCmtManager = 0xCE;
constexpr uint16_t kComtradeClass = 610;
constexpr uint16_t kDeleteAll = 0x68B0;  // Ext Pulse 3
constexpr uint16_t kComtrade1 = 0xCA40;
constexpr uint16_t kRecordComplete1 = 0x35A5;

std::string temp_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_e2e_XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StorageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = temp_directory();
    ASSERT_FALSE(directory_.empty());
  }
  void TearDown() override {
    if (meter_) {
      meter_->send("q\r");
      EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  void start(const std::string& drive) {
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, {"-n", "-d", drive});
    ASSERT_NE(port_, 0) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
  }

  std::string directory_;
  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};

TEST_F(StorageE2E, ComtradePairsReadBack) {
  start(directory_ + "/drive");
  vyn::Client& c = client_;
  ok(c, {create(kEpuManager, kExtPulseClass), create(kEpuManager, kExtPulseClass)});
  // Three Waveform Recorders on V1, V2 and I1, "16x96", in the page pool.
  const uint16_t sources[] = {0x0F07, 0x0F08, 0x0F0A};
  for (uint16_t n = 0; n < 3; ++n) {
    const auto module = static_cast<uint16_t>(0x0880 + n);
    ok(c, {create(kWreManager, kWformRecClass), link(module, {sources[n], 0, kTrigger, 0}),
           number(static_cast<uint16_t>(0x71B0 + n), 3), text(static_cast<uint16_t>(0xC190 + n), "High Speed Continuous"),
           text(static_cast<uint16_t>(0x7938 + n), "16x96"), online(module)});
  }
  // COMTRADE 1 on their Record Complete outputs, Depth 2, in static buffers.
  ok(c, {create(kCmtManager, kComtradeClass), link(kComtrade1, {0x6A38, 0x6A39, 0x6A3A, 0, 0, 0, kDeleteAll}),
         text(0xC108, "Enabled"), text(0xC109, "Circular"), text(0xC15C, "Normal"), number(0xB95D, 2),
         online(kComtrade1)});
  // Each event is written once the recorders' records are full (192 half
  // cycles of 8 ms), the first one too.
  const std::filesystem::path folder = directory_ + "/drive/C/ufsi_root/COMTRADE_1";
  for (int event = 0; event < 3; ++event) {
    ok(c, {number(kTrigger, 1)});
    const std::filesystem::path dat = folder / ("cmt0000" + std::to_string(event) + ".dat");
    for (int tries = 0; tries < 200 && !std::filesystem::exists(dat); ++tries) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(dat)) << meter_->output();
    // Events a second and more apart, as the content below reads them: the
    // spacing is the case, not a wait for the program.
    std::this_thread::sleep_for(1200ms);
  }
  // Depth 2: the oldest pair went.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cmt00001.cfg", "cmt00001.dat", "cmt00002.cfg", "cmt00002.dat"}));
  // The module's half-cycle index moves on once a second, so each event
  // holds the few half cycles of the seconds since the one before, next to
  // each other. The demo periods are half-wave symmetric, so a filled half
  // cycle next to another is its negation: together they make one period.
  int joined = 0;
  for (const char* stem : {"cmt00001", "cmt00002"}) {
    const auto cfg = bytes_of(folder / (std::string(stem) + ".cfg"));
    const comtrade::Recording r = comtrade::read(std::string(cfg.begin(), cfg.end()), bytes_of(folder / (std::string(stem) + ".dat")));
    ASSERT_EQ(r.error, "") << stem;
    EXPECT_EQ(r.config.analogs, 3);
    EXPECT_EQ(r.config.channels[2].id, "I1");
    EXPECT_EQ(r.config.channels[2].unit, "A");
    EXPECT_EQ(r.config.end_sample, 1536u);
    EXPECT_EQ(r.config.sample_rate, 960.0);
    EXPECT_EQ(r.config.line_frequency, 60.0);
    ASSERT_EQ(r.samples.size(), 1536u);
    for (std::size_t ch = 0; ch < 3; ++ch) {
      auto filled = [&](std::size_t h) {
        for (std::size_t j = 0; j < 8; ++j)
          if (r.samples[8 * h + j].raw[ch].value_or(0) == 0) return false;
        return true;
      };
      for (std::size_t h = 0; h + 1 < 192; ++h) {
        if (!filled(h) || !filled(h + 1)) continue;
        ++joined;
        for (std::size_t j = 0; j < 8; ++j)
          EXPECT_EQ(*r.samples[8 * (h + 1) + j].raw[ch], -*r.samples[8 * h + j].raw[ch]) << stem << ' ' << ch << ' ' << h;
      }
    }
  }
  EXPECT_GT(joined, 0);
  auto v = ok(c, {{kRecordComplete1, kReadValue, {}}});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].u, 3u);
  // The delete-all trigger empties the folder.
  ok(c, {number(kDeleteAll, 1)});
  for (int tries = 0; tries < 50 && !std::filesystem::is_empty(folder); ++tries) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(StorageE2E, ANormalDataRecorderKeepsItsDepth) {
  start(directory_ + "/drive");
  vyn::Client& c = client_;
  std::vector<uint16_t> links(19, 0);
  links[0] = 0x5ADC;
  links[1] = 0x5ADD;
  links[17] = kTrigger;
  ok(c, {create(kEnvManager, kExtNumClass), create(kEnvManager, kExtNumClass), create(kEpuManager, kExtPulseClass),
         create(kDreManager, kDataRecClass), link(kDataRec1, links), number(0x719C, 250), text(0xC15E, "Normal"),
         online(kDataRec1)});
  // 300 records written by the client, 60 at a time and a batch a little
  // more than a second, as a client that keeps under the ring of 100 saved
  // into the log file once a second: the pace is the case.
  for (uint32_t n = 0; n < 300;) {
    for (int batch = 0; batch < 6; ++batch) {
      std::vector<vyn::Call> writes;
      for (; writes.size() < 10; ++n) writes.push_back({kDataLog1, kWriteValue, vyn::enc_u16_array(record_elements(1000 + n, n))});
      ok(c, writes);
    }
    std::this_thread::sleep_for(1300ms);
  }
  EXPECT_EQ(position(c, kDataLog1), 300u);
  // Records 50 to 299 read back, 15 a read; 49 is gone.
  for (uint32_t first = 50; first < 300; first += 15) {
    auto v = c.call({read_log(kDataLog1, first, first + 14)});
    ASSERT_TRUE(v);
    std::vector<uint64_t> want;
    for (uint64_t n = first; n < std::min<uint64_t>(first + 15, 300); ++n) want.push_back(n);
    ASSERT_EQ(numbers(v->at(0)), want) << first;
    const Value& record = v->at(0).fields.at(0);
    EXPECT_EQ(record.fields.at(2).u, first);
  }
  auto gone = c.call({read_log(kDataLog1, 49, 49)});
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->at(0).is_exception());
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/drive/C/vyn_logs/dre1.bin"));
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/drive/C/flash_stats.bin"));
}

TEST_F(StorageE2E, AnUnusableOrTakenDirectoryEndsTheProgramSayingWhy) {
  const std::string file = directory_ + "/plain";
  std::ofstream(file) << "x";
  std::filesystem::create_directory(directory_ + "/real");
  std::filesystem::create_directory_symlink(directory_ + "/real", directory_ + "/link");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case refused[] = {
      {file, file + " is not a directory"},
      {file + "/below", file + " is not a directory"},
      {directory_ + "/missing/below", directory_ + "/missing does not exist"},
      {directory_ + "/link", directory_ + "/link is a symbolic link"},
      {directory_ + "/link/", directory_ + "/link is a symbolic link"},
      {directory_ + "/link/below", directory_ + "/link is a symbolic link"},
  };
  for (const Case& c : refused) {
    MeterProcess p(METER_BIN_A, {"-d", c.path});
    EXPECT_EQ(p.wait_exit(), 1) << c.path;
    EXPECT_EQ(p.output().rfind("Cannot use drive directory " + c.path + ": " + c.reason + "\nUsage: ", 0), 0u)
        << p.output();
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory_ + "/real")) << "nothing made through the link";
  // A second program on the directory in use, also once every file in it
  // is gone (a "stale lock" clean-up).
  start(directory_ + "/drive");
  for (const auto& entry : std::filesystem::directory_iterator(directory_ + "/drive"))
    if (entry.path().filename() != "C" && entry.path().filename() != "D") std::filesystem::remove_all(entry.path());
  // Refused while it reads its options, before it would listen: the port
  // it is given does not come into it.
  MeterProcess second(METER_BIN_A, {"-n", "-p", std::to_string(port_), "-d", directory_ + "/drive"});
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_EQ(second.output().rfind("Cannot use drive directory " + directory_ +
                                      "/drive: it is in use by another program\nUsage: ",
                                  0),
            0u)
      << second.output();
  // Nothing was written beside the drive directory.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"drive", "link", "plain", "real"}));
}

}  // namespace
