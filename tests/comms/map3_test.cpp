/*
 * Feeds encoded arguments to Map3 and checks the encoded bytes it writes back, decoding them again
 * where the structure matters more than the exact bytes. Map2 is kept under control by replacing
 * rows of its table with one handler, which notes the call in g_calls and then lets the lambda in
 * g_answer play the register. Tests therefore set g_answer first, call run next and look at the
 * result or the recorded calls last. The derived fixtures put the real log registers and log
 * memory behind the same row, so that what was checked against a scripted log is checked against
 * stored records too.
 */
#include "comms/map3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comms/vynt_reader.h"
#include "comms/vynt_writer.h"
#include "framework/evl.h"
#include "framework/logreg.h"
#include "framework/str_texts.h"
#include "host/ravo_interfaces.h"
#include "measure/calc_JZ.h"
#include "measure/wfscale.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "support/bytes.h"
#include "support/event_log.h"
#include "support/fixture_classes.h"
#include "support/waveform_record.h"

namespace {

using fixture::Bytes;
using fixture::CoreFigures;
using fixture::hex;
using fixture::wf_record;

// ---- fixture classes ----------------------------------------------------------

struct Call {
  uint16_t index;
  uint16_t method;
  uint8_t tag;
  uint16_t requester;
};

using Answer = std::function<int(uint16_t index, uint16_t method, AnyData* a)>;
// Shared by the replaced rows, so one lambda has to tell methods apart by itself. Lambdas here
// often capture a test's local variables by reference, which is why the value must not outlive the
// test body.
Answer g_answer;
std::vector<Call> g_calls;

// The type is recorded before g_answer runs, because an answer overwrites the same AnyData with
// its result. With no answer set the call is refused, and the caller sees an invalid-request
// exception.
int fixture_handler(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  g_calls.push_back({index, method, a->type, requester});
  if (g_answer) return g_answer(index, method, a);
  AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost);
  return 0;
}

int allow_all(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

constexpr uint16_t MODULE = 0x0180;  // a row with no class in this meter
// A handle splits into a row (handle >> 7) and an index (the low 7 bits). 3968 is 31 * 128, so it
// is row 31, index 0; WF_LOG, 3988, is index 20 of the same row. Replacing the row of DRE_LOG thus
// covers both logs.
constexpr uint16_t DRE_LOG = 3968;
constexpr uint16_t WF_LOG = 3988;

class Map3Test : public ::testing::Test {
 protected:
  // The last argument of set_row limits the indexes of the row: MODULE gets 4, so MODULE + 2
  // reaches the handler while MODULE + 9 is answered as an object that does not exist.
  void SetUp() override {
    g_calls.clear();
    g_answer = nullptr;
    map2_.set_gate(allow_all);
    map2_.set_row(MODULE >> 7, fixture_handler, 4);
    map2_.set_row(DRE_LOG >> 7, fixture_handler, 70);
    map2_.set_row(MAP3_EVENT_LOG >> 7, fixture_handler, 1);
    map2_.set_row(MAP3_CAL_FIRST >> 7, fixture_handler, 11);
  }
  // Drops the lambda while nothing can call it any more; the locals it may refer to are already
  // gone by this point.
  void TearDown() override { g_answer = nullptr; }

  // The node of one encoded value (F8 for none).
  const VYNType* node(const Bytes& value) {
    // The bytes are copied into the fixture so that the parser does not read from a caller's
    // temporary. Both this buffer and arena_ are reused by the next call, so finish with one node
    // before asking for another; run calls this too.
    arg_bytes_ = value;
    ipStream s{};
    initialize_vyn_protocol_parser(arg_bytes_.data(), arg_bytes_.size(), &s);
    VYNType* n = nullptr;
    EXPECT_EQ(VYN_protocol_parse(&s, arena_, &n), VYN_OK) << hex(value);
    return n;
  }

  // Map3 into a result area of `room` bytes; the bytes written.
  Bytes run(uint32_t handle, uint16_t method, const Bytes& arg = {0xF8}, std::size_t room = 4000, int expect = 1) {
    // The argument defaults to F8, no value, which is what a plain read sends. A test of tight
    // space passes a small `room`, and passes `expect` 0 when Map3 should report that nothing
    // could be written.
    const VYNType* a = node(arg);
    Bytes out(room);
    ipStream s{};
    init_ip_stream(&s, out.data(), out.size());
    EXPECT_EQ(Map3(handle, method, a, &s, &scratch_), expect);
    // A result has to end on a whole byte; a nibble left pending would not be counted in the bytes
    // returned below.
    EXPECT_EQ(s.half_byte, 0);
    out.resize(bytes_in_stream(&s));
    return out;
  }

  // The values of result bytes, read back with the reader.
  std::vector<VYNType*> values(const Bytes& bytes) {
    // Decodes until the stream is used up, giving each value an arena of its own. The arenas are
    // held by pointer in the fixture, so nodes stay where they are when the vector grows and
    // remain usable until the test ends. The byte buffer, however, is replaced on the next call.
    result_bytes_ = bytes;
    std::vector<VYNType*> out;
    ipStream s{};
    initialize_vyn_protocol_parser(result_bytes_.data(), result_bytes_.size(), &s);
    while (ip_parser_check(&s)) {
      VYNType* n = nullptr;
      auto& arena = result_arenas_.emplace_back(std::make_unique<IP_StatementArena>());
      if (VYN_protocol_parse(&s, *arena, &n) != VYN_OK) {
        ADD_FAILURE() << "unreadable result " << hex(bytes);
        // Stops here because the position in the stream means nothing after a failed parse, and n
        // may still be null.
        break;
      }
      out.push_back(n);
    }
    return out;
  }

  // Requires the result to be one exception and nothing else. A failing ASSERT leaves only this
  // helper, not the calling test, so the rows of a table after a bad one are still tried.
  void expect_exception(const Bytes& bytes, uint32_t code, const char* text) {
    auto v = values(bytes);
    ASSERT_EQ(v.size(), 1u) << hex(bytes);
    ASSERT_EQ(v[0]->type, VYNT_EXCEPTION) << hex(bytes);
    EXPECT_EQ(v[0]->u.exception.code, code);
    const VYNType* m = v[0]->u.exception.message;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(static_cast<const char*>(VYNType_array_base(m)), text);
  }

  // Defined further down, after the free helpers it needs. It is a member so that the scripted log
  // and the real log memory can be held to the same expectations.
  void expect_reads_of_records_50_to_80();

  fixture::Map2Override map2_;
  Map3Scratch scratch_{};
  IP_StatementArena arena_{};
  Bytes arg_bytes_;
  Bytes result_bytes_;
  std::vector<std::unique_ptr<IP_StatementArena>> result_arenas_;
};

// Bytes of a writer's output.
template <typename F>
Bytes written(F write) {
  // 512 bytes is the limit for a single writer call; a longer value makes the writer fail and the
  // check on its return value report it.
  Bytes b(512);
  ipStream s{};
  init_ip_stream(&s, b.data(), b.size());
  EXPECT_EQ(write(&s), 1);
  b.resize(bytes_in_stream(&s));
  return b;
}

// ---- routing ------------------------------------------------------------------

TEST_F(Map3Test, RoutingRefusals) {
  // Each of these is turned down by Map3 itself, for the method, the handle or the argument type,
  // so the handler must not have been entered by the end. 0x10000 is the first handle that no
  // longer fits in 16 bits.
  expect_exception(run(MODULE, 23), EXC_NOT_IMPLEMENTED, "Unsupported methods");
  expect_exception(run(0x10000, 1), EXC_BAD_ARGUMENT, "Invalid Handle");
  expect_exception(run(MODULE, 1001, {0xFA, 0x33, 'a', 'b', 0}), EXC_BAD_ARGUMENT, "Wrong Data Type");
  expect_exception(run(MODULE, 45), EXC_INVALID_REQUEST, "Invalid Method");
  expect_exception(run(MODULE, 602, {0x60}), EXC_BAD_ARGUMENT, "Wrong Data Type");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Map3Test, PlainRouteCallsMap2WithTheScratchValueAndThePortsHandle) {
  g_answer = [](uint16_t, uint16_t, AnyData* a) {
    AnyData_Set_UINT32_POINT(a, 300);
    return 1;
  };
  // 300 is 0x012C, so the unsigned value goes out in two bytes after its key instead of the four
  // it occupies in memory.
  EXPECT_EQ(hex(run(MODULE + 2, 1, {0x60})), "62 01 2C ");
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls[0].index, 2);
  EXPECT_EQ(g_calls[0].method, 1);
  EXPECT_EQ(g_calls[0].tag, ADT_VOID_PTR);
  EXPECT_EQ(g_calls[0].requester, HOST_COMM_PORT_HANDLE);
}

TEST_F(Map3Test, Map2ExceptionIsWrittenAsTheResult) {
  expect_exception(run(MODULE + 9, 2), EXC_DOES_NOT_EXIST, "VYN Object Does Not Exist");
  expect_exception(run(MODULE, 2), EXC_INVALID_REQUEST, "Invalid request");
}

// ---- value forms ------------------------------------------------------------------

TEST_F(Map3Test, ValueForms) {
  // Static because the AnyData returned by the two helpers below points into it after they have
  // returned. Its contents belong to whichever helper ran last, and the bytes not given are
  // cleared to zero.
  alignas(8) static uint8_t buf[64];
  auto with = [](uint8_t tag, std::initializer_list<uint32_t> words) {
    std::memset(buf, 0, sizeof buf);
    std::size_t i = 0;
    for (uint32_t w : words) std::memcpy(buf + 4 * i++, &w, 4);
    AnyData a = AnyData_MakeBuffer(buf);
    a.type = tag;
    return a;
  };
  // The same as `with` for forms made of 16-bit elements. The width has to match the form: {2, 5,
  // 6} as 32-bit words would put a zero where the first element is expected.
  auto with16 = [](uint8_t tag, std::initializer_list<uint16_t> words) {
    std::memset(buf, 0, sizeof buf);
    std::size_t i = 0;
    for (uint16_t w : words) std::memcpy(buf + 2 * i++, &w, 2);
    AnyData a = AnyData_MakeBuffer(buf);
    a.type = tag;
    return a;
  };
  // Rows hold functions, not finished values, because the array forms share one buffer: made in
  // advance, they would all show the contents of the last row. In the counted forms the first word
  // is the count, so {3, 1, 0, 1} is three booleans. A fixed3 of 1500 is expected as the float
  // 1.5.
  const struct {
    const char* what;
    std::function<AnyData()> make;
    std::string bytes;
    // clang-format off
  } rows[] = {
      {"uint32", [] { return AnyData_Make(ADT_UINT32, 300); }, "62 01 2C "},
      {"int16 -1", [] { return AnyData_Make(ADT_INT16, 0xFFFF); }, "41 FF "},
      {"uint8", [] { return AnyData_Make(ADT_UINT8, 7); }, "11 07 "},
      {"boolean", [] { return AnyData_Make(ADT_BOOLEAN, 1); }, "F2 "},
      {"float 1.0", [] { return AnyData_Make(ADT_FLOAT, 0x3F800000); }, "34 3F 80 00 00 "},
      {"fixed3 1500", [] { return AnyData_Make(ADT_FIXED3, 1500); }, "34 3F C0 00 00 "},
      // Boolean arrays hold 32-bit elements: all three are sent.
      {"boolean array", [&] { return with(ADT_BOOLEAN_ARRAY, {3, 1, 0, 1}); },
       "FE 3C 00 00 00 01 00 00 00 00 00 00 00 01 "},
      {"uint16 array", [&] { return with16(ADT_UINT16_ARRAY, {2, 5, 6}); }, "FE 24 00 05 00 06 "},
      {"handle list", [&] { return with16(ADT_HANDLE_LIST, {1, 0x1100}); }, "FE 12 11 00 "},
      {"int32 array", [&] { return with(ADT_INT32_ARRAY, {1, 0xFFFFFFFE}); }, "FD 14 FF FF FF FE "},
      {"empty uint32 array", [&] { return with(ADT_UINT32_ARRAY, {0}); }, "FE 00 "},
      {"text", [&] { return with(ADT_UINT8_ARRAY, {0x00006261}); }, "FA 33 61 62 00 "},
      {"update rate 3", [&] { return with16(ADT_UPDATE_RATE_PTR, {3}); },
       hex(written([](ipStream* s) { return ip_write_string(s, "one second"); }))},
      {"timestamp", [&] { return with(ADT_TIMESTAMP_PTR, {3, 500000}); },
       "58 00 00 00 01 BF FC 4F 60 "},
      {"security pairs", [&] { return with16(ADT_SECURITY_PAIRS, {4, 1, 16, 22, 32}); },
       "89 61 01 61 10 F3 61 16 61 20 F3 F9 "},
      {"input classes", [&] { return with16(ADT_INPUT_CLASSES, {6, 1, 1, 1, 1, 0, 33}); },
       "7F 06 FE 48 00 01 00 01 00 00 00 21 F3 "},
  };
  // clang-format on
  for (const auto& row : rows) {
    // Made right before it is encoded, while the shared buffer still holds this row.
    const AnyData a = row.make();
    EXPECT_EQ(hex(written([&](ipStream* s) { return MapAnyDataToVYN(&a, s); })), row.bytes) << row.what;
  }
}

TEST_F(Map3Test, ValueFormsThatAreExceptions) {
  alignas(8) uint8_t buf[16] = {};
  const struct {
    AnyData a;
    uint32_t code;
    const char* text;
  } rows[] = {
      {AnyData_Make(ADT_EXCEPTION, 0), EXC_NOT_AVAILABLE, "Not Available"},
      {AnyData_Make(ADT_COMPLEX, 1), EXC_BAD_ARGUMENT, "Internal Error"},
      {AnyData_Make(ADT_DELTA, 1), EXC_BAD_ARGUMENT, "Internal Error"},
      {AnyData_Make(ADT_VOID, 0), EXC_BAD_ARGUMENT, "Internal Error"},
  };
  for (const auto& row : rows)
    expect_exception(written([&](ipStream* s) { return MapAnyDataToVYN(&row.a, s); }), row.code, row.text);
  // A rate of 2 has no text to send, unlike the 3 used in the table of value forms, and must come
  // out as an exception instead of an empty string.
  uint16_t rate = 2;
  std::memcpy(buf, &rate, 2);
  AnyData r = AnyData_MakeBuffer(buf);
  r.type = ADT_UPDATE_RATE_PTR;
  expect_exception(written([&](ipStream* s) { return MapAnyDataToVYN(&r, s); }), EXC_INTERNAL, "Qrav Int. Fault");
  // Takes over the buffer of the rate above, which is finished with. Code and text given to the
  // extended exception, 9 and "Gone", have to come back unchanged.
  AnyData e = AnyData_MakeBuffer(buf);
  AnyData_Set_ExtExcept(&e, 9, 4, "Gone");
  expect_exception(written([&](ipStream* s) { return MapAnyDataToVYN(&e, s); }), 9, "Gone");
}

TEST_F(Map3Test, ExceptionWithoutTextHasNoMessage) {
  EXPECT_EQ(hex(written([](ipStream* s) { return MapExceptionToVYN(5, 2, "", s); })), "77 61 05 61 02 F3 ");
}

TEST_F(Map3Test, ValueThatDoesNotFitRestoresTheStream) {
  g_answer = [](uint16_t, uint16_t, AnyData* a) {
    const char text[] = "a text longer than the room";
    std::memcpy(a->v.ptr, text, sizeof text);
    a->type = ADT_UINT8_ARRAY;
    return 1;
  };
  // The text takes 28 bytes with its terminator and the room is 8. Map3 must answer 0 and leave no
  // partial text behind, which shows as an empty result because run cuts its buffer to the bytes
  // in the stream.
  EXPECT_TRUE(run(MODULE, 2, {0xF8}, 8, 0).empty());
}

// ---- arguments -------------------------------------------------------------------

TEST_F(Map3Test, ArgumentsReachMap2InTheirAnyDataForms) {
  struct Seen {
    uint8_t tag = 0;
    uint32_t value = 0;
    std::string text;
    std::vector<uint16_t> words;
  } seen;
  g_answer = [&seen](uint16_t, uint16_t method, AnyData* a) {
    // Returning before `seen` is cleared keeps this extra call from wiping out what the method
    // under test delivered.
    if (method == 1) return 0;  // the setup-change notice stops here
    seen = Seen{};
    seen.tag = a->type;
    if (a->type == ADT_UINT8_ARRAY) seen.text = static_cast<const char*>(a->v.ptr);
    // Element 0 of these arrays is the count, and the loop runs up to and including it. The list
    // of 0x1100 and 0x5800 is therefore seen as {2, 0x1100, 0x5800}.
    if (a->type == ADT_HANDLE_LIST || a->type == ADT_UINT16_ARRAY)
      for (uint32_t i = 0; i <= AnyData_Get_UINT16_ARRAY_Element(a, 0); ++i)
        seen.words.push_back(AnyData_Get_UINT16_ARRAY_Element(a, i));
    // Has to be read before the boolean below is stored, since the answer goes into the same
    // AnyData as the argument.
    if (AnyData_CheckNumeric(a)) seen.value = AnyData_CastTo_UINT32(a);
    AnyData_Set_Boolean(a, 1);
    return 1;
  };
  const Bytes text = {0xFA, 0x33, 'a', 'b', 0};
  // The tag shows what each method converts its argument to, which depends on the method and
  // sometimes on the argument: 1500 passes text as text and a number as a 32-bit value. Signed
  // bytes are extended, so 41 FF arrives as 0xFFFFFFFF.
  const struct {
    uint16_t method;
    Bytes arg;
    uint8_t tag;
    uint32_t value;
  } rows[] = {
      {22, {0x62, 0x01, 0x2C}, ADT_UINT32_PTR, 300},
      {22, {0x41, 0xFF}, ADT_INT32_PTR, 0xFFFFFFFF},
      {22, {0xF2}, ADT_BOOLEAN_PTR, 1},
      {22, {0x11, 0x41}, ADT_UINT8_PTR, 0x41},
      {22, {0xFF, 0x02}, ADT_DELTA, 0},
      {22, text, ADT_UINT8_ARRAY, 0},
      {129, {0x62, 0x01, 0x2C}, ADT_UINT16_PTR, 300},
      {1501, {0x41, 0x05}, ADT_UINT16_PTR, 5},
      {133, {0x62, 0x01, 0xF4}, ADT_UINT32_PTR, 500},
      {1020, {0x61, 0x07}, ADT_UINT32_PTR, 7},
      {1031, {0x61, 0x02}, ADT_BOOLEAN_PTR, 1},
      {1032, {0xF8}, ADT_VOID, 0},
      {1500, text, ADT_UINT8_ARRAY, 0},
      {1500, {0x61, 0x09}, ADT_UINT32_PTR, 9},
      {128, text, ADT_UINT8_ARRAY, 0},
      {500, {0xF8}, ADT_VOID, 0},
      {1001, {0xFE, 0x24, 0x11, 0x00, 0x58, 0x00}, ADT_HANDLE_LIST, 0},
  };
  for (const auto& row : rows) {
    const Bytes out = run(MODULE, row.method, row.arg);
    EXPECT_EQ(hex(out), "F2 ") << row.method;
    EXPECT_EQ(seen.tag, row.tag) << row.method;
    // A 0 in the table means that the row has no number to compare, so an argument that really is
    // zero could not be checked this way.
    if (row.value != 0) {
      EXPECT_EQ(seen.value, row.value) << row.method;
    }
    if (row.tag == ADT_UINT8_ARRAY) {
      EXPECT_EQ(seen.text, "ab") << row.method;
    }
    if (row.tag == ADT_HANDLE_LIST) {
      EXPECT_EQ(seen.words, (std::vector<uint16_t>{2, 0x1100, 0x5800}));
    }
  }
}

TEST_F(Map3Test, WrongArgumentTypesAreRefusedBeforeMap2) {
  const Bytes text = {0xFA, 0x33, 'a', 'b', 0};
  // Some rows differ from accepted ones only in signedness: 133 refuses the signed 41 01 although
  // it takes an unsigned 500, whereas 1501 accepts a signed 5. Keep this in mind when widening
  // what a method takes.
  const struct {
    uint16_t method;
    Bytes arg;
    // clang-format off
  } rows[] = {
      {129, text}, {133, {0x41, 0x01}}, {1031, text}, {1040, text}, {1041, {0x61, 0x01}},
      {1500, {0xF2}}, {128, {0x61, 0x01}}, {22, {0x74, 0x61, 0x01, 0x61, 0x02, 0xF3}},
      {1001, {0x61, 0x01}},
  };
  // clang-format on
  for (const auto& row : rows) expect_exception(run(MODULE, row.method, row.arg), EXC_BAD_ARGUMENT, "Wrong Data Type");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Map3Test, CalendarWritesOnlyOnCalendarRegisters) {
  g_answer = [](uint16_t, uint16_t method, AnyData* a) {
    if (method == 1) return 0;
    // Looks at the last text only, which proves that all 120 places are counted from 1 and that
    // the list was not cut. The tag is tested first because the element getter needs a string
    // list.
    AnyData_Set_Boolean(
        a, a->type == ADT_STRING_LIST && std::strcmp(AnyData_Get_StrPtr_ARRAY_Element(a, 120), "p120") == 0);
    return 1;
  };
  // A text list of 120 texts "p1".."p120".
  Bytes list = {0x7F, 0x05};
  for (int i = 1; i <= 120; ++i) {
    std::string t = "p";
    t += std::to_string(i);
    const Bytes one = written([&](ipStream* s) { return ip_write_string(s, t.c_str()); });
    list.insert(list.end(), one.begin(), one.end());
  }
  list.push_back(0xF3);
  // The same bytes go to a calendar register and to an ordinary one, so the difference in the
  // answers comes from the handle alone.
  EXPECT_EQ(hex(run(MAP3_CAL_FIRST + 3, 606, list)), "F2 ");
  expect_exception(run(MODULE, 606, list), EXC_BAD_ARGUMENT, "Wrong Data Type");
}

// ---- alarms ----------------------------------------------------------------------

TEST_F(Map3Test, EventLogAlarmPositions) {
  g_answer = [](uint16_t, uint16_t method, AnyData* a) {
    if (method != 45) return 0;
    // The first word counts the words after it: 6 for the two triples 10, 3, 4 and 11, 2, 5. In
    // the reply each triple is a structure of its own with a fourth number added, 1 for the first
    // and 2 for the second.
    const uint32_t words[] = {6, 10, 3, 4, 11, 2, 5};
    std::memcpy(a->v.ptr, words, sizeof words);
    a->type = ADT_LOG_POSITION_LIST;
    return 1;
  };
  EXPECT_EQ(hex(run(MAP3_EVENT_LOG, 45)), "81 61 0A 61 03 61 04 61 01 F3 61 0B 61 02 61 05 61 02 F3 F9 ");
  // Map2 succeeds here but hands back a plain number where a position list is needed; this must
  // become an exception and not be sent as the number 1.
  g_answer = [](uint16_t, uint16_t, AnyData* a) {
    AnyData_Set_UINT32_POINT(a, 1);
    return 1;
  };
  expect_exception(run(MAP3_EVENT_LOG, 45), EXC_NOT_AVAILABLE, "Internal Error");
}

// ---- log reads ---------------------------------------------------------------------

// A data-recorder log holding records oldest..next-1; record r carries the
// value r, record `bad` an entry that is not a number.
struct FakeLog {
  // Number the next record would get, so the newest one held is next - 1.
  uint32_t next = 0;
  // How many records are kept. The oldest is next - held: with 81 and 31 that is 50.
  uint32_t held = 0;
  // The default is a number the tests never reach, meaning that no record is bad.
  uint32_t bad = 0xFFFFFFFF;
  // Record numbers asked for, including those refused, in order. Tests use it to see how many
  // reads Map3 made and not just what it returned.
  std::vector<uint32_t> reads;
};

// The lambda keeps a reference, so the log must stay alive as long as g_answer is used, and a test
// may change it between reads. Methods 40 and 35 give the next number and the count held; 21
// fetches one record.
Answer dre_log(FakeLog& log) {
  return [&log](uint16_t, uint16_t method, AnyData* a) {
    switch (method) {
      case 40: AnyData_Set_UINT32_POINT(a, log.next); return 1;
      case 35: AnyData_Set_UINT32_POINT(a, log.held); return 1;
      case 21: {
        // The record number comes in through the same memory the record is written to below, so it
        // has to be taken out first.
        const uint32_t r = AnyData_CastTo_UINT32(a);
        log.reads.push_back(r);
        // With next and held both 0 the first comparison is true for each number, so an empty log
        // refuses all reads. The subtraction needs held to be no larger than next; this fake does
        // not model a counter that has wrapped.
        if (r >= log.next || r < log.next - log.held) {
          AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, static_cast<int32_t>(r), Str_NotAvailable);
          return 0;
        }
        uint8_t* p = static_cast<uint8_t*>(a->v.ptr);
        // The length counts what follows it: 8 bytes of time and 6 for the single value, namely a
        // zero byte, the tag and four value bytes. Seconds are 1000 + r, so record 50 carries time
        // 1050.
        const uint32_t head[3] = {8 + 6, 1000 + r, 0};
        std::memcpy(p, head, sizeof head);
        p[12] = 0;
        p[13] = r == log.bad ? ADT_UINT16_ARRAY : ADT_UINT32;
        std::memcpy(p + 14, &r, 4);
        a->type = ADT_DRE_RECORD;
        return 1;
      }
      default: return 0;
    }
  };
}

// The record numbers of a log-read result.
std::vector<uint32_t> record_numbers(const std::vector<VYNType*>& v) {
  // A result that is not exactly one record list, an exception for instance, gives an empty
  // vector. A comparison with the expected numbers then fails plainly instead of walking a node of
  // the wrong type.
  std::vector<uint32_t> out;
  if (v.size() != 1 || v[0]->type != VYNT_LIST_LOG_RECORD) return out;
  VYNType* c = nullptr;
  for (VYNType* e = VYNT_LL_start(&c, v[0]); e != nullptr; e = VYNT_LL_next(&c)) out.push_back(e->u.record.number);
  return out;
}

Bytes range(uint32_t first, uint32_t last) {
  return written([&](ipStream* s) {
    return ip_put_type_key(s, IPTOK_STRUCTURE) && ip_put_structure_key(s, IPTOK_SKEY_RANGE) &&
           ip_write_unsigned(s, first) && ip_write_unsigned(s, last) && ip_write_array_end(s);
  });
}

// A log holding records 50 to 80, record r at time 1000 + r with the value
// r: a read of 5 to 100 starts at the oldest and returns 15; a read wholly
// before the oldest answers "Not Available".
void Map3Test::expect_reads_of_records_50_to_80() {
  // 5 is moved up to the oldest record, 50, and fifteen records from there end at 64, although the
  // request and the log both go further.
  auto v = values(run(DRE_LOG, 21, range(5, 100)));
  std::vector<uint32_t> want;
  for (uint32_t r = 50; r < 65; ++r) want.push_back(r);
  EXPECT_EQ(record_numbers(v), want);
  // Stops before v[0] is used when the reply held no value at all.
  ASSERT_FALSE(v.empty());
  const VYNType* first = VYNT_LL_at(v[0], 0);
  EXPECT_DOUBLE_EQ(first->u.record.time, 1050.0);
  EXPECT_EQ(VYNTasUnsigned(VYNT_LL_at(first->u.record.values, 0)), 50u);
  expect_exception(run(DRE_LOG, 21, range(5, 20)), EXC_NOT_AVAILABLE, "Not Available");
}

TEST_F(Map3Test, EmptyLogAnswersNotAvailable) {
  FakeLog log;  // holds nothing
  g_answer = dre_log(log);
  expect_exception(run(DRE_LOG, 21, range(0, 10)), EXC_NOT_AVAILABLE, "Not Available");
  expect_exception(run(WF_LOG, 21, range(0, 10)), EXC_NOT_AVAILABLE, "Not Available");
  expect_exception(run(MAP3_EVENT_LOG, 21, range(0, 10)), EXC_NOT_AVAILABLE, "Not Available");
  // Map3 has to learn from the count and the next number that the log is empty, without trying to
  // fetch a record.
  EXPECT_TRUE(log.reads.empty());
  expect_exception(run(DRE_LOG, 21, {0x61, 0x01}), EXC_BAD_ARGUMENT, "Wrong Data Type");
}

TEST_F(Map3Test, LogReadStartsAtTheOldestAndReturnsAtMostFifteen) {
  FakeLog log;
  log.next = 81;
  log.held = 31;  // records 50 to 80
  g_answer = dre_log(log);
  expect_reads_of_records_50_to_80();
  EXPECT_EQ(record_numbers(values(run(DRE_LOG, 21, range(78, 200)))), (std::vector<uint32_t>{78, 79, 80}));
}

TEST_F(Map3Test, WaveformLogReturnsOneRecordAndBadRecordsAreSkipped) {
  FakeLog log;
  log.next = 81;
  log.held = 31;
  log.bad = 52;
  g_answer = dre_log(log);
  EXPECT_EQ(record_numbers(values(run(DRE_LOG, 21, range(51, 54)))), (std::vector<uint32_t>{51, 53, 54}));
  // A waveform log takes one read; a record Map2 refuses is skipped.
  log.reads.clear();
  EXPECT_EQ(record_numbers(values(run(WF_LOG, 21, range(51, 60)))), (std::vector<uint32_t>{51}));
  EXPECT_EQ(log.reads, (std::vector<uint32_t>{51}));
}

TEST_F(Map3Test, LogRecordsThatDoNotFitAreTakenBack) {
  FakeLog log;
  log.next = 81;
  log.held = 31;
  g_answer = dre_log(log);
  const Bytes full = run(DRE_LOG, 21, range(50, 80));
  // Room for two records and the list's end, and fewer than 10 bytes after a third.
  const Bytes one = run(DRE_LOG, 21, range(50, 50));
  // One length serves for all of them, since the numbers and values from 50 to 80 each fit in one
  // byte.
  const std::size_t per_record = one.size() - 2;  // less the list key and the end
  // After the list key and three records 6 bytes are left, under the 10 that must remain, so the
  // third is taken back and 50 and 51 are sent. In the next case 9 bytes are left after the first
  // record, which leaves no record to send.
  const Bytes some = run(DRE_LOG, 21, range(50, 80), 2 + 3 * per_record + 5);
  EXPECT_EQ(record_numbers(values(some)), (std::vector<uint32_t>{50, 51}));
  expect_exception(run(DRE_LOG, 21, range(50, 80), 2 + per_record + 8, 1), EXC_NOT_AVAILABLE, "Not Available");
  EXPECT_GT(full.size(), some.size());
}

// Record numbers are 32-bit and may wrap, in the log as well as in the request. A newest number
// below the oldest means a wrapped log: 5 and 0xFFFFFFF0 hold 0xFFFFFFF0 up to the maximum and
// then 0 to 5. A request of 90 to 60 likewise runs through the maximum and 0, so it meets a log of
// 50 to 80 at 50.
TEST(Map3DetermineStart, Cases) {
  const struct {
    uint32_t first, last, newest, oldest;
    int found;
    uint32_t start;
    // clang-format off
  } rows[] = {
      {60, 70, 80, 50, 1, 60},             // inside
      {5, 100, 80, 50, 1, 50},             // from before the oldest
      {5, 20, 80, 50, 0, 0},               // wholly before
      {90, 100, 80, 50, 0, 0},             // wholly after
      {90, 60, 80, 50, 1, 50},             // the request wraps back into the log
      {90, 40, 80, 50, 0, 0},              // wraps, but ends before the oldest
      {0xFFFFFFF5, 3, 5, 0xFFFFFFF0, 1, 0xFFFFFFF5},  // log wraps: first held
      {2, 4, 5, 0xFFFFFFF0, 1, 2},         // log wraps: first after the wrap
      {10, 20, 5, 0xFFFFFFF0, 0, 0},       // between newest and oldest
      {10, 5, 5, 0xFFFFFFF0, 1, 0xFFFFFFF0},
  };
  // clang-format on
  for (const auto& r : rows) {
    uint32_t start = 0;
    EXPECT_EQ(MapDetermineStart(r.first, r.last, r.newest, r.oldest, &start), r.found) << r.first << ".." << r.last;
    // The start is only compared when a record was found; its value after a refusal is not part of
    // what is promised.
    if (r.found) {
      EXPECT_EQ(start, r.start) << r.first << ".." << r.last;
    }
  }
}

TEST_F(Map3Test, EventLogEntries) {
  g_answer = [](uint16_t, uint16_t method, AnyData* a) {
    switch (method) {
      // A next number of 3 with 3 held makes records 0 to 2. The same entry is returned for each
      // of them, so the test asks for a single one.
      case 40: AnyData_Set_UINT32_POINT(a, 3); return 1;
      case 35: AnyData_Set_UINT32_POINT(a, 3); return 1;
      case 21: {
        EVL_Entry e{};
        e.size = 26;
        e.record.time = TimeStamp{7, 0};
        e.record.priority = 10;
        e.record.cause_handle = 0x0C04;
        e.record.cause_value = AnyStr_ChangedSetup;
        e.record.effect_handle = 0x0180;
        e.record.effect_value = AnyData_Make(ADT_UINT32, 42);
        std::memcpy(a->v.ptr, &e, sizeof e);
        a->type = ADT_EVENT_LOG_ENTRY;
        return 1;
      }
      default: return 0;
    }
  };
  auto v = values(run(MAP3_EVENT_LOG, 21, range(1, 1)));
  ASSERT_EQ(record_numbers(v), (std::vector<uint32_t>{1}));
  const VYNType* ev = VYNT_LL_at(VYNT_LL_at(v[0], 0)->u.record.values, 0);
  ASSERT_EQ(ev->type, VYNT_EVENT_ENTRY);
  EXPECT_EQ(ev->u.event.priority, 10u);
  EXPECT_STREQ(static_cast<const char*>(VYNType_array_base(ev->u.event.cause_value)), "Changed Setup");
  EXPECT_EQ(VYNTasUnsigned(ev->u.event.effect_value), 42u);
}

// ---- waveforms --------------------------------------------------------------------

std::vector<int32_t> samples_of(const VYNType* wf) {
  std::vector<int32_t> out;
  const VYNType* arr = wf->u.waveform.samples;
  // Samples are copied out one at a time because the array lies in encoded bytes, where a 16-bit
  // value need not be aligned.
  for (int32_t i = 0; i < VYNType_array_depth(arr); ++i) {
    int16_t s;
    std::memcpy(&s, static_cast<const uint8_t*>(VYNType_array_base(arr)) + 2 * i, 2);
    out.push_back(s);
  }
  return out;
}

TEST_F(Map3Test, WaveformRecordOfOneGainIsSentAsRecordedOldestSlotFirst) {
  CoreFigures figures;
  // Static so that the lambda, which captures nothing, can reach it. It is filled by assignment
  // below, so a repeated run of the test starts from a new record.
  static Bytes record;
  record = wf_record({2, 2, 2}, 1);
  g_answer = [](uint16_t, uint16_t method, AnyData* a) {
    switch (method) {
      case 40: AnyData_Set_UINT32_POINT(a, 1); return 1;
      case 35: AnyData_Set_UINT32_POINT(a, 1); return 1;
      case 21:
        std::memcpy(a->v.ptr, record.data(), record.size());
        a->type = ADT_WAVEFORM_RECORD;
        return 1;
      default: return 0;
    }
  };
  auto v = values(run(WF_LOG, 21, range(0, 0)));
  ASSERT_EQ(record_numbers(v), (std::vector<uint32_t>{0}));
  const VYNType* wf = VYNT_LL_at(VYNT_LL_at(v[0], 0)->u.record.values, 0);
  ASSERT_EQ(wf->type, VYNT_WAVEFORM);
  EXPECT_DOUBLE_EQ(wf->u.waveform.sample_rate, 480.0);
  EXPECT_DOUBLE_EQ(wf->u.waveform.offset, 0.0);
  // Compared as a float because the scale is a single-precision figure and widening it to double
  // would show digits that do not matter.
  EXPECT_FLOAT_EQ(static_cast<float>(wf->u.waveform.scale), MAP3_WF_SQRT2_OVER_32768);
  EXPECT_DOUBLE_EQ(wf->u.waveform.time, 101.0);  // the ring is full: slot 1 is the oldest
  // Three slots of four samples each: slot 1 holds 10 to 13, slot 2 holds 20 to 23 and slot 0
  // holds 0 to 3. Slot 0 was written last, so it goes to the end.
  EXPECT_EQ(samples_of(wf), (std::vector<int32_t>{10, 11, 12, 13, 20, 21, 22, 23, 0, 1, 2, 3}));
}

// The same reads through the meter's own log registers and log memory.
class Map3LogRegisterTest : public Map3Test {
 protected:
  // The base setup must come first: it puts the scripted handler on this row, and the call after
  // it replaces that with LOG_Map. In the other order the tests would never reach the log memory.
  void SetUp() override {
    Map3Test::SetUp();
    map2_.set_row(DRE_LOG >> 7, LOG_Map, 70);
    DMM_Factory_Init(1);
    LOG_Factory_Init();
    LOG_Set_CreateFlag(0, 0);
    LOG_Set_CreateFlag(20, 0);
  }
};

TEST_F(Map3LogRegisterTest, RecordsComeFromTheLogMemory) {
  // A log of 40 slots whose counter continues at 50: it holds 50 to 80.
  LOG_set_saved_log_position(0, 50);
  // 13 bytes are 8 of time, one tag and four value bytes. The 31 records written below stay under
  // the 40 slots, so none is overwritten and 50 remains the oldest.
  ASSERT_EQ(LOG_Create(0, 13, 40, DMM_LOCATION_HIGH_SPEED), 1);
  for (uint32_t r = 50; r <= 80; ++r) {
    uint8_t record[13] = {};
    const uint32_t seconds = 1000 + r;
    std::memcpy(record, &seconds, 4);
    record[8] = ADT_UINT32;
    std::memcpy(record + 9, &r, 4);
    ASSERT_EQ(LOG_Write(0, record), 1);
  }
  expect_reads_of_records_50_to_80();
}

// Every in-place form a record value can take, with the values at the
// edges of each encoded length: {tag, the four stored value bytes}.
struct StoredValue {
  uint8_t tag;
  // Always four bytes, whatever the tag. For narrower types the upper bits are leftovers that must
  // not be sent: the INT16 0xABCD8000 has to come out as 80 00.
  uint32_t bits;
};
// The order matters, because the expected reply bytes further down follow it; inserting a form
// shifts everything after it. The four good records take 64 values from these 53, so the last 11
// values of record 258 are the first 11 forms again.
constexpr StoredValue kStoredValues[] = {
    {ADT_FLOAT, 0x00000000},  {ADT_FLOAT, 0x80000000},  {ADT_FLOAT, 0x3FC00000},  {ADT_FLOAT, 0xBF800000},
    {ADT_FLOAT, 0x7FC00000},  {ADT_FLOAT, 0x7F800000},  {ADT_FLOAT, 0x00000001},  {ADT_FLOAT, 0x7149F2CA},
    {ADT_INT32, 0},           {ADT_INT32, 1},           {ADT_INT32, 0xFFFFFFFF},  {ADT_INT32, 127},
    {ADT_INT32, 128},         {ADT_INT32, 0xFFFFFF80},  {ADT_INT32, 0xFFFFFF7F},  {ADT_INT32, 32767},
    {ADT_INT32, 32768},       {ADT_INT32, 0xFFFF8000},  {ADT_INT32, 0xFFFF7FFF},  {ADT_INT32, 0x7FFFFF},
    {ADT_INT32, 0x800000},    {ADT_INT32, 0xFF800000},  {ADT_INT32, 0xFF7FFFFF},  {ADT_INT32, 0x7FFFFFFF},
    {ADT_INT32, 0x80000000},  {ADT_UINT32, 0},          {ADT_UINT32, 1},          {ADT_UINT32, 0xFF},
    {ADT_UINT32, 0x100},      {ADT_UINT32, 0xFFFF},     {ADT_UINT32, 0x10000},    {ADT_UINT32, 0xFFFFFF},
    {ADT_UINT32, 0x1000000},  {ADT_UINT32, 0xFFFFFFFF}, {ADT_INT16, 0x0000FFFF},  {ADT_INT16, 0xABCD8000},
    {ADT_INT16, 5},           {ADT_UINT16, 0x0000FFFF}, {ADT_UINT16, 0x12340080}, {ADT_INT8, 0x000000FF},
    {ADT_INT8, 0x12345680},   {ADT_UINT8, 0x000000FF},  {ADT_UINT8, 0},           {ADT_COMPLEX, 0x00010002},
    {ADT_BOOLEAN, 0},         {ADT_BOOLEAN, 1},         {ADT_BOOLEAN, 7},         {ADT_EXCEPTION, 0},
    {ADT_EXCEPTION, 5},       {ADT_FIXED3, 1234},       {ADT_FIXED3, 0xFFFFFC18}, {ADT_FIXED6, 1500000},
    {ADT_FIXED6, 0x80000000},
};
constexpr std::size_t kStoredValueCount = std::size(kStoredValues);

// Records 254 to 258 of 16 values, taking the forms above in turn; record
// 256 holds a value that is no number.
class Map3LogReplyTest : public Map3LogRegisterTest {
 protected:
  void SetUp() override {
    Map3LogRegisterTest::SetUp();
    fixture::reset_event_log();
    // Starting at 254 makes the numbers cross from one encoded byte to two: 255 is sent as 61 FF
    // and 256 would need 62 01 00.
    LOG_set_saved_log_position(0, 254);
    ASSERT_EQ(LOG_Create(0, LOG_DRE_MAX_RECORD, 8, DMM_LOCATION_HIGH_SPEED), 1);
    std::size_t next = 0;
    for (uint32_t r = 254; r <= 258; ++r) {
      uint8_t record[LOG_DRE_MAX_RECORD] = {};
      const uint32_t seconds = 1700000000 + r;
      // Record 255 gets the largest fraction of a second there is. The others stay below a million
      // as well: 258 * 3701 is 954858.
      const uint32_t micros = r == 255 ? 999999 : r * 3701;
      std::memcpy(record, &seconds, 4);
      std::memcpy(record + 4, &micros, 4);
      for (uint32_t i = 0; i < LOG_DRE_MAX_VALUES; ++i) {
        // For record 256 the table is not read and `next` stays put, so record 257 goes on with
        // the form that follows the last one of 255.
        StoredValue v = r == 256 ? StoredValue{ADT_UINT32, i} : kStoredValues[next++ % kStoredValueCount];
        // A single bad value among fifteen good ones, which is enough to have the whole record
        // left out.
        if (r == 256 && i == 7) v.tag = ADT_VOID;
        // Values are packed without gaps, five bytes each after the 8 of time, so the last one has
        // its tag at 83 and its value at 84. The odd offsets are why memcpy is used.
        record[8 + 5 * i] = v.tag;
        std::memcpy(record + 9 + 5 * i, &v.bits, 4);
      }
      ASSERT_EQ(LOG_Write(0, record), 1);
    }
  }
};

// The records of the reply (254, 255, 257, 258), as clients have always
// received them.
constexpr const char* kLogRecords254To258[] = {
    "61 FE 58 32 A9 F8 FF 78 4C C0 82 34 00 00 00 00 34 80 00 00 00 34 3F C0 00 00 34 BF 80 00 "
    "00 34 7F C0 00 00 34 7F 80 00 00 34 00 00 00 01 34 71 49 F2 CA 41 00 41 01 41 FF 41 7F 42 "
    "00 80 41 80 42 FF 7F 42 7F FF F3 ",
    "61 FF 58 32 A9 F8 FF FF F8 96 5D 43 00 80 00 42 80 00 43 FF 7F FF 43 7F FF FF 44 00 80 00 "
    "00 43 80 00 00 44 FF 7F FF FF 44 7F FF FF FF 44 80 00 00 00 60 61 01 61 FF 62 01 00 62 FF "
    "FF 63 01 00 00 63 FF FF FF F3 ",
    "62 01 01 58 32 A9 F9 00 F9 B8 7E 3F 64 01 00 00 00 64 FF FF FF FF 41 FF 42 80 00 41 05 62 "
    "FF FF 61 80 11 FF 11 80 11 FF 10 77 61 03 60 FA E0 FD 0F 49 6E 74 65 72 6E 61 6C 20 45 72 "
    "72 6F 72 00 F3 F1 F2 F2 77 61 05 60 FA E0 ED 0E 4E 6F 74 20 41 76 61 69 6C 61 62 6C 65 00 "
    "F3 F3 ",
    "62 01 02 58 32 A9 F9 01 7A 31 BD 7E 77 61 05 60 FA E0 ED 0E 4E 6F 74 20 41 76 61 69 6C 61 "
    "62 6C 65 00 F3 34 3F 9D F3 B6 34 BF 80 00 00 34 3F C0 00 00 34 C5 06 37 BD 34 00 00 00 00 "
    "34 80 00 00 00 34 3F C0 00 00 34 BF 80 00 00 34 7F C0 00 00 34 7F 80 00 00 34 00 00 00 01 "
    "34 71 49 F2 CA 41 00 41 01 41 FF F3 ",
};

// The list key, the first `records` records and the list's end.
std::string log_reply(std::size_t records) {
  // `records` counts replies in the order of the table, so it can be 4 at most and skips 256 by
  // itself. For 0 it gives an empty list, which serves only as the starting point of a search.
  std::string out = "80 ";
  for (std::size_t k = 0; k < records; ++k) out += kLogRecords254To258[k];
  return out + "F9 ";
}

// The bad-record events written since the test began: record numbers.
std::vector<uint32_t> bad_record_events() {
  std::vector<uint32_t> numbers;
  // Both handles are compared so that other events logged meanwhile are not counted.
  for (const EventRecord& e : fixture::logged_events())
    if (e.cause_handle == MAP3_BAD_RECORD_CAUSE && e.effect_handle == DRE_LOG)
      numbers.push_back(AnyData_CastTo_UINT32(&e.effect_value));
  return numbers;
}

TEST_F(Map3LogReplyTest, RecordsOfEveryValueFormKeepTheirBytes) {
  EXPECT_EQ(hex(run(DRE_LOG, 21, range(254, 258))), log_reply(4));
  EXPECT_EQ(bad_record_events(), (std::vector<uint32_t>{256}));
}

// In any room, the reply is the records that fit, whole, or "Not Available"
// when not even the first does, or nothing when that does not fit either.
TEST_F(Map3LogReplyTest, ALimitedRoomCutsTheReplyAtARecord) {
  // 300 lies beyond the newest record, 258, so this yields the exact bytes of a refusal to compare
  // with.
  const std::string not_available = hex(run(DRE_LOG, 21, range(300, 310)));
  // Has to come after the run above, which parses its own argument into the same buffer and arena.
  // The node is then used unchanged for all sizes of room.
  const VYNType* arg = node(range(254, 258));
  // Each byte is three characters in the hex text, two digits and a space.
  const std::size_t full = log_reply(4).size() / 3;
  std::size_t records = 0;
  uint32_t events = EVL_Record_Counter();
  for (std::size_t room = 0; room <= full + MAP3_LOG_MIN_ROOM; ++room) {
    ELC_reset_event_counter();  // as each second does: the events of one second are limited
    Bytes out(room);
    ipStream s{};
    init_ip_stream(&s, out.data(), out.size());
    const int answered = Map3(DRE_LOG, 21, arg, &s, &scratch_);
    out.resize(bytes_in_stream(&s));
    const std::string reply = hex(out);
    if (answered == 0 || reply == not_available) {
      // More room must never turn a reply with records back into a refusal or into nothing.
      EXPECT_EQ(records, 0u) << room;
      if (answered == 0) {
        EXPECT_EQ(reply, "") << room;
      }
      continue;
    }
    while (records < 4 && reply != log_reply(records)) ++records;
    // `records` only goes up. If a larger room gave a shorter reply, the search would run on to 4
    // and this comparison would fail.
    EXPECT_EQ(reply, log_reply(records)) << room;
    // Record 256 is read, and reported, once 254 and 255 have gone in,
    // whether or not there is room left for it.
    const uint32_t reported = EVL_Record_Counter();
    EXPECT_EQ(reported - events, records >= 2 ? 1u : 0u) << room;
    events = reported;
  }
  EXPECT_EQ(records, 4u);
}

// A value never starts on a pending nibble: a record there is refused and
// the stream goes back to where it began.
TEST_F(Map3LogReplyTest, ARecordAfterAPendingNibbleIsRefused) {
  // The record is fetched straight from Map2 into the scratch area, so that MapLogDataToVYN can be
  // called on a stream prepared by hand.
  AnyData a = AnyData_MakeBuffer(scratch_.data());
  AnyData_Set_UINT32_POINT(&a, 257);
  ASSERT_EQ(Map2(DRE_LOG, 21, &a, 0), 1);
  Bytes out(512, 0);
  ipStream s{};
  init_ip_stream(&s, out.data(), out.size());
  ASSERT_EQ(ip_put_byte(&s, 0x80), 1);
  ASSERT_EQ(ip_put_nibble(&s, 0x6), 1);
  EXPECT_EQ(MapLogDataToVYN(257, &a, &s), 0);
  EXPECT_EQ(bytes_in_stream(&s), 1u);
  EXPECT_EQ(s.half_byte, 0);
  // The nibble was already in the second byte, so comparing the whole buffer also shows that this
  // byte was cleared again and that nothing was left beyond it.
  Bytes untouched(512, 0);
  untouched[0] = 0x80;
  EXPECT_EQ(out, untouched);
}

TEST_F(Map3LogRegisterTest, AWaveformLogSendsTheDemoRecord) {
  // Log 20 is the one behind WF_LOG, 3968 + 20. The header repeats the 192 and 8 given here, and
  // the freeze then completes a record, number 0, which is the only one the read of 0 to 5 can
  // find.
  ASSERT_EQ(LOG_WF_Create(20, 8, 192, 2, DMM_LOCATION_HIGH_SPEED), 1);
  const uint16_t memory = LOG_get_log_handle(20);
  ASSERT_EQ(DMM_WF_Write_Header(memory, 192, 8), 1);
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(memory, TimeStamp{7, 0}, 0, 1.0f), 1);
  auto v = values(run(WF_LOG, 21, range(0, 5)));
  ASSERT_EQ(record_numbers(v), (std::vector<uint32_t>{0}));
  const VYNType* wf = VYNT_LL_at(VYNT_LL_at(v[0], 0)->u.record.values, 0);
  ASSERT_EQ(wf->type, VYNT_WAVEFORM);
  EXPECT_DOUBLE_EQ(wf->u.waveform.sample_rate, 7680.0);
  EXPECT_EQ(samples_of(wf).size(), 14u * 128);
}

}  // namespace
