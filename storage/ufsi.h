// The user-file interface: a small, guarded file system for the meter's
// file-producing tasks (the COMTRADE file writer, the IEC 61850 stack, the
// file-transfer server's child). A fixed set of user folders under the
// meter root "/ufsi_root" of drive C:, each with a limit on its files and
// bytes and a read-only bit, flash write credits that every write pays
// (storage/flshacct.h), and a last-error record per caller.
//
// Folders (variant A; B and C have no COMTRADE folders):
//   folder          max files        max bytes        read-only  kept over an upgrade
//   "/"             0                0                no         no
//   "/IEC61850"     2                220160           no         no
//   "/COMTRADE_1"   set by the COMTRADE module        yes        no
//   "/COMTRADE_2"   set by the COMTRADE module        yes        no
//   "/CALIBRATION"  1                53248            yes        yes
// A limit of 0 lets no file be made or written there. Files live directly
// in a folder. A read-only folder takes writes from every caller but the
// file-transfer child.
//
// Every call names its caller, which picks its last-error record (the meter
// itself has none) and its working folder. Paths are made canonical
// (storage/ufsi_path.h); a refused path gets the operation's invalid-name
// answer.
//
// The interface is available once it was set up on a started file system
// and while it is online; otherwise every file and folder operation sets
// kind 15 and fails. The user-file lock covers every operation, with the
// folders' counters and limits.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/provided.h"
#include "storage/filesys.h"
#include "storage/ufsi_path.h"

inline constexpr char UFSI_ufsiMeterRootPath[] = "/ufsi_root";
inline constexpr char UFSI_rootDirPath[] = "/";
inline constexpr char UFSI_iec61850DirPath[] = "/IEC61850";
inline constexpr char ufsi_comtrade1DirPath[] = "/COMTRADE_1";
inline constexpr char ufsi_comtrade2DirPath[] = "/COMTRADE_2";
inline constexpr char ufsi_userCalDirPath[] = "/CALIBRATION";
inline constexpr uint32_t UFSI_READ_ONLY = 0x01;  // permission bit of a folder
inline constexpr std::size_t UFSI_WRITE_BUFFER_SIZE = 512;
inline constexpr int UFSI_FACTORY_FAILED = 5001;
// Internal-error reports (report_error codes).
inline constexpr uint32_t UFSI_REPORT_INIT_FAILED = 5001;
inline constexpr uint32_t UFSI_REPORT_NOT_FILE_USER = 5002;

// Error kinds of the last-error record.
enum UfsiErrorKind : uint32_t {
  UFSI_ERR_NONE = 0,
  UFSI_ERR_NAME = 2,       // invalid or too long name; creating or opening for append failed
  UFSI_ERR_NO_FOLDER = 3,  // no such folder, or no folder for the path
  UFSI_ERR_NO_FILE = 4,    // the file does not exist
  UFSI_ERR_ACCESS = 7,     // access denied, open for writing, or its status unreadable
  UFSI_ERR_NOT_PERMITTED = 8,
  UFSI_ERR_FOLDER_FULL = 9,  // the folder's byte limit
  UFSI_ERR_TOO_MANY_FILES = 10,
  UFSI_ERR_NOT_OPEN = 11,
  UFSI_ERR_OTHER = 12,
  UFSI_ERR_NOT_FILE_USER = 13,
  UFSI_ERR_NO_CREDITS = 14,
  UFSI_ERR_OFFLINE = 15,
};

extern int ufsi_DebugEnabled;

struct UfsiLastError {
  uint32_t kind;
  int32_t detail;  // as a rule the kit's code
};

// A user folder (storage/ufsi_dirs.h holds the build's table of them).
struct UfsiDir {
  const char* path;
  uint32_t max_files;
  uint32_t max_bytes;
  uint32_t bytes_used;
  uint32_t permissions;  // bit 0 read-only
  uint32_t persists;     // kept over an upgrade
  uint32_t files_used;   // its files, counted like its bytes
};

enum class UfsiOpenMode : uint8_t { None, Write, Read, Append };

// An open file (held by the caller).
struct UfsiFile {
  int descriptor = -1;
  char name[UFSI_MAX_PATH + 1] = {};  // the canonical user path
  uint32_t size = 0;
  UfsiDir* dir = nullptr;
  UfsiOpenMode mode = UfsiOpenMode::None;
};

// A folder listing (held by the caller).
struct UfsiListing {
  char name[UFSI_MAX_PATH + 1] = {};  // the entry's name
  uint32_t size = 0;                  // 0 for a folder
  TimeStamp time{};
  uint32_t is_file = 0;
  char path[UFSI_MAX_PATH + 1] = {};  // the folder's user path
  FilesysListing kit{};
};

// The 512-byte write buffer of buffered writes (held by the caller).
struct UfsiWriteBuffer {
  uint8_t data[UFSI_WRITE_BUFFER_SIZE] = {};
  uint32_t fill = 0;
};

// What the interface tells the glue of an IEC 61850 server stack of the
// folder "/IEC61850": a file made or overwritten there and a file deleted
// (their bare names), and the folders set up afresh (the glue empties its
// log ring). Without the glue nobody is told.
struct UfsiIec61850Folder {
  void (*file_written)(const char* file_name);
  void (*file_deleted)(const char* file_name);
  void (*folders_set_up)();
};
extern Provided<UfsiIec61850Folder> UFSI_Iec61850Folder;

// ---- life cycle --------------------------------------------------------------
// 0; UFSI_FACTORY_FAILED after an internal-error report when the set-up
// failed. Without a started file system nothing is set up (0).
int UFSI_factoryInit(int wipe_all);
// Everything below the meter root removed (the "/CALIBRATION" folder and
// its files kept unless `wipe_all`), the folders made with their limits and
// read-only bits. 1; 2 when the initialisation lock is taken.
int ufsi_initializeInterface(int wipe_all);
int UFSI_terminalInitializeUserFileIo(int wipe_all);
// Each folder's bytes used, as the sum of its files' sizes, and its files.
void UFSI_powerupInit();
// The COMTRADE folder (0 or 1) takes 2 x records files and records x
// (configuration + data size) bytes. 1, or 0 when they do not fit 32 bits.
int UFSI_initCmtUfsi(uint32_t configuration_size, uint32_t data_size, uint32_t records, uint16_t folder);
// The COMTRADE folder's limits, to put them back after a refused online.
void UFSI_getCmtUfsiLimits(uint16_t folder, uint32_t* max_files, uint32_t* max_bytes);
void UFSI_setCmtUfsiLimits(uint16_t folder, uint32_t max_files, uint32_t max_bytes);
// 0; 1 with error 13 when the caller cannot become a file user. Its
// working folder becomes the root.
int UFSI_becomeFileUser(FsCaller caller);
void UFSI_releaseFileUser(FsCaller caller);
// Set up, and online.
bool UFSI_isAvailable();
void UFSI_terminalSetFileSystemOnline(int online);
void UFSI_terminalRetrieveDirInfo();
int UFSI_terminalGetDebugOutputStatus();
void UFSI_terminalSetDebugOutputStatus(int on);
// Sets (on) or clears the read-only bit of both COMTRADE folders.
void UFSI_terminalSetComtradeReadAttr(int on);

// ---- files (0 for success, non-zero for failure, unless said) --------------------
// Mode "w" (create or overwrite), "r" or "a" (append).
int UFSI_openFile(FsCaller caller, const char* path, const char* mode, UfsiFile* file);
// Bytes read, or a negative kit code; 0 when offline.
int UFSI_readFile(FsCaller caller, void* buffer, uint32_t size, uint32_t count, UfsiFile* file);
// Bytes written, or -1 (the kit's code in the last error); 0 when offline.
// Past the folder's byte limit or its credits, a file opened with "w" is
// deleted; an appended one is kept and the append refused.
int UFSI_writeFile(FsCaller caller, const void* data, uint32_t size, uint32_t count, UfsiFile* file);
// size x count, or -1: collects the data into the 512-byte buffer and
// writes full buffers; `start` empties the buffer first, `flush` writes
// what is left.
int UFSI_bufferWriteFile(FsCaller caller, const void* data, uint32_t size, uint32_t count, UfsiFile* file,
                         UfsiWriteBuffer* buffer, int flush, int start);
int UFSI_closeFile(FsCaller caller, UfsiFile* file);
// 0; 2 (invalid name); 7 or 4 (the last error's kind); 1 otherwise.
int UFSI_deleteFile(FsCaller caller, const char* path);
// 1 when every file of the folder was deleted.
int UFSI_deleteAllFilesInDir(FsCaller caller, const char* path);
// 1 or 0: sets (1) or clears (0) a file's read-only attribute.
int UFSI_makeFileReadOnly(FsCaller caller, const char* path, int on);
uint32_t UFSI_fileSize(UfsiFile* file);
uint32_t UFSI_fileCreationTimeStamp(UfsiFile* file);

// ---- folders ---------------------------------------------------------------------
// 0; 3 when the folder does not exist or the name is refused; 1 otherwise.
int UFSI_openDirectory(FsCaller caller, const char* path, UfsiListing* listing);
// 0 with the next entry; 5 at the end (or at an entry that cannot be
// examined).
int UFSI_readDirectory(FsCaller caller, UfsiListing* listing);
void UFSI_closeDirectory(FsCaller caller, UfsiListing* listing);
// The working folder as a user path.
void UFSI_getWorkingDirectory(FsCaller caller, char* buffer, std::size_t size);
// 0; 2 for a refused name; 3 when the folder does not exist. ".." at the
// root stays there (0).
int UFSI_changeWorkingDirectory(FsCaller caller, const char* path);
// 1 or 0: only for the folders of the table.
int UFSI_setFolderAttribute(const char* path, uint32_t bits);
int UFSI_clearFolderAttribute(const char* path, uint32_t bits);
void UFSI_getLastError(FsCaller caller, UfsiLastError* record);
