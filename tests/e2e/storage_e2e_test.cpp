// The programs with a drive directory (-d): the default framework's
// COMTRADE modules, enabled over VYN, leave file pairs a COMTRADE reader
// reads, a "Normal" Data Recorder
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

// The default framework's COMTRADE modules over its waveform recorders
// ("COMTRADE Sg/Sw" on the six "Sg/Sw" recorders, "COMTRADE Trnst" on the
// six "Trnst" ones), both triggered by "Man Wfm Trg".
constexpr uint16_t kComtrade1 = 0xCA40, kComtrade2 = 0xCA41;
constexpr uint16_t kEnable1 = 0xC108, kEnable2 = 0xC141, kDepth2 = 0xB95E;
constexpr uint16_t kRecordComplete2 = 0x35A6;
constexpr uint16_t kManualTrigger = 0x68B9;
constexpr uint16_t kDeleteAll = 0x68C8;  // Ext Pulse 27, the first the framework leaves free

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

// The six channels of a file pair as the reader finds them. The module's
// half-cycle index moves on once a second, so an event holds the few half
// cycles of the seconds since the one before, next to each other; the demo
// periods are half-wave symmetric, so a filled half cycle next to another is
// its negation: together they make one period (with `joins`: the recorders
// of the demo's half-wave symmetric rows). Answers how many such neighbours
// the pair holds.
int expect_six_channels(const std::filesystem::path& folder, const std::string& stem, bool joins) {
  const auto cfg = bytes_of(folder / (stem + ".cfg"));
  const comtrade::Recording r = comtrade::read(std::string(cfg.begin(), cfg.end()), bytes_of(folder / (stem + ".dat")));
  EXPECT_EQ(r.error, "") << stem;
  if (!r.error.empty() || r.config.analogs != 6) {
    ADD_FAILURE() << stem << ": " << r.config.analogs << " analog channels";
    return 0;
  }
  const char* ids[] = {"V1", "V2", "V3", "I1", "I2", "I3"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r.config.channels[k].id, ids[k]) << stem;
    EXPECT_EQ(r.config.channels[k].unit, k < 3 ? "V" : "A") << stem;
  }
  constexpr std::size_t kHalf = 32, kHalves = 56;  // "64x28": 28 cycles of 64 samples
  EXPECT_EQ(r.config.end_sample, kHalf * kHalves) << "\"64x28\": 28 cycles of 64 samples";
  EXPECT_EQ(r.config.sample_rate, 3840.0);
  EXPECT_EQ(r.config.line_frequency, 60.0);
  if (r.samples.size() != kHalf * kHalves) {
    ADD_FAILURE() << stem << ": " << r.samples.size() << " samples";
    return 0;
  }
  int joined = 0;
  for (std::size_t ch = 0; joins && ch < 6; ++ch) {
    auto filled = [&](std::size_t h) {
      for (std::size_t j = 0; j < kHalf; ++j)
        if (r.samples[kHalf * h + j].raw[ch].value_or(0) != 0) return true;
      return false;
    };
    for (std::size_t h = 0; h + 1 < kHalves; ++h) {
      if (!filled(h) || !filled(h + 1)) continue;
      ++joined;
      for (std::size_t j = 0; j < kHalf; ++j)
        EXPECT_EQ(*r.samples[kHalf * (h + 1) + j].raw[ch], -*r.samples[kHalf * h + j].raw[ch])
            << stem << ' ' << ch << ' ' << h;
    }
  }
  return joined;
}

bool wait_for_file(const std::filesystem::path& path) {
  for (int tries = 0; tries < 150 && !std::filesystem::exists(path); ++tries) std::this_thread::sleep_for(100ms);
  return std::filesystem::exists(path);
}

// "COMTRADE Sg/Sw" enabled as it stands: "Man Wfm Trg" triggers its six
// recorders and a file pair of six channels appears.
TEST_F(StorageE2E, TheFrameworksComtradePairReadsBack) {
  start(directory_ + "/drive");
  vyn::Client& c = client_;
  ok(c, {online(kComtrade1, false), text(kEnable1, "Enabled"), online(kComtrade1)});
  // The event is written once the recorders' records are full (56 half
  // cycles of 8 ms), whenever the trigger comes.
  ok(c, {number(kManualTrigger, 1)});
  const std::filesystem::path folder = directory_ + "/drive/C/ufsi_root/COMTRADE_1";
  ASSERT_TRUE(wait_for_file(folder / "cmt00000.dat")) << meter_->output();
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(expect_six_channels(folder, "cmt00000", true), 0);
}

// "COMTRADE Trnst" set up anew (Depth 2, a delete-all trigger): the oldest
// pair goes, and the delete-all trigger empties the folder.
TEST_F(StorageE2E, ComtradeKeepsItsDepthAndDeletesOnTrigger) {
  start(directory_ + "/drive");
  vyn::Client& c = client_;
  std::vector<uint16_t> inputs;
  for (uint16_t k = 0; k < 6; ++k) inputs.push_back(static_cast<uint16_t>(0x6A3E + k));  // the "Trnst" Record Completes
  inputs.push_back(kDeleteAll);
  ok(c, {create(kEpuManager, kExtPulseClass), online(kComtrade2, false), link(kComtrade2, inputs), number(kDepth2, 2),
         text(kEnable2, "Enabled"), online(kComtrade2)});
  const std::filesystem::path folder = directory_ + "/drive/C/ufsi_root/COMTRADE_2";
  for (int event = 0; event < 3; ++event) {
    ok(c, {number(kManualTrigger, 1)});
    ASSERT_TRUE(wait_for_file(folder / ("cmt0000" + std::to_string(event) + ".dat"))) << meter_->output();
    // Events a second and more apart, as the content below reads them: the
    // spacing is the case, not a wait for the program.
    std::this_thread::sleep_for(1200ms);
  }
  // Depth 2: the oldest pair went.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cmt00001.cfg", "cmt00001.dat", "cmt00002.cfg", "cmt00002.dat"}));
  for (const char* stem : {"cmt00001", "cmt00002"}) expect_six_channels(folder, stem, false);
  auto v = ok(c, {{kRecordComplete2, kReadValue, {}}});
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].u, 3u);
  ok(c, {number(kDeleteAll, 1)});
  for (int tries = 0; tries < 50 && !std::filesystem::is_empty(folder); ++tries) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(StorageE2E, ANormalDataRecorderKeepsItsDepth) {
  start(directory_ + "/drive");
  vyn::Client& c = client_;
  std::vector<uint16_t> links(19, 0);
  links[0] = kNumber1;
  links[1] = kNumber2;
  links[17] = kTrigger;
  ok(c, {create(kEnvManager, kExtNumClass), create(kEnvManager, kExtNumClass), create(kEpuManager, kExtPulseClass),
         create(kDreManager, kDataRecClass), link(kDataRec1, links), number(depth_of(kDataRec1), 250),
         text(log_mode_of(kDataRec1), "Normal"), online(kDataRec1)});
  // 300 records written by the client, 60 at a time and a batch a little
  // more than a second, as a client that keeps under the ring of 100 saved
  // into the log file once a second: the pace is the case.
  for (uint32_t n = 0; n < 300;) {
    for (int batch = 0; batch < 6; ++batch) {
      std::vector<vyn::Call> writes;
      for (; writes.size() < 10; ++n)
        writes.push_back({kDataLog1, kWriteValue, vyn::enc_u16_array(record_elements(1000 + n, n))});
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
  EXPECT_TRUE(std::filesystem::exists(directory_ + "/drive/C/vyn_logs/dre39.bin"));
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
  EXPECT_EQ(second.output().rfind(
                "Cannot use drive directory " + directory_ + "/drive: it is in use by another program\nUsage: ", 0),
            0u)
      << second.output();
  // Nothing was written beside the drive directory.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"drive", "link", "plain", "real"}));
}

}  // namespace
