// The web server of the Web Page modules (see netmods/websrv.h).
#include "netmods/websrv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <mutex>

#include "framework/anydata.h"
#include "framework/common.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "framework/str_texts.h"
#include "host/amx_ravo.h"
#include "host/tcp_channel.h"
#include "host/time_ravo.h"
#include "netmods/wep.h"

namespace {

// Stands for a page text that cannot be read. The title and the stylesheet have their own rules in
// read_page.
constexpr const char* kNotAvailable = "N/A";
// Also a key: answer_connection compares the reply's type with this text to decide on the
// Content-Security-Policy header.
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kXmlType = "text/xml; charset=utf-8";

// The option and the server.
struct Server {
  // 0 means no server is wanted; WEBSRV_start then succeeds without opening anything.
  uint16_t port = 0;
  // Non-null only while serving, which makes a second start or stop do nothing.
  MHD_Daemon* daemon = nullptr;
};
Server server;

// The benchmarks' fixed page: set before the server starts.
std::mutex fixed_mutex;
std::string fixed_location;
std::string fixed_html;

// strchr also finds the terminating NUL of the set, so a NUL in the path has to be refused
// separately.
bool valid_location_char(char c) { return c != '\0' && std::strchr(WEP_ValidChars, c) != nullptr; }

// ---- reading a page -----------------------------------------------------------------

// One call through Map2 as the server's client, its answer in a buffer of
// the call's own (room for the longest text a page method answers).
struct PageCall {
  AnyBuffer<WEP_XSLT_SIZE + 64> buffer;  // filled by each call
  // Points into `buffer`, so the next call overwrites the last answer: copy the text out first. A
  // copied PageCall would still point into the old one's buffer.
  AnyData a{};
  int run(uint16_t handle, uint16_t method) {
    a = AnyData_MakeBuffer(buffer.data());
    return Map2(handle, method, &a, WEBSRV_REQUESTER);
  }
  int run_index(uint16_t handle, uint16_t method, uint32_t index) {
    a = AnyData_MakeBuffer(buffer.data());
    // The index is set after the buffer, because the assignment above replaces the whole AnyData.
    // The answer comes back in the same object.
    AnyData_Set_UINT32_POINT(&a, index);
    return Map2(handle, method, &a, WEBSRV_REQUESTER);
  }
  // The answer as text: it lies in the buffer, terminated inside it.
  bool text(std::string* out) const {
    // Only text still lying in this object's own buffer is accepted; the length limit below would
    // not hold for a pointer to anywhere else.
    if (a.type != ADT_UINT8_ARRAY || a.v.ptr != static_cast<const void*>(buffer.bytes)) return false;
    const char* p = static_cast<const char*>(a.v.ptr);
    out->assign(p, strnlen(p, sizeof buffer.bytes));
    return true;
  }
};

bool read_text(PageCall& c, uint16_t handle, uint16_t method, std::string* out) {
  return c.run(handle, method) == 1 && c.text(out);
}

// The module that serves the location: online, its "Page Location" the
// text (going online refuses a location another online module holds). The
// server's own routing, from the modules' state under the framework lock;
// the page itself is read through the modules' methods.
uint16_t online_module_of(const std::string& location) {
  for (uint16_t k = 0; k < WEP_NUM_INSTANCES; ++k)
    if (WEP_CreateFlag[k] == 0 && WEP_State[k] == 1 && location == WEP_PageLocation_Text[k].data())
      return static_cast<uint16_t>(WEP_FIRST_HANDLE + k);
  // No Web Page handle is 0 (they start at 0x2680), so 0 can mean that nobody serves the location.
  return 0;
}

// Reads the page the path names; the HTTP status.
unsigned read_page(const WebPath& path, WebPage* page) {
  // The caller holds the framework lock throughout, so the module found below is read under the
  // same lock that found it.
  PageCall c;
  std::string enabled;
  // Checked before the location, so a disabled server answers 403 whether or not the page exists.
  if (!read_text(c, WEBSRV_ENABLE_REGISTER, VYN_READ_VALUE, &enabled) || enabled != "Yes") return 403;
  std::string location = path.location;
  if (path.kind == WebPathKind::Root) {
    if (!read_text(c, WEBSRV_DEFAULT_PAGE_REGISTER, VYN_READ_VALUE, &location)) return 403;
    // The register holds a location without its slash. Adding one puts it through the same length
    // and character rules as a requested path; an empty text parses as Root and ends in 404.
    const WebPath named = WEBSRV_parse_path("/" + location);
    if (named.kind != WebPathKind::Page) return 404;
  }
  const uint16_t h = online_module_of(location);
  if (h == 0) return 404;
  // The title is the one module text that must be readable. Each read after it has a fallback, so
  // a single refused method does not lose the page.
  if (!read_text(c, h, WEP_READ_TITLE, &page->title)) return 403;
  page->location = location;
  // An empty stylesheet makes WEBSRV_answer choose HTML, so an unreadable one falls back to the
  // HTML page.
  if (!read_text(c, h, WEP_READ_XSLT, &page->xslt)) page->xslt.clear();
  if (!read_text(c, h, WEP_READ_NAMESPACE, &page->device_namespace)) page->device_namespace = kNotAvailable;
  if (!read_text(c, h, WEP_READ_DEVICE_NAME, &page->device_name)) page->device_name = kNotAvailable;
  std::string refresh;
  // The rate arrives as decimal text. If it holds no number, or one too large for 32 bits,
  // from_chars leaves the refresh at 0, which means none.
  if (read_text(c, h, WEP_READ_REFRESH_RATE, &refresh))
    std::from_chars(refresh.data(), refresh.data() + refresh.size(), page->refresh);
  // When refused, the expiry stays 0 and the page expires at the moment it is answered.
  if (c.run(h, WEP_READ_EXPIRES) == 1) page->expires = AnyData_CastTo_UINT32(&c.a);
  page->sources.reserve(WEP_NUM_INPUTS);
  for (uint32_t k = 0; k < WEP_NUM_INPUTS; ++k) {
    WebSource s;
    // The number follows the input and not the row: with only inputs 1 and 3 linked, the page
    // holds sources 1 and 3.
    s.number = k + 1;
    // The label read decides whether the source appears at all: "does not exist" drops it, any
    // other failure keeps the row with a substitute label.
    if (c.run_index(h, WEP_READ_SOURCE_LABEL, k) != 1 || !c.text(&s.label)) {
      ExtException e{};
      // An unlinked source is no part of the page.
      if (AnyData_Get_ExtExcept(&c.a, &e) && e.code == EXC_DOES_NOT_EXIST) continue;
      s.label = kNotAvailable;
    }
    if (c.run_index(h, WEP_READ_SOURCE_VALUE, k) != 1 || !c.text(&s.value)) s.value = kNotAvailable;
    page->sources.push_back(std::move(s));
  }
  return 200;
}

// ---- writing it -------------------------------------------------------------------------

void append_reference(std::string& out, uint32_t code_point) {
  // A 32-bit value has at most 8 hex digits, so to_chars cannot run out of room and its error code
  // needs no test. 0x20AC becomes "&#x20ac;".
  char text[16];
  auto [end, ec] = std::to_chars(text, text + sizeof text, code_point, 16);
  out += "&#x";
  out.append(text, end);
  out += ';';
}

// The length of the well-formed UTF-8 sequence at `p` (its code point in
// `cp`), 0 when there is none.
std::size_t utf8_sequence(const unsigned char* p, std::size_t n, uint32_t* cp) {
  // Lead bytes C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so
  // none of them starts a sequence.
  const unsigned char b = p[0];
  std::size_t len = 0;
  uint32_t c = 0, min = 0;
  if (b >= 0xC2 && b <= 0xDF)
    len = 2, c = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF)
    len = 3, c = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4)
    len = 4, c = b & 0x07, min = 0x10000;
  else
    return 0;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (n < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (p[k] & 0x3F);
  }
  // Refuses what the lead byte alone lets through: overlong forms (E0 80 80 gives 0, below 0x800),
  // surrogates (ED A0 80 gives 0xD800) and values past the end (F4 90 80 80 gives 0x110000).
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

const char* reason_of(unsigned status) {
  switch (status) {
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
  }
}

WebReply error_reply(unsigned status) {
  WebReply r;
  r.status = status;
  r.content_type = kHtmlType;
  // Built from a number and a fixed phrase only, so it goes into the markup unescaped. Text from
  // the request must not be added here without WEBSRV_escape.
  const std::string line = std::to_string(status) + " " + reason_of(status);
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + line + "</title></head><body><h1>" + line +
           "</h1></body></html>\n";
  r.allow_header = status == 405;
  return r;
}

// ---- the HTTP side ------------------------------------------------------------------------

// The server thread's identity: a task record of its own that runs VYN and
// holds no login.
void become_server_task() {
  // Kept per thread, so the identity is set up on a thread's first answer and costs nothing
  // afterwards.
  thread_local bool done = false;
  if (done) return;
  HOST_set_task_id(WEBSRV_TASK_ID);
  FrameworkLock lock;
  REVLK_SetTaskProtocol(REVLK_PROTOCOL_VYN);
  done = true;
}

// The library calls this once when a request's headers are in, then once
// for each part of its body and once more when it is whole. GET and HEAD
// are answered once the request is whole (so the connection stays open for
// the next one), their body, if any, dropped as it comes; any other method
// at once, with its 405 (the library then closes the connection).
MHD_Result answer_connection(void*, MHD_Connection* connection, const char* url, const char* method, const char*,
                             const char*, size_t* upload_size, void** request) {
  // Only its address matters: stored in *request, which is null on a request's first call, it
  // marks the later ones.
  static int begun;
  const bool reads = method != nullptr && (std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0);
  if (*request == nullptr) {
    *request = &begun;
    // Returning without a queued response tells the library to carry on with the request.
    if (reads) return MHD_YES;
  } else if (*upload_size != 0) {
    *upload_size = 0;
    // The size set to 0 reports this part as consumed, which is how the body is dropped.
    return MHD_YES;
  }
  // Must come before WEBSRV_answer, whose Map2 reads run under this thread's task identity.
  become_server_task();
  // A null method becomes an empty one and gets 405; a null path becomes an empty one and gets
  // 404.
  const WebReply reply = WEBSRV_answer(method != nullptr ? method : "", url != nullptr ? url : "");
  // The library must copy the body, because `reply` is destroyed on return while the response may
  // still be being sent.
  MHD_Response* response =
      MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  // The policy allows just the inline style that WEBSRV_render_html writes. XML goes without it,
  // since 'none' would also forbid loading its stylesheet.
  if (reply.content_type == kHtmlType)
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  if (!reply.expires.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_EXPIRES, reply.expires.c_str());
  if (reply.allow_header) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
  // Gives up this function's reference only; a queued response stays alive until the library has
  // sent it.
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

// ---- the option and the server's life ---------------------------------------------------

int WEBSRV_set_port(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text, text + n, value);
  // The whole text must be the number: "80x" stops early, "+80" and " 80" do not parse, and
  // "65536" parses but is out of range. A refused text leaves the earlier port in place.
  if (n == 0 || ec != std::errc{} || end != text + n || value < 1 || value > 65535) return 0;
  server.port = static_cast<uint16_t>(value);
  return 1;
}

void WEBSRV_reset() {
  WEBSRV_stop();
  server.port = 0;
}

uint16_t WEBSRV_port() { return server.port; }

int WEBSRV_start(std::string* reason) {
  if (server.port == 0 || server.daemon != nullptr) return 1;
  // The message is an argument, so strerror(errno) is evaluated before close can change errno.
  // Pass -1 when there is no socket to close.
  const auto refuse = [reason](const char* text, int fd) {
    if (fd >= 0) ::close(fd);
    if (reason != nullptr) *reason = text;
    return 0;
  };
  // The socket is opened here and handed to the library, so that the listen address can be chosen
  // and a failed step reported with the host's own reason.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return refuse(std::strerror(errno), -1);
  // Lets a restarted server bind the port while old connections still linger in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  // Stored without conversion, so TCPCH_listen_address has to give network byte order, unlike the
  // port above.
  address.sin_addr.s_addr = TCPCH_listen_address();
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return refuse(std::strerror(errno), fd);
  if (::listen(fd, SOMAXCONN) != 0) return refuse(std::strerror(errno), fd);
  // The options are variadic: each value is cast to the exact type the library reads, and the list
  // must end with MHD_OPTION_END.
  server.daemon = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD, server.port, nullptr, nullptr, answer_connection, nullptr, MHD_OPTION_LISTEN_SOCKET,
      static_cast<MHD_socket>(fd), MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(WEBSRV_MAX_CONNECTIONS),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(WEBSRV_CONNECTION_MEMORY), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(WEBSRV_TIMEOUT_SECONDS), MHD_OPTION_END);
  if (server.daemon == nullptr) return refuse("the HTTP server did not start", fd);
  return 1;
}

void WEBSRV_stop() {
  if (server.daemon == nullptr) return;
  // Waits for the server thread to finish. Do not call it holding the framework lock or
  // fixed_mutex: a request waiting for either would never end, nor would this call.
  MHD_stop_daemon(server.daemon);  // closes the listening socket too
  server.daemon = nullptr;
}

// ---- requests ------------------------------------------------------------------------------

WebPath WEBSRV_parse_path(std::string_view path) {
  WebPath p;
  if (path.empty() || path.front() != '/') return p;
  const std::string_view location = path.substr(1);
  if (location.empty()) {
    p.kind = WebPathKind::Root;
    return p;
  }
  // `p` is still NotFound here, so each early return refuses the path.
  if (location.size() > WEBSRV_MAX_LOCATION) return p;
  // Neither '/' nor '%' is in the set: "/webpage1" is a page, "/a/b" is not.
  for (char c : location)
    if (!valid_location_char(c)) return p;
  p.kind = WebPathKind::Page;
  p.location = location;
  return p;
}

WebReply WEBSRV_answer(std::string_view method, std::string_view path) {
  // The method is judged before the path, so a POST to an unknown path gets 405 and not 404.
  if (method != "GET" && method != "HEAD") return error_reply(405);
  const WebPath parsed = WEBSRV_parse_path(path);
  if (parsed.kind == WebPathKind::NotFound) return error_reply(404);
  {
    // The block releases this mutex before the framework lock is taken, so the two are never held
    // together here.
    std::lock_guard<std::mutex> lock(fixed_mutex);
    if (parsed.kind == WebPathKind::Page && !fixed_location.empty() && parsed.location == fixed_location) {
      WebReply r;
      r.status = 200;
      r.content_type = kHtmlType;
      r.body = fixed_html;
      return r;
    }
  }
  WebPage page;
  unsigned status = 0;
  {
    // Declared before the record, so the record is destroyed while the lock is still held.
    // Rendering needs only the copied `page` and stays outside the block.
    FrameworkLock lock;
    RevlkRequestRecord record;
    status = read_page(parsed, &page);
  }
  if (status != 200) return error_reply(status);
  WebReply r;
  r.status = 200;
  if (page.xslt.empty()) {
    r.content_type = kHtmlType;
    r.body = WEBSRV_render_html(page);
  } else {
    r.content_type = kXmlType;
    r.body = WEBSRV_render_xml(page);
  }
  // Widened to 64 bits before adding, so a large expiry cannot wrap. At clock 1700000000 an expiry
  // of 60 gives "Tue, 14 Nov 2023 22:14:20 GMT".
  r.expires = WEBSRV_http_date(static_cast<uint64_t>(HOST_clock_seconds()) + page.expires);
  return r;
}

void WEBSRV_escape(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t k = 0; k < n;) {
    const unsigned char b = p[k];
    // Each `continue` below belongs to the outer loop, not the switch; only the default case goes
    // on to the range tests.
    switch (b) {
      case '&':
        out += "&amp;";
        ++k;
        continue;
      case '<':
        out += "&lt;";
        ++k;
        continue;
      case '>':
        out += "&gt;";
        ++k;
        continue;
      case '"':
        out += "&quot;";
        ++k;
        continue;
      case '\'':
        // Numeric because the named form &apos; is XML and not part of older HTML.
        out += "&#39;";
        ++k;
        continue;
      default: break;
    }
    if (b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F)) {
      out += static_cast<char>(b);
      ++k;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      // XML 1.0 forbids these characters even as references, so they are replaced rather than
      // encoded.
      append_reference(out, 0xFFFD);
      ++k;
      continue;
    }
    uint32_t cp = 0;
    // The length passed is what remains from k, so the check cannot read past the text. The mask
    // below also catches the last two code points of the higher planes, such as U+1FFFE.
    if (const std::size_t len = utf8_sequence(p + k, n - k, &cp); len != 0) {
      // U+FFFE and U+FFFF are no characters of XML.
      append_reference(out, (cp & 0xFFFE) == 0xFFFE ? 0xFFFD : cp);
      k += len;
      continue;
    }
    append_reference(out, b);  // a Latin-1 character
    // Only one byte is used up, so the next is examined afresh: E9 74 gives "&#xe9;t".
    ++k;
  }
}

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  WEBSRV_escape(text, out);
  return out;
}

// Each source's row: `open` starts it, then the label, `between`, the
// value and `close`.
template <typename Open>
void append_sources(std::string& out, const WebPage& page, Open open, const char* between, const char* close) {
  for (const WebSource& s : page.sources) {
    // `open` is a callable because XML needs the source's number in its tag. It, `between` and
    // `close` are written as raw markup, so meter text must not be put in them.
    open(s);
    WEBSRV_escape(s.label, out);
    out += between;
    WEBSRV_escape(s.value, out);
    out += close;
  }
}

}  // namespace

std::string WEBSRV_render_html(const WebPage& page) {
  const std::string title = escaped(page.title);
  std::string out;
  out.reserve(1024 + page.sources.size() * 96);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  if (page.refresh != 0) out += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(page.refresh) + "\">\n";
  out += "<title>" + title + "</title>\n";
  // The style must stay inline: the policy sent with HTML would block a separate style sheet.
  out +=
      "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
      "th,td{border:1px solid #999;padding:.3em .8em;text-align:left}td.value{text-align:right}"
      ".device{color:#555}</style>\n</head>\n<body>\n";
  out += "<h1>" + title + "</h1>\n";
  out += "<p class=\"device\">Gatewayed device: <span class=\"namespace\">" + escaped(page.device_namespace) +
         "</span> <span class=\"name\">" + escaped(page.device_name) + "</span></p>\n";
  out += "<table>\n<tr><th>Label</th><th>Value</th></tr>\n";
  append_sources(
      out, page, [&](const WebSource&) { out += "<tr><td class=\"label\">"; }, "</td><td class=\"value\">",
      "</td></tr>\n");
  out += "</table>\n</body>\n</html>\n";
  return out;
}

std::string WEBSRV_render_xml(const WebPage& page) {
  std::string out;
  out.reserve(1024 + page.sources.size() * 96);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Escaping turns '>' into "&gt;", so a stylesheet name containing "?>" cannot end the
  // instruction early.
  out += "<?xml-stylesheet type=\"text/xsl\" href=\"" + escaped(page.xslt) + "\"?>\n";
  // For a request of "/", this is the location the default page register named.
  out += "<page location=\"" + escaped(page.location) + "\" refresh=\"" + std::to_string(page.refresh) + "\">\n";
  out += "<title>" + escaped(page.title) + "</title>\n";
  out += "<device namespace=\"" + escaped(page.device_namespace) + "\" name=\"" + escaped(page.device_name) + "\"/>\n";
  append_sources(
      out, page, [&](const WebSource& s) { out += "<source index=\"" + std::to_string(s.number) + "\"><label>"; },
      "</label><value>", "</value></source>\n");
  out += "</page>\n";
  return out;
}

std::string WEBSRV_http_date(uint64_t seconds) {
  // Fixed English names, as HTTP requires; strftime would follow the program's locale. tm_wday
  // counts from Sunday and tm_mon from 0, matching the tables' order.
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // The reentrant form, as this runs on the server's thread beside the rest of the program.
  gmtime_r(&t, &tm);
  // A date with a four-digit year takes 29 characters and the NUL.
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[static_cast<std::size_t>(tm.tm_wday)],
                tm.tm_mday, kMonths[static_cast<std::size_t>(tm.tm_mon)], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

void WEBSRV_set_fixed_page(std::string_view location, std::string html) {
  // Both texts change under one lock, so a request cannot pair the new location with the old page.
  std::lock_guard<std::mutex> lock(fixed_mutex);
  fixed_location = location;
  fixed_html = std::move(html);
}
