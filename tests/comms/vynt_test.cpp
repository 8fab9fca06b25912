/*
 * Checks a tagged node type and the helpers that surround it: class and kind predicates over type
 * codes, a nibble-level output stream, a fixed-buffer arena, makers that turn raw big-endian bytes
 * into numbers and arrays, tolerant number readers, and an intrusive linked list. The tests keep
 * their data in local variables and build nodes through one zeroing helper. Many cases are
 * table-driven, with the row's inputs streamed into the failure message to identify it. Inside a
 * stream, arena or list test the steps build on each other, so inserting or reordering a call
 * changes the values expected further down.
 */
#include "comms/vynt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Clears the whole node, not just the type, so the payload and the next link start as zero. The
// list tests depend on this, because a node made here with a list type must already be an empty
// list. The cast to void* keeps compilers from warning about memset on a class type.
VYNType node_of(uint16_t type) {
  VYNType n;
  std::memset(static_cast<void*>(&n), 0, sizeof n);
  n.type = type;
  return n;
}

// ---- type classes ------------------------------------------------------------

TEST(VyntClasses, ClassTableMembership) {
  // Membership is not a plain numeric range, so rows sit on both sides of the gaps: class 21 takes
  // 7, 9 and 21 but not 10, and class 71 takes 85, 88 and 89 but not 86. Class 72 shares 85 with
  // 71 yet refuses 88.
  const struct {
    uint16_t cls, type;
    int member;
    // clang-format off
  } rows[] = {
      {0, 1, 1},    {0, 4, 0},    {10, 10, 1},  {10, 13, 1},  {10, 14, 0},  {14, 14, 1},  {14, 17, 1},
      {14, 18, 0},  {20, 21, 1},  {20, 25, 1},  {20, 20, 1},  {20, 26, 0},  {21, 7, 1},   {21, 9, 1},
      {21, 21, 1},  {21, 10, 0},  {24, 4, 1},   {24, 17, 1},  {24, 18, 0},  {24, 21, 1},  {24, 22, 0},
      {24, 24, 1},  {24, 25, 1},  {25, 5, 1},   {25, 24, 1},  {27, 28, 1},  {27, 48, 1},  {27, 49, 0},
      {32, 32, 1},  {32, 35, 1},  {32, 36, 0},  {41, 44, 1},  {41, 45, 0},  {45, 45, 1},  {45, 48, 1},
      {45, 44, 0},  {54, 55, 1},  {54, 67, 1},  {54, 52, 0},  {71, 73, 1},  {71, 85, 1},  {71, 86, 0},
      {71, 88, 1},  {71, 89, 1},  {72, 85, 1},  {72, 88, 0},  {87, 88, 1},  {87, 85, 0},  {69, 69, 1},
      {69, 70, 0},  {58, 58, 1},  {58, 57, 0},
  };
  // clang-format on
  for (const auto& r : rows) EXPECT_EQ(classification_check(r.cls, r.type), r.member) << r.cls << " " << r.type;

  // The class check accepts any member of the family, while the type check wants the exact code.
  // The same node therefore passes class 41 but fails against VYNT_SIGNED_ARRAY.
  VYNType n = node_of(VYNT_SIGNED32_ARRAY);
  EXPECT_EQ(VYNType_class_check(&n, 41), 1);
  EXPECT_EQ(VYNType_class_check(&n, 45), 0);
  EXPECT_EQ(VYNType_check(&n, VYNT_SIGNED32_ARRAY), 1);
  EXPECT_EQ(VYNType_check(&n, VYNT_SIGNED_ARRAY), 0);
  // A null node belongs to no class and does not match type 0 either, so it cannot be confused
  // with a zeroed node.
  EXPECT_EQ(VYNType_class_check(nullptr, 41), 0);
  EXPECT_EQ(VYNType_check(nullptr, 0), 0);
}

TEST(VyntClasses, KindTestsAndValidity) {
  const struct {
    uint16_t type;
    // At most one kind flag is set in a row, and valid is independent of it: 51, 52, 88 and 89
    // have a kind but are not valid types, and 19 and 93 have neither.
    int abstract, simple, unioned, array, structure, composite, homog, mixed, valid;
  } rows[] = {
      {1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  {4, 0, 1, 0, 0, 0, 0, 0, 0, 1},  {18, 0, 1, 0, 0, 0, 0, 0, 0, 1},
      {19, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {21, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {25, 0, 0, 1, 0, 0, 0, 0, 0, 1},
      {28, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {48, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {51, 0, 0, 0, 0, 1, 0, 0, 0, 0},
      {52, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {55, 0, 0, 0, 0, 0, 1, 0, 0, 1}, {67, 0, 0, 0, 0, 0, 1, 0, 0, 1},
      {73, 0, 0, 0, 0, 0, 0, 1, 0, 1}, {85, 0, 0, 0, 0, 0, 0, 1, 0, 1}, {88, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {89, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {93, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    VYNType n = node_of(r.type);
    EXPECT_EQ(VYNTisAbstract(&n), r.abstract) << r.type;
    EXPECT_EQ(VYNTisSimple(&n), r.simple) << r.type;
    EXPECT_EQ(VYNTisUnioned(&n), r.unioned) << r.type;
    EXPECT_EQ(VYNTisSimple_Array(&n), r.array) << r.type;
    EXPECT_EQ(VYNTisStructure(&n), r.structure) << r.type;
    EXPECT_EQ(VYNTisComposite_Structure(&n), r.composite) << r.type;
    EXPECT_EQ(VYNTisHomogenous_Linked_List(&n), r.homog) << r.type;
    EXPECT_EQ(VYNTisNonhomogeneous_Linked_List(&n), r.mixed) << r.type;
    // The two list kinds never hold together in the table, so a bitwise OR of the columns gives
    // the expected 0 or 1.
    EXPECT_EQ(VYNTisLinked_List(&n), r.homog | r.mixed) << r.type;
    EXPECT_EQ(VYNTisValidType(r.type), r.valid) << r.type;
    EXPECT_EQ(VYNTisTypedefed(&n), 0);
  }
  EXPECT_EQ(VYNTisSimple(nullptr), 0);
  EXPECT_EQ(VYNTisLinked_List(nullptr), 0);
  EXPECT_EQ(VYNTisAbstract(nullptr), 0);

  // The twelve homogeneous list codes and their element types.
  const uint16_t elements[] = {55, 56, 52, 57, 58, 59, 60, 61, 62, 63, 32, 45};
  // Codes 74 to 85 index the table by code minus 74, so 76 gives 52 and 85 gives 45. The order of
  // the entries is part of the contract.
  for (uint16_t i = 0; i < 12; ++i) EXPECT_EQ(VYNT_list_element_type(74 + i), elements[i]) << 74 + i;
  // 73 counts as a homogeneous list in the kind table but names no element type, so the lookup
  // answers 0, as it does for the mixed list code 88.
  EXPECT_EQ(VYNT_list_element_type(73), 0);
  EXPECT_EQ(VYNT_list_element_type(88), 0);
}

// ---- nibble stream ------------------------------------------------------------

TEST(VyntStream, NibblesBytesAndWords) {
  uint8_t buf[8] = {};
  ipStream s{};
  ASSERT_EQ(init_ip_stream(&s, buf, sizeof buf), 1);
  EXPECT_EQ(init_ip_stream(nullptr, buf, 1), 0);
  EXPECT_EQ(init_ip_stream(&s, nullptr, 1), 0);
  // Set up again after the refused calls, so that the steps below do not depend on what a failed
  // init leaves in the stream.
  ASSERT_EQ(init_ip_stream(&s, buf, sizeof buf), 1);

  EXPECT_EQ(ip_put_nibble(&s, 0x7), 1);  // held, nothing stored yet
  EXPECT_EQ(bytes_in_stream(&s), 0u);
  EXPECT_EQ(s.half_byte, 1);
  // A byte with a nibble pending: its high half completes the current byte,
  // its low half is left pending.
  EXPECT_EQ(ip_put_byte(&s, 0xAB), 1);
  EXPECT_EQ(buf[0], 0x7A);
  EXPECT_EQ(s.half_byte, 1);
  // The held nibble is kept in the high four bits, where it will sit in the finished byte; the
  // next nibble only has to fill the low four.
  EXPECT_EQ(s.pending, 0xB0);
  EXPECT_EQ(ip_put_nibble(&s, 0x3C), 1);  // only the low 4 bits count
  EXPECT_EQ(buf[1], 0xBC);
  EXPECT_EQ(s.half_byte, 0);

  // Words go out high byte first. The three nibbles F05 then store F0 and hold 5, which the 6
  // completes to 56, so the last word starts on a byte boundary again.
  EXPECT_EQ(ip_put_int16(&s, 0x1234), 1);
  EXPECT_EQ(ip_put_three_nibbles(&s, 0xF05), 1);
  EXPECT_EQ(ip_put_nibble(&s, 0x6), 1);
  EXPECT_EQ(ip_put_int16(&s, 0xFFEE), 1);
  const uint8_t expected[] = {0x7A, 0xBC, 0x12, 0x34, 0xF0, 0x56, 0xFF, 0xEE};
  EXPECT_EQ(0, std::memcmp(buf, expected, sizeof expected));
  // The three nibbles and the nibble after them make two whole bytes, so the
  // word after them ends byte-aligned and fills the stream.
  EXPECT_EQ(s.half_byte, 0);
  EXPECT_EQ(ip_stream_is_eof(&s), 1);
  EXPECT_EQ(ip_stream_has_room_for_nibble(&s), 0);
  EXPECT_EQ(ip_put_nibble(&s, 0x1), 0);

  // A held nibble keeps the byte it belongs to: a byte put while one is
  // held needs the next byte as well for its low half.
  uint8_t two[2] = {};
  ASSERT_EQ(init_ip_stream(&s, two, sizeof two), 1);
  EXPECT_EQ(ip_put_three_nibbles(&s, 0xF06), 1);
  EXPECT_EQ(s.half_byte, 1);
  // End of stream looks at whole bytes stored. One of two is stored here, so the stream is not at
  // its end even though the held 6 has already claimed half of the last byte.
  EXPECT_EQ(ip_stream_is_eof(&s), 0);
  EXPECT_EQ(ip_put_byte(&s, 0x9F), 0);  // its low half has no byte left
  EXPECT_EQ(two[0], 0xF0);
  // The refused put still stored its first half: the held 6 and the 9 became 0x69. A failed put is
  // not undone, so a caller that wants all or nothing has to mark the position first and restore
  // it.
  EXPECT_EQ(two[1], 0x69);
  EXPECT_EQ(ip_stream_is_eof(&s), 1);
}

TEST(VyntStream, NothingIsWrittenPastTheEnd) {
  // A heap block of exactly three bytes lets a memory checker catch a fourth byte being written.
  auto buf = std::make_unique<uint8_t[]>(3);
  ipStream s{};
  init_ip_stream(&s, buf.get(), 3);
  EXPECT_EQ(ip_put_int32(&s, 0x01020304), 0);  // fails after three bytes
  EXPECT_EQ(bytes_in_stream(&s), 3u);
  EXPECT_EQ(ip_stream_is_eof(&s), 1);
  // A full stream reports null rather than a one-past-the-end pointer. A mark taken at this point
  // is useless, since ip_restore_position refuses null.
  EXPECT_EQ(current_stream_position(&s), nullptr);
  EXPECT_EQ(ip_put_nibble(&s, 1), 0);
  EXPECT_EQ(ip_put_byte(&s, 1), 0);
  EXPECT_EQ(ip_stream_has_room_for_nibble(&s), 0);

  init_ip_stream(&s, buf.get(), 3);
  ip_put_nibble(&s, 1);
  EXPECT_EQ(ip_put_bytes(&s, buf.get(), 1), 0);  // never with a nibble pending
  // The second nibble completes 0x12 and realigns the stream, so block copies work again. Two
  // bytes then fill it exactly, and one more is refused.
  EXPECT_EQ(ip_put_nibble(&s, 2), 1);
  const uint8_t two[] = {9, 9};
  EXPECT_EQ(ip_put_bytes(&s, two, 2), 1);
  EXPECT_EQ(ip_put_bytes(&s, two, 1), 0);
  EXPECT_EQ(buf[0], 0x12);
}

TEST(VyntStream, RoomMoveAndRestore) {
  uint8_t buf[6] = {};
  ipStream s{};
  init_ip_stream(&s, buf, sizeof buf);
  EXPECT_EQ(ip_stream_has_room_for_bytes(&s, 6), 1);
  EXPECT_EQ(ip_stream_has_room_for_bytes(&s, 7), 0);
  EXPECT_EQ(move_stream_position(&s, 2), 1);
  EXPECT_EQ(bytes_to_end_of_stream(&s), 4u);
  EXPECT_EQ(move_stream_position(&s, 5), 0);  // more than is left: no move
  EXPECT_EQ(bytes_in_stream(&s), 2u);

  uint8_t* mark = current_stream_position(&s);
  ASSERT_EQ(mark, buf + 2);
  ip_put_byte(&s, 0xAA);
  ip_put_byte(&s, 0xBB);
  ip_put_nibble(&s, 0xC);
  // Restoring also zeroes the bytes it gives up, so AA and BB are gone from the buffer and not
  // merely skipped.
  EXPECT_EQ(ip_restore_position(&s, mark), 1);
  EXPECT_EQ(bytes_in_stream(&s), 2u);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(s.half_byte, 0);                       // the held nibble went with the value
  // Restoring only goes backward. The position is buf + 2 again, so buf + 3 lies ahead of it and
  // is rejected.
  EXPECT_EQ(ip_restore_position(&s, buf + 3), 0);  // beyond the position
  EXPECT_EQ(ip_restore_position(&s, nullptr), 0);
  ip_put_byte(&s, 0x11);
  // Had the nibble C survived the restore, this byte would have come out as 0xC1.
  EXPECT_EQ(buf[2], 0x11);
}

// ---- statement arena ----------------------------------------------------------

TEST(VyntArena, FillsRoundsAndRefusesWhatDoesNotFit) {
  IP_ArenaBuffer<64> buf{};
  IP_stack arena{};
  EXPECT_EQ(init_IP_stack(nullptr, buf.data(), 64), 0);
  EXPECT_EQ(init_IP_stack(&arena, nullptr, 64), 0);
  ASSERT_EQ(init_IP_stack(&arena, buf.data(), buf.size()), 1);
  // Init overwrites the whole buffer with 0x44, so nothing placed there beforehand survives.
  for (uint8_t b : buf.bytes) EXPECT_EQ(b, 0x44);

  // Sizes are rounded up to the alignment: 1 takes 8 bytes and 9 takes 16, which puts b exactly 8
  // bytes after a.
  auto* a = static_cast<uint8_t*>(IP_stack_alloc(&arena, 1));
  auto* b = static_cast<uint8_t*>(IP_stack_alloc(&arena, 9));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(IP_STACK_ALIGN));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % IP_STACK_ALIGN, 0u);
  // 8 + 16 taken: 40 left. 41 does not fit and takes nothing; 40 does.
  EXPECT_EQ(IP_stack_alloc(&arena, 41), nullptr);
  // Rounding the largest size_t up to the alignment would wrap around to zero and seem to fit, so
  // the size has to be refused without trusting the rounded value.
  EXPECT_EQ(IP_stack_alloc(&arena, std::numeric_limits<std::size_t>::max()), nullptr);
  auto* c = static_cast<uint8_t*>(IP_stack_alloc(&arena, 40));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c + 40, buf.data() + 64);
  EXPECT_EQ(IP_stack_alloc(&arena, 1), nullptr);

  // A buffer that does not start aligned: allocations still are.
  IP_stack odd{};
  ASSERT_EQ(init_IP_stack(&odd, buf.data() + 3, 32), 1);
  auto* d = IP_stack_alloc(&odd, 8);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % IP_STACK_ALIGN, 0u);
  // Skipping from offset 3 to 8 costs 5 of the 32 bytes and the first block 8 more, leaving 19. If
  // the padding were not counted, 8 + 24 would look like an exact fit and run past the end.
  EXPECT_EQ(IP_stack_alloc(&odd, 24), nullptr);  // 5 bytes were skipped to align
}

// ---- value makers ---------------------------------------------------------------

TEST(VyntMakers, Integers) {
  const uint8_t bytes[] = {0xFF, 0x01, 0x2C, 0x00, 0x7F};
  // Both outputs start at 99 to show that an empty value really writes zero. These makers return 0
  // for success and an error code otherwise, the reverse of the stream and arena calls, where 1
  // means success.
  uint32_t u = 99;
  int32_t i = 99;
  ipRawValue none{0, nullptr};
  EXPECT_EQ(ip_make_unsigned_from_uqv(&none, &u), 0);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(ip_make_signed_from_uqv(&none, &i), 0);
  EXPECT_EQ(i, 0);

  ipRawValue ff{1, bytes};
  EXPECT_EQ(ip_make_signed_from_uqv(&ff, &i), 0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(ip_make_unsigned_from_uqv(&ff, &u), 0);
  EXPECT_EQ(u, 0xFFu);

  // Short signed values are extended from the top bit of their first byte, so FF 01 2C becomes
  // 0xFFFF012C. The unsigned maker pads with zeros instead, which is why a single FF reads as -1
  // or as 255.
  ipRawValue three{3, bytes};  // FF 01 2C
  EXPECT_EQ(ip_make_signed_from_uqv(&three, &i), 0);
  EXPECT_EQ(i, -65236);  // 0xFFFF012C
  ipRawValue pos{2, bytes + 1};
  EXPECT_EQ(ip_make_unsigned_from_uqv(&pos, &u), 0);
  EXPECT_EQ(u, 300u);
  ipRawValue four{4, bytes};
  EXPECT_EQ(ip_make_signed_from_uqv(&four, &i), 0);
  EXPECT_EQ(i, static_cast<int32_t>(0xFF012C00u));

  ipRawValue five{5, bytes};
  EXPECT_EQ(ip_make_unsigned_from_uqv(&five, &u), VYN_ERR_INTEGER_LENGTH);
  EXPECT_EQ(ip_make_signed_from_uqv(&five, &i), VYN_ERR_INTEGER_LENGTH);
  EXPECT_EQ(ip_make_unsigned_from_uqv(nullptr, &u), VYN_ERR_MISSING);
  EXPECT_EQ(ip_make_signed_from_uqv(&ff, nullptr), VYN_ERR_MISSING);
  // A null pointer is accepted only together with length 0; with a nonzero length it is reported
  // as missing data.
  ipRawValue dangling{2, nullptr};
  EXPECT_EQ(ip_make_unsigned_from_uqv(&dangling, &u), VYN_ERR_MISSING);
}

TEST(VyntMakers, FloatsAndFixedPoint) {
  const uint8_t f32[] = {0x40, 0x49, 0x0F, 0xDB};                          // 3.14159274
  const uint8_t f64[] = {0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};  // -pi
  ipFloatValue f{};
  ipRawValue r4{4, f32};
  ASSERT_EQ(ip_make_float_from_uqv(&r4, &f), 0);
  // Here size is a selector, not a byte count: 0 means f32 holds the value and 1 means f64 does.
  EXPECT_EQ(f.size, 0);
  EXPECT_FLOAT_EQ(f.f32, 3.14159274f);
  ipRawValue r8{8, f64};
  ASSERT_EQ(ip_make_float_from_uqv(&r8, &f), 0);
  EXPECT_EQ(f.size, 1);
  EXPECT_DOUBLE_EQ(f.f64, -3.141592653589793);
  // Unlike an integer, an empty float is an error. Length 12 claims more bytes than f64 holds, so
  // the length must be judged before any byte is read.
  for (uint32_t len : {0u, 2u, 5u, 12u}) {
    ipRawValue r{len, f64};
    EXPECT_EQ(ip_make_float_from_uqv(&r, &f), VYN_ERR_FLOAT_LENGTH) << len;
  }
  EXPECT_EQ(ip_make_float_from_uqv(&r4, nullptr), VYN_ERR_MISSING);

  const uint8_t fixed[] = {0x00, 0x00, 0x00, 0x01, 0xBF, 0xFC, 0x4F, 0x60};
  int32_t high = 7;
  uint32_t low = 7;
  ipRawValue x8{8, fixed};
  ASSERT_EQ(ip_make_fixed_point_from_uqv(&x8, &high, &low), 0);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(low, 0xBFFC4F60u);
  // A four-byte value fills only the low word, and the high word is its sign extension: FFFFFFFE
  // gives high -1 and low FFFFFFFE, which together are -2 in 64 bits. Eight bytes supply both
  // words directly.
  const uint8_t minus2[] = {0xFF, 0xFF, 0xFF, 0xFE};
  ipRawValue x4{4, minus2};
  ASSERT_EQ(ip_make_fixed_point_from_uqv(&x4, &high, &low), 0);
  EXPECT_EQ(high, -1);
  EXPECT_EQ(low, 0xFFFFFFFEu);
  ipRawValue x4p{4, fixed};
  ASSERT_EQ(ip_make_fixed_point_from_uqv(&x4p, &high, &low), 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, 1u);
  ipRawValue x5{5, fixed};
  EXPECT_EQ(ip_make_fixed_point_from_uqv(&x5, &high, &low), VYN_ERR_FIXED_LENGTH);
  EXPECT_EQ(ip_make_fixed_point_from_uqv(&x8, nullptr, &low), VYN_ERR_MISSING);
  // Expects a little-endian host, where the big-endian input bytes must be reversed to be read as
  // native numbers.
  EXPECT_EQ(is_big_endian(), 0);
}

TEST(VyntMakers, ArraysTakeTheirSizedType) {
  // The element size, length / count, picks the sized code within the family: 12 / 3 = 4 turns 41
  // into 44, and 16 / 2 = 8 turns 37 into 39. A size the family does not take, such as 9 / 3 = 3,
  // gives error 20 and type 93. Families 28 and 32 keep their code whatever the size, and an empty
  // array keeps its family code.
  const struct {
    uint16_t family;
    uint32_t count, length;
    int code;
    uint16_t type;
  } rows[] = {
      {41, 3, 12, 0, 44}, {45, 3, 12, 0, 48}, {37, 3, 12, 0, 38}, {37, 2, 16, 0, 39},  {41, 4, 4, 0, 42},
      {45, 2, 4, 0, 47},  {41, 3, 9, 20, 93}, {37, 2, 4, 20, 93}, {37, 1, 12, 20, 93}, {45, 1, 8, 20, 93},
      {32, 2, 4, 0, 32},  {28, 3, 12, 0, 28}, {28, 1, 3, 0, 28},  {41, 0, 0, 0, 41},   {32, 0, 0, 0, 32},
  };
  for (const auto& r : rows) {
    // For the empty rows these vectors may return a null data pointer, which the transfer has to
    // accept when count and length are both zero.
    std::vector<uint8_t> src(r.length, 0x5A);
    std::vector<uint8_t> dst(r.length);
    ipArrayData data{};
    ASSERT_EQ(transfer_array_data(&data, r.count, r.length, src.data(), dst.data()), 1);
    EXPECT_EQ(data.element_size, r.count ? r.length / r.count : 0);
    // Starting from type 0 shows that the maker sets the type itself, on the error path as well.
    VYNType n = node_of(0);
    EXPECT_EQ(ip_make_simple_array(&data, &n, r.family), r.code) << r.family << " " << r.count << " " << r.length;
    EXPECT_EQ(n.type, r.type) << r.family << " " << r.count << " " << r.length;
    if (r.count == 0 && r.code == 0) {
      EXPECT_EQ(n.u.array.count, 0);
      EXPECT_EQ(n.u.array.data, nullptr);
    }
  }
  EXPECT_EQ(select_array_type(45, 8), VYNT_PLACEHOLDER);
}

TEST(VyntMakers, TransferReversesElementsAndRefusesSizesItCannotHave) {
  const uint8_t src[] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
  uint32_t dst[2] = {};
  ipArrayData data{};
  // With 8 / 2 = 4 bytes per element, the bytes are reversed inside each element while the
  // elements keep their order, so the native words read back as written on the wire.
  ASSERT_EQ(transfer_array_data(&data, 2, 8, src, dst), 1);
  EXPECT_EQ(dst[0], 0x01020304u);
  EXPECT_EQ(dst[1], 0xA0B0C0D0u);
  EXPECT_EQ(data.count, 2u);
  EXPECT_EQ(data.element_size, 4u);
  EXPECT_EQ(data.length, 8u);
  // The descriptor points into the caller's buffer and does not hold a copy, so dst has to outlive
  // whatever uses data.
  EXPECT_EQ(data.elements, static_cast<void*>(dst));

  uint8_t guard[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(transfer_array_data(&data, 0, 4, src, guard), 0);  // no elements, but bytes
  // Five elements in four bytes would make the element size zero. The untouched guard shows that
  // the refusal comes before any copying.
  EXPECT_EQ(transfer_array_data(&data, 5, 4, src, guard), 0);  // more elements than bytes
  EXPECT_EQ(guard[0], 0xEE);
  EXPECT_EQ(transfer_array_data(nullptr, 1, 1, src, guard), 0);
  EXPECT_EQ(transfer_array_data(&data, 0, 0, nullptr, nullptr), 1);
}

TEST(VyntMakers, ArrayAccessors) {
  // The unsized family codes 37, 41 and 45 report 0, as does the non-array code 14, so a caller
  // must rule out zero before dividing by the element size.
  const struct {
    uint16_t type;
    uint32_t size;
  } rows[] = {{28, 1}, {32, 1}, {42, 1},  {46, 1}, {43, 2}, {47, 2}, {38, 4}, {44, 4},
              {48, 4}, {39, 8}, {40, 12}, {37, 0}, {41, 0}, {45, 0}, {14, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(array_elem_size(r.type), r.size) << r.type;
    VYNType n = node_of(r.type);
    EXPECT_EQ(VYNType_array_element_size(&n), r.size);
    EXPECT_EQ(VYNType_array_elem_size(&n), r.size);
  }
  uint16_t elements[3] = {1, 2, 3};
  VYNType a = node_of(VYNT_UNSIGNED16_ARRAY);
  a.u.array = ipArrayPayload{3, elements};
  EXPECT_EQ(VYNType_array_depth(&a), 3);
  EXPECT_EQ(VYNType_array_base(&a), static_cast<void*>(elements));
  VYNType u = node_of(VYNT_UNSIGNED);
  // The payload is deliberately nonzero: depth 0 and a null base show that the accessors go by the
  // type code before they believe the payload.
  u.u.u32 = 5;
  EXPECT_EQ(VYNType_array_depth(&u), 0);
  EXPECT_EQ(VYNType_array_base(&u), nullptr);
  EXPECT_EQ(VYNType_array_element_size(nullptr), 0u);
}

// ---- number readers -------------------------------------------------------------

TEST(VyntNumbers, ReadersConvertEveryNumberForm) {
  VYNType b = node_of(VYNT_BOOLEAN);
  b.u.u8 = 1;
  VYNType c = node_of(VYNT_CHAR);
  // The high bit is set to show that characters are read as unsigned: 0xE9 must give 233, not -23.
  c.u.u8 = 0xE9;
  VYNType u = node_of(VYNT_UNSIGNED);
  u.u.u32 = 0xFFFFFFFFu;
  VYNType s = node_of(VYNT_SIGNED);
  s.u.i32 = -300;
  VYNType f32 = node_of(VYNT_FLOAT32);
  f32.u.f32 = -2.75f;
  VYNType f64 = node_of(VYNT_FLOAT64);
  f64.u.f64 = 1e12;
  VYNType f80 = node_of(VYNT_FLOAT80);
  const long double ld = 1.0L / 3.0L;
  // The 80-bit payload is raw storage, filled by copying the bytes of a long double, so it has to
  // be at least sizeof(long double) wide.
  std::memcpy(f80.u.f80, &ld, sizeof ld);
  VYNType via = node_of(VYNT_FLOAT);
  // A VYNT_FLOAT node carries no number itself but refers to the node that does, and the readers
  // follow that reference.
  via.u.ref = &f32;
  VYNType via80 = node_of(VYNT_FLOAT);
  via80.u.ref = &f80;
  VYNType v = node_of(VYNT_VOID);
  VYNType arr = node_of(VYNT_UNSIGNED32_ARRAY);

  EXPECT_EQ(VYNTasFloat64(&b), 1.0);
  EXPECT_EQ(VYNTasFloat64(&c), 233.0);
  EXPECT_EQ(VYNTasFloat64(&u), 4294967295.0);
  EXPECT_EQ(VYNTasFloat64(&s), -300.0);
  EXPECT_EQ(VYNTasFloat64(&via), -2.75);
  EXPECT_EQ(VYNTasFloat64(&f64), 1e12);
  EXPECT_EQ(VYNTasFloat80(&f80), ld);
  // Compared with a tolerance because narrowing from long double to double may round.
  EXPECT_NEAR(VYNTasFloat64(&via80), 1.0 / 3.0, 1e-15);
  // Void, array and null nodes read as zero, so a zero result alone does not prove that the node
  // held a number.
  EXPECT_EQ(VYNTasFloat64(&v), 0.0);
  EXPECT_EQ(VYNTasFloat64(&arr), 0.0);
  EXPECT_EQ(VYNTasFloat64(nullptr), 0.0);

  EXPECT_EQ(VYNTasSigned(&via), -2);                                 // truncated toward zero
  EXPECT_EQ(VYNTasSigned(&u), std::numeric_limits<int32_t>::max());  // saturated
  EXPECT_EQ(VYNTasSigned(&f64), std::numeric_limits<int32_t>::max());
  // The unsigned reader wraps where the signed one saturates: -300 becomes 4294966996, and 1e12
  // below keeps its low 32 bits, 3567587328.
  EXPECT_EQ(VYNTasUnsigned(&s), static_cast<uint32_t>(-300));
  EXPECT_EQ(VYNTasUnsigned(&u), 0xFFFFFFFFu);
  EXPECT_EQ(VYNTasUnsigned(&f64), static_cast<uint32_t>(1000000000000ull));  // low 32 bits
  // Only the low byte survives: -300 & 0xFF is 212.
  EXPECT_EQ(VYNTasChar(&s), static_cast<uint8_t>(-300 & 0xFF));
  EXPECT_EQ(VYNTasBoolean(&s), 1);
  EXPECT_EQ(VYNTasBoolean(&v), 0);
  EXPECT_FLOAT_EQ(VYNTasFloat32(&s), -300.0f);

  VYNType nan = node_of(VYNT_FLOAT64);
  nan.u.f64 = std::nan("");
  // Converting NaN to an integer is undefined in C++, so the readers must catch it first and
  // answer 0. As a boolean it is 1, because NaN compares unequal to zero.
  EXPECT_EQ(VYNTasSigned(&nan), 0);
  EXPECT_EQ(VYNTasUnsigned(&nan), 0u);
  EXPECT_EQ(VYNTasBoolean(&nan), 1);

  // A chain of float nodes that points at itself ends instead of looping.
  VYNType loop = node_of(VYNT_FLOAT);
  loop.u.ref = &loop;
  EXPECT_EQ(VYNTasFloat64(&loop), 0.0);
}

// ---- lists -----------------------------------------------------------------------

TEST(VyntLists, AppendConcatIterate) {
  VYNType list = node_of(VYNT_MIXED_LIST);
  VYNType other = node_of(VYNT_MIXED_LIST);
  VYNType e[5];
  for (int i = 0; i < 5; ++i) {
    e[i] = node_of(i == 3 ? VYNT_SIGNED : VYNT_UNSIGNED);
    e[i].u.u32 = static_cast<uint32_t>(i);
    // These links form a ring, so an append that left next alone would make the depth count and
    // the iteration run forever.
    e[i].next = &e[(i + 1) % 5];  // stale links are cleared on append
  }
  EXPECT_EQ(VYNT_LL_depth(&list), 0);
  EXPECT_EQ(VYNT_LL_homogeneous_check(&list, VYNT_UNSIGNED), 1);  // empty passes
  EXPECT_EQ(VYNT_LL_append(&list, &e[0]), 1);
  EXPECT_EQ(VYNT_LL_append(&list, &e[1]), 1);
  EXPECT_EQ(VYNT_LL_append(&other, &e[2]), 1);
  EXPECT_EQ(VYNT_LL_append(&other, &e[3]), 1);
  EXPECT_EQ(VYNT_LL_append(nullptr, &e[4]), 0);
  EXPECT_EQ(VYNT_LL_append(&list, nullptr), 0);
  EXPECT_EQ(VYNT_LL_homogeneous_check(&list, VYNT_UNSIGNED), 1);
  // Concat moves the nodes over and empties the source. They are linked in place, not copied,
  // which is why position 2 is &e[2] itself, and the nodes must outlive the list. The list stops
  // being homogeneous here because e[3] is the one signed node.
  EXPECT_EQ(VYNT_LL_concat(&list, &other), 1);
  EXPECT_EQ(VYNT_LL_depth(&other), 0);
  EXPECT_EQ(VYNT_LL_depth(&list), 4);
  EXPECT_EQ(VYNT_LL_homogeneous_check(&list, VYNT_UNSIGNED), 0);
  EXPECT_EQ(VYNT_LL_at(&list, 2), &e[2]);
  EXPECT_EQ(VYNT_LL_at(&list, 4), nullptr);
  EXPECT_EQ(VYNT_LL_at(&list, -1), nullptr);

  std::vector<uint32_t> seen;
  VYNType* cursor = nullptr;
  // The cursor belongs to the caller, not the list. Start positions it and returns the first node,
  // and once the end is reached next keeps returning null.
  for (VYNType* x = VYNT_LL_start(&cursor, &list); x != nullptr; x = VYNT_LL_next(&cursor)) seen.push_back(x->u.u32);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(VYNT_LL_next(&cursor), nullptr);

  VYNType empty = node_of(VYNT_MIXED_LIST);
  // An empty target has no last node to link behind, so concat must take over the source's first
  // node as its own.
  EXPECT_EQ(VYNT_LL_concat(&empty, &list), 1);
  EXPECT_EQ(VYNT_LL_depth(&empty), 4);
}

}  // namespace
