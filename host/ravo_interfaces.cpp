/*
 * Answers the firmware's hardware and service calls on a desktop host, mostly with constants or by
 * doing nothing. The working parts are the start values set by RAVO_INT_Init, the dotted-quad
 * parser and printer, and a few memory and text helpers. The address functions build on one
 * another: inet_addr and verifyINetString both rely on inet_aton. Two calls, for backups and error
 * reports, leave a trace in global counters that can be read afterwards.
 */
#include "host/ravo_interfaces.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// All zero until RAVO_INT_Init runs, so an earlier reader sees card type 0 and no port present.
std::array<uint32_t, COMM_CARD_WORDS> commCard{};
GlobalControlBlock gcb{};
char EMAIL_FQDN[EMAIL_FQDN_SIZE] = {};

// Puts back the same start values on each call and leaves EMAIL_FQDN alone.
void RAVO_INT_Init() {
  commCard = {0, 0, 2, 1, 1, 1, 1, 1, 1};
  gcb.bytes = {0, 0, 0, 0};
  gcb.word = 1;
}

// ---------------------------------------------------------------------------
// Dotted-quad addresses

namespace ravo {

int inet_aton(const char* text, uint32_t* address) {
  if (text == nullptr) return 0;
  uint32_t result = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*p != '.') return 0;
      ++p;
    }
    // Each part needs at least one digit; this turns down "1..2.3", signs and blanks.
    if (*p < '0' || *p > '9') return 0;
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint32_t>(*p - '0');
      // Checked after each digit, so value never exceeds 2559 and cannot overflow however long the
      // digit run is.
      if (value > 255) return 0;
      ++p;
    }
    result = (result << 8) | value;
  }
  // Text after the fourth part, even a blank, makes the whole address invalid.
  if (*p != '\0') return 0;
  if (address != nullptr) *address = result;
  return -1;
}

uint32_t inet_addr(const char* text) {
  uint32_t address = 0;
  return inet_aton(text, &address) != 0 ? address : 0xFFFFFFFFu;
}

int InetToStr(char* buffer, uint32_t address) {
  if (buffer == nullptr) return 0;
  return std::snprintf(buffer, 16, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                       (address >> 8) & 0xFFu, address & 0xFFu);
}

int verifyINetString(const char* text) {
  if (text == nullptr) return 0;
  constexpr std::size_t kLimit = 16;
  // One byte more than the limit and zeroed, so head stays NUL-terminated even when all 16
  // characters are taken.
  char head[kLimit + 1] = {};
  std::size_t length = 0;
  int dots = 0;
  while (length < kLimit && text[length] != '\0') {
    head[length] = text[length];
    if (text[length] == '.') ++dots;
    ++length;
  }
  // Works on the copy, since the caller's text is const.
  TERM_ConverToUpper(head, static_cast<int>(length));
  // The whole text has to match: "none" passes, "none " does not.
  if (std::strcmp(head, "NONE") == 0) return 1;
  if (dots != 3) return 0;
  uint32_t address = 0;
  // Parses the full text, not the cut copy, so characters beyond the sixteenth still count.
  if (inet_aton(text, &address) == 0) return 0;
  return address != 0 && address != 0xFFFFFFFFu ? 1 : 0;
}

}  // namespace ravo

// ---------------------------------------------------------------------------
// Small routines that do real work

void TERM_ConverToUpper(char* buffer, int n) {
  if (buffer == nullptr) return;
  // Runs for n characters without stopping at a NUL, so n must not exceed the buffer; zero or a
  // negative n changes nothing.
  for (int i = 0; i < n; ++i) {
    if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
  }
}

uint16_t NVSTORE_memcpy16(void* destination, const void* source, uint32_t bytes) {
  if (destination == nullptr || source == nullptr) return 0;
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  uint16_t last = 0;
  // An odd last byte is not copied: 5 bytes give two words, 4 bytes in all.
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    // Going through memcpy lets both pointers have any alignment; the word returned is in the
    // host's byte order.
    std::memcpy(&last, from + 2 * i, sizeof last);
    std::memcpy(to + 2 * i, &last, sizeof last);
  }
  return last;
}

void FONTfillRasterMap(uint8_t value, uint8_t* raster, std::size_t size_in_bytes) {
  if (raster == nullptr) return;
  std::fill_n(raster, size_in_bytes, value);
}

// ---------------------------------------------------------------------------
// Communications card

void COMM_getCommCardType(uint32_t* out) {
  // The caller's array must have room for COMM_CARD_WORDS words.
  if (out != nullptr) std::copy(commCard.begin(), commCard.end(), out);
}
int COMM_checkCommCardTypeChanged() { return 0; }
void COMM_updateCommCardChangedStatus() {}
int iicCommCardRead() { return 1; }
int CMM_valid_setup_change(uint16_t, uint16_t, AnyData*) { return 1; }
int COMM_Transmit(int, const void*, uint32_t) { return 0; }
int dialbackPresent() { return 0; }

void CMM_get_platform_functions(CMM_PlatformFunction* table) {
  if (table == nullptr) return;
  // Writes all CMM_PLATFORM_FUNCTIONS entries, so the table must be that long; callers have to
  // test a routine for null before calling it.
  std::fill_n(table, CMM_PLATFORM_FUNCTIONS, CMM_PlatformFunction{nullptr, nullptr});
}

// ---------------------------------------------------------------------------
// Communication tasks

uint16_t COMMTASK_Get_CommPortHandle_for_Task(int) { return HOST_COMM_PORT_HANDLE; }
// The same handle that the per-task lookup gives, so both ways of asking name one module.
uint16_t CommTaskToModule() { return HOST_COMM_PORT_HANDLE; }
int commTaskToIndex(int) { return -1; }
int CommTaskModuleEnum() { return 5; }
// Agrees with CommTaskModuleEnum for whatever handle is passed; change the two together.
int COMM_TASK_Module_Handle_To_Comm_Index(uint16_t) { return 5; }
int CTTP_SERV_Service(const uint8_t*, int, uint8_t*, int) { return -1; }
int UPSERV_upgrade_service(uint16_t, const uint8_t*, int, uint8_t*) { return 0; }

// ---------------------------------------------------------------------------
// Persistent store

HostStubCalls HOST_backupRequests;
void VYNStore_Trigger_Backup(int what, int flag) {
  // record stores both arguments before it raises the count, so a reader that sees a new count
  // finds the arguments of that call or a later one.
  HOST_backupRequests.record(static_cast<uint32_t>(what), static_cast<uint32_t>(flag));
}
void VYNStore_Signal_SetupChange() {}

VYNStoreMonitor VYNStoreInitMonitor;
VYNStoreMonitor VYNStoreResetMonitor;
void DMMStore_CreateObjectFile(uint16_t) {}
void DMMStore_DeleteObjectFile(uint16_t) {}
void DMMStore_SignalUpdateNeeded() {}
void DMMStore_MarkPageDirty(uint32_t) {}
void DMMSTORE_signalDmmObjectChange() {}
void DMMSTORE_markPageChange(uint32_t) {}
void DMMSTORE_signalDmmPageChange(uint16_t) {}
void BACKUP_signalEvent() {}

// ---------------------------------------------------------------------------
// Flash device

int FlashFXDeviceOpen(void*) { return 0; }
int FlashFXDeviceClose(void*) { return 0; }
// Reports 0 for reads as well, with the buffer left as the caller passed it.
int FlashFXDeviceIO(void*, uint32_t, void*, uint32_t, int) { return 0; }
int FlashFXDeviceIoctl(void*, uint32_t, void*) { return 0; }
uint32_t FFX_getNumBlocks() { return 1; }
int FFX_openPartition(int, int) { return 1; }

// ---------------------------------------------------------------------------
// Time base and time sync

uint64_t get_TMB() { return 0; }
// With a time base that stands still, the difference of two readings is 0, so a loop waiting for
// it to advance would not end.
uint32_t get_TMBL() { return 0; }
uint32_t ASMCODE_getTMBL() { return 0; }
uint32_t GPS_convert_time_to_unix(const void*) { return 0; }
int IRIGB_isHardwarePresent() { return 1; }
int NTP_Is_Task_Running() { return 1; }
int NTP_getStatusOfLastTimeSync() { return 0; }
void NTP_Init_Client() {}
uint32_t TimeGetCurrentSWCLKFreq() { return 0; }

// ---------------------------------------------------------------------------
// Measurement hardware

int XFRCPU_checkForDspReady() { return 1; }
void XFRCPU_setPPCReady() {}
void XFRCPU_error(uint32_t) {}
// The destination keeps its former content; nothing is zeroed.
void memcpy_wfrJZ(void*, const void*, uint32_t, uint32_t) {}
float ANI_Get_Raw_Value_From_Port(int) { return 0.0f; }
void ANO_Set_Port(int, uint16_t) {}

int iicGetHighPrecisionDSPTemperature(int32_t* out) {
  // The return value is 1 even with a null pointer; only the store is skipped.
  if (out != nullptr) *out = 255;
  return 1;
}

int iicGetLCDTemperature(int32_t* out) {
  if (out != nullptr) *out = 40;
  return 1;
}

// Multiplying by 1.0 leaves a reading unchanged.
float ICALCPU_getCorrectionFactor(int, float) { return 1.0f; }
uint32_t DMAGetQRT_Index() { return 0; }
void lswap_hw(void*, uint32_t) {}
void CPM_Clear_Pending(uint32_t) {}
void CPM_Mask_Source_ON(uint32_t) {}
void CPM_Mask_Source_OFF(uint32_t) {}
void hwDelay(uint32_t) {}
void PWRMAN_feed_watchdog() {}
void stckmonInit() {}

// ---------------------------------------------------------------------------
// Power down

uint32_t INIT_Get_Power_Down_Seconds() { return 0; }
uint32_t INIT_getPowerDownSeconds() { return 0; }

// ---------------------------------------------------------------------------
// Interrupt masks and bit operations

uint32_t GetMSR_and_disable_intr() { return 0; }
// Neither this nor GetMSR_and_disable_intr touches a mask, so the pair does not keep other host
// threads out of a section.
void SetMSR(uint32_t) {}
void atomicAndWithMask8(volatile uint8_t*, uint8_t) {}
void atomicOrWithMask8(volatile uint8_t*, uint8_t) {}
void atomicAndWithMask16(volatile uint16_t*, uint16_t) {}
void atomicOrWithMask16(volatile uint16_t*, uint16_t) {}
void atomicAndWithMask32(volatile uint32_t*, uint32_t) {}
void atomicOrWithMask32(volatile uint32_t*, uint32_t) {}

// ---------------------------------------------------------------------------
// Network and e-mail

int daemonValidSubnet(uint32_t, uint32_t) { return 1; }
int daemonValidGateway(uint32_t, uint32_t, uint32_t) { return 1; }
int enet_get_addr(uint8_t*) { return 1; }
int EMAIL_SMTP_Open_Connection(const char*, int) { return 18; }
int EMAIL_SMTP_Read_Response_Code(int) { return -1; }
int EMAIL_SMTP_Write_Buffer(int, const char*, int) { return 1; }
void EMAIL_SMTP_Close_Connection(int) {}

// ---------------------------------------------------------------------------
// Terminal

int TERM_getTerminalPort() { return 0; }
void DBGTERM_showString(const char*) {}
HostStubCalls HOST_errorReports;
void report_error(uint32_t code, uint32_t detail) { HOST_errorReports.record(code, detail); }
