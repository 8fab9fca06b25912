// The programs start, print their banner, serve the console until "q" and
// shut down cleanly; the same for all three variants.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "meter_process.h"

namespace {

// Runs each program as a child process and talks to it as a user at its console: text goes to its
// standard input, and its output is compared with exact expected text. Most tests go through
// start(), which returns once the banner's end and prompt are out, then finish the program with
// "q" or a signal and check its exit status. Tests of options that end the program at once
// construct MeterProcess themselves, as no banner would come. The output accumulates over a
// program's whole run, so a check on repeated text must tell the new occurrence from the earlier
// one.
const std::string kBannerHead =
    "\n"
    "************************************************************\n"
    "*                  VYN Offline Programming                 *\n"
    "*              Alpha Version -- June 1, 2011               *\n"
    "************************************************************\n"
    "\n\n"
    "------------------------  DISCLAIMER  ----------------------\n"
    "-- This program is a trial effort.  There are no official --\n"
    "-- plans to make this program a production product        --\n"
    "------------------------  DISCLAIMER  ----------------------\n"
    "\n\n"
    "Meter Type:         Tulm\n"
    "Firmware Version:   TulmV403\n"
    "Default Template:   ";
// Follows the template's name, which no test checks. It ends with the prompt, so having seen it
// means the console is ready for a line.
const std::string kBannerTail = "\n\nType \"?\" for help\n\n>";
const std::string kShutdown =
    "Terminating Offline Meter Display...\n"
    "Terminating VYN protocol...\n"
    "Drop out of PROT_Run(VYN)... 0\n"
    "\n **** Exiting VYN Offline Programming ****\n\n";

class ConsoleE2E : public ::testing::TestWithParam<const char*> {
 protected:
  // Starts the program with `extra` on a port of its own: true once its
  // banner is shown.
  bool start(std::unique_ptr<MeterProcess>& p, const std::vector<std::string>& extra = {}) {
    // Port 0 means the program did not start; the tests then print its output as the reason.
    return e2e_start_on_a_free_port(p, GetParam(), extra, kBannerTail) != 0;
  }
};

TEST_P(ConsoleE2E, BannerHelpCommandsAndQuit) {
  std::unique_ptr<MeterProcess> started;
  ASSERT_TRUE(start(started)) << started->output();
  MeterProcess& p = *started;
  // Start-up announces its second install of the default framework.
  EXPECT_EQ(p.output().rfind("Installing default framework...\n" + kBannerHead, 0), 0u) << p.output();

  p.send("?\r");
  // Waiting for the last help line and the prompt makes sure the whole screen has arrived before
  // it is compared below.
  ASSERT_TRUE(p.wait_for("q.....................Quit\n\n>")) << p.output();
  EXPECT_NE(p.output().find("?\r\n\nVYN Offline Programming\n\n?.....................Display Help Screen\n\r"
                            "f.....................Install Default Framework (FACR)\n\r"
                            "q.....................Quit\n\n>"),
            std::string::npos);

  // A lone LF ends a line as CR does, and the echo is CR LF for both.
  p.send("zap\n");
  ASSERT_TRUE(p.wait_for("zap\r\n\n *** Sorry this command not supported - type ? for help ***\n\n>")) << p.output();

  p.send("h\r\n");  // a CR LF pair ends one line
  ASSERT_TRUE(p.wait_for("h\r\n\n *** Sorry")) << p.output();

  // Until this command "h" is refused, as just seen; afterwards it is accepted.
  p.send("u\r");
  ASSERT_TRUE(p.wait_for("u\r\nEnabling Extended Menu Options\n\n>")) << p.output();
  // The refusals above already hold "Sorry", so the search below must start from here.
  std::size_t mark = p.output().size();
  p.send("h\r");
  // The refused "h" was echoed as "h\r\n\n ***"; here the prompt follows the echo directly, so the
  // earlier text cannot satisfy this wait.
  ASSERT_TRUE(p.wait_for("h\r\n>")) << p.output();
  EXPECT_EQ(p.output().find("Sorry", mark), std::string::npos);

  p.send("?\r");
  // The basic help ended with the "q" line; with the extended options on, the "d" line comes last,
  // so this cannot match the first help screen.
  ASSERT_TRUE(p.wait_for("d.....................Display Handle-Method-Value\n\n>")) << p.output();

  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_NE(p.output().find("q\r\n" + kShutdown), std::string::npos) << p.output();
}

TEST_P(ConsoleE2E, LineEndsAfterTheFortyNinthCharacter) {
  std::unique_ptr<MeterProcess> started;
  ASSERT_TRUE(start(started)) << started->output();
  MeterProcess& p = *started;
  std::string long_line(49, 'z');
  p.send(long_line);  // no line end: the 49th character ends the line
  // Only the message's own newline follows the 49 characters: no CR LF is echoed, since no line
  // end was typed.
  ASSERT_TRUE(p.wait_for(long_line + "\n *** Sorry")) << p.output();
  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST_P(ConsoleE2E, EndOfInputKeepsServingUntilSigterm) {
  std::unique_ptr<MeterProcess> started;
  ASSERT_TRUE(start(started)) << started->output();
  MeterProcess& p = *started;
  p.close_stdin();
  // -1 means the program was still running when the 800 ms were over.
  EXPECT_EQ(p.wait_exit(std::chrono::milliseconds(800)), -1) << "the program must keep running";
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_NE(p.output().find(kShutdown), std::string::npos) << p.output();
}

// Interrupt, hang-up and quit shut down as "q" does: the panel's block and
// events are removed and the flash statistics saved.
TEST_P(ConsoleE2E, TerminationSignalsShutDownLikeQuit) {
  // mkdtemp replaces the six X in place, so the name is only usable after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_signal_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string drive = pattern;
  for (const int sig : {SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    // The process id keeps the variants apart when they run at the same time, and the signal
    // number keeps the rounds apart.
    const std::string id = "sig" + std::to_string(getpid()) + "_" + std::to_string(sig);
    std::unique_ptr<MeterProcess> started;
    ASSERT_TRUE(start(started, {"-n", "-i", id, "-d", drive})) << started->output();
    MeterProcess& p = *started;
    // The panel is up once its block exists.
    const std::string block = "/dev/shm/VYNTulmOM_sharedMemory" + id;
    // The awaited character is not expected in the output; the call serves as a 50 ms pause, so
    // the block gets up to about 10 seconds to appear.
    for (int i = 0; i < 200 && !std::filesystem::exists(block); ++i) p.wait_for("\x01", std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(block));
    p.signal(sig);
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_NE(p.output().find(kShutdown), std::string::npos) << p.output();
    std::vector<std::string> left;
    // Matching on the ending finds whatever carries this round's identifier, not just the block.
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm"))
      if (e.path().filename().string().ends_with(id)) left.push_back(e.path().filename().string());
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(std::filesystem::exists(drive + "/C/flash_stats.bin"));
    // Otherwise the next round would find this round's file and pass without the program having
    // saved one.
    std::filesystem::remove(drive + "/C/flash_stats.bin");
  }
  std::filesystem::remove_all(drive);
}

// Started with hang-up ignored (as nohup starts it), the program keeps
// running through one: a signal that had come through is served before the
// next console line, so the help answering shows it did not.
TEST_P(ConsoleE2E, AHangUpIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {
  }, before{};
  // An ignored signal stays ignored across fork and exec, so setting it in the test process is how
  // the program inherits it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  std::unique_ptr<MeterProcess> started;
  const bool banner = start(started, {"-n"});
  // Restored before the assertion, which may leave the test early.
  sigaction(SIGHUP, &before, nullptr);
  ASSERT_TRUE(banner) << started->output();
  MeterProcess& p = *started;
  p.signal(SIGHUP);
  p.send("?\r");
  ASSERT_TRUE(p.wait_for("q.....................Quit\n\n>")) << p.output();
  EXPECT_EQ(p.output().find("Terminating"), std::string::npos) << p.output();
  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST_P(ConsoleE2E, HelpOptionPrintsUsageAndFails) {
  MeterProcess p(GetParam(), {"-h"});
  EXPECT_EQ(p.wait_exit(), 1);
  // The usage text names the program by the path it was started with.
  std::string prog = GetParam();
  EXPECT_EQ(p.output(), "Usage: " + prog +
                            " <options>\n\n"
                            "Options:\n"
                            "  -p <tcp port>  use <tcp port> instead of default 7700 port\n"
                            "  -n             do not install default framework on startup\n"
                            "  -c <number>    allow <number> of TCP connections\n"
                            "  -m             use Modbus RTU protocol instead of VYN\n"
                            "  -t             use Modbus TCP protocol instead of VYN\n"
                            "  -i <identifier>  set identifier for GUI memory space\n"
                            "  -l <address>   listen on <address> instead of 127.0.0.1\n"
                            "  -d <directory> keep the meter's drives C: and D: in <directory>\n"
                            "  -w <port>      serve the Web Page modules' pages over HTTP on <port>\n"
                            "  -e             send e-mail alerts and log exports to the SMTP server\n"
                            "  -M             run the Modbus master on its TCP connections\n"
                            "  -h             show this help menu\n");
}

TEST_P(ConsoleE2E, BadOptionsPrintUsageAndFail) {
  // An unknown option, a missing value, identifiers with a slash or percent signs, and ports that
  // are malformed or 19 digits long. A word such as "no-such-service" passes this stage and fails
  // only at listening, with a message of its own.
  for (std::vector<std::string> bad : {std::vector<std::string>{"-x"},
                                       {"-p"},
                                       {"-i", "a/b"},
                                       {"-i", "%s%n"},
                                       {"-p", "1;rm"},
                                       {"-p", std::string(19, '7')}}) {
    MeterProcess p(GetParam(), bad);
    EXPECT_EQ(p.wait_exit(), 1) << bad[0];
    EXPECT_EQ(p.output().rfind("Usage: ", 0), 0u) << p.output();
  }
}

TEST_P(ConsoleE2E, OptionMessages) {
  // An identifier of each program's own: the three run at the same time and
  // must not share one panel block and its events.
  const std::string identifier = std::string("panel_") + std::string(GetParam()).back();  // panel_a, _b, _c
  std::unique_ptr<MeterProcess> started;
  ASSERT_TRUE(start(started, {"-c", "99", "-c", "0", "-c", "many", "-m", "-t", "-i", identifier, "-f", "-n"}))
      << started->output();
  MeterProcess& p = *started;
  // Options are reported in the order given: 99 is lowered to 8, 0 raised to 1, and "many" is
  // reported without ending the start. With -n the line about installing the framework is absent,
  // so the output begins with these messages.
  EXPECT_EQ(p.output().rfind(std::string("Setting max number of connections to be 8\n"
                                         "Setting max number of connections to be 1\n"
                                         "Unable to parse command option\n"
                                         "Using Modbus protocol\n"
                                         "Using Modbus TCP protocol\n") +
                                 identifier + "\n" + kBannerHead,
                             0),
            0u)
      << p.output();
  p.send("q\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

// The index picks the letter for the test's name, so a program added here needs its letter in
// "ABC" too.
INSTANTIATE_TEST_SUITE_P(Programs, ConsoleE2E, ::testing::Values(METER_BIN_A, METER_BIN_B, METER_BIN_C),
                         [](const auto& info) { return std::string(1, "ABC"[info.index]); });

}  // namespace
