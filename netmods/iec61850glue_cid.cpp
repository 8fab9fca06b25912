// The IEC 61850 configuration (CID) file: finding it in "/IEC61850", file
// access for the stack with bounded retries, and the meter's limits on what
// the file may configure (the parse bookkeeping the stack calls while it
// parses).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/time.h"
#include "host/amx_ravo.h"
#include "netmods/iec61850glue.h"

namespace {

// The file calls below and the error query after them all name this same caller, so a retry
// decision looks at the stack's own last error.
constexpr FsCaller kStack = FsCaller::Iec61850Stack;
constexpr std::size_t kNameSize = IEC61850GLUE_NAME_LENGTH + 1;

// Atomic because a test may change it while another thread is between two tries.
std::atomic<uint32_t> retry_pause_ms{IEC61850GLUE_RETRY_PAUSE_MS};

// The current CID file name (under the interrupt-masked section).
char iec61850glue_currentCidFileName[IEC61850GLUE_CID_NAME_SIZE] = "NONE";
// Filled only when no current CID file name is known and the folder has to be scanned.
char iec61850glue_dir61850[IEC61850GLUE_DIR_SIZE] = {};
// 19 characters and the NUL. The last byte is never written, so it stays 0 and ends the text.
char iec61850glue_timeStampOfCidFile[20] = {};

// `set` is kept apart from the text, so a name stored as empty or null still counts as given.
struct NameInfo {
  uint32_t set = 0;
  char text[kNameSize] = {};
};
NameInfo iec61850glue_iedNameInfo, iec61850glue_accessPointNameInfo, iec61850glue_logicalDeviceInfo;
NameInfo iec61850glue_onboardGGIOInfo, iec61850glue_expansionGGIOInfo;

// The fixed logical nodes, in the order of their presence flags.
constexpr std::array<const char*, 11> kRequiredNodes = {
    "CUS1_GGIO3", "CUS2_GGIO4", "LLN0", "LPHD1", "MHAI1", "M03_MMXU1", "MMTR1", "MSTA1", "MSQI1", "RDRE1", "RDRE2"};
// The order the names are compared in.
constexpr std::array<const char*, 11> kCompareOrder = {
    "LLN0", "LPHD1", "M03_MMXU1", "MMTR1", "MSTA1", "MSQI1", "CUS1_GGIO3", "CUS2_GGIO4", "MHAI1", "RDRE1", "RDRE2"};
// Indexed by kRequiredNodes, not by kCompareOrder: "LLN0" is compared first, but its flag is
// number 2.
std::array<uint32_t, kRequiredNodes.size()> iec61850glue_logicalNodesPresentStatusInfo{};

uint32_t iec61850glue_numDataSets = 0;
uint32_t iec61850glue_numBufferedReports = 0;
uint32_t iec61850glue_numUnbufferedReports = 0;
// The number the next accepted buffered block receives. With at most four blocks, 7, 8, 9 and 10
// are handed out.
uint32_t iec61850glue_brcbReportMemPool = 7;
// Slot k belongs to the k-th accepted block, and an empty text means that no data set was stored
// for it.
char iec61850glue_brcbDataSetNames[IEC61850GLUE_MAX_BRCB][kNameSize] = {};
char iec61850glue_urcbDataSetNames[IEC61850GLUE_MAX_URCB][kNameSize] = {};

// Clearing first and copying at most 64 of the 65 bytes keeps a NUL at the end, since strncpy adds
// none when it cuts a longer name.
void store_name(NameInfo& info, const char* name) {
  std::memset(info.text, 0, sizeof info.text);
  std::strncpy(info.text, name != nullptr ? name : "", IEC61850GLUE_NAME_LENGTH);
  info.set = 1;
}

// `size` must be at least 1, because size - 1 would wrap at 0. A null source gives an empty text.
void copy_cut(char* to, std::size_t size, const char* from) {
  std::memset(to, 0, size);
  std::strncpy(to, from != nullptr ? from : "", size - 1);
}

// Call it directly after the failed call, before another file call can replace the error.
uint32_t last_error_kind() {
  UfsiLastError e{};
  UFSI_getLastError(kStack, &e);
  return e.kind;
}

// The first name takes the slot; a later one is refused, even when it is the same name.
bool store_ggio(NameInfo& info, const char* name) {
  if (info.set != 0) return false;
  store_name(info, name);
  return true;
}

}  // namespace

void IEC61850GLUE_setRetryPauseForTest(uint32_t ms) { retry_pause_ms.store(ms); }

// A pause of 0 skips only the sleep; the cjtkdelay call is always made. The calling thread blocks
// here.
void iec61850glue_retryPause() {
  cjtkdelay(1);
  const uint32_t ms = retry_pause_ms.load();
  if (ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only "offline" and "access" are tried again; another error ends at once. The last try is not
// followed by a pause, so 20 failures sleep 19 x 50 ms = 950 ms.
int IEC61850GLUE_fileOpen(const char* name, const char* mode, UfsiFile* file) {
  for (uint32_t attempt = 1;; ++attempt) {
    if (UFSI_openFile(kStack, name, mode, file) == 0) return 1;
    const uint32_t kind = last_error_kind();
    if ((kind != UFSI_ERR_OFFLINE && kind != UFSI_ERR_ACCESS) || attempt == IEC61850GLUE_FILE_TRIES) return 0;
    iec61850glue_retryPause();
  }
}

// A count below `size` is questioned as well as a negative one, but only "other" and "offline"
// cause another try. With a different error kind, 300 bytes of 1000 asked for are returned as 300.
// Each retry's count replaces the earlier one; they are not added up.
int IEC61850GLUE_fileRead(void* buffer, uint32_t size, UfsiFile* file) {
  int got = UFSI_readFile(kStack, buffer, 1, size, file);
  for (uint32_t attempt = 1; (got < 0 || static_cast<uint32_t>(got) < size); ++attempt) {
    const uint32_t kind = last_error_kind();
    if ((kind != UFSI_ERR_OTHER && kind != UFSI_ERR_OFFLINE) || attempt == IEC61850GLUE_FILE_TRIES) break;
    iec61850glue_retryPause();
    // The name is copied out first, because the close and the reopen both work on the structure
    // that holds it.
    char name[sizeof file->name];
    std::memcpy(name, file->name, sizeof name);
    UFSI_closeFile(kStack, file);
    if (UFSI_openFile(kStack, name, "r", file) != 0) return 0;
    got = UFSI_readFile(kStack, buffer, 1, size, file);
  }
  // A failed read is reported as 0, so the caller cannot tell it from an empty one.
  return got < 0 ? 0 : got;
}

void IEC61850GLUE_fileClose(UfsiFile* file) { UFSI_closeFile(kStack, file); }

void IEC61850GLUE_setUploadedCidFileName(const char* name) {
  // Masked so that a reader never copies a half-written name.
  cjcfdi();
  copy_cut(iec61850glue_currentCidFileName, sizeof iec61850glue_currentCidFileName, name);
  cjcfei();
}

void IEC61850GLUE_getCurrentCidFileName(char* buffer) {
  cjcfdi();
  std::memcpy(buffer, iec61850glue_currentCidFileName, IEC61850GLUE_CID_NAME_SIZE);
  cjcfei();
}

// A name found by the scan is not made the current one, so the next call scans again. `buffer` is
// left untouched for result 0 but filled for 1, so the rejected name is available.
int IEC61850GLUE_getValidCidFileName(char* buffer) {
  char name[IEC61850GLUE_CID_NAME_SIZE];
  IEC61850GLUE_getCurrentCidFileName(name);
  if (std::strcmp(name, "NONE") == 0) {
    UFSI_getWorkingDirectory(kStack, iec61850glue_dir61850, sizeof iec61850glue_dir61850);
    UfsiListing listing;
    bool opened = false;
    for (uint32_t attempt = 1;; ++attempt) {
      if (UFSI_openDirectory(kStack, iec61850glue_dir61850, &listing) == 0) {
        opened = true;
        break;
      }
      // Unlike opening a file, the folder scan retries only for "offline".
      if (last_error_kind() != UFSI_ERR_OFFLINE || attempt == IEC61850GLUE_FILE_TRIES) break;
      iec61850glue_retryPause();
    }
    if (opened) {
      // The first file but the log; folders are no CID files.
      while (UFSI_readDirectory(kStack, &listing) == 0) {
        if (listing.is_file == 0 || std::strcmp(listing.name, IEC61850GLUE_LOG_FILE_NAME) == 0) continue;
        copy_cut(name, sizeof name, listing.name);
        break;
      }
      UFSI_closeDirectory(kStack, &listing);
    }
    if (std::strcmp(name, "NONE") == 0) return 0;
  }
  std::memcpy(buffer, name, IEC61850GLUE_CID_NAME_SIZE);
  const char* dot = std::strrchr(name, '.');
  // Only the text behind the last dot counts: "a.cid" gives 2, "a.cid.bak" gives 1. Without a dot
  // the whole name is tested.
  const char* extension = dot != nullptr ? dot + 1 : name;
  char upper[4] = {};
  // The length check keeps the loop below inside the text, and the zeroed fourth byte of `upper`
  // ends it for strcmp.
  if (std::strlen(extension) != 3) return 1;
  for (int k = 0; k < 3; ++k)
    upper[k] = extension[k] >= 'a' && extension[k] <= 'z' ? static_cast<char>(extension[k] - 'a' + 'A') : extension[k];
  return std::strcmp(upper, "CID") == 0 ? 2 : 1;
}

void IEC61850GLUE_storeTimeStampOfCidFile(UfsiFile* file) {
  TIME_CalendarRecord c{};
  TIME_Convert_From_Seconds_To_Calendar(UFSI_fileCreationTimeStamp(file), &c, 1);
  // The calendar's fields are in range: 19 characters and the NUL.
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", c.year % 10000u, c.month % 100u, c.day % 100u,
                c.hour % 100u, c.minute % 100u, c.second % 100u);
  std::memcpy(iec61850glue_timeStampOfCidFile, text, sizeof iec61850glue_timeStampOfCidFile - 1);
}

void IEC61850GLUE_getTimeStampOfCidFile(char* buffer) {
  std::memcpy(buffer, iec61850glue_timeStampOfCidFile, sizeof iec61850glue_timeStampOfCidFile);
}

// Needed before each parse: the presence flags and name slots of the previous one would make the
// same nodes look like duplicates. The CID file name and its time stamp are kept.
void IEC61850GLUE_initializeParsedInformation() {
  iec61850glue_iedNameInfo = {};
  iec61850glue_accessPointNameInfo = {};
  iec61850glue_logicalDeviceInfo = {};
  iec61850glue_onboardGGIOInfo = {};
  iec61850glue_expansionGGIOInfo = {};
  iec61850glue_logicalNodesPresentStatusInfo.fill(0);
  iec61850glue_numDataSets = iec61850glue_numBufferedReports = iec61850glue_numUnbufferedReports = 0;
  iec61850glue_brcbReportMemPool = 7;
  std::memset(iec61850glue_brcbDataSetNames, 0, sizeof iec61850glue_brcbDataSetNames);
  std::memset(iec61850glue_urcbDataSetNames, 0, sizeof iec61850glue_urcbDataSetNames);
}

int IEC61850GLUE_wasIedNameSet() { return static_cast<int>(iec61850glue_iedNameInfo.set); }
// Overwrites without a check; a caller that wants to refuse a second name must ask the matching
// "was set" function first.
void IEC61850GLUE_setIedName(const char* name) { store_name(iec61850glue_iedNameInfo, name); }
int IEC61850GLUE_wasAccessPointNameSet() { return static_cast<int>(iec61850glue_accessPointNameInfo.set); }
void IEC61850GLUE_setAccessPointName(const char* name) { store_name(iec61850glue_accessPointNameInfo, name); }
int IEC61850GLUE_wasLogicalDeviceNameSet() { return static_cast<int>(iec61850glue_logicalDeviceInfo.set); }
void IEC61850GLUE_setLogicalDeviceName(const char* name) { store_name(iec61850glue_logicalDeviceInfo, name); }
// Points into the static record: empty before a name is set, and changed by the next set or
// initialization.
const char* IEC61850GLUE_getLogicalDeviceName() { return iec61850glue_logicalDeviceInfo.text; }

// Accepts each fixed node once per parse and refuses null, unknown and repeated names with 0. The
// two onboard names share one slot and the four expansion names another, so "ONB2_GGIO1" is
// refused after "ONB1_GGIO1".
int IEC61850GLUE_validateLogicalNodeFullName(const char* name) {
  if (name == nullptr) return 0;
  for (const char* fixed : kCompareOrder) {
    if (std::strcmp(name, fixed) != 0) continue;
    // Finds the flag's index, as the two tables are ordered differently.
    for (std::size_t k = 0; k < kRequiredNodes.size(); ++k) {
      if (std::strcmp(kRequiredNodes[k], fixed) != 0) continue;
      if (iec61850glue_logicalNodesPresentStatusInfo[k] != 0) return 0;
      iec61850glue_logicalNodesPresentStatusInfo[k] = 1;
      return 1;
    }
  }
  if (std::strcmp(name, "ONB1_GGIO1") == 0 || std::strcmp(name, "ONB2_GGIO1") == 0)
    return store_ggio(iec61850glue_onboardGGIOInfo, name) ? 1 : 0;
  for (const char* exp : {"EXP1_GGIO2", "EXP2_GGIO2", "EXP3_GGIO2", "EXP4_GGIO2"})
    if (std::strcmp(name, exp) == 0) return store_ggio(iec61850glue_expansionGGIOInfo, name) ? 1 : 0;
  return 0;
}

const char* IEC61850GLUE_getOnboardGGIOLogicalNodeName() { return iec61850glue_onboardGGIOInfo.text; }
const char* IEC61850GLUE_getExpansionGGIOLogicalNodeName() { return iec61850glue_expansionGGIOInfo.text; }

// Covers the eleven fixed nodes only; a missing onboard or expansion GGIO node does not fail it.
int IEC61850GLUE_areAllDefaultLogicalNodesPresent() {
  for (uint32_t present : iec61850glue_logicalNodesPresentStatusInfo)
    if (present == 0) return 0;
  return 1;
}

// The limit is tested before counting: the sixth data set is accepted, the seventh refused, and
// the count stays at 6.
int IEC61850GLUE_incDataSetCountAndValidateCount() {
  if (iec61850glue_numDataSets >= IEC61850GLUE_MAX_DATA_SETS) return 0;
  ++iec61850glue_numDataSets;
  return 1;
}

// On refusal `number` is not written, so the result must be checked before it is used.
int IEC61850GLUE_updateBrcbInformation(uint32_t* number) {
  if (iec61850glue_numBufferedReports >= IEC61850GLUE_MAX_BRCB) return 0;
  ++iec61850glue_numBufferedReports;
  *number = iec61850glue_brcbReportMemPool++;
  return 1;
}

// Every accepted block gets the same number, unlike the buffered ones.
int IEC61850GLUE_updateUrcbInformation(uint32_t* number) {
  if (iec61850glue_numUnbufferedReports >= IEC61850GLUE_MAX_URCB) return 0;
  ++iec61850glue_numUnbufferedReports;
  *number = 12;
  return 1;
}

// Kind 1 is buffered, 2 unbuffered. The name goes to the block counted last, so the matching
// update call must come first; a second call for that block overwrites it. Before any block, or
// for another kind, nothing is stored.
void IEC61850GLUE_storeThisReportDataSetName(uint32_t kind, const char* name) {
  if (kind == 1 && iec61850glue_numBufferedReports > 0)
    copy_cut(iec61850glue_brcbDataSetNames[iec61850glue_numBufferedReports - 1], kNameSize, name);
  else if (kind == 2 && iec61850glue_numUnbufferedReports > 0)
    copy_cut(iec61850glue_urcbDataSetNames[iec61850glue_numUnbufferedReports - 1], kNameSize, name);
}

// Fails when a buffered and an unbuffered block use the same data set; blocks of one kind may
// share. Names are compared as stored, so two that differ only after character 64 count as equal.
int IEC61850GLUE_validateReportControlBlockDataSets() {
  for (const auto& b : iec61850glue_brcbDataSetNames) {
    if (b[0] == '\0') continue;
    for (const auto& u : iec61850glue_urcbDataSetNames)
      if (u[0] != '\0' && std::strcmp(b, u) == 0) return 0;
  }
  return 1;
}
