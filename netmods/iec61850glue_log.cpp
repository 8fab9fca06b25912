// The IEC 61850 log: a ring of the last 50 messages, written out as
// "log.txt" in the stack's working folder ("/IEC61850") after each new
// message, and the texts of the configuration-file errors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/anydata.h"
#include "framework/evr.h"
#include "framework/fwlock.h"
#include "framework/time.h"
#include "host/debug.h"
#include "host/time_ravo.h"
#include "netmods/iec61850glue.h"

namespace {

// Keeps messages in a ring in memory and rewrites the whole log file from it whenever one is added
// through addEntryToLogFile. At start initializeLogFile fills the ring from the file, so earlier
// messages survive the next rewrite. Parsing errors take a shorter path: their number is stored,
// later turned into a ring entry, and reaches the file with the next rewrite. The ring and the
// error number share ring_lock, which is released before file calls are made. When the folder has
// no space, an event is written, limited by the time since the last one.
constexpr FsCaller kStack = FsCaller::Iec61850Stack;
// One byte less than a slot, so that a text of full length still ends in a zero.
constexpr std::size_t kTextLength = IEC61850GLUE_LOG_ENTRY_SIZE - 1;       // 346
// sizeof counts the terminating zero, which must not go into the file.
constexpr std::size_t kHeaderLength = sizeof IEC61850GLUE_LOG_HEADER - 1;  // 31
constexpr uint16_t kEventHandle = 0x0C04;                                  // the Ethernet Comm module
constexpr uint32_t kDay = 86400;

// The index is the error number, and the reader's SclError values in iec61850scl.cpp are the same
// numbers. Inserting a text in the middle would shift the ones after it.
constexpr const char* kParsingErrors[IEC61850GLUE_NUM_PARSING_ERRORS] = {
    "   Error parsing CID file\r\n",
    "   Set SFT-KEY to 'no_check' to disable MD2 checking on CID file\r\n",
    "   Invalid parameter configured\r\n",
    "   More than one IED instance configured\r\n",
    "   More than one access point instance configured\r\n",
    "   Invalid logical node configured\r\n",
    "   'doName' attribute must be specified in data set member\r\n",
    "   'daName' attribute must be specified in data set member\r\n",
    "   Harmonics member is not allowed in data set\r\n",
    "   Data sets are only allowed in LLN0\r\n",
    "   Maximum number of 6 data sets exceeded\r\n",
    "   Maximum number of 50 data set members exceeded\r\n",
    "   Report control blocks are only allowed in LLN0\r\n",
    "   Maximum number of 4 buffered report control blocks exceeded\r\n",
    "   Maximum number of 20 unbuffered report control blocks exceeded\r\n",
    "   Report(s) are not configured with a valid data set\r\n",
    "   BRCB and URCB can not reference the same 'datSet' name\r\n",
};

// The ring and the pending error. The lock is a leaf: it is never held
// while another lock is taken (the user-file interface's wipe empties the
// ring under its own lock).
std::mutex ring_lock;
char iec61850glue_logArray[IEC61850GLUE_LOG_ENTRIES][IEC61850GLUE_LOG_ENTRY_SIZE];
// The slot the next message goes to. In a full ring it equals the tail, so that message replaces
// the oldest one.
uint32_t iec61850glue_head = 0;
// The oldest entry; the readers walk from here over the number of entries.
uint32_t iec61850glue_tail = 0;
// Head and tail are equal both in an empty and in a full ring, and this count tells the two apart.
uint32_t iec61850glue_numEntriesInLogArray = 0;
uint32_t iec61850glue_logErrorType = 0;
// The time of the last no-space event (under the framework lock).
uint32_t iec61850glue_lastTimeStampOfVynEvent = 0;

// Takes ring_lock itself, and a std::mutex cannot be locked twice by one thread, so callers must
// not hold it. Texts longer than 346 characters are cut.
void add_one_entry(const char* text) {
  std::lock_guard<std::mutex> guard(ring_lock);
  char* slot = iec61850glue_logArray[iec61850glue_head];
  // strncpy does not write the last byte of the slot, so clearing it first guarantees the
  // terminator.
  std::memset(slot, 0, IEC61850GLUE_LOG_ENTRY_SIZE);
  std::strncpy(slot, text, kTextLength);
  if (iec61850glue_numEntriesInLogArray < IEC61850GLUE_LOG_ENTRIES) {
    ++iec61850glue_numEntriesInLogArray;
    iec61850glue_head = (iec61850glue_head + 1) % IEC61850GLUE_LOG_ENTRIES;
  } else if (iec61850glue_head == iec61850glue_tail) {
    iec61850glue_tail = (iec61850glue_tail + 1) % IEC61850GLUE_LOG_ENTRIES;
    iec61850glue_head = iec61850glue_tail;
  }
}

void clear_ring() {
  std::lock_guard<std::mutex> guard(ring_lock);
  // The slots keep their old texts, which no longer count as entries while the number is 0.
  iec61850glue_head = iec61850glue_tail = iec61850glue_numEntriesInLogArray = 0;
}

// The once-a-day event: "No space in IEC61850 FTP folder.", "Could not
// write IEC61850 log file.".
void log_an_event() {
  // Takes the framework lock, so it must be called without ring_lock held.
  FrameworkLock lock;
  TimeStamp now{};
  TimeGet(&now);
  const uint32_t last = iec61850glue_lastTimeStampOfVynEvent;
  // The distance is taken in either direction. This avoids an unsigned wrap when the clock was set
  // back, and a jump of a day or more backwards also lets an event through.
  const uint32_t apart = now.seconds > last ? now.seconds - last : last - now.seconds;
  // With the last event at 100000, a call at 186399 is 86399 seconds later and stays silent, while
  // one at 186400 writes.
  if (apart <= kDay - 1) return;
  EVR_write_event(&now, 30, 0, kEventHandle, &AnyStr_Iec61850NoSpace, kEventHandle, &AnyStr_Iec61850LogNotWritten);
  iec61850glue_lastTimeStampOfVynEvent = now.seconds;
}

bool no_space(uint32_t kind) { return kind == UFSI_ERR_FOLDER_FULL || kind == UFSI_ERR_NO_CREDITS; }

// Asks for the stack's last error, so it belongs directly after the call that failed, before
// another file call can replace it.
uint32_t last_error_kind() {
  UfsiLastError e{};
  UFSI_getLastError(kStack, &e);
  return e.kind;
}

// Opens for writing (emptying the file); tried again while the interface
// answers "offline" or "access".
bool open_for_write(const char* name, UfsiFile* file) {
  for (uint32_t attempt = 1;; ++attempt) {
    if (UFSI_openFile(kStack, name, "w", file) == 0) return true;
    const uint32_t kind = last_error_kind();
    if (kind == UFSI_ERR_FOLDER_FULL) log_an_event();
    // Other errors end the attempts at once. The test on the count stands before the pause, so no
    // time is lost after the last try.
    if ((kind != UFSI_ERR_OFFLINE && kind != UFSI_ERR_ACCESS) || attempt == IEC61850GLUE_FILE_TRIES) return false;
    iec61850glue_retryPause();
  }
}

// A piece counts as written only when its full length was taken; a short count is a failure like a
// negative one. The caller passes start as 1 for the first piece of a file and 0 after that.
bool write_piece(const char* data, uint32_t length, UfsiFile* file, UfsiWriteBuffer* buffer, int start) {
  const int taken = UFSI_bufferWriteFile(kStack, data, 1, length, file, buffer, 0, start);
  if (taken >= 0 && static_cast<uint32_t>(taken) == length) return true;
  if (no_space(last_error_kind())) log_an_event();
  return false;
}

}  // namespace

// The message enters the ring before the file is touched, so if the file cannot be written it
// still goes out with a later rewrite. Returns 0 when the file cannot be opened, otherwise the
// answer of the final makeFileReadOnly call.
int IEC61850GLUE_addEntryToLogFile(const char* text) {
  add_one_entry(text != nullptr ? text : "");
  // The previous write left the file read-only, so this has to be lifted before it is opened for
  // writing.
  UFSI_makeFileReadOnly(kStack, IEC61850GLUE_LOG_FILE_NAME, 0);
  UfsiFile file;
  if (!open_for_write(IEC61850GLUE_LOG_FILE_NAME, &file)) return 0;
  UfsiWriteBuffer buffer;
  bool written = write_piece(IEC61850GLUE_LOG_HEADER, kHeaderLength, &file, &buffer, 1);
  // Entry by entry, as the ring holds them, up to the first that fails.
  std::string entries;
  {
    // The entries are copied under the lock and written after it is released, which keeps
    // ring_lock a leaf although the file interface has a lock of its own.
    std::lock_guard<std::mutex> guard(ring_lock);
    for (uint32_t k = 0; k < iec61850glue_numEntriesInLogArray; ++k) {
      entries += iec61850glue_logArray[(iec61850glue_tail + k) % IEC61850GLUE_LOG_ENTRIES];
      entries += '\0';
    }
  }
  // Each step skips one text and its zero. With "ab" and "cde" stored, at runs through 0 and 3 and
  // stops at 7, the size.
  for (std::size_t at = 0; written && at < entries.size(); at += std::strlen(entries.c_str() + at) + 1) {
    const char* entry = entries.c_str() + at;
    written = write_piece(entry, static_cast<uint32_t>(std::strlen(entry)), &file, &buffer, 0);
  }
  // A call without data and with the other flag set ends the buffered writing. It is left out when
  // a piece has already failed.
  if (written && UFSI_bufferWriteFile(kStack, nullptr, 0, 0, &file, &buffer, 1, 0) < 0 && no_space(last_error_kind()))
    log_an_event();
  // Reached after a failed piece as well, so the file is closed and made read-only again on both
  // paths.
  UFSI_closeFile(kStack, &file);
  return UFSI_makeFileReadOnly(kStack, IEC61850GLUE_LOG_FILE_NAME, 1);
}

// Puts "YYYY-MM-DD hh:mm:ss - " and the optional prefix before the text. Those 22 characters leave
// 324 for a text without prefix; the rest is cut. No line end is added, so the text must bring its
// own, or entries run together in the file.
int IEC61850GLUE_addEntryWithTimeStampToLogFile(const char* text, const char* prefix) {
  TimeStamp now{};
  TimeNow(&now);
  TIME_CalendarRecord c{};
  TIME_Convert_From_Seconds_To_Calendar(now.seconds, &c, 1);
  char line[IEC61850GLUE_LOG_ENTRY_SIZE];
  if (prefix != nullptr)
    std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d - %s - %s", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, prefix, text != nullptr ? text : "");
  else
    std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d - %s", c.year, c.month, c.day, c.hour, c.minute,
                  c.second, text != nullptr ? text : "");
  return IEC61850GLUE_addEntryToLogFile(line);
}

void IEC61850GLUE_setParsingErrorType(uint32_t number) {
  std::lock_guard<std::mutex> guard(ring_lock);
  iec61850glue_logErrorType = number;
}

uint32_t IEC61850GLUE_getParsingErrorType() {
  std::lock_guard<std::mutex> guard(ring_lock);
  return iec61850glue_logErrorType;
}

// Numbers outside the table give a null pointer, which the caller below takes as "nothing to add".
const char* IEC61850GLUE_parsingErrorText(uint32_t number) {
  return number < IEC61850GLUE_NUM_PARSING_ERRORS ? kParsingErrors[number] : nullptr;
}

// Adds to the ring alone and leaves the file as it is. The reset value 0 is itself the number of
// the general parsing text, so a further call adds that text unless another number is set before
// it.
void IEC61850GLUE_addParsingErrorMessageToLogFileAndResetError() {
  const char* text = IEC61850GLUE_parsingErrorText(IEC61850GLUE_getParsingErrorType());
  if (text != nullptr) add_one_entry(text);
  IEC61850GLUE_setParsingErrorType(0);
}

void IEC61850GLUE_clearLogFileArray() { clear_ring(); }

// Rebuilds the ring from the lines of the file, oldest first. A file that cannot be opened or
// fully read leaves an empty ring and is replaced by an empty read-only file.
void IEC61850GLUE_initializeLogFile() {
  UfsiFile file;
  if (IEC61850GLUE_fileOpen(IEC61850GLUE_LOG_FILE_NAME, "r", &file) == 1) {
    const uint32_t size = std::min<uint32_t>(UFSI_fileSize(&file), IEC61850GLUE_LOG_READ_LIMIT);
    std::string text(size, '\0');
    const uint32_t got = size == 0 ? 0 : static_cast<uint32_t>(IEC61850GLUE_fileRead(text.data(), size, &file));
    IEC61850GLUE_fileClose(&file);
    // A partial read is not used, because its last line might be cut. An empty file passes this
    // test and simply gives an empty ring.
    if (got == size) {
      std::lock_guard<std::mutex> guard(ring_lock);
      uint32_t taken = 0;
      bool header = true;
      std::size_t at = 0;
      while (at < text.size() && taken < IEC61850GLUE_LOG_ENTRIES) {
        // A last line without line end gives npos, which min turns into the end of the text.
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        // Splitting at both characters leaves an empty piece between "\r" and "\n", which is
        // skipped here. In "H\r\nA\r\n" the pieces with content are "H", the header, and "A".
        if (end > at) {
          if (header) {
            header = false;
          } else {
            // The slot must also take "\r\n" and a zero, so the limit may be at most the slot size
            // less 3.
            const std::size_t length = std::min(end - at, IEC61850GLUE_LOG_LOADED_TEXT);
            char* slot = iec61850glue_logArray[taken++];
            std::memset(slot, 0, IEC61850GLUE_LOG_ENTRY_SIZE);
            std::memcpy(slot, text.data() + at, length);
            // Puts back the line end that the splitting removed, so that the next rewrite keeps
            // the lines apart.
            std::memcpy(slot + length, "\r\n", 2);
          }
        }
        at = end + 1;
      }
      iec61850glue_tail = 0;
      iec61850glue_numEntriesInLogArray = taken;
      // With 50 lines loaded the head becomes 0 and equals the tail, as add_one_entry expects of a
      // full ring.
      iec61850glue_head = taken % IEC61850GLUE_LOG_ENTRIES;
      return;
    }
  }
  clear_ring();
  if (open_for_write(IEC61850GLUE_LOG_FILE_NAME, &file)) {
    UFSI_closeFile(kStack, &file);
    UFSI_makeFileReadOnly(kStack, IEC61850GLUE_LOG_FILE_NAME, 1);
  }
}

void IEC61850GLUE_terminalDeleteLogFile(uint32_t slot) {
  std::string path = std::string(UFSI_iec61850DirPath) + "/" + IEC61850GLUE_LOG_FILE_NAME;
  UfsiFile file;
  // Opened just to see whether the file is there; it is closed again before the deletion.
  if (UFSI_openFile(kStack, path.c_str(), "r", &file) == 0) {
    UFSI_closeFile(kStack, &file);
    // The log is kept read-only between writes, so the mark is lifted before deleting.
    UFSI_makeFileReadOnly(kStack, path.c_str(), 0);
    if (UFSI_deleteFile(kStack, path.c_str()) != 0) {
      varg_debugp(slot, "\nIEC61850 Log File - Delete Failed\n");
      return;
    }
    // Without this the next message would write the deleted entries back into a new file.
    clear_ring();
  }
  varg_debugp(slot, "\nIEC61850 Log File - Deleted Successfully\n");
}

// One lock covers the indices and the texts, so they fit together. The whole array is copied, and
// only count slots from tail on are entries; others may hold old texts.
void IEC61850GLUE_readLogArray(Iec61850LogView* out) {
  std::lock_guard<std::mutex> guard(ring_lock);
  out->head = iec61850glue_head;
  out->tail = iec61850glue_tail;
  out->count = iec61850glue_numEntriesInLogArray;
  std::memcpy(out->entries, iec61850glue_logArray, sizeof out->entries);
}
