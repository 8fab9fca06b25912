// The user-file interface over the file-system front end.
#include "storage/ufsi.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/amx_ravo.h"
#include "host/debug.h"
#include "host/ravo_interfaces.h"
#include "storage/flshacct.h"
#include "storage/ufsi_dirs.h"

namespace {

// Gives callers a small tree of user folders below a meter root and keeps each folder within its
// file and byte limits. A path is made canonical against the caller's working folder, matched to a
// row of the folder table, then prefixed with the meter root for the file-system front end. Opens,
// writes and deletes keep that row's counters in step with the files, and failures go into a
// last-error record per caller role. The interface must be initialised first; while it is offline,
// operations that check for it are refused, but closing still works.
void no_notice(const char*) {}
void no_set_up_notice() {}
constexpr UfsiIec61850Folder kNoGlue{no_notice, no_notice, no_set_up_notice};

}  // namespace

// Starts with callbacks that do nothing, so the notices below can be sent without a null check
// before another part provides its own.
constinit Provided<UfsiIec61850Folder> UFSI_Iec61850Folder{"the IEC 61850 folder notices", kNoGlue};

namespace {

// Rows of the folder table.
constexpr std::size_t kRoot = 0;
// These indices must match the order in which make_default_dirs packs its rows.
constexpr std::size_t kIec61850 = 1;
constexpr std::size_t kComtrade1 = 2;  // variant A
// The calibration row is always last: with the COMTRADE rows left out it moves up to index 2, the
// same number as kComtrade1. Code that uses kComtrade1 therefore has to sit behind
// variant::kHasComtrade.
constexpr std::size_t kCalibration = UFSI_NUM_DIRS - 1;

// The COMTRADE folders exist in variant A only; their limits are the
// COMTRADE module's.
constexpr std::array<UfsiDir, UFSI_NUM_DIRS> make_default_dirs() {
  // The root row is all zero, and a max_files of 0 means that a new file directly in the root is
  // refused.
  constexpr std::array<UfsiDir, 5> all = {{{UFSI_rootDirPath, 0, 0, 0, 0, 0, 0},
                                           {UFSI_iec61850DirPath, 2, 220160, 0, 0, 0, 0},
                                           {ufsi_comtrade1DirPath, 0, 0, 0, 0, 0, 0},
                                           {ufsi_comtrade2DirPath, 0, 0, 0, 0, 0, 0},
                                           {ufsi_userCalDirPath, 1, 53248, 0, 0, 1, 0}}};
  std::array<UfsiDir, UFSI_NUM_DIRS> dirs{};
  std::size_t n = 0;
  // Entries 2 and 3 are the COMTRADE folders; when they are skipped, n does not advance and the
  // next row closes the gap.
  for (std::size_t k = 0; k < all.size(); ++k)
    if ((k != 2 && k != 3) || variant::kHasComtrade) dirs[n++] = all[k];
  return dirs;
}
// Kept constant beside the live table, so that initialisation can put the limits back and the
// persistence test does not depend on run-time changes.
constexpr std::array<UfsiDir, UFSI_NUM_DIRS> kDefaultDirs = make_default_dirs();

constexpr std::array<const char*, UFSI_NUM_DIRS> make_folder_paths() {
  std::array<const char*, UFSI_NUM_DIRS> paths{};
  for (std::size_t k = 0; k < UFSI_NUM_DIRS; ++k) paths[k] = kDefaultDirs[k].path;
  return paths;
}
// The position of a path here is the row number that a canonical path carries in its folder field,
// so both tables must share one order.
constexpr std::array<const char*, UFSI_NUM_DIRS> kFolderPaths = make_folder_paths();

// The user-file lock: every operation, the folders' counters and limits.
std::recursive_mutex ufsi_lock;
// The mutex is recursive, so a function that holds a Guard may call another that takes one, as
// UFSI_bufferWriteFile's caller might around several writes.
struct Guard {
  Guard() { ufsi_lock.lock(); }
  ~Guard() { ufsi_lock.unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};
// The initialisation lock: held while the interface is set up and while it
// is switched offline; any thread may give it back.
KernelSemaphore UFSI_initSem{1, true};
// True only after an initialisation that found or made all its folders; atomic because
// UFSI_isAvailable reads it without the user-file lock.
std::atomic<bool> set_up{false};
// Indexed by the caller role. Written and read under the user-file lock.
std::array<UfsiLastError, FS_CALLERS> last_errors{};

// One more than the longest path of the kit, for the NUL: 260 + 1 = 261.
constexpr std::size_t kHostPathSize = FSKIT_MAX_PATH + 1;

// The meter's own threads have no record, so their errors show only as a debug line; the COMTRADE
// writer has one only in the variant with COMTRADE.
bool has_record(FsCaller caller) {
  if (caller == FsCaller::Meter) return false;
  return caller != FsCaller::ComtradeWriter || variant::kHasComtrade;
}

void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* format, ...) {
  // Anything but 1 keeps the output silent, and the text is then not even formatted.
  if (ufsi_DebugEnabled != 1) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in it is not read as a format again.
  // Text beyond 255 characters is cut.
  varg_debugp(0, "%s", text);
}

// Replaces the caller's earlier error; a success does not clear it. Call it with the user-file
// lock held, as UFSI_getLastError copies the record under that lock.
void set_error(FsCaller caller, uint32_t kind, int32_t detail = 0) {
  if (!has_record(caller)) {
    debug("\ncalling task does not have a last error struct!!!\n");
    return;
  }
  last_errors[static_cast<std::size_t>(caller)] = UfsiLastError{kind, detail};
}

// The common entry test: true means that the operation must stop, and that the offline error is
// already recorded for the caller.
bool offline(FsCaller caller) {
  if (UFSI_isAvailable()) return false;
  debug("\nUFSI Offline\n");
  set_error(caller, UFSI_ERR_OFFLINE, 0);
  return true;
}

// A read-only folder bars only the file-transfer child. Other roles, such as the COMTRADE writer,
// may still write there.
bool may_write(FsCaller caller, const UfsiDir& dir) {
  return (dir.permissions & UFSI_READ_ONLY) == 0 || caller != FsCaller::FileTransferChild;
}

// The meter path of a canonical user path: "/ufsi_root" and the path ("/"
// itself is the meter root).
std::string meter_path(std::string_view user) {
  std::string path(UFSI_ufsiMeterRootPath);
  // Leaving out "/" avoids a trailing slash: "/" gives "/ufsi_root", while "/CALIBRATION" gives
  // "/ufsi_root/CALIBRATION".
  if (user != "/") path.append(user);
  return path;
}

// The caller's working folder as a user path ("/" unless it lies below the
// meter root).
std::string user_cwd(FsCaller caller) {
  char cwd[kHostPathSize] = {};
  // A working folder that cannot be read counts as the root, so relative paths still resolve
  // inside the user tree.
  if (FILESYS_getCwd(FSKIT_DRIVE_C, cwd, sizeof cwd, caller) != 0) return "/";
  const std::string_view c(cwd);
  const std::string_view root(UFSI_ufsiMeterRootPath);
  if (!c.starts_with(root)) return "/";
  const std::string_view rest = c.substr(root.size());
  if (rest.empty()) return "/";
  // A matching prefix is not enough: "/ufsi_root2/" starts with the root path too, but its rest is
  // "2/", so it is not below the root.
  if (rest.front() != '/') return "/";
  return std::string(rest);
}

// A null path yields a default UfsiPath. Callers look at the kind before they use the folder row
// or the path.
UfsiPath canonical(FsCaller caller, const char* path) {
  if (path == nullptr) return UfsiPath{};
  return UFSI_canonicalPath(user_cwd(caller), path, kFolderPaths);
}

// The status of a file by its meter path; false when it cannot be read.
bool status_of(FsCaller caller, const std::string& host, FilesysStatus* status, int* code = nullptr) {
  // The status call works on a descriptor, so the file is opened for reading and closed again at
  // once. A failed open therefore also counts as an unreadable status, with the open's code in
  // `code`.
  const int fd = FILESYS_open(host.c_str(), FILESYS_READ, FILESYS_MODE_READ, caller);
  if (fd < 0) {
    if (code != nullptr) *code = fd;
    return false;
  }
  const int rc = FILESYS_stat(fd, status);
  FILESYS_close(fd);
  if (code != nullptr) *code = rc;
  return rc == 0;
}

// ---- listings ---------------------------------------------------------------------

int open_listing(FsCaller caller, const UfsiPath& folder, UfsiListing* listing) {
  *listing = UfsiListing{};
  // The folder's user path is kept in the listing because next_entry needs it to measure each
  // entry's full path.
  std::memcpy(listing->path, folder.path, sizeof listing->path);
  return FILESYS_openDirectory(meter_path(folder.path).c_str(), &listing->kit, caller);
}

// 0 with the next entry examined; 5 at the end or at an entry that cannot
// be examined.
int next_entry(FsCaller, UfsiListing* listing) {
  // The same answer stands for the true end and for an entry that cannot be used, so one such
  // entry hides those after it.
  constexpr int kEnd = 5;
  if (FILESYS_readDirectory(&listing->kit) != 0) return kEnd;
  std::string user(listing->path);
  // The root already ends in a slash; adding another would make the length of "//name" one too
  // high.
  if (user != "/") user.push_back('/');
  user.append(listing->kit.name);
  const std::size_t name_size = std::strlen(listing->kit.name);
  FilesysStatus st{};
  if (user.size() > UFSI_MAX_PATH || name_size > UFSI_MAX_PATH || FILESYS_examineEntry(&listing->kit, &st) != 0)
    return kEnd;
  // The extra byte copies the NUL; the length was checked just above.
  std::memcpy(listing->name, listing->kit.name, name_size + 1);
  const bool folder = (st.attributes & FILESYS_ATTR_DIRECTORY) != 0;
  listing->size = folder ? 0 : st.size;
  listing->is_file = folder ? 0 : 1;
  listing->time = st.time;
  return 0;
}

// Builds a folder's path from its row, for internal scans that start from the table and not from a
// caller's path.
UfsiPath folder_path(std::size_t row) {
  UfsiPath p;
  p.kind = UfsiPathKind::Folder;
  p.folder = row;
  std::snprintf(p.path, sizeof p.path, "%s", kFolderPaths[row]);
  return p;
}

// The files of a folder (entries that are files), as a listing examines
// them; with `sizes` each one's size is read too.
struct FolderFiles {
  std::vector<std::string> names;
  uint64_t bytes = 0;
};
FolderFiles files_of(FsCaller caller, std::size_t row, bool sizes = false) {
  FolderFiles out;
  UfsiListing listing;
  // A folder that cannot be opened looks like an empty one, so a recount of it gives zero files
  // and bytes.
  if (open_listing(caller, folder_path(row), &listing) != 0) return out;
  if (sizes) {
    // With sizes, each entry is examined through next_entry. The other branch avoids that cost
    // where names are enough, as when a folder is emptied.
    while (next_entry(caller, &listing) == 0)
      if (listing.is_file != 0) {
        out.names.emplace_back(listing.name);
        out.bytes += listing.size;
      }
  } else {
    // The kind the folder gives each entry; the listing ends at one that is
    // neither file nor folder, as an examination does.
    while (FILESYS_readDirectory(&listing.kit) == 0) {
      // The name is taken from the kit's listing because next_entry, which fills listing.name, is
      // not called on this path.
      if (listing.kit.kind == FskitEntryKind::File)
        out.names.emplace_back(listing.kit.name);
      else if (listing.kit.kind != FskitEntryKind::Folder)
        break;
    }
  }
  FILESYS_closeDirectory(&listing.kit);
  return out;
}

// Replaces the row's counters with what is on the drive. The sum is kept in 64 bits and capped at
// UINT32_MAX, so a large folder reads as full and does not wrap to a small number.
void recount(std::size_t row) {
  const FolderFiles files = files_of(FsCaller::Meter, row, true);
  ufsi_theUfsiDirs[row].bytes_used = static_cast<uint32_t>(std::min<uint64_t>(files.bytes, UINT32_MAX));
  ufsi_theUfsiDirs[row].files_used = static_cast<uint32_t>(files.names.size());
}

// Stops at zero: taking 150 bytes from a count of 100 gives 0, where plain unsigned subtraction
// would wrap and make the folder look full.
void take_bytes(UfsiDir& dir, uint32_t bytes) { dir.bytes_used = bytes < dir.bytes_used ? dir.bytes_used - bytes : 0; }
void take_file(UfsiDir& dir) { dir.files_used = dir.files_used > 0 ? dir.files_used - 1 : 0; }

// The files and bytes a folder holds, counted afresh.
void recount(std::size_t row);

// The flash debit of a write into a folder (kind 2, user files).
bool debit_account(uint32_t bytes, uint32_t current_size, const UfsiDir& dir) {
  // The row is found from the address, so `dir` must be an element of ufsi_theUfsiDirs itself; a
  // copy would give a meaningless index.
  const std::size_t row = static_cast<std::size_t>(&dir - ufsi_theUfsiDirs.data());
  if (row == kIec61850)
    return FLSHACCT_debitAccount(FLSHACCT_IEC61850, 0, bytes, current_size, FLSHACCT_WRITE_USER_FILE) == 1;
  // Calibration files are written without a flash debit. This test also has to come before the
  // COMTRADE rows, as the row numbers meet in the variant without them.
  if (row == kCalibration) return true;
  if constexpr (variant::kHasComtrade) {
    // The account number is the distance from the first COMTRADE row: row 2 uses account 0 and row
    // 3 account 1.
    if (row == kComtrade1 || row == kComtrade1 + 1)
      return FLSHACCT_debitAccount(FLSHACCT_CMT, static_cast<int32_t>(row - kComtrade1), bytes, current_size,
                                   FLSHACCT_WRITE_USER_FILE) == 1;
  }
  return false;  // the root, or no folder
}

// A file of a canonical path deleted, its size taken off its folder. The
// kit's answer.
int delete_file(FsCaller caller, const UfsiPath& p) {
  const std::string host = meter_path(p.path);
  FilesysStatus st{};
  // The size has to be read before the file is gone. If it cannot be read, the delete goes on and
  // only the file count is lowered.
  const uint32_t size = status_of(caller, host, &st) ? st.size : 0;
  const int rc = FILESYS_delete(host.c_str(), caller);
  if (rc != 0) return rc;
  take_bytes(ufsi_theUfsiDirs[p.folder], size);
  take_file(ufsi_theUfsiDirs[p.folder]);
  // The notice is sent only after a successful delete, when the counters are already up to date.
  if (p.folder == kIec61850) UFSI_Iec61850Folder->file_deleted(p.name);
  return 0;
}

// The partial file of a refused write: closed and deleted.
void delete_partial_file(FsCaller caller, UfsiFile* file) {
  FilesysStatus st{};
  // Asks the open descriptor for the size and falls back on the tracked size if that fails; both
  // have to happen before the close.
  const uint32_t size = FILESYS_stat(file->descriptor, &st) == 0 ? st.size : file->size;
  FILESYS_close(file->descriptor);
  // Marks the file closed whatever follows, so a later write or close by its holder is refused and
  // does not reach a descriptor number that may be in use again.
  file->descriptor = -1;
  const std::string host = meter_path(file->name);
  const int rc = FILESYS_delete(host.c_str(), caller);
  // The counters drop only if the file really went; a file that stays on the drive still takes up
  // its share of the folder.
  if (rc == 0) {
    take_bytes(*file->dir, size);
    take_file(*file->dir);
  } else if (rc == FILESYS_ERR_ACCESS || rc == FILESYS_ERR_ACCESS_OTHER) {
    set_error(caller, UFSI_ERR_ACCESS, rc);
  } else if (rc == FILESYS_ERR_NOT_FOUND) {
    set_error(caller, UFSI_ERR_NO_FILE, rc);
  }
}

// A write that cannot be made: a file being written is deleted, an
// appended one is kept.
int refuse_write(FsCaller caller, UfsiFile* file, uint32_t kind) {
  // An append keeps its file open and its old contents intact, so the holder still has to close
  // it.
  if (file->mode != UfsiOpenMode::Append) delete_partial_file(caller, file);
  // Set last, so that the reason for the refusal replaces any error the deletion recorded.
  set_error(caller, kind, 0);
  return -1;
}

// Everything in a folder of the meter's file system, then the folder's
// contents' folders themselves; links go as links.
void remove_contents(const std::string& folder) {
  FilesysListing listing{};
  // The names are collected and the listing closed before anything is deleted. The folder is thus
  // not changed while it is being read, and the recursion does not hold one open listing per
  // level.
  if (FILESYS_openDirectory(folder.c_str(), &listing) != 0) return;
  std::vector<std::string> names;
  while (FILESYS_readDirectory(&listing) == 0) names.emplace_back(listing.name);
  FILESYS_closeDirectory(&listing);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    uint32_t bits = 0;
    // An entry whose attributes cannot be read is skipped; its parent then stays non-empty and
    // cannot be removed either.
    if (FILESYS_getAttributes(path.c_str(), &bits) != 0) continue;
    if ((bits & FILESYS_ATTR_DIRECTORY) != 0) {
      remove_contents(path);
      // A folder can be removed only when empty, so its contents go first.
      FILESYS_removeDirectory(path.c_str());
    } else {
      // The kit refuses to delete a read-only file, so the attribute is cleared beforehand.
      FILESYS_setAttributes(path.c_str(), 0);
      FILESYS_delete(path.c_str());
    }
  }
}

// Table paths start with "/" but a listing gives bare names, so the first character is dropped:
// "/CALIBRATION" is compared as "CALIBRATION".
bool persistent_folder(std::string_view name) {
  for (const UfsiDir& d : kDefaultDirs)
    if (d.persists != 0 && std::string_view(d.path).substr(1) == name) return true;
  return false;
}

}  // namespace

// The live table: limits, use and permissions change here under the user-file lock. Open files
// hold pointers to its rows.
std::array<UfsiDir, UFSI_NUM_DIRS> ufsi_theUfsiDirs = kDefaultDirs;
int ufsi_DebugEnabled = 0;

// ---- life cycle --------------------------------------------------------------

int ufsi_initializeInterface(int wipe_all) {
  // Does not wait: the lock may be held because the interface was switched offline, and that can
  // last indefinitely. While it is held here, UFSI_isAvailable answers false.
  if (cjsmwait(&UFSI_initSem, 0, CJ_NO_WAIT) != CJ_OK) return 2;
  Guard lock;
  set_up = false;
  const std::string root(UFSI_ufsiMeterRootPath);
  // Making a folder that already exists fails, so the attributes are asked next to tell an
  // existing root from one that cannot be had.
  bool made = FILESYS_makeDirectory(root.c_str()) == 0 || FILESYS_getAttributes(root.c_str(), nullptr) == 0;
  // Everything below the meter root goes, but a folder kept over an upgrade.
  FilesysListing listing{};
  std::vector<std::string> names;
  if (made && FILESYS_openDirectory(root.c_str(), &listing) == 0) {
    while (FILESYS_readDirectory(&listing) == 0) names.emplace_back(listing.name);
    FILESYS_closeDirectory(&listing);
  }
  for (const std::string& name : names) {
    const std::string path = root + "/" + name;
    uint32_t bits = 0;
    if (FILESYS_getAttributes(path.c_str(), &bits) != 0) continue;
    if ((bits & FILESYS_ATTR_DIRECTORY) == 0) {
      FILESYS_setAttributes(path.c_str(), 0);
      FILESYS_delete(path.c_str());
    } else if (wipe_all == 1 || !persistent_folder(name)) {
      remove_contents(path);
      FILESYS_removeDirectory(path.c_str());
    }
  }
  for (std::size_t row = 0; row < UFSI_NUM_DIRS; ++row) {
    UfsiDir& dir = ufsi_theUfsiDirs[row];
    if (row != kRoot) {
      const std::string path = meter_path(dir.path);
      // Three outcomes: a folder made now starts empty with no permission bits, one that exists is
      // counted, and one that is neither made nor found fails the whole initialisation.
      if (FILESYS_makeDirectory(path.c_str()) == 0) {
        dir.bytes_used = 0;
        dir.files_used = 0;
        dir.permissions = 0;
      } else if (FILESYS_getAttributes(path.c_str(), nullptr) != 0) {
        made = false;
      } else {
        recount(row);  // a folder kept over an upgrade
      }
    }
    // The limits return to the defaults, which are 0 for the COMTRADE folders, so UFSI_initCmtUfsi
    // or UFSI_setCmtUfsiLimits has to set them again after each initialisation.
    dir.max_files = kDefaultDirs[row].max_files;
    dir.max_bytes = kDefaultDirs[row].max_bytes;
  }
  // The COMTRADE folders and "/CALIBRATION" are read-only.
  for (std::size_t row = kIec61850 + 1; row < UFSI_NUM_DIRS; ++row) ufsi_theUfsiDirs[row].permissions |= UFSI_READ_ONLY;
  UFSI_Iec61850Folder->folders_set_up();
  // Published only after the folders, counters and limits are in place, and before the semaphore
  // is given back, so that no operation sees a half-built table.
  set_up = made;
  cjsmsignal(&UFSI_initSem);
  return made ? 1 : 0;
}

int UFSI_factoryInit(int wipe_all) {
  // A file system that is not started is no factory failure: the answer is 0, but the interface
  // stays unavailable.
  if (!FILESYS_isStarted()) {
    set_up = false;
    return 0;
  }
  const int rc = ufsi_initializeInterface(wipe_all);
  // Both 0 and 2 from the initialisation are reported and turned into UFSI_FACTORY_FAILED.
  if (rc == 1) return 0;
  report_error(UFSI_REPORT_INIT_FAILED, static_cast<uint32_t>(rc));
  return UFSI_FACTORY_FAILED;
}

int UFSI_terminalInitializeUserFileIo(int wipe_all) {
  const int rc = UFSI_factoryInit(wipe_all);
  // The return code alone is not enough, since UFSI_factoryInit also answers 0 when the file
  // system is not started; set_up tells the two apart.
  varg_debugp(0, rc == 0 && set_up.load() ? "Reinitialization successful\n" : "Reinitialization failed\n");
  return rc;
}

// Trusts the drive over the counters in memory and counts each row afresh. Without a finished
// initialisation it does nothing.
void UFSI_powerupInit() {
  Guard lock;
  if (!set_up.load()) return;
  for (std::size_t row = 0; row < UFSI_NUM_DIRS; ++row) recount(row);
}

int UFSI_initCmtUfsi(uint32_t configuration_size, uint32_t data_size, uint32_t records, uint16_t folder) {
  if constexpr (!variant::kHasComtrade) {
    return 0;
  } else {
    if (folder > 1) return 0;
    // Each record takes a configuration and a data file. Ten records of 2000 and 50000 bytes need
    // 10 * 52000 = 520000 bytes and 20 files. A total that does not fit 32 bits is refused, and
    // the old limits stay.
    const uint64_t bytes = uint64_t{records} * (uint64_t{configuration_size} + data_size);
    const uint64_t files = uint64_t{records} * 2;
    if (bytes > UINT32_MAX || files > UINT32_MAX) return 0;
    Guard lock;
    UfsiDir& dir = ufsi_theUfsiDirs[kComtrade1 + folder];
    dir.max_files = static_cast<uint32_t>(files);
    dir.max_bytes = static_cast<uint32_t>(bytes);
    return 1;
  }
}

void UFSI_getCmtUfsiLimits(uint16_t folder, uint32_t* max_files, uint32_t* max_bytes) {
  *max_files = 0;
  *max_bytes = 0;
  if constexpr (variant::kHasComtrade) {
    if (folder > 1) return;
    Guard lock;
    *max_files = ufsi_theUfsiDirs[kComtrade1 + folder].max_files;
    *max_bytes = ufsi_theUfsiDirs[kComtrade1 + folder].max_bytes;
  }
}

// Sets the limits without looking at current use. A limit below it deletes nothing, but new files
// or further bytes are refused until enough has been removed.
void UFSI_setCmtUfsiLimits(uint16_t folder, uint32_t max_files, uint32_t max_bytes) {
  if constexpr (variant::kHasComtrade) {
    if (folder > 1) return;
    Guard lock;
    ufsi_theUfsiDirs[kComtrade1 + folder].max_files = max_files;
    ufsi_theUfsiDirs[kComtrade1 + folder].max_bytes = max_bytes;
  }
}

// The kit puts a new file user's working folder at "/", outside the user tree, so it is moved to
// the meter root afterwards. Returns 0 on success and 1 on failure.
int UFSI_becomeFileUser(FsCaller caller) {
  Guard lock;
  const int rc = FILESYS_becomeFileUser(caller);
  if (rc != 0 || FILESYS_setCwd(UFSI_ufsiMeterRootPath, caller) != 0) {
    set_error(caller, UFSI_ERR_NOT_FILE_USER, rc);
    report_error(UFSI_REPORT_NOT_FILE_USER, static_cast<uint32_t>(caller));
    return 1;
  }
  return 0;
}

void UFSI_releaseFileUser(FsCaller caller) { FILESYS_releaseFileUser(caller); }

// Reads the semaphore's count without taking it: a count of 0 means that an initialisation is
// running or that the interface was switched offline.
bool UFSI_isAvailable() { return set_up.load() && FILESYS_isStarted() && UFSI_initSem.count() > 0; }

void UFSI_terminalSetFileSystemOnline(int on) {
  if (on == 1) {
    // Signals only when the count is 0, so that switching on twice does not raise it above one
    // holder.
    if (UFSI_initSem.count() == 0) cjsmsignal(&UFSI_initSem);
    // Taking the semaphore and not giving it back is what keeps the interface offline; a later
    // call with 1 ends it.
    varg_debugp(0, "File System online...\n");
  } else if (cjsmwait(&UFSI_initSem, 0, CJ_NO_WAIT) == CJ_OK) {
    varg_debugp(0, "File System offline...\n");
  } else {
    varg_debugp(0, "File System is already in Offline state and being reinitialized\n");
  }
}

void UFSI_terminalRetrieveDirInfo() {
  std::array<UfsiDir, UFSI_NUM_DIRS> dirs{};
  {
    Guard lock;
    // The table is copied under the lock and printed from the copy, so slow console output does
    // not hold up file operations.
    dirs = ufsi_theUfsiDirs;
  }
  for (const UfsiDir& d : dirs) {
    varg_debugp(0, "\n\n\rDirectory path/name:   \"%s\"", d.path);
    varg_debugp(0, "\n\r\tMax files in dir:                %d", static_cast<int>(d.max_files));
    varg_debugp(0, "\n\r\tMax dir size (bytes):            %d", static_cast<int>(d.max_bytes));
    varg_debugp(0, "\n\r\tUsed space in dir (bytes):       %d", static_cast<int>(d.bytes_used));
    varg_debugp(0, (d.permissions & UFSI_READ_ONLY) != 0 ? "\n\r\tDirectory is:                    READ_ONLY."
                                                         : "\n\r\tDirectory is:                    WRITABLE.");
    varg_debugp(0, d.persists != 0 ? "\n\r\tDir will persist over upgrade:   TRUE"
                                   : "\n\r\tDir will persist over upgrade:   FALSE");
  }
  varg_debugp(0, "\n\n\r");
}

int UFSI_terminalGetDebugOutputStatus() { return ufsi_DebugEnabled; }
void UFSI_terminalSetDebugOutputStatus(int on) { ufsi_DebugEnabled = on; }

// Clearing the bit lets the file-transfer child write and delete in both COMTRADE folders. The
// next initialisation sets the bit again.
void UFSI_terminalSetComtradeReadAttr(int on) {
  if constexpr (variant::kHasComtrade) {
    Guard lock;
    for (std::size_t row : {kComtrade1, kComtrade1 + 1}) {
      if (on != 0)
        ufsi_theUfsiDirs[row].permissions |= UFSI_READ_ONLY;
      else
        ufsi_theUfsiDirs[row].permissions &= ~UFSI_READ_ONLY;
    }
  }
}

// ---- files -----------------------------------------------------------------------

int UFSI_openFile(FsCaller caller, const char* path, const char* mode, UfsiFile* file) {
  Guard lock;
  if (offline(caller)) return 1;
  debug("\nOpening file...\n");
  *file = UfsiFile{};
  const UfsiPath p = canonical(caller, path);
  // A path that names a folder is refused as well, so the row used below belongs to a file's
  // folder.
  if (p.kind != UfsiPathKind::File) {
    set_error(caller, UFSI_ERR_NAME, FILESYS_ERR_INVALID_NAME);
    return 1;
  }
  UfsiDir& dir = ufsi_theUfsiDirs[p.folder];
  const std::string host = meter_path(p.path);
  const std::string_view how(mode != nullptr ? mode : "");
  int fd = -1;
  UfsiOpenMode opened = UfsiOpenMode::None;
  if (how == "w") {
    if (!may_write(caller, dir)) {
      set_error(caller, UFSI_ERR_NOT_PERMITTED);
      return 1;
    }
    if (FILESYS_checkFileExists(host.c_str(), caller) == 1) {
      FilesysStatus st{};
      int code = 0;
      // The old size must be known before the truncating open below destroys it, as it has to come
      // off the folder's bytes.
      if (!status_of(caller, host, &st, &code)) {
        set_error(caller, UFSI_ERR_ACCESS, code);
        return 1;
      }
      fd = FILESYS_open(host.c_str(), FILESYS_TRUNCATE, FILESYS_MODE_WRITE, caller);
      if (fd < 0) {
        set_error(caller, fd == FILESYS_ERR_READ_ONLY ? UFSI_ERR_NOT_PERMITTED : UFSI_ERR_ACCESS, fd);
        return 1;
      }
      // Done only after the open succeeded. The file count stays, since the file was there before:
      // in a full folder an overwrite is still allowed.
      take_bytes(dir, st.size);
      debug("\nFile overwritten\n");
    } else {
      // With max_files 2 and two files present, 2 >= 2 refuses a third.
      if (dir.files_used >= dir.max_files) {
        debug("\nToo many files in dir to add more.\n");
        set_error(caller, UFSI_ERR_TOO_MANY_FILES);
        return 1;
      }
      fd = FILESYS_open(host.c_str(), FILESYS_CREATE_NEW, FILESYS_MODE_WRITE, caller);
      if (fd < 0) {
        set_error(caller, UFSI_ERR_NAME, fd);
        return 1;
      }
      dir.files_used += 1;
      debug("\nNew file created.\n");
    }
    // The notice comes at the open, before any data is written, and for new and overwritten files
    // alike.
    if (p.folder == kIec61850) UFSI_Iec61850Folder->file_written(p.name);
    opened = UfsiOpenMode::Write;
  } else if (how == "r") {
    fd = FILESYS_open(host.c_str(), FILESYS_READ_ONLY, 0, caller);
    if (fd < 0) {
      // A file that another descriptor is writing is reported as an access error; other failures
      // count as a missing file.
      set_error(caller, fd == FILESYS_ERR_OPEN_FOR_WRITE ? UFSI_ERR_ACCESS : UFSI_ERR_NO_FILE, fd);
      return 1;
    }
    opened = UfsiOpenMode::Read;
  } else if (how == "a") {
    if (!may_write(caller, dir)) {
      set_error(caller, UFSI_ERR_NOT_PERMITTED);
      return 1;
    }
    // Append does not create: the file has to exist, so the file count needs no change.
    if (FILESYS_checkFileExists(host.c_str(), caller) != 1) {
      set_error(caller, UFSI_ERR_NO_FILE, FILESYS_ERR_NOT_FOUND);
      return 1;
    }
    fd = FILESYS_open(host.c_str(), FILESYS_APPEND, FILESYS_MODE_WRITE, caller);
    if (fd < 0) {
      set_error(caller, UFSI_ERR_NAME, fd);
      return 1;
    }
    opened = UfsiOpenMode::Append;
  } else {
    // An unknown or null mode fails without touching the caller's last-error record.
    debug("\nNon existent file mode.\n");
    return 1;
  }
  FilesysStatus st{};
  // Gives the size that later writes build on: 0 after "w", the present length for "a".
  if (const int rc = FILESYS_stat(fd, &st); rc != 0) {
    FILESYS_close(fd);
    set_error(caller, UFSI_ERR_OTHER, rc);
    return 1;
  }
  file->descriptor = fd;
  std::memcpy(file->name, p.path, sizeof file->name);
  file->size = st.size;
  // Writes charge their bytes to this row without resolving the path again.
  file->dir = &dir;
  file->mode = opened;
  debug("\nFile opened\n");
  return 0;
}

int UFSI_readFile(FsCaller caller, void* buffer, uint32_t size, uint32_t count, UfsiFile* file) {
  Guard lock;
  if (offline(caller)) return 0;
  // Multiplied in 64 bits, then capped at INT32_MAX because the result is an int. Unlike fread,
  // the answer counts bytes and not items.
  const uint64_t bytes = uint64_t{size} * count;
  if (file == nullptr || file->descriptor < 0) {
    set_error(caller, UFSI_ERR_NOT_OPEN, FILESYS_ERR_NOT_OPEN);
    return FILESYS_ERR_NOT_OPEN;
  }
  const int got = FILESYS_read(file->descriptor, buffer, static_cast<uint32_t>(std::min<uint64_t>(bytes, INT32_MAX)));
  // The kit's negative code is recorded and also returned. An offline interface answers 0 instead,
  // so 0 alone does not prove the end of the file.
  if (got < 0) set_error(caller, got == FILESYS_ERR_NOT_OPEN ? UFSI_ERR_NOT_OPEN : UFSI_ERR_OTHER, got);
  return got;
}

// Writes size * count bytes and returns the bytes written, or -1. Folder space is tested first and
// flash credits second, so a write that does not fit spends no credits.
int UFSI_writeFile(FsCaller caller, const void* data, uint32_t size, uint32_t count, UfsiFile* file) {
  Guard lock;
  if (offline(caller)) return 0;
  if (file == nullptr || file->descriptor < 0 || file->dir == nullptr) {
    set_error(caller, UFSI_ERR_NOT_OPEN, FILESYS_ERR_NOT_OPEN);
    return -1;
  }
  const uint64_t bytes = uint64_t{size} * count;
  // The result is an int, so a larger request could not be reported and is refused before anything
  // is changed; the file stays open.
  if (bytes > INT32_MAX) {
    set_error(caller, UFSI_ERR_OTHER, FILESYS_ERR_INVALID_NAME);
    return -1;
  }
  // The file's size as its status gave it at the open and after each write
  // (it has no other writer: the kit lets one descriptor write a file).
  const uint32_t size_before = file->size;
  UfsiDir& dir = *file->dir;
  // Added in 64 bits so that the sum cannot wrap. With max_bytes 1000 and 900 used, 100 more bytes
  // fit exactly and 101 are refused, which deletes a file opened with "w".
  if (uint64_t{dir.bytes_used} + bytes > dir.max_bytes) return refuse_write(caller, file, UFSI_ERR_FOLDER_FULL);
  if (!debit_account(static_cast<uint32_t>(bytes), size_before, dir)) {
    debug("\nInsufficient flash credits to write file\n");
    return refuse_write(caller, file, UFSI_ERR_NO_CREDITS);
  }
  const int written = FILESYS_write(file->descriptor, data, static_cast<uint32_t>(bytes));
  // A failed write leaves the counters alone and the file open; unlike a refusal, it does not
  // delete the file.
  if (written < 0) {
    set_error(caller, written == FILESYS_ERR_NOT_OPEN ? UFSI_ERR_NOT_OPEN : UFSI_ERR_OTHER, written);
    return -1;
  }
  // The file grew by what was written: every write of the interface goes
  // to its end (a new or emptied file is written from its start, an
  // appended one at its end).
  dir.bytes_used += static_cast<uint32_t>(written);
  file->size = size_before + static_cast<uint32_t>(written);
  return written;
}

// Collects small writes into full blocks to spare flash writes. The result counts bytes accepted,
// some of which may still be only in the buffer, so the last call needs flush 1 before the file is
// closed.
int UFSI_bufferWriteFile(FsCaller caller, const void* data, uint32_t size, uint32_t count, UfsiFile* file,
                         UfsiWriteBuffer* buffer, int flush, int start) {
  if (buffer == nullptr) return -1;
  // The first call for a file needs start 1, or bytes left by an earlier file would be written
  // into this one.
  if (start == 1) buffer->fill = 0;
  const uint64_t total = uint64_t{size} * count;
  if (total > INT32_MAX || (total > 0 && data == nullptr)) return -1;
  auto write_out = [&](uint32_t n) {
    // A short write counts as a failure. The buffer is emptied either way, so its bytes are not
    // offered again.
    const bool whole = UFSI_writeFile(caller, buffer->data, 1, n, file) == static_cast<int>(n);
    buffer->fill = 0;
    return whole;
  };
  const auto* in = static_cast<const uint8_t*>(data);
  uint64_t rest = total;
  // A block goes out only when more data is waiting. With 10 bytes free, 10 bytes fill the buffer
  // and stay there; an 11th would send the block and remain as the new fill. The fill must not
  // exceed the buffer size.
  while (rest > UFSI_WRITE_BUFFER_SIZE - buffer->fill) {
    const uint32_t take = UFSI_WRITE_BUFFER_SIZE - buffer->fill;
    std::memcpy(buffer->data + buffer->fill, in, take);
    in += take;
    rest -= take;
    if (!write_out(UFSI_WRITE_BUFFER_SIZE)) return -1;
  }
  // The test keeps a null `data` with a length of zero away from memcpy.
  if (rest > 0) std::memcpy(buffer->data + buffer->fill, in, rest);
  buffer->fill += static_cast<uint32_t>(rest);
  if (flush == 1 && buffer->fill > 0 && !write_out(buffer->fill)) return -1;
  return static_cast<int>(total);
}

// Has no offline test, so a descriptor can be given back even after the interface was switched
// off.
int UFSI_closeFile(FsCaller caller, UfsiFile* file) {
  Guard lock;
  if (file == nullptr || file->descriptor < 0) {
    set_error(caller, UFSI_ERR_OTHER, FILESYS_ERR_NOT_OPEN);
    return 1;
  }
  const int rc = FILESYS_close(file->descriptor);
  // Cleared even when the close fails, so a second call is refused and does not close a number
  // that may belong to another file.
  file->descriptor = -1;
  if (rc != 0) {
    set_error(caller, UFSI_ERR_OTHER, rc);
    return 1;
  }
  return 0;
}

// Returns 0 when deleted, 2 for a bad path, 1 when not permitted, and otherwise the recorded error
// kind. A read-only file is refused here, whereas UFSI_deleteAllFilesInDir clears the attribute
// first.
int UFSI_deleteFile(FsCaller caller, const char* path) {
  Guard lock;
  if (offline(caller)) return 1;
  const UfsiPath p = canonical(caller, path);
  if (p.kind != UfsiPathKind::File) {
    set_error(caller, UFSI_ERR_NAME, FILESYS_ERR_INVALID_NAME);
    return 2;
  }
  if (!may_write(caller, ufsi_theUfsiDirs[p.folder])) {
    set_error(caller, UFSI_ERR_NOT_PERMITTED);
    return 1;
  }
  const int rc = delete_file(caller, p);
  if (rc == 0) return 0;
  if (rc == FILESYS_ERR_READ_ONLY) {
    set_error(caller, UFSI_ERR_NOT_PERMITTED, rc);
    return 1;
  }
  const uint32_t kind = rc == FILESYS_ERR_NOT_FOUND ? UFSI_ERR_NO_FILE : UFSI_ERR_ACCESS;
  set_error(caller, kind, rc);
  return static_cast<int>(kind);
}

// Removes a folder's files but not its subfolders. Returns 1 when all the files found were
// deleted; note that an offline interface answers 0, as failures do here.
int UFSI_deleteAllFilesInDir(FsCaller caller, const char* path) {
  Guard lock;
  if (offline(caller)) return 0;
  const UfsiPath folder = canonical(caller, path);
  if (folder.kind != UfsiPathKind::Folder) {
    set_error(caller, UFSI_ERR_NO_FOLDER, FILESYS_ERR_INVALID_NAME);
    return 0;
  }
  if (!may_write(caller, ufsi_theUfsiDirs[folder.folder])) {
    set_error(caller, UFSI_ERR_NOT_PERMITTED);
    return 0;
  }
  bool all = true;
  // The names are gathered in full before the first delete, so the listing is not disturbed by it.
  for (const std::string& name : files_of(caller, folder.folder).names) {
    std::string user(folder.path);
    if (user != "/") user.push_back('/');
    user.append(name);
    // The name is joined to an absolute path, so the caller's working folder plays no part.
    const UfsiPath p = UFSI_canonicalPath("/", user, kFolderPaths);
    if (p.kind != UfsiPathKind::File) {
      all = false;
      continue;
    }
    FILESYS_setAttributes(meter_path(p.path).c_str(), 0, caller);
    const int rc = delete_file(caller, p);
    if (rc != 0) {
      // A failure does not stop the loop: the remaining files are still tried, and the record
      // keeps the last error.
      set_error(caller, rc == FILESYS_ERR_NOT_FOUND ? UFSI_ERR_NO_FILE : UFSI_ERR_ACCESS, rc);
      all = false;
    }
  }
  return all ? 1 : 0;
}

int UFSI_makeFileReadOnly(FsCaller caller, const char* path, int on) {
  Guard lock;
  if (offline(caller)) return 0;
  const UfsiPath p = canonical(caller, path);
  if (p.kind == UfsiPathKind::Refused) {
    set_error(caller, UFSI_ERR_NAME, FILESYS_ERR_INVALID_NAME);
    return 0;
  }
  const std::string host = meter_path(p.path);
  uint32_t bits = 0;
  // Folders outside the table are caught by their attribute bit. A folder is refused with 0 and no
  // error record.
  if (p.kind == UfsiPathKind::Folder ||
      (FILESYS_getAttributes(host.c_str(), &bits, caller) == 0 && (bits & FILESYS_ATTR_DIRECTORY) != 0)) {
    debug("\nCan't change a directory to Read-only with this function\n");
    return 0;
  }
  // Writes the whole attribute value, with 0 making the file writable again.
  const int rc = FILESYS_setAttributes(host.c_str(), on != 0 ? FILESYS_ATTR_READ_ONLY : 0, caller);
  if (rc != 0) {
    set_error(caller, rc == FILESYS_ERR_NOT_FOUND ? UFSI_ERR_NO_FILE : UFSI_ERR_ACCESS, rc);
    return 0;
  }
  return 1;
}

// Asks the descriptor and not the tracked size. A result of 0 can mean an empty file, a closed one
// or a failed status.
uint32_t UFSI_fileSize(UfsiFile* file) {
  FilesysStatus st{};
  if (file == nullptr || file->descriptor < 0 || FILESYS_stat(file->descriptor, &st) != 0) return 0;
  return st.size;
}

uint32_t UFSI_fileCreationTimeStamp(UfsiFile* file) {
  FilesysStatus st{};
  if (file == nullptr || file->descriptor < 0 || FILESYS_stat(file->descriptor, &st) != 0) return 0;
  return st.time.seconds;
}

// ---- folders ---------------------------------------------------------------------

int UFSI_openDirectory(FsCaller caller, const char* path, UfsiListing* listing) {
  Guard lock;
  *listing = UfsiListing{};
  if (offline(caller)) return 1;
  const UfsiPath p = canonical(caller, path);
  if (p.kind != UfsiPathKind::Folder) {
    set_error(caller, UFSI_ERR_NO_FOLDER, FILESYS_ERR_INVALID_NAME);
    return 3;
  }
  const int rc = open_listing(caller, p, listing);
  if (rc == 0) return 0;
  set_error(caller, UFSI_ERR_NO_FOLDER, rc);
  return rc == FILESYS_ERR_NOT_FOUND || rc == FILESYS_ERR_INVALID_NAME ? 3 : 1;
}

int UFSI_readDirectory(FsCaller caller, UfsiListing* listing) {
  Guard lock;
  // Offline gives the same 5 as the end, so a reading loop simply stops; the error record tells
  // the difference.
  if (offline(caller)) return 5;
  return next_entry(caller, listing);
}

// Works offline too, so a listing opened earlier can still release its folder.
void UFSI_closeDirectory(FsCaller, UfsiListing* listing) {
  Guard lock;
  if (listing != nullptr) FILESYS_closeDirectory(&listing->kit);
}

void UFSI_getWorkingDirectory(FsCaller caller, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  Guard lock;
  // Emptied first, so an offline caller gets an empty string and not old contents. A path longer
  // than the buffer is cut.
  buffer[0] = '\0';
  if (offline(caller)) return;
  std::snprintf(buffer, size, "%s", user_cwd(caller).c_str());
}

// Returns 0 when changed, 2 for an invalid path and 3 when the folder does not exist or the
// interface is offline. On failure the code returns before the working folder is set, or with the
// front end's refusal.
int UFSI_changeWorkingDirectory(FsCaller caller, const char* path) {
  Guard lock;
  if (offline(caller)) return 3;
  // ".." at the root stays at the root.
  if (path != nullptr && std::string_view(path) == ".." && user_cwd(caller) == "/") return 0;
  const UfsiPath p = canonical(caller, path);
  if (p.kind == UfsiPathKind::Refused) {
    set_error(caller, UFSI_ERR_NAME, FILESYS_ERR_INVALID_NAME);
    return 2;
  }
  // A path of the file kind is valid but names none of the table's folders, so it is answered as a
  // missing folder.
  if (p.kind == UfsiPathKind::File) {
    set_error(caller, UFSI_ERR_NO_FOLDER, FILESYS_ERR_NOT_FOUND);
    return 3;
  }
  const int rc = FILESYS_setCwd(meter_path(p.path).c_str(), caller);
  if (rc == 0) return 0;
  if (rc == FILESYS_ERR_INVALID_NAME) {
    set_error(caller, UFSI_ERR_NAME, rc);
    return 2;
  }
  if (rc != FILESYS_ERR_NOT_FOUND) debug("\nUnknown file system CWD error: %d\n", rc);
  set_error(caller, UFSI_ERR_NO_FOLDER, rc);
  return 3;
}

namespace {

int change_folder_bits(const char* path, uint32_t bits, bool set) {
  if (path == nullptr) return 0;
  // Resolved from "/" and not from a caller's working folder, as no role is passed. It reads only
  // constant paths, so the lock can wait until the row is changed.
  const UfsiPath p = UFSI_canonicalPath("/", path, kFolderPaths);
  if (p.kind != UfsiPathKind::Folder) return 0;
  Guard lock;
  uint32_t& permissions = ufsi_theUfsiDirs[p.folder].permissions;
  // Only the given bits change: with permissions 5, setting 2 gives 7 and clearing 4 gives 1.
  permissions = set ? (permissions | bits) : (permissions & ~bits);
  return 1;
}

}  // namespace

int UFSI_setFolderAttribute(const char* path, uint32_t bits) { return change_folder_bits(path, bits, true); }
int UFSI_clearFolderAttribute(const char* path, uint32_t bits) { return change_folder_bits(path, bits, false); }

void UFSI_getLastError(FsCaller caller, UfsiLastError* record) {
  // A role without a record leaves the output untouched, so the caller should initialise it.
  // Reading does not clear the stored error.
  if (record == nullptr || !has_record(caller)) return;
  Guard lock;
  *record = last_errors[static_cast<std::size_t>(caller)];
}
