// The file-system front end over the kit of this host: its start-up and
// partition states, the working directory, the write counting, the kit's
// codes, and links, which are never followed.
#include "storage/filesys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "storage/flashstat.h"
#include "storage/fsbist.h"
#include "support/temp_drive.h"

namespace {

using tempdrive::Drive;

int open_write(const char* path) { return FILESYS_open(path, FILESYS_CREATE, FILESYS_MODE_READ_WRITE); }

// Writes the bytes into a new file; the kit's answer of the write.
int make_file(const char* path, const std::string& bytes) {
  const int fd = open_write(path);
  if (fd < 0) return fd;
  const int written = FILESYS_write(fd, bytes.data(), static_cast<uint32_t>(bytes.size()));
  FILESYS_close(fd);
  return written;
}

TEST(FileSystemFrontEnd, PartitionStatesFromNotTriedToMounted) {
  FILESYS_shutdown();
  for (int index = 0; index < 4; ++index) EXPECT_EQ(FILESYS_getPartitionFormatState(index), FILESYS_NOT_TRIED);
  EXPECT_EQ(FILESYS_getPartitionFormatState(7), FILESYS_NO_SUCH_PARTITION);
  EXPECT_EQ(FILESYS_getPartitionFormatState(-1), FILESYS_NO_SUCH_PARTITION);
  // Without a started file system every operation answers the kit's code.
  EXPECT_EQ(FILESYS_open("C:/x", FILESYS_READ, FILESYS_MODE_READ), FILESYS_NOT_STARTED);
  EXPECT_EQ(FILESYS_delete("/x"), FILESYS_NOT_STARTED);
  EXPECT_EQ(FILESYS_checkFileExists("/x"), 0);

  Drive drive;
  ASSERT_TRUE(drive.started());
  int c = -1;
  int d = -1;
  FILESYS_getPartitionStatuses(&c, &d);
  EXPECT_EQ(c, FILESYS_MOUNTED);
  EXPECT_EQ(d, FILESYS_MOUNTED);
  FILESYS_getPartitionStatuses(nullptr, &d);                         // either may be absent
  EXPECT_EQ(FILESYS_getPartitionFormatState(0), FILESYS_NOT_TRIED);  // A: and B: are never tried
}

TEST(FileSystemFrontEnd, ADriveThatWillNotOpenIsReformatted) {
  Drive drive(false);
  // Drive C: is a plain file: it cannot be opened, so it is formatted afresh.
  Drive::write(drive.directory() + "/C", "not a folder");
  ASSERT_EQ(FILESYS_init(0, 0), 1);
  EXPECT_EQ(FILESYS_getPartitionFormatState(2), FILESYS_REFORMATTED);
  EXPECT_EQ(FILESYS_getPartitionFormatState(3), FILESYS_MOUNTED);
  EXPECT_TRUE(std::filesystem::is_directory(drive.directory() + "/C"));

  // Formatting all of them: both mounted, both empty.
  ASSERT_EQ(make_file("D:/kept", "x"), 1);
  ASSERT_EQ(FILESYS_init(1, 1), 1);
  EXPECT_EQ(FILESYS_getPartitionFormatState(2), FILESYS_MOUNTED);
  EXPECT_EQ(FILESYS_getPartitionFormatState(3), FILESYS_MOUNTED);
  EXPECT_FALSE(Drive::exists(drive.host("D:/kept")));
}

TEST(FileSystemFrontEnd, WorkingDirectoryLosesItsTrailingSlash) {
  Drive drive;
  char cwd[64];
  ASSERT_EQ(FILESYS_getCwd(FSKIT_DRIVE_C, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "/");
  ASSERT_EQ(FILESYS_setCwd("/vyn_logs"), 0);
  char reported[64];
  ASSERT_EQ(fskit_currentDir(FsCaller::Meter, FSKIT_DRIVE_C, reported, sizeof reported), 0);
  EXPECT_STREQ(reported, "/vyn_logs/");  // the kit's form
  ASSERT_EQ(FILESYS_getCwd(FSKIT_DRIVE_C, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "/vyn_logs");
  // Relative paths start there, for that caller only.
  ASSERT_EQ(make_file("rel.bin", "ab"), 2);
  EXPECT_TRUE(Drive::exists(drive.host("/vyn_logs/rel.bin")));
  ASSERT_EQ(FILESYS_getCwd(FSKIT_DRIVE_C, cwd, sizeof cwd, FsCaller::ComtradeWriter), 0);
  EXPECT_STREQ(cwd, "/");
  EXPECT_EQ(FILESYS_setCwd("/vyn_logs/rel.bin"), FSKIT_ERR_NOT_FOUND);  // not a folder
}

TEST(FileSystemFrontEnd, OnlySuccessfulWritesAreCounted) {
  Drive drive;
  const uint32_t logs = flash_status_tracker.write_counts[FLASHSTAT_VYN_LOGS];
  const uint32_t other = flash_status_tracker.other_writes;
  const uint32_t bytes = FS_ThroughputMonitor.short_interval.bytes;
  ASSERT_EQ(make_file("C:/vyn_logs/dre9.bin", "12345"), 5);
  EXPECT_EQ(flash_status_tracker.write_counts[FLASHSTAT_VYN_LOGS], logs + 1);
  EXPECT_EQ(FS_ThroughputMonitor.short_interval.bytes, bytes + 5);

  // A write on a read-only descriptor fails and counts nothing.
  const int fd = FILESYS_open("C:/vyn_logs/dre9.bin", FILESYS_READ, FILESYS_MODE_READ);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FILESYS_write(fd, "x", 1), FSKIT_ERR_ACCESS);
  FILESYS_close(fd);
  EXPECT_EQ(FILESYS_write(fd, "x", 1), FSKIT_ERR_NOT_OPEN);
  EXPECT_EQ(flash_status_tracker.write_counts[FLASHSTAT_VYN_LOGS], logs + 1);
  EXPECT_EQ(FS_ThroughputMonitor.short_interval.bytes, bytes + 5);

  ASSERT_EQ(make_file("/elsewhere.bin", "1"), 1);
  EXPECT_EQ(flash_status_tracker.other_writes, other + 1);
}

TEST(FileSystemFrontEnd, KitCodesAndOpenFlags) {
  Drive drive;
  EXPECT_EQ(FILESYS_open("/missing", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_NOT_FOUND);
  EXPECT_EQ(FILESYS_open("/no_folder/x", FILESYS_CREATE, FILESYS_MODE_READ_WRITE), FSKIT_ERR_INVALID_NAME);
  EXPECT_EQ(FILESYS_open("E:/x", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_INVALID_NAME);
  EXPECT_EQ(FILESYS_open("/a/../b", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_INVALID_NAME);

  ASSERT_EQ(make_file("/f.bin", "hello"), 5);
  EXPECT_EQ(FILESYS_open("/f.bin", FILESYS_CREATE_NEW, FILESYS_MODE_WRITE), FSKIT_ERR_EXISTS);
  // Append (130) adds to the end; truncate (90) empties first.
  int fd = FILESYS_open("/f.bin", FILESYS_APPEND, FILESYS_MODE_WRITE);
  ASSERT_GE(fd, 0);
  // One writer at a time.
  EXPECT_EQ(FILESYS_open("/f.bin", FILESYS_READ_WRITE, FILESYS_MODE_READ_WRITE), FSKIT_ERR_OPEN_FOR_WRITE);
  EXPECT_EQ(FILESYS_write(fd, "!", 1), 1);
  FILESYS_close(fd);
  EXPECT_EQ(Drive::read(drive.host("/f.bin")), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '!'}));
  fd = FILESYS_open("/f.bin", FILESYS_TRUNCATE, FILESYS_MODE_WRITE);
  ASSERT_GE(fd, 0);
  FilesysStatus st{};
  ASSERT_EQ(FILESYS_stat(fd, &st), 0);
  EXPECT_EQ(st.size, 0u);
  FILESYS_close(fd);

  // Read-only is the file's write bit, and the kit itself keeps to it
  // (root would write the file otherwise).
  ASSERT_EQ(FILESYS_setAttributes("/f.bin", FILESYS_ATTR_READ_ONLY), 0);
  uint32_t bits = 0;
  ASSERT_EQ(FILESYS_getAttributes("/f.bin", &bits), 0);
  EXPECT_EQ(bits, FILESYS_ATTR_READ_ONLY);
  EXPECT_EQ(FILESYS_open("/f.bin", FILESYS_TRUNCATE, FILESYS_MODE_WRITE), FSKIT_ERR_READ_ONLY);
  EXPECT_EQ(FILESYS_delete("/f.bin"), FSKIT_ERR_READ_ONLY);
  EXPECT_EQ(FILESYS_checkFileExists("/f.bin"), 1);
  ASSERT_EQ(FILESYS_setAttributes("/f.bin", 0), 0);
  EXPECT_EQ(FILESYS_delete("/f.bin"), 0);
  EXPECT_EQ(FILESYS_delete("/f.bin"), FSKIT_ERR_NOT_FOUND);

  ASSERT_EQ(FILESYS_makeDirectory("/dir"), 0);
  EXPECT_EQ(FILESYS_makeDirectory("/dir"), FSKIT_ERR_EXISTS);
  ASSERT_EQ(FILESYS_getAttributes("/dir", &bits), 0);
  EXPECT_EQ(bits, FILESYS_ATTR_DIRECTORY);
  ASSERT_EQ(make_file("/dir/x", "1"), 1);
  EXPECT_EQ(FILESYS_removeDirectory("/dir"), FSKIT_ERR_NOT_EMPTY);
  EXPECT_EQ(FILESYS_open("/dir", FILESYS_CREATE, FILESYS_MODE_READ_WRITE), FSKIT_ERR_ACCESS);
  FilesysListing listing{};
  ASSERT_EQ(FILESYS_openDirectory("/dir/", &listing), 0);
  ASSERT_EQ(FILESYS_readDirectory(&listing), 0);
  EXPECT_STREQ(listing.name, "x");
  EXPECT_EQ(FILESYS_readDirectory(&listing), FSKIT_ERR_NOT_FOUND);
  FILESYS_closeDirectory(&listing);
}

TEST(FileSystemFrontEnd, LinksAreNeverFollowed) {
  Drive drive;
  // Outside the drive: a folder and a file that must stay untouched.
  const std::string outside = drive.directory() + "/outside";
  std::filesystem::create_directory(outside);
  Drive::write(outside + "/target", "secret");
  ASSERT_EQ(FILESYS_makeDirectory("/dir"), 0);
  std::filesystem::create_symlink(outside + "/target", drive.host("/dir/file_link"));
  std::filesystem::create_directory_symlink(outside, drive.host("/dir/folder_link"));
  std::filesystem::create_hard_link(outside + "/target", drive.host("/dir/hard_link"));
  ::mkfifo(drive.host("/dir/fifo").c_str(), 0600);

  EXPECT_EQ(FILESYS_open("/dir/file_link", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_open("/dir/file_link", FILESYS_TRUNCATE, FILESYS_MODE_WRITE), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_open("/dir/folder_link/target", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_open("/dir/folder_link/new", FILESYS_CREATE, FILESYS_MODE_READ_WRITE), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_setCwd("/dir/folder_link"), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_setAttributes("/dir/file_link", FILESYS_ATTR_READ_ONLY), FSKIT_ERR_ACCESS);
  FilesysListing listing{};
  EXPECT_EQ(FILESYS_openDirectory("/dir/folder_link", &listing), FSKIT_ERR_ACCESS);
  // A second name of a file outside takes no write; a fifo is no file.
  EXPECT_EQ(FILESYS_open("/dir/hard_link", FILESYS_TRUNCATE, FILESYS_MODE_WRITE), FSKIT_ERR_ACCESS);
  EXPECT_EQ(FILESYS_open("/dir/fifo", FILESYS_READ, FILESYS_MODE_READ), FSKIT_ERR_ACCESS);
  // Deleting a link removes the link.
  EXPECT_EQ(FILESYS_delete("/dir/file_link"), 0);
  EXPECT_FALSE(Drive::exists(drive.host("/dir/file_link")));

  // Formatting the drive removes what is in it, links as links.
  ASSERT_EQ(FILESYS_init(1, 0), 1);
  EXPECT_FALSE(Drive::exists(drive.host("/dir")));
  EXPECT_EQ(Drive::read(outside + "/target"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
  EXPECT_TRUE(std::filesystem::is_directory(outside));

  // A drive folder that is a link is no drive: it is replaced, not followed.
  FILESYS_shutdown();
  std::filesystem::remove_all(drive.directory() + "/D");
  std::filesystem::create_directory_symlink(outside, drive.directory() + "/D");
  ASSERT_EQ(FILESYS_init(0, 0), 1);
  EXPECT_EQ(FILESYS_getPartitionFormatState(3), FILESYS_REFORMATTED);
  EXPECT_FALSE(std::filesystem::is_symlink(drive.directory() + "/D"));
  EXPECT_EQ(Drive::read(outside + "/target"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
}

TEST(FileSystemFrontEnd, DriveDirectoryMustBeUsable) {
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  Drive drive(false);
  const std::string& top = drive.directory();
  std::string reason;
  EXPECT_EQ(FSKIT_useDriveDirectory(top.c_str(), &reason), 0);
  EXPECT_EQ(reason, "a drive directory is in use already");
  FSKIT_releaseDriveDirectory();
  Drive::write(top + "/plain", "x");
  std::filesystem::create_directory(top + "/real");
  std::filesystem::create_directory_symlink(top + "/real", top + "/link");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case refused[] = {
      {top + "/plain", top + "/plain is not a directory"},
      {top + "/plain/below", top + "/plain is not a directory"},
      {top + "/link", top + "/link is a symbolic link"},
      {top + "/link/", top + "/link is a symbolic link"},
      {top + "/link/below", top + "/link is a symbolic link"},
      {top + "/missing/below", top + "/missing does not exist"},
      {"", "no directory given"},
  };
  for (const Case& c : refused) {
    reason.clear();
    EXPECT_EQ(FSKIT_useDriveDirectory(c.path.c_str(), &reason), 0) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    EXPECT_FALSE(FSKIT_haveDriveDirectory());
  }
  EXPECT_FALSE(Drive::exists(top + "/real/below")) << "nothing made through the link";
  // Made when missing, mode 0700; a trailing slash names the same folder.
  const std::string fresh = top + "/fresh/";
  ASSERT_EQ(FSKIT_useDriveDirectory(fresh.c_str(), &reason), 1) << reason;
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  FSKIT_releaseDriveDirectory();
}

// The lock is the directory's own: another program (another open of the
// directory) cannot take it while the meter holds it, whatever is removed
// from the directory, and the meter cannot take a directory another holds.
TEST(FileSystemFrontEnd, TheDriveLockCannotBeDefeatedByRemovingFiles) {
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  Drive drive(true);
  ASSERT_TRUE(drive.started());
  const std::string& top = drive.directory();
  const auto another_program_locks = [&] {
    const int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  EXPECT_FALSE(another_program_locks());
  // A "stale lock" clean-up: everything in the directory goes.
  FILESYS_shutdown();
  for (const auto& entry : std::filesystem::directory_iterator(top)) std::filesystem::remove_all(entry.path());
  EXPECT_FALSE(another_program_locks());
  FSKIT_releaseDriveDirectory();
  EXPECT_TRUE(another_program_locks()) << "free once given up";

  const int other = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  std::string reason;
  EXPECT_EQ(FSKIT_useDriveDirectory(top.c_str(), &reason), 0);
  EXPECT_EQ(reason, "it is in use by another program");
  ::close(other);
  EXPECT_EQ(FSKIT_useDriveDirectory(top.c_str(), &reason), 1) << reason;
  FSKIT_releaseDriveDirectory();
}

}  // namespace
