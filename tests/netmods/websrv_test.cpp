// The web server's answers, in process: the request path, the escaping,
// the pages of online Web Page modules and the refusals.
#include "netmods/websrv.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "comms/cmm.h"
#include "host/ravo_interfaces.h"
#include "modules/ext.h"
#include "netmods/wep.h"
#include "support/loopback.h"
#include "support/module_kit.h"
#include "support/security.h"
#include "support/web_pages.h"

namespace {

using modkit::Meter;

TEST(WebServerPath, OnlyTheRootAndLocationsOfTheValidSet) {
  // A location may have 80 characters. One more makes the path not found; it is not cut to fit.
  const std::string longest(80, 'a');
  struct Case {
    std::string path;
    WebPathKind kind;
    const char* location;
  };
  // The location is filled in for a page and stays empty otherwise. Nothing is decoded or tidied:
  // the percent sign of /a%41 is itself outside the valid set, and a trailing slash is not
  // dropped. The path with a NUL gives its length, 4, since the literal would otherwise end at the
  // NUL.
  const Case cases[] = {
      {"/", WebPathKind::Root, ""},
      {"/webpage1", WebPathKind::Page, "webpage1"},
      {"/Feeder-1.main", WebPathKind::Page, "Feeder-1.main"},
      {"/" + longest, WebPathKind::Page, longest.c_str()},
      {"/" + longest + "a", WebPathKind::NotFound, ""},
      {"", WebPathKind::NotFound, ""},
      {"webpage1", WebPathKind::NotFound, ""},
      {"//", WebPathKind::NotFound, ""},
      {"/webpage1/", WebPathKind::NotFound, ""},
      {"/a/b", WebPathKind::NotFound, ""},
      {"/a_b", WebPathKind::NotFound, ""},
      {"/a%41", WebPathKind::NotFound, ""},
      {"/a b", WebPathKind::NotFound, ""},
      {std::string("/a\0b", 4), WebPathKind::NotFound, ""},
  };
  for (const Case& c : cases) {
    const WebPath p = WEBSRV_parse_path(c.path);
    EXPECT_EQ(p.kind, c.kind) << c.path;
    EXPECT_EQ(p.location, c.location) << c.path;
  }
}

TEST(WebServerEscape, MarkupQuotesControlsAndNonAscii) {
  // The text is a std::string because one case contains a NUL and must give its length, 13. That
  // literal is split after \x07, as the d and e of "del" would otherwise be read as further hex
  // digits.
  struct Case {
    std::string text;
    const char* escaped;
  };
  // clang-format off
  const Case cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & \"b\"", "a &amp; &quot;b&quot;"},
      {"tab\there\r\n", "tab\there\r\n"},
      {std::string("nul\0bell\x07" "del\x7F", 13), "nul&#xfffd;bell&#xfffd;del&#xfffd;"},
      {"\xC2\xB5V \xE2\x82\xAC \xF0\x9F\x98\x80", "&#xb5;V &#x20ac; &#x1f600;"},  // UTF-8
      {"\xB5V", "&#xb5;V"},                                                     // Latin-1
      {"\xC0\xAF \xED\xA0\x80", "&#xc0;&#xaf; &#xed;&#xa0;&#x80;"},  // overlong, surrogate: bytes
      {"\xEF\xBF\xBF", "&#xfffd;"},                                   // no XML character
      {"\xE2\x82", "&#xe2;&#x82;"},                                   // cut short
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string out;
    // Valid UTF-8 becomes one reference for each non-ASCII character, so C2 B5 gives b5. A byte
    // outside a valid sequence is taken by itself as Latin-1, so a lone B5 gives the same.
    // Controls other than tab, CR and LF become fffd.
    WEBSRV_escape(c.text, out);
    EXPECT_EQ(out, c.escaped) << c.text;
  }
}

TEST(WebServerDate, ImfFixdate) {
  // The time goes in as seconds since 1970 and comes out in GMT. The epoch below shows the day
  // padded to two digits, which this date format requires.
  EXPECT_EQ(WEBSRV_http_date(modkit::kStart), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(WEBSRV_http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

constexpr uint16_t kWep1 = 0x2680, kWep2 = 0x2681;
constexpr uint16_t kTitle1 = 0x5745, kLocation1 = 0x5765, kXslt1 = 0x5785, kRefresh1 = 0x478A, kExpires1 = 0x47AA,
                   kLocation2 = 0x5766, kTitle2 = 0x5746;
constexpr uint16_t kNumber1 = 0x5ADC, kSwitch1 = 0x608F;
constexpr uint16_t kEthernet = 0x0C04;

class WebServerAnswers : public ::testing::Test {
 protected:
  // Builds one page but leaves its module offline, so that a test can still change the setup
  // before bringing it online.
  void SetUp() override {
    {
      // The Ethernet port's registers exist as the host's comm card has it.
      FrameworkLock lock;
      RAVO_INT_Init();
      CMM_PowerUp_Init(2);
    }
    Meter::create(0x8F, ENV_FIRST_HANDLE);
    Meter::create(0x90, EBV_FIRST_HANDLE);
    Meter::create(WEP_MANAGER_HANDLE, kWep1);
    // The 0 leaves source 2 unlinked between a number and a switch, which lets the page tests see
    // how a gap is shown.
    webkit::link(kWep1, {kNumber1, 0, kSwitch1});
    ASSERT_EQ(Meter::write_text(kTitle1, "Feeder <1> & \"main\""), 1);
    FrameworkLock lock;
    // The values go straight into the registers, under the framework lock. 7.126 has a third
    // decimal so that the rounding to 7.13 shows.
    AnyData_Set_Float(&ENV_NVReg[0], 7.126f);
    AnyData_Set_Boolean(&EBV_BVReg[0], 1);
  }
  // A setup of the Ethernet port (it changes only offline).
  static void ethernet(uint16_t reg, const char* text) {
    Meter::offline(kEthernet);
    // An EXPECT does not leave the function, so the port goes back online even after a refused
    // write.
    EXPECT_EQ(Meter::write_text(reg, text), 1) << text;
    Meter::online(kEthernet);
  }

  Meter meter;
};

TEST_F(WebServerAnswers, TheHtmlPageOfAnOnlineModule) {
  EXPECT_EQ(WEBSRV_answer("GET", "/webpage1").status, 404u);  // offline
  Meter::online(kWep1);
  const WebReply r = WEBSRV_answer("GET", "/webpage1");
  ASSERT_EQ(r.status, 200u) << r.body;
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  // The expiry counts from the meter's clock; 2 seconds is the default of a new module.
  EXPECT_EQ(r.expires, WEBSRV_http_date(meter.now() + 2));
  EXPECT_NE(r.body.find("<title>Feeder &lt;1&gt; &amp; &quot;main&quot;</title>"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("<span class=\"namespace\">EnterDeviceNamespaceHere</span> "
                        "<span class=\"name\">EnterDeviceNameHere</span>"),
            std::string::npos);
  // The search text runs over both rows to the end of the table, so it also proves that the
  // unlinked source 2 gets no row.
  EXPECT_NE(r.body.find("<tr><td class=\"label\">EN1 Number</td><td class=\"value\">7.13</td></tr>\n"
                        "<tr><td class=\"label\">EB1 Switch</td><td class=\"value\">ON</td></tr>\n</table>"),
            std::string::npos)
      << r.body;
  // The default refresh rate of 0 leaves the tag out. A refresh tag with 0 would make a browser
  // reload without pause.
  EXPECT_EQ(r.body.find("refresh"), std::string::npos);
  // A value that is not available reads "N/A".
  {
    FrameworkLock lock;
    // The module stays online: values are read anew for each request, so the next answer already
    // shows the change.
    MODHELP_not_available(&ENV_NVReg[0]);
  }
  EXPECT_NE(WEBSRV_answer("GET", "/webpage1").body.find("<td class=\"value\">N/A</td>"), std::string::npos);
  // HEAD answers the same (the HTTP layer leaves the body out).
  EXPECT_EQ(WEBSRV_answer("HEAD", "/webpage1").status, 200u);
  // Refresh and expiry, set offline.
  Meter::offline(kWep1);
  ASSERT_EQ(Meter::write_u32(kRefresh1, 30), 1);
  ASSERT_EQ(Meter::write_u32(kExpires1, 3600), 1);
  Meter::online(kWep1);
  const WebReply refreshed = WEBSRV_answer("GET", "/webpage1");
  EXPECT_NE(refreshed.body.find("<meta http-equiv=\"refresh\" content=\"30\">"), std::string::npos);
  EXPECT_EQ(refreshed.expires, WEBSRV_http_date(meter.now() + 3600));
}

TEST_F(WebServerAnswers, AStylesheetMakesItXml) {
  // A style sheet address that is not empty turns the reply from HTML into XML. This one holds an
  // ampersand and quotes, which would break the href attribute if they were not escaped.
  ASSERT_EQ(Meter::write_text(kXslt1, "/page.xsl?a=1&b=\"2\""), 1);
  Meter::online(kWep1);
  const WebReply r = WEBSRV_answer("GET", "/webpage1");
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.content_type, "text/xml; charset=utf-8");
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the body begins with this text. An XML declaration may have nothing before it.
  EXPECT_EQ(r.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<?xml-stylesheet type=\"text/xsl\" href=\"/page.xsl?a=1&amp;b=&quot;2&quot;\"?>\n"
                         "<page location=\"webpage1\" refresh=\"0\">\n"
                         "<title>Feeder &lt;1&gt; &amp; &quot;main&quot;</title>\n",
                         0),
            0u)
      << r.body;
  // The index counts source slots from 1, linked or not, so the switch keeps number 3 although
  // source 2 is missing.
  EXPECT_NE(r.body.find("<source index=\"3\"><label>EB1 Switch</label><value>ON</value></source>\n</page>\n"),
            std::string::npos)
      << r.body;
}

TEST_F(WebServerAnswers, RefusalsByMethodPathAndSetting) {
  Meter::online(kWep1);
  const WebReply post = WEBSRV_answer("POST", "/webpage1");
  EXPECT_EQ(post.status, 405u);
  EXPECT_TRUE(post.allow_header);
  // No default page is named yet, so GET on the root would give 404; the 405 shows that the method
  // is judged before the path. Method names are matched by case, hence "get" is refused.
  for (const char* m : {"PUT", "DELETE", "OPTIONS", "get", ""}) EXPECT_EQ(WEBSRV_answer(m, "/").status, 405u) << m;
  for (const char* p : {"/webpage2", "/webpage1/", "/../webpage1", "/index.html?x"})
    EXPECT_EQ(WEBSRV_answer("GET", p).status, 404u) << p;
  // The default page: none named, then the first page.
  EXPECT_EQ(WEBSRV_answer("GET", "/").status, 404u);
  // The setting takes the location without its slash. The root then answers with that page itself
  // and does not redirect to it.
  ethernet(0x57E5, "webpage1");
  const WebReply root = WEBSRV_answer("GET", "/");
  EXPECT_EQ(root.status, 200u);
  EXPECT_EQ(root.body, WEBSRV_answer("GET", "/webpage1").body);
  // The port accepts this text although it can never be a location; the error shows when the root
  // is asked for.
  ethernet(0x57E5, "no/such page");
  EXPECT_EQ(WEBSRV_answer("GET", "/").status, 404u);
  // The web server switched off: every page is forbidden.
  ethernet(0x7FE3, "No");
  EXPECT_EQ(WEBSRV_answer("GET", "/webpage1").status, 403u);
  // The default page is still the impossible name, so 403 in place of 404 shows that the switch is
  // looked at before the page.
  EXPECT_EQ(WEBSRV_answer("GET", "/").status, 403u);
  ethernet(0x7FE3, "Yes");
  EXPECT_EQ(WEBSRV_answer("GET", "/webpage1").status, 200u);
}

// The page of a location is the online module's, also when a module
// created before it holds the same location offline.
TEST_F(WebServerAnswers, TheOnlineModuleOfALocationServesIt) {
  Meter::create(WEP_MANAGER_HANDLE, kWep2);
  webkit::link(kWep2, {kNumber1});
  // Module 1 gives way first, because module 2 could not go online while an earlier module held
  // the same location. Module 1 takes "feeder" only after module 2 is online.
  ASSERT_EQ(Meter::write_text(kLocation1, "elsewhere"), 1);
  ASSERT_EQ(Meter::write_text(kLocation2, "feeder"), 1);
  ASSERT_EQ(Meter::write_text(kTitle2, "Second"), 1);
  Meter::online(kWep2);
  ASSERT_EQ(Meter::write_text(kLocation1, "feeder"), 1);
  const WebReply r = WEBSRV_answer("GET", "/feeder");
  ASSERT_EQ(r.status, 200u);
  EXPECT_NE(r.body.find("<title>Second</title>"), std::string::npos);
}

// The server's own thread reads through the access gate as a network
// client that never logged in: advanced security, which asks a login for
// every read, makes every page 403.
TEST_F(WebServerAnswers, OverHttpTheReadsPassTheGateWithoutALogin) {
  Meter::online(kWep1);
  // Declared before the server's guard and so destroyed after it: the server is reset before this
  // object goes.
  sectest::SecurityRestore restore;
  // A candidate port counts as taken only if the server accepts it and also starts on it.
  const int port = loopback_take_port([](int candidate) {
    return WEBSRV_set_port(std::to_string(candidate).c_str()) == 1 && WEBSRV_start(nullptr) == 1;
  });
  ASSERT_NE(port, 0);
  // Resets the server on each way out of the test, also when an assertion ends it early.
  struct Stop {
    ~Stop() { WEBSRV_reset(); }
  } stop;
  // The status line of one request (HTTP/1.0: the server closes after it).
  const auto status_line = [port](const char* path) {
    const int fd = loopback_connect(port);
    if (fd < 0) return std::string("no connection");
    // A server that never closes the connection makes the read fail after 10 seconds, so the test
    // cannot hang.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string request = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
    loopback_send_all(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size());
    std::string reply;
    char buffer[4096];
    // One reply may arrive in several pieces, so reading goes on until the server closes (0) or an
    // error or the time limit ends it (-1).
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    // Without a line end, find gives npos and the whole text is returned, so a broken reply shows
    // up in the failed comparison.
    return reply.substr(0, reply.find("\r\n"));
  };
  EXPECT_EQ(status_line("/webpage1"), "HTTP/1.1 200 OK");
  {
    // The lock covers just the switch and is released before the request goes to the server's
    // thread.
    FrameworkLock lock;
    sectest::advanced_security(true);
  }
  EXPECT_EQ(status_line("/webpage1"), "HTTP/1.1 403 Forbidden");
  {
    FrameworkLock lock;
    sectest::advanced_security(false);
  }
  // The running server follows the setting in both directions, without a restart.
  EXPECT_EQ(status_line("/webpage1"), "HTTP/1.1 200 OK");
}

}  // namespace
