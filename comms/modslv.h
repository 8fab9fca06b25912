// The meter as a Modbus slave: the service of one request and the fixed
// register map that turns a holding-register number into an object handle
// and a method. Only holding registers are served (function codes 3, 6 and
// 16), at most 125 per request:
//   400001-401865  the Modbus Slave modules' maps
//   401901-401912  the firmware revision text
//   401926-401929  the meter clock (seconds and microseconds, high word first)
//   402001-402128  external pulse registers
//   402201-402285  external boolean registers
//   402301-402380  external numeric registers, two registers each
//   403001-403153  a window onto the Data Recorder logs
//   404001-406000  enumerated registers
//   406001-409999  bounded numeric registers, two registers each
// Unmapped registers read 0xFFFF and are skipped by writes.
//
// A two-word register (external and bounded numeric) reads its value as a
// 32-bit pattern, high word at the odd register: a float value as int32
// (saturating), the form in which writes reach it, so a one-word
// read-modify-write keeps the other half.
#pragma once
#include <array>
#include <cstdint>

#include "comms/modpl.h"
#include "framework/anydata.h"
#include "framework/scutils_timetag.h"

inline constexpr uint32_t MODSLV_FIRST_REGISTER = 400001;
inline constexpr uint16_t MODSLV_READ_ATTEMPTS = 8;

// The data-recorder window: 157 words, register 403001 + word index.
inline constexpr std::size_t MODSLV_WINDOW_WORDS = 157;
inline constexpr uint16_t MODSLV_WINDOW_RECORD_AREA = 11;  // words 11-124
inline constexpr uint16_t MODSLV_WINDOW_RECORD_WORDS = 114;
inline constexpr uint16_t MODSLV_WINDOW_SOURCES = 137;  // words 137-152
inline constexpr uint16_t MODSLV_WINDOW_MAX_SOURCES = 16;
inline constexpr uint16_t MODSLV_WINDOW_CLOCK_PENDING = 153;  // 153-154: seconds of a clock write
inline constexpr uint16_t MODSLV_WINDOW_CLOCK_READ = 155;     // 155-156: seconds of the last clock read

struct modslvTransaction;
using modslvRoutine = int (*)(modslvTransaction* t);

// A transaction kind: the map routine and the actions that serve a mapped
// register, run in order until one answers 0.
struct modslvKind {
  modslvRoutine map;
  std::array<modslvRoutine, 3> actions;
  uint8_t count;
};

// What the slave asks of the access control and the clock; tests may put
// their own in place (modslvSetHost).
struct modslvHost {
  int (*advanced_security_on)();
  int (*modbus_map_access)();
  int (*broadcast_timesyncs_allowed)();
  int (*timesync_authorization_required)();
  int (*valid_task_password)(uint32_t access_bits);
  void (*time_set)(uint32_t seconds, uint32_t microseconds, const SCUTILS_Timetag* received);
  // Called after each register of a read (null: nothing), so a test can
  // play a module step rewriting the outputs mid-read.
  void (*after_read_register)(modslvTransaction* t);
};
// Null: the meter's own (access control, host clock, no hook).
void modslvSetHost(const modslvHost* host);

// Classes of the register in hand.
enum class modslvTarget : uint8_t {
  Object,   // a register reached through Map2
  Outputs,  // a read's run of Modbus Slave outputs, each reached through Map2
  Text,     // the firmware revision
  Clock,
  Window,
};

// The registers from one on that map alike: from `reg` on (and not beyond
// `last`), `length` registers name output `offset` onwards of `module` (or,
// not `mapped`, nothing). A read looks its registers up run by run.
struct mbmiRun {
  bool mapped;
  uint16_t module;
  uint16_t offset;
  uint32_t length;
};

struct modslvTransaction {
  modplPdu request;
  modplPdu response;
  std::array<uint16_t, MODPL_MAX_ITEMS> request_items{};
  std::array<uint16_t, MODPL_MAX_REGISTERS> response_items{};
  uint32_t reg = 0;       // the Modbus register in hand (400001-based)
  uint8_t exception = 0;  // the first exception reported (0 none)
  uint16_t done = 0;
  uint16_t requested = 0;
  // The register in hand.
  modslvTarget target = modslvTarget::Object;
  uint16_t handle = 0;
  uint16_t method = 0;
  uint32_t cls = 0;
  bool high_half = false;  // a one-word access to the odd (high) register of a pair
  uint16_t words = 1;      // Modbus registers this step covers
  int32_t value = 0;       // a write's composed value
  const modslvKind* kind = nullptr;
  int comm_index = 0;
  uint16_t requester = 0;
  uint16_t parent_offline = 0;  // the parent module a write took offline (0 none)
  bool clock_read = false;      // the clock was read for this attempt
  uint32_t clock_microseconds = 0;
  bool info_refreshed = false;  // the window's record information was read for this attempt
  std::array<uint16_t, MODSLV_WINDOW_WORDS> window{};
  // The map looked up window by window: the fixed window of the register
  // in hand (1 + its index, 0 none), and a read's run of Modbus Slave
  // registers from `run_first` on (a read changes no map; a write looks
  // each register up).
  uint8_t block = 0;
  uint32_t run_first = 0;
  mbmiRun run{};
};

// Recorder 1 selected, words 1-10 zero, the rest 0xFFFF.
void modslvResetWindow(modslvTransaction* t);
// Keeps the first exception code reported.
void modslvReportException(modslvTransaction* t, uint8_t code);
// Serves the request in t->request (its items in t->request_items) into
// t->response: 1 send the response, 0 send nothing. The caller holds the
// framework lock.
int modslvServiceRequest(modslvTransaction* t);

void modslvrdInitTransaction(modslvTransaction* t);
void modslvwrInitTransaction(modslvTransaction* t);
int modslvrdMapRegisterToVYN(modslvTransaction* t);
int modslvrdInvokeMethod(modslvTransaction* t);
int modslvrdPostActions(modslvTransaction* t);
int modslvwrMapRegisterToVYN(modslvTransaction* t);
int modslvwrPriorActions(modslvTransaction* t);
int modslvwrInvokeMethod(modslvTransaction* t);
int modslvwrPostActions(modslvTransaction* t);

// The Modbus Slave modules' map (mbm_table): the 20 committed start
// registers, sorted.
struct mbmiEntry {
  uint32_t first;
  uint16_t module;
};
extern std::array<mbmiEntry, 20> mbm_table;
void mbmiRefreshRegisterMap();
// The output handle a Modbus register names, or 0.
uint16_t mbmi_RegToHandle(uint32_t reg);
mbmiRun mbmi_RegToRun(uint32_t reg, uint32_t last);
