// The e-mail task's handling of outside texts, on arbitrary bytes: the
// "SMTP Server" text a client writes, and the texts that go into a mail
// (a body dot-stuffed for DATA, a log's strings escaped for the XML
// attachment, a header text checked). What is taken must be what the task
// can use; what is written must not end DATA early or break the XML.
#pragma once
#include <string>

#include "fuzz/fuzz_support.h"
#include "netmods/email.h"

namespace fuzz {

inline void email_text_input(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  uint32_t address = 0;
  uint16_t port = 0;
  if (EMAIL_parse_server(text.c_str(), &address, &port)) {
    check(address != 0 && port != 0, "a server taken without an address or port");
  }

  // DATA: CR LF line ends only, no line that is a lone dot, and the lines
  // give back the text's own once one leading dot is taken off.
  const std::string stuffed = EMAIL_dot_stuff(text);
  std::string lines_in, lines_out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
    lines_in += (text[k] == '\r' || text[k] == '\n') ? '\n' : text[k];
  }
  bool line_start = true;
  for (std::size_t k = 0; k < stuffed.size(); ++k) {
    const char c = stuffed[k];
    if (c == '\r') {
      check(k + 1 < stuffed.size() && stuffed[k + 1] == '\n', "a lone CR in DATA");
      continue;
    }
    if (c == '\n') {
      check(k > 0 && stuffed[k - 1] == '\r', "a lone LF in DATA");
      check(!(k >= 2 && stuffed[k - 2] == '.' && (k == 2 || stuffed[k - 3] == '\n')), "a line of a lone dot");
      lines_out += '\n';
      line_start = true;
      continue;
    }
    if (line_start && c == '.') {
      check(k + 1 < stuffed.size() && stuffed[k + 1] == '.', "a line starting with an unstuffed dot");
      ++k;
    }
    lines_out += stuffed[k];
    line_start = false;
  }
  check(lines_out == lines_in, "dot-stuffing changed the text");

  // XML: no markup character left bare, each '&' an entity, no control
  // character but the tab.
  const std::string xml = EMAIL_xml_escape(text);
  for (std::size_t k = 0; k < xml.size(); ++k) {
    const auto c = static_cast<unsigned char>(xml[k]);
    check(c != '<' && c != '>' && c != '"' && c != '\'', "markup left in the XML text");
    check(c >= 0x20 || c == '\t', "a control character in the XML text");
    if (c == '&') {
      bool entity = false;
      for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        entity = entity || xml.compare(k, std::char_traits<char>::length(e), e) == 0;
      check(entity, "a bare ampersand in the XML text");
    }
  }

  bool clean = true;
  for (char c : text) clean = clean && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
  check(EMAIL_safe_header(text) == clean, "a header text judged wrongly");
}

}  // namespace fuzz
