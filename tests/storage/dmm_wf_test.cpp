#include "storage/dmm_wf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "framework/anydata.h"
#include "framework/fac.h"
#include "measure/demo.h"
#include "storage/dmm.h"
#include "storage/dmm_buf.h"

namespace {

constexpr uint16_t kWformLog1 = 0x0F94;  // the log register of Waveform Recorder 1

class DmmWfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DMM_Factory_Init(1);
    AnyData_Set_UINT32(&FAC_NomFreqNum, 60);
  }

  // A pool log of `depth` records of format `format`, its header written.
  uint16_t pool_log(uint16_t format, uint16_t depth, uint16_t location = DMM_LOCATION_HIGH_SPEED) {
    const WreFormat& f = WRE_WF_Samples_Cycles_Or_Half_Cycles[format];
    uint16_t h = 0;
    EXPECT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &h, f.half_cycles, f.samples, depth, 0, location), 1);
    EXPECT_NE(h, 0);
    EXPECT_EQ(DMM_WF_Write_Header(h, f.half_cycles, f.samples), 1);
    return h;
  }
};

template <typename T>
T field(const uint8_t* record, std::size_t at) {
  T v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

const TimeStamp kTrigger{1700000000, 250000};

void fill(uint16_t h, uint16_t recorder, uint32_t half_cycles) {
  for (uint32_t k = 0; k < half_cycles; ++k)
    ASSERT_EQ(DMM_WF_Write(h, recorder, TimeStamp{1700000000, k}, nullptr, 3), 1) << k;
}

TEST_F(DmmWfTest, FormatsTakeTheirRecordSizeInContiguousPages) {
  struct Expected {
    const char* label;
    uint32_t record_size;
    uint16_t pages;
  };
  // clang-format off
  const std::array<Expected, 14> table = {{
      {"1024x2", 4166, 5}, {"512x4", 4206, 5},  {"256x7", 3754, 4},  {"128x14", 3894, 4}, {"64x14", 2102, 3},
      {"64x28", 4174, 5},  {"32x12", 1038, 2},  {"32x26", 2214, 3},  {"32x40", 3390, 4},  {"32x54", 4566, 5},
      {"16x22", 1174, 2},  {"16x48", 2526, 3},  {"16x72", 3774, 4},  {"16x96", 5022, 5},
  }};
  // clang-format on
  for (uint16_t format = 0; format < 14; ++format) {
    SCOPED_TRACE(table[format].label);
    const WreFormat& f = WRE_WF_Samples_Cycles_Or_Half_Cycles[format];
    EXPECT_EQ(f.format, format);
    EXPECT_STREQ(WRE_Format_Enums[format].text, table[format].label);
    EXPECT_EQ(WRE_WF_Skip_Table[format].skip * f.samples, 1024);
    EXPECT_EQ(DMM_WF_RecordSize(f.half_cycles, f.samples), table[format].record_size);
    uint16_t h = pool_log(format, 2);
    EXPECT_EQ(DmmObject[h - 1].page_count, table[format].pages);
    EXPECT_EQ(DmmObject[h - 1].record_size, table[format].record_size);
    EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120 - 2 * table[format].pages);
    ASSERT_EQ(DMM_Deallocate_WF_Memory(&h), 1);
    EXPECT_EQ(h, 0);
  }
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);
}

TEST_F(DmmWfTest, DepthThreeOf16x96NeedsRunsOfFivePages) {
  // Every fifth page used: 4096 pages free, but no run of 5.
  for (uint16_t p = 5; p <= DMM_POOL_PAGES; p += 5) DMM_GetPage(p);
  uint16_t h = 77;
  EXPECT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &h, 192, 8, 3, 0, DMM_LOCATION_HIGH_SPEED), 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 4096);
  EXPECT_EQ(DmmUsedList[0], 0);
  // Free one run of 15 pages: the three blocks fit there.
  for (uint16_t p = 100; p <= 115; p += 5) DMM_FreePage(p);
  ASSERT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &h, 192, 8, 3, 0, DMM_LOCATION_HIGH_SPEED), 1);
  EXPECT_EQ(DmmObject[h - 1].first_page, 96);
  EXPECT_EQ(DMM_GetNextPage(96), 101);
  EXPECT_EQ(DMM_GetNextPage(101), 106);
  // Nothing asked: no object.
  EXPECT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &h, 192, 8, 0, 0, DMM_LOCATION_HIGH_SPEED), 1);
  EXPECT_EQ(h, 0);
}

TEST_F(DmmWfTest, TheSlotRingWrapsOnceTheRecordIsFull) {
  const uint16_t h = pool_log(13, 3);
  const uint8_t* record = dmm_wf_hsGetCurrentMemPtr(h);
  fill(h, 0, 191);
  EXPECT_EQ(DMM_WF_Is_WF_Full(h), 0);
  fill(h, 0, 1);
  EXPECT_EQ(DMM_WF_Is_WF_Full(h), 1);
  EXPECT_EQ(field<uint16_t>(record, 0), 0);  // next slot back at 0
  // The 193rd half cycle overwrites slot 0; the record stays full.
  ASSERT_EQ(DMM_WF_Write(h, 0, TimeStamp{1700000001, 42}, nullptr, 5), 1);
  EXPECT_EQ(field<uint16_t>(record, 2), 192);
  EXPECT_EQ(field<uint16_t>(record, 0), 1);
  EXPECT_EQ(field<uint16_t>(record + 30, 0), 5);  // gain stage of slot 0
  EXPECT_EQ(field<uint32_t>(record + 30, 2), 1700000001u);
  EXPECT_EQ(field<uint32_t>(record + 30, 6), 42u);
  EXPECT_EQ(DMM_WF_Is_WF_Full(h), 1);
}

TEST_F(DmmWfTest, SlotsCarryTheRecordersDemoSamples) {
  // 8 samples per half cycle: an even slot takes every 8th sample of the
  // first half of the row, an odd one of the second half.
  const uint16_t h = pool_log(13, 3);
  fill(h, 2, 3);
  const uint8_t* slot = dmm_wf_hsGetCurrentMemPtr(h) + 30;
  for (uint32_t s = 0; s < 3; ++s)
    for (uint32_t j = 0; j < 8; ++j)
      EXPECT_EQ(field<int16_t>(slot + 26 * s + 10, 2 * j), wfdemo_array[2][(s % 2) * 64 + 8 * j]) << s << ' ' << j;
  // Rows 7 and 8 hold two periods in 128 samples: each half cycle takes one.
  const uint16_t two = pool_log(2, 1);  // 128 samples per half cycle
  ASSERT_EQ(DMM_WF_Write(two, 7, kTrigger, nullptr, 0), 1);
  ASSERT_EQ(DMM_WF_Write(two, 7, kTrigger, nullptr, 0), 1);
  const uint8_t* slots = dmm_wf_hsGetCurrentMemPtr(two) + 30;
  for (uint32_t j = 0; j < 128; ++j) {
    ASSERT_EQ(field<int16_t>(slots + 10, 2 * j), wfdemo_array[7][j / 2]) << j;
    ASSERT_EQ(field<int16_t>(slots + 266 + 10, 2 * j), wfdemo_array[7][64 + j / 2]) << j;
  }
  // Recorder 13 has a row of zeros.
  const uint16_t other = pool_log(0, 1);
  ASSERT_EQ(DMM_WF_Write(other, 13, kTrigger, nullptr, 0), 1);
  const uint8_t* zero_slot = dmm_wf_hsGetCurrentMemPtr(other) + 30;
  for (uint32_t j = 0; j < 512; ++j) ASSERT_EQ(field<int16_t>(zero_slot + 10, 2 * j), 0) << j;
}

TEST_F(DmmWfTest, FreezeClosesTheRecordWithTheNominalRate) {
  const uint16_t h = pool_log(13, 3);
  const uint8_t* frozen = dmm_wf_hsGetCurrentMemPtr(h);
  fill(h, 0, 192);
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, kTrigger, -12, 0.5f), 1);
  EXPECT_EQ(field<uint16_t>(frozen, 20), 1);
  EXPECT_EQ(field<float>(frozen, 4), 960.0f);  // 2 x 60 Hz x 8 samples
  EXPECT_EQ(field<float>(frozen, 8), 0.5f);
  EXPECT_EQ(field<int16_t>(frozen, 12), -12);
  EXPECT_EQ(field<uint32_t>(frozen, 22), kTrigger.seconds);
  EXPECT_EQ(field<uint32_t>(frozen, 26), kTrigger.microseconds);
  EXPECT_EQ(DMM_GetCounter(h), 1u);
  EXPECT_EQ(DMM_getNumRecords(h), 1u);
  // A frozen record takes no more half cycles; the cursor is on the next block.
  EXPECT_NE(dmm_wf_hsGetCurrentMemPtr(h), frozen);
  AnyData_Set_UINT32(&FAC_NomFreqNum, 50);
  EXPECT_EQ(dmm_wf_samplingFrequency(192, 512), 51200.0f);
}

TEST_F(DmmWfTest, WritesToAFrozenRecordAreRefusedUntilItsHeaderIsRewritten) {
  const uint16_t h = pool_log(6, 1);  // depth 1: the freeze wraps onto the same block
  fill(h, 0, 24);
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, kTrigger, 0, 1.0f), 1);
  EXPECT_EQ(DMM_WF_Write(h, 0, kTrigger, nullptr, 0), 0);
  ASSERT_EQ(DMM_WF_Write_Header(h, 24, 16), 1);
  EXPECT_EQ(DMM_WF_Write(h, 0, kTrigger, nullptr, 0), 1);
  // A header that does not fit the log's records is refused.
  EXPECT_EQ(DMM_WF_Write_Header(h, 192, 16), 0);
}

TEST_F(DmmWfTest, ReadsOfferFrozenRecordsOnly) {
  const uint16_t h = pool_log(6, 2);
  std::vector<uint8_t> out(1038, 0xEE);
  EXPECT_EQ(DMM_WF_Read(h, 0, out.data(), 0), 0);  // nothing written yet
  fill(h, 1, 24);
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, kTrigger, 0, 1.0f), 1);
  ASSERT_EQ(DMM_WF_Write_Header(h, 24, 16), 1);
  fill(h, 1, 5);
  ASSERT_EQ(DMM_WF_Read(h, 0, out.data(), 0), 1);
  EXPECT_EQ(field<uint16_t>(out.data(), 2), 24);
  EXPECT_EQ(field<uint16_t>(out.data(), 20), 1);
  EXPECT_EQ(out[1037], static_cast<uint8_t>(wfdemo_array[1][64 + 4 * 15] >> 8));  // last sample of the last (odd) slot
  EXPECT_EQ(DMM_WF_Read(h, 1, out.data(), 0), 0);                                 // being filled

  // Header only: 30 bytes and nothing after them.
  std::vector<uint8_t> header(40, 0xEE);
  ASSERT_EQ(DMM_WF_Read(h, 0, header.data(), 1), 1);
  EXPECT_EQ(std::memcmp(header.data(), out.data(), 30), 0);
  for (std::size_t i = 30; i < 40; ++i) EXPECT_EQ(header[i], 0xEE) << i;

  // Records held 2 although block 1 is not frozen: in the window, still refused.
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, kTrigger, 0, 1.0f), 1);  // record 1, the cursor wraps to block 0
  ASSERT_EQ(DMM_WF_UnFreezeSome(h, 2), 1);                              // block 0 restarts
  EXPECT_EQ(DMM_getNumRecords(h), 2u);
  EXPECT_EQ(DMM_WF_Read(h, 0, out.data(), 0), 0);
  EXPECT_EQ(DMM_WF_Read(h, 1, out.data(), 0), 1);
  // Re-armed with nothing kept: no record is offered.
  ASSERT_EQ(DMM_WF_UnFreezeSome(h, 0), 1);
  EXPECT_EQ(DMM_WF_Read(h, 1, out.data(), 0), 0);
  EXPECT_EQ(DMM_WF_UnFreezeSome(0, 0), 0);
}

TEST_F(DmmWfTest, BufferedLogFillsItsRingOfTwentyAndReArmFreesIt) {
  const uint16_t h = pool_log(13, 100, DMM_LOCATION_BUFFERED);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0x5B00000u - 100 * 5120);
  for (uint32_t r = 0; r < 20; ++r) {
    fill(h, 0, 192);
    ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, kTrigger, 0, 1.0f), 1) << r;
    ASSERT_EQ(DMM_WF_Write_Header(h, 192, 8), r < 19 ? 1 : 0) << r;
  }
  EXPECT_EQ(DMM_GetCounter(h), 20u);
  EXPECT_EQ(DMM_getNumRecords(h), 20u);
  EXPECT_EQ(DMM_WF_Write(h, 0, kTrigger, nullptr, 0), 0);  // no current record
  std::vector<uint8_t> out(5022);
  for (uint32_t n = 0; n < 20; ++n) ASSERT_EQ(DMM_WF_Read(h, n, out.data(), 0), 1) << n;

  // Re-arm keeping nothing: the ring's slots are free again.
  ASSERT_EQ(DMM_WF_UnFreezeSome(h, 0), 1);
  EXPECT_EQ(DMM_GetCounter(h), 20u);
  EXPECT_EQ(DMM_getNumRecords(h), 0u);
  EXPECT_EQ(DMM_WF_Read(h, 19, out.data(), 0), 0);
  fill(h, 0, 1);
  EXPECT_EQ(DMM_WF_Is_WF_Full(h), 0);
  uint16_t freed = h;
  ASSERT_EQ(DMM_Deallocate_WF_Memory(&freed), 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0x5B00000u);
}

}  // namespace
