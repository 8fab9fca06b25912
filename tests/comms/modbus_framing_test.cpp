// Modbus PDU encoding and decoding, address texts, the RTU and MBAP receive
// paths and the transport's unit filter, over an in-memory channel.
#include <gtest/gtest.h>

#include <vector>

#include "comms/moddl.h"
#include "comms/modpl.h"
#include "support/bytes.h"
#include "support/memory_port.h"

namespace {

using fixture::Bytes;
using fixture::hex;
using fixture::mbap;
using fixture::MemoryPort;
using fixture::rtu;

// Returns the encoded PDU, which is empty when modplBuildRequest returns 0; the rejection checks
// rely on that. The record comes in by value, so whatever the builder stores in it, such as
// expected_length, is lost to the caller.
Bytes build_request(modplPdu pdu, std::vector<uint16_t> items = {}) {
  std::vector<uint16_t> storage = items;
  // An empty vector may give a null data(), so the storage is padded to one element. The capacity
  // below still comes from the unpadded items and stays 0 for a read.
  storage.resize(std::max<std::size_t>(storage.size(), 1));
  pdu.items = storage.data();
  pdu.capacity = static_cast<uint16_t>(items.size());
  uint8_t out[256];
  const uint16_t n = modplBuildRequest(&pdu, out, sizeof out);
  return Bytes(out, out + n);
}

// Counterpart of build_request for replies. Without items the record carries capacity 0, which is
// enough for exceptions and for the write and diagnostics echoes, as their bytes come from the
// other fields.
Bytes build_response(modplPdu pdu, std::vector<uint16_t> items = {}) {
  pdu.items = items.data();
  pdu.capacity = static_cast<uint16_t>(items.size());
  uint8_t out[256];
  const uint16_t n = modplBuildResponse(&pdu, out, sizeof out);
  return Bytes(out, out + n);
}

// Leaves items and capacity to the caller, since they must point at storage that outlives the
// builder call. Requests are chosen by flags and table and keep function at 0; replies pass flags
// 0 and name the function code.
modplPdu record(uint8_t flags, uint16_t table, uint16_t start, uint16_t count, uint8_t function = 0) {
  modplPdu p;
  p.flags = flags;
  p.table = table;
  p.start = start;
  p.count = count;
  p.function = function;
  return p;
}

// The expected length counts the reply PDU alone, without unit or CRC. A read reply is function,
// byte count and data: 2 registers give 2 + 4 = 6, and 10 coils give 2 + 2 = 4. A write echo is 5.
// In the coil write, items 1,0,1,1 fill the low bits of the first byte, 1 + 4 + 8 = 0x0D, and the
// tenth item lands in bit 1 of the second byte, 0x02.
TEST(ModbusPdu, RequestsOfEveryFunctionAndTheirExpectedReplyLengths) {
  struct Case {
    const char* what;
    modplPdu pdu;
    std::vector<uint16_t> items;
    Bytes bytes;
    uint16_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {"read holding", record(MODPL_OP_READ, 4, 0x0102, 2), {}, {3, 0x01, 0x02, 0, 2}, 6},
      {"read input", record(MODPL_OP_READ, 3, 0, 125), {}, {4, 0, 0, 0, 125}, 252},
      {"read coils", record(MODPL_OP_READ, 0, 7, 10), {}, {1, 0, 7, 0, 10}, 4},
      {"read inputs", record(MODPL_OP_READ, 1, 0, 8), {}, {2, 0, 0, 0, 8}, 3},
      {"write coil on", record(MODPL_OP_WRITE | MODPL_SINGLE, 0, 3, 1), {7}, {5, 0, 3, 0xFF, 0x00}, 5},
      {"write coil off", record(MODPL_OP_WRITE | MODPL_SINGLE, 0, 3, 1), {0}, {5, 0, 3, 0x00, 0x00}, 5},
      {"write register", record(MODPL_OP_WRITE | MODPL_SINGLE, 4, 9, 1), {0xABCD}, {6, 0, 9, 0xAB, 0xCD}, 5},
      {"write registers", record(MODPL_OP_WRITE, 4, 1, 2), {0x1122, 0x3344}, {16, 0, 1, 0, 2, 4, 0x11, 0x22, 0x33, 0x44}, 5},
      {"write coils", record(MODPL_OP_WRITE, 0, 0, 10), {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, {15, 0, 0, 0, 10, 2, 0x0D, 0x02}, 5},
      {"diagnostics", [] { auto p = record(MODPL_OP_DIAGNOSTICS, 0, 0x1234, 0); return p; }(), {}, {8, 0, 0, 0x12, 0x34}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The table is const and the builder writes expected_length into the record, so each case
    // works on a copy that is still readable after the call. That is why build_request is not used
    // here.
    modplPdu p = c.pdu;
    std::vector<uint16_t> items = c.items;
    items.resize(std::max<std::size_t>(items.size(), 1));
    p.items = items.data();
    p.capacity = static_cast<uint16_t>(c.items.size());
    uint8_t out[256];
    const uint16_t n = modplBuildRequest(&p, out, sizeof out);
    EXPECT_EQ(hex(Bytes(out, out + n)), hex(c.bytes)) << c.what;
    EXPECT_EQ(p.expected_length, c.expected) << c.what;
  }
  EXPECT_TRUE(build_request(record(MODPL_OP_READ, 2, 0, 1)).empty()) << "table 2 has no function";
  EXPECT_TRUE(build_request(record(MODPL_OP_WRITE, 3, 0, 1), {1}).empty()) << "input registers are not written";
}

// The function code picks the layout and which fields feed it: reads take items, a single write
// takes start and items[0], a multiple write takes start and count, and diagnostics puts its data
// word in start.
TEST(ModbusPdu, ResponsesPackBitsLeastSignificantFirst) {
  EXPECT_EQ(hex(build_response(record(0, 4, 0, 2, 3), {0x0102, 0xFFFF})), hex({3, 4, 0x01, 0x02, 0xFF, 0xFF}));
  EXPECT_EQ(hex(build_response(record(0, 0, 0, 10, 1), {1, 0, 1, 1, 0, 0, 0, 0, 0, 1})), hex({1, 2, 0x0D, 0x02}));
  EXPECT_EQ(hex(build_response(record(0, 2, 0, 0, 0x83))), hex({0x83, 2})) << "exception code in the table field";
  EXPECT_EQ(hex(build_response(record(0, 4, 0x0009, 1, 6), {0xABCD})), hex({6, 0, 9, 0xAB, 0xCD}));
  EXPECT_EQ(hex(build_response(record(0, 4, 0x0010, 3, 16))), hex({16, 0, 0x10, 0, 3}));
  EXPECT_EQ(hex(build_response(record(0, 0, 0xBEEF, 0, 8))), hex({8, 0, 0, 0xBE, 0xEF}));
}

// Results: 1 for a decoded request, 0 for a byte count that contradicts the count (3 registers
// need 6 bytes, the PDU says 4), -1 for an unknown function, -2 for a PDU that ends too soon. A
// single coil keeps its raw word 0xFF00, while a coil list is unpacked to one item per bit, 0x05
// becoming 1, 0, 1.
TEST(ModbusPdu, DecodingRequests) {
  struct Case {
    const char* what;
    Bytes pdu;
    int result;
    uint16_t start;
    uint16_t count;
    std::vector<uint16_t> items;
  };
  const Case cases[] = {
      {"read", {3, 0, 5, 0, 2}, 1, 5, 2, {}},
      {"single register", {6, 0, 1, 0x12, 0x34}, 1, 1, 1, {0x1234}},
      {"single coil", {5, 0, 1, 0xFF, 0x00}, 1, 1, 1, {0xFF00}},
      {"registers", {16, 0, 2, 0, 2, 4, 0, 1, 0, 2}, 1, 2, 2, {1, 2}},
      {"coils", {15, 0, 0, 0, 3, 1, 0x05}, 1, 0, 3, {1, 0, 1}},
      {"byte count short of the count", {16, 0, 2, 0, 3, 4, 0, 1, 0, 2}, 0, 2, 3, {}},
      {"unknown function", {0x2B, 0x0E, 1, 0}, -1, 0, 0, {}},
      {"ends early", {3, 0, 1}, -2, 0, 0, {}},
      {"data missing", {16, 0, 2, 0, 2, 4, 0, 1}, -2, 2, 2, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> items(MODPL_MAX_ITEMS);
    modplPdu p;
    p.items = items.data();
    p.capacity = MODPL_MAX_ITEMS;
    EXPECT_EQ(modplDecodeRequest(c.pdu.data(), static_cast<uint16_t>(c.pdu.size()), &p), c.result) << c.what;
    // Fields and items are compared only after a full decode; for the other results the return
    // value is the whole check.
    if (c.result != 1) continue;
    EXPECT_EQ(p.start, c.start) << c.what;
    EXPECT_EQ(p.count, c.count) << c.what;
    for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(items[i], c.items[i]) << c.what << " item " << i;
  }
}

// The vector has four elements but the capacity says three, so items[3] is a guard that must keep
// 0x5555 when a four-word reply is refused.
TEST(ModbusPdu, AReplyIsNeverStoredPastTheItemBuffer) {
  std::vector<uint16_t> items(4, 0x5555);
  modplPdu p;
  p.items = items.data();
  p.capacity = 3;
  const Bytes four_words = {3, 8, 0, 1, 0, 2, 0, 3, 0, 4};
  EXPECT_EQ(modplDecodeResponse(four_words.data(), static_cast<uint16_t>(four_words.size()), &p), -2);
  EXPECT_EQ(items[3], 0x5555);
  const Bytes three_words = {3, 6, 0, 1, 0, 2, 0, 3};
  ASSERT_EQ(modplDecodeResponse(three_words.data(), static_cast<uint16_t>(three_words.size()), &p), 1);
  EXPECT_EQ(p.count, 3);
  // Function, byte count and three words: 1 + 1 + 6 = 8.
  EXPECT_EQ(p.received_length, 8);
  const Bytes exception = {0x83, 2};
  // An exception reply also decodes with result 1, so a caller has to look at the function code to
  // tell it from data.
  ASSERT_EQ(modplDecodeResponse(exception.data(), 2, &p), 1);
  EXPECT_EQ(p.table, 2);
}

// The first digit is the table and the rest a one-based number, so 40001 is offset 0 and 465536 is
// offset 65535, the last one. Number 0, numbers past 65536, table 2, a lone digit and non-digits
// are refused. 3000123 gives 11, the same offset as 300012, so its seventh character does not
// count.
TEST(ModbusPdu, AddressTexts) {
  struct Case {
    const char* text;
    int ok;
    uint16_t table;
    uint16_t offset;
  };
  // clang-format off
  const Case cases[] = {
      {"40001", 1, 4, 0},   {"465536", 1, 4, 65535}, {"20001", 0, 0, 0}, {"00001", 1, 0, 0},
      {"10010", 1, 1, 9},   {"30002", 1, 3, 1},      {"400000", 0, 0, 0}, {"465537", 0, 0, 0},
      {"4", 0, 0, 0},       {"4x001", 0, 0, 0},      {"3000123", 1, 3, 11}, {"", 0, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Starting from 9 shows that a refused text really sets both outputs to 0 and does not just
    // leave them alone.
    uint16_t table = 9, offset = 9;
    EXPECT_EQ(modplConvertStringToAddress(c.text, &table, &offset), c.ok) << c.text;
    EXPECT_EQ(table, c.table) << c.text;
    EXPECT_EQ(offset, c.offset) << c.text;
  }
}

// ---- the RTU receive path of a slave ---------------------------------------------

class RtuSlave : public ::testing::Test {
 protected:
  // Binds the port in RTU mode; the MBAP tests pass true instead. The accumulation test also calls
  // this directly, to start each case over.
  void SetUp() override { port_.bind(&link_, false); }
  // Rebuilds the frame on each call so that no length or more flag survives from the previous one.
  // The PDU buffer is shared, so a delivered PDU lasts only until the next call.
  int receive() {
    frame_ = moddlFrame{0, 0, pdu_, sizeof pdu_, 0};
    return moddlReceiveRtuSlave(&link_, &frame_);
  }
  // Meaningful only after receive() returned MODDL_OK, because the length comes from that frame.
  Bytes pdu() const { return Bytes(pdu_, pdu_ + frame_.length); }
  MemoryPort port_;
  moddlLink link_;
  moddlFrame frame_;
  uint8_t pdu_[256];
};

// Each request is 8 bytes on the wire: unit, five PDU bytes and two CRC bytes. The chunks vary how
// those bytes are spread over the reads, and the frames delivered must not depend on it.
TEST_F(RtuSlave, AccumulatesFramesAcrossReads) {
  const Bytes a = rtu({100, 3, 0, 0, 0, 2});
  const Bytes b = rtu({100, 6, 0, 1, 0, 9});
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    std::vector<Bytes> frames;  // the PDUs delivered, in order
  };
  Bytes two = a;
  two.insert(two.end(), b.begin(), b.end());
  Bytes extra = a;
  extra.push_back(0x55);
  const Case cases[] = {
      {"one frame", {a}, {{3, 0, 0, 0, 2}}},
      {"two requests in one read", {two}, {{3, 0, 0, 0, 2}, {6, 0, 1, 0, 9}}},
      {"a byte after the frame is dropped", {extra}, {{3, 0, 0, 0, 2}}},
      {"4 + 4 split", {Bytes(a.begin(), a.begin() + 4), Bytes(a.begin() + 4, a.end())}, {{3, 0, 0, 0, 2}}},
      {"1 + 7 split", {Bytes(a.begin(), a.begin() + 1), Bytes(a.begin() + 1, a.end())}, {{3, 0, 0, 0, 2}}},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const Bytes& chunk : c.chunks) port_.push(chunk);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      ASSERT_EQ(receive(), MODDL_OK) << c.what << " frame " << i;
      EXPECT_EQ(frame_.unit, 100) << c.what;
      EXPECT_EQ(hex(pdu()), hex(c.frames[i])) << c.what << " frame " << i;
      // Set only while another request is already held, as after the first of two. The stray 0x55
      // leaves it at 0.
      EXPECT_EQ(frame_.more, i + 1 < c.frames.size() ? 1 : 0) << c.what << " frame " << i;
    }
    EXPECT_TRUE(port_.chunks.empty()) << c.what;
    EXPECT_EQ(receive(), MODDL_TIMEOUT) << c.what << ": nothing more";
  }
}

TEST_F(RtuSlave, BadFramesAreDiscardedAndTheNextIsServed) {
  Bytes bad = rtu({100, 3, 0, 0, 0, 2});
  // Index 7 is the last byte of the 8-byte frame, the high half of the CRC, so the request itself
  // stays intact and only the check fails.
  bad[7] ^= 0xFF;
  port_.push(bad);
  EXPECT_EQ(receive(), MODDL_TIMEOUT) << "bad CRC";
  port_.push(Bytes(260, 0x11));
  EXPECT_EQ(receive(), MODDL_TIMEOUT) << "above 256 bytes";
  // The buffer must be empty here, or the good request below would be appended to leftovers and
  // fail its CRC.
  EXPECT_EQ(link_.rx_fill, 0);
  port_.push(rtu({100, 3, 0, 0, 0, 1}));
  ASSERT_EQ(receive(), MODDL_OK);
  EXPECT_EQ(hex(pdu()), hex({3, 0, 0, 0, 1}));
}

// A clock that moves only when a test assigns it, which makes the recorded start times exact.
uint32_t fake_ms = 0;
uint32_t fake_tick() { return fake_ms; }

TEST_F(RtuSlave, EachLinkKeepsItsOwnFrameTime) {
  // The tick source is set without naming a link, so it serves both links here and has to be
  // removed at the end of the test.
  moddlSetTickSource(fake_tick);
  fake_ms = 1000;
  // Link A holds half a request; link B starts its frame much later.
  port_.push({100, 3, 0});
  EXPECT_EQ(receive(), MODDL_TIMEOUT);  // the channel timed out: nothing is kept
  MemoryPort other;
  moddlLink b;
  other.bind(&b, false);
  fake_ms = 1000 + 2000;
  moddlFrame f{0, 0, pdu_, sizeof pdu_, 0};
  other.push(rtu({100, 3, 0, 0, 0, 1}));
  EXPECT_EQ(moddlReceiveRtuSlave(&b, &f), MODDL_OK);
  EXPECT_EQ(b.rx_start_ms, 3000u);
  EXPECT_EQ(link_.rx_start_ms, 1000u) << "another link's start stays its own";
  // A frame whose time has run out is dropped.
  port_.bind(&link_, false);
  // With the clock at 10000 the held frame is 10000 ms old, well beyond the 2332 ms that a freshly
  // bound link allows.
  link_.rx_start_ms = 0;
  port_.push({100, 3, 0, 0});
  fake_ms = 10000;
  link_.rx_pending = true;  // as if left over: the frame time is not restarted
  link_.rx_fill = 4;
  EXPECT_EQ(receive(), MODDL_TIMEOUT);
  EXPECT_EQ(link_.rx_fill, 0);
  // Otherwise later tests would run on a clock frozen at 10000.
  moddlSetTickSource(nullptr);
}

TEST(ModbusLink, FrameTimeoutScalesWithTheBaud) {
  MemoryPort port;
  moddlLink link;
  port.bind(&link, false);
  EXPECT_EQ(moddlFrameTimeout(&link), 2332) << "9600 baud when the channel cannot tell";
  // With no character allowance the baud drops out and the base time is the whole timeout.
  link.control.timeout_chars = 0;
  link.control.base_timeout_ms = 700;
  EXPECT_EQ(moddlFrameTimeout(&link), 700);
}

TEST(ModbusLink, RtuTransmitAppendsTheCrcLowByteFirst) {
  MemoryPort port;
  moddlLink link;
  port.bind(&link, false);
  uint8_t pdu[] = {3, 2, 0x12, 0x34};
  moddlFrame f{100, 4, pdu, 4, 0};
  ASSERT_EQ(moddlTransmit(&link, &f), MODDL_OK);
  EXPECT_EQ(hex(port.written), hex(rtu({100, 3, 2, 0x12, 0x34})));
  // 254 PDU bytes plus unit and CRC make 257, one more than an RTU frame may hold; 253 is the
  // longest PDU that fits.
  uint8_t big[254] = {};
  moddlFrame too_long{100, 254, big, 254, 0};
  EXPECT_EQ(moddlTransmit(&link, &too_long), MODDL_FAILED);
}

// ---- MBAP ---------------------------------------------------------------------------

TEST(ModbusMbap, HeadersThatAreNotSoundCloseTheConnection) {
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
    uint16_t pdu_length;
    uint16_t transaction;
  };
  const Case cases[] = {
      {"sound", mbap(0x0102, 17, {3, 0, 0, 0, 1}), MODDL_OK, 5, 0x0102},
      {"length 0", {0, 1, 0, 0, 0, 0}, MODDL_BROKEN, 0, 0},
      {"length 1", {0, 1, 0, 0, 0, 1, 17}, MODDL_BROKEN, 0, 0},
      {"length 257", {0, 1, 0, 0, 0x01, 0x01, 17}, MODDL_BROKEN, 0, 0},
      {"protocol 1", {0, 1, 0, 1, 0, 6, 17, 3, 0, 0, 0, 1}, MODDL_BROKEN, 0, 0},
      {"short header", {0, 1, 0}, MODDL_BROKEN, 0, 0},
      {"nothing", {}, MODDL_TIMEOUT, 0, 0},
      {"short body: what came, then the connection goes", {0, 1, 0, 0, 0, 6, 17, 3, 0}, MODDL_OK, 2, 0x0001},
  };
  for (const Case& c : cases) {
    MemoryPort port;
    moddlLink link;
    port.bind(&link, true);
    port.push(c.bytes);
    uint8_t pdu[256];
    moddlFrame f{0, 0, pdu, sizeof pdu, 0};
    EXPECT_EQ(moddlReceiveMbap(&link, &f), c.result) << c.what;
    if (c.result == MODDL_OK) {
      EXPECT_EQ(f.length, c.pdu_length) << c.what;
      EXPECT_EQ(f.unit, 17) << c.what;
      EXPECT_EQ(link.transaction_id, c.transaction) << c.what;
      // The PDU length of 2 singles out the short-body row. A new sound case with a two-byte PDU
      // would be taken for it and fail here.
      EXPECT_EQ(link.drop_before_next, c.pdu_length == 2) << c.what;
    }
  }
}

TEST(ModbusMbap, BytesBeyondAFrameBelongToTheNextOfTheSameConnection) {
  const Bytes a = mbap(1, 17, {3, 0, 0, 0, 1});
  const Bytes b = mbap(2, 17, {6, 0, 1, 0, 9});
  Bytes two = a;
  two.insert(two.end(), b.begin(), b.end());
  MemoryPort port;
  moddlLink link;
  port.bind(&link, true);
  uint8_t pdu[256];
  moddlFrame f{0, 0, pdu, sizeof pdu, 0};
  // Folds both outcomes into one string, the PDU in hex or the result code in decimal, so a single
  // comparison covers each step. It captures by reference, leaving f and the link open to
  // inspection afterwards.
  const auto next = [&] {
    f = moddlFrame{0, 0, pdu, sizeof pdu, 0};
    const int result = moddlReceiveMbap(&link, &f);
    return result == MODDL_OK ? hex(Bytes(pdu, pdu + f.length)) : std::to_string(result);
  };
  // Two requests in one read, then one split inside its header.
  port.push(two);
  // The cut falls after the transaction id and one protocol byte, so not even the length field is
  // known when the first part arrives.
  port.push(Bytes(b.begin(), b.begin() + 3));
  port.push(Bytes(b.begin() + 3, b.end()));
  EXPECT_EQ(next(), hex({3, 0, 0, 0, 1}));
  EXPECT_EQ(f.more, 1);
  EXPECT_EQ(next(), hex({6, 0, 1, 0, 9}));
  EXPECT_EQ(link.transaction_id, 2);
  EXPECT_EQ(next(), hex({6, 0, 1, 0, 9}));
  EXPECT_EQ(f.more, 0);
  EXPECT_EQ(next(), std::to_string(MODDL_TIMEOUT));
  // Half a request held when the channel takes a new connection: the new
  // client's request is served, not the old one's rest.
  Bytes and_half = a;
  // Twelve bytes of the first request, then eight of the second: its 7-byte header and the
  // function code.
  and_half.insert(and_half.end(), b.begin(), b.begin() + 8);
  port.push(and_half);
  EXPECT_EQ(next(), hex({3, 0, 0, 0, 1}));
  // On this path the flag already reports a partly received request, not just a complete one.
  EXPECT_EQ(f.more, 1);
  // The changed connection number is what tells the link to discard the eight held bytes. Without
  // it the new request would be read as the rest of the old one.
  link.port.connection += 1;
  port.push(mbap(7, 17, {3, 0, 5, 0, 2}));
  EXPECT_EQ(next(), hex({3, 0, 5, 0, 2}));
  EXPECT_EQ(link.transaction_id, 7);
}

// The reply frame has no field for a transaction id; the link keeps the one from the last request.
// The receive therefore has to come before the transmit.
TEST(ModbusMbap, ASlaveAnswersWithTheRequestsTransactionId) {
  MemoryPort port;
  moddlLink link;
  port.bind(&link, true);
  port.push(mbap(0xBEEF, 5, {3, 0, 0, 0, 1}));
  uint8_t pdu[256];
  moddlFrame f{0, 0, pdu, sizeof pdu, 0};
  ASSERT_EQ(moddlReceiveMbap(&link, &f), MODDL_OK);
  uint8_t reply[] = {3, 2, 0xAA, 0xBB};
  moddlFrame r{5, 4, reply, 4, 0};
  ASSERT_EQ(moddlTransmit(&link, &r), MODDL_OK);
  EXPECT_EQ(hex(port.written), hex(mbap(0xBEEF, 5, {3, 2, 0xAA, 0xBB})));
}

// ---- the PDU layer as a slave --------------------------------------------------------

class PduSlave : public ::testing::Test {
 protected:
  // Builds a fresh context and port, so written holds only what follows. The link lives inside the
  // context, which means the port must be bound again after each replacement, and get() may not be
  // called before this.
  void start(bool tcp) {
    ctx_ = std::make_unique<modplContext>();
    modplInstall(ctx_.get(), MODPL_SLAVE);
    // The disabled-table case in AnswersOfItsOwn depends on coils being switched off.
    ctx_->limits[MODPL_COILS].enabled = 0;
    modtlSetUnitID(&ctx_->tl, 100);
    port_ = MemoryPort{};
    port_.bind(&ctx_->tl.link, tcp);
  }
  // Returns 1 when a request is left for the caller to serve, and 0 when the layer ignored it or
  // already answered it. Items from earlier calls are not cleared.
  int get() {
    pdu_ = modplPdu{};
    pdu_.items = items_.data();
    pdu_.capacity = static_cast<uint16_t>(items_.size());
    return modplGet(ctx_.get(), &pdu_);
  }
  std::unique_ptr<modplContext> ctx_;
  MemoryPort port_;
  modplPdu pdu_;
  std::array<uint16_t, MODPL_MAX_ITEMS> items_{};
};

// The slave is unit 100, so unit 17 is foreign to it in both modes and only the transport decides
// whether it is served.
TEST_F(PduSlave, UnitIdsOnTcpAndRtu) {
  start(true);
  port_.push(mbap(1, 17, {3, 0, 0, 0, 1}));
  EXPECT_EQ(get(), 1) << "TCP serves every unit";
  start(false);
  port_.push(rtu({17, 3, 0, 0, 0, 1}));
  EXPECT_EQ(get(), 0) << "RTU ignores another unit";
  EXPECT_TRUE(port_.written.empty());
  port_.push(rtu({0, 6, 0, 0, 0, 1}));
  ASSERT_EQ(get(), 1) << "a broadcast is served";
  modplPdu reply;
  reply.function = 6;
  reply.items = items_.data();
  reply.capacity = 1;
  // The caller passes its own unit 100, not 0, so the layer itself has to remember that the
  // request was a broadcast.
  EXPECT_EQ(modplPut(ctx_.get(), 100, &reply), 0) << "but not answered";
  EXPECT_TRUE(port_.written.empty());
}

// Requests the layer settles without the caller. A refusal sets the top bit of the function code
// and adds exception code 1, so 0x2B comes back as 0xAB. 126 registers is one above the limit of
// 125, and of the two diagnostics requests only sub-function 0 is echoed.
TEST_F(PduSlave, AnswersOfItsOwn) {
  struct Case {
    const char* what;
    Bytes pdu;
    Bytes answer;
  };
  const Case cases[] = {
      {"126 registers", {3, 0, 0, 0, 126}, {0x83, 1}},
      {"diagnostics echo", {8, 0, 0, 0xA5, 0x37}, {8, 0, 0, 0xA5, 0x37}},
      {"diagnostics restart", {8, 0, 1, 0, 0}, {0x88, 1}},
      {"unknown function", {0x2B, 0x0E, 1, 0}, {0xAB, 1}},
      {"disabled table", {1, 0, 0, 0, 1}, {0x81, 1}},
  };
  for (const Case& c : cases) {
    // A new start per case keeps the previous answer out of written, which is compared as a whole.
    start(false);
    Bytes frame = {100};
    frame.insert(frame.end(), c.pdu.begin(), c.pdu.end());
    port_.push(rtu(frame));
    // The 0 means nothing is left to serve, not that nothing was sent; the answer is already in
    // the port.
    EXPECT_EQ(get(), 0) << c.what;
    Bytes expected = {100};
    expected.insert(expected.end(), c.answer.begin(), c.answer.end());
    EXPECT_EQ(hex(port_.written), hex(rtu(expected))) << c.what;
  }
}

}  // namespace
