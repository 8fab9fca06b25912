// The module-setup language (see modsetup.h).
#include "framework/modsetup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/evr.h"
#include "framework/fwlock.h"
#include "framework/map2.h"
#include "framework/template_data.h"
#include "framework/vynutil.h"

extern const TemplateText TEMPLATE_persistent_modules;
extern const TemplateText TEMPLATE_default_modules;

// Zero means no current module. Each line starts with 0, an M token sets it, and a bad M leaves it
// 0, so the later tokens of that line fail in pass 2 instead of touching the module named before.
uint16_t MODSETUP_ModuleHandle = 0;
// Scratch space shared by the token handlers. What one of them leaves here lasts until the next
// list read, text or payload, so a handler must finish with its contents before it calls another
// that fills them.
ModsetupBuffer MODSETUP_Buffer{};

namespace {

constexpr const char kFailText[] = "MODSETUP Failure";

// Methods of the tokens that are not among the shared method numbers.
constexpr uint16_t kWriteCalendar = 602;
constexpr uint16_t kWriteProfiles = 604;
constexpr uint16_t kWriteProfileNames = 606;
constexpr uint16_t kCreateModule = 1500;

constexpr uint16_t kNotImplemented = 4;  // exception code of a module type without inputs

// Register classes the setup values tell apart.
constexpr uint32_t kClassEnumerated = 22;
constexpr uint32_t kClassBounded = 24;
constexpr uint32_t kClassString = 47;

// ---- reader state ---------------------------------------------------------------

std::string_view modsetup_line;
std::size_t modsetup_line_pos = 0;
std::string_view modsetup_group;
std::size_t modsetup_group_pos = 0;
// True from the start, so a call of MODSETUP_GetNextSubToken with a null group before one was
// opened yields nothing.
bool modsetup_group_done = true;

// ---- the fault report of the template check ---------------------------------------

std::vector<ModsetupFault>* modsetup_faults = nullptr;
// Counted from 1, as the report shows it.
std::size_t modsetup_fault_line = 0;
int modsetup_fault_pass = 0;
// A view into the line being run, not a copy. It is turned into a string when a fault is recorded
// and cleared at the end of the run.
std::string_view modsetup_fault_token;

// A printable form of a token: a binary payload is shown as "[...]".
std::string modsetup_printable(std::string_view token) {
  std::string out;
  const bool binary = token.starts_with("CV[") || token.starts_with("PV[");
  // The cut comes right after the two letters, so neither the length bytes nor the data reach the
  // report: a calendar token shows as "CV[...]".
  const std::size_t payload = binary ? 2 : std::string_view::npos;
  std::string_view head = payload == std::string_view::npos ? token : token.substr(0, payload);
  constexpr std::size_t kMax = 60;
  for (char c : head.substr(0, kMax)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  if (head.size() > kMax) out += "...";
  if (payload != std::string_view::npos) out += "[...]";
  return out;
}

// Records a failure of the current token (only while the check runs); 0.
int modsetup_fail(const std::string& reason, uint16_t code = 0) {
  // The result is 0 whether or not a check is running, which lets callers write `return
  // modsetup_fail(...)` or `ok = modsetup_fail(...)` in both modes.
  if (modsetup_faults != nullptr)
    modsetup_faults->push_back(
        {modsetup_fault_line, modsetup_fault_pass, modsetup_printable(modsetup_fault_token), reason, code});
  return 0;
}

// Records a refused call with the exception the object answered; 0.
int modsetup_refused(const char* what, uint16_t handle, const AnyData* a) {
  // Leaves before any text is formatted, so a normal run pays nothing for the wording of a
  // refusal.
  if (modsetup_faults == nullptr) return 0;
  char where[64];
  std::snprintf(where, sizeof where, "%s (handle 0x%04X)", what, handle);
  ExtException rec{};
  // When the object left an exception, its code goes into the fault as a number too. A refusal
  // without one is recorded with code 0, the same as a fault found by the parser itself.
  if (AnyData_Get_ExtExcept(a, &rec)) {
    std::string reason = std::string(where) + ": exception " + std::to_string(rec.code);
    if (rec.text != nullptr) reason += std::string(" \"") + rec.text + "\"";
    return modsetup_fail(reason, rec.code);
  }
  return modsetup_fail(std::string(where) + ": refused");
}

// ---- text helpers -------------------------------------------------------------------

// Position of the first `c` of a brace text that is not escaped with '@'.
std::size_t modsetup_find_unescaped(std::string_view s, char c) {
  // An '@' takes the character after it out of the search, whatever it is. In "a@,b,c" the search
  // for ',' skips index 2 and returns 4.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '@') {
      ++i;
      continue;
    }
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

// The inside of the brace group that follows the prefix of a token; false
// when the token has no group there or the group is not closed.
bool modsetup_brace_group(std::string_view token, std::size_t prefix, std::string_view* inside) {
  if (token.size() <= prefix || token[prefix] != '{') return false;
  const std::string_view rest = token.substr(prefix + 1);
  const std::size_t close = modsetup_find_unescaped(rest, '}');
  if (close == std::string_view::npos) return false;
  *inside = rest.substr(0, close);
  return true;
}

// Escapes resolved, cut to `limit` characters; the length before the cut.
std::size_t modsetup_resolve(std::string_view text, char* out, std::size_t limit) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '@') {
      if (++i == text.size()) break;
      c = text[i];
    }
    if (n < limit) out[n] = c;
    ++n;
  }
  out[n < limit ? n : limit] = '\0';
  return n;
}

// An unsigned integer with the usual prefixes, the whole text; false else.
bool modsetup_parse_index(std::string_view text, unsigned long* value) {
  // strtoul needs a terminated string and a string_view has no terminator, hence the copy. Base 0
  // accepts "12" and "0x0C" alike, and reads a leading zero as octal, so "010" is 8.
  char buffer[MODSETUP_MAX_NUMBER + 1];
  if (text.empty() || text.size() > MODSETUP_MAX_NUMBER) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  if (buffer[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoul(buffer, &end, 0);
  return end != buffer && *end == '\0' && errno == 0;
}

// ---- calls ---------------------------------------------------------------------------

// The module's compacted output (1003) or setup (1004) list into the
// scratch buffer.
int modsetup_read_list(uint16_t module, bool outputs) {
  uint16_t* list = MODSETUP_Buffer.lists.handles;
  list[0] = 0;
  AnyData a{0, ADT_HANDLE_LIST, {}};
  AnyData_Set_UINT16_ARRAY_Pointer(&a, list);
  const uint16_t method = outputs ? VYN_READ_OUTPUT_HANDLES : VYN_READ_SETUP_HANDLES;
  if (!Map2(module, method, &a, REQUESTER_INTERNAL))
    return modsetup_refused(outputs ? "reading the output handles" : "reading the setup handles", module, &a);
  if (list[0] > COM_MAX_HANDLE_LIST) return modsetup_fail("handle list too long");
  VYNUTIL_CompactHandles(list);
  return 1;
}

// The first register of the module's compacted setup list, or 0.
uint16_t modsetup_first_setup(uint16_t module) {
  if (!modsetup_read_list(module, false)) return 0;
  if (MODSETUP_Buffer.lists.handles[0] == 0) {
    modsetup_fail("the module has no setup register");
    return 0;
  }
  return MODSETUP_Buffer.lists.handles[1];
}

// A label write (128, 500, 501) of a text already resolved, at most 16
// characters: an empty text erases the label.
int modsetup_write_label(uint16_t handle, const char* text, uint16_t method) {
  // The value is held in a local buffer, not in the scratch buffer: the label loops go on looking
  // up registers in the handle list there after each write. 16 characters and the terminator fit
  // its 32 bytes.
  AnyBuffer<32> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  const std::size_t n = std::strlen(text);
  if (n == 0) {
    // Erasing is asked for by a value of type void rather than by an empty string.
    a.type = ADT_VOID;
    a.v.raw = 0;
  } else {
    std::memcpy(buffer.bytes, text, n + 1);
    a.type = ADT_UINT8_ARRAY;
  }
  if (Map2(handle, method, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused(method == VYN_WRITE_LABEL      ? "label write"
                          : method == VYN_WRITE_ON_LABEL ? "on-label write"
                                                         : "off-label write",
                          handle, &a);
}

// A label text of the template into `out` (MODSETUP_MAX_LABEL + 1 bytes).
int modsetup_label_text(std::string_view text, char* out) {
  if (MODSETUP_TokenTextToString(text, out, MODSETUP_MAX_LABEL)) return 1;
  return modsetup_fail("label longer than 16 characters");
}

// A text (tag 28) written with method 22; the text is in the scratch buffer.
int modsetup_write_text(uint16_t handle) {
  AnyData a = AnyData_MakeBuffer(MODSETUP_Buffer.lists.text);
  a.type = ADT_UINT8_ARRAY;
  if (Map2(handle, VYN_WRITE_VALUE, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused("value write", handle, &a);
}

// ---- numbers ---------------------------------------------------------------------------

bool modsetup_is_hex(const char* text) {
  // A sign may stand before the prefix, so "-0x10" counts as hexadecimal as well.
  if (*text == '-' || *text == '+') ++text;
  return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The number of a template text as an AnyData pointer form over `buffer`.
bool modsetup_parse_number(std::string_view raw, AnyData* a, AnyBuffer<16>& buffer) {
  // The value is stored in `buffer` and `a` points to it, so the caller must keep `buffer` alive
  // until its Map2 call is done. The form of the text picks the type: "21.5" and "1e3" become a
  // float, "-5" a signed and "5" an unsigned 32-bit integer.
  char text[MODSETUP_MAX_NUMBER + 1];
  if (raw.empty() || modsetup_resolve(raw, text, MODSETUP_MAX_NUMBER) > MODSETUP_MAX_NUMBER) return false;
  if (text[0] == '\0') return false;
  *a = AnyData_MakeBuffer(buffer.data());
  char* end = nullptr;
  const bool decimal = !modsetup_is_hex(text);
  // Hexadecimal is ruled out first because 'e' is also a hex digit: "0x1e" must be read as 30, not
  // as a float.
  if (decimal && (std::strchr(text, '.') != nullptr || std::strchr(text, 'e') != nullptr)) {
    const float f = std::strtof(text, &end);
    if (end == text || *end != '\0') return false;
    AnyData_Set_Float_Point(a, f);
    return true;
  }
  errno = 0;
  if (text[0] == '-') {
    long long v = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0') return false;
    // Values outside the 32-bit range are clamped, not refused: "-3000000000" becomes -2147483648.
    // strtoll itself stops at the limits of its type, so even longer numbers end at the same
    // value.
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    AnyData_Set_INT32_POINT(a, static_cast<int32_t>(v));
    return true;
  }
  unsigned long long v = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0') return false;
  // The unsigned counterpart of the clamp: "4294967296" becomes 4294967295, and a number too long
  // even for strtoull ends there too.
  if (errno == ERANGE || v > std::numeric_limits<uint32_t>::max()) v = std::numeric_limits<uint32_t>::max();
  AnyData_Set_UINT32_POINT(a, static_cast<uint32_t>(v));
  return true;
}

// ---- the tokens ---------------------------------------------------------------------------

enum class Token { M, C, L, SR, I, OL, SL, BL, BV, NV, CV, PV, PL, Unknown };

// The two-letter tokens are tried first, since CV would otherwise be taken for C. A handle after C
// cannot be mistaken for one of them, as V is not a hex digit. The token must not be empty, which
// MODSETUP_GetNextToken guarantees.
Token modsetup_classify(std::string_view t) {
  struct Prefix {
    char first;
    char second;
    Token token;
  };
  static constexpr Prefix kTwo[] = {{'S', 'R', Token::SR}, {'S', 'L', Token::SL}, {'O', 'L', Token::OL},
                                    {'B', 'L', Token::BL}, {'B', 'V', Token::BV}, {'N', 'V', Token::NV},
                                    {'C', 'V', Token::CV}, {'P', 'V', Token::PV}, {'P', 'L', Token::PL}};
  // Every line's tokens come through here: two characters compared, no
  // string compare per prefix.
  if (t.size() >= 2)
    for (const Prefix& p : kTwo)
      if (t[0] == p.first && t[1] == p.second) return p.token;
  switch (t.front()) {
    case 'M': return Token::M;
    case 'C': return Token::C;
    case 'L': return Token::L;
    case 'I': return Token::I;
    default: return Token::Unknown;
  }
}

// Pass 1: C creates the current module through its manager when it does
// not exist.
int modsetup_create(std::string_view token) {
  const uint16_t module = MODSETUP_ModuleHandle;
  if (module == 0) return modsetup_fail("no current module");
  // A class other than 0 means the module is there already. That counts as success, so the same
  // lines can be run again over existing modules.
  if (VYNUTIL_VYNReadClass(module) != 0) return 1;
  const uint16_t manager = MODSETUP_TokenTextToHandle(token.substr(1));
  AnyBuffer<16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // The manager named after the C gets the handle the new module is to have, taken from the M
  // token before it.
  AnyData_Set_Handle_POINT(&a, module);
  if (Map2(manager, kCreateModule, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused("create through the manager", manager, &a);
}

int modsetup_label(std::string_view token) {
  std::string_view inside;
  if (!modsetup_brace_group(token, 1, &inside)) return modsetup_fail("no {text}");
  char text[MODSETUP_MAX_LABEL + 1];
  if (!modsetup_label_text(inside, text)) return 0;
  return modsetup_write_label(MODSETUP_ModuleHandle, text, VYN_WRITE_LABEL);
}

// Values are matched to setup registers by position, one for each register of the compacted list.
// Too few values fail the token, but those before the gap are already written by then. Values
// beyond the last register are not read.
int modsetup_setup_values(std::string_view token) {
  std::string_view inside;
  if (!modsetup_brace_group(token, 2, &inside)) return modsetup_fail("no {values}");
  if (!modsetup_read_list(MODSETUP_ModuleHandle, false)) return 0;
  const uint16_t* list = MODSETUP_Buffer.lists.handles;
  const uint16_t count = list[0];
  int ok = 1;
  std::string_view item;
  for (uint16_t i = 1; i <= count; ++i) {
    // The value is fetched before the register is examined, so a register that is passed over
    // still uses up its place. If the second of three registers is not at setup level, SR{5,0,7}
    // writes 5 to the first and 7 to the third.
    if (!MODSETUP_GetNextSubToken(i == 1 ? &inside : nullptr, &item)) {
      return modsetup_fail(std::to_string(i - 1) + " values for " + std::to_string(count) + " setup registers");
    }
    const uint16_t reg = list[i];
    uint16_t level = 0;
    if (!VYNUTIL_VYNReadSecurityLevel(reg, VYN_WRITE_VALUE, &level) || level != SEC_SETUP) continue;
    const uint32_t cls = VYNUTIL_VYNReadClass(reg);
    // The class decides how the value is read: as a number for the bounded class, as text for the
    // enumerated and string classes. A failure here marks the token as failed but the loop goes
    // on, so a check reports each bad value of the group.
    if (cls == kClassBounded) {
      if (!MODSETUP_WriteNumericRegister(reg, item)) ok = 0;
    } else if (cls == kClassEnumerated || cls == kClassString) {
      // The handle list is still being walked while the text is put into lists.text, so these two
      // parts of the scratch buffer must not overlap.
      if (!MODSETUP_TokenTextToString(item, MODSETUP_Buffer.lists.text, MODSETUP_MAX_TEXT))
        ok = modsetup_fail("setup text " + std::to_string(i) + " longer than 2591 characters");
      else if (!modsetup_write_text(reg))
        ok = 0;
    } else {
      char what[64];
      std::snprintf(what, sizeof what, "setup register %u (handle 0x%04X) of class %u takes no value", i, reg, cls);
      ok = modsetup_fail(what);
    }
  }
  return ok;
}

// An item that is not a handle is entered as 0 and keeps its position, so the inputs after it do
// not move. I{} has no items and writes a list with count 0.
int modsetup_inputs(std::string_view token) {
  std::string_view inside;
  if (!modsetup_brace_group(token, 1, &inside)) return modsetup_fail("no {handles}");
  uint16_t* list = MODSETUP_Buffer.lists.handles;
  uint16_t n = 0;
  std::string_view item;
  for (const std::string_view* start = &inside; MODSETUP_GetNextSubToken(start, &item); start = nullptr) {
    // Checked before the store: with 98 handles entered, a further item fails here and the list is
    // neither extended nor sent.
    if (n == MODSETUP_MAX_INPUTS) return modsetup_fail("more than 98 inputs");
    list[++n] = MODSETUP_TokenTextToHandle(item);
  }
  list[0] = n;
  AnyData a{0, ADT_HANDLE_LIST, {}};
  AnyData_Set_UINT16_ARRAY_Pointer(&a, list);
  if (Map2(MODSETUP_ModuleHandle, VYN_WRITE_INPUT_HANDLES, &a, REQUESTER_INTERNAL)) return 1;
  ExtException rec{};
  if (AnyData_Get_ExtExcept(&a, &rec) && rec.code == kNotImplemented) return 1;  // a type without inputs
  return modsetup_refused("input links", MODSETUP_ModuleHandle, &a);
}

// The register n (from 1) of the compacted list in the scratch buffer, or 0.
uint16_t modsetup_register_n(std::string_view number) {
  unsigned long n = 0;
  const uint16_t count = MODSETUP_Buffer.lists.handles[0];
  if (!modsetup_parse_index(number, &n) || n < 1 || n > count) {
    modsetup_fail("no register " + std::string(number) + " among " + std::to_string(count));
    return 0;
  }
  return MODSETUP_Buffer.lists.handles[n];
}

// In BL{2=Open|Closed}, 2 picks the second register of the output list, "Open" goes to its
// on-label and "Closed" to its off-label. An escaped "@|" belongs to the text and does not split
// it.
int modsetup_boolean_labels(std::string_view token) {
  std::string_view inside;
  if (!modsetup_brace_group(token, 2, &inside)) return modsetup_fail("no {n=on|off}");
  if (!modsetup_read_list(MODSETUP_ModuleHandle, true)) return 0;
  int ok = 1;
  std::string_view item;
  for (const std::string_view* start = &inside; MODSETUP_GetNextSubToken(start, &item); start = nullptr) {
    const std::size_t eq = modsetup_find_unescaped(item, '=');
    const std::string_view texts = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    const std::size_t bar = modsetup_find_unescaped(texts, '|');
    if (eq == std::string_view::npos || bar == std::string_view::npos) {
      ok = modsetup_fail("item " + std::string(item) + " is not n=on|off");
      continue;
    }
    const uint16_t reg = modsetup_register_n(item.substr(0, eq));
    char on[MODSETUP_MAX_LABEL + 1];
    char off[MODSETUP_MAX_LABEL + 1];
    // Both texts are checked before either is written, so an item with one overlong text changes
    // neither label.
    if (reg == 0 || !modsetup_label_text(texts.substr(0, bar), on) ||
        !modsetup_label_text(texts.substr(bar + 1), off)) {
      ok = 0;
      continue;
    }
    if (!modsetup_write_label(reg, on, VYN_WRITE_ON_LABEL)) ok = 0;
    if (!modsetup_write_label(reg, off, VYN_WRITE_OFF_LABEL)) ok = 0;
  }
  return ok;
}

// The first register of the compacted output list, or 0.
uint16_t modsetup_first_output() {
  if (!modsetup_read_list(MODSETUP_ModuleHandle, true)) return 0;
  if (MODSETUP_Buffer.lists.handles[0] == 0) {
    modsetup_fail("the module has no output register");
    return 0;
  }
  return MODSETUP_Buffer.lists.handles[1];
}

// The digit is sent as its number, so BV1 sends 1, and it goes to the module's first output
// register.
int modsetup_boolean_value(std::string_view token) {
  const std::string_view digit = token.substr(2);
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') return modsetup_fail("BV takes one digit");
  const uint16_t reg = modsetup_first_output();
  if (reg == 0) return 0;
  AnyBuffer<16> buffer{};
  AnyData a = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&a, static_cast<uint32_t>(digit[0] - '0'));
  if (Map2(reg, VYN_WRITE_VALUE, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused("value write", reg, &a);
}

// Whatever follows the two letters is the number: NV21.5 writes the float 21.5 to the first output
// register.
int modsetup_numeric_value(std::string_view token) {
  const uint16_t reg = modsetup_first_output();
  if (reg == 0) return 0;
  return MODSETUP_WriteNumericRegister(reg, token.substr(2));
}

// The binary payload of a CV or PV token; false when the token has none or
// it runs past the token.
bool modsetup_payload(std::string_view token, std::string_view* payload) {
  // Five bytes come before the data: two letters, '[' and a 16-bit length, low byte first. For
  // 2924 bytes of data the length bytes are 0x6C and 0x0B (108 + 11 * 256). They are taken as
  // unsigned char because a plain char may be negative.
  if (token.size() < 5 || token[2] != '[') return false;
  const std::size_t length =
      static_cast<unsigned char>(token[3]) | (static_cast<std::size_t>(static_cast<unsigned char>(token[4])) << 8);
  if (token.size() - 5 < length) return false;
  *payload = token.substr(5, length);
  return true;
}

// Sends the payload in the scratch buffer with its tag to the register.
int modsetup_send_payload(uint16_t reg, uint16_t method, uint8_t tag) {
  AnyData a = AnyData_MakeBuffer(MODSETUP_Buffer.payload);
  a.type = tag;
  if (Map2(reg, method, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused(tag == ADT_CALENDAR_DATA ? "calendar write"
                          : tag == ADT_PROFILE     ? "profile write"
                                                   : "profile-name write",
                          reg, &a);
}

int modsetup_calendar(std::string_view token) {
  std::string_view data;
  if (!modsetup_payload(token, &data)) return modsetup_fail("no [length data], or data shorter than its length");
  if (data.size() != MODSETUP_CALENDAR_SIZE) return modsetup_fail("calendar data must be 2924 bytes");
  if (data.size() > sizeof MODSETUP_Buffer.payload) return modsetup_fail("payload larger than the scratch buffer");
  // The register is looked up before the data is copied, because the lookup puts its handle list
  // into the same MODSETUP_Buffer.
  const uint16_t reg = modsetup_first_setup(MODSETUP_ModuleHandle);
  if (reg == 0) return 0;
  std::memcpy(MODSETUP_Buffer.payload, data.data(), data.size());
  return modsetup_send_payload(reg, kWriteCalendar, ADT_CALENDAR_DATA);
}

int modsetup_profile(std::string_view token) {
  std::string_view data;
  if (!modsetup_payload(token, &data)) return modsetup_fail("no [length data], or data shorter than its length");
  if (data.size() < MODSETUP_PROFILE_INDEX_BYTES) return modsetup_fail("a profile needs its 240-byte index table");
  // After the index table each activity takes 4 bytes: 260 bytes of data hold (260 - 240) / 4 = 5.
  // Up to three left-over bytes are dropped by the division.
  const std::size_t activities = (data.size() - MODSETUP_PROFILE_INDEX_BYTES) / 4;
  if (activities > MODSETUP_MAX_ACTIVITIES)
    return modsetup_fail(std::to_string(activities) + " activities, the profile holds at most 900");
  if (MODSETUP_PROFILE_SIZE > sizeof MODSETUP_Buffer.payload)
    return modsetup_fail("payload larger than the scratch buffer");
  const uint16_t reg = modsetup_first_setup(MODSETUP_ModuleHandle);
  if (reg == 0) return 0;
  unsigned char* p = MODSETUP_Buffer.payload;
  // The template gives just the activities in use, while the register gets the full-size profile.
  // Clearing first makes the unused entries 0 instead of remains of an earlier token.
  std::memset(p, 0, MODSETUP_PROFILE_SIZE);
  std::memcpy(p, data.data(), MODSETUP_PROFILE_INDEX_BYTES);
  std::memcpy(p + MODSETUP_PROFILE_INDEX_BYTES, data.data() + MODSETUP_PROFILE_INDEX_BYTES, activities * 4);
  const auto count = static_cast<uint16_t>(activities);
  std::memcpy(p + MODSETUP_PROFILE_COUNT_AT, &count, sizeof count);
  return modsetup_send_payload(reg, kWriteProfiles, ADT_PROFILE);
}

// Builds a string list in the scratch buffer: a count as wide as a pointer, 120 pointers, then the
// texts in slots of equal size. With 8-byte pointers the texts start at 8 * 121 = 968. The
// pointers lead into the scratch buffer itself, so the list holds good until the buffer is used
// again.
int modsetup_profile_names(std::string_view token) {
  std::string_view inside;
  if (!modsetup_brace_group(token, 2, &inside)) return modsetup_fail("no {names}");
  const uint16_t reg = modsetup_first_setup(MODSETUP_ModuleHandle);
  if (reg == 0) return 0;
  unsigned char* p = MODSETUP_Buffer.payload;
  std::memset(p, 0, MODSETUP_PROFILE_NAMES_SIZE);
  unsigned char* texts = p + sizeof(void*) * (MODSETUP_PROFILE_NAMES + 1);
  std::size_t n = 0;
  std::string_view item;
  for (const std::string_view* start = &inside; MODSETUP_GetNextSubToken(start, &item); start = nullptr) {
    if (n == MODSETUP_PROFILE_NAMES) return modsetup_fail("more than 120 profile names");
    // A name longer than its slot is cut to leave room for the terminator, and the token does not
    // fail for it.
    modsetup_resolve(item, reinterpret_cast<char*>(texts + MODSETUP_PROFILE_NAME_SIZE * n),
                     MODSETUP_PROFILE_NAME_SIZE - 1);
    ++n;
  }
  // The count is the full 120 however many names were given. The slots without a name were cleared
  // above and stand as empty strings, and the loop below gives them pointers too.
  const uintptr_t count = MODSETUP_PROFILE_NAMES;
  std::memcpy(p, &count, sizeof count);
  for (std::size_t i = 0; i < MODSETUP_PROFILE_NAMES; ++i) {
    const unsigned char* text = texts + MODSETUP_PROFILE_NAME_SIZE * i;
    std::memcpy(p + sizeof(void*) * (i + 1), &text, sizeof text);
  }
  return modsetup_send_payload(reg, kWriteProfileNames, ADT_STRING_LIST);
}

// Tokens other than M and C succeed here unread. Pass 2 judges them, so their faults appear once,
// while a bad M is reported in both passes.
int modsetup_pass1_token(std::string_view token) {
  switch (modsetup_classify(token)) {
    case Token::M: return MODSETUP_ExecModule(token);
    case Token::C: return modsetup_create(token);
    default: return 1;
  }
}

// M is handled before the test for a current module, since it is the token that sets one. C has
// nothing left to do in this pass and succeeds.
int modsetup_pass2_token(std::string_view token) {
  const Token kind = modsetup_classify(token);
  if (kind == Token::M) return MODSETUP_ExecModule(token);
  if (MODSETUP_ModuleHandle == 0) return modsetup_fail("no current module");
  std::string_view inside;
  switch (kind) {
    case Token::C: return 1;
    case Token::L: return modsetup_label(token);
    case Token::SR: return modsetup_setup_values(token);
    case Token::I: return modsetup_inputs(token);
    case Token::OL:
    case Token::SL:
      if (!modsetup_brace_group(token, 2, &inside)) return modsetup_fail("no {n=text}");
      return MODSETUP_WriteRegisterLabels(inside, kind == Token::OL);
    case Token::BL: return modsetup_boolean_labels(token);
    case Token::BV: return modsetup_boolean_value(token);
    case Token::NV: return modsetup_numeric_value(token);
    case Token::CV: return modsetup_calendar(token);
    case Token::PV: return modsetup_profile(token);
    case Token::PL: return modsetup_profile_names(token);
    default: return modsetup_fail("unknown token");
  }
}

void modsetup_write_state(uint16_t module, uint32_t state) {
  AnyBuffer<16> buffer{};
  VYNUTIL_ModuleWriteState(module, state, buffer.data());
}

// The end of a line: the module goes online. The interpreter does not use
// the answer; the check reports a refusal of the second pass (in the first
// the module is not set up yet) without failing the line's tokens, unless
// the module does not exist (its tokens report that already).
void modsetup_end_of_line(uint16_t module) {
  // Normal runs and pass 1 of a check drop the answer. Pass 2 of a check makes the call itself to
  // get at the exception, which the helper above does not hand back.
  if (modsetup_faults == nullptr || modsetup_fault_pass != 2) {
    modsetup_write_state(module, 1);
    return;
  }
  AnyBuffer<64> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  AnyData_Set_Boolean_Point(&d, 1);
  if (Map2(module, VYN_WRITE_STATE, &d, REQUESTER_INTERNAL) == 0) {
    ExtException rec{};
    if (AnyData_Get_ExtExcept(&d, &rec) && rec.code == 9) return;
    // No token of the line stands for this step, so the report gets a made-up name in place of the
    // last token read.
    modsetup_fault_token = "(online)";
    modsetup_refused("going online", module, &d);
  }
}

// Pass 1 goes over all lines before pass 2 begins, so an input link on the first line can name a
// module that a later line creates. A failed token clears the result but stops nothing: the rest
// of its line and the lines after it still run.
int modsetup_run(std::span<const std::string_view> lines, std::vector<ModsetupFault>* faults) {
  // Held for both passes, because the reader positions, the current module, the fault state and
  // the scratch buffer are globals that a second run would overwrite.
  FrameworkLock lock;
  modsetup_faults = faults;
  int ok = 1;
  for (int pass = 1; pass <= 2; ++pass) {
    modsetup_fault_pass = pass;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      modsetup_fault_line = i + 1;
      MODSETUP_ModuleHandle = 0;
      std::string_view token;
      for (const std::string_view* start = &lines[i]; MODSETUP_GetNextToken(start, &token); start = nullptr) {
        modsetup_fault_token = token;
        const int r = pass == 1 ? modsetup_pass1_token(token) : modsetup_pass2_token(token);
        if (!r) ok = 0;
      }
      // Covers the last module of the line. A module followed by another M on the same line has
      // already been set back to state 1 by MODSETUP_ExecModule.
      if (MODSETUP_ModuleHandle != 0) modsetup_end_of_line(MODSETUP_ModuleHandle);
    }
  }
  // The reader state and the fault token are views into the caller's lines, and the fault list
  // belongs to the caller. They are cleared so that nothing keeps pointing there after the return.
  MODSETUP_ModuleHandle = 0;
  modsetup_faults = nullptr;
  modsetup_fault_token = {};
  modsetup_line = {};
  modsetup_group = {};
  return ok;
}

}  // namespace

const AnyData MODSETUP_AnyStr_Fail = {0, ADT_UINT8_ARRAY, {.ptr = const_cast<char*>(kFailText)}};

std::span<const std::string_view> MODSETUP_PersistentModules() {
  // Split on the first call and kept for the rest of the program, so the returned span stays
  // valid.
  static const std::vector<std::string_view> lines = TEMPLATE_lines(TEMPLATE_persistent_modules);
  return lines;
}

std::size_t MODSETUP_NumPersistentModuleCommands() { return MODSETUP_PersistentModules().size(); }

std::span<const std::string_view> MODSETUP_DefaultModules() {
  static const std::vector<std::string_view> lines = TEMPLATE_lines(TEMPLATE_default_modules);
  return lines;
}

std::size_t MODSETUP_NumDefaultModuleCommands() { return MODSETUP_DefaultModules().size(); }

int MODSETUP_Main(std::span<const std::string_view> lines) { return modsetup_run(lines, nullptr); }

int MODSETUP_Main_Collecting(std::span<const std::string_view> lines, std::vector<ModsetupFault>& faults) {
  return modsetup_run(lines, &faults);
}

// Pass the line to start and null to go on, as with strtok. There is one global position, so two
// lines cannot be read in turns. The token is a view into the line with its escapes unresolved,
// and never empty when the result is 1.
int MODSETUP_GetNextToken(const std::string_view* line, std::string_view* token) {
  if (line != nullptr) {
    modsetup_line = *line;
    modsetup_line_pos = 0;
  }
  const std::string_view s = modsetup_line;
  std::size_t pos = modsetup_line_pos;
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  if (pos >= s.size()) {
    modsetup_line_pos = s.size();
    return 0;
  }
  const std::size_t start = pos;
  bool in_group = false;
  while (pos < s.size()) {
    const char c = s[pos];
    if (in_group) {
      if (c == '@')
        pos += 2;  // the next character is taken literally
      else {
        if (c == '}') in_group = false;
        ++pos;
      }
      continue;
    }
    // Blanks end a token just outside groups and payloads: L{Pump 1} stays one token. After a
    // closing brace the token runs on to the next blank.
    if (c == ' ' || c == '\t') break;
    if (c == '{') {
      in_group = true;
      ++pos;
    } else if (c == '[') {
      // '[', a 16-bit little-endian length and that many bytes of payload.
      if (s.size() - pos < 3) {
        pos = s.size();
        break;
      }
      const std::size_t length = static_cast<unsigned char>(s[pos + 1]) |
                                 (static_cast<std::size_t>(static_cast<unsigned char>(s[pos + 2])) << 8);
      // The payload is stepped over by its length and not searched, since its bytes may happen to
      // be blanks or braces.
      pos += 3 + length;
    } else {
      ++pos;
    }
  }
  // An '@' as the last character or a length larger than the line can carry the position past the
  // end. The token then ends with the line, and the handlers find the unclosed group or short
  // payload.
  if (pos > s.size()) pos = s.size();
  *token = s.substr(start, pos - start);
  modsetup_line_pos = pos;
  return 1;
}

// Splits at unescaped commas. Empty items count, as positions matter: "a,,b" gives three items and
// "a," gives two, the last one empty. The separate done flag tells that last empty item from the
// end of the group. The position is global, so a loop over one group must not open another.
int MODSETUP_GetNextSubToken(const std::string_view* group, std::string_view* item) {
  if (group != nullptr) {
    modsetup_group = *group;
    modsetup_group_pos = 0;
    modsetup_group_done = group->empty();
  }
  if (modsetup_group_done) return 0;
  const std::string_view rest = modsetup_group.substr(modsetup_group_pos);
  const std::size_t comma = modsetup_find_unescaped(rest, ',');
  if (comma == std::string_view::npos) {
    *item = rest;
    modsetup_group_done = true;
  } else {
    *item = rest.substr(0, comma);
    modsetup_group_pos += comma + 1;
  }
  return 1;
}

uint16_t MODSETUP_TokenTextToHandle(std::string_view text) {
  // 0 stands for "no handle" in all cases of bad text: empty, more than four digits or a character
  // that is not hexadecimal. "1C8" gives 0x01C8.
  if (text.empty() || text.size() > 4) return 0;
  uint16_t h = 0;
  for (char c : text) {
    int d = 0;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    h = static_cast<uint16_t>((h << 4) | d);
  }
  return h;
}

int MODSETUP_TokenTextToString(std::string_view text, char* out, std::size_t limit) {
  return modsetup_resolve(text, out, limit) <= limit ? 1 : 0;
}

int MODSETUP_ExecModule(std::string_view token) {
  const std::string_view text = token.substr(1);
  if (text.empty()) return modsetup_fail("M without a handle");
  // Brings the previous module of the line back to state 1 before the handle is replaced, since
  // afterwards nothing would remember it.
  if (MODSETUP_ModuleHandle != 0) modsetup_write_state(MODSETUP_ModuleHandle, 1);
  MODSETUP_ModuleHandle = MODSETUP_TokenTextToHandle(text);
  if (MODSETUP_ModuleHandle == 0) return modsetup_fail("not a module handle (1 to 4 hexadecimal digits, not 0)");
  modsetup_write_state(MODSETUP_ModuleHandle, 0);  // pass 1: the module may not exist yet
  return 1;
}

// The text may still contain escapes, which are resolved in the parse. The number stays in the
// local buffer until Map2 returns.
int MODSETUP_WriteNumericRegister(uint16_t handle, std::string_view text) {
  AnyBuffer<16> buffer{};
  AnyData a{};
  if (!modsetup_parse_number(text, &a, buffer)) {
    std::string why = "\"";
    why.append(text).append("\" is not a number");
    return modsetup_fail(why);
  }
  if (Map2(handle, VYN_WRITE_VALUE, &a, REQUESTER_INTERNAL)) return 1;
  return modsetup_refused("value write", handle, &a);
}

// The first unescaped '=' splits an item, so 1=a=b gives register 1 the label "a=b", and 1= erases
// its label. A bad item fails the token but the items after it are still written.
int MODSETUP_WriteRegisterLabels(std::string_view group, bool outputs) {
  if (!modsetup_read_list(MODSETUP_ModuleHandle, outputs)) return 0;
  int ok = 1;
  std::string_view item;
  for (const std::string_view* start = &group; MODSETUP_GetNextSubToken(start, &item); start = nullptr) {
    const std::size_t eq = modsetup_find_unescaped(item, '=');
    if (eq == std::string_view::npos) {
      ok = modsetup_fail("item " + std::string(item) + " is not n=text");
      continue;
    }
    const uint16_t reg = modsetup_register_n(item.substr(0, eq));
    char text[MODSETUP_MAX_LABEL + 1];
    if (reg == 0 || !modsetup_label_text(item.substr(eq + 1), text) ||
        !modsetup_write_label(reg, text, VYN_WRITE_LABEL))
      ok = 0;
  }
  return ok;
}

// The interpreter does not send this itself: a failed run shows in the 0 that MODSETUP_Main
// returns, and the event is a separate call.
void MODSETUP_SendFailEvent() {
  EVR_writeEventWithCurrentTime(255, 0, RTD_DIAGNOSTICS_HANDLE, &AnyStr_Internal, HANDLE_FACTORY,
                                &MODSETUP_AnyStr_Fail);
}
