// The storage thread's pass over a started file system: buffered logs keep
// their whole Depth in their files, read back from the file as from the
// ring, and a save the drive refuses is told on the console.
#include "storage/storage_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/logreg.h"
#include "host/console_io.h"
#include "modules/ext.h"
#include "storage/dmm.h"
#include "storage/dre.h"
#include "storage/filesys.h"
#include "support/log_read.h"
#include "support/module_kit.h"
#include "support/temp_drive.h"
#include "support/temp_files.h"

namespace {

using logread::Read;
using modkit::Meter;
using tempdrive::Drive;

constexpr uint16_t kRecorder1 = 0x0800;
constexpr uint16_t kDataLog1 = 0x0F80;
constexpr uint16_t kRecordPulse = EPU_FIRST_TRIGGER_HANDLE;

class StorageThread : public ::testing::Test {
 protected:
  StorageThread() {
    Meter::create(DRE_MANAGER_HANDLE, kRecorder1);
    Meter::create(ENV_MANAGER_HANDLE, ENV_FIRST_HANDLE);
    Meter::create(EPU_MANAGER_HANDLE, EPU_FIRST_HANDLE);
    std::vector<uint16_t> links(19, 0);
    links[0] = REGCAT_handle_of(ENV_registers.outputs[0], 0);
    links[17] = kRecordPulse;
    comtest::Call c;
    c.a.type = ADT_HANDLE_LIST;
    AnyData_Set_UINT16_ARRAY_Element(&c.a, 19, 0);
    for (uint32_t k = 0; k < 19; ++k) AnyData_Set_UINT16_ARRAY_Element(&c.a, links[k], k + 1);
    EXPECT_EQ(c.run(kRecorder1, VYN_WRITE_INPUT_HANDLES), 1);
    EXPECT_EQ(Meter::write_u32(0x719C, 250), 1);  // Depth
    EXPECT_EQ(Meter::write_text(0xC15E, "Normal"), 1);
    Meter::online(kRecorder1);
  }
  void records(int n) {
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(Meter::pulse(kRecordPulse), 1);
      meter_.pass();
    }
  }
  static uint32_t position() {
    comtest::Call c;
    EXPECT_EQ(c.run(kDataLog1, 40), 1);
    return c.reply_u32();
  }
  static uint16_t log() { return LOG_get_log_handle(0); }

  Drive drive_;
  Meter meter_;
};

TEST_F(StorageThread, ANormalDataRecorderKeepsItsWholeDepth) {
  ASSERT_TRUE(drive_.started());
  // The first pass makes the log file: 251 slots of 13 bytes.
  STORAGE_servicePass();
  EXPECT_EQ(std::filesystem::file_size(drive_.host("C:/vyn_logs/dre1.bin")), 251u * 13);
  // 300 records, the ring emptied into the file every 60 seconds.
  for (int k = 0; k < 5; ++k) {
    records(60);
    STORAGE_servicePass();
    EXPECT_EQ(DMM_getNumBufferedRecords(log()), 0u);
  }
  EXPECT_EQ(position(), 300u);
  EXPECT_EQ(DMM_getNumRecords(log()), 251u);  // Depth + 1 slots held, Depth offered
  EXPECT_EQ(DRE_RecordsMissed[0], 0u);
  // The log offers its last 250 records, one second apart.
  EXPECT_EQ(Read(kDataLog1, 49).result, 0);
  for (uint32_t n = 50; n < 300; ++n) {
    const Read r(kDataLog1, n);
    ASSERT_EQ(r.result, 1) << n;
    EXPECT_EQ(r.seconds(), modkit::kStart + 1 + n) << n;
  }
  // Records still in the ring read the same as those in the file.
  records(3);
  EXPECT_EQ(DMM_getNumBufferedRecords(log()), 3u);
  EXPECT_EQ(Read(kDataLog1, 302).seconds(), modkit::kStart + 303);
  EXPECT_EQ(Read(kDataLog1, 299).seconds(), modkit::kStart + 300);
}

// A full drive: the log's file cannot be made or written. The console says
// so once per log until a save succeeds again; the records stay in the
// ring, readable, and go to the file once the drive takes them.
TEST_F(StorageThread, AFailedSaveIsToldOnceAndItsRecordsStayInTheRing) {
  tempfs::TempFileSystem files;
  files.fail_writes = true;
  std::string console;
  CON_set_sink([&](std::string_view text) { console.append(text); });
  const std::string told =
      "\nCannot save log C:/vyn_logs/dre1.bin: no space left on the drive; its records wait in memory\n\n>";
  const auto times_told = [&] {
    int n = 0;
    for (std::size_t at = console.find(told); at != std::string::npos; at = console.find(told, at + 1)) ++n;
    return n;
  };
  records(3);
  STORAGE_servicePass();
  EXPECT_EQ(times_told(), 1) << console;
  ASSERT_TRUE(files.contents("C:/vyn_logs/dre1.bin").has_value());
  EXPECT_EQ(files.contents("C:/vyn_logs/dre1.bin")->size(), 0u) << "the file could not be made";
  records(2);
  STORAGE_servicePass();
  STORAGE_servicePass();
  EXPECT_EQ(times_told(), 1) << "once, until a save succeeds";
  EXPECT_EQ(DMM_getNumBufferedRecords(log()), 5u);
  for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(Read(kDataLog1, n).result, 1) << n;

  files.fail_writes = false;
  STORAGE_servicePass();
  EXPECT_EQ(DMM_getNumBufferedRecords(log()), 0u);
  EXPECT_EQ(files.contents("C:/vyn_logs/dre1.bin")->size(), 251u * 13);
  for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(Read(kDataLog1, n).result, 1) << n;
  EXPECT_EQ(times_told(), 1);

  // Full again: told again.
  files.fail_writes = true;
  records(1);
  STORAGE_servicePass();
  EXPECT_EQ(times_told(), 2) << console;
  EXPECT_EQ(DMM_getNumBufferedRecords(log()), 1u);
  CON_set_sink(nullptr);
}

TEST_F(StorageThread, WithoutADriveTheRingFillsAndStops) {
  FILESYS_shutdown();
  STORAGE_servicePass();
  records(101);
  EXPECT_EQ(DMM_getNumBufferedRecords(log()), 100u);
  EXPECT_EQ(DRE_RecordsMissed[0], 1u);
  EXPECT_EQ(Read(kDataLog1, 99).seconds(), modkit::kStart + 100);
}

}  // namespace
