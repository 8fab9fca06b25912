// A drive directory of a test: a fresh temporary directory taken as the
// meter's drive directory (option -d), the file system started on it as
// start-up starts it when `start` is true (STORAGE_startFileSystem), and
// with `user_files` the user-file interface set up as the factory pass does.
// On destruction the file system stops, the directory is given up and
// removed.
#pragma once
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "storage/filesys.h"
#include "storage/fskit.h"
#include "storage/storage_task.h"
#include "storage/ufsi.h"

namespace tempdrive {

class Drive {
 public:
  explicit Drive(bool start = true, bool user_files = true);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  bool started() const { return started_; }
  // The drive directory, and the host path of a meter path: "C:/x" or "/x"
  // (drive C:) is "<dir>/C/x", "D:/x" is "<dir>/D/x".
  const std::string& directory() const { return directory_; }
  std::string host(const std::string& meter_path) const;
  // A user file's host path: "/IEC61850/a" is "<dir>/C/ufsi_root/IEC61850/a".
  std::string user(const std::string& user_path) const;
  // A host file's bytes (none when it does not exist), and its writing.
  static std::optional<std::vector<uint8_t>> read(const std::string& host_path);
  static void write(const std::string& host_path, const std::string& bytes);
  static bool exists(const std::string& host_path);

 private:
  std::string directory_;
  bool started_ = false;
};

inline Drive::Drive(bool start, bool user_files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_drive_XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  if (directory_.empty() || FSKIT_useDriveDirectory(directory_.c_str()) != 1) return;
  if (start) started_ = STORAGE_startFileSystem();
  if (started_ && user_files) UFSI_factoryInit(1);
}

inline Drive::~Drive() {
  FILESYS_shutdown();
  FSKIT_releaseDriveDirectory();
  std::error_code ignored;
  if (!directory_.empty()) {
    // Files a test made read-only come away too.
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }
}

inline std::string Drive::host(const std::string& meter_path) const {
  std::string path = meter_path;
  char drive = 'C';
  if (path.size() >= 2 && path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path = path.substr(2);
  }
  return directory_ + "/" + drive + path;
}

inline std::string Drive::user(const std::string& user_path) const {
  return host(std::string(UFSI_ufsiMeterRootPath) + (user_path == "/" ? "" : user_path));
}

inline std::optional<std::vector<uint8_t>> Drive::read(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Drive::write(const std::string& host_path, const std::string& bytes) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Drive::exists(const std::string& host_path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(host_path, ignored).type() != std::filesystem::file_type::not_found;
}

}  // namespace tempdrive
