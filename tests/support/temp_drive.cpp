/*
 * Gives a test a private directory as its drive and turns drive paths into host paths beneath it.
 * The constructor works in steps that each need the one before: temporary directory, drive
 * directory, file system, user files. The static helpers take host paths, so a drive path goes
 * through host() or user() first.
 */
#include "support/temp_drive.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/filesys.h"
#include "storage/fskit.h"
#include "storage/storage_task.h"
#include "storage/ufsi.h"

namespace tempdrive {

Drive::Drive(bool start, bool user_files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_drive_XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  // The previous file system and drive directory are given up before the new one is offered, even
  // when mkdtemp failed; started_ then stays false.
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  if (directory_.empty() || FSKIT_useDriveDirectory(directory_.c_str()) != 1) return;
  if (start) started_ = STORAGE_startFileSystem();
  if (started_ && user_files) UFSI_factoryInit(1);
}

Drive::~Drive() {
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  std::error_code ignored;
  if (!directory_.empty()) {
    // Files a test made read-only come away too.
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string Drive::host(const std::string& meter_path) const {
  std::string path = meter_path;
  char drive = 'C';
  // The drive letter is upper-cased: "d:/x" leaves 'D' and "/x", giving "<dir>/D/x".
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path = path.substr(2);
  }
  return directory_ + "/" + drive + path;
}

std::string Drive::user(const std::string& user_path) const {
  return host(std::string(UFSI_ufsiMeterRootPath) + (user_path == "/" ? "" : user_path));
}

std::optional<std::vector<uint8_t>> Drive::read(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Drive::write(const std::string& host_path, const std::string& bytes) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool Drive::exists(const std::string& host_path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return std::filesystem::symlink_status(host_path, ignored).type() != std::filesystem::file_type::not_found;
}

}  // namespace tempdrive
