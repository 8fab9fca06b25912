/*
 * Exercises a bounded byte buffer that packs and unpacks message fields: fixed-width big-endian
 * ones, self-delimiting X forms, skips and positioning. Writes go through Guarded, which fills its
 * array with a guard value so that stray writes show; reads go through a second cbuf opened on the
 * same bytes. Puts, gets and skips return 1 when done and 0 when refused, and a refused call must
 * leave the position, the bytes and the output variables as they were.
 */
#include "comms/bbuf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// A buffer over the first `size` bytes of a larger array whose tail is a
// guard that no operation may touch.
struct Guarded {
  static constexpr uint8_t kGuard = 0xA5;
  std::array<uint8_t, 32> bytes;
  cbuf cb;
  explicit Guarded(uint32_t size) {
    bytes.fill(kGuard);
    // cb keeps a pointer into this object's own array, so a copied Guarded would still write to
    // the original. The size may be at most 32, the length of bytes.
    EXPECT_EQ(cbufOpen(&cb, size, bytes.data()), 1);
  }
  std::vector<uint8_t> written() const { return {bytes.begin(), bytes.begin() + cb.position}; }
  bool guard_intact() const {
    for (std::size_t i = cb.size; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
};

TEST(Cbuf, FieldsAreBigEndianAndRoundTrip) {
  Guarded g(32);
  const uint8_t block[3] = {9, 8, 7};
  ASSERT_EQ(cbufPutChar(&g.cb, 0xAB), 1);
  ASSERT_EQ(cbufPutShort(&g.cb, 0x1234), 1);
  ASSERT_EQ(cbufPutLong(&g.cb, 0xDEADBEEF), 1);
  ASSERT_EQ(cbufPutN(&g.cb, 3, block), 1);
  // From 0x80 up an XShort takes two bytes with the top bit set, 0x1234 | 0x8000 = 0x9234; the
  // XLong after it becomes 0x92345678 in the same way.
  ASSERT_EQ(cbufPutXShort(&g.cb, 0x1234), 1);
  ASSERT_EQ(cbufPutXLong(&g.cb, 0x12345678), 1);
  EXPECT_EQ(g.written(), (std::vector<uint8_t>{0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 9, 8, 7, 0x92, 0x34, 0x92,
                                               0x34, 0x56, 0x78}));
  EXPECT_EQ(cbufPos(&g.cb), 16u);
  EXPECT_EQ(cbufLeft(&g.cb), 16u);

  cbuf r;
  // Opened over just the 16 bytes written, so that cbufIsEnd holds only if the gets consume as
  // much as the puts produced.
  ASSERT_EQ(cbufOpen(&r, 16, g.bytes.data()), 1);
  uint8_t c = 0;
  uint16_t s = 0, xs = 0;
  uint32_t l = 0, xl = 0;
  uint8_t out[3] = {};
  EXPECT_EQ(cbufGetChar(&r, &c), 1);
  EXPECT_EQ(cbufGetShort(&r, &s), 1);
  EXPECT_EQ(cbufGetLong(&r, &l), 1);
  EXPECT_EQ(cbufGetN(&r, 3, out), 1);
  EXPECT_EQ(cbufGetXShort(&r, &xs), 1);
  EXPECT_EQ(cbufGetXLong(&r, &xl), 1);
  EXPECT_EQ(c, 0xAB);
  EXPECT_EQ(s, 0x1234);
  EXPECT_EQ(l, 0xDEADBEEFu);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(xs, 0x1234);
  EXPECT_EQ(xl, 0x12345678u);
  EXPECT_EQ(cbufIsEnd(&r), 1);
}

// Pins the values where the length changes: XShort goes from one byte to two at 0x80, XLong from
// two to four at 0x8000.
TEST(Cbuf, SelfDelimitingFormsAtTheirBoundaries) {
  struct Case {
    bool xlong;
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {false, 0x00, {0x00}},
      {false, 0x7F, {0x7F}},
      {false, 0x80, {0x80, 0x80}},
      {false, 0x7FFF, {0xFF, 0xFF}},
      {true, 0x0000, {0x00, 0x00}},
      {true, 0x7FFF, {0x7F, 0xFF}},
      {true, 0x8000, {0x80, 0x00, 0x80, 0x00}},
      {true, 0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    Guarded g(static_cast<uint32_t>(k.bytes.size()));  // exactly the room needed
    ASSERT_EQ(k.xlong ? cbufPutXLong(&g.cb, k.value) : cbufPutXShort(&g.cb, static_cast<uint16_t>(k.value)), 1);
    EXPECT_EQ(g.written(), k.bytes);
    EXPECT_EQ(cbufIsEnd(&g.cb), 1);
    EXPECT_TRUE(g.guard_intact());

    cbuf r;
    cbufOpen(&r, static_cast<uint32_t>(k.bytes.size()), g.bytes.data());
    // Starts at a value no case uses, so a get that reports success without storing anything is
    // noticed.
    uint32_t read = 0xFFFFFFFF;
    if (k.xlong) {
      ASSERT_EQ(cbufGetXLong(&r, &read), 1);
    } else {
      uint16_t v = 0xFFFF;
      ASSERT_EQ(cbufGetXShort(&r, &v), 1);
      read = v;
    }
    EXPECT_EQ(read, k.value);
    EXPECT_EQ(cbufIsEnd(&r), 1);
  }
}

// The top bit marks the long form, which leaves 15 bits for an XShort and 31 for an XLong; these
// are the first values beyond that.
TEST(Cbuf, ValuesWithoutAnXFormAreRefused) {
  Guarded g(8);
  EXPECT_EQ(cbufPutXShort(&g.cb, 0x8000), 0);
  EXPECT_EQ(cbufPutXLong(&g.cb, 0x80000000u), 0);
  EXPECT_EQ(cbufPos(&g.cb), 0u);
  EXPECT_EQ(g.bytes[0], Guarded::kGuard);
}

TEST(Cbuf, WritesThatDoNotFitChangeNothing) {
  // One byte short of every field.
  struct Case {
    uint32_t room;
    int (*put)(cbuf*);
  };
  const Case cases[] = {
      {0, [](cbuf* cb) { return cbufPutChar(cb, 1); }},
      {1, [](cbuf* cb) { return cbufPutShort(cb, 0x0102); }},
      {3, [](cbuf* cb) { return cbufPutLong(cb, 0x01020304); }},
      {1, [](cbuf* cb) { return cbufPutXShort(cb, 0x80); }},
      {3, [](cbuf* cb) { return cbufPutXLong(cb, 0x8000); }},
      {1, [](cbuf* cb) { return cbufPutXLong(cb, 0x10); }},
      {4,
       [](cbuf* cb) {
         const uint8_t five[5] = {1, 2, 3, 4, 5};
         return cbufPutN(cb, 5, five);
       }},
      {4, [](cbuf* cb) { return cbufSkipN(cb, 5); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.room);
    // Three bytes are skipped first, so the refusal is checked from a position other than 0.
    // cbufPutXLong of 0x10, for example, then has one byte left where its short form needs two.
    Guarded g(3 + k.room);
    ASSERT_EQ(cbufSkipN(&g.cb, 3), 1);
    EXPECT_EQ(k.put(&g.cb), 0);
    EXPECT_EQ(cbufPos(&g.cb), 3u);
    EXPECT_EQ(cbufLeft(&g.cb), k.room);
    // The skip stores nothing either, so the whole array must still hold the guard value, with no
    // leading part of a field written.
    for (uint8_t b : g.bytes) EXPECT_EQ(b, Guarded::kGuard);
  }
}

TEST(Cbuf, ReadsPastTheEndFailWithoutMoving) {
  // A two-byte XShort and a four-byte XLong whose second part is cut off.
  std::array<uint8_t, 5> bytes = {0x81, 0x02, 0x80, 0x01, 0x00};
  cbuf cb;
  uint16_t s = 0x5555;
  uint32_t l = 0x55555555;
  uint8_t out[4] = {0x55, 0x55, 0x55, 0x55};

  cbufOpen(&cb, 1, bytes.data());
  EXPECT_EQ(cbufGetXShort(&cb, &s), 0);
  EXPECT_EQ(cbufGetShort(&cb, &s), 0);
  EXPECT_EQ(s, 0x5555);
  EXPECT_EQ(cbufPos(&cb), 0u);
  cbufOpen(&cb, 2, bytes.data());
  EXPECT_EQ(cbufGetXShort(&cb, &s), 1);
  EXPECT_EQ(s, 0x0102);

  // 0x80 announces four bytes and only three are there, so the get must refuse without storing a
  // partial value.
  cbufOpen(&cb, 3, bytes.data() + 2);
  EXPECT_EQ(cbufGetXLong(&cb, &l), 0);
  EXPECT_EQ(cbufGetLong(&cb, &l), 0);
  EXPECT_EQ(cbufGetN(&cb, 4, out), 0);
  EXPECT_EQ(l, 0x55555555u);
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(cbufPos(&cb), 0u);
  uint8_t c = 0;
  EXPECT_EQ(cbufSkipN(&cb, 3), 1);
  EXPECT_EQ(cbufGetChar(&cb, &c), 0);
  EXPECT_EQ(cbufPos(&cb), 3u);
}

TEST(Cbuf, PositionsAndClose) {
  std::array<uint8_t, 4> bytes{};
  cbuf cb;
  cbufOpen(&cb, 4, bytes.data());
  EXPECT_EQ(cbufSetPos(&cb, 3), 1);
  EXPECT_EQ(cbufP(&cb), bytes.data() + 3);
  EXPECT_EQ(cbufSetPos(&cb, 4), 0);  // the size itself is refused
  EXPECT_EQ(cbufPos(&cb), 3u);
  EXPECT_EQ(cbufSetPos(&cb, 0), 1);
  EXPECT_EQ(cbufSkipN(&cb, 4), 1);  // but skipping may reach it
  EXPECT_EQ(cbufIsEnd(&cb), 1);
  EXPECT_EQ(cbufLeft(&cb), 0u);
  EXPECT_EQ(cbufSize(&cb), 4u);

  cbufClose(&cb);
  uint8_t c = 0;
  EXPECT_EQ(cbufSize(&cb), 0u);
  EXPECT_EQ(cbufLeft(&cb), 0u);
  EXPECT_EQ(cbufGetChar(&cb, &c), 0);
  EXPECT_EQ(cbufPutChar(&cb, 1), 0);
  // A closed buffer refuses even a skip of nothing.
  EXPECT_EQ(cbufSkipN(&cb, 0), 0);
  EXPECT_EQ(cbufSetPos(&cb, 0), 0);

  EXPECT_EQ(cbufOpen(&cb, 4, nullptr), 0);  // no array: stays closed
  EXPECT_EQ(cbufPutChar(&cb, 1), 0);
}

}  // namespace
