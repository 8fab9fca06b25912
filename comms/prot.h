// Protocol port control: runs one protocol application on one comm port.
// Each comm task has a port-control record (the port settings and the
// routines of the application that serves the port) and a protocol working
// buffer for that application. PROT_Run, the body of a connection thread,
// installs the chosen application, lets it run until it is told to stop and
// starts it again with the current settings and protocol until the port is
// terminated. Changing a setting or the protocol makes the running
// application return, so that it restarts with the new values.
//
// A record belongs to its connection thread. Other threads only read the
// current protocol and set the requested protocol, the settings and the done
// and terminate flags; those are atomic words.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "comms/modapp.h"
#include "comms/napp.h"
#include "comms/port.h"
#include "framework/scutils_timetag.h"

inline constexpr uint32_t PROT_MAX_COMM_TASKS = 8;
inline constexpr std::size_t PROT_PORT_NAME_SIZE = 24;  // 23 characters and the NUL

inline constexpr int16_t PROT_VYN = 0;
inline constexpr int16_t PROT_MODBUS_RTU = 1;
inline constexpr int16_t PROT_MODBUS_TCP = 203;
// The alert protocol: the alert service's dialling application takes the
// port for one modem alert (netmods/alert.h).
inline constexpr int16_t PROT_ALERT = 5;

// The dialling application's record: the settings its install keeps and
// the port object it opens.
struct alertDialRecord {
  int32_t baud = 0;
  int32_t line = 0;  // line-settings (framing) code
  std::atomic<int16_t>* done = nullptr;
  char port_name[PROT_PORT_NAME_SIZE] = {};
  posIo port;
};

// The protocol working buffer of one comm task: the state of whichever
// application serves the port.
struct protWorkBuffer {
  nappBuffer napp;
  modappBuffer modapp;
  alertDialRecord alert;
};

using protInstallFn = void (*)(protWorkBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud,
                               int32_t rx_timeout_ms, int32_t line);
using protMainFn = void (*)(protWorkBuffer* buffer);
using protSetDoneFn = void (*)(protWorkBuffer* buffer, std::atomic<int16_t>* done);
using protLastReceiveFn = SCUTILS_Timetag (*)(protWorkBuffer* buffer);

// Port-control record.
struct ProtRecord {
  protWorkBuffer* buffer = nullptr;
  protInstallFn install = nullptr;
  protMainFn main = nullptr;
  protSetDoneFn set_done = nullptr;
  std::atomic<protLastReceiveFn> last_receive_time{nullptr};
  std::atomic<int16_t> current_protocol{0};
  std::atomic<int16_t> requested_protocol{0};
  std::atomic<int16_t> done{0};       // non-zero makes the running application return
  std::atomic<int16_t> terminate{0};  // non-zero ends PROT_Run
  char port_name[PROT_PORT_NAME_SIZE] = {};
  std::atomic<int32_t> unit_id{0};
  std::atomic<int32_t> baud{0};
  std::atomic<int32_t> rx_timeout_ms{0};
  std::atomic<int32_t> line{0};
};

// Comm-task table: min(n, 8) tasks, each with its working buffer and record
// allocated and zeroed. Prints "Memory allocation failure" and ends the
// program with status 1 when that fails. Called before the connection
// threads start.
void PROT_SetMaxNumCommTask(uint32_t n);
uint32_t PROT_NumCommTasks();
// The task's record, which points at the task's working buffer from its
// allocation on; null for a task number at or above the count.
ProtRecord* PROT_PointToBuffer(uint32_t task);

// The routines of protocol 5, which the alert service gives the comm layer
// (a null install leaves protocol 5 on the VYN application's routines).
struct ProtApplication {
  protInstallFn install = nullptr;
  protMainFn main = nullptr;
  protSetDoneFn set_done = nullptr;
};
void PROT_SetAlertApplication(const ProtApplication& routines);

void PROT_Init(ProtRecord* record, int16_t protocol);
void PROT_SetRoutines(ProtRecord* record, int16_t protocol);
void PROT_Install(ProtRecord* record, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                  int32_t line);
void PROT_Run(ProtRecord* record);
void PROT_Shutdown(ProtRecord* record);
void PROT_SetUnitID(ProtRecord* record, int32_t value);
void PROT_SetBaud(ProtRecord* record, int32_t value);
void PROT_SetRxTimeout(ProtRecord* record, int32_t value);
void PROT_SetSerialLine(ProtRecord* record, int32_t value);
void PROT_SetProtocol(ProtRecord* record, int16_t protocol);
void PROT_Terminate(ProtRecord* record);
int16_t PROT_CurrentProtocol(const ProtRecord* record);
// Copies the record's port name (at most `size` - 1 characters).
void PROT_PortName(const ProtRecord* record, char* out, std::size_t size);
SCUTILS_Timetag PROT_LastReceiveTime(ProtRecord* record);
SCUTILS_Timetag PROT_Default_LastReceiveTime(protWorkBuffer* buffer);
// What every application's install and set-done routines do with its
// buffer: the settings stored (at most 23 characters of the port name), the
// done flag cleared and its address kept.
template <typename Buffer>
void PROT_StoreSettings(Buffer* b, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                        int32_t line) {
  std::snprintf(b->port_name, sizeof b->port_name, "%s", port_name == nullptr ? "" : port_name);
  b->unit_id = unit_id;
  b->baud = baud;
  b->rx_timeout_ms = rx_timeout_ms;
  b->line = line;
}
template <typename Buffer>
void PROT_StoreDonePtr(Buffer* b, std::atomic<int16_t>* done) {
  if (done != nullptr) done->store(0);
  b->done = done;
}

// An application's done flag is set (a null flag never is).
bool PROT_IsDone(const std::atomic<int16_t>* done);
// Waits up to `ms`, returning early once the done flag is set.
void PROT_PauseUnlessDone(const std::atomic<int16_t>* done, uint32_t ms);
// The pauses begun so far, and the threads inside one now. Only tests read
// them, to know that a loop has come to its pause before they go on.
uint32_t PROT_PausesBegun();
int PROT_ThreadsPausing();
// For tests only: called by PROT_Run with the record after the application's
// install routine and before its set-done routine (null: nothing), so a
// test can make a request at that very moment.
void PROT_SEAM_setAfterInstall(void (*hook)(ProtRecord*));

// Called by an application when it starts: protocol 0 sets the VYN
// application's last-receive-time routine in the first record that carries
// this port name, 1 and 203 clear it there, other numbers change nothing.
void PROT_SetLastRXTimeFncPtr(const char* port_name, int protocol);
