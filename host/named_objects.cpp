/*
 * Creates, opens and removes named shared memory and semaphores, accepting only objects that
 * belong to the effective user and give group and others no permission. Shared memory is judged
 * through its open descriptor, a semaphore through its file, both before and after opening. Each
 * object records its handle and name only when every check has passed. Closing releases this
 * process's handle but keeps the name, so unlink can still follow.
 */
#include "host/named_objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr mode_t kOwnerOnly = 0600;

// Ours and no one else may open it: Ok; another user's: Foreign; ours but
// open to group or others: TooOpen.
NamedResult judge(const struct stat& st) {
  // Ownership is tested first, so another user's object is Foreign whatever its mode. The mask 077
  // picks the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and is TooOpen.
  if (st.st_uid != geteuid()) return NamedResult::Foreign;
  return (st.st_mode & 077) == 0 ? NamedResult::Ok : NamedResult::TooOpen;
}

// Gives both spellings one form, so "panel" and "/panel" name the same object.
std::string object_name(const std::string& name) { return name.empty() || name[0] != '/' ? "/" + name : name; }

NamedResult check_descriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return NamedResult::Failed;
  return judge(st);
}

// A block this user may not open: another user's when its file says so.
NamedResult refused_block(const std::string& name, int error) {
  struct stat st {};
  // There is no descriptor to ask when the open was refused, so the owner is read from the path.
  // The open's error comes as a parameter because lstat may overwrite errno.
  if (error == EACCES && lstat(HOST_shared_memory_path(name).c_str(), &st) == 0 && st.st_uid != geteuid())
    return NamedResult::Foreign;
  return NamedResult::Failed;
}

// The semaphore's file: absent is fine (it is about to be made), ours and
// owner-only is fine, anything else is refused (what is no plain file
// too). A Failed answer leaves the reason in errno.
NamedResult check_semaphore_file(const std::string& name, bool must_exist) {
  struct stat st {};
  // lstat does not follow a link, so a link is judged as itself and refused below instead of its
  // target being checked.
  if (lstat(HOST_semaphore_path(name).c_str(), &st) != 0)
    return errno == ENOENT ? (must_exist ? NamedResult::Missing : NamedResult::Ok) : NamedResult::Failed;
  if (!S_ISREG(st.st_mode)) {
    // lstat succeeded and left no reason in errno, so one is set for the caller to store.
    errno = EINVAL;  // a link or a device in its place
    return st.st_uid != geteuid() ? NamedResult::Foreign : NamedResult::Failed;
  }
  return judge(st);
}

// Maps `size` bytes of the descriptor's object after `r` (the checks so
// far) came out Ok, and closes the descriptor.
NamedResult map_object(int fd, NamedResult r, std::size_t size, bool writable, uint8_t** view) {
  // Stays MAP_FAILED when the checks failed, and the view is then left untouched. The descriptor
  // can be closed in either case, because a mapping outlives it.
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
    case NamedResult::Foreign: return "belongs to another user";
    case NamedResult::TooOpen: return "may be opened by other users (its mode is wider than 0600)";
    case NamedResult::Failed: return "could not be opened";
  }
  return "could not be opened";
}

std::string HOST_semaphore_path(const std::string& name) {
  const std::string n = object_name(name);
  return "/dev/shm/sem." + n.substr(1);
}

std::string HOST_shared_memory_path(const std::string& name) { return "/dev/shm" + object_name(name); }

// Stores the reason and gives the answer in one step. A later success does not clear it, so
// error() has meaning only after a Failed answer.
NamedResult NamedSharedMemory::failed(int error) {
  error_ = error;
  return NamedResult::Failed;
}

NamedResult NamedSharedMemory::create(const std::string& name, std::size_t size) {
  close();
  const std::string n = object_name(name);
  // Without O_EXCL an existing block of that name is opened too, and the mode applies only to a
  // new one; hence the check that follows, made before the block is resized or cleared.
  int fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) {
    const int error = errno;
    const NamedResult r = refused_block(n, error);
    return r == NamedResult::Failed ? failed(error) : r;
  }
  NamedResult r = check_descriptor(fd);
  if (r == NamedResult::Failed) error_ = errno;
  if (r == NamedResult::Ok && ftruncate(fd, static_cast<off_t>(size)) != 0) r = failed(errno);
  if (NamedResult m = map_object(fd, r, size, true, &data_); m != NamedResult::Ok) {
    // Failed can come from an earlier step, whose reason is already stored, or from mmap, whose
    // reason is still in errno. Testing r tells them apart, so a failed ftruncate keeps its own
    // error.
    if (m == NamedResult::Failed && r == NamedResult::Ok) error_ = errno;
    return m;
  }
  size_ = size;
  name_ = n;
  // ftruncate zeroes only the bytes it adds; a reused block would otherwise keep its old contents.
  std::memset(data_, 0, size_);
  return NamedResult::Ok;
}

NamedResult NamedSharedMemory::open_existing(const std::string& name, std::size_t size, bool writable) {
  close();
  const std::string n = object_name(name);
  int fd = shm_open(n.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return NamedResult::Missing;
    const NamedResult r = refused_block(n, error);
    return r == NamedResult::Failed ? failed(error) : r;
  }
  NamedResult r = check_descriptor(fd);
  if (r == NamedResult::Failed) error_ = errno;
  struct stat st {};
  if (r == NamedResult::Ok && fstat(fd, &st) != 0) r = failed(errno);
  // A block shorter than the panel's is no panel block.
  if (r == NamedResult::Ok && static_cast<std::size_t>(st.st_size) < size) r = failed(EINVAL);
  // Only the first size bytes are mapped, even when the block is longer.
  if (NamedResult m = map_object(fd, r, size, writable, &data_); m != NamedResult::Ok) {
    if (m == NamedResult::Failed && r == NamedResult::Ok) error_ = errno;
    return m;
  }
  size_ = size;
  // Recorded for an opened block as well, so unlink() on this object removes the name although it
  // did not create the block.
  name_ = n;
  return NamedResult::Ok;
}

void NamedSharedMemory::close() {
  // munmap needs the length that was mapped, so size_ must not change while the view is open. A
  // second call finds no view and does nothing.
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void NamedSharedMemory::unlink() {
  // Views that are already mapped stay usable; only new opens by this name stop finding the block.
  if (!name_.empty()) shm_unlink(name_.c_str());
  name_.clear();
}

NamedResult NamedEvent::failed(int error) {
  error_ = error;
  return NamedResult::Failed;
}

NamedResult NamedEvent::create(const std::string& name) {
  close();
  const std::string n = object_name(name);
  // An absent file passes here, since sem_open is about to make it; the second check demands that
  // it exists.
  if (NamedResult r = check_semaphore_file(n, false); r != NamedResult::Ok) {
    if (r == NamedResult::Failed) error_ = errno;
    return r;
  }
  sem_t* s = sem_open(n.c_str(), O_CREAT, kOwnerOnly, 0);
  if (s == SEM_FAILED) return failed(errno);
  // Checked again once it exists: the file we opened is the one we judge.
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) {
    // The reason is taken before sem_close, which could change errno.
    if (r == NamedResult::Failed) error_ = errno;
    sem_close(s);
    return r;
  }
  sem_ = s;
  name_ = n;
  // The starting count of 0 counts only for a new semaphore. An existing one keeps its posts,
  // which are dropped here.
  drain();
  return NamedResult::Ok;
}

NamedResult NamedEvent::open_existing(const std::string& name) {
  close();
  const std::string n = object_name(name);
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) {
    if (r == NamedResult::Failed) error_ = errno;
    return r;
  }
  sem_t* s = sem_open(n.c_str(), 0);
  // The name may vanish between the check and this open, so ENOENT is still answered as Missing.
  if (s == SEM_FAILED) return errno == ENOENT ? NamedResult::Missing : failed(errno);
  if (NamedResult r = check_semaphore_file(n, true); r != NamedResult::Ok) {
    if (r == NamedResult::Failed) error_ = errno;
    sem_close(s);
    return r;
  }
  // Nothing is drained here, unlike in create, so a signal already posted can still be taken.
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
  // With three posts waiting, this takes one and drain() the other two, so the next call returns
  // false.
  if (sem_ == nullptr || sem_trywait(sem_) != 0) return false;
  drain();
  return true;
}

int NamedEvent::wait_for(unsigned ms) {
  if (sem_ == nullptr) return -1;
  timespec until{};
  // The deadline is fixed once, so waits broken off by a signal do not add up to more than ms, and
  // the monotonic clock keeps changes of the system time out of it.
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(ms / 1000);
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  // Both parts are below one second, so one carry is enough: 10.6 s plus 2750 ms gives 12 s and
  // 1350000000 ns, which becomes 13.35 s.
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  while (sem_clockwait(sem_, CLOCK_MONOTONIC, &until) != 0) {
    if (errno == ETIMEDOUT) return 0;
    // An interrupted wait is repeated against the same deadline; any other error ends it.
    if (errno != EINTR) return -1;
  }
  drain();
  return 1;
}

void NamedEvent::drain() {
  if (sem_ == nullptr) return;
  // Ends when sem_trywait finds the count at zero, so it does not block.
  while (sem_trywait(sem_) == 0) {
  }
}
