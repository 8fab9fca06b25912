// Modbus Master Options module (class 595, "Modbus Master Options", prefix
// "MMO", one fixed instance at 0x2A80, manager 0x00C0): the one place that
// configures the meter's Modbus master. It assigns the four serial
// connections to serial ports, holds the ten TCP connection strings,
// publishes one status boolean per connection and keeps the table of the
// master request queues that a Modbus master task serves.
//
// Connections are numbered 0-13: 0-3 the serial connections 1-4, 4-13 the
// TCP connections 1-10; 14 is "no connection". A TCP connection string is a
// dotted IPv4 address, ":" and a port, optionally followed by "/RTU" (RTU
// framing over TCP; without it Modbus TCP framing).
//
// Locks: the Modbus master engine calls in from its task without the
// framework lock. The connection records, the queue table and the TCP task
// state are atomic words; the state machine steps inside the kernel's
// privileged section (cjkspriv). MMO_getCommportString and
// MMO_Set_Connection_Status_Value read and write registers and take the
// framework lock themselves. Every other call runs under the caller's
// framework lock (module steps and method calls).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "framework/anydata.h"
#include "framework/modhelp.h"

struct MMO_ConnectionStatus;
struct MODMASTSettings;

inline constexpr uint16_t MMO_CLASS_ID = 595;
inline constexpr uint16_t MMO_HANDLE = 0x2A80;
inline constexpr uint16_t MMO_MANAGER_HANDLE = 0x00C0;

inline constexpr uint32_t MMO_CONNECTIONS = 14;
inline constexpr uint32_t MMO_SERIAL_CONNECTIONS = 4;
inline constexpr uint32_t MMO_TCP_CONNECTIONS = 10;
inline constexpr uint32_t MMO_NO_CONNECTION = 14;
inline constexpr uint16_t MMO_TCP_TASK_HANDLE = 0x0C04;  // the Ethernet port's comm task
inline constexpr std::size_t MMO_COMM_TASKS = 5;         // master request queues
inline constexpr std::size_t MMO_TCP_STRING_SIZE = 26;   // 25 characters and the NUL
inline constexpr uint32_t MMO_SCAN_INTERVAL_MS = 4000;
inline constexpr int16_t MMO_MODBUS_MASTER_PROTOCOL = 9;
inline constexpr char MMO_DEFAULT_TCP_STRING[] = "Enter IP Address";

// Events of the TCP task state machine.
inline constexpr uint8_t MMO_EVENT_START = 1;   // a start request moves to "starting"
inline constexpr uint8_t MMO_EVENT_READY = 2;   // the master TCP task's queue is ready
inline constexpr uint8_t MMO_EVENT_CONFIG = 4;  // the module went online or offline
inline constexpr uint8_t MMO_EVENT_ENDED = 8;   // the master TCP task has ended
// Its states.
enum MMO_TcpTaskState : uint8_t {
  MMO_TASK_STOPPED = 0,
  MMO_TASK_START_REQUESTED = 1,
  MMO_TASK_STARTING = 2,
  MMO_TASK_RUNNING = 3,
  MMO_TASK_STOP_REQUESTED = 4,
};

// The Connection setups' enumeration of the import, export and device
// modules: 14 "No Connection", 0-3 "Serial Connection 1" to "4", 4-13 "TCP
// Connection 1" to "10".
extern const EnumList MMO_Connection_Enums;

MODHELP_DECLARE_FIXED_STATE(MMO, 1, 0);
// Setup cells: the serial connections' ports (0 none, 0x0C00 COM1, 0x0C05
// COM4) and the TCP connection strings; the status outputs.
extern std::array<AnyData, MMO_SERIAL_CONNECTIONS> MMO_SerialConnection;
extern std::array<AnyData, MMO_TCP_CONNECTIONS> MMO_TcpConnection;
extern std::array<AnyData, MMO_CONNECTIONS> MMO_ConnectionStatusOutput;  // serial 1-4, then TCP 1-10
extern std::array<TimeStamp, MMO_CONNECTIONS> MMO_ConnectionStatusStamp;
// The port handle of the comm task registered for each queue (0 none).
extern std::array<std::atomic<uint16_t>, MMO_COMM_TASKS> MMO_commTaskTable;
// The going-online refusal's text, in the calling thread.
extern thread_local std::array<char, 160> MMO_Exception_String;

extern const ModuleRegisters MMO_registers;
extern const ModuleType MMO_Type;

void MMO_Factory_Init();
// Kind 2 changes nothing; otherwise the queue table, the connection records,
// the status outputs and the TCP task state start afresh from the setups,
// and the master request queues are cleared.
void MMO_PowerUp_Init(int kind);

// ---- for the import, export and device modules ----

// The master queue of a connection: -1 for 14 (and beyond), the queue of
// the serial port a serial connection names (-1 for none), the TCP task's
// queue for a TCP connection.
int MMO_getConnectionMappingToQIndex(uint32_t connection);
// 1 when a comm task is registered for the (non-negative) queue.
int MMO_isRegistered(int queue_index);
// The module is online (while offline the other modules queue nothing).
bool MMO_isOnline();
// The in-use flags (an online import, export or device module names the
// connection) and the status outputs (valid and in use) refreshed.
void MMO_updateConnectionStatus();

// ---- for the Modbus master engine ----

// The queue of a comm task's port handle (0x0C00 -> 0, 0x0C05 -> 1, 0x0C04
// -> 2), -1 when it is none of these.
int MMO_getHandleMappingToQIndex(uint16_t comm_handle);
// Record (or clear) the comm task registered for the queue of the handle;
// both answer the queue index (-1 for a handle not in the table).
int MMO_Register_Comm_Task(uint16_t comm_handle);
int MMO_UnRegister_Comm_Task(uint16_t comm_handle);
// Task events of the TCP task (0x0C04): ORed into the pending events, the
// state machine stepped; other handles are ignored.
void MMO_SignalEvent(uint16_t comm_handle, uint32_t bits);
// The connection's record {valid; in use}, null above 13.
MMO_ConnectionStatus* MMO_GetConnectionStatusPtr(uint32_t connection);
// The port text of a connection into `text` (26 bytes): a serial
// connection's the task's own port name; a TCP connection's its string
// without "/RTU" (RTU framing over TCP), or with "/TCP" appended (Modbus
// TCP), its address and port written plainly. Always 1.
int MMO_getCommportString(const MODMASTSettings* settings, uint32_t connection, char* text);
// The serial (0-3) or TCP (4-13) status output set, with the time.
void MMO_Set_Connection_Status_Value(uint32_t connection, uint32_t open);

// ---- for the port-control layer (the program's master supervisor) ----

// Steps the TCP task state machine when more than 4000 ms passed since the
// last scan; the state.
uint8_t MMO_ScanForConfigChanges();
uint8_t MMO_GetFSMState();

// The TCP connection string check: 1 when every string is sound (or
// unused); 0 with the 0-based index of the first bad one, whose record
// turns invalid (later strings are not examined).
int MMO_Check_IP_Strings(uint32_t* bad_index);

// Between the module's object and map files: the checks of going online
// (the serial valid flags set again, the TCP strings checked; the refusal's
// text, or null), and what follows every accepted 1031.
const char* MMO_online_check();
void MMO_state_changed();
