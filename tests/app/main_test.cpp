/*
 * Drives the program's command-line parser, its console line reader and its console command
 * handler directly, without starting any threads. Results are judged by return codes, by the main_
 * option variables and by the text sent to the console. Those variables are shared by the whole
 * process, so the fixture resets them before a test starts, and a test that parses several lines
 * resets them again where leftovers would matter. Throughout, the parser's -1 means carry on with
 * the options read and 1 means end after the usage text or a refused option.
 */
#include "app/main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/console_io.h"

namespace {

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MAIN_reset_options();
    // The sink holds a pointer to this fixture and appends, so text from several calls piles up in
    // out until a test clears it. TearDown must remove the sink before the fixture is destroyed.
    CON_set_sink([this](std::string_view s) { out.append(s); });
  }
  void TearDown() override { CON_set_sink(nullptr); }

  // Builds an argv as a C program receives it: program name first, null last, and the null not
  // counted, so an empty list gives a count of 1. The pointers are taken before the words move to
  // storage; moving a vector hands over its buffer, so the strings keep their addresses, short
  // ones included.
  int read(std::vector<std::string> words) {
    std::vector<char*> argv;
    static char prog[] = "offline_meter_a";
    argv.push_back(prog);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    storage = std::move(words);
    return MAIN_read_options(static_cast<int>(argv.size() - 1), argv.data());
  }

  std::string out;
  // Keeps the argument text alive after read() returns, until the next read() replaces it, so an
  // option variable that points into argv can still be examined.
  std::vector<std::string> storage;
};

TEST_F(MainTest, DefaultsAreOneVynConnectionOnPort7700) {
  EXPECT_EQ(read({}), -1);
  EXPECT_EQ(main_maxNumCommTasks, 1u);
  EXPECT_EQ(main_protocolToUse, MAIN_PROTOCOL_VYN);
  EXPECT_EQ(main_installFmwkOnStartup, 1);
  EXPECT_STREQ(main_sharedMemoryIdentifier_p, "");
  for (auto& port : main_tcpPort) EXPECT_STREQ(port, ":7700");
}

TEST_F(MainTest, ConnectionCountIsClampedAndReported) {
  // Leading blanks and trailing letters are tolerated, so "  3xyz" gives 3. Numbers outside 1 to 8
  // go to the nearer bound, even one too large for 64 bits. Text without digits leaves the default
  // of 1 and prints the other message, yet parsing still returns -1.
  struct Case {
    const char* text;
    uint32_t expect;
    const char* message;
  } cases[] = {
      {"0", 1, "Setting max number of connections to be 1\n"},
      {"99", 8, "Setting max number of connections to be 8\n"},
      {"  3xyz", 3, "Setting max number of connections to be 3\n"},
      {"-5", 1, "Setting max number of connections to be 1\n"},
      {"99999999999999999999", 8, "Setting max number of connections to be 8\n"},
      {"many", 1, "Unable to parse command option\n"},
      {"+", 1, "Unable to parse command option\n"},
  };
  for (const auto& c : cases) {
    // Without this, "many" would start from the 8 left by the row before it and could not show the
    // default.
    MAIN_reset_options();
    out.clear();
    EXPECT_EQ(read({"-c", c.text}), -1);
    EXPECT_EQ(main_maxNumCommTasks, c.expect) << c.text;
    EXPECT_EQ(out, c.message) << c.text;
  }
}

TEST_F(MainTest, LastProtocolOptionWinsAndPortAppliesToAllConnections) {
  // Both protocol options print their message as they are met, but only the later one stays in
  // force. The stored port gains the leading colon here, not yet the "/TCP" ending.
  EXPECT_EQ(read({"-m", "-t", "-p", "8123", "-n"}), -1);
  EXPECT_EQ(main_protocolToUse, MAIN_PROTOCOL_MODBUS_TCP);
  EXPECT_EQ(main_installFmwkOnStartup, 0);
  for (auto& port : main_tcpPort) EXPECT_STREQ(port, ":8123");
  EXPECT_EQ(out, "Using Modbus protocol\nUsing Modbus TCP protocol\n");
}

TEST_F(MainTest, PortAndIdentifierAreChecked) {
  EXPECT_EQ(read({"-p", std::string(18, 'p')}), -1);  // ":" + 18 + "/TCP" + NUL fits
  // One character more would need 25 bytes where the longest accepted name fills 24.
  EXPECT_EQ(read({"-p", std::string(19, 'p')}), 1);
  EXPECT_EQ(read({"-p", "80 80"}), 1);
  // Only what a server port name takes: a port 1-65535 or a service name
  // that begins with a letter.
  for (const char* port : {"502", "65535", "http", "my-service_2"}) EXPECT_EQ(read({"-p", port}), -1) << port;
  // The numbers sit just outside the range or far beyond it. "-c" is taken as the argument of -p,
  // not as the next option, and is refused because it does not begin with a letter or digit.
  for (const char* port : {"0", "65536", "99999999", "-c", "_x", "9a"}) EXPECT_EQ(read({"-p", port}), 1) << port;
  EXPECT_EQ(read({"-i", std::string(32, 'x')}), -1);
  EXPECT_EQ(read({"-i", std::string(33, 'x')}), 1);
  EXPECT_EQ(read({"-i", "../x"}), 1);
  MAIN_reset_options();
  out.clear();
  EXPECT_EQ(read({"-i", "Panel-2_b"}), -1);
  EXPECT_STREQ(main_sharedMemoryIdentifier_p, "Panel-2_b");
  EXPECT_EQ(out, "Panel-2_b\n");
}

TEST_F(MainTest, HelpAndUnknownOptionsEndWithUsage) {
  EXPECT_EQ(read({"-h"}), 1);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the usage text and leaves the option list free to change.
  EXPECT_EQ(out.rfind("Usage: offline_meter_a <options>\n\nOptions:\n", 0), 0u);
  EXPECT_EQ(read({"-q"}), 1);
  EXPECT_EQ(read({"-c"}), 1);  // missing argument
}

TEST_F(MainTest, EachCommandLineIsReadAfresh) {
  // The usage text stops the first line inside its group of options; the
  // next line must not go on with the rest of that group ("c").
  std::vector<std::string> first = {"-hc"};
  EXPECT_EQ(read(first), 1);
  MAIN_reset_options();
  out.clear();
  EXPECT_EQ(read({"-n", "-c", "3"}), -1);
  EXPECT_EQ(main_installFmwkOnStartup, 0);
  EXPECT_EQ(main_maxNumCommTasks, 3u);
  EXPECT_EQ(out, "Setting max number of connections to be 3\n");
}

TEST_F(MainTest, LineReaderEndsLinesAndEchoes) {
  ConsoleLineReader r;
  std::vector<std::string> lines;
  // A carriage return ends "ab" and the newline right after it is swallowed; a lone newline ends
  // "cd"; the second of two carriage returns ends an empty line. Each ending is echoed as "\r\n",
  // whichever key caused it.
  for (char c : std::string("ab\r\ncd\nxy\r\r")) {
    if (r.feed(c)) lines.push_back(r.line());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "xy", ""}));
  EXPECT_EQ(out, "ab\r\ncd\r\nxy\r\n\r\n");
}

TEST_F(MainTest, LineReaderKeepsEveryKeyAndStopsAt49) {
  ConsoleLineReader r;
  std::string input = "a\bb";
  for (char c : input) EXPECT_FALSE(r.feed(c));
  EXPECT_TRUE(r.feed('\r'));
  EXPECT_EQ(r.line(), input);  // no line editing: backspace is stored
  // The finished line stays readable until the next key starts a new one, so the count begins
  // again at zero: 48 keys leave the line open and the 49th completes it without a line end.
  for (int i = 0; i < 48; ++i) EXPECT_FALSE(r.feed('k'));
  EXPECT_TRUE(r.feed('k'));
  EXPECT_EQ(r.line(), std::string(49, 'k'));
}

TEST_F(MainTest, ConsoleCommands) {
  // The rows depend on their order: "h" is refused until "u" turns the extended menu on, after
  // which "h 12" is accepted silently. "?x" works as "?", so extra characters after that command
  // do no harm.
  struct Case {
    const char* line;
    const char* reply;
    // clang-format off
  } before_u[] = {
      {"", ""},
      {"zz", "\n *** Sorry this command not supported - type ? for help ***\n\n"},
      {"h", "\n *** Sorry this command not supported - type ? for help ***\n\n"},
      {"?x", "\nVYN Offline Programming\n\n?.....................Display Help Screen\n\r"
             "f.....................Install Default Framework (FACR)\n\rq.....................Quit\n\n"},
      {"u", "Enabling Extended Menu Options\n\n"},
      {"h 12", ""},
      {"x", ""},
  };
  // clang-format on
  for (const auto& c : before_u) {
    out.clear();
    EXPECT_EQ(MAIN_console_command(c.line), ConsoleAction::Continue);
    EXPECT_EQ(out, c.reply) << c.line;
  }
  EXPECT_EQ(main_showExtendedMenu, 1);
  out.clear();
  MAIN_console_command("?");
  EXPECT_NE(out.find("Extended Command Set:\n"), std::string::npos);
  // The whole word is accepted for the menu's "q", and it is the one command here that does not
  // return Continue.
  EXPECT_EQ(MAIN_console_command("quit"), ConsoleAction::Quit);
}

}  // namespace
