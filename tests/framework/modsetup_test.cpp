// The module-setup language: the readers, the tokens (against a recording
// module and registers that note every call they get) and whole lines
// against a fixture module served by the meter's register classes.
#include "framework/modsetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/labels.h"
#include "framework/template_check.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

// ---- a recording module class and register row ------------------------------------

constexpr std::size_t kRecRow = fixture::FIXTURE_MODULE_ROW_B;  // modules 0x0E00...
constexpr uint16_t kRec = 0x0E00;
constexpr std::size_t kRegRow = 90;  // registers 0x3000...
constexpr uint16_t kReg = 0x3000;
// Handle of the first manager. The fixtures put their manager handler on Map2 row 1 and the
// handler adds its index to this base, so the token C80 reaches index 0.
constexpr uint16_t kManager = 0x0080;

// What a fake register answers about itself: `cls` to method 1 and `level` to method 129. The
// position in kRegisters is the offset from kReg, so entry 5, the one with level 16, is handle
// 0x3005.
struct RecRegister {
  uint32_t cls;
  uint16_t level;  // security level of method 22
};
// 0 numeric output, 1 boolean output, 2 bounded, 3 enumerated, 4 string,
// 5 bounded read-only, 6 numeric (no writable setup class), 7 calendar.
// clang-format off
const std::array<RecRegister, 8> kRegisters = {{
    {25, 32}, {21, 32}, {24, 32}, {22, 32}, {47, 32}, {24, 16}, {25, 32}, {46, 32},
}};
// clang-format on

struct RecInstance {
  // Set by a creation through rec_manager or method 30011. Until then the module answers other
  // methods as an object that does not exist.
  bool exists = false;
  // A handle of 0 in this list or in `setups` is an empty place. It is passed on as it is, so the
  // code under test has to step over it.
  std::vector<uint16_t> outputs;
  std::vector<uint16_t> setups;
  uint16_t refuse_inputs = 0;  // exception code answered to 1001, 0 = accept
  std::vector<int> states;     // 1031 arguments
};

// Collects what the handlers receive. Each entry of `calls` starts with a short tag for the kind
// of call, such as L for a label, W for a value or C for a creation, followed by the handle. Order
// matters: tests compare the whole list.
struct Recorder {
  std::array<RecInstance, 4> instances;
  std::vector<std::string> calls;
  std::vector<unsigned char> payload;  // the last calendar or profile
  std::vector<std::string> names;      // the last profile-name list
};
// The Map2 handlers are plain functions without a context argument, so they reach the current
// test's recorder through this pointer. It is valid only between SetUp and TearDown.
Recorder* g_rec = nullptr;

// Stores the exception in the answer and returns 0, the failure result, so that a handler can
// refuse with a single return statement.
int rec_refuse(AnyData* a, uint16_t code, const char* text) {
  AnyData_Set_ExtExcept(a, code, 0, text);
  return 0;
}

std::string rec_hex(uint16_t h) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", h);
  return b;
}

std::string rec_text(const AnyData* a) {
  // A void argument is noted as erase, which keeps clearing a label apart from writing an empty
  // text, noted as ''.
  if (a->type == ADT_VOID) return "erase";
  const auto* t = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  return "'" + std::string(t == nullptr ? "" : t) + "'";
}

// The leading letter records the type that arrived as well as the value: 7 sent as unsigned is u7,
// as a float it would be f7. A test thus also catches a value converted to the wrong type.
std::string rec_value(const AnyData* a) {
  char b[64];
  switch (a->type) {
    case ADT_FLOAT_PTR: std::snprintf(b, sizeof b, "f%g", static_cast<double>(AnyData_CastTo_Float(a))); return b;
    case ADT_INT32_PTR: return "i" + std::to_string(AnyData_CastTo_INT32(a));
    case ADT_UINT32_PTR: return "u" + std::to_string(AnyData_CastTo_UINT32(a));
    case ADT_BOOLEAN_PTR: return "b" + std::to_string(AnyData_CastTo_Boolean(a));
    case ADT_UINT8_ARRAY: return "t" + rec_text(a);
    default: return "tag" + std::to_string(a->type);
  }
}

// Answers a handle list: element 0 holds the count and the handles follow from element 1. Two
// handles therefore fill three elements.
int rec_list(AnyData* a, const std::vector<uint16_t>& handles) {
  a->type = ADT_HANDLE_LIST;
  AnyData_Set_UINT16_ARRAY_Element(a, static_cast<uint16_t>(handles.size()), 0);
  for (uint32_t i = 0; i < handles.size(); ++i) AnyData_Set_UINT16_ARRAY_Element(a, handles[i], i + 1);
  return 1;
}

int rec_module(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  if (index >= g_rec->instances.size()) return MAP2_object_does_not_exist(a);
  RecInstance& m = g_rec->instances[index];
  const uint16_t handle = static_cast<uint16_t>(kRec + index);
  // Creation is the one request a module that does not exist yet may answer.
  if (!m.exists && method != 30011) return MAP2_object_does_not_exist(a);
  switch (method) {
    case 1: AnyData_Set_UINT32_POINT(a, 596); return 1;
    case 128: g_rec->calls.push_back("L " + rec_hex(handle) + " " + rec_text(a)); return 1;
    case 1003: {
      std::vector<uint16_t> outputs = m.outputs;
      // One more handle follows the instance's own outputs. Instance 0 thus answers 0x3000, 0,
      // 0x3001 and 0x1100, three of them non-zero, and an output numbered 4 cannot be found.
      outputs.push_back(0x1100);
      return rec_list(a, outputs);
    }
    case 1004: return rec_list(a, m.setups);
    case 1001: {
      std::string s = "I " + rec_hex(handle) + " {";
      // The argument is also the place for the answer, so the handles are read out before a result
      // or an exception is stored in it.
      const uint16_t n = AnyData_Get_UINT16_ARRAY_Element(a, 0);
      for (uint16_t i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + rec_hex(AnyData_Get_UINT16_ARRAY_Element(a, i));
      // Noted before the refusal, so even a refused link leaves its entry in the log.
      g_rec->calls.push_back(s + "}");
      if (m.refuse_inputs != 0) return rec_refuse(a, m.refuse_inputs, "Not implemented");
      AnyData_Set_Boolean_Point(a, 1);
      return 1;
    }
    // Goes to `states` rather than `calls`, so the expected call lists need not repeat the offline
    // and online steps around every module.
    case 1031: m.states.push_back(static_cast<int>(AnyData_CastTo_Boolean(a))); return 1;
    case 30011:
      m.exists = true;
      AnyData_Set_Boolean_Point(a, 1);
      return 1;
    default: return rec_refuse(a, 6, "Invalid request");
  }
}

int rec_register(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  if (index >= kRegisters.size()) return MAP2_object_does_not_exist(a);
  const RecRegister& r = kRegisters[index];
  const std::string h = rec_hex(static_cast<uint16_t>(kReg + index));
  switch (method) {
    case 1: AnyData_Set_UINT32_POINT(a, r.cls); return 1;
    case 129:
      // Only the level of the value write, method 22, can be asked for; a question about another
      // method is refused.
      if (AnyData_CastTo_UINT16(a) != 22) return rec_refuse(a, 3, "Invalid Method");
      AnyData_Set_Security_POINT(a, r.level);
      return 1;
    // The fake accepts every value. When a test expects a failure and no W entry, the value must
    // have been turned down before this call.
    case 22: g_rec->calls.push_back("W " + h + " " + rec_value(a)); return 1;
    case 128: g_rec->calls.push_back("L " + h + " " + rec_text(a)); return 1;
    case 500: g_rec->calls.push_back("ON " + h + " " + rec_text(a)); return 1;
    case 501: g_rec->calls.push_back("OFF " + h + " " + rec_text(a)); return 1;
    case 602:
    case 604: {
      // The size follows from the method and is not carried by the argument, so the sender must
      // supply a full record even when the token held fewer bytes.
      const std::size_t n = method == 602 ? MODSETUP_CALENDAR_SIZE : MODSETUP_PROFILE_SIZE;
      const auto* p = static_cast<const unsigned char*>(AnyData_CastTo_VoidPtr(a));
      g_rec->payload.assign(p, p + n);
      g_rec->calls.push_back(std::string(method == 602 ? "CV " : "PV ") + h + " tag" + std::to_string(a->type));
      return 1;
    }
    case 606: {
      g_rec->names.clear();
      // Element 0 of the pointer array is not a pointer but the number of names, stored in the
      // pointer's place. The names start at element 1.
      const auto count = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AnyData_Get_StrPtr_ARRAY_Element(a, 0)));
      for (uint32_t i = 1; i <= count; ++i) g_rec->names.emplace_back(AnyData_Get_StrPtr_ARRAY_Element(a, i));
      g_rec->calls.push_back("PL " + h + " tag" + std::to_string(a->type));
      return 1;
    }
    default: return rec_refuse(a, 6, "Invalid request");
  }
}

int rec_manager(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  const uint16_t handle = static_cast<uint16_t>(kManager + index);
  if (method != 1500 || a->type != ADT_HANDLE_PTR) return rec_refuse(a, 6, "Invalid request");
  const uint16_t module = AnyData_CastTo_UINT16(a);
  // Logged ahead of the range check, so a creation that fails is still visible in the test's call
  // list.
  g_rec->calls.push_back("C " + rec_hex(handle) + " " + rec_hex(module));
  if (module < kRec || module >= kRec + g_rec->instances.size()) return rec_refuse(a, 3, "Out of Bounds");
  // The module exists from here on, so later tokens and the second pass can address it.
  g_rec->instances[module - kRec].exists = true;
  return 1;
}

class Modsetup : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec_;
    map2_.set_row(kRecRow, rec_module, 4);
    map2_.set_row(kRegRow, rec_register, static_cast<uint16_t>(kRegisters.size()));
    // Replaces the managers with 79 instances that all create in the same way; the log tells which
    // one was asked.
    map2_.set_row(1, rec_manager, 79);
    RecInstance& m = rec_.instances[0];
    m.exists = true;
    // The empty place gets no number in the numbered lists: OL{2=Run} labels 0x3001, not the 0 in
    // between. In the setups below, SL{3=Name} likewise reaches 0x3004.
    m.outputs = {0x3000, 0, 0x3001};
    m.setups = {0x3002, 0, 0x3003, 0x3004, 0x3005};
    rec_.instances[1].exists = true;
    rec_.instances[1].setups = {0x3006};
    rec_.instances[2].exists = true;
    // The calendar register comes after an empty place, so the payload tokens must search past the
    // 0 to find it.
    rec_.instances[2].setups = {0, 0x3007};
  }
  void TearDown() override { g_rec = nullptr; }

  int run(std::string_view line) {
    const std::string_view lines[] = {line};
    return MODSETUP_Main(lines);
  }

  fixture::Map2Override map2_;
  Recorder rec_;
};

// ---- readers ------------------------------------------------------------------------------

TEST(ModsetupReaders, TokensKeepBraceGroupsAndSkipBinaryPayloads) {
  // A tab and a double blank separate tokens here, while the blanks inside the braces belong to
  // the label. The escaped brace in `b@}` does not close the group.
  std::string line = "M400\t C80  L{a b@} c} X[";
  // The explicit length of 2 keeps the NUL, which is the high byte of the payload length 3.
  line += std::string("\x03\x00", 2) + "a b" + " NV7";
  std::vector<std::string> tokens;
  std::string_view token;
  const std::string_view view = line;
  // The first call hands over the line; the null pointer in later calls continues where the reader
  // stopped. The loop ends when no token is left.
  for (const std::string_view* s = &view; MODSETUP_GetNextToken(s, &token); s = nullptr) tokens.emplace_back(token);
  // The payload token has 7 bytes: two for the prefix, two for the length and three for the data,
  // whose blank does not split it. The literal is cut after \x00 because the following `a` would
  // otherwise be read as another hex digit.
  EXPECT_EQ(tokens, (std::vector<std::string>{"M400", "C80", "L{a b@} c}",
                                              std::string("X[\x03\x00"
                                                          "a b",
                                                          7),
                                              "NV7"}));

  // A length that runs past the line ends the token with the line.
  std::string cut = std::string("CV[\xff\x00", 5) + "ab M1";
  // The length bytes ask for 255 bytes of data, but the line has 10 in all. The token takes those
  // 10, including the text that looks like M1.
  const std::string_view cv = cut;
  ASSERT_EQ(MODSETUP_GetNextToken(&cv, &token), 1);
  EXPECT_EQ(token.size(), cut.size());
  EXPECT_EQ(MODSETUP_GetNextToken(nullptr, &token), 0);
}

TEST(ModsetupReaders, ItemsSplitAtUnescapedCommas) {
  struct Case {
    std::string_view group;
    std::vector<std::string> items;
  };
  // clang-format off
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a@,b,c", {"a@,b", "c"}},
      {",", {"", ""}},
      {"1=x,2=y@@,", {"1=x", "2=y@@", ""}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> items;
    std::string_view item;
    // Items come back with their escapes still in place; turning `a@,b` into `a,b` is left to
    // MODSETUP_TokenTextToString. An escaped escape, as in `y@@,`, does not protect the comma
    // after it.
    for (const std::string_view* s = &c.group; MODSETUP_GetNextSubToken(s, &item); s = nullptr)
      items.emplace_back(item);
    EXPECT_EQ(items, c.items) << c.group;
  }
}

TEST(ModsetupReaders, HandlesAndTexts) {
  // Handles are hexadecimal in either case, with at most four digits. 0 is also the failure
  // result, so a token for handle 0 cannot be told from an unreadable one.
  EXPECT_EQ(MODSETUP_TokenTextToHandle("b06"), 0x0B06);
  EXPECT_EQ(MODSETUP_TokenTextToHandle("608D"), 0x608D);
  EXPECT_EQ(MODSETUP_TokenTextToHandle("12345"), 0);
  EXPECT_EQ(MODSETUP_TokenTextToHandle(""), 0);
  EXPECT_EQ(MODSETUP_TokenTextToHandle("12g"), 0);

  char out[8];
  // The limit of 7 counts characters without the terminating NUL, which is why the buffer has 8.
  // Seven characters fit and eight are refused, not cut.
  ASSERT_EQ(MODSETUP_TokenTextToString("a@,b", out, 7), 1);
  EXPECT_STREQ(out, "a,b");
  // Escapes resolve from left to right: `@}` gives }, `@@` gives @ and `@|` gives |, so six
  // characters become three.
  ASSERT_EQ(MODSETUP_TokenTextToString("@}@@@|", out, 7), 1);
  EXPECT_STREQ(out, "}@|");
  EXPECT_EQ(MODSETUP_TokenTextToString("12345678", out, 7), 0);
  EXPECT_EQ(MODSETUP_TokenTextToString("1234567", out, 7), 1);
}

// ---- tokens against the recording module -------------------------------------------------

TEST_F(Modsetup, TokensOfOneLine) {
  // `calls` lists what must have reached the fakes, in order. Where `ok` is 0 and the list is not
  // empty, the failure left the valid parts of the line applied.
  struct Case {
    const char* line;
    int ok;
    std::vector<std::string> calls;
  };
  // In these cases a number's text decides its type: a point or exponent gives a float, a minus
  // sign a signed and the rest an unsigned value. C prefixes count, so 017 is written as 15.
  // Values beyond 32 bits are clamped, as 4294967296 becomes 4294967295, yet the 16-digit number
  // is refused.
  const Case cases[] = {
      {"Me00 L{Feeder A}", 1, {"L 0E00 'Feeder A'"}},
      {"Me00 L{}", 1, {"L 0E00 erase"}},
      {"Me00 L{a@,b}", 1, {"L 0E00 'a,b'"}},
      {"Me00 L{16 characters...}", 1, {"L 0E00 '16 characters...'"}},
      {"Me00 L{17 characters....}", 0, {}},
      {"Me00 NV1.5", 1, {"W 3000 f1.5"}},
      {"Me00 NV-3", 1, {"W 3000 i-3"}},
      {"Me00 NV7", 1, {"W 3000 u7"}},
      {"Me00 NV0x1e", 1, {"W 3000 u30"}},
      {"Me00 NV-0x1e", 1, {"W 3000 i-30"}},
      {"Me00 NV017", 1, {"W 3000 u15"}},
      {"Me00 NV2e3", 1, {"W 3000 f2000"}},
      {"Me00 NV4294967296", 1, {"W 3000 u4294967295"}},
      {"Me00 NV-99999999999", 1, {"W 3000 i-2147483648"}},
      {"Me00 NV1234567890123456", 0, {}},
      {"Me00 NVabc", 0, {}},
      {"Me00 NV", 0, {}},
      {"Me00 BV1", 1, {"W 3000 b1"}},
      {"Me00 BV0", 1, {"W 3000 b0"}},
      {"Me00 BV", 0, {}},
      {"Me00 SR{5,Ring@,Main,Feeder 7,99}", 1, {"W 3002 u5", "W 3003 t'Ring,Main'", "W 3004 t'Feeder 7'"}},
      {"Me00 SR{5,Ring,Feeder,99,extra}", 1, {"W 3002 u5", "W 3003 t'Ring'", "W 3004 t'Feeder'"}},
      {"Me00 SR{5,Ring}", 0, {"W 3002 u5", "W 3003 t'Ring'"}},
      {"Me00 SR{} L{Kept}", 0, {"L 0E00 'Kept'"}},
      {"Me01 SR{5}", 0, {}},  // a numeric output register among the setups cannot be written
      {"Me00 I{68c0,0,608d}", 1, {"I 0E00 {68C0,0000,608D}"}},
      {"Me00 I{}", 1, {"I 0E00 {}"}},
      {"Me00 OL{2=Run,1=Level}", 1, {"L 3001 'Run'", "L 3000 'Level'"}},
      {"Me00 OL{4=Nothing,1=Level}", 0, {"L 3000 'Level'"}},
      {"Me00 OL{0x2=Run,x=y,1}", 0, {"L 3001 'Run'"}},
      {"Me00 SL{3=Name,1=Gain}", 1, {"L 3004 'Name'", "L 3002 'Gain'"}},
      {"Me00 BL{2=Go|Stop}", 1, {"ON 3001 'Go'", "OFF 3001 'Stop'"}},
      {"Me00 BL{2=Go@|On|}", 1, {"ON 3001 'Go|On'", "OFF 3001 erase"}},
      {"Me00 BL{2=Go}", 0, {}},
      {"Me00 XY{1}", 0, {}},
      {"L{No module}", 0, {}},
      {"M0 L{Handle 0}", 0, {}},
      {"M L{No handle}", 0, {}},
      {"M12345 L{Too long}", 0, {}},
      {"Me00 C80", 1, {}},  // exists already: no creation
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    // Only the log starts afresh for each case; the modules keep their state from one line to the
    // next.
    rec_.calls.clear();
    EXPECT_EQ(run(c.line), c.ok) << c.line;
    EXPECT_EQ(rec_.calls, c.calls) << c.line;
  }
}

TEST_F(Modsetup, AModuleWithoutInputsAcceptsAnInputToken) {
  // Exception 4 in answer to the link is taken as a module without inputs and passes. Exception 3
  // below still fails the token.
  rec_.instances[0].refuse_inputs = 4;
  EXPECT_EQ(run("Me00 I{0}"), 1);
  rec_.instances[0].refuse_inputs = 3;
  EXPECT_EQ(run("Me00 I{0}"), 0);
}

TEST_F(Modsetup, InputLinksTakeAtMost98Handles) {
  std::string line = "Me00 I{0";
  // The line starts with one handle and the loop adds 97, which makes the permitted 98. The 99th
  // must be refused before the module is called.
  for (int i = 1; i < 98; ++i) line += ",0";
  EXPECT_EQ(run(line + "}"), 1);
  ASSERT_EQ(rec_.calls.size(), 1u);
  rec_.calls.clear();
  EXPECT_EQ(run(line + ",0}"), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(Modsetup, EveryNamedModuleGoesOfflineAndEndsTheLineOnline) {
  EXPECT_EQ(run("Me00 L{First} Me01 L{Second}"), 1);
  // Each pass: offline when named, online when the next M or the line end comes.
  EXPECT_EQ(rec_.instances[0].states, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(rec_.instances[1].states, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(Modsetup, CreatesInPassOneSoThatEarlierLinesCanLinkToLaterModules) {
  // The first line links to 0x0E03, which the second line creates. The fake does not check linked
  // handles, so the proof lies in the order of the log: the creation comes before the link.
  const std::string_view lines[] = {"Me00 I{e03}", "Me03 C80 L{Late}"};
  EXPECT_EQ(MODSETUP_Main(lines), 1);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"C 0080 0E03", "I 0E00 {0E03}", "L 0E03 'Late'"}));
}

TEST_F(Modsetup, AFailedCreationFailsTheLineButTheRestIsStillApplied) {
  // 0x0E05 lies beyond the four recording modules. Its label leaves no entry either, because there
  // is no module to receive it.
  const std::string_view lines[] = {"Me05 C80 L{Missing}", "Me00 L{Applied}"};
  EXPECT_EQ(MODSETUP_Main(lines), 0);
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"C 0080 0E05", "L 0E00 'Applied'"}));
}

TEST_F(Modsetup, NoLinesSucceed) {
  EXPECT_EQ(MODSETUP_Main({}), 1);
  EXPECT_TRUE(rec_.calls.empty());
}

// ---- binary payloads ----------------------------------------------------------------------

std::string payload_token(const char* prefix, const std::vector<unsigned char>& data) {
  std::string t = prefix;
  t += '[';
  // The length goes low byte first: 2924 is 0x0B6C, sent as 6C and then 0B.
  t += static_cast<char>(data.size() & 0xFF);
  t += static_cast<char>(data.size() >> 8);
  t.append(data.begin(), data.end());
  return t;
}

TEST_F(Modsetup, CalendarDataMustBe2924Bytes) {
  std::vector<unsigned char> data(MODSETUP_CALENDAR_SIZE);
  // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, so a payload
  // shifted by a byte would not compare equal.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  data[100] = ' ';  // blanks, NULs and line ends inside the payload belong to it
  data[101] = '\n';
  data[102] = 0;
  EXPECT_EQ(run("Me02 " + payload_token("CV", data) + " L{After}"), 1);
  // The label after the payload shows that the reader went on right behind the last data byte.
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"CV 3007 tag47", "L 0E02 'After'"}));
  EXPECT_EQ(rec_.payload, data);

  rec_.calls.clear();
  data.pop_back();
  EXPECT_EQ(run("Me02 " + payload_token("CV", data)), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(Modsetup, AProfileTakesAtMostTheActivitiesItsRecordHolds) {
  // The token holds the index bytes and two activities of four bytes each. It carries no count;
  // that has to come from the length.
  std::vector<unsigned char> data(MODSETUP_PROFILE_INDEX_BYTES + 4 * 2, 0xFF);
  const uint16_t index0 = 0;
  std::memcpy(data.data(), &index0, sizeof index0);
  const uint32_t activities[2] = {480u | (60u << 16), 0x8000u + 600u};
  std::memcpy(data.data() + MODSETUP_PROFILE_INDEX_BYTES, activities, sizeof activities);
  EXPECT_EQ(run("Me02 " + payload_token("PV", data)), 1);
  ASSERT_EQ(rec_.payload.size(), MODSETUP_PROFILE_SIZE);
  // The token's bytes open the record unchanged; the rest of the record is for the sender to fill.
  EXPECT_EQ(std::memcmp(rec_.payload.data(), data.data(), data.size()), 0);
  uint16_t count = 0;
  std::memcpy(&count, rec_.payload.data() + MODSETUP_PROFILE_COUNT_AT, sizeof count);
  // Eight bytes follow the index, and at four bytes per activity that makes 2.
  EXPECT_EQ(count, 2);

  // 900 activities fill the record; a 901st would run past it.
  data.assign(MODSETUP_PROFILE_INDEX_BYTES + 4 * MODSETUP_MAX_ACTIVITIES, 0);
  rec_.calls.clear();
  EXPECT_EQ(run("Me02 " + payload_token("PV", data)), 1);
  std::memcpy(&count, rec_.payload.data() + MODSETUP_PROFILE_COUNT_AT, sizeof count);
  EXPECT_EQ(count, 900);
  data.resize(data.size() + 4);
  rec_.calls.clear();
  EXPECT_EQ(run("Me02 " + payload_token("PV", data)), 0);
  EXPECT_TRUE(rec_.calls.empty());

  // One byte less than the index part is refused, even though the token promises no activities.
  data.assign(MODSETUP_PROFILE_INDEX_BYTES - 1, 0);
  EXPECT_EQ(run("Me02 " + payload_token("PV", data)), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(Modsetup, ProfileNamesAreCutTo15AndAlwaysCount120) {
  EXPECT_EQ(run("Me02 PL{Weekday,Weekend@, holiday and more,}"), 1);
  ASSERT_EQ(rec_.names.size(), MODSETUP_PROFILE_NAMES);
  EXPECT_EQ(rec_.names[0], "Weekday");
  // The cut comes after the escapes are resolved: the 15 characters include the comma but not the
  // @ in front of it.
  EXPECT_EQ(rec_.names[1], "Weekend, holida");
  // The trailing comma gives an empty third item. The names not given are sent as empty texts too,
  // so the list has its full length.
  EXPECT_EQ(rec_.names[2], "");
  EXPECT_EQ(rec_.names[119], "");

  std::string many = "Me02 PL{n";
  for (int i = 1; i < 120; ++i) many += ",n";
  rec_.calls.clear();
  EXPECT_EQ(run(many + "}"), 1);
  rec_.calls.clear();
  // The loop above made 120 names; a 121st fails the token without any list being sent.
  EXPECT_EQ(run(many + ",n}"), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(Modsetup, TheCheckNamesEveryFailingTokenAndWhy) {
  const std::string_view lines[] = {"Me00 L{Fine}", "Me00 L{Seventeen chars..} NVx Me05 L{Gone}", "Q1"};
  EXPECT_EQ(MODSETUP_Main(lines), 0);
  const auto failures = TEMPLATE_check_lines(lines);
  // The unit is the line, not the token: the second line has three faults but is one failure, and
  // the first line, having none, is left out.
  ASSERT_EQ(failures.size(), 2u) << TEMPLATE_format_failures(failures);
  EXPECT_EQ(failures[0].line, 2u);
  ASSERT_EQ(failures[0].faults.size(), 3u);
  EXPECT_EQ(failures[0].faults[0].token, "L{Seventeen chars..}");
  EXPECT_EQ(failures[0].faults[0].reason, "label longer than 16 characters");
  EXPECT_EQ(failures[0].faults[1].reason, "\"x\" is not a number");
  EXPECT_EQ(failures[0].faults[2].code, 9);
  EXPECT_EQ(failures[1].line, 3u);
  // Q1 stands in a line that never names a module, which is found in the second pass, the one that
  // applies tokens.
  EXPECT_EQ(failures[1].faults[0].pass, 2);
  EXPECT_EQ(failures[1].faults[0].reason, "no current module");
  const std::string text = TEMPLATE_format_failures(failures);
  EXPECT_EQ(failures[0].handle, 0x0E00);
  // The report names the line by its label text even though that label was itself refused as too
  // long.
  EXPECT_EQ(failures[0].label, "Seventeen chars..");
  EXPECT_NE(text.find("line 2 (0x0E00 \"Seventeen chars..\"): Me00 L{Seventeen chars..} NVx Me05 L{Gone}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  pass 2 L{Gone}: label write (handle 0x0E05): exception 9 \"VYN Object Does Not Exist\"\n"),
            std::string::npos)
      << text;
}

TEST_F(Modsetup, TheFailEventNamesTheDiagnosticsAndFactoryModules) {
  // The event log outlives a test, so it is emptied before the single event is counted.
  comtest::reset_event_log();
  MODSETUP_SendFailEvent();
  const auto events = comtest::logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].priority, 255);
  EXPECT_EQ(events[0].cause_handle, 0x0D80);
  EXPECT_EQ(events[0].effect_handle, 3);
  EXPECT_EQ(AnyStr_IndexOf(&events[0].cause_value), AnyStr_IndexOf(&AnyStr_Internal));
  EXPECT_EQ(events[0].effect_value.type, ADT_UINT8_ARRAY);
}

// ---- whole lines against a fixture module and the meter's registers -----------------------

int create_fixture(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
  // Plays the manager for the fixture module: the creation request is passed through Map2 as
  // method 30011 to the module named in the argument.
  if (method != 1500) return rec_refuse(a, 6, "Invalid request");
  const uint16_t module = AnyData_CastTo_UINT16(a);
  return Map2(module, 30011, a, requester);
}

class ModsetupFixtureModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Labels are kept outside this fixture. Resetting them before and after each test keeps one
    // test's names from being read by the next.
    LABELS_Factory_Init();
    map2_.set_row(1, create_fixture, 79);
  }
  void TearDown() override { LABELS_Factory_Init(); }

  static std::string label(uint16_t handle, uint16_t kind = LABEL_KIND_LABEL) {
    AnyBuffer<64> b{};
    AnyData a = AnyData_MakeBuffer(b.data());
    // A label that cannot be read becomes a visible text, so a failed comparison shows that it was
    // missing.
    if (!LABELS_Read_Label(&a, handle, kind)) return "(none)";
    return static_cast<const char*>(AnyData_CastTo_VoidPtr(&a));
  }
  std::string hex(uint16_t h) const {
    char b[8];
    std::snprintf(b, sizeof b, "%x", h);
    return b;
  }

  fixture::Map2Override map2_;
  // Must stay below map2_: it is built with a reference to that object, and members are built in
  // order of declaration and destroyed in reverse.
  fixture::Module mod_{map2_};
};

TEST_F(ModsetupFixtureModule, CreatesConfiguresLinksAndSendsOnline) {
  // The input link points to an output of module 1, which only the second line creates, so this
  // line relies on creation coming first.
  const std::string first = "M" + hex(mod_.handle(0)) + " C80 L{Mixer} SR{50,On} I{" + hex(mod_.output_handle(1, 0)) +
                            ",0,0,0} OL{1=Level} SL{2=Switch} BL{2=Go|Stop}";
  const std::string second = "M" + hex(mod_.handle(1)) + " C80";
  const std::string_view lines[] = {first, second};
  ASSERT_EQ(MODSETUP_Main(lines), 1) << TEMPLATE_format_failures(TEMPLATE_check_lines(lines));

  EXPECT_TRUE(mod_.created(0));
  EXPECT_TRUE(mod_.created(1));
  EXPECT_TRUE(mod_.online(0));  // the fixture refuses setup changes online: they were made offline
  EXPECT_TRUE(mod_.online(1));
  EXPECT_EQ(mod_.setup(0, 0).type, ADT_UINT32);
  EXPECT_EQ(AnyData_CastTo_UINT32(&mod_.setup(0, 0)), 50u);
  // The text On was matched to the choice with index 1, so the stored value is the index and not
  // the text.
  EXPECT_EQ(AnyData_CastTo_UINT16(&mod_.setup(0, 1)), 1u);
  EXPECT_EQ(mod_.input_handle(0, 0), mod_.output_handle(1, 0));
  EXPECT_EQ(label(mod_.handle(0)), "Mixer");
  EXPECT_EQ(label(mod_.output_handle(0, 0)), "Level");
  EXPECT_EQ(label(mod_.setup_handle(0, 1)), "Switch");
  EXPECT_EQ(label(mod_.output_handle(0, 1), LABEL_KIND_ON), "Go");
  EXPECT_EQ(label(mod_.output_handle(0, 1), LABEL_KIND_OFF), "Stop");
  // The check meets both modules already created and online, so C80 and the repeated setups must
  // pass on existing modules as well.
  const auto failures = TEMPLATE_check_lines(lines);
  ASSERT_EQ(failures.size(), 0u) << TEMPLATE_format_failures(failures);
}

TEST_F(ModsetupFixtureModule, AnExistingModuleIsOnlyReconfigured) {
  ASSERT_EQ(mod_.create(0), 1);
  const std::string line = "M" + hex(mod_.handle(0)) + " C80 SR{20,Off} L{Again}";
  const std::string_view lines[] = {line};
  // Taken before the run, so the comparison below shows that setups were really applied again
  // without fixing how many steps that takes.
  const uint32_t count = mod_.setup_count(0);
  ASSERT_EQ(MODSETUP_Main(lines), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&mod_.setup(0, 0)), 20u);
  EXPECT_GT(mod_.setup_count(0), count);
  EXPECT_TRUE(mod_.online(0));
}

TEST_F(ModsetupFixtureModule, RefusedValuesAndLabelsFailTheirTokensAndKeepTheOldValues) {
  ASSERT_EQ(mod_.create(0), 1);
  const std::string m = "M" + hex(mod_.handle(0));
  const std::string good = m + " L{Old} SR{30,On}";
  // The two labels fail in different places. Sixteen characters pass the limit of the setup
  // language and are refused at the label write; seventeen are refused by the language itself.
  const std::string bad = m + " L{Sixteen chars...} SR{101,Maybe} L{Seventeen chars..}";
  const std::string_view good_lines[] = {good};
  const std::string_view bad_lines[] = {bad};
  ASSERT_EQ(MODSETUP_Main(good_lines), 1);
  EXPECT_EQ(MODSETUP_Main(bad_lines), 0);
  EXPECT_EQ(label(mod_.handle(0)), "Old");
  EXPECT_EQ(AnyData_CastTo_UINT32(&mod_.setup(0, 0)), 30u);
  EXPECT_EQ(AnyData_CastTo_UINT16(&mod_.setup(0, 1)), 1u);

  const auto failures = TEMPLATE_check_lines(bad_lines);
  ASSERT_EQ(failures.size(), 1u);
  std::vector<std::string> reasons;
  for (const auto& f : failures[0].faults) reasons.push_back(f.token + ": " + f.reason);
  // The fixture decides the handle, so its text is built here in the four upper-case digits used
  // by the report.
  const std::string h = "0x" + [&] {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", mod_.setup_handle(0, 0));
    return std::string(b);
  }();
  // Three tokens give four faults: after 101 is refused, the second item of SR is still tried and
  // gets a fault of its own.
  ASSERT_EQ(reasons.size(), 4u) << TEMPLATE_format_failures(failures);
  EXPECT_EQ(reasons[0].substr(0, reasons[0].find('(')), "L{Sixteen chars...}: label write ");
  EXPECT_NE(reasons[0].find("\"Label Is Too Long\""), std::string::npos);
  EXPECT_EQ(reasons[1], "SR{101,Maybe}: value write (handle " + h + "): exception 3 \"Out of Bounds\"");
  EXPECT_NE(reasons[2].find("\"Invalid String\""), std::string::npos);
  EXPECT_EQ(reasons[3], "L{Seventeen chars..}: label longer than 16 characters");
  // Failed tokens must not leave the module offline at the end of the line.
  EXPECT_TRUE(mod_.online(0));
}

}  // namespace
