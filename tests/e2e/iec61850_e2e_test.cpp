// The program with a drive (-d) and the stand-in IEC 61850 stack: a CID file
// copied into the drive's "/IEC61850" folder runs the stack ("DIA1
// IEC61850 State" 3 over VYN) and the default framework's MMXU node serves
// deadbanded values by the file's deadbands; a file the checks refuse shows
// 4 and its error text in "log.txt"; without a drive the state stays 1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "e2e/meter_process.h"
#include "e2e/vyn_client.h"
#include "support/cid_files.h"

namespace {

using namespace std::chrono_literals;
using vyn::Call;
using vyn::Value;

constexpr uint16_t kIecState = 46744;  // "DIA1 IEC61850 State"
// MMXU TotW and TotVAr, instantaneous and deadbanded.
constexpr uint16_t kTotW = 0xB5A1, kTotWDb = 0xB5A2, kTotVAr = 0xB5A3, kTotVArDb = 0xB5A4;

std::string temp_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_iec_XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool as_float(const Value& v, float* out) {
  if (v.kind != Value::Float || v.raw.size() != 4) return false;
  uint32_t bits = 0;
  for (uint8_t b : v.raw) bits = bits << 8 | b;
  *out = std::bit_cast<float>(bits);
  return true;
}

class Iec61850E2E : public ::testing::Test {
 protected:
  void TearDown() override {
    if (meter_) {
      client_.close();
      meter_->send("q\r");
      EXPECT_EQ(meter_->wait_exit(30s), 0) << meter_->output();
    }
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  void start(bool drive) {
    std::vector<std::string> args;
    if (drive) {
      directory_ = temp_directory();
      ASSERT_FALSE(directory_.empty());
      args = {"-d", directory_};
    }
    port_ = e2e_start_on_a_free_port(meter_, METER_BIN_A, args);
    ASSERT_NE(port_, 0) << meter_->output();
    ASSERT_TRUE(client_.connect(port_));
  }
  std::string folder() const { return directory_ + "/C/ufsi_root/IEC61850/"; }
  // Copied in whole, as a file-transfer client stores it.
  void copy_in(const std::string& name, const std::string& text) const {
    const std::string aside = directory_ + "/" + name + ".part";
    std::ofstream(aside, std::ios::binary) << text;
    std::filesystem::rename(aside, folder() + name);
  }
  uint64_t state() {
    auto r = client_.call({Call{kIecState, 21, {}}});
    return r && !r->empty() ? (*r)[0].u : 99;
  }
  // Polls the state until it reads `want` (at most 15 s).
  bool state_becomes(uint64_t want) {
    for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
      if (state() == want) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::string log_file() const {
    std::ifstream in(folder() + "log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string directory_;
  int port_ = 0;
  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
};

TEST_F(Iec61850E2E, ValidFileRunsTheStackAndDeadbandsHold) {
  start(true);
  EXPECT_EQ(state(), 1u);
  // TotW follows every second (deadband 0); TotVAr's deadband (10^7 x 0.1
  // var) holds its deadbanded value.
  std::string file = cidfiles::cid();
  const std::string total_var = "<DOI name=\"TotVAr\"><DAI name=\"db\"><Val>0</Val>";
  file.replace(file.find(total_var), total_var.size(), "<DOI name=\"TotVAr\"><DAI name=\"db\"><Val>10000000</Val>");
  file.replace(file.find("<Val>50</Val>"), 13, "<Val>0</Val>");
  copy_in("meter.cid", file);
  ASSERT_TRUE(state_becomes(3)) << meter_->output();

  // Past the first fetch (the deadband state goes to 2 within a second or
  // two), the deadbanded TotVAr keeps one value while the instantaneous one
  // moves with the demo's noise.
  std::this_thread::sleep_for(3s);
  float held = 0;
  bool moved = false;
  for (int k = 0; k < 8; ++k) {
    auto r = client_.call({Call{kTotW, 21, {}}, Call{kTotWDb, 21, {}}, Call{kTotVAr, 21, {}}, Call{kTotVArDb, 21, {}}});
    ASSERT_TRUE(r && r->size() == 4u);
    float w = 0, w_db = 0, var = 0, var_db = 0;
    ASSERT_TRUE(as_float((*r)[0], &w) && as_float((*r)[1], &w_db) && as_float((*r)[2], &var) &&
                as_float((*r)[3], &var_db))
        << (*r)[0].exception_text();
    EXPECT_EQ(w, w_db);
    EXPECT_GT(w, 1.0f);  // kW
    if (k == 0) held = var_db;
    EXPECT_EQ(var_db, held);
    moved = moved || var != held;
    std::this_thread::sleep_for(1s);
  }
  EXPECT_TRUE(moved);
  // The log holds nothing but what the stack made at start.
  EXPECT_EQ(log_file(), "");
}

TEST_F(Iec61850E2E, RefusedFileStopsTheStackWithItsText) {
  start(true);
  std::string file = cidfiles::cid();
  file.erase(file.find("   <LN lnClass=\"RDRE\" inst=\"2\"/>"), 33);
  copy_in("meter.cid", file);
  ASSERT_TRUE(state_becomes(4)) << meter_->output();
  const std::string log = log_file();
  EXPECT_EQ(log.rfind("****  IEC61850 Log File  ****\r\n   Invalid logical node configured\r\n", 0), 0u) << log;
  EXPECT_NE(log.find(" - meter.cid - CID file parsing failed\r\n"), std::string::npos) << log;
  // A good file copied over it runs the stack.
  copy_in("meter.cid", cidfiles::cid() + "\n");
  EXPECT_TRUE(state_becomes(3));
}

TEST_F(Iec61850E2E, WithoutADriveNoStack) {
  start(false);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(state(), 1u);
}

}  // namespace
