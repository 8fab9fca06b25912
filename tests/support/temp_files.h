// A file system for the buffered logs' file steps in tests: the meter's
// drive paths ("C:/vyn_logs/dre1.bin") map into a fresh temporary directory
// ("<dir>/C/vyn_logs/dre1.bin"). While an instance lives the buffered logs
// use it (DMMBUF_use_file_system); it removes its directory when it goes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tempfs {

class TempFileSystem {
 public:
  TempFileSystem();
  ~TempFileSystem();
  TempFileSystem(const TempFileSystem&) = delete;
  TempFileSystem& operator=(const TempFileSystem&) = delete;

  // The host path of a meter path.
  std::string host_path(const char* meter_path) const;
  // The file's bytes; nothing when it does not exist.
  std::optional<std::vector<uint8_t>> contents(const char* meter_path) const;
  bool exists(const char* meter_path) const;

  // While set, every open fails.
  bool fail_opens = false;
  // While set, every write fails as on a full drive (nothing is written).
  bool fail_writes = false;

 private:
  std::string root_;
};

}  // namespace tempfs
