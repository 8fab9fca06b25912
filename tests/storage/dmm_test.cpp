#include "storage/dmm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

class DmmTest : public ::testing::Test {
 protected:
  void SetUp() override { DMM_Factory_Init(1); }
};

// A record of `size` bytes whose bytes all carry its number.
std::vector<uint8_t> record_of(uint32_t n, uint32_t size) { return std::vector<uint8_t>(size, static_cast<uint8_t>(n)); }

// Reads record n back; empty when the log refuses it.
std::vector<uint8_t> read_back(uint16_t handle, uint32_t n, uint32_t size) {
  std::vector<uint8_t> buffer(4 + size, 0xEE);
  if (DMM_memread(handle, n, buffer.data()) == 0) return {};
  uint32_t stored = 0;
  std::memcpy(&stored, buffer.data(), 4);
  EXPECT_EQ(stored, size);
  return std::vector<uint8_t>(buffer.begin() + 4, buffer.end());
}

TEST_F(DmmTest, FreshPoolIsEmpty) {
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 5120);
  EXPECT_EQ(DmmUsedList[0], 0);
  EXPECT_EQ(DmmUnusedList[0], 1);
  EXPECT_EQ(DMM_GetMemoryPtr(0), nullptr);
  EXPECT_EQ(DMM_GetMemoryPtr(5121), nullptr);
  EXPECT_NE(DMM_GetMemoryPtr(5120), nullptr);
}

TEST_F(DmmTest, RecordStraddlingAPageBoundaryReadsBackIntact) {
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &h, 400, 3), 1);
  ASSERT_NE(h, 0);
  const DmmObjectRecord& object = DmmObject[h - 1];
  EXPECT_EQ(object.page_count, 2);  // ceil(1200 / 1024)
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5118);

  for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(DMM_memwrite(h, record_of(n, 400).data()), 1);
  // Record 2 is bytes 800..1199: 224 in the first page, 176 in the second.
  const uint8_t* first = DMM_GetMemoryPtr(object.first_page);
  const uint8_t* second = DMM_GetMemoryPtr(DMM_GetNextPage(object.first_page));
  EXPECT_EQ(first[800], 2);
  EXPECT_EQ(first[1023], 2);
  EXPECT_EQ(second[0], 2);
  EXPECT_EQ(second[175], 2);
  EXPECT_EQ(second[176], 0);

  EXPECT_EQ(DMM_GetCounter(h), 3u);
  EXPECT_EQ(DMM_getNumRecords(h), 3u);
  // A full log reads depth - 1 records: the oldest slot is the next one overwritten.
  EXPECT_TRUE(read_back(h, 0, 400).empty());
  EXPECT_EQ(read_back(h, 1, 400), record_of(1, 400));
  EXPECT_EQ(read_back(h, 2, 400), record_of(2, 400));
  EXPECT_TRUE(read_back(h, 3, 400).empty());  // not written yet
}

TEST_F(DmmTest, RingWrapsAndKeepsTheNewestRecords) {
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &h, 26, 4), 1);
  for (uint32_t n = 0; n < 10; ++n) ASSERT_EQ(DMM_memwrite(h, record_of(n, 26).data()), 1);
  EXPECT_EQ(DMM_GetCounter(h), 10u);
  EXPECT_EQ(DMM_getNumRecords(h), 4u);
  EXPECT_TRUE(read_back(h, 6, 26).empty());
  for (uint32_t n = 7; n < 10; ++n) EXPECT_EQ(read_back(h, n, 26), record_of(n, 26)) << n;
  // After the wrap the cursor is back at the start of the chain.
  EXPECT_EQ(DMM_runTimeObject[h - 1].current_page, DmmObject[h - 1].first_page);
  EXPECT_EQ(DMM_runTimeObject[h - 1].offset, 26 * (10 % 4));
}

TEST_F(DmmTest, SixtySevenObjectsAndNoMore) {
  std::array<uint16_t, 67> handles{};
  for (auto& h : handles) ASSERT_EQ(DMM_AllocateMemory(0x0F80, &h, 26, 10), 1);
  uint16_t extra = 99;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &extra, 26, 10), 0);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120 - 67);  // the failed attempt took no page

  uint16_t freed = handles[30];
  ASSERT_EQ(DMM_DeallocateMemory(&handles[30]), 1);
  EXPECT_EQ(handles[30], 0);
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &extra, 26, 10), 1);
  EXPECT_EQ(extra, freed);
  uint16_t again = 0;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &again, 26, 10), 0);
}

TEST_F(DmmTest, AllocationGuards) {
  uint16_t h = 7;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 26, 0), 1);
  EXPECT_EQ(h, 0);
  h = 7;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 0, 100), 1);
  EXPECT_EQ(h, 0);
  // depth x size beyond 32 bits must not wrap into a small log.
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 1024, 0x00400001u), 0);
  EXPECT_EQ(h, 0);
  // More pages than are free: nothing taken, the object returned.
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 1024, 5121), 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DmmUsedList[0], 0);
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 1024, 5120), 1);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 0);
}

TEST_F(DmmTest, DeallocationFreesPagesAndRejectsUnusedHandles) {
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &h, 100, 100), 1);  // 10 pages
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5110);
  uint16_t copy = h;
  ASSERT_EQ(DMM_DeallocateMemory(&h), 1);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DmmObject[copy - 1].owner, 0);
  EXPECT_EQ(DMM_DeallocateMemory(&copy), 0);  // no longer in use
  uint16_t none = 0;
  EXPECT_EQ(DMM_DeallocateMemory(&none), 1);
  uint16_t beyond = 68;
  EXPECT_EQ(DMM_DeallocateMemory(&beyond), 1);
  // Reads and writes through a freed or bad handle are refused.
  EXPECT_EQ(DMM_memwrite(copy, record_of(0, 100).data()), 0);
  EXPECT_EQ(DMM_GetCounter(copy), 0u);
  EXPECT_EQ(DMM_GetCounter(0), 0u);
}

TEST_F(DmmTest, ReplacementQueryCountsThePagesTheObjectHolds) {
  uint16_t log = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &log, 26, 501), 1);  // 13 pages
  ASSERT_EQ(DmmObject[log - 1].page_count, 13);
  uint16_t filler = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &filler, 1024, 5120 - 13 - 5), 1);  // 5 pages left free
  // 18 pages (free 5 + held 13) hold 708 records of 26 bytes: depth 707 + 1.
  EXPECT_EQ(DMM_Query_Replacement(log, 26, 707), 1);
  EXPECT_EQ(DMM_Query_Replacement(log, 26, 708), 0);
  // Without an object only the free pages count.
  EXPECT_EQ(DMM_Query_Replacement(0, 26, 195), 1);  // 196 x 26 = 5096 bytes, 5 pages
  EXPECT_EQ(DMM_Query_Replacement(0, 26, 196), 0);
  EXPECT_EQ(DMM_Query_Replacement(log, 0, 1000000), 1);
  EXPECT_EQ(DMM_Query_Replacement(log, 26, 0), 1);
}

TEST_F(DmmTest, FreePageSearchAndChainsFollowTheBitmap) {
  ASSERT_EQ(DMM_GetPage(1), 1);
  ASSERT_EQ(DMM_GetPage(3), 1);
  EXPECT_EQ(DMM_FindFirstFreePage(0), 2);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5118);
  uint16_t first = DMM_GetBlocks(3 * 1024);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(DMM_GetNextPage(2), 4);
  EXPECT_EQ(DMM_GetNextPage(4), 5);
  EXPECT_EQ(DMM_GetNextPage(5), 0);
  EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 5120 - 5);
  EXPECT_EQ(DMM_FreeBlocks(first), 1);
  EXPECT_EQ(DMM_IsPageAvailable(4), 1);
  EXPECT_EQ(DMM_FreeBlocks(0), 0);
  EXPECT_EQ(DMM_ConvertToPages(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(DMM_ConvertToPages(1025), 2);
}

}  // namespace
