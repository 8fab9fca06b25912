// The file-system kit of this host, over a directory: every path is walked
// from the drive's folder one component at a time with openat and
// O_NOFOLLOW, so no link is ever followed and nothing outside the directory
// is reached.
#include "storage/fskit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Presents two folders of one host directory as the drives C: and D:, with a working directory per
// caller and drive, numbered descriptors and error codes below 0. The order of calls is
// FSKIT_useDriveDirectory, which opens and locks the directory, then fskit_initialize, then
// fskit_openDisk or fskit_format for a drive; paths are refused until then. A call that takes a
// path has resolve turn it into an open parent folder and a last name, and then acts on that pair.
// One lock guards the shared tables, while folder listings keep their state in the caller's own
// structure.
constexpr std::array<const char*, 2> kDriveFolders = {"C", "D"};

// One slot of the descriptor table; its index is the number the caller gets. The device and inode
// identify the host file whatever path led to it.
struct Descriptor {
  bool used = false;
  bool writing = false;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // without the drive
};

std::mutex kit_lock;
int directory_fd = -1;  // the drive directory, locked (flock) while kept
bool initialised = false;
int default_drive = FSKIT_DRIVE_C;
// A value of -1 marks a drive that is not open. The folder descriptor stays open between calls,
// and each path walk starts from it.
std::array<int, 2> drive_fd = {-1, -1};
// Per caller and drive: the working directory, "/" or "/a/b".
std::array<std::array<std::string, 2>, FS_CALLERS> working_directory;
std::array<Descriptor, FSKIT_DESCRIPTORS> descriptors;
// Raised whenever all descriptors are dropped at once, so a holder of descriptor numbers can tell
// that they date from before. Being atomic, it is read without the kit lock.
std::atomic<uint64_t> generation{1};

bool valid_drive(int drive) { return drive == FSKIT_DRIVE_C || drive == FSKIT_DRIVE_D; }
// The drive must be a valid one: the result indexes two-element arrays.
int slot_of(int drive) { return drive - FSKIT_DRIVE_C; }

// A folder descriptor that is closed when it goes, unless it is borrowed
// (a drive's own folder).
class Folder {
 public:
  Folder() = default;
  Folder(int fd, bool owned) : fd_(fd), owned_(owned) {}
  // The source gives up its descriptor, so that only one of the two objects closes it.
  Folder(Folder&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }
  Folder& operator=(Folder&& other) noexcept {
    if (this != &other) {
      // In resolve's walk this closes each folder once the next has been opened from it; the
      // borrowed drive folder is left open.
      reset();
      fd_ = other.fd_;
      owned_ = other.owned_;
      other.fd_ = -1;
    }
    return *this;
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { reset(); }
  int fd() const { return fd_; }

 private:
  void reset() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  bool owned_ = false;
};

int code_of(int error, bool last_component) {
  switch (error) {
    // A missing last component is a file or folder that is not there; a missing one before it
    // makes the whole path invalid.
    case ENOENT: return last_component ? FSKIT_ERR_NOT_FOUND : FSKIT_ERR_INVALID_NAME;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return FSKIT_ERR_INVALID_NAME;
    // ELOOP is what an open with O_NOFOLLOW can give for a link, so a link counts as refused
    // access.
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FSKIT_ERR_ACCESS;
    case EEXIST: return FSKIT_ERR_EXISTS;
    case ENOTEMPTY: return FSKIT_ERR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FSKIT_ERR_NO_SPACE;
    case EMFILE:
    case ENFILE: return FSKIT_ERR_TOO_MANY_OPEN;
    case EBADF: return FSKIT_ERR_NOT_OPEN;
    case EIO: return FSKIT_ERR_IO;
    default: return FSKIT_ERR_GENERAL;
  }
}

bool valid_component(std::string_view c) {
  // Refusing ".." matters because O_NOFOLLOW does not stop openat from climbing to the parent
  // folder. An empty component comes from a doubled slash, as in "/a//b".
  if (c.empty() || c == "." || c == ".." || c.size() > FSKIT_MAX_NAME) return false;
  return c.find('\\') == std::string_view::npos;
}

// The code of a folder that would not open: a link is refused access; what
// is no folder answers `not_a_folder`.
int folder_error(int parent, const char* name, int error, int not_a_folder) {
  struct stat st {};
  // With O_DIRECTORY and O_NOFOLLOW together a link may fail with ENOTDIR as well as ELOOP, so the
  // error alone does not tell a link from a plain file and the entry itself is examined.
  if ((error == ENOTDIR || error == ELOOP) && ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
    return S_ISLNK(st.st_mode) ? FSKIT_ERR_ACCESS : not_a_folder;
  return code_of(error, true);
}

// A path resolved to the folder that holds its last component.
struct Resolved {
  int drive = FSKIT_DRIVE_C;
  std::string reported;  // "/a/b", without the drive
  // Kept open so that the later call works in the very folder the walk reached, even if something
  // on the path is renamed meanwhile.
  Folder parent;         // the folder holding `name`
  std::string name;      // empty for the drive's own folder
};

// Splits and walks a path (the caller holds the kit lock).
int resolve(FsCaller caller, const char* path, Resolved* out) {
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  if (path == nullptr) return FSKIT_ERR_INVALID_NAME;
  std::string_view p(path);
  if (p.size() > FSKIT_MAX_PATH) return FSKIT_ERR_INVALID_NAME;
  int drive = default_drive;
  std::string full;
  // A drive letter needs an absolute path after it: "D:/a" is taken, "D:a" and "D:" are refused. A
  // relative path therefore lies on the default drive.
  if (p.size() >= 2 && p[1] == ':') {
    const char letter = p[0];
    if (letter == 'C' || letter == 'c')
      drive = FSKIT_DRIVE_C;
    else if (letter == 'D' || letter == 'd')
      drive = FSKIT_DRIVE_D;
    else
      return FSKIT_ERR_INVALID_NAME;
    p.remove_prefix(2);
    if (p.empty() || p[0] != '/') return FSKIT_ERR_INVALID_NAME;
    full.assign(p);
  } else if (!p.empty() && p[0] == '/') {
    full.assign(p);
  } else {
    if (p.empty()) return FSKIT_ERR_INVALID_NAME;
    const std::string& cwd = working_directory[static_cast<std::size_t>(caller)][slot_of(drive)];
    // The stored directory ends in a slash only when it is the root, so "/a" and "b" join to
    // "/a/b", and "/" and "b" to "/b".
    full = cwd == "/" ? "/" : cwd + "/";
    full.append(p);
    // The joined path can exceed the limit although the part given did not.
    if (full.size() > FSKIT_MAX_PATH) return FSKIT_ERR_INVALID_NAME;
  }
  if (drive_fd[slot_of(drive)] < 0) return FSKIT_ERR_NOT_STARTED;
  if (full.size() > 1 && full.back() == '/') full.pop_back();  // one trailing "/"

  std::vector<std::string_view> components;
  std::string_view rest(full);
  // Each branch above leaves a leading slash to remove. For "/" alone nothing remains, and the
  // empty component list stands for the drive's own folder.
  rest.remove_prefix(1);
  while (!rest.empty()) {
    const std::size_t cut = rest.find('/');
    const std::string_view c = rest.substr(0, cut);
    if (!valid_component(c)) return FSKIT_ERR_INVALID_NAME;
    components.push_back(c);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
    // One trailing slash was dropped above, so "/a//" arrives here as "/a/" and its last cut
    // leaves nothing.
    if (rest.empty()) return FSKIT_ERR_INVALID_NAME;  // "a//" or "a/b//"
  }

  Folder folder(drive_fd[slot_of(drive)], false);
  // The last component is not opened, as it may be a file or not exist yet: for "/a/b/c" the loop
  // opens a and b and leaves c as the name.
  for (std::size_t k = 0; k + 1 < components.size(); ++k) {
    const std::string c(components[k]);
    const int fd = ::openat(folder.fd(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // FSKIT_ERR_NOT_FOUND is kept for the last component, so a missing folder on the way answers
      // as an invalid name.
      return error == ENOENT ? FSKIT_ERR_INVALID_NAME
                             : folder_error(folder.fd(), c.c_str(), error, FSKIT_ERR_INVALID_NAME);
    }
    folder = Folder(fd, true);
  }
  // The result is filled in only on success; an error leaves it as it was.
  out->drive = drive;
  out->reported = full;
  out->parent = std::move(folder);
  out->name = components.empty() ? std::string() : std::string(components.back());
  return 0;
}

// What the last component is, without following it: 0 and its status,
// or the code (FSKIT_ERR_NOT_FOUND when there is none).
int look(const Resolved& r, struct stat* st) {
  // The drive's own folder has no name within a parent; here the parent descriptor is that folder
  // itself.
  if (r.name.empty()) return ::fstat(r.parent.fd(), st) == 0 ? 0 : code_of(errno, true);
  return ::fstatat(r.parent.fd(), r.name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : code_of(errno, true);
}

bool open_for_write(dev_t device, ino_t inode) {
  // Comparing device and inode rather than paths also catches a file that was renamed after it was
  // opened.
  for (const Descriptor& d : descriptors)
    if (d.used && d.writing && d.device == device && d.inode == inode) return true;
  return false;
}

FskitStatus status_of(const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  FskitStatus status{};
  // Sizes that do not fit in 32 bits are held at 4294967295 instead of wrapping to a small number.
  status.size = folder ? 0 : static_cast<uint32_t>(st.st_size > UINT32_MAX ? UINT32_MAX : st.st_size);
  // Nanoseconds become microseconds: 1,500,000 ns are stored as 1500.
  status.time = TimeStamp{static_cast<uint32_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec / 1000)};
  status.attributes = (folder ? FSKIT_ATTR_DIRECTORY : 0) | ((st.st_mode & S_IWUSR) == 0 ? FSKIT_ATTR_READ_ONLY : 0);
  return status;
}

// A text into a caller's buffer of `size` bytes, NUL included.
int copy_out(const std::string& text, char* buffer, std::size_t size) {
  // The size must exceed the text's length to leave room for the NUL, so "/a" needs 3 bytes. On
  // refusal the buffer is not touched.
  if (buffer == nullptr || size <= text.size()) return FSKIT_ERR_GENERAL;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

// The descriptor's host file, or -1 (the caller holds the kit lock).
int host_fd(int descriptor, bool* writing = nullptr) {
  if (descriptor < 0 || descriptor >= static_cast<int>(FSKIT_DESCRIPTORS)) return -1;
  const Descriptor& d = descriptors[static_cast<std::size_t>(descriptor)];
  if (!d.used) return -1;
  if (writing != nullptr) *writing = d.writing;
  return d.fd;
}

// Removes everything in a folder, never following a link.
void remove_contents(int folder_fd) {
  // A fresh descriptor is opened because closedir closes the one it was given, while folder_fd
  // belongs to the caller and is still needed below.
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    ::close(listing_fd);
    return;
  }
  // The names are collected first, so that the folder does not change while readdir is going
  // through it.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  for (const std::string& n : names) {
    struct stat st {};
    if (::fstatat(folder_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(folder_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // A folder lacking its owner's write or search right would keep its entries, so the rights
      // are added before descending. The folder itself goes last, since AT_REMOVEDIR takes only an
      // empty one.
      if (sub >= 0) {
        ::fchmod(sub, st.st_mode | S_IRWXU);
        remove_contents(sub);
        ::close(sub);
      }
      ::unlinkat(folder_fd, n.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(folder_fd, n.c_str(), 0);
    }
  }
}

int open_drive_folder(int drive) {
  const char* name = kDriveFolders[static_cast<std::size_t>(slot_of(drive))];
  // A folder that exists already is fine. If the name is a link or a file instead, the open below
  // fails and errno is left for the caller to translate.
  if (::mkdirat(directory_fd, name, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The caller holds the kit lock. The drive directory and its flock are kept, so fskit_initialize
// can start afresh in the same place.
void close_all_locked() {
  generation.fetch_add(1);
  for (Descriptor& d : descriptors) {
    if (d.used) ::close(d.fd);
    d = Descriptor{};
  }
  for (int& fd : drive_fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  initialised = false;
}

}  // namespace

// ---- the drive directory ---------------------------------------------------

namespace {

// Opens the directory `path` names, made (mode 0700) when its last
// component is missing: every component is opened from the one before
// without following a link, a trailing "/" included, so a link anywhere on
// the path is refused. The descriptor, or -1 with the reason.
int open_drive_directory(const std::string& path, std::string* reason) {
  if (path.empty()) {
    *reason = "no directory given";
    return -1;
  }
  int fd = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  std::size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && path[at] == '/') ++at;
    if (at == path.size()) break;
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at, end - at);
    const std::string so_far = path.substr(0, end);  // as given, up to this component
    // Last means that only slashes follow: in "/x/y//" the component y is the last.
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    constexpr int kHow = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(fd, name.c_str(), kHow);
    // Only the last component is ever made. EEXIST is accepted because another program may have
    // made it in between, and the second open applies the same flags to whatever stands there.
    if (next < 0 && errno == ENOENT && last) {
      if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = std::string("it cannot be made: ") + std::strerror(errno);
        ::close(fd);
        return -1;
      }
      next = ::openat(fd, name.c_str(), kHow);
    }
    if (next < 0) {
      // Saved at once, because fstatat below may change errno.
      const int error = errno;
      struct stat st {};
      if ((error == ELOOP || error == ENOTDIR) && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        *reason = so_far + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a directory");
      else if (error == ENOENT)
        *reason = so_far + " does not exist";
      else
        *reason = so_far + ": " + std::strerror(error);
      ::close(fd);
      return -1;
    }
    ::close(fd);
    // The folder just opened becomes the base for the next component; the one before it has been
    // closed.
    fd = next;
    at = end;
  }
  return fd;
}

}  // namespace

int FSKIT_useDriveDirectory(const char* path, std::string* reason) {
  std::string scratch;
  std::string& why = reason != nullptr ? *reason : scratch;
  std::lock_guard lock(kit_lock);
  // Only one directory can be in use; FSKIT_releaseDriveDirectory has to come before another is
  // chosen.
  if (directory_fd >= 0) {
    why = "a drive directory is in use already";
    return 0;
  }
  const int fd = open_drive_directory(path != nullptr ? path : "", &why);
  if (fd < 0) return 0;
  // Writable by this program: a folder can be made in it.
  if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    why = "it is not writable";
    ::close(fd);
    return 0;
  }
  // The lock is on the directory itself, so nothing removed from it or
  // put in it lets a second program in.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    why = errno == EWOULDBLOCK ? "it is in use by another program" : std::strerror(errno);
    ::close(fd);
    return 0;
  }
  // The descriptor has to stay open from here on, because closing it would drop the flock.
  directory_fd = fd;
  return 1;
}

void FSKIT_releaseDriveDirectory() {
  std::lock_guard lock(kit_lock);
  // Files and drives are closed before the flock is given up, so the next program does not get the
  // directory while this one still holds files in it.
  close_all_locked();
  if (directory_fd >= 0) {
    ::flock(directory_fd, LOCK_UN);
    ::close(directory_fd);
  }
  directory_fd = -1;
}

bool FSKIT_haveDriveDirectory() {
  std::lock_guard lock(kit_lock);
  return directory_fd >= 0;
}

uint64_t fskit_generation() { return generation.load(); }

// ---- start-up ------------------------------------------------------------------

int fskit_initialize() {
  std::lock_guard lock(kit_lock);
  if (directory_fd < 0) return FSKIT_ERR_NOT_STARTED;
  // A second call acts as a restart: the descriptors handed out before are closed and both drives
  // have to be opened again.
  close_all_locked();
  initialised = true;
  default_drive = FSKIT_DRIVE_C;
  for (auto& per_caller : working_directory) per_caller = {"/", "/"};
  return 0;
}

int fskit_openDisk(int drive) {
  std::lock_guard lock(kit_lock);
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  if (!valid_drive(drive)) return FSKIT_ERR_INVALID_NAME;
  int& fd = drive_fd[slot_of(drive)];
  if (fd >= 0) return 0;
  // The result goes straight into the table, so a failure leaves -1 there and the drive stays
  // marked as not open.
  fd = open_drive_folder(drive);
  return fd >= 0 ? 0 : code_of(errno, true);
}

void fskit_diskAbort(int drive) {
  std::lock_guard lock(kit_lock);
  if (!valid_drive(drive)) return;
  // Descriptors of files already open on the drive are left alone; paths on it are refused until
  // it is opened again.
  int& fd = drive_fd[slot_of(drive)];
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int fskit_format(int drive) {
  std::lock_guard lock(kit_lock);
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  if (!valid_drive(drive)) return FSKIT_ERR_INVALID_NAME;
  int& fd = drive_fd[slot_of(drive)];
  // A drive that is open is emptied in place, which keeps its folder descriptor valid. One that is
  // not open may have anything under its name, so that is removed and a new folder made.
  if (fd < 0) {
    // Whatever stands in the drive's place goes (a link only as a link).
    const char* name = kDriveFolders[static_cast<std::size_t>(slot_of(drive))];
    struct stat st {};
    if (::fstatat(directory_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) {
        const int old = ::openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (old >= 0) {
          remove_contents(old);
          ::close(old);
        }
        ::unlinkat(directory_fd, name, AT_REMOVEDIR);
      } else {
        ::unlinkat(directory_fd, name, 0);
      }
    }
    fd = open_drive_folder(drive);
    if (fd < 0) return code_of(errno, true);
  } else {
    remove_contents(fd);
  }
  // The folders these named are gone, so each caller goes back to the root of this drive; the
  // other drive's entries stay.
  for (auto& per_caller : working_directory)
    per_caller[slot_of(drive)].assign(1, '/');  // a one-character assign: g++ 12 misreads the literal form (-Wrestrict)
  return 0;
}

int fskit_setDefaultDrive(int drive) {
  std::lock_guard lock(kit_lock);
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  // Only an open drive can be the default, since paths without a letter go to it.
  if (!valid_drive(drive) || drive_fd[slot_of(drive)] < 0) return FSKIT_ERR_INVALID_NAME;
  default_drive = drive;
  return 0;
}

bool fskit_diskOpen(int drive) {
  std::lock_guard lock(kit_lock);
  return initialised && valid_drive(drive) && drive_fd[slot_of(drive)] >= 0;
}

int fskit_becomeFileUser(FsCaller caller) {
  std::lock_guard lock(kit_lock);
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  // Resets this caller on both drives. The default drive is shared between callers and does not
  // change.
  working_directory[static_cast<std::size_t>(caller)] = {"/", "/"};
  return 0;
}

int fskit_releaseFileUser(FsCaller) {
  std::lock_guard lock(kit_lock);
  return initialised ? 0 : FSKIT_ERR_NOT_STARTED;
}

// ---- files -----------------------------------------------------------------------

int fskit_open(FsCaller caller, const char* path, int flags, int mode) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  // Creating, exclusive, truncating and appending count only together with FSKIT_O_RDWR, so a
  // read-only open with FSKIT_O_CREAT does not make a missing file.
  const bool write = (flags & FSKIT_O_RDWR) != 0;
  const bool create = write && (flags & FSKIT_O_CREAT) != 0;
  const bool exclusive = create && (flags & FSKIT_O_EXCL) != 0;
  const bool truncate = write && (flags & FSKIT_O_TRUNC) != 0;
  const bool append = write && (flags & FSKIT_O_APPEND) != 0;

  struct stat st {};
  const int looked = look(r, &st);
  if (looked == 0) {
    // Links, pipes and devices are refused here; a folder passes, but only for reading.
    if (S_ISLNK(st.st_mode) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return FSKIT_ERR_ACCESS;
    if (write) {
      if (S_ISDIR(st.st_mode)) return FSKIT_ERR_ACCESS;
      if (exclusive) return FSKIT_ERR_EXISTS;
      if ((st.st_mode & S_IWUSR) == 0) return FSKIT_ERR_READ_ONLY;
      // A second hard link means the file has another name, possibly outside the drive directory,
      // and a write would change it there too.
      if (st.st_nlink > 1) return FSKIT_ERR_ACCESS;
      // A file has at most one writing descriptor at a time; opening it for reading meanwhile is
      // allowed.
      if (open_for_write(st.st_dev, st.st_ino)) return FSKIT_ERR_OPEN_FOR_WRITE;
    }
  } else if (looked != FSKIT_ERR_NOT_FOUND) {
    return looked;
  } else if (!create) {
    return FSKIT_ERR_NOT_FOUND;
  }

  // The lowest free slot is sought before the host open, so a full table creates and truncates
  // nothing.
  std::size_t slot = 0;
  while (slot < descriptors.size() && descriptors[slot].used) ++slot;
  if (slot == descriptors.size()) return FSKIT_ERR_TOO_MANY_OPEN;

  // O_NONBLOCK keeps the open from waiting should a pipe have taken the name since the look above.
  int how = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (create) how |= O_CREAT;
  if (exclusive) how |= O_EXCL;
  if (append) how |= O_APPEND;
  // Matters only when the file is created. Without FSKIT_MODE_WRITE it gets 0400: this descriptor
  // can still write to it, but a later open for writing answers FSKIT_ERR_READ_ONLY.
  const mode_t permissions = (mode & FSKIT_MODE_WRITE) != 0 ? 0600 : 0400;
  if (r.name.empty() && write) return FSKIT_ERR_ACCESS;  // the drive's own folder
  const int fd = r.name.empty() ? ::openat(r.parent.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : ::openat(r.parent.fd(), r.name.c_str(), how, permissions);
  if (fd < 0) return code_of(errno, true);
  // What was opened is checked again, and only then truncated.
  struct stat now {};
  const bool sound = ::fstat(fd, &now) == 0 &&
                     (write ? S_ISREG(now.st_mode) && now.st_nlink <= 1 : S_ISREG(now.st_mode) || S_ISDIR(now.st_mode));
  if (!sound || (truncate && ::ftruncate(fd, 0) != 0)) {
    // The code is worked out before the close, which could change errno.
    const int error = sound ? code_of(errno, true) : FSKIT_ERR_ACCESS;
    ::close(fd);
    return error;
  }
  // O_NONBLOCK stays: it changes nothing for files and folders.
  Descriptor& d = descriptors[slot];
  d.used = true;
  d.writing = write;
  d.fd = fd;
  // Taken from the opened file and not from the earlier look, which has no values for a file just
  // created.
  d.device = now.st_dev;
  d.inode = now.st_ino;
  d.path = r.reported;
  return static_cast<int>(slot);
}

int fskit_close(int descriptor) {
  std::lock_guard lock(kit_lock);
  const int fd = host_fd(descriptor);
  if (fd < 0) return FSKIT_ERR_NOT_OPEN;
  // The slot is freed before the host close, so the number is free again even if that close
  // reports an error.
  descriptors[static_cast<std::size_t>(descriptor)] = Descriptor{};
  return ::close(fd) == 0 ? 0 : code_of(errno, true);
}

int fskit_read(int descriptor, void* buffer, uint32_t length) {
  int fd = -1;
  {
    // The lock covers only the look-up, so a long transfer does not hold up other callers. The
    // descriptor must not be closed while a transfer on it is running.
    std::lock_guard lock(kit_lock);
    fd = host_fd(descriptor);
  }
  if (fd < 0) return FSKIT_ERR_NOT_OPEN;
  // The count is returned as an int, so a longer request is cut to what an int can hold.
  if (length > INT_MAX) length = INT_MAX;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::read(fd, out + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // Once some bytes have arrived, an error gives way to their count. An interrupted call was
    // already retried above.
    if (n < 0) return done > 0 ? static_cast<int>(done) : code_of(errno, true);
    // End of file gives a short count, and 0 when nothing was left to read.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int>(done);
}

int fskit_write(int descriptor, const void* data, uint32_t length) {
  int fd = -1;
  bool writing = false;
  {
    std::lock_guard lock(kit_lock);
    fd = host_fd(descriptor, &writing);
  }
  if (fd < 0) return FSKIT_ERR_NOT_OPEN;
  if (!writing) return FSKIT_ERR_ACCESS;
  if (length > INT_MAX) length = INT_MAX;
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, in + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes sets no errno, so it is reported as a full disk. As in
    // fskit_read, bytes already moved win over the error.
    if (n <= 0) return done > 0 ? static_cast<int>(done) : code_of(n < 0 ? errno : ENOSPC, true);
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int>(done);
}

int32_t fskit_seek(int descriptor, int32_t offset, int origin) {
  int fd = -1;
  {
    std::lock_guard lock(kit_lock);
    fd = host_fd(descriptor);
  }
  if (fd < 0) return FSKIT_ERR_NOT_OPEN;
  const int whence = origin == FSKIT_SEEK_CUR ? SEEK_CUR : origin == FSKIT_SEEK_END ? SEEK_END : SEEK_SET;
  // An unknown origin has fallen through to SEEK_SET above and is turned away here before the
  // position moves.
  if (origin != FSKIT_SEEK_SET && origin != FSKIT_SEEK_CUR && origin != FSKIT_SEEK_END) return FSKIT_ERR_INVALID_NAME;
  const off_t at = ::lseek(fd, offset, whence);
  if (at < 0) return code_of(errno, true);
  // The position is returned as an int32_t, so one past 2147483647 has no valid answer.
  if (at > INT32_MAX) return FSKIT_ERR_GENERAL;
  return static_cast<int32_t>(at);
}

int fskit_stat(int descriptor, FskitStatus* status) {
  int fd = -1;
  {
    std::lock_guard lock(kit_lock);
    fd = host_fd(descriptor);
  }
  if (fd < 0) return FSKIT_ERR_NOT_OPEN;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return code_of(errno, true);
  *status = status_of(st);
  return 0;
}

int fskit_getFileName(int descriptor, char* buffer, std::size_t size) {
  std::lock_guard lock(kit_lock);
  // The lock is held to the end here, because the path is copied out of the table itself.
  if (host_fd(descriptor) < 0) return FSKIT_ERR_NOT_OPEN;
  return copy_out(descriptors[static_cast<std::size_t>(descriptor)].path, buffer, size);
}

namespace {

// Removes a file (a link as a link, a read-only file refused) or an empty
// folder.
int remove_entry(FsCaller caller, const char* path, bool folder) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  if (r.name.empty()) return FSKIT_ERR_ACCESS;
  struct stat st {};
  if (const int rc = look(r, &st); rc < 0) return rc;
  // One test serves both callers: fskit_delete refuses a folder, and fskit_removeDir refuses
  // anything that is not one.
  if (S_ISDIR(st.st_mode) != folder) return FSKIT_ERR_ACCESS;
  // Checked here because the host decides on removal by the folder's permissions, not by those of
  // the file.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return FSKIT_ERR_READ_ONLY;
  return ::unlinkat(r.parent.fd(), r.name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 ? 0 : code_of(errno, true);
}

}  // namespace

int fskit_delete(FsCaller caller, const char* path) { return remove_entry(caller, path, false); }

int fskit_setAttributes(FsCaller caller, const char* path, uint32_t bits) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  struct stat st {};
  if (const int rc = look(r, &st); rc < 0) return rc;
  // Clearing the read-only bit of a folder succeeds without changing anything; setting it is
  // refused.
  if (S_ISDIR(st.st_mode)) return (bits & FSKIT_ATTR_READ_ONLY) == 0 ? 0 : FSKIT_ERR_ACCESS;
  if (!S_ISREG(st.st_mode)) return FSKIT_ERR_ACCESS;
  // The mode is changed through an open descriptor that is checked again, so a link put in the
  // file's place after the look is not followed.
  const int fd = ::openat(r.parent.fd(), r.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return code_of(errno, true);
  struct stat now {};
  int rc = FSKIT_ERR_ACCESS;
  if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode)) {
    // Only the owner's write bit changes: 0600 becomes 0400 when made read-only and 0600 again
    // when the bit is cleared.
    const mode_t mode = (bits & FSKIT_ATTR_READ_ONLY) != 0 ? (now.st_mode & ~S_IWUSR) : (now.st_mode | S_IWUSR);
    rc = ::fchmod(fd, mode & 07777) == 0 ? 0 : code_of(errno, true);
  }
  ::close(fd);
  return rc;
}

int fskit_getAttributes(FsCaller caller, const char* path, uint32_t* bits) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  struct stat st {};
  if (const int rc = look(r, &st); rc < 0) return rc;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes = FSKIT_ATTR_DIRECTORY;
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes = FSKIT_ATTR_READ_ONLY;
  // With a null pointer the call only tells whether the entry exists.
  if (bits != nullptr) *bits = attributes;
  return 0;
}

// ---- folders ------------------------------------------------------------------------

int fskit_currentDir(FsCaller caller, int drive, char* buffer, std::size_t size) {
  std::lock_guard lock(kit_lock);
  if (!initialised) return FSKIT_ERR_NOT_STARTED;
  if (!valid_drive(drive) || buffer == nullptr) return FSKIT_ERR_INVALID_NAME;
  const std::string& cwd = working_directory[static_cast<std::size_t>(caller)][slot_of(drive)];
  // Handed out with a trailing slash, unlike the stored form: "/a/b" comes back as "/a/b/" and
  // needs 6 bytes with the NUL.
  return copy_out(cwd == "/" ? cwd : cwd + "/", buffer, size);
}

int fskit_setCurrentDir(FsCaller caller, const char* path) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  if (!r.name.empty()) {
    // Opened only to prove that it is a folder and not a link; the drive's root needs no such
    // proof.
    const int fd = ::openat(r.parent.fd(), r.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return folder_error(r.parent.fd(), r.name.c_str(), errno, FSKIT_ERR_NOT_FOUND);
    ::close(fd);
  }
  // Stored for the drive the path names, so "D:/x" changes the directory on D: and leaves the
  // default drive as it is.
  working_directory[static_cast<std::size_t>(caller)][slot_of(r.drive)] = r.reported;
  return 0;
}

int fskit_makeDir(FsCaller caller, const char* path) {
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  if (r.name.empty()) return FSKIT_ERR_EXISTS;
  return ::mkdirat(r.parent.fd(), r.name.c_str(), 0700) == 0 ? 0 : code_of(errno, true);
}

int fskit_removeDir(FsCaller caller, const char* path) { return remove_entry(caller, path, true); }

int fskit_openDir(FsCaller caller, const char* path, FskitListing* listing) {
  if (listing == nullptr) return FSKIT_ERR_INVALID_NAME;
  // Cleared before anything can fail, so that reading or closing a listing that did not open
  // answers FSKIT_ERR_NOT_OPEN.
  listing->dir = nullptr;
  std::lock_guard lock(kit_lock);
  Resolved r;
  if (const int rc = resolve(caller, path, &r); rc < 0) return rc;
  const int fd = r.name.empty()
                     ? ::openat(r.parent.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : ::openat(r.parent.fd(), r.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return folder_error(r.parent.fd(), r.name.c_str(), errno, FSKIT_ERR_INVALID_NAME);
  // On success the stream owns the descriptor and closedir closes it; on failure it has to be
  // closed here.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return code_of(error, true);
  }
  listing->dir = dir;
  listing->name[0] = '\0';
  return 0;
}

int fskit_readDir(FskitListing* listing) {
  if (listing == nullptr || listing->dir == nullptr) return FSKIT_ERR_NOT_OPEN;
  auto* dir = static_cast<DIR*>(listing->dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n(e->d_name);
    // Names over FSKIT_MAX_NAME are left out, because no path could name them and the copy below
    // relies on that length.
    if (n == "." || n == ".." || n.size() > FSKIT_MAX_NAME) continue;
    std::memcpy(listing->name, n.data(), n.size());
    listing->name[n.size()] = '\0';
    switch (e->d_type) {
      case DT_REG: listing->kind = FskitEntryKind::File; break;
      case DT_DIR: listing->kind = FskitEntryKind::Folder; break;
      case DT_UNKNOWN: listing->kind = FskitEntryKind::Unknown; break;
      default: listing->kind = FskitEntryKind::Other; break;
    }
    // Some file systems do not give the type in the listing, so the entry's status decides. If
    // that cannot be read, the kind stays Unknown.
    if (listing->kind == FskitEntryKind::Unknown) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), listing->name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        listing->kind = S_ISREG(st.st_mode)   ? FskitEntryKind::File
                        : S_ISDIR(st.st_mode) ? FskitEntryKind::Folder
                                              : FskitEntryKind::Other;
    }
    return 0;
  }
  return FSKIT_ERR_NOT_FOUND;
}

int fskit_examineEntry(const FskitListing* listing, FskitStatus* status) {
  if (listing == nullptr || listing->dir == nullptr) return FSKIT_ERR_NOT_OPEN;
  struct stat st {};
  // Looks up the name left by the last fskit_readDir within the listed folder itself, so the
  // caller's working directory plays no part.
  if (::fstatat(::dirfd(static_cast<DIR*>(listing->dir)), listing->name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return code_of(errno, true);
  // Links and special files appear in a listing as Other, but their status is refused.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FSKIT_ERR_ACCESS;
  *status = status_of(st);
  return 0;
}

int fskit_closeDir(FskitListing* listing) {
  if (listing == nullptr || listing->dir == nullptr) return FSKIT_ERR_NOT_OPEN;
  ::closedir(static_cast<DIR*>(listing->dir));
  // Cleared so that a second close is answered with an error and does not reach closedir again.
  listing->dir = nullptr;
  return 0;
}
