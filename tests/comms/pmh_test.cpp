#include "comms/pmh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comms/picmsg.h"
#include "framework/str_texts.h"
#include "support/bytes.h"
#include "support/fixture_classes.h"

namespace {

using fixture::Bytes;
using fixture::hex;

// A fixture class at 0x0180: method 21 answers 300 + index, method 22 takes
// only a uint32; every call is counted.
int g_calls = 0;
int fixture_handler(uint16_t index, uint16_t method, AnyData* a, uint16_t) {
  ++g_calls;
  switch (method) {
    case 21: AnyData_Set_UINT32_POINT(a, 300u + index); return 1;
    case 22:
      if (a->type != ADT_UINT32) {
        AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_WrongDataType);
        return 0;
      }
      AnyData_Set_Boolean(a, 1);
      return 1;
    default: AnyData_Set_ExtExcept(a, EXC_INVALID_REQUEST, 0, Str_GetLost); return 0;
  }
}
int allow_all(uint16_t, uint16_t, AnyData*, uint16_t) { return 1; }

// A request: flags, program tag 7, frequency 3 and priority 4 when the flags
// carry them, the program length when they carry it, then the program.
Bytes request(uint16_t flags, const Bytes& program) {
  Bytes r = {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags), 0x00, 0x07};
  if (flags & 0x122) r.insert(r.end(), {0x03, 0x04});
  if (flags & 0x22)
    r.insert(r.end(), {static_cast<uint8_t>(program.size() >> 8), static_cast<uint8_t>(program.size())});
  r.insert(r.end(), program.begin(), program.end());
  return r;
}

class PmhTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    map2_.set_gate(allow_all);
    map2_.set_row(0x0180 >> 7, fixture_handler, 4);
  }

  // The reply, or nothing when the handler gives none. The request sits in a
  // buffer of its exact size, so a read beyond it is caught.
  bool serve(const Bytes& req, Bytes* reply, std::size_t capacity = 4320) {
    auto in = std::make_unique<uint8_t[]>(req.size() + 1);
    if (!req.empty()) std::memcpy(in.get(), req.data(), req.size());
    auto out = std::make_unique<uint8_t[]>(capacity);
    uint32_t length = 0;
    const int r = pmhHandle(handler_.get(), 0, static_cast<uint32_t>(req.size()), in.get(),
                            static_cast<uint32_t>(capacity), out.get(), &length);
    if (r == 0) return false;
    EXPECT_LE(length, capacity);
    reply->assign(out.get(), out.get() + length);
    return true;
  }

  fixture::Map2Override map2_;
  std::unique_ptr<pmhHandler> handler_ = std::make_unique<pmhHandler>();
};

const Bytes kReadOne = {0xF6, 0x01, 0x80, 0x15};                    // method 21 on 0x0180
const Bytes kReadTwo = {0xF6, 0x01, 0x80, 0x15, 0x01, 0x81, 0x15};  // ... and on 0x0181

TEST_F(PmhTest, OneCallWithFrequencyAndPriority) {
  Bytes reply;
  ASSERT_TRUE(serve(request(0x0107, kReadOne), &reply));
  // flags 0x0106, status 0, tag 7, frequency 3, priority 4, result length 3, the unsigned 300
  EXPECT_EQ(hex(reply), "01 06 00 00 07 03 04 00 03 62 01 2C ");
}

TEST_F(PmhTest, SeveralCallsAndAFailingCall) {
  Bytes reply;
  ASSERT_TRUE(serve(request(0x0007, kReadTwo), &reply));
  EXPECT_EQ(hex(reply), "00 06 00 00 07 03 04 00 06 62 01 2C 62 01 2D ");

  // The second call writes a text where a number is wanted: the program
  // still succeeds, the exception travels in the results.
  const Bytes program = {0xF6, 0x01, 0x80, 0x15, 0x01, 0x81, 0x96, 0xFA, 0x33, 'a', 'b', 0x00};
  ASSERT_TRUE(serve(request(0x0007, program), &reply));
  ASSERT_GE(reply.size(), 32u);
  EXPECT_EQ(hex(Bytes(reply.begin(), reply.begin() + 7)), "00 06 00 00 07 03 04 ");
  EXPECT_EQ(hex(Bytes(reply.begin() + 9, reply.begin() + 12)), "62 01 2C ");
  EXPECT_EQ(hex(Bytes(reply.begin() + 12, reply.begin() + 16)), "77 61 03 60 ");  // exception 3
  const std::string text(reinterpret_cast<const char*>(reply.data()) + reply.size() - 17, 15);
  EXPECT_EQ(text, std::string("Wrong Data Type"));
}

TEST_F(PmhTest, TrailingValueFailsTheProgramButEarlierCallsTookEffect) {
  Bytes program = kReadTwo;
  program.push_back(0x60);  // a bare unsigned
  Bytes reply;
  ASSERT_TRUE(serve(request(0x0107, program), &reply));
  // status 1, execution bits cleared, no result length and no results
  EXPECT_EQ(hex(reply), "01 00 01 00 07 03 04 ");
  EXPECT_EQ(g_calls, 2);
}

TEST_F(PmhTest, ResultsThatDoNotFitFailTheProgram) {
  Bytes reply;
  ASSERT_TRUE(serve(request(0x0007, kReadTwo), &reply, 9 + 20 + 4));
  EXPECT_EQ(hex(reply), "00 00 01 00 07 ");
}

TEST_F(PmhTest, HeaderPresenceRules) {
  Bytes reply;
  EXPECT_FALSE(serve(request(0x0101, kReadOne), &reply));  // no execution bits
  EXPECT_FALSE(serve(request(0x0106, kReadOne), &reply));  // not a request
  EXPECT_EQ(g_calls, 0);
  // Bits 4 and 5 are cleared in the reply; a program without results
  // carries no result length.
  ASSERT_TRUE(serve(request(0x0033, kReadOne), &reply));
  EXPECT_EQ(hex(reply), "00 02 00 00 07 03 04 ");
  ASSERT_TRUE(serve(request(0x0023, {}), &reply));
  EXPECT_EQ(hex(reply), "00 02 00 00 07 03 04 ");
}

TEST(Picmsg, DecodeAndEncodeFields) {
  Bytes msg = {0x01, 0x07, 0x00, 0x07, 0x03, 0x04, 0x80, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0xCC};
  picmsgHeader h{};
  EXPECT_EQ(picmsgDecode(&h, static_cast<uint32_t>(msg.size()), msg.data()), 12u);  // a long program length
  EXPECT_EQ(h.program_length, 2u);
  EXPECT_EQ(h.program, msg.data() + 10);
  EXPECT_EQ(h.frequency, 3);
  EXPECT_EQ(h.priority, 4);

  // A reply with results: status and result length present.
  uint8_t buf[32] = {};
  const uint8_t results[] = {0x62, 0x01, 0x2C};
  picmsgHeader r{};
  r.flags = 0x0004;
  r.status = 1;
  r.program_tag = 0x1234;
  r.result_length = 3;
  r.result = const_cast<uint8_t*>(results);
  const uint32_t n = picmsgEncode(&r, sizeof buf, buf);
  EXPECT_EQ(hex(Bytes(buf, buf + n)), "00 04 01 12 34 00 03 62 01 2C ");
  EXPECT_EQ(r.result, buf + 7);
  EXPECT_EQ(picmsgEncode(&r, n - 1, buf), 0u);

  picmsgHeader back{};
  EXPECT_EQ(picmsgDecode(&back, n, buf), n);
  EXPECT_EQ(back.status, 1);
  EXPECT_EQ(back.result_length, 3u);
}

TEST(Picmsg, TruncatedHeadersAndAreasAreRefused) {
  const Bytes full = request(0x0107, kReadTwo);
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    // Each prefix in a buffer of exactly its size.
    auto bytes = std::make_unique<uint8_t[]>(cut + 1);
    std::memcpy(bytes.get(), full.data(), cut);
    picmsgHeader h{};
    EXPECT_EQ(picmsgDecode(&h, static_cast<uint32_t>(cut), bytes.get()), 0u) << cut;
  }
  Bytes big = full;
  big[6] = 0x7F;  // a program length far beyond the message
  picmsgHeader h{};
  EXPECT_EQ(picmsgDecode(&h, static_cast<uint32_t>(big.size()), big.data()), 0u);
}

TEST_F(PmhTest, MalformedProgramsAreRefusedWithoutReadingOutside) {
  // clang-format off
  const Bytes bad[] = {
      {0xF6},                          // a method-call key and nothing more
      {0xF6, 0x01},                    // half a handle
      {0xF6, 0x01, 0x80},              // no method
      {0xF6, 0x01, 0x80, 0x96},        // method with argument, no argument
      {0xF6, 0x01, 0x80, 0x96, 0x64},  // an unsigned whose bytes are missing
      {0xF6, 0x01, 0x80, 0x96, 0xFA, 0xED, 0xFF},  // a text longer than the program
      {0xF6, 0xFF, 0xFF, 0xFF, 0xFF},  // a 32-bit handle cut short
      {0xF7, 0x01, 0x80, 0x60},        // a handle-value statement
      {0x20},                          // a refused key
  };
  // clang-format on
  for (const Bytes& program : bad) {
    Bytes reply;
    ASSERT_TRUE(serve(request(0x0007, program), &reply)) << hex(program);
    EXPECT_EQ(hex(reply), "00 00 01 00 07 ") << hex(program);
  }
  // Random bytes after a valid header, and random whole messages.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    Bytes program(rng() % 40);
    for (uint8_t& b : program) b = static_cast<uint8_t>(rng());
    if (round % 2 == 0 && !program.empty()) program[0] = 0xF6;
    Bytes reply;
    Bytes req = round % 3 == 0 ? program : request(0x0007, program);
    serve(req, &reply);
  }
}

}  // namespace
