// Host answers to the services that belong to the meter's hardware, its
// co-processors, its persistent store and its communications card. Most
// calls answer a fixed result so the firmware runs unchanged on the desktop;
// the host-layer init, the comm-card description, the dotted-quad routines,
// the upper-case conversion, the 16-bit copy and the raster fill do real work.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct AnyData;

// ---------------------------------------------------------------------------
// Host-layer data and init

// The communications card: word 0 the card type, words 3 to 6 the presence
// (1) of COM1, COM4, COM2 and Ethernet, word 8 the RS-485 biasing option.
inline constexpr std::size_t COMM_CARD_WORDS = 9;
extern std::array<uint32_t, COMM_CARD_WORDS> commCard;

// Block shared with the harmonics initialisation.
struct GlobalControlBlock {
  std::array<uint8_t, 4> bytes;
  uint16_t word;
};
extern GlobalControlBlock gcb;

// The meter's own name for e-mail.
inline constexpr std::size_t EMAIL_FQDN_SIZE = 256;
extern char EMAIL_FQDN[EMAIL_FQDN_SIZE];

// Sets commCard to {0, 0, 2, 1, 1, 1, 1, 1, 1} and clears gcb's bytes with
// its word set to 1. Called first by the program entry.
void RAVO_INT_Init();

// ---------------------------------------------------------------------------
// Dotted-quad addresses (our own parser; the socket channel uses the C
// library's).

namespace ravo {

// Exactly four parts of decimal digits, each below 256 (leading zeros
// allowed), separated by '.' and ending the text; the first part is the top
// byte. Returns -1 and stores the address, or 0 and stores nothing.
int inet_aton(const char* text, uint32_t* address);
// The address, or 0xFFFFFFFF when the text is not one.
uint32_t inet_addr(const char* text);
// Writes the four parts without leading zeros, NUL-terminated (the buffer
// holds at least 16 bytes); returns the length.
int InetToStr(char* buffer, uint32_t address);
// 1 for a dotted quad with exactly three dots (among its first 16
// characters) whose address is neither 0 nor 0xFFFFFFFF, or for "NONE" in
// any case; else 0.
int verifyINetString(const char* text);

}  // namespace ravo

// ---------------------------------------------------------------------------
// Small routines that do real work

// Upper-cases the letters a to z among the first n characters.
void TERM_ConverToUpper(char* buffer, int n);
// Copies bytes / 2 16-bit words; returns the last word copied (0 when none).
uint16_t NVSTORE_memcpy16(void* destination, const void* source, uint32_t bytes);
// Sets every byte of the raster to the value.
void FONTfillRasterMap(uint8_t value, uint8_t* raster, std::size_t size_in_bytes);

// ---------------------------------------------------------------------------
// Communications card

void COMM_getCommCardType(uint32_t* out);  // copies the nine words of commCard
int COMM_checkCommCardTypeChanged();       // 0
void COMM_updateCommCardChangedStatus();
int iicCommCardRead();                                                           // 1
int CMM_valid_setup_change(uint16_t instance, uint16_t handle, AnyData* value);  // 1
int COMM_Transmit(int port, const void* data, uint32_t length);                  // 0, sends nothing
int dialbackPresent();                                                           // 0

// The platform routines of the Comm module: every pointer and routine none.
struct CMM_PlatformFunction {
  void* pointer;
  void (*routine)();
};
inline constexpr std::size_t CMM_PLATFORM_FUNCTIONS = 7;
void CMM_get_platform_functions(CMM_PlatformFunction* table);

// ---------------------------------------------------------------------------
// Communication tasks: every task reports the Comm module of the Ethernet port.

inline constexpr uint16_t HOST_COMM_PORT_HANDLE = 0x0C04;

uint16_t COMMTASK_Get_CommPortHandle_for_Task(int task);     // 0x0C04
uint16_t CommTaskToModule();                                 // 0x0C04
int commTaskToIndex(int task);                               // -1
int CommTaskModuleEnum();                                    // 5
int COMM_TASK_Module_Handle_To_Comm_Index(uint16_t handle);  // 5
// CTTP service: -1 (no such service).
int CTTP_SERV_Service(const uint8_t* data, int length, uint8_t* reply, int capacity);
// Upgrade service: 0 (no reply).
int UPSERV_upgrade_service(uint16_t code, const uint8_t* data, int capacity, uint8_t* reply);

// The calls a stub that does nothing else counts, with the arguments of the
// last one, so tests can see that they were made.
struct HostStubCalls {
  std::atomic<uint32_t> count{0};
  std::atomic<uint32_t> last_code{0};
  std::atomic<uint32_t> last_detail{0};
  void record(uint32_t code, uint32_t detail) {
    last_code = code;
    last_detail = detail;
    ++count;
  }
  void clear() {
    count = 0;
    last_code = 0;
    last_detail = 0;
  }
};

// ---------------------------------------------------------------------------
// Persistent store: setup and log changes are not kept across runs.

// Backup requests: counted (`HOST_backupRequests`: code = what, detail =
// flag), nothing else.
void VYNStore_Trigger_Backup(int what = 0, int flag = 0);
extern HostStubCalls HOST_backupRequests;
void VYNStore_Signal_SetupChange();
void DMMStore_CreateObjectFile(uint16_t dmm_handle);
void DMMStore_DeleteObjectFile(uint16_t dmm_handle);
void DMMStore_SignalUpdateNeeded();
void DMMStore_MarkPageDirty(uint32_t page);
void DMMSTORE_signalDmmObjectChange();
void DMMSTORE_markPageChange(uint32_t page);
void DMMSTORE_signalDmmPageChange(uint16_t dmm_handle);
void BACKUP_signalEvent();

// The persistent store's monitors. The start-up monitor's state is 0 or 3
// while the store is idle or finished (always so here). The reset monitor
// follows a master reset: 1 running, 2 done and backup requested, 3 backup
// finished, 0 idle again; the desktop store never sets 3. Its words are
// written by the master-reset task and read by the display task.
struct VYNStoreMonitor {
  std::atomic<uint32_t> state{0};
  std::atomic<uint32_t> start_seconds{0};
};
extern VYNStoreMonitor VYNStoreInitMonitor;
extern VYNStoreMonitor VYNStoreResetMonitor;

// ---------------------------------------------------------------------------
// Flash device (block device of the file-system kit)

int FlashFXDeviceOpen(void* device);                                                          // 0
int FlashFXDeviceClose(void* device);                                                         // 0
int FlashFXDeviceIO(void* device, uint32_t sector, void* buffer, uint32_t count, int write);  // 0
int FlashFXDeviceIoctl(void* device, uint32_t code, void* parameter);                         // 0
uint32_t FFX_getNumBlocks();                                                                  // 1
int FFX_openPartition(int index, int reformatted);                                            // 1

// ---------------------------------------------------------------------------
// Time base and time sync

// Processor time base (4,124,672 ticks per second); reads 0 on the host.
uint64_t get_TMB();
uint32_t get_TMBL();
uint32_t ASMCODE_getTMBL();
uint32_t GPS_convert_time_to_unix(const void* gps_time);  // 0
int IRIGB_isHardwarePresent();                            // 1
int NTP_Is_Task_Running();                                // 1
int NTP_getStatusOfLastTimeSync();                        // 0
void NTP_Init_Client();
uint32_t TimeGetCurrentSWCLKFreq();  // 0

// ---------------------------------------------------------------------------
// Measurement hardware

int XFRCPU_checkForDspReady();  // 1
void XFRCPU_setPPCReady();
void XFRCPU_error(uint32_t code);
// No waveform samples are copied from the signal processor.
void memcpy_wfrJZ(void* destination, const void* samples, uint32_t samples_per_half_cycle, uint32_t skip);
float ANI_Get_Raw_Value_From_Port(int port);  // 0.0
void ANO_Set_Port(int port, uint16_t code);
int iicGetHighPrecisionDSPTemperature(int32_t* out);     // out := 255, 1
int iicGetLCDTemperature(int32_t* out);                  // out := 40, 1
float ICALCPU_getCorrectionFactor(int code, float rms);  // 1.0
uint32_t DMAGetQRT_Index();                              // 0
void lswap_hw(void* data, uint32_t words);
void CPM_Clear_Pending(uint32_t source);
void CPM_Mask_Source_ON(uint32_t source);
void CPM_Mask_Source_OFF(uint32_t source);
void hwDelay(uint32_t count);
void PWRMAN_feed_watchdog();
void stckmonInit();

// ---------------------------------------------------------------------------
// Power down

uint32_t INIT_Get_Power_Down_Seconds();  // 0
uint32_t INIT_getPowerDownSeconds();     // 0

// ---------------------------------------------------------------------------
// Interrupt masks and bit operations. The atomic mask operations do nothing
// on the host: the bits their callers name are left as they are.

uint32_t GetMSR_and_disable_intr();  // 0, the saved mask
void SetMSR(uint32_t mask);
void atomicAndWithMask8(volatile uint8_t* word, uint8_t mask);
void atomicOrWithMask8(volatile uint8_t* word, uint8_t mask);
void atomicAndWithMask16(volatile uint16_t* word, uint16_t mask);
void atomicOrWithMask16(volatile uint16_t* word, uint16_t mask);
void atomicAndWithMask32(volatile uint32_t* word, uint32_t mask);
void atomicOrWithMask32(volatile uint32_t* word, uint32_t mask);

// ---------------------------------------------------------------------------
// Network and e-mail

int daemonValidSubnet(uint32_t address, uint32_t mask);                     // 1
int daemonValidGateway(uint32_t address, uint32_t mask, uint32_t gateway);  // 1
// 1; the host has no network hardware address and writes nothing.
int enet_get_addr(uint8_t* address);
int EMAIL_SMTP_Open_Connection(const char* server, int port);               // 18
int EMAIL_SMTP_Read_Response_Code(int connection);                          // -1
int EMAIL_SMTP_Write_Buffer(int connection, const char* data, int length);  // 1
void EMAIL_SMTP_Close_Connection(int connection);

// ---------------------------------------------------------------------------
// Terminal: texts and error reports are dropped.

int TERM_getTerminalPort();  // 0
void DBGTERM_showString(const char* text);
// Error reports: counted (`HOST_errorReports`), nothing else.
void report_error(uint32_t code, uint32_t detail);
extern HostStubCalls HOST_errorReports;
