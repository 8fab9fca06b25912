// The Modbus Master Options module: its state, registers, initialisation,
// connection strings and status, queue table and the TCP task's state
// machine.
#include <cstdio>
#include <cstring>

#include "comms/modmast.h"
#include "comms/prot.h"
#include "framework/fwlock.h"
#include "framework/regdecl.h"
#include "framework/utils.h"
#include "host/amx_ravo.h"
#include "host/pos_time.h"
#include "host/ravo_interfaces.h"
#include "host/time_ravo.h"
#include "netmods/mdm.h"
#include "netmods/mme.h"
#include "netmods/mmformat.h"
#include "netmods/mmi.h"
#include "netmods/mmo.h"

// Keeps a {valid; in use} record per connection and derives from the records both the status
// outputs and whether the TCP task should run. Valid comes from the setups, at power-up and when
// going online; in use comes from the state and connection setup of the import, export and device
// instances. The online flag and the records must be current before the TCP task state machine
// steps, since it decides from them and the pending events alone. A step is taken inside the
// privileged section, either for an event or by the periodic scan, and uses up the pending events.
MODHELP_DEFINE_FIXED_STATE(MMO, 1, 0);
std::array<AnyData, MMO_SERIAL_CONNECTIONS> MMO_SerialConnection{};
std::array<AnyData, MMO_TCP_CONNECTIONS> MMO_TcpConnection{};
std::array<AnyData, MMO_CONNECTIONS> MMO_ConnectionStatusOutput{};
std::array<TimeStamp, MMO_CONNECTIONS> MMO_ConnectionStatusStamp{};
std::array<std::atomic<uint16_t>, MMO_COMM_TASKS> MMO_commTaskTable{};
thread_local std::array<char, 160> MMO_Exception_String{};

namespace {

// Indexed by connection number, so TCP connection k (0-based) is at 4 + k. The engine gets
// pointers into this array, which is why it is static and its fields are atomic.
std::array<MMO_ConnectionStatus, MMO_CONNECTIONS> mmo_connectionStatus{};
// The module's online state as the engine's task reads it.
std::atomic<bool> mmo_online{false};
// The TCP task state machine (MMO_TaskControlObject) and the last scan.
std::atomic<uint8_t> mmo_taskState{MMO_TASK_STOPPED};
// Bits gathered for the next step; both the OR that adds one and the step that clears them run in
// the privileged section, so no event is lost in between.
std::atomic<uint8_t> mmo_taskEvents{0};
std::atomic<uint32_t> mmo_lastScan{0};

// Backing buffers of the TCP string setups, handed to their declarations below with the same size.
std::array<std::array<char, MMO_TCP_STRING_SIZE>, MMO_TCP_CONNECTIONS> tcp_text{};

struct QueueMapping {
  uint16_t handle;
  int index;
};
// The entry with handle 0 ends the search, so handle 0 (a serial connection set to "None") maps to
// -1. Just queues 0 to 2 can be reached through this table.
constexpr std::array<QueueMapping, 4> mmoPlatSpecific = {{{0x0C00, 0}, {0x0C05, 1}, {MMO_TCP_TASK_HANDLE, 2}, {0, -1}}};

constexpr std::array<EnumEntry, 3> kSerialEntries = {{{0, "None"}, {0x0C00, "COM1"}, {0x0C05, "COM4"}}};
constexpr EnumList MMO_SerialCommPort_Enums{kSerialEntries.data(), 3};

// clang-format off
constexpr std::array<EnumEntry, 15> kConnectionEntries = {{
    {14, "No Connection"},      {0, "Serial Connection 1"}, {1, "Serial Connection 2"}, {2, "Serial Connection 3"},
    {3, "Serial Connection 4"}, {4, "TCP Connection 1"},    {5, "TCP Connection 2"},    {6, "TCP Connection 3"},
    {7, "TCP Connection 4"},    {8, "TCP Connection 5"},    {9, "TCP Connection 6"},    {10, "TCP Connection 7"},
    {11, "TCP Connection 8"},   {12, "TCP Connection 9"},   {13, "TCP Connection 10"},
}};
// clang-format on

constexpr std::array<uint16_t, MMO_SERIAL_CONNECTIONS> kSerialSetupHandles = {0x8FCC, 0x8FEE, 0x8FEF, 0x8FF0};
constexpr std::array<uint16_t, MMO_SERIAL_CONNECTIONS> kSerialStatusHandles = {0x6662, 0x668B, 0x668C, 0x668D};
constexpr uint16_t kTcpSetupHandle = 0x9A74;
constexpr uint16_t kTcpStatusHandle = 0x6663;

// The setups below are declared with 0 and 1 and the outputs with 2 and 3, matching the positions
// here; keep the order in step with them.
constexpr std::array<const char*, 5> kRegisterNames = {"Serial Connection", "TCP Connection",
                                                       "Serial Status Connection", "TCP Status Connection", "Event"};

const std::array<RegisterDecl, MMO_SERIAL_CONNECTIONS + MMO_TCP_CONNECTIONS> kSetups = [] {
  std::array<RegisterDecl, MMO_SERIAL_CONNECTIONS + MMO_TCP_CONNECTIONS> s{};
  for (uint16_t k = 0; k < MMO_SERIAL_CONNECTIONS; ++k)
    s[k] = MODHELP_numbered(
        regdecl::enumerated(0, 0, kSerialSetupHandles[k], &MMO_SerialConnection[k], &MMO_SerialCommPort_Enums, 0),
        static_cast<uint16_t>(k + 1));
  for (uint16_t k = 0; k < MMO_TCP_CONNECTIONS; ++k)
    s[MMO_SERIAL_CONNECTIONS + k] =
        MODHELP_numbered(regdecl::string(0, 1, static_cast<uint16_t>(kTcpSetupHandle + k), &MMO_TcpConnection[k],
                                         MMO_TCP_STRING_SIZE, MMO_DEFAULT_TCP_STRING, ST_BUFFER, tcp_text[k].data()),
                         static_cast<uint16_t>(k + 1));
  return s;
}();

// Outputs stand in connection order, but handles and numbers restart for TCP: c = 4 gives k = 0,
// handle 0x6663 and number 1; c = 13 gives k = 9, handle 0x666C and number 10.
const std::array<RegisterDecl, MMO_CONNECTIONS> kOutputs = [] {
  std::array<RegisterDecl, MMO_CONNECTIONS> o{};
  for (uint16_t c = 0; c < MMO_CONNECTIONS; ++c) {
    const bool serial = c < MMO_SERIAL_CONNECTIONS;
    const uint16_t k = serial ? c : static_cast<uint16_t>(c - MMO_SERIAL_CONNECTIONS);
    const uint16_t handle = serial ? kSerialStatusHandles[k] : static_cast<uint16_t>(kTcpStatusHandle + k);
    o[c] = MODHELP_numbered(
        regdecl::boolean(0, serial ? 2 : 3, handle, &MMO_ConnectionStatusOutput[c], &MMO_ConnectionStatusStamp[c]),
        static_cast<uint16_t>(k + 1));
  }
  return o;
}();

uint16_t serial_port(uint32_t connection) { return AnyData_CastTo_UINT16(&MMO_SerialConnection[connection]); }

// An output that does not hold a boolean counts as off.
bool status_on(uint32_t c) {
  return MMO_ConnectionStatusOutput[c].type == ADT_BOOLEAN && MMO_ConnectionStatusOutput[c].v.u32 != 0;
}
// Stamps the time even when the value stays the same; a caller that wants the stamp to mark
// changes must compare with status_on first.
void set_status(uint32_t c, bool on) {
  AnyData_Set_Boolean(&MMO_ConnectionStatusOutput[c], on ? 1 : 0);
  TimeGet(&MMO_ConnectionStatusStamp[c]);
}

void set_serial_valid_flags() {
  for (uint32_t c = 0; c < MMO_SERIAL_CONNECTIONS; ++c) mmo_connectionStatus[c].valid = serial_port(c) != 0 ? 1 : 0;
}

// A TCP connection string taken apart: address and port, and whether it
// asks for RTU framing.
struct TcpAddress {
  uint32_t address = 0;
  uint16_t port = 0;
  bool rtu = false;
};

// Such a string makes its connection invalid without being an error, so an untouched default does
// not block going online.
bool unused_string(const char* s) {
  return s[0] == 0 || strcmp_i(s, MMO_DEFAULT_TCP_STRING) == 0 || strcmp_i(s, "None") == 0;
}

bool parse_tcp_string(const char* s, TcpAddress* out) {
  // One byte more than the limit, so the copy stays NUL-terminated even when all 26 characters are
  // taken.
  std::array<char, MMO_TCP_STRING_SIZE + 1> text{};
  const std::size_t limit = MMO_TCP_STRING_SIZE;  // no more than 26 characters are looked at
  std::size_t n = strnlen(s, limit);
  std::memcpy(text.data(), s, n);
  if (const char* rtu = std::strstr(text.data(), "/RTU")) {
    // The suffix must be the very end of the text: "/RTU" followed by anything else is refused.
    if (static_cast<std::size_t>(rtu - text.data()) != n - 4) return false;
    n -= 4;
    text[n] = 0;
    out->rtu = true;
  }
  if (n == 0 || std::strspn(text.data(), "0123456789:.") != n) return false;
  char* colon = std::strchr(text.data(), ':');
  // Exactly one colon is accepted; the check must precede the split, which overwrites it.
  if (colon == nullptr || std::strchr(colon + 1, ':') != nullptr) return false;
  *colon = 0;
  const char* address = text.data();
  const char* port = colon + 1;
  if (std::strlen(address) > 15 || std::strlen(port) > 5) return false;
  if (ravo::verifyINetString(address) != 1) return false;
  uint32_t number = 0;
  for (const char* p = port; *p != 0; ++p) number = number * 10 + static_cast<uint32_t>(*p - '0');
  // An empty port and port 0 both arrive here as 0 and are refused.
  if (number % 65536 == 0) return false;
  out->address = ravo::inet_addr(address);
  out->port = static_cast<uint16_t>(number % 65536);
  return true;
}

// Whether an online import, export or device module names each connection.
std::array<uint8_t, MMO_CONNECTIONS> connections_in_use() {
  std::array<uint8_t, MMO_CONNECTIONS> used{};
  // "No connection" (14) fails the range test and marks nothing; several modules naming one
  // connection simply mark it again.
  const auto mark = [&used](const AnyData& connection) {
    const uint32_t c = AnyData_CastTo_UINT32(&connection);
    if (c < MMO_CONNECTIONS) used[c] = 1;
  };
  for (uint16_t i = 0; i < MMI_NUM_INSTANCES; ++i)
    if (MMI_CreateFlag[i] == 0 && MMI_State[i] == 1) mark(MMI_Connection[i]);
  for (uint16_t i = 0; i < MME_NUM_INSTANCES; ++i)
    if (MME_CreateFlag[i] == 0 && MME_State[i] == 1) mark(MME_Connection[i]);
  for (uint16_t i = 0; i < MDM_NUM_INSTANCES; ++i)
    if (MDM_CreateFlag[i] == 0 && MDM_State[i] == 1) mark(MDM_Connection[i]);
  return used;
}

// The state machine's "should run": online, and a TCP connection valid and
// in use.
bool should_run() {
  if (!mmo_online.load()) return false;
  for (uint32_t c = MMO_SERIAL_CONNECTIONS; c < MMO_CONNECTIONS; ++c)
    if (mmo_connectionStatus[c].valid.load() == 1 && mmo_connectionStatus[c].in_use.load() == 1) return true;
  return false;
}

// One step (MMO_UpdateTcpTaskStateMachine); the caller holds the
// privileged section.
void step_state_machine() {
  // Moves at most one state per call, so a full restart takes several events or scans.
  const uint8_t bits = mmo_taskEvents.load();
  uint8_t state = mmo_taskState.load();
  switch (state) {
    case MMO_TASK_STOPPED:
      if (should_run()) state = MMO_TASK_START_REQUESTED;
      break;
    case MMO_TASK_START_REQUESTED:
      // Losing the need to run is tested first, so a READY arriving in the same step does not
      // start a task that is no longer wanted.
      if (!should_run())
        state = MMO_TASK_STOP_REQUESTED;
      else if ((bits & MMO_EVENT_READY) != 0)
        state = MMO_TASK_RUNNING;
      else if ((bits & MMO_EVENT_START) != 0)
        state = MMO_TASK_STARTING;
      break;
    case MMO_TASK_STARTING:
      // Does not look at should_run; if the need has gone meanwhile, the next step from "running"
      // sees it.
      if ((bits & MMO_EVENT_READY) != 0) state = MMO_TASK_RUNNING;
      break;
    case MMO_TASK_RUNNING:
      // A configuration event stops the task even if it should still run. After ENDED the state is
      // "stopped", and the next step requests a new start, so the task begins again with the new
      // setups.
      if (!should_run() || (bits & MMO_EVENT_CONFIG) != 0) state = MMO_TASK_STOP_REQUESTED;
      break;
    case MMO_TASK_STOP_REQUESTED:
      if ((bits & MMO_EVENT_ENDED) != 0) state = MMO_TASK_STOPPED;
      break;
    default: state = MMO_TASK_STOPPED; break;
  }
  mmo_taskState.store(state);
  // Events are dropped whether or not the state used them: a READY that arrives while "stopped"
  // has no later effect.
  mmo_taskEvents.store(0);
}

// Scope guard for the privileged section, so every return path leaves it. step_state_machine does
// not enter it itself, because its callers already hold it.
struct Privileged {
  Privileged() { cjkspriv(1); }
  ~Privileged() { cjkspriv(0); }
  Privileged(const Privileged&) = delete;
  Privileged& operator=(const Privileged&) = delete;
};

}  // namespace

constinit const EnumList MMO_Connection_Enums{kConnectionEntries.data(), 15};

const ModuleRegisters MMO_registers{MMO_CLASS_ID, MMO_HANDLE, 0, 1, kOutputs, kSetups, {}, kRegisterNames};

void MMO_Factory_Init() {
  MODHELP_factory_init(MMO_Type);
  // Set after the helper's initialisation so that the module starts online by default.
  MMO_State[0] = 1;
  MMO_SetupCount[0] = 0;
  mmo_online = true;
  for (AnyData& out : MMO_ConnectionStatusOutput) AnyData_Set_Boolean(&out, 0);
}

void MMO_PowerUp_Init(int kind) {
  if (kind == 2) return;
  mmo_online = MMO_State[0] == 1;
  // Comm tasks have to register again before MMO_isRegistered answers 1 for their queues.
  for (auto& entry : MMO_commTaskTable) entry = 0;
  for (MMO_ConnectionStatus& record : mmo_connectionStatus) {
    record.valid = 0;
    record.in_use = 0;
  }
  set_serial_valid_flags();
  uint32_t bad = 0;
  // The result is not needed here: the check stops at the first bad string, and the records after
  // it keep the invalid value set above.
  MMO_Check_IP_Strings(&bad);
  for (uint32_t c = 0; c < MMO_CONNECTIONS; ++c) set_status(c, false);
  {
    Privileged section;
    mmo_taskState = MMO_TASK_STOPPED;
    mmo_taskEvents = 0;
    // Counts as a scan, so the first periodic step comes more than 4000 ms after power-up.
    mmo_lastScan = posTickCount();
  }
  MMO_updateConnectionStatus();
  MODMASTInit();
}

int MMO_Check_IP_Strings(uint32_t* bad_index) {
  for (uint32_t k = 0; k < MMO_TCP_CONNECTIONS; ++k) {
    MMO_ConnectionStatus& record = mmo_connectionStatus[MMO_SERIAL_CONNECTIONS + k];
    const char* s = MM_text_of(MMO_TcpConnection[k]);
    // The record is cleared here too, so a string changed back to the default also takes its
    // connection out of use.
    if (unused_string(s)) {
      record.valid = 0;
      continue;
    }
    TcpAddress parsed;
    if (!parse_tcp_string(s, &parsed)) {
      record.valid = 0;
      *bad_index = k;
      return 0;
    }
    record.valid = 1;
  }
  return 1;
}

// The checks of going online; the refusal's text, or null.
const char* MMO_online_check() {
  set_serial_valid_flags();
  uint32_t bad = 0;
  if (MMO_Check_IP_Strings(&bad)) return nullptr;
  // The index is 0-based and the text 1-based: bad = 2 names connection 3. The returned pointer
  // refers to the calling thread's buffer and holds until that thread's next refusal.
  std::snprintf(MMO_Exception_String.data(), MMO_Exception_String.size(),
                "MMO TCP Connection %u: Invalid IP Address. Use the following format xxx.xxx.xxx.xxx:yyyyy where "
                "yyyyy is the port number.",
                static_cast<unsigned>(bad + 1));
  return MMO_Exception_String.data();
}

// The order matters: the event steps the state machine at once, and should_run must already see
// the new online state and in-use flags.
void MMO_state_changed() {
  mmo_online = MMO_State[0] == 1;
  MMO_updateConnectionStatus();
  MMO_SignalEvent(MMO_TCP_TASK_HANDLE, MMO_EVENT_CONFIG);
}

// All TCP connections share one queue, and serial connections set to the same port share that
// port's queue.
int MMO_getConnectionMappingToQIndex(uint32_t connection) {
  if (connection < MMO_SERIAL_CONNECTIONS) {
    const uint16_t port = serial_port(connection);
    return port == 0 ? -1 : MMO_getHandleMappingToQIndex(port);
  }
  if (connection < MMO_CONNECTIONS) return MMO_getHandleMappingToQIndex(MMO_TCP_TASK_HANDLE);
  return -1;
}

// Accepts the -1 of an unmapped connection and answers 0, so callers need not test for it first.
int MMO_isRegistered(int queue_index) {
  return queue_index >= 0 && queue_index < static_cast<int>(MMO_COMM_TASKS) &&
                 MMO_commTaskTable[static_cast<std::size_t>(queue_index)].load() != 0
             ? 1
             : 0;
}

bool MMO_isOnline() { return mmo_online.load(); }

// Raises no event; a change of the in-use flags reaches the TCP task at the next periodic scan.
void MMO_updateConnectionStatus() {
  const std::array<uint8_t, MMO_CONNECTIONS> used = connections_in_use();
  for (uint32_t c = 0; c < MMO_CONNECTIONS; ++c) {
    MMO_ConnectionStatus& record = mmo_connectionStatus[c];
    record.in_use = used[c];
    // The protocol is asked about just before switching a serial output on. One that is already on
    // skips the test, so it can always be switched off.
    if (c < MMO_SERIAL_CONNECTIONS && !status_on(c)) {
      // Shown only for a port that runs the master; a port without a comm
      // task of its own has no record to ask.
      const uint16_t port = serial_port(c);
      if (port == 0) continue;
      const ProtRecord* task = PROT_PointToBuffer(static_cast<uint32_t>(COMM_TASK_Module_Handle_To_Comm_Index(port)));
      if (task == nullptr || PROT_CurrentProtocol(task) != MMO_MODBUS_MASTER_PROTOCOL) continue;
    }
    const bool on = record.valid.load() == 1 && record.in_use.load() == 1;
    // Writes on a change only, which keeps the time stamp at the last transition.
    if (on != status_on(c)) set_status(c, on);
  }
}

int MMO_getHandleMappingToQIndex(uint16_t comm_handle) {
  for (const QueueMapping& m : mmoPlatSpecific) {
    if (m.handle == 0) break;
    if (m.handle == comm_handle) return m.index;
  }
  return -1;
}

int MMO_Register_Comm_Task(uint16_t comm_handle) {
  const int index = MMO_getHandleMappingToQIndex(comm_handle);
  if (index >= 0) MMO_commTaskTable[static_cast<std::size_t>(index)] = comm_handle;
  return index;
}

int MMO_UnRegister_Comm_Task(uint16_t comm_handle) {
  const int index = MMO_getHandleMappingToQIndex(comm_handle);
  if (index >= 0) MMO_commTaskTable[static_cast<std::size_t>(index)] = 0;
  return index;
}

// Adds the bits and steps in one section, so another task cannot step between the two.
void MMO_SignalEvent(uint16_t comm_handle, uint32_t bits) {
  if (comm_handle != MMO_TCP_TASK_HANDLE) return;
  Privileged section;
  mmo_taskEvents = static_cast<uint8_t>(mmo_taskEvents.load() | bits);
  step_state_machine();
}

MMO_ConnectionStatus* MMO_GetConnectionStatusPtr(uint32_t connection) {
  return connection < MMO_CONNECTIONS ? &mmo_connectionStatus[connection] : nullptr;
}

int MMO_getCommportString(const MODMASTSettings* settings, uint32_t connection, char* text) {
  FrameworkLock lock;
  if (connection < MMO_SERIAL_CONNECTIONS) {
    std::snprintf(text, MODMAST_PORT_TEXT, "%s", settings != nullptr ? settings->port_name : "");
  } else if (connection < MMO_CONNECTIONS) {
    const char* s = MM_text_of(MMO_TcpConnection[connection - MMO_SERIAL_CONNECTIONS]);
    TcpAddress parsed;
    if (parse_tcp_string(s, &parsed)) {
      char address[16];
      ravo::InetToStr(address, parsed.address);
      std::snprintf(text, MODMAST_PORT_TEXT, "%s:%u%s", address, static_cast<unsigned>(parsed.port),
                    parsed.rtu ? "" : "/TCP");
    } else {
      std::snprintf(text, MODMAST_PORT_TEXT, "%s/TCP", s);
    }
  }
  return 1;
}

void MMO_Set_Connection_Status_Value(uint32_t connection, uint32_t open) {
  FrameworkLock lock;
  if (connection < MMO_CONNECTIONS) set_status(connection, open != 0);
}

uint8_t MMO_ScanForConfigChanges() {
  Privileged section;
  const uint32_t now = posTickCount();
  // The unsigned difference stays right when the tick wraps: last 0xFFFFF000 and now 0x00000800
  // give 0x1800, or 6144 ms, so a step is due.
  if (now - mmo_lastScan.load() > MMO_SCAN_INTERVAL_MS) {
    mmo_lastScan = now;
    step_state_machine();
  }
  return mmo_taskState.load();
}

uint8_t MMO_GetFSMState() { return mmo_taskState.load(); }
