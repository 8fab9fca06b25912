/*
 * Checks the communication trace, which sends formatted messages and hex dumps to the console and
 * to a log file, each switched separately. The fixture captures console text through a sink and
 * gives each test its own file path. Because the switches outlive a test, they are reset before
 * and after it.
 */
#include "comms/commtrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/console_io.h"

namespace {

class CommTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    debugLogOff();
    debugInstall();
    CON_set_sink([this](std::string_view text) { console_ += text; });
    path_ =
        ::testing::TempDir() + "commtrace_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(path_.c_str());
  }
  void TearDown() override {
    debugLogOff();
    debugInstall();
    // The sink holds this, so it must go before the fixture is destroyed.
    CON_set_sink(nullptr);
    std::remove(path_.c_str());
  }
  // Reads through a separate stream while the log may still be open, so trace text must have
  // reached the file by then. A missing file gives an empty string.
  std::string file_text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream closes at the end of the statement, so the content is written out before
  // debugLogOn opens the file.
  void make_file(const std::string& content) const { std::ofstream(path_, std::ios::binary) << content; }

  std::string console_;
  std::string path_;
};

TEST_F(CommTrace, OffByDefaultAndSwitchable) {
  const uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  debugMessage("dlReceive %d (%s)\n", -1, "Operation timed-out");
  debugBuffer(sizeof bytes, bytes);
  EXPECT_EQ(console_, "");

  debugOn();
  debugMessage("dlReceive %d (%s)\n", -1, "Operation timed-out");
  debugBuffer(sizeof bytes, bytes);
  debugBuffer(0, nullptr);
  EXPECT_EQ(console_, "dlReceive -1 (Operation timed-out)\n(3) 01 ab ff \n(0) \n");

  debugOff();
  debugMessage("more\n");
  EXPECT_EQ(console_, "dlReceive -1 (Operation timed-out)\n(3) 01 ab ff \n(0) \n");

  debugOn();
  debugInstall();  // both switches off again
  debugMessage("more\n");
  EXPECT_EQ(console_, "dlReceive -1 (Operation timed-out)\n(3) 01 ab ff \n(0) \n");
}

TEST_F(CommTrace, LogFileMustExistAndKeepsItsContent) {
  EXPECT_EQ(debugLogOn(path_.c_str()), 0);  // "r+" does not create the file
  debugMessage("lost\n");
  EXPECT_EQ(file_text(), "");
  EXPECT_EQ(debugLogOn(nullptr), 0);

  make_file("earlier trace\n");
  ASSERT_EQ(debugLogOn(path_.c_str()), 1);
  const uint8_t bytes[] = {0x10, 0x03};
  debugMessage("tx %u\n", 2u);
  debugBuffer(sizeof bytes, bytes);
  EXPECT_EQ(console_, "");  // the console switch is independent
  EXPECT_EQ(file_text(), "earlier trace\ntx 2\n(2) 10 03 \n");

  debugLogOff();
  debugMessage("after\n");
  EXPECT_EQ(file_text(), "earlier trace\ntx 2\n(2) 10 03 \n");
}

// debugRemove ends the file output but leaves the console switch on, so the second message still
// appears there.
TEST_F(CommTrace, RemoveClosesTheLog) {
  make_file("");
  ASSERT_EQ(debugLogOn(path_.c_str()), 1);
  debugOn();
  debugMessage("both\n");
  debugRemove();
  debugMessage("console only\n");
  EXPECT_EQ(file_text(), "both\n");
  EXPECT_EQ(console_, "both\nconsole only\n");
}

}  // namespace
