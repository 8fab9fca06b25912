#include "host/named_objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr mode_t kOwnerOnly = 0600;

// The object is ours and no one else may open it.
bool owner_only(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

std::string object_name(const std::string& name) { return name.empty() || name[0] != '/' ? "/" + name : name; }

NamedResult check_descriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return NamedResult::Failed;
  return owner_only(st) ? NamedResult::Ok : NamedResult::Foreign;
}

// The semaphore's file: absent is fine (it is about to be made), ours and
// owner-only is fine, anything else is foreign.
NamedResult check_semaphore_file(const std::string& name, bool must_exist) {
  struct stat st {};
  if (lstat(HOST_semaphore_path(name).c_str(), &st) != 0)
    return errno == ENOENT ? (must_exist ? NamedResult::Missing : NamedResult::Ok) : NamedResult::Failed;
  if (!S_ISREG(st.st_mode)) return NamedResult::Foreign;
  return owner_only(st) ? NamedResult::Ok : NamedResult::Foreign;
}

// Maps `size` bytes of the descriptor's object after `r` (the checks so
// far) came out Ok, and closes the descriptor.
NamedResult map_object(int fd, NamedResult r, std::size_t size, bool writable, uint8_t** view) {
  void* v = MAP_FAILED;
  if (r == NamedResult::Ok) v = mmap(nullptr, size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  ::close(fd);
  if (r != NamedResult::Ok) return r;
  if (v == MAP_FAILED) return NamedResult::Failed;
  *view = static_cast<uint8_t*>(v);
  return NamedResult::Ok;
}

}  // namespace

const char* HOST_named_result_text(NamedResult result) {
  switch (result) {
    case NamedResult::Ok: return "ok";
    case NamedResult::Missing: return "does not exist";
    case NamedResult::Foreign: return "belongs to another user or is open to others";
    case NamedResult::Failed: return "could not be opened";
  }
  return "could not be opened";
}

std::string HOST_semaphore_path(const std::string& name) {
  const std::string n = object_name(name);
  return "/dev/shm/sem." + n.substr(1);
}

NamedResult NamedSharedMemory::create(const std::string& name, std::size_t size) {
  close();
  const std::string n = object_name(name);
  int fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return NamedResult::Failed;
  NamedResult r = check_descriptor(fd);
  if (r == NamedResult::Ok && ftruncate(fd, static_cast<off_t>(size)) != 0) r = NamedResult::Failed;
  if (NamedResult m = map_object(fd, r, size, true, &data_); m != NamedResult::Ok) return m;
  size_ = size;
  name_ = n;
  std::memset(data_, 0, size_);
  return NamedResult::Ok;
}

NamedResult NamedSharedMemory::open_existing(const std::string& name, std::size_t size, bool writable) {
  close();
  const std::string n = object_name(name);
  int fd = shm_open(n.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) return errno == ENOENT ? NamedResult::Missing : NamedResult::Failed;
  NamedResult r = check_descriptor(fd);
  struct stat st {};
  if (r == NamedResult::Ok && (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size))
    r = NamedResult::Failed;
  if (NamedResult m = map_object(fd, r, size, writable, &data_); m != NamedResult::Ok) return m;
  size_ = size;
  name_ = n;
  return NamedResult::Ok;
}

void NamedSharedMemory::close() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void NamedSharedMemory::unlink() {
  if (!name_.empty()) shm_unlink(name_.c_str());
  name_.clear();
}

NamedResult NamedEvent::create(const std::string& name) {
  close();
  const std::string n = object_name(name);
  if (NamedResult r = check_semaphore_file(n, false); r != NamedResult::Ok) return r;
  sem_t* s = sem_open(n.c_str(), O_CREAT, kOwnerOnly, 0);
  if (s == SEM_FAILED) return NamedResult::Failed;
  // Checked again once it exists: the file we opened is the one we judge.
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) {
    sem_close(s);
    return r;
  }
  sem_ = s;
  name_ = n;
  drain();
  return NamedResult::Ok;
}

NamedResult NamedEvent::open_existing(const std::string& name) {
  close();
  const std::string n = object_name(name);
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) return r;
  sem_t* s = sem_open(n.c_str(), 0);
  if (s == SEM_FAILED) return errno == ENOENT ? NamedResult::Missing : NamedResult::Failed;
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) {
    sem_close(s);
    return r;
  }
  sem_ = s;
  name_ = n;
  return NamedResult::Ok;
}

void NamedEvent::close() {
  if (sem_ != nullptr) sem_close(sem_);
  sem_ = nullptr;
}

void NamedEvent::unlink() {
  if (!name_.empty()) sem_unlink(name_.c_str());
  name_.clear();
}

bool NamedEvent::signal() { return sem_ != nullptr && sem_post(sem_) == 0; }

bool NamedEvent::try_take() {
  if (sem_ == nullptr || sem_trywait(sem_) != 0) return false;
  drain();
  return true;
}

void NamedEvent::drain() {
  if (sem_ == nullptr) return;
  while (sem_trywait(sem_) == 0) {
  }
}
