// Requests to the web server. An input is the method (its first byte picks
// one of a few, GET and HEAD among them) and the decoded request path (the
// rest, NUL bytes included), answered by the started meter, whose default
// framework has no Web Page module.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "netmods/websrv.h"
#include "netmods/wep.h"

namespace fuzz {

inline void web_request_input(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::array<const char*, 5> methods = {"GET", "HEAD", "POST", "get", "OPTIONS"};
  const std::string_view method = methods[data[0] % methods.size()];
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);

  const WebPath p = WEBSRV_parse_path(path);
  if (p.kind == WebPathKind::Page) {
    check(!p.location.empty() && p.location.size() <= WEBSRV_MAX_LOCATION, "a location of no allowed length");
    check(WEP_is_valid_text(p.location.c_str()) && p.location.find('\0') == std::string::npos,
          "a location outside the valid characters");
    check(path == "/" + p.location, "a location that is not the path");
  }
  check(p.kind != WebPathKind::Root || path == "/", "a root that is not \"/\"");

  // Escaped, any text is plain ASCII without markup or quotes, its
  // ampersands starting references.
  std::string out;
  WEBSRV_escape(path, out);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(out[k]);
    check(c < 0x80 && c != '<' && c != '>' && c != '"' && c != '\'' && c != 0, "an unescaped character");
    if (c == '&') {
      const std::size_t end = out.find(';', k);
      check(end != std::string::npos && end - k <= 9, "an ampersand that starts no reference");
    }
    check(c >= 0x20 || c == '\t' || c == '\n' || c == '\r', "a control character left");
  }

  started_meter();
  const WebReply r = WEBSRV_answer(method, path);
  const bool read = method == "GET" || method == "HEAD";
  check(read ? (r.status == 404 || r.status == 403) : r.status == 405, "an answer of another status");
  check(r.body.find("<script") == std::string::npos, "a script in an answer");
}

}  // namespace fuzz
