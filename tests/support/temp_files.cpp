/*
 * Backs the buffered logs' file operations with POSIX calls on a temporary directory. The table
 * holds plain functions with no context argument, so they find the live instance through
 * `current`, set by the constructor and cleared by the destructor. Opening, removing and existence
 * checks translate the path; the other steps work directly on the host descriptor that opening
 * returned.
 */
#include "support/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/dmm_buf.h"

namespace tempfs {
namespace {

constexpr int kMissing = -1019;
constexpr int kFailed = -1001;
constexpr int kNoSpace = -1027;

// Holds one instance: a second would take it over, and destroying either clears it, so lifetimes
// must not overlap.
TempFileSystem* current = nullptr;

int fs_open(const char* path, int flags, int /*mode*/) {
  if (current == nullptr || current->fail_opens) return kFailed;
  const std::string host = current->host_path(path);
  int how = O_RDONLY;
  // Flags 2 opens an existing file for reading and writing, 10 also creates or empties it, and
  // other values open read-only.
  if (flags == 2) how = O_RDWR;
  if (flags == 10) {
    // O_CREAT makes only the file itself, and the temporary root starts empty, so the folders
    // above it are made first.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    how = O_RDWR | O_CREAT | O_TRUNC;
  }
  const int fd = ::open(host.c_str(), how, 0600);
  return fd >= 0 ? fd : kMissing;
}

int fs_close(int fd) { return ::close(fd) == 0 ? 0 : kFailed; }

int fs_read(int fd, void* buffer, uint32_t length) {
  const ssize_t n = ::read(fd, buffer, length);
  return n >= 0 ? static_cast<int>(n) : kFailed;
}

int fs_write(int fd, const void* data, uint32_t length) {
  // Tested before the host write, so a simulated full drive leaves the file unchanged.
  if (current == nullptr || current->fail_writes) return kNoSpace;
  const ssize_t n = ::write(fd, data, length);
  return n >= 0 ? static_cast<int>(n) : kFailed;
}

int32_t fs_seek(int fd, int32_t offset, int /*origin*/) {
  const off_t at = ::lseek(fd, offset, SEEK_SET);
  return at >= 0 ? static_cast<int32_t>(at) : kFailed;
}

int fs_remove(const char* path) {
  if (current == nullptr) return kFailed;
  return ::unlink(current->host_path(path).c_str()) == 0 ? 0 : kMissing;
}

int fs_exists(const char* path) { return current != nullptr && current->exists(path) ? 1 : 0; }

constexpr DmmbufFileSystem kTempFileSystem = {fs_open, fs_close,  fs_read,   fs_write,
                                              fs_seek, fs_remove, fs_exists, nullptr};

}  // namespace

TempFileSystem::TempFileSystem() {
  std::string pattern = (std::filesystem::temp_directory_path() / "meter_files_XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  current = this;
  // Installed last, once root_ and current are set, because the table's functions depend on both.
  DMMBUF_use_file_system(&kTempFileSystem);
}

TempFileSystem::~TempFileSystem() {
  DMMBUF_use_file_system(nullptr);
  current = nullptr;
  std::error_code ignored;
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

std::string TempFileSystem::host_path(const char* meter_path) const {
  std::string path(meter_path);
  // "C:/x" becomes "<root>/C/x".
  if (path.size() >= 2 && path[1] == ':') path.erase(1, 1);
  // A path without a drive letter lands directly under the root.
  return root_ + "/" + path;
}

std::optional<std::vector<uint8_t>> TempFileSystem::contents(const char* meter_path) const {
  std::ifstream in(host_path(meter_path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFileSystem::exists(const char* meter_path) const { return ::access(host_path(meter_path).c_str(), F_OK) == 0; }

}  // namespace tempfs
