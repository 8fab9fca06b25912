// The web server end to end: the variant-A program with -w, a page set up
// over VYN as configuration software does it, read with curl (pages,
// headers, refusals, escaping) and shown by a headless Chromium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "meter_process.h"
#include "support/loopback.h"
#include "vyn_client.h"

namespace {

using vyn::Call;

constexpr uint16_t kWebPageManager = 0xBE, kWep1 = 0x2680, kWep2 = 0x2681;
constexpr uint16_t kTitle1 = 0x5745, kXslt2 = 0x5786, kRefresh1 = 0x478A;
constexpr uint16_t kVlnA = 0x5800, kLocalTime = 23421;

// The output of a command (its standard output only).
std::string run(const std::string& command) {
  std::string out;
  // The pipe's deleter is pclose, so both return paths release the child. When popen fails, the
  // pointer is null, the deleter is skipped and the caller gets an empty string. The command's
  // exit status is dropped.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

class WebE2E : public ::testing::Test {
 protected:
  // Starts the program on a VYN port and a web port that were free a moment
  // ago, again on others when one was taken in between.
  void start(const std::vector<std::string>& more = {}) {
    // web_ stays 0 until the prompt has been seen, so it doubles as the "started" mark that ends
    // this loop and that TearDown reads.
    for (int attempt = 0; attempt < 20 && web_ == 0; ++attempt) {
      const int port = loopback_free_port();
      int web = loopback_free_port();
      // Two separate lookups may return the same number. The two listeners need different ports,
      // so such a pair uses up an attempt and is drawn again.
      if (web == port) continue;
      std::vector<std::string> args = {"-p", std::to_string(port), "-w", std::to_string(web)};
      args.insert(args.end(), more.begin(), more.end());
      meter_ = std::make_unique<MeterProcess>(METER_BIN_A, args);
      if (meter_->wait_for(kE2EPrompt)) {
        port_ = port;
        web_ = web;
      } else {
        // A retry is allowed only after a port collision: exit status 1 and the address-in-use
        // text. After another kind of failure the ASSERT leaves start() at once, so a broken
        // program is not hidden behind twenty attempts.
        ASSERT_EQ(meter_->wait_exit(), 1) << meter_->output();
        ASSERT_NE(meter_->output().find("Address already in use"), std::string::npos) << meter_->output();
      }
    }
    ASSERT_NE(web_, 0);
    ASSERT_TRUE(client_.connect(port_));
  }
  void TearDown() override {
    // TearDown also runs when start() has failed. With web_ still 0 there is no running program to
    // stop and no connected client to close.
    if (!meter_ || web_ == 0) return;
    client_.close();
    meter_->send("q\r");
    EXPECT_EQ(meter_->wait_exit(std::chrono::seconds(30)), 0) << meter_->output();
  }
  // Every call answered without an exception.
  void calls(const std::vector<Call>& list) {
    auto values = client_.call(list);
    ASSERT_TRUE(values.has_value());
    // The loop below indexes the answers by the position of the call, so the counts must match
    // before it runs.
    ASSERT_EQ(values->size(), list.size());
    for (std::size_t k = 0; k < list.size(); ++k)
      EXPECT_FALSE((*values)[k].is_exception()) << k << ": " << (*values)[k].exception_text();
  }
  // Page 1 ("webpage1"): Vln a under a label with markup and the local
  // time, a title with a script in it.
  void set_up_page() {
    // The page's link list is first written as fifty zero handles, then again with the real links.
    // The write of true to 1031 comes last, once links, label and title are in place.
    calls({Call{kWebPageManager, 1500, vyn::enc_text("Web Page 1")},
           Call{kWep1, 1001, vyn::enc_handles(std::vector<uint16_t>(50, 0))}});
    std::vector<uint16_t> links(50, 0);
    links[0] = kVlnA;
    links[1] = kLocalTime;
    calls({Call{kWep1, 1001, vyn::enc_handles(links)}, Call{kVlnA, 128, vyn::enc_text("<b>Vln</b>&a")},
           Call{kTitle1, 22, vyn::enc_text("Feeder <script>alert(1)</script>")},
           Call{kWep1, 1031, vyn::enc_boolean(true)}});
  }
  // With -i the response headers precede the body, so a test can look for the status line at
  // position 0. The URL is in single quotes to keep the shell from interpreting the path.
  std::string curl(const std::string& options, const std::string& path) {
    return run("curl -sS -i --max-time 10 " + options + " 'http://127.0.0.1:" + std::to_string(web_) + path + "'");
  }

  std::unique_ptr<MeterProcess> meter_;
  vyn::Client client_;
  int port_ = 0;
  int web_ = 0;
};

TEST_F(WebE2E, PagesHeadersAndRefusalsOverHttp) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(set_up_page());

  // The page once the module-execution thread has stepped the Clock.
  std::string page;
  // Up to 100 fetches with a pause of 100 ms after each miss give the clock about ten seconds or
  // more to show a value starting with 1.
  for (int k = 0; k < 100; ++k) {
    page = curl("", "/webpage1");
    if (page.find("LocalTime</td><td class=\"value\">1") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // rfind with position 0 can match only at the very start, so this is a "starts with" test that
  // does not scan the page.
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("\r\nExpires: "), std::string::npos) << page;
  EXPECT_NE(page.find("<title>Feeder &lt;script&gt;alert(1)&lt;/script&gt;</title>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"label\">&lt;b&gt;Vln&lt;/b&gt;&amp;a</td><td class=\"value\">1"),
            std::string::npos)
      << page;  // about 120 V
  // The test set no label for the second link, so the page shows this text for it.
  EXPECT_NE(page.find("<td class=\"label\">CL1 LocalTime</td>"), std::string::npos) << page;

  const std::string head = curl("-I", "/webpage1");
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
  EXPECT_EQ(head.find("<html"), std::string::npos) << head;

  const std::string post = curl("-X POST -d x=1", "/webpage1");
  EXPECT_EQ(post.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << post;
  EXPECT_NE(post.find("Allow: GET, HEAD\r\n"), std::string::npos) << post;
  // "/webpage2" is refused because page 2 is not set up yet, and "/" because no default page has
  // been chosen. Both are fetched again below, after the settings that make them answer.
  for (const char* path : {"/webpage2", "/nothing/here", "/web%20page1", "/"}) {
    const std::string missing = curl("", path);
    EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << path << "\n" << missing;
  }

  // A refresh rate, and a second page under a stylesheet.
  calls({Call{kWep1, 1031, vyn::enc_boolean(false)}, Call{kRefresh1, 22, vyn::enc_unsigned(5)},
         Call{kWep1, 1031, vyn::enc_boolean(true)}, Call{kWebPageManager, 1500, vyn::enc_text("Web Page 2")},
         Call{kWep2, 1001,
              vyn::enc_handles({kVlnA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
         Call{kXslt2, 22, vyn::enc_text("/page.xsl")}, Call{kWep2, 1031, vyn::enc_boolean(true)}});
  EXPECT_NE(curl("", "/webpage1").find("<meta http-equiv=\"refresh\" content=\"5\">"), std::string::npos);
  // With a stylesheet set, the page is served as XML that refers to it, instead of as HTML.
  const std::string xml = curl("", "/webpage2");
  EXPECT_NE(xml.find("Content-Type: text/xml; charset=utf-8\r\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<?xml-stylesheet type=\"text/xsl\" href=\"/page.xsl\"?>"), std::string::npos) << xml;

  // The Ethernet port's settings: the default page, then no web server.
  calls({Call{0x0C04, 1031, vyn::enc_boolean(false)}, Call{0x57E5, 22, vyn::enc_text("webpage1")},
         Call{0x0C04, 1031, vyn::enc_boolean(true)}});
  EXPECT_NE(curl("", "/").find("<title>Feeder &lt;script&gt;"), std::string::npos);
  calls({Call{0x0C04, 1031, vyn::enc_boolean(false)}, Call{0x7FE3, 22, vyn::enc_text("No")},
         Call{0x0C04, 1031, vyn::enc_boolean(true)}});
  // The web server still answers after the setting is "No", but with a refusal in place of the
  // page.
  EXPECT_EQ(curl("", "/webpage1").rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
}

TEST_F(WebE2E, ChromiumShowsThePage) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(set_up_page());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("web_e2e_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Kept beside the test for a look at it.
  const std::filesystem::path shot = std::filesystem::current_path() / "web_page_screenshot.png";
  // A picture left by an earlier run would satisfy the checks below even if Chromium had failed.
  std::filesystem::remove(shot);
  // Chromium does not start its sandbox as root, hence the extra switch for user id 0. The time
  // limit ends a browser that hangs, and the profile goes into the directory named after this
  // process, apart from other runs.
  const std::string command = std::string("timeout 90 chromium ") + (geteuid() == 0 ? "--no-sandbox " : "") +
                              "--headless --disable-gpu --disable-background-networking --disable-component-update "
                              "--disable-sync --no-first-run --user-data-dir=" +
                              (dir / "profile").string() + " --window-size=800,500 --screenshot=" + shot.string() +
                              " http://127.0.0.1:" + std::to_string(web_) + "/webpage1 >/dev/null 2>&1";
  run(command);
  // If no picture was written, the stream fails to open, the string stays empty and the size check
  // reports it.
  std::ifstream in(shot, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 1000u) << shot;
  EXPECT_EQ(bytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  std::filesystem::remove_all(dir);
}

TEST(WebE2EOptions, AnUnusablePortEndsTheProgram) {
  // The values lie just below and just above the usable range 1 to 65535, or are no number, a
  // number with a trailing letter, or empty.
  for (const char* bad : {"0", "65536", "http", "80x", ""}) {
    MeterProcess meter(METER_BIN_A, {"-w", bad});
    EXPECT_EQ(meter.wait_exit(), 1) << bad;
    EXPECT_NE(meter.output().find("-w <port>"), std::string::npos) << meter.output();
  }
  // Declared before the process, so it is destroyed after it and the port stays occupied while the
  // program tries to listen.
  LoopbackRefusingPort taken;
  MeterProcess meter(METER_BIN_A, {"-p", std::to_string(loopback_free_port()), "-w", std::to_string(taken.port())});
  EXPECT_EQ(meter.wait_exit(), 1);
  EXPECT_EQ(meter.output(), "Cannot listen on web port " + std::to_string(taken.port()) + ": Address already in use\n");
}

}  // namespace
