/*
 * Exercises logs kept in buffered mode: a write lands in a fixed RAM ring, a save moves the oldest
 * ring record into the recorder's log file, and a read is answered from whichever of the two holds
 * the record. DMM_updateLogFiles has to create the file before DMM_saveNextBufferedRecord can move
 * anything, so the file tests call them in that order. The first tests run without a file system,
 * the later ones over a temporary one. Handles start at 1, with 0 for none, so the global tables
 * are indexed with h - 1.
 */
#include "storage/dmm_buf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/debug.h"
#include "storage/dmm.h"
#include "storage/dmm_wf.h"
#include "support/temp_files.h"

namespace {

constexpr uint16_t kDataLog1 = 0x0F80;   // Data Recorder 1
constexpr uint16_t kDataLog21 = 0x0FA2;  // Data Recorder 21
constexpr uint16_t kWformLog1 = 0x0F94;  // Waveform Recorder 1
// The whole budget for buffered logs in bytes: 91 MiB, or 93,184 KiB.
constexpr uint32_t kBudget = 0x5B00000;

// The manager's state is global. The reset before each test is what lets the tests expect absolute
// page counts and budget figures.
class DmmBufTest : public ::testing::Test {
 protected:
  void SetUp() override { DMM_Factory_Init(1); }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed allocation
  // is therefore reported here while the test itself runs on with handle 0.
  static uint16_t buffered_log(uint16_t owner, uint16_t size, uint32_t depth, uint32_t preset = 0) {
    uint16_t h = 0;
    EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(owner, &h, size, depth, preset, DMM_LOCATION_BUFFERED), 1);
    EXPECT_NE(h, 0);
    return h;
  }
};

// Bytes count up from the record's number, so neighbouring records differ in every byte and a
// shifted copy shows as well. The values wrap at 256: records n and n + 256 look the same.
std::vector<uint8_t> record_of(uint32_t n, uint32_t size) {
  std::vector<uint8_t> r(size);
  for (uint32_t i = 0; i < size; ++i) r[i] = static_cast<uint8_t>(n + i);
  return r;
}

// DMM_memread puts four bytes ahead of the record, which are cut off here. The 0xEE fill makes
// bytes the read left untouched show up as a mismatch. An empty vector means the read was refused.
std::vector<uint8_t> read_back(uint16_t h, uint32_t n, uint32_t size) {
  std::vector<uint8_t> buffer(4 + size, 0xEE);
  if (DMM_memread(h, n, buffer.data()) == 0) return {};
  return std::vector<uint8_t>(buffer.begin() + 4, buffer.end());
}

// The log is 1001 deep, but unsaved records have only the ring's 100 slots to wait in. With
// nothing being saved, write 101 is refused, and the refusal leaves the counter at 100.
TEST_F(DmmBufTest, CircularDepth1000TakesAHundredRecordsAndMissesTheNext) {
  const uint16_t h = buffered_log(kDataLog1, 23, 1001);
  EXPECT_EQ(DmmObject[h - 1].location, DMM_LOCATION_BUFFERED);
  EXPECT_EQ(DmmObject[h - 1].page_count, 0);
  EXPECT_EQ(DMM_GetNumberOfFreePages(), 5120);  // no pool page
  EXPECT_STREQ(dmmbuf_bufInfo[h - 1].name, "C:/vyn_logs/dre1.bin");
  for (uint32_t n = 0; n < 100; ++n) ASSERT_EQ(DMM_memwrite(h, record_of(n, 23).data()), 1) << n;
  EXPECT_EQ(DMM_memwrite(h, record_of(100, 23).data()), 0);
  EXPECT_EQ(DMM_GetCounter(h), 100u);
  EXPECT_EQ(DMM_getNumRecords(h), 100u);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 100u);
  for (uint32_t n = 0; n < 100; ++n) EXPECT_EQ(read_back(h, n, 23), record_of(n, 23)) << n;
  EXPECT_TRUE(read_back(h, 100, 23).empty());
  // The file system is not started: nothing is saved and the ring stays full.
  EXPECT_EQ(DMM_saveNextBufferedRecord(h), 0);
  // The answer 1 says that an update was outstanding, not that it succeeded: rebuild_pending stays
  // set, so the request is still there for a later call.
  EXPECT_EQ(DMM_updateLogFiles(), 1);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].rebuild_pending, 1u);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 100u);
}

TEST_F(DmmBufTest, ChargesFollowTheKindOfLog) {
  // 23 x 1001 = 23,023 bytes need 23 pages of 1024.
  EXPECT_EQ(dmmbuf_determineMemoryUsage(DMM_KIND_RECORD_LOG, 23, 1001), 23552u);  // 23,023 rounded up
  // Three waveform records of 5,022 bytes are charged as five pages each, 15,360 bytes. Rounding
  // their total of 15,066 would give the same figure.
  EXPECT_EQ(dmmbuf_determineMemoryUsage(DMM_KIND_WAVEFORM_LOG, 5022, 3), 3u * 5120);
  // The result has to be wider than 32 bits. The product is exactly 171,875,000 pages, so no
  // rounding is added.
  EXPECT_EQ(dmmbuf_determineMemoryUsage(DMM_KIND_RECORD_LOG, 88, 2000000000), 176000000000u);  // no wrap
  const uint16_t data = buffered_log(kDataLog21, 88, 9121);
  EXPECT_STREQ(dmmbuf_bufInfo[data - 1].name, "C:/vyn_logs/dre21.bin");
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), kBudget - 802816);  // 88 x 9121 = 802,648 rounded up
  uint16_t wave = 0;
  ASSERT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &wave, 192, 8, 3, 0, DMM_LOCATION_BUFFERED), 1);
  EXPECT_STREQ(dmmbuf_bufInfo[wave - 1].name, "C:/vyn_logs/wre1.bin");
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), kBudget - 802816 - 15360);
  // The charges come back at power-up as they were.
  DMM_PowerUp_Init();
  // Both logs still exist after power-up, so the budget must not return to its full size.
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), kBudget - 802816 - 15360);
  uint16_t h = data;
  ASSERT_EQ(DMM_DeallocateMemory(&h), 1);
  ASSERT_EQ(DMM_Deallocate_WF_Memory(&wave), 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), kBudget);
}

TEST_F(DmmBufTest, RefusalsLeaveNoTrace) {
  uint16_t h = 0;
  // A record larger than the ring's 88-byte slot, a budget too short, an
  // owner that is no recorder's log.
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(kDataLog1, &h, 89, 10, 0, DMM_LOCATION_BUFFERED), 0);
  // Leaves 1,023 bytes. The log needs 230, but its charge is rounded up to 1,024, one byte more
  // than is left.
  DMM_decreaseAvailableBufferedMemory(kBudget - 1023);
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(kDataLog1, &h, 23, 10, 0, DMM_LOCATION_BUFFERED), 0);
  // Adding the full budget to the 1,023 bytes left is capped at the full budget, which restores
  // the starting state exactly.
  DMM_increaseAvailableBufferedMemory(kBudget);
  EXPECT_EQ(DMM_AllocateMemory_And_Set_Counter(0x1000, &h, 23, 10, 0, DMM_LOCATION_BUFFERED), 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(DmmUsedList[0], 0);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), kBudget);
  // A base still set would mean that a refused log kept its claim on a ring.
  for (const DmmbufBufInfo& info : dmmbuf_bufInfo) EXPECT_EQ(info.base, nullptr);
}

TEST_F(DmmBufTest, DroppingRecordsMovesTheCounterPastThem) {
  // The preset makes 7 the number of the first record, so the ten writes below are records 7 to
  // 16.
  const uint16_t h = buffered_log(kDataLog1, 13, 50, 7);
  for (uint32_t n = 7; n < 17; ++n) ASSERT_EQ(DMM_memwrite(h, record_of(n, 13).data()), 1);
  DMM_setNumRecords(h, 4);  // the six oldest go
  EXPECT_EQ(DMM_GetCounter(h), 17u);
  EXPECT_EQ(DMM_getNumRecords(h), 4u);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 4u);
  EXPECT_TRUE(read_back(h, 12, 13).empty());
  for (uint32_t n = 13; n < 17; ++n) EXPECT_EQ(read_back(h, n, 13), record_of(n, 13)) << n;
  uint8_t* slot = nullptr;
  ASSERT_EQ(dmmbuf_getRecordPtrFromBuffer(h, 13, &slot), 1);
  // Ring slots fill from 0 whatever the preset: record 13 is the seventh written, 13 - 7 = 6. The
  // drop moves no data, it only gives up the slots before this one.
  EXPECT_EQ(slot, dmmbuf_dreBuffer[0][6].data());
  EXPECT_EQ(dmmbuf_getRecordPtrFromBuffer(h, 12, &slot), 0);
}

// Collects the output across calls, since the table may arrive in several pieces. It lives outside
// the tests because capture has no other way to hand its text back.
std::string printed;
void capture(const char* format, std::va_list args) {
  // vsnprintf cuts a piece longer than 255 characters, so a longer one would fail the comparison
  // rather than overrun the buffer.
  char line[256];
  std::vsnprintf(line, sizeof line, format, args);
  printed += line;
}

TEST_F(DmmBufTest, BufferTableShowsEachObjectsPlace) {
  const uint16_t pool = [] {
    uint16_t h = 0;
    EXPECT_EQ(DMM_AllocateMemory(0x1000, &h, 26, 10), 1);
    return h;
  }();
  const uint16_t buffered = buffered_log(kDataLog1, 13, 10);
  ASSERT_EQ(DMM_memwrite(buffered, record_of(0, 13).data()), 1);
  printed.clear();
  registerDebugOutput(2, capture);
  DMM_printBufferInfo(2);
  // Unregistered before the checks, so that output from later tests does not reach this capture.
  registerDebugOutput(2, nullptr);
  EXPECT_EQ(printed.find("\nDMM Object Buffer Info:\n"
                         "Note - Buffer info is only applicable to objects in buffered logging mode.\n\n"
                         "Idx:  Handle  Mode        Depth  #Recs  Head  Tail      BufPtr\n"
                         "====  ======  ====        =====  =====  ====  ====      ======\n\n"),
            0u);
  char ring[32];
  const auto base = reinterpret_cast<uintptr_t>(dmmbuf_dreBuffer[0][0].data());
  std::snprintf(ring, sizeof ring, "0x%08lx", static_cast<unsigned long>(base));
  // Idx is the handle minus one, and the Handle column shows the owner. Depth is the ring's 100
  // slots, not the 10 asked for. One write has moved Head to 1 while Tail stays at 0. Row 66 is
  // the last of the 67 objects and is unused.
  const std::string lines[] = {
      "  " + std::to_string(buffered - 1) + ":  0x0f80  Buffered      100      1     1     0  " + ring + "\n",
      "  " + std::to_string(pool - 1) + ":  0x1000  High-speed    N/A    N/A   N/A   N/A         N/A\n",
      " 66:  0x0000  N/A           N/A    N/A   N/A   N/A         N/A\n",
  };
  for (const std::string& line : lines) EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
}

// ---- the file steps, over a temporary directory ----------------------------

TEST_F(DmmBufTest, RecordsAreSavedToTheLogFileAndReadBackFromIt) {
  tempfs::TempFileSystem files;
  // Stop-when-Full, 3 sources, Depth 10: 11 slots of 23 bytes.
  const uint16_t h = buffered_log(kDataLog1, 23, 11);
  for (uint32_t n = 0; n < 3; ++n) ASSERT_EQ(DMM_memwrite(h, record_of(n, 23).data()), 1);
  // Not before the file exists.
  EXPECT_EQ(DMM_saveNextBufferedRecord(h), 0);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 3u);

  ASSERT_EQ(DMM_updateLogFiles(), 1);
  const auto fresh = files.contents("C:/vyn_logs/dre1.bin");
  ASSERT_TRUE(fresh.has_value());
  // The file gets its full size at creation: 11 x 23 = 253 bytes, before any record is saved.
  EXPECT_EQ(fresh->size(), 253u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].rebuild_pending, 0u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].depth, 11u);
  EXPECT_EQ(DMM_updateLogFiles(), 0);  // nothing asked

  ASSERT_EQ(DMM_saveNextBufferedRecord(h), 1);
  ASSERT_EQ(DMM_saveNextBufferedRecord(h), 1);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 1u);
  EXPECT_EQ(DMM_GetCounter(h), 3u);
  // Saving moves records from ring to file without changing the log's total: two in the file and
  // one in the ring still make three.
  EXPECT_EQ(DMM_getNumRecords(h), 3u);
  const auto saved = files.contents("C:/vyn_logs/dre1.bin");
  ASSERT_TRUE(saved.has_value());
  // Record n starts at byte n x 23 with nothing in front of it, so record 1 fills bytes 23 to 45.
  EXPECT_EQ(std::vector<uint8_t>(saved->begin() + 23, saved->begin() + 46), record_of(1, 23));
  // Records 0 and 1 now come from the file, 2 from the ring.
  for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(read_back(h, n, 23), record_of(n, 23)) << n;
  // The first read took the whole file ahead; record 2, saved after it,
  // reads back as saved.
  ASSERT_EQ(DMM_saveNextBufferedRecord(h), 1);
  EXPECT_EQ(read_back(h, 2, 23), record_of(2, 23));
  // An empty ring counts as success, so a result of 1 does not prove that a record was moved.
  EXPECT_EQ(DMM_saveNextBufferedRecord(h), 1);  // an empty ring
  // A failing file system keeps the record in the ring.
  ASSERT_EQ(DMM_memwrite(h, record_of(3, 23).data()), 1);
  files.fail_opens = true;
  EXPECT_EQ(DMM_saveNextBufferedRecord(h), 0);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 1u);
  // Reads go on in the file their first read opened.
  EXPECT_EQ(read_back(h, 0, 23), record_of(0, 23));
  files.fail_opens = false;

  // Freed: both flags set, and the next update deletes the file.
  uint16_t freed = h;
  // Works on a copy because deallocation clears the handle it is given, and h is still needed to
  // index the tables.
  ASSERT_EQ(DMM_DeallocateMemory(&freed), 1);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].update_requested, 1u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].rebuild_pending, 1u);
  ASSERT_EQ(DMM_updateLogFiles(), 1);
  EXPECT_FALSE(files.exists("C:/vyn_logs/dre1.bin"));
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].rebuild_pending, 0u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].name[0], '\0');
}

TEST_F(DmmBufTest, SavedWaveformRecordsReadBackFrozen) {
  tempfs::TempFileSystem files;
  uint16_t h = 0;
  ASSERT_EQ(DMM_Allocate_WF_Memory_And_Set_Counter(kWformLog1, &h, 24, 16, 5, 0, DMM_LOCATION_BUFFERED), 1);
  ASSERT_EQ(DMM_updateLogFiles(), 1);
  EXPECT_EQ(files.contents("C:/vyn_logs/wre1.bin")->size(), 5u * 1038);
  // The order matters: the header opens the record, the sample goes in, and the freeze completes
  // it. Only a frozen record can be read back.
  ASSERT_EQ(DMM_WF_Write_Header(h, 24, 16), 1);
  ASSERT_EQ(DMM_WF_Write(h, 0, TimeStamp{5, 6}, nullptr, 1), 1);
  ASSERT_EQ(DMM_WF_Is_Full_So_TriggerFreeze(h, TimeStamp{7, 8}, 0, 1.0f), 1);
  ASSERT_EQ(DMM_saveNextBufferedRecord(h), 1);
  EXPECT_EQ(DMM_getNumBufferedRecords(h), 0u);
  std::vector<uint8_t> header(30);
  ASSERT_EQ(DMM_WF_Read(h, 0, header.data(), 1), 1);
  uint32_t trigger = 0;
  // Copied bytewise because offset 22 is not aligned for a 32-bit read. The value is the first
  // field of the freeze's TimeStamp, 7, and not the sample's 5.
  std::memcpy(&trigger, header.data() + 22, 4);
  EXPECT_EQ(trigger, 7u);
  // The current record went to slot 1 of the ring and is not frozen.
  EXPECT_EQ(DMM_WF_Read(h, 1, header.data(), 1), 0);
}

TEST_F(DmmBufTest, FileUpdateWaitsForTheOldFileToGo) {
  tempfs::TempFileSystem files;
  const uint16_t h = buffered_log(kDataLog1, 13, 4);
  ASSERT_EQ(DMM_updateLogFiles(), 1);
  ASSERT_TRUE(files.exists("C:/vyn_logs/dre1.bin"));
  // A new log of another size for the same recorder replaces the file.
  uint16_t freed = h;
  ASSERT_EQ(DMM_DeallocateMemory(&freed), 1);
  const uint16_t again = buffered_log(kDataLog1, 18, 6);
  // The new log must reuse the freed object for this test to mean anything: only then does one
  // table entry hold both the old file and the request for the new one.
  ASSERT_EQ(again, h);
  // A single update both removes the old file of 4 x 13 = 52 bytes and creates the new one of 6 x
  // 18 = 108.
  ASSERT_EQ(DMM_updateLogFiles(), 1);
  EXPECT_EQ(files.contents("C:/vyn_logs/dre1.bin")->size(), 108u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].record_size, 18u);
  EXPECT_EQ(dmmbuf_fileInfo[h - 1].rebuild_pending, 0u);
}

// A writer, a reader, a saver and an allocator at once, outside any other
// lock: every record a read answers is whole.
TEST_F(DmmBufTest, ConcurrentWritesReadsSavesAndAllocations) {
  tempfs::TempFileSystem files;
  uint16_t pool = 0;
  ASSERT_EQ(DMM_AllocateMemory_And_Set_Counter(kDataLog1, &pool, 88, 51, 0, DMM_LOCATION_HIGH_SPEED), 1);
  const uint16_t buffered = buffered_log(kDataLog21, 88, 300);
  // Must come before the threads start. Without a file the saver moves nothing, the ring fills at
  // 100 records, and the main loop would wait for 3,000 without end.
  ASSERT_EQ(DMM_updateLogFiles(), 1);
  constexpr uint32_t kRecords = 3000;
  std::atomic<bool> done{false};
  std::atomic<uint32_t> torn{0};

  std::thread writer([&] {
    // The pool log overwrites its oldest record, so that write needs no retry. The buffered write
    // answers 0 while the ring is full and is repeated until the saver has made room.
    for (uint32_t n = 0; n < kRecords; ++n) {
      DMM_memwrite(pool, record_of(n, 88).data());
      while (DMM_memwrite(buffered, record_of(n, 88).data()) == 0 && !done) std::this_thread::yield();
    }
  });
  std::thread saver([&] {
    while (!done) DMM_saveNextBufferedRecord(buffered);
  });
  std::thread allocator([&] {
    // Keeps the page bitmap, the object lists and the budget changing under the other threads. The
    // budget is far above 4,096 bytes here, so each take succeeds and is matched by the give-back.
    while (!done) {
      uint16_t h = 0;
      DMM_AllocateMemory(0x1000, &h, 26, 40);
      DMM_takeAvailableBufferedMemory(4096);
      DMM_increaseAvailableBufferedMemory(4096);
      DMM_DeallocateMemory(&h);
    }
  });
  auto check = [&](uint16_t h) {
    const uint32_t counter = DMM_GetCounter(h);
    // Looks at the newest 20 records; the condition keeps the unsigned subtraction from wrapping
    // early on. A refused read is fine, since the record may have been overwritten meanwhile, but
    // one that answers must match completely.
    for (uint32_t n = counter > 20 ? counter - 20 : 0; n < counter; ++n) {
      const std::vector<uint8_t> r = read_back(h, n, 88);
      if (!r.empty() && r != record_of(n, 88)) ++torn;
    }
  };
  while (DMM_GetCounter(buffered) < kRecords) {
    check(pool);
    check(buffered);
  }
  // Set only after the buffered log has all its records, so the writer's retry loop cannot give up
  // early. The pool log is complete too, as each of its records is written before the buffered
  // one.
  done = true;
  writer.join();
  saver.join();
  allocator.join();
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(DMM_GetCounter(pool), kRecords);
  // Depth 51 leaves 50 readable records once the log is full.
  for (uint32_t n = kRecords - 50; n < kRecords; ++n) EXPECT_EQ(read_back(pool, n, 88), record_of(n, 88)) << n;
}

}  // namespace
