// The meter's web server (-w <port>): serves the online Web Page modules'
// pages over HTTP/1.1 with libmicrohttpd, on the address the server channels
// listen on (127.0.0.1 unless -l names another).
//
//   GET /<location>  the online Web Page module whose "Page Location" is
//                    <location>: an HTML page (title, gatewayed device,
//                    each linked source's label and value), or, with an
//                    "XSLT Stylesheet", XML under an xml-stylesheet
//                    instruction naming it
//   GET /            the page the Ethernet port's "Default Web Page" names
//   HEAD             the same headers, no body
//
// 403 while the Ethernet port's "Enable Webserver" is not "Yes" (or cannot
// be read) and for a page whose title cannot be read; 404 for any other
// path and for a location no online module serves; 405 (Allow: GET, HEAD)
// for any other method. Every text is escaped.
//
// The page is read through Map2 as the Ethernet port's client (requester
// 0x0C04) from the server's own thread, whose task record runs VYN and
// never holds a login; the reads hold the framework lock, which is
// released before the page is written and sent. Connections, request
// memory and idle time are bounded (WEBSRV_MAX_CONNECTIONS,
// WEBSRV_CONNECTION_MEMORY, WEBSRV_TIMEOUT_SECONDS).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int WEBSRV_TASK_ID = 25;                         // the server thread's task identity
inline constexpr uint16_t WEBSRV_REQUESTER = 0x0C04;              // the Ethernet port's Comm module
inline constexpr uint16_t WEBSRV_ENABLE_REGISTER = 0x7FE3;        // ETH1 Enable Webserver
inline constexpr uint16_t WEBSRV_DEFAULT_PAGE_REGISTER = 0x57E5;  // ETH1 Default Web Page
inline constexpr unsigned WEBSRV_MAX_CONNECTIONS = 16;
inline constexpr unsigned WEBSRV_CONNECTION_MEMORY = 16 * 1024;  // bytes per connection for its request
inline constexpr unsigned WEBSRV_TIMEOUT_SECONDS = 10;           // an idle connection is closed
inline constexpr std::size_t WEBSRV_MAX_LOCATION = 80;

// ---- the program's option --------------------------------------------------------

// -w: a port number 1 to 65535; 1, or 0 (nothing changed) for another text.
int WEBSRV_set_port(const char* text);
// No web server (the state without -w).
void WEBSRV_reset();
// The port given with -w, 0 for none.
uint16_t WEBSRV_port();
// Takes the port on the listen address and starts serving there, in a
// thread of the server's own: 1 (also without -w, which asks for nothing),
// or 0 with the host's reason.
int WEBSRV_start(std::string* reason);
// Stops serving and gives the port up; open connections are closed.
void WEBSRV_stop();

// ---- requests ----------------------------------------------------------------------

// The request path: "/" (the default page), "/" followed by a location of 1
// to 80 characters of the page-location set, or anything else.
enum class WebPathKind { Root, Page, NotFound };
struct WebPath {
  WebPathKind kind = WebPathKind::NotFound;
  std::string location;  // Page only
};
WebPath WEBSRV_parse_path(std::string_view path);

// A page as the methods 30051 to 30059 answer it.
struct WebSource {
  unsigned number = 0;  // the source input, from 1
  std::string label;    // "N/A" when refused
  std::string value;    // "N/A" when refused
};
struct WebPage {
  std::string title, xslt, location, device_namespace, device_name;
  uint32_t refresh = 0;  // seconds, 0: none
  uint32_t expires = 0;  // seconds from now
  std::vector<WebSource> sources;
};

// The answer to one request.
struct WebReply {
  unsigned status = 404;
  std::string content_type;
  std::string body;
  std::string expires;        // an HTTP date, or empty
  bool allow_header = false;  // 405: "Allow: GET, HEAD"
};
// Answers one request (`method` as the request line has it, `path` the
// decoded path without its query); takes the framework lock for its reads.
WebReply WEBSRV_answer(std::string_view method, std::string_view path);

// The parts of an answer.
// Appends `text` escaped for HTML and XML text and attribute values:
// & < > " ' as references, a well-formed UTF-8 sequence as its code point,
// any other byte at or above 0x80 as the Latin-1 character it is, control
// characters (but tab, LF and CR) as U+FFFD. The result is plain ASCII.
void WEBSRV_escape(std::string_view text, std::string& out);
std::string WEBSRV_render_html(const WebPage& page);
std::string WEBSRV_render_xml(const WebPage& page);
// An HTTP date (IMF-fixdate): "Tue, 14 Nov 2023 22:13:20 GMT".
std::string WEBSRV_http_date(uint64_t seconds);

// For benchmarks only: GET /<location> answers `html` as it is, without
// reading the meter (an empty location: none).
void WEBSRV_set_fixed_page(std::string_view location, std::string html);
