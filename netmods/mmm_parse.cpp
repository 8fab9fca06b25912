// The device-map language of the Modbus Master Map module: the parser and
// its error texts.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comms/modpl.h"
#include "framework/str_texts.h"
#include "netmods/mmformat.h"
#include "netmods/mmm.h"

// Turns Device Map text into a record of entries, or into a refusal message. MMM_Parse_Text copies
// the source into a Text, whose key and value calls then walk it field by field in the fixed order
// Lb, SR, F, NR, S, O. Entries are written straight into the caller's record as they are read, so
// only the status tells whether they count: it goes to 0 first and to 1 last. Refusal messages
// share one buffer per thread, which the next parse on that thread overwrites.
thread_local std::array<char, MMM_EXCEPTION_SIZE> MMM_Parse_Exception_String{};

namespace {

constexpr char kHead[] = "MMM Device Map Setup Error: ";
constexpr std::size_t kSrMax = MMM_START_REGISTER_SIZE - 1;
constexpr std::size_t kFormatMax = 15;
constexpr std::size_t kNrMax = 3;
constexpr std::size_t kNumberMax = 10;  // scale and offset

// The working copy: the text less its control characters, with the ","
// that ends the last entry.
struct Text {
  // Holds the longest text of 2592 characters and the one "," that may be added, with a character
  // to spare.
  std::array<char, MMM_MAP_TEXT_MAX + 2> chars{};
  std::size_t length = 0;
  std::size_t pos = 0;

  bool at_end() const { return pos >= length; }
  void skip_blanks() {
    while (pos < length && chars[pos] == ' ') ++pos;
  }
  // The key (letter case ignored) at the position, which then moves past it.
  bool key(const char* k) {
    // pos never passes length, so the subtraction below cannot wrap. Only the text is folded to
    // capitals, so k must be given in capitals: "LB" matches "Lb" and "lb". On a mismatch the
    // position stays where it was.
    const std::size_t n = std::strlen(k);
    if (length - pos < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      char c = chars[pos + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != k[i]) return false;
    }
    pos += n;
    return true;
  }
  // The value up to the next ",", which is consumed.
  std::string_view value() {
    const std::size_t start = pos;
    while (pos < length && chars[pos] != ',') ++pos;
    // The view points into chars, has no NUL and lives only as long as the Text. Blanks before the
    // "," stay in it, so "NR2 ," yields "2 " and is refused as a non-digit.
    const std::string_view v(chars.data() + start, pos - start);
    if (pos < length) ++pos;
    return v;
  }
};

// The parse's refusal: exception 3 with the formatted text.
int refuse(AnyData* reply, const char* format, ...) __attribute__((format(printf, 2, 3)));
int refuse(AnyData* reply, const char* format, ...) {
  auto& text = MMM_Parse_Exception_String;
  // The head takes 28 of the 160 bytes; a message too long for the rest is cut, not written past
  // the end.
  const int head = std::snprintf(text.data(), text.size(), "%s", kHead);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data() + head, text.size() - static_cast<std::size_t>(head), format, args);
  va_end(args);
  AnyData_Set_ExtExcept(reply, EXC_BAD_ARGUMENT, 0, text.data());
  return 0;
}

// A field's value as text of at most `size` - 1 characters (checked first).
template <std::size_t N>
void copy_into(std::array<char, N>& out, std::string_view v) {
  const std::size_t n = std::min(v.size(), N - 1);
  std::memcpy(out.data(), v.data(), n);
  out[n] = 0;
}

// Scale and offset: digits, at most one ".", "-" only first, a digit at all.
bool number_text(std::string_view v) {
  // "-.5" and "3." pass; "-", "1.2.3", "+1" and "1e3" do not.
  bool digit = false;
  int dots = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.')
      ++dots;
    else if (c != '-' || i != 0)
      return false;
  }
  return digit && dots <= 1;
}

double number_value(std::string_view v) {
  // strtod needs a NUL, which the view lacks.
  std::array<char, kNumberMax + 1> text{};
  copy_into(text, v);
  return std::strtod(text.data(), nullptr);
}

bool digits_only(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t decimal_of(std::string_view v) {
  // There is no overflow check here: callers limit the length first, to 6 characters for SR and 3
  // for NR.
  int32_t n = 0;
  for (char c : v) n = n * 10 + (c - '0');
  return n;
}

// Entry k (0-based) of the first or second entry's packed booleans.
void packed_entry(MMM_Entry& e, const MMM_Entry& from, unsigned bit) {
  // This wipes e before from is read, so the two must not be the same entry.
  e = MMM_Entry{};
  e.register_number = from.register_number;
  e.format = MM_PACKED_BOOL;
  e.registers = 1;
  e.scale = 1.0;
  e.offset = 0.0;
  // 15 label characters, "-" and two digits make 18, which with the NUL fills MMM_LABEL_SIZE
  // exactly. Bit 7 of "pf" becomes "pf-07".
  std::snprintf(e.label.data(), e.label.size(), "%.*s-%02u", static_cast<int>(MMM_LABEL_MAX), from.label.data(), bit);
}

}  // namespace

int MMM_Parse_Text(std::string_view source, std::string_view device_type, AnyData* reply, MMM_ParsedMap* record) {
  // Cleared before anything can fail, so each early return leaves the record marked invalid,
  // though it may hold entries of this or an earlier map.
  record->status = 0;
  MMM_Parse_Exception_String[0] = 0;
  if (source.size() > MMM_MAP_TEXT_MAX) return refuse(reply, "Setup string exceeds max number of chars");

  Text t;
  for (char c : source) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    t.chars[t.length++] = c;
  }
  // A text with nothing left is refused with an empty message: the buffer was cleared above and
  // refuse is not called.
  if (t.length == 0) {
    AnyData_Set_ExtExcept(reply, EXC_BAD_ARGUMENT, 0, MMM_Parse_Exception_String.data());
    return 0;
  }
  if (t.chars[t.length - 1] != ',') t.chars[t.length++] = ',';

  std::array<MMM_Entry, MMM_MAX_ENTRIES>& entries = record->entries;
  std::size_t n = 0;
  bool bits = false;  // the map reads coils or discrete inputs
  uint16_t first_table = 0;
  while (!t.at_end()) {
    // Tested before entries[n] is touched, so n stays a valid index. After 32 entries only a
    // further Lb key is an error; other leftover text ends the loop.
    if (n == MMM_MAX_ENTRIES) {
      t.skip_blanks();
      if (t.key("LB")) return refuse(reply, "Exceeded maximum number of entries");
      break;
    }
    MMM_Entry& e = entries[n];
    // The record may be reused, so values of an earlier parse are wiped first.
    e = MMM_Entry{};
    const int number = static_cast<int>(n + 1);

    t.skip_blanks();
    if (!t.key("LB")) return refuse(reply, "Incorrect Lb delimiter for entry %d", number);
    // No blanks are skipped after this key: "Lb kw" gives the label " kw", and the blank counts
    // towards the 15 characters.
    const std::string_view label = t.value();
    if (label.empty()) return refuse(reply, "Empty string in Lb field for entry %d", number);
    if (label.size() > MMM_LABEL_MAX)
      return refuse(reply, "Exceeded %d char limit in Lb field for entry %d", static_cast<int>(MMM_LABEL_MAX), number);
    if (label.find('@') != std::string_view::npos)
      return refuse(reply, "Label contains invalid \"@\" character for entry %d", number);
    copy_into(e.label, label);
    const char* lb = e.label.data();
    // Only the entries of this parse are compared, and letter case matters: "kw" and "KW" may
    // stand side by side.
    for (std::size_t k = 0; k < n; ++k)
      if (std::strcmp(entries[k].label.data(), lb) == 0) return refuse(reply, "Repeated Lb name (\"%s\")", lb);

    t.skip_blanks();
    if (!t.key("SR")) return refuse(reply, "Incorrect SR delimiter for \"%s\" entry", lb);
    t.skip_blanks();
    const std::string_view sr = t.value();
    if (sr.empty()) return refuse(reply, "Empty string in SR field for \"%s\" entry", lb);
    if (sr.size() > kSrMax)
      return refuse(reply, "Exceeded %d char limit in SR field for \"%s\" entry", static_cast<int>(kSrMax), lb);
    std::array<char, MMM_START_REGISTER_SIZE> sr_text{};
    copy_into(sr_text, sr);
    uint16_t table = 0, address = 0;
    if (!modplConvertStringToAddress(sr_text.data(), &table, &address))
      return refuse(reply, "Invalid SR (\"%s\") for \"%s\" entry", sr_text.data(), lb);
    e.register_number = decimal_of(sr);
    if (n == 0) {
      // The first entry fixes the table for the whole map, and with it whether the bit or the
      // register limits apply.
      first_table = table;
      bits = table == MODPL_COILS || table == MODPL_DISCRETE_INPUTS;
      record->start_register = sr_text;
    } else {
      if (table != first_table) return refuse(reply, "Multiple Modbus function codes found");
      // Equal references are refused too. The strict order makes entries[0] the lowest and the
      // last entry the highest, which the request size below relies on.
      if (e.register_number <= entries[n - 1].register_number)
        return refuse(reply, "SRs are not in ascending numerical order");
      const int32_t span = bits ? MMM_MAX_BIT_SPAN : MMM_MAX_REGISTER_SPAN;
      // With a first register of 40011 the limit is 40136, so 40135 is the last start accepted.
      // This looks at starts only; the final size check adds the last entry's length.
      if (e.register_number >= entries[0].register_number + span)
        return refuse(reply, bits ? "SRs span more than %d coils/inputs" : "SRs span more than %d registers",
                      static_cast<int>(span));
    }

    t.skip_blanks();
    if (!t.key("F")) return refuse(reply, "Incorrect F delimiter for \"%s\" entry", lb);
    t.skip_blanks();
    const std::string_view f = t.value();
    if (f.empty()) return refuse(reply, "Empty string in F field for \"%s\" entry", lb);
    if (f.size() > kFormatMax)
      return refuse(reply, "Exceeded %d char limit in F field for \"%s\" entry", static_cast<int>(kFormatMax), lb);
    const int format = MM_format_of_keyword(f.data(), f.size());
    if (format < 0) {
      std::array<char, kFormatMax + 1> f_text{};
      copy_into(f_text, f);
      return refuse(reply, "Unknown format (\"%s\") for \"%s\" entry", f_text.data(), lb);
    }
    // Each packed register grows into 16 entries, so two of them already fill the 32 places.
    if (format == MM_PACKED_BOOL && n >= 2) return refuse(reply, "Exceeded max of 2 regs for PackedBool format");
    e.format = static_cast<uint32_t>(format);

    t.skip_blanks();
    if (!t.key("NR")) return refuse(reply, "Incorrect NR delimiter for \"%s\" entry", lb);
    t.skip_blanks();
    const std::string_view nr = t.value();
    if (nr.empty()) return refuse(reply, "Empty string in NR field for \"%s\" entry", lb);
    if (nr.size() > kNrMax)
      return refuse(reply, "Exceeded %d char limit in NR field for \"%s\" entry", static_cast<int>(kNrMax), lb);
    if (!digits_only(nr)) return refuse(reply, "NR contains non-digit character for \"%s\" entry", lb);
    e.registers = static_cast<uint16_t>(decimal_of(nr));
    // Together these three checks keep two-word formats out of bit maps: NR1 fails the format's
    // rule and NR2 fails the coil rule.
    if (bits && e.registers != 1) return refuse(reply, "NR invalid for \"%s\" entry, coil/input requires 1", lb);
    if (MM_is_two_word(e.format) && e.registers != 2)
      return refuse(reply, "NR invalid for \"%s\" entry, format requires 2", lb);
    if (!MM_is_two_word(e.format) && e.registers != 1)
      return refuse(reply, "NR invalid for \"%s\" entry, format requires 1", lb);

    t.skip_blanks();
    if (!t.key("S")) return refuse(reply, "Incorrect S delimiter for \"%s\" entry", lb);
    t.skip_blanks();
    const std::string_view s = t.value();
    if (s.empty()) return refuse(reply, "Empty string in S field for \"%s\" entry", lb);
    if (s.size() > kNumberMax)
      return refuse(reply, "Exceeded %d char limit in S field for \"%s\" entry", static_cast<int>(kNumberMax), lb);
    if (!number_text(s)) return refuse(reply, "S field is invalid for \"%s\" entry", lb);
    e.scale = number_value(s);
    // The sign is ignored for the range, and the small margins keep rounding from refusing the
    // limits themselves. A scale of 0 falls below the minimum and is refused, whereas an offset of
    // 0 is fine.
    const double scale = std::abs(e.scale);
    if (!(scale >= 0.000001 - 0.00000001 && scale <= 1000000 + 0.00000001))
      return refuse(reply, "S out of range [+/- (0.000001 to 1000000)] for \"%s\" entry", lb);

    t.skip_blanks();
    if (!t.key("O")) return refuse(reply, "Incorrect Offset (O) delimiter for \"%s\" entry", lb);
    t.skip_blanks();
    const std::string_view o = t.value();
    if (o.empty()) return refuse(reply, "Empty string in Offset (O) field for \"%s\" entry", lb);
    if (o.size() > kNumberMax)
      return refuse(reply, "Exceeded %d char limit in Offset (O) field for \"%s\" entry", static_cast<int>(kNumberMax),
                    lb);
    if (!number_text(o)) return refuse(reply, "Offset (O) field is invalid for \"%s\" entry", lb);
    e.offset = number_value(o);
    if (!(std::abs(e.offset) <= 1000000 + 0.00000001))
      return refuse(reply, "Offset (O) field out of range [-1000000 to 1000000] for \"%s\" entry", lb);
    ++n;
  }

  // A map whose first entry is PackedBool and that reads registers is a map
  // of packed booleans: 16 per register, of the first (and second) entry.
  if (!bits && entries[0].format == MM_PACKED_BOOL) {
    // Both entries are copied before the expansion, because its first loop overwrites entries 0 to
    // 15.
    const MMM_Entry first = entries[0];
    const MMM_Entry second = entries[1];
    const std::size_t words = n == 2 ? 2 : 1;
    // The highest bit comes first: entry 0 gets bit 15 and entry 15 gets bit 0, all with the same
    // register number.
    for (unsigned k = 0; k < 16; ++k) packed_entry(entries[k], first, 15 - k);
    if (words == 2)
      for (unsigned k = 0; k < 16; ++k) packed_entry(entries[16 + k], second, 15 - k);
    n = 16 * words;
  }

  copy_into(record->device_type, device_type);
  record->count = static_cast<uint8_t>(n);
  // n is at least 1 here, since a non-empty text either yields an entry or is refused. For 40011
  // and 40020 with one register each, the size is 40020 + 1 - 40011 = 10. No earlier entry can end
  // beyond the last, as starts rise and an entry takes at most two registers.
  const int32_t size = entries[n - 1].register_number + entries[n - 1].registers - entries[0].register_number;
  record->request_size = static_cast<uint16_t>(size);
  // Catches what the start check lets through: 40001 followed by a two-register entry at 40125
  // passes there but needs 126 registers.
  if (size > (bits ? MMM_MAX_BIT_SPAN : MMM_MAX_REGISTER_SPAN)) return refuse(reply, "Request size too large");
  record->status = 1;
  return 1;
}
