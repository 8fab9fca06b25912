// The user-file interface: its folders and their limits, the callers'
// rights, last errors and working folders, the flash credits writes pay,
// paths made canonical, and the interface offline without a drive.
#include "storage/ufsi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/flashstat.h"
#include "storage/flshacct.h"
#include "storage/ufsi_dirs.h"
#include "support/temp_drive.h"

namespace {

using tempdrive::Drive;

constexpr FsCaller kIec = FsCaller::Iec61850Stack;
constexpr FsCaller kFtp = FsCaller::FileTransferChild;
constexpr FsCaller kWriter = FsCaller::ComtradeWriter;

UfsiLastError last(FsCaller caller) {
  UfsiLastError e{};
  UFSI_getLastError(caller, &e);
  return e;
}

// A whole file written with mode "w": 0, or the last error's kind.
uint32_t write_file(FsCaller caller, const char* path, const std::string& bytes) {
  UfsiFile file;
  if (UFSI_openFile(caller, path, "w", &file) != 0) return last(caller).kind;
  const int n = UFSI_writeFile(caller, bytes.data(), 1, static_cast<uint32_t>(bytes.size()), &file);
  UFSI_closeFile(caller, &file);
  return n == static_cast<int>(bytes.size()) ? 0 : last(caller).kind;
}

const UfsiDir& dir(const char* path) {
  for (const UfsiDir& d : ufsi_theUfsiDirs)
    if (std::string(d.path) == path) return d;
  return ufsi_theUfsiDirs[0];
}

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.started()); }
  Drive drive_;
};

TEST_F(UserFiles, FoldersAtFactoryInit) {
  for (const char* folder : {"/IEC61850", "/COMTRADE_1", "/COMTRADE_2", "/CALIBRATION"})
    EXPECT_TRUE(std::filesystem::is_directory(drive_.user(folder))) << folder;
  EXPECT_EQ(dir("/IEC61850").max_files, 2u);
  EXPECT_EQ(dir("/IEC61850").max_bytes, 220160u);
  EXPECT_EQ(dir("/IEC61850").permissions, 0u);
  EXPECT_EQ(dir("/CALIBRATION").max_files, 1u);
  EXPECT_EQ(dir("/CALIBRATION").max_bytes, 53248u);
  for (const char* folder : {"/COMTRADE_1", "/COMTRADE_2", "/CALIBRATION"})
    EXPECT_EQ(dir(folder).permissions, UFSI_READ_ONLY) << folder;

  // Factory init without wiping all keeps "/CALIBRATION" and its file;
  // everything else goes.
  ASSERT_EQ(write_file(kIec, "/IEC61850/a.cid", "cid"), 0u);
  ASSERT_EQ(write_file(kIec, "/CALIBRATION/cal.bin", "cal"), 0u);
  Drive::write(drive_.user("/stray"), "x");
  ASSERT_EQ(UFSI_factoryInit(0), 0);
  UFSI_powerupInit();
  EXPECT_TRUE(Drive::exists(drive_.user("/CALIBRATION/cal.bin")));
  EXPECT_FALSE(Drive::exists(drive_.user("/IEC61850/a.cid")));
  EXPECT_FALSE(Drive::exists(drive_.user("/stray")));
  EXPECT_EQ(dir("/CALIBRATION").bytes_used, 3u);
  ASSERT_EQ(UFSI_factoryInit(1), 0);
  EXPECT_FALSE(Drive::exists(drive_.user("/CALIBRATION/cal.bin")));
}

TEST_F(UserFiles, LimitsOfFilesAndBytes) {
  // The root takes no file.
  EXPECT_EQ(write_file(kIec, "/x.txt", "x"), UFSI_ERR_TOO_MANY_FILES);
  // "/IEC61850" takes two files.
  ASSERT_EQ(write_file(kIec, "/IEC61850/one", "1"), 0u);
  ASSERT_EQ(write_file(kIec, "/IEC61850/two", "22"), 0u);
  EXPECT_EQ(write_file(kIec, "/IEC61850/three", "3"), UFSI_ERR_TOO_MANY_FILES);
  EXPECT_EQ(dir("/IEC61850").bytes_used, 3u);
  // Overwriting takes the old size off first.
  ASSERT_EQ(write_file(kIec, "/IEC61850/two", "2222"), 0u);
  EXPECT_EQ(dir("/IEC61850").bytes_used, 5u);

  // A write that would pass 220160 bytes deletes the file being written.
  UfsiFile file;
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/two", "w", &file), 0);
  const std::string big(220160, 'b');
  EXPECT_EQ(UFSI_writeFile(kIec, big.data(), 1, static_cast<uint32_t>(big.size()), &file), -1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_FOLDER_FULL);
  EXPECT_FALSE(Drive::exists(drive_.user("/IEC61850/two")));
  EXPECT_EQ(dir("/IEC61850").bytes_used, 1u);

  // An append past the limit is refused and the file kept.
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/one", "a", &file), 0);
  EXPECT_EQ(UFSI_writeFile(kIec, big.data(), 1, static_cast<uint32_t>(big.size()), &file), -1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_FOLDER_FULL);
  EXPECT_EQ(UFSI_writeFile(kIec, "+", 1, 1, &file), 1);
  UFSI_closeFile(kIec, &file);
  EXPECT_EQ(Drive::read(drive_.user("/IEC61850/one")), (std::vector<uint8_t>{'1', '+'}));
  EXPECT_EQ(dir("/IEC61850").bytes_used, 2u);
  // Append needs an existing file.
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/none", "a", &file), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NO_FILE);
}

TEST_F(UserFiles, CallersRightsErrorsAndFolders) {
  // The file-transfer child cannot write into a read-only folder; the
  // COMTRADE writer can write into its own.
  EXPECT_EQ(write_file(kFtp, "/CALIBRATION/cal.bin", "c"), UFSI_ERR_NOT_PERMITTED);
  UFSI_initCmtUfsi(808, 1000, 2, 0);
  EXPECT_EQ(write_file(kWriter, "/COMTRADE_1/cmt00000.cfg", "cfg"), 0u);
  EXPECT_EQ(UFSI_deleteFile(kFtp, "/COMTRADE_1/cmt00000.cfg"), 1);
  EXPECT_EQ(last(kFtp).kind, UFSI_ERR_NOT_PERMITTED);
  // Each caller has its own last error; the meter itself has none.
  EXPECT_EQ(write_file(kWriter, "/root_file", "x"), UFSI_ERR_TOO_MANY_FILES);
  EXPECT_EQ(write_file(kFtp, "/CALIBRATION/cal.bin", "c"), UFSI_ERR_NOT_PERMITTED);
  EXPECT_EQ(last(kWriter).kind, UFSI_ERR_TOO_MANY_FILES);
  UfsiLastError untouched{99, 99};
  UFSI_getLastError(FsCaller::Meter, &untouched);
  EXPECT_EQ(untouched.kind, 99u);

  // Working folders per caller; relative names start there.
  ASSERT_EQ(UFSI_becomeFileUser(kIec), 0);
  ASSERT_EQ(UFSI_changeWorkingDirectory(kIec, "IEC61850"), 0);
  char cwd[UFSI_MAX_PATH + 1];
  UFSI_getWorkingDirectory(kIec, cwd, sizeof cwd);
  EXPECT_STREQ(cwd, "/IEC61850");
  UFSI_getWorkingDirectory(kFtp, cwd, sizeof cwd);
  EXPECT_STREQ(cwd, "/");
  ASSERT_EQ(write_file(kIec, "rel.cid", "r"), 0u);
  EXPECT_TRUE(Drive::exists(drive_.user("/IEC61850/rel.cid")));
  EXPECT_EQ(UFSI_changeWorkingDirectory(kIec, "/NOPE"), 3);
  ASSERT_EQ(UFSI_changeWorkingDirectory(kIec, "/"), 0);
  EXPECT_EQ(UFSI_changeWorkingDirectory(kIec, ".."), 0);  // at the root, ".." stays
  UFSI_getWorkingDirectory(kIec, cwd, sizeof cwd);
  EXPECT_STREQ(cwd, "/");

  // Reading back, listing and deleting.
  UfsiFile file;
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/rel.cid", "r", &file), 0);
  char byte = 0;
  EXPECT_EQ(UFSI_readFile(kIec, &byte, 1, 1, &file), 1);
  EXPECT_EQ(byte, 'r');
  // A write on a file opened for reading fails with -1 and the kit's code.
  EXPECT_EQ(UFSI_writeFile(kIec, "x", 1, 1, &file), -1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_OTHER);
  EXPECT_EQ(last(kIec).detail, FILESYS_ERR_ACCESS);
  EXPECT_EQ(UFSI_fileSize(&file), 1u);
  EXPECT_NE(UFSI_fileCreationTimeStamp(&file), 0u);
  UFSI_closeFile(kIec, &file);
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/none", "r", &file), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NO_FILE);
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/rel.cid", "x", &file), 1);

  EXPECT_EQ(UFSI_makeFileReadOnly(kIec, "/IEC61850/rel.cid", 1), 1);
  EXPECT_EQ(UFSI_makeFileReadOnly(kIec, "/IEC61850", 1), 0);  // folders are refused
  EXPECT_EQ(UFSI_deleteFile(kIec, "/IEC61850/rel.cid"), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NOT_PERMITTED);
  UfsiListing listing;
  ASSERT_EQ(UFSI_openDirectory(kIec, "/IEC61850", &listing), 0);
  ASSERT_EQ(UFSI_readDirectory(kIec, &listing), 0);
  EXPECT_STREQ(listing.name, "rel.cid");
  EXPECT_EQ(listing.is_file, 1u);
  EXPECT_EQ(listing.size, 1u);
  EXPECT_EQ(UFSI_readDirectory(kIec, &listing), 5);
  UFSI_closeDirectory(kIec, &listing);
  // Deleting all files clears their read-only bits first.
  EXPECT_EQ(UFSI_deleteAllFilesInDir(kIec, "/IEC61850"), 1);
  EXPECT_FALSE(Drive::exists(drive_.user("/IEC61850/rel.cid")));
  EXPECT_EQ(dir("/IEC61850").bytes_used, 0u);
  EXPECT_EQ(UFSI_deleteFile(kIec, "/IEC61850/rel.cid"), 4);

  EXPECT_EQ(UFSI_clearFolderAttribute("/CALIBRATION", UFSI_READ_ONLY), 1);
  EXPECT_EQ(write_file(kFtp, "/CALIBRATION/cal.bin", "c"), 0u);
  EXPECT_EQ(UFSI_setFolderAttribute("/CALIBRATION/cal.bin", UFSI_READ_ONLY), 0);
}

TEST_F(UserFiles, WritesPayFlashCredits) {
  const int32_t iec = 0;
  FLSHACCT_reinitAccount(FLSHACCT_IEC61850, iec);
  const uint32_t full = FLSHACCT_getAccountBalance(FLSHACCT_IEC61850, iec);
  // A first write of 100 bytes to a new file: 1 + 16.
  UfsiFile file;
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/a", "w", &file), 0);
  ASSERT_EQ(UFSI_writeFile(kIec, std::string(100, 'a').data(), 1, 100, &file), 100);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_IEC61850, iec), full - 17);
  // "/CALIBRATION" is free.
  const uint32_t before = FLSHACCT_getAccountBalance(FLSHACCT_IEC61850, iec);
  EXPECT_EQ(write_file(kWriter, "/CALIBRATION/cal.bin", "c"), 0u);
  EXPECT_EQ(FLSHACCT_getAccountBalance(FLSHACCT_IEC61850, iec), before);

  // Without credits and fund a write is refused: "w" files are deleted,
  // appended ones kept.
  FLSHACCT_clearAccountBalances();
  FLSHACCT_clearContingencyFund();
  EXPECT_EQ(UFSI_writeFile(kIec, "b", 1, 1, &file), -1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NO_CREDITS);
  EXPECT_FALSE(Drive::exists(drive_.user("/IEC61850/a")));
  FLSHACCT_factoryInit();
  ASSERT_EQ(write_file(kIec, "/IEC61850/b", "b"), 0u);
  FLSHACCT_clearAccountBalances();
  FLSHACCT_clearContingencyFund();
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/b", "a", &file), 0);
  EXPECT_EQ(UFSI_writeFile(kIec, "c", 1, 1, &file), -1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NO_CREDITS);
  UFSI_closeFile(kIec, &file);
  EXPECT_TRUE(Drive::exists(drive_.user("/IEC61850/b")));
  FLSHACCT_factoryInit();
}

TEST_F(UserFiles, BufferedWritesGoIn512ByteBlocks) {
  UfsiFile file;
  UfsiWriteBuffer buffer;
  ASSERT_EQ(UFSI_openFile(kIec, "/IEC61850/buffered", "w", &file), 0);
  const uint32_t writes = flash_status_tracker.other_writes;
  const std::string data(1000, 'd');
  EXPECT_EQ(UFSI_bufferWriteFile(kIec, data.data(), 1, 1000, &file, &buffer, 0, 1), 1000);
  EXPECT_EQ(flash_status_tracker.other_writes, writes + 1);  // 512 written
  EXPECT_EQ(buffer.fill, 488u);
  EXPECT_EQ(UFSI_bufferWriteFile(kIec, nullptr, 0, 0, &file, &buffer, 1, 0), 0);
  EXPECT_EQ(flash_status_tracker.other_writes, writes + 2);  // then 488
  UFSI_closeFile(kIec, &file);
  EXPECT_EQ(std::filesystem::file_size(drive_.user("/IEC61850/buffered")), 1000u);
}

// Paths that are refused, through every kind of operation: nothing changes
// inside the drive or outside it.
TEST_F(UserFiles, RefusedPaths) {
  const std::string outside = drive_.directory() + "/outside";
  std::filesystem::create_directory(outside);
  Drive::write(outside + "/target", "secret");
  ASSERT_EQ(write_file(kIec, "/IEC61850/real", "r"), 0u);
  std::filesystem::create_symlink(outside + "/target", drive_.user("/IEC61850/link"));
  ASSERT_EQ(UFSI_clearFolderAttribute("/CALIBRATION", UFSI_READ_ONLY), 1);
  std::filesystem::remove(drive_.user("/CALIBRATION"));
  std::filesystem::create_directory_symlink(outside, drive_.user("/CALIBRATION"));

  const std::string long_path = "/" + std::string(235, 'n');  // 236 characters
  // clang-format off
  const std::vector<std::string> refused = {
      "/..",  "/IEC61850/../..", "..", "/IEC61850/./x", "//x", "C:/x", "\\", "/IEC61850/a\\b",
      "/IEC61850/x/", "/IEC61850/a/b", "/NOPE/x", "", long_path,
  };
  // clang-format on
  for (const std::string& p : refused) {
    UfsiFile file;
    EXPECT_EQ(UFSI_openFile(kIec, p.c_str(), "w", &file), 1) << p;
    EXPECT_EQ(last(kIec).kind, UFSI_ERR_NAME) << p;
    EXPECT_EQ(UFSI_deleteFile(kIec, p.c_str()), 2) << p;
    UfsiListing listing;
    EXPECT_EQ(UFSI_openDirectory(kIec, p.c_str(), &listing), 3) << p;
    EXPECT_EQ(UFSI_makeFileReadOnly(kIec, p.c_str(), 1), 0) << p;
    if (p != "..") {
      EXPECT_EQ(UFSI_changeWorkingDirectory(kIec, p.c_str()), 2) << p;
    }
  }
  // A path of 235 characters is taken (the root then takes no file).
  UfsiFile file;
  EXPECT_EQ(UFSI_openFile(kIec, long_path.substr(0, 235).c_str(), "w", &file), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_TOO_MANY_FILES);
  // NUL ends a C text; inside a path it is refused.
  constexpr std::string_view with_nul("/IEC61850/a\0b", 13);
  EXPECT_EQ(UFSI_canonicalPath("/", with_nul, std::vector<const char*>{"/", "/IEC61850"}).kind, UfsiPathKind::Refused);

  // Links, in a folder or as the folder, are refused by the kit.
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/link", "w", &file), 1);
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/link", "r", &file), 1);
  EXPECT_EQ(write_file(kIec, "/CALIBRATION/new", "x"), UFSI_ERR_NAME);
  EXPECT_EQ(UFSI_makeFileReadOnly(kIec, "/IEC61850/link", 1), 0);
  UfsiListing listing;
  EXPECT_NE(UFSI_openDirectory(kIec, "/CALIBRATION", &listing), 0);
  // The wipe removes the links, not their targets.
  ASSERT_EQ(UFSI_factoryInit(1), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(drive_.user("/IEC61850/link")));
  EXPECT_TRUE(std::filesystem::is_directory(drive_.user("/CALIBRATION")));
  EXPECT_EQ(Drive::read(outside + "/target"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(outside), {}).size(), 1u);
}

TEST(UserFilesWithoutDrive, EveryCallAnswersOffline) {
  Drive drive(false);
  UFSI_factoryInit(1);
  EXPECT_FALSE(UFSI_isAvailable());
  UfsiFile file;
  EXPECT_EQ(UFSI_openFile(kIec, "/IEC61850/a", "w", &file), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_OFFLINE);
  EXPECT_EQ(UFSI_writeFile(kFtp, "x", 1, 1, &file), 0);
  EXPECT_EQ(last(kFtp).kind, UFSI_ERR_OFFLINE);
  UfsiListing listing;
  EXPECT_EQ(UFSI_openDirectory(kWriter, "/", &listing), 1);
  EXPECT_EQ(last(kWriter).kind, UFSI_ERR_OFFLINE);
  EXPECT_EQ(UFSI_deleteAllFilesInDir(kIec, "/IEC61850"), 0);
  EXPECT_EQ(UFSI_becomeFileUser(kIec), 1);
  EXPECT_EQ(last(kIec).kind, UFSI_ERR_NOT_FILE_USER);
}

TEST_F(UserFiles, OfflineSwitch) {
  UFSI_terminalSetFileSystemOnline(0);
  EXPECT_FALSE(UFSI_isAvailable());
  EXPECT_EQ(write_file(kIec, "/IEC61850/a", "a"), UFSI_ERR_OFFLINE);
  UFSI_terminalSetFileSystemOnline(0);  // already offline
  UFSI_terminalSetFileSystemOnline(1);
  UFSI_terminalSetFileSystemOnline(1);
  EXPECT_TRUE(UFSI_isAvailable());
  EXPECT_EQ(write_file(kIec, "/IEC61850/a", "a"), 0u);
}

}  // namespace
