// The Modbus Master Map module's device-map language on arbitrary input:
// the whole input is one Device Map text. The parse writes nothing but the
// record's own fields; a refusal is exception 3 with the head of the map
// errors (or, for a text of control characters alone, an empty text) and
// leaves the status 0; a sound map has 1 to 32 entries within the span of
// its table, each with a terminated label, a format row and its register
// count.
#pragma once
#include <array>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "netmods/mmformat.h"
#include "netmods/mmm.h"

namespace fuzz {

inline void device_map_input(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  struct Guarded {
    std::array<uint8_t, 64> before;
    MMM_ParsedMap record;
    std::array<uint8_t, 64> after;
  };
  Guarded g{};
  g.before.fill(0xA5);
  g.after.fill(0x5A);
  g.record.status = 7;
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData reply = AnyData_MakeBuffer(buffer.data());
  const int ok = MMM_Parse_Text(text, "fuzz", &reply, &g.record);
  for (uint8_t b : g.before) check(b == 0xA5, "a byte before the record written");
  for (uint8_t b : g.after) check(b == 0x5A, "a byte after the record written");
  check(ok == 0 || ok == 1, "an answer that is neither 0 nor 1");
  check(g.record.status == static_cast<uint32_t>(ok), "a status that is not the answer");
  if (ok == 0) {
    ExtException e{};
    check(AnyData_Get_ExtExcept(&reply, &e) != 0 && e.code == 3, "a refusal without exception 3");
    const auto& message = MMM_Parse_Exception_String;
    check(strnlen(message.data(), message.size()) < message.size(), "an error text that does not fit its buffer");
    check(message[0] == 0 || std::strncmp(message.data(), "MMM Device Map Setup Error: ", 28) == 0,
          "an error text without its head");
    return;
  }
  const MMM_ParsedMap& m = g.record;
  check(m.count >= 1 && m.count <= MMM_MAX_ENTRIES, "an entry count outside 1 to 32");
  check(strnlen(m.start_register.data(), m.start_register.size()) < m.start_register.size(),
        "a start register that is not terminated");
  const bool bits = m.start_register[0] == '0' || m.start_register[0] == '1';
  check(m.request_size >= 1 && m.request_size <= (bits ? MMM_MAX_BIT_SPAN : MMM_MAX_REGISTER_SPAN),
        "a request size outside the table's span");
  for (std::size_t k = 0; k < m.count; ++k) {
    const MMM_Entry& e = m.entries[k];
    check(strnlen(e.label.data(), e.label.size()) < e.label.size(), "a label that is not terminated");
    check(e.format < MM_FORMAT_COUNT, "a format that is no row");
    check(e.registers == MM_Formats[e.format].registers, "a register count the format does not take");
    const int64_t offset = int64_t{e.register_number} - m.entries[0].register_number;
    check(offset >= 0 && offset + e.registers <= m.request_size, "an entry outside the request");
  }
}

}  // namespace fuzz
