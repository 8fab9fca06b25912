/*
 * Checks the page pool and what is built on it: 5,120 pages of 1 KiB linked into chains, the 67
 * objects that own them, the ring logs written across a chain, contiguous blocks, the budget for
 * buffered logs and the self-test over the tables. Pages and handles count from 1, and 0 means
 * none or the end of a chain. A write fills the slot given by the record's number modulo the depth
 * and raises the counter, which is the number of the next record. All of this state is global, so
 * each test starts from a factory reset.
 */
#include "storage/dmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "framework/anydata.h"
#include "framework/dia_shared.h"
#include "storage/dmm_buf.h"
#include "support/log_memory.h"

namespace {

class DmmTest : public ::testing::Test {
 protected:
  void SetUp() override { DMM_Factory_Init(1); }
};

// A record of `size` bytes whose bytes all carry its number.
std::vector<uint8_t> record_of(uint32_t n, uint32_t size) {
  // The number is cut to a byte, so records 256 apart look alike; the logs read back here are far
  // shorter.
  return std::vector<uint8_t>(size, static_cast<uint8_t>(n));
}

// Reads record n back; empty when the log refuses it.
std::vector<uint8_t> read_back(uint16_t handle, uint32_t n, uint32_t size) {
  // The first four bytes receive the stored record size, which is checked below and then cut off.
  // The 0xEE fill exposes bytes the read did not write.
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
  // Both lists hold handles from entry 0 on: a 0 there means that no object is in use, and the 1
  // below that handle 1 is the first to be given out.
  EXPECT_EQ(DmmUsedList[0], 0);
  EXPECT_EQ(DmmUnusedList[0], 1);
  // Valid page numbers are 1 to 5120; the pages on either side of that range give a null pointer.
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
  // The second page has to be found through the chain, since a log's pages need not be neighbours.
  const uint8_t* second = DMM_GetMemoryPtr(DMM_GetNextPage(object.first_page));
  EXPECT_EQ(first[800], 2);
  EXPECT_EQ(first[1023], 2);
  EXPECT_EQ(second[0], 2);
  EXPECT_EQ(second[175], 2);
  // The record ends at byte 1199, so this byte must still be zero from the reset.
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
  // Ten records in four slots leave 6 to 9 stored, but 6 sits in the slot that record 10 will take
  // and is already refused.
  EXPECT_TRUE(read_back(h, 6, 26).empty());
  for (uint32_t n = 7; n < 10; ++n) EXPECT_EQ(read_back(h, n, 26), record_of(n, 26)) << n;
  // After the wrap the cursor is back at the start of the chain.
  EXPECT_EQ(DMM_runTimeObject[h - 1].current_page, DmmObject[h - 1].first_page);
  // Ten writes end in slot 10 mod 4 = 2, so the next one starts at byte 52.
  EXPECT_EQ(DMM_runTimeObject[h - 1].offset, 26 * (10 % 4));
}

TEST_F(DmmTest, SixtySevenObjectsAndNoMore) {
  std::array<uint16_t, 67> handles{};
  // Each log needs 260 bytes, hence one page: the objects run out long before the pages do.
  for (auto& h : handles) ASSERT_EQ(DMM_AllocateMemory(0x0F80, &h, 26, 10), 1);
  // Starts nonzero to show that a failed allocation clears the handle.
  uint16_t extra = 99;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &extra, 26, 10), 0);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120 - 67);  // the failed attempt took no page

  uint16_t freed = handles[30];
  ASSERT_EQ(DMM_DeallocateMemory(&handles[30]), 1);
  EXPECT_EQ(handles[30], 0);
  ASSERT_EQ(DMM_AllocateMemory(0x0F80, &extra, 26, 10), 1);
  // The freed handle is the only one unused, so it has to be the one given out again.
  EXPECT_EQ(extra, freed);
  uint16_t again = 0;
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &again, 26, 10), 0);
}

TEST_F(DmmTest, AllocationGuards) {
  uint16_t h = 7;
  // A depth or size of zero succeeds without creating an object. Callers therefore have to look at
  // the handle, not only at the result; the 7 shows that it is cleared.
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
  // Taking the entire pool succeeds only if the refused requests above left every page free.
  EXPECT_EQ(DMM_AllocateMemory(0x0F80, &h, 1024, 5120), 1);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 0);
}

TEST_F(DmmTest, DeallocationFreesPagesAndRejectsUnusedHandles) {
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &h, 100, 100), 1);  // 10 pages
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5110);
  // Deallocation clears the handle passed in, so a copy is kept to try the stale value afterwards.
  uint16_t copy = h;
  ASSERT_EQ(DMM_DeallocateMemory(&h), 1);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DmmObject[copy - 1].owner, 0);
  EXPECT_EQ(DMM_DeallocateMemory(&copy), 0);  // no longer in use
  uint16_t none = 0;
  EXPECT_EQ(DMM_DeallocateMemory(&none), 1);
  uint16_t beyond = 68;
  // Values outside 1 to 67 name no object, and freeing them counts as done. A handle in range
  // whose object is not in use is answered with 0 instead.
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
  // 197 x 26 = 5,122 bytes, two more than five pages hold.
  EXPECT_EQ(DMM_Query_Replacement(0, 26, 196), 0);
  // A size or depth of zero needs no memory, so the answer is yes however large the other figure
  // is.
  EXPECT_EQ(DMM_Query_Replacement(log, 0, 1000000), 1);
  EXPECT_EQ(DMM_Query_Replacement(log, 26, 0), 1);
}

TEST_F(DmmTest, FreePageSearchAndChainsFollowTheBitmap) {
  // Taking pages 1 and 3 leaves a hole at page 2, so the chain built below has to skip a used
  // page.
  ASSERT_EQ(DMM_GetPage(1), 1);
  ASSERT_EQ(DMM_GetPage(3), 1);
  EXPECT_EQ(DMM_FindFirstFreePage(0), 2);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5118);
  uint16_t first = DMM_GetBlocks(3 * 1024);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(DMM_GetNextPage(2), 4);
  EXPECT_EQ(DMM_GetNextPage(4), 5);
  EXPECT_EQ(DMM_GetNextPage(5), 0);
  // Pages 1 to 5 are now in use, which leaves 6 to 5120 as one run.
  EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 5120 - 5);
  EXPECT_EQ(DMM_FreeBlocks(first), 1);
  EXPECT_EQ(DMM_IsPageAvailable(4), 1);
  EXPECT_EQ(DMM_FreeBlocks(0), 0);
  // The true count of 4,194,304 pages does not fit the 16-bit result. It stops at the maximum,
  // still far more than the pool has, instead of wrapping to a small number.
  EXPECT_EQ(DMM_ConvertToPages(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(DMM_ConvertToPages(1025), 2);
}

// The longest run of free pages, page by page.
uint16_t biggest_block_page_by_page() {
  // A deliberately simple reference for DMM_FindBiggestContiguousBlock: the run grows with each
  // free page and falls back to 0 at a used one.
  uint16_t best = 0;
  uint16_t run = 0;
  for (uint32_t page = 1; page <= DmmNumberOfPages; ++page) {
    run = DMM_IsPageAvailable(static_cast<uint16_t>(page)) ? static_cast<uint16_t>(run + 1) : 0;
    best = std::max(best, run);
  }
  return best;
}

// Pools of every kind (free and used runs of random lengths, across and
// within the bitmap's words, single pages, everything used), also of a page
// count that ends inside a word: the biggest block is the longest run.
TEST_F(DmmTest, BiggestBlockIsTheLongestRunOfFreePages) {
  // The fixed seed makes mt19937 give the same pools on every run, so a failing round can be
  // repeated.
  std::mt19937 rng(7);
  // 5000 is no multiple of 16, 32 or 64, so the last bitmap word is only partly inside the pool.
  for (const uint16_t pool : {uint16_t{5120}, uint16_t{5000}}) {
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(testing::Message() << pool << " pages, round " << round);
      DMM_Factory_Init(1);
      // Set after the reset, so that the reset cannot undo it.
      DmmNumberOfPages = pool;
      // Twenty rounds each with runs of up to 3, 40 and 700 pages: many runs within one word, runs
      // crossing a few words, and runs covering whole words. Odd rounds begin with a used run.
      const uint32_t longest = round < 20 ? 3 : round < 40 ? 40 : 700;
      bool used = round % 2 == 1;
      // Fills all 5,120 pages even when the pool is cut to 5,000. Free pages beyond the end must
      // not lengthen the last run.
      for (uint32_t page = 1; page <= DMM_POOL_PAGES;) {
        const uint32_t length = 1 + rng() % longest;
        for (uint32_t p = page; p < page + length && p <= DMM_POOL_PAGES; ++p)
          if (used) DMM_GetPage(static_cast<uint16_t>(p));
        page += length;
        used = !used;
      }
      ASSERT_EQ(DMM_FindBiggestContiguousBlock(), biggest_block_page_by_page());
    }
    for (uint16_t p = 1; p <= DMM_POOL_PAGES; ++p) DMM_GetPage(p);
    EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 0);
    // Frees just the last page of the pool, where a search that stopped too early would miss it.
    DMM_FreePage(pool);
    EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 1);
  }
  // Undoes the reduced page count before leaving.
  DMM_Factory_Init(1);
}

uint32_t figure(const AnyData& cell) { return AnyData_CastTo_UINT32(&cell); }

TEST_F(DmmTest, MemoryFiguresFollowThePoolAndTheBudget) {
  logmem::expect_fresh_figures(98304, 0x5B00000);  // 5120 pages + 93,184 KiB of budget
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &h, 100, 100), 1);  // 10 pages
  // The figures are in KiB, so ten pages lower both by 10. The allocation has refreshed them
  // without a separate update call.
  EXPECT_EQ(figure(DIA_FreeLogMemory), 98294u);
  EXPECT_EQ(figure(DIA_FreeContLogMemory), 5110u);
  // 4,196 bytes are a little over 4 KiB. The part of a KiB left over is not counted, so the figure
  // falls by 5.
  DMM_decreaseAvailableBufferedMemory(4096 + 100);  // whole KiB only
  DMM_updateAvailableMemoryOutputs();
  EXPECT_EQ(figure(DIA_FreeLogMemory), 98294u - 5);
  ASSERT_EQ(DMM_DeallocateMemory(&h), 1);
  // Only the pages come back; the 5 KiB taken from the budget stay gone. The total does not move
  // with use.
  EXPECT_EQ(figure(DIA_FreeLogMemory), 98304u - 5);
  EXPECT_EQ(figure(DIA_FreeContLogMemory), 5120u);
  EXPECT_EQ(figure(DIA_TotalLogMemory), 98304u);
}

TEST_F(DmmTest, BudgetStaysBetweenZeroAndTheBuildsBudget) {
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0x5B00000u);
  EXPECT_EQ(DMM_increaseAvailableBufferedMemory(1), 0x5B00000u);  // capped
  DMM_decreaseAvailableBufferedMemory(0x5B00000u - 1000);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 1000u);
  // A take is all or nothing, unlike the decrease further down, which takes what there is and
  // stops at zero.
  EXPECT_EQ(DMM_takeAvailableBufferedMemory(1024), 0);  // short: nothing taken
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 1000u);
  EXPECT_EQ(DMM_takeAvailableBufferedMemory(1000), 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0u);
  DMM_decreaseAvailableBufferedMemory(5);  // floored
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0u);
  EXPECT_EQ(DMM_increaseAvailableBufferedMemory(3968), 3968u);
  // In 32 bits 3,968 + 0xFFFFFFFF would wrap to 3,967, so the cap has to hold for sums that
  // overflow too.
  EXPECT_EQ(DMM_increaseAvailableBufferedMemory(0xFFFFFFFFu), 0x5B00000u);
  EXPECT_EQ(DMM_roundMemoryUpToNearestPageSize(3968), 4096u);
  EXPECT_EQ(DMM_roundMemoryUpToNearestPageSize(8686), 9216u);
  EXPECT_EQ(DMM_roundMemoryUpToNearestPageSize(2048), 2048u);
  // The next page boundary would be 2^32, which does not fit, so the value stays at the maximum
  // instead of wrapping to 0.
  EXPECT_EQ(DMM_roundMemoryUpToNearestPageSize(0xFFFFFFFFu), 0xFFFFFFFFu);
  // Power-up puts the budget back.
  DMM_PowerUp_Init();
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0x5B00000u);
}

TEST_F(DmmTest, ScatteredPagesFailAContiguousRequestAndMarkNothing) {
  // Uses every even page, which leaves 2,560 free pages with no two of them adjacent.
  for (uint16_t p = 2; p <= DMM_POOL_PAGES; p += 2) ASSERT_EQ(DMM_GetPage(p), 1);
  ASSERT_EQ(DMM_GetNumberOfFreePages(), 2560);
  // A copy of the bitmap taken before the request, to prove that the failed search gave back any
  // page it marked.
  const auto free_map = PageAvailable;
  EXPECT_EQ(DMM_GetContiguousBlocks(2, 3), 0);
  EXPECT_EQ(PageAvailable, free_map);
  // Links left behind by the failed attempt would join pages that belong to no object.
  for (uint16_t p = 1; p <= DMM_POOL_PAGES; ++p) ASSERT_EQ(DMM_GetNextPage(p), 0) << p;
  uint16_t h = 0;
  uint8_t* address = nullptr;
  // 1,025 bytes need two adjacent pages, one byte more than a single page could serve.
  EXPECT_EQ(DMM_AllocateBlockMemory(0x1980, &h, 1025, &address), 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DmmUsedList[0], 0);
  // Single pages still make one-page blocks, from the first free page on.
  EXPECT_EQ(DMM_GetContiguousBlocks(1, 3), 1);
  EXPECT_EQ(DMM_GetNextPage(1), 3);
  EXPECT_EQ(DMM_GetNextPage(3), 5);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 2557);
}

TEST_F(DmmTest, BlockMemoryAndCmtRingsTakeContiguousBlocks) {
  uint16_t block = 0;
  uint8_t* address = nullptr;
  ASSERT_EQ(DMM_AllocateBlockMemory(0x1980, &block, 3000, &address), 1);
  const DmmObjectRecord& object = DmmObject[block - 1];
  EXPECT_EQ(object.kind, DMM_KIND_BLOCK);
  EXPECT_EQ(object.page_count, 3);
  EXPECT_EQ(object.depth, 1u);
  EXPECT_EQ(address, DMM_GetMemoryPtr(object.first_page));
  uint16_t none = 5;
  // An empty block succeeds with handle 0, as an empty log does.
  EXPECT_EQ(DMM_AllocateBlockMemory(0x1980, &none, 0, &address), 1);
  EXPECT_EQ(none, 0);

  uint16_t ring = 0;
  // Each block is rounded up to whole pages separately: 2,100 bytes take 3 pages, four blocks take
  // 12.
  ASSERT_EQ(DMM_allocCmtBufferMemory(0xCA40, &ring, 2100, 4), 1);  // 4 blocks of 3 pages
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120 - 3 - 12);
  std::vector<uint8_t*> blocks;
  for (uint32_t k = 0; k < 4; ++k) blocks.push_back(DMM_getCmtBufMemPointer(ring, k));
  // In this empty pool the four blocks follow one another directly, 3,072 bytes apart.
  for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(blocks[k] - blocks[k - 1], 3 * 1024) << k;
  EXPECT_EQ(DMM_getCmtBufMemPointer(ring, 4), nullptr);
  EXPECT_EQ(DMM_getCmtBufMemPointer(block, 0), nullptr);  // not a ring
  // Counts blocks from 1, while DMM_getCmtBufMemPointer counts from 0: block 2 here is index 1
  // there, three pages after the first.
  EXPECT_EQ(DMM_cmtGetNextpageData(2, ring), DmmObject[ring - 1].first_page + 3);

  EXPECT_EQ(DMM_DeallocateBlockMemory(block), 1);
  // The handle is passed by value and not cleared, so a second free has to be caught by the object
  // no longer being in use.
  EXPECT_EQ(DMM_DeallocateBlockMemory(block), 0);
  EXPECT_EQ(DMM_deallocCmtFileOrBufMemory(ring), 1);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DMM_FindBiggestContiguousBlock(), 5120);
}

TEST_F(DmmTest, DepthAndSizeProductsNeverWrap) {
  // 48,806,447 x 88 = 2^32 + 40: in 32 bits a 40-byte log.
  const uint32_t depth = 48806447;
  uint16_t h = 9;
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x0F80, &h, 88, depth, 0, DMM_LOCATION_HIGH_SPEED), 0);
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x0F80, &h, 88, depth, 0, DMM_LOCATION_BUFFERED), 0);
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x0F80, &h, 88, 2000000000, 0, DMM_LOCATION_HIGH_SPEED), 0);
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x0F80, &h, 88, 2000000000, 0, DMM_LOCATION_BUFFERED), 0);
  EXPECT_EQ(h, 0);
  // The extra slot the query adds makes 2^32 + 128, which would also look like a tiny log if it
  // wrapped.
  EXPECT_EQ(DMM_Query_Replacement(0, 88, depth), 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0x5B00000u);
  EXPECT_EQ(DmmUsedList[0], 0);
}

TEST_F(DmmTest, PresetCounterPlacesTheFirstRecord) {
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory_And_Set_Counter(0x0F80, &h, 100, 11, 120, DMM_LOCATION_HIGH_SPEED), 1);
  EXPECT_EQ(DMM_GetCounter(h), 120u);
  // The preset only sets the numbering and does not make records 0 to 119 exist.
  EXPECT_EQ(DMM_getNumRecords(h), 0u);
  ASSERT_EQ(DMM_memwrite(h, record_of(7, 100).data()), 1);
  // Record 120 sits in slot 120 mod 11 = 10: bytes 1000..1099 of the chain.
  EXPECT_EQ(DMM_GetMemoryPtr(DmmObject[h - 1].first_page)[1000], 7);
  EXPECT_EQ(read_back(h, 120, 100), record_of(7, 100));
  // Below the counter, yet refused, because it was not written to this log.
  EXPECT_TRUE(read_back(h, 119, 100).empty());
  // A location other than the pool needs a recorder's log as owner.
  uint16_t b = 0;
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x1000, &b, 26, 10, 0, DMM_LOCATION_BUFFERED), 0);
  EXPECT_EQ(b, 0);
}

TEST_F(DmmTest, SelfTestAcceptsRecordedChangesOnly) {
  DMM_BistFactory_Init();
  // After the reset of the self-test there is nothing to compare with, so the first run passes by
  // storing. Later runs compare against what it stored.
  EXPECT_EQ(DMM_bist(), 1);  // stores the CRCs
  EXPECT_EQ(DMM_bist(), 1);
  uint16_t h = 0;
  ASSERT_EQ(DMM_AllocateMemory(0x1000, &h, 26, 100), 1);  // changes go with their flags
  EXPECT_EQ(DMM_bist(), 1);
  NextPage[4000] = 17;  // a change nobody recorded
  EXPECT_EQ(DMM_bist(), 0);
  // Setting the flag declares the change to NextPage, and the next run accepts the table as it is.
  // The flag covers this table only: the change to DmmUnusedList below fails again.
  DMM_NextPage_change = 1;
  EXPECT_EQ(DMM_bist(), 1);
  // Flipping a bit guarantees a different value whatever the entry held.
  DmmUnusedList[5] ^= 1;
  EXPECT_EQ(DMM_bist(), 0);
}

TEST_F(DmmTest, HostHasNoHalfCycleFrequency) {
  EXPECT_EQ(DMM_getHalfCycleFreq(192), 0.0f);
  EXPECT_EQ(DMM_getHalfCycleFreq(0), 0.0f);
  EXPECT_EQ(DMMJZ_Get_Memory_Size(), 5120);
  std::array<uint16_t, 3> words{1, 2, 3};
  std::array<uint16_t, 3> copy{};
  // The count is in 16-bit words, not bytes: 3 copies all six bytes.
  DMM_move_16_bit_words(words.data(), copy.data(), 3);
  EXPECT_EQ(copy, words);
}

}  // namespace
