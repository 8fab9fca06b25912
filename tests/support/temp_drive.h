// A drive directory of a test: a fresh temporary directory taken as the
// meter's drive directory (option -d), the file system started on it as
// start-up starts it when `start` is true (STORAGE_startFileSystem), and
// with `user_files` the user-file interface set up as the factory pass does.
// On destruction the file system stops, the directory is given up and
// removed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace tempdrive
