// The Modbus master engine. Module types of the field-bus subsystem put
// requests into a request queue; a master task, one per communication task
// that runs the Modbus master protocol, takes them in turn (polling and
// one-shot requests alternately), opens and keeps the connection each names
// (0-3 serial ports, 4-13 Modbus TCP devices), sends the request through the
// PDU layer, waits for the reply and hands the outcome back to the module's
// result callback. A connection that fails to open is retried twice, each
// retry more than 60 s after the failure before it, and then held off for
// 30 minutes.
//
// Locks: the queue is guarded by the kernel's privileged section
// (cjkspriv); the framework lock is taken around the modules' callbacks
// only, never around a wait on the link.
//
// In the programs no communication task runs the master: every queue stays
// absent and MODMASTQAdd answers 1.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "comms/modpl.h"
#include "framework/provided.h"

inline constexpr std::size_t MODMAST_QUEUES = 5;
inline constexpr uint16_t MODMAST_QUEUE_DEPTH = 192;
inline constexpr uint8_t MODMAST_CONNECTIONS = 14;  // 0-3 serial, 4-13 TCP
inline constexpr uint8_t MODMAST_SERIAL_CONNECTIONS = 4;
inline constexpr uint8_t MODMAST_NOTHING_TO_SEND = 14;
inline constexpr uint16_t MODMAST_REPLY_ITEMS = 125;
inline constexpr uint16_t MODMAST_REQUEST_ITEMS = MODPL_MAX_BITS;
inline constexpr std::size_t MODMAST_PORT_TEXT = 26;
inline constexpr std::size_t MODMAST_PORT_NAME = 24;
inline constexpr uint32_t MODMAST_RETRY_WAIT_MS = 60000;
inline constexpr uint32_t MODMAST_HOLDOFF_MS = 1800000;
inline constexpr uint32_t MODMAST_EMPTY_WAIT_MS = 500;
inline constexpr uint32_t MODMAST_END_WAIT_MS = 2000;
inline constexpr uint8_t MODMAST_RETRIES = 2;

// Request kinds.
inline constexpr uint32_t MODMAST_ONE_SHOT = 0;
inline constexpr uint32_t MODMAST_POLLING = 1;

// Events signalled to the Options module.
inline constexpr uint32_t MODMAST_EVENT_STARTED = 2;
inline constexpr uint32_t MODMAST_EVENT_STOPPED = 8;

// What the request callback fills before the request is sent; the engine
// presets the module handle and the item pointer (its request buffer).
struct MODMASTTransaction {
  uint16_t module = 0;
  uint8_t unit = 0;
  uint8_t connection = MODMAST_NOTHING_TO_SEND;
  uint16_t table = 0;
  uint16_t start = 0;
  uint32_t operation = 0;  // 0 read, 1 write
  uint16_t count = 0;
  uint32_t single = 0;  // bit 0: a write of one item (function code 5 or 6)
  uint16_t* items = nullptr;
};

struct MODMASTResult {
  uint16_t module = 0;
  uint32_t request_id = 0;
  uint32_t success = 0;    // a matching reply or exception came, or a broadcast write went out
  uint32_t exception = 0;  // the device answered with an exception
  uint8_t exception_code = 0;
  uint16_t received = 0;
  uint16_t table = 0;
  uint16_t start = 0;
  const uint16_t* items = nullptr;  // the reply buffer
};

using MODMASTRequestCallback = void (*)(MODMASTTransaction* transaction);
using MODMASTResultCallback = void (*)(const MODMASTResult* result);

struct MODMASTRequest {
  uint32_t id = 0;
  uint16_t module = 0;
  uint32_t kind = MODMAST_ONE_SHOT;
  uint32_t reserved = 0;
  MODMASTRequestCallback request = nullptr;
  MODMASTResultCallback result = nullptr;
};

// The names the field-bus modules use for the request node, the transaction
// their request callback fills and the result their result callback takes
// (the request's `reserved` word carries its direction there: 0 read, 1
// write).
using ModbusMasterRequest = MODMASTRequest;
using ModbusMasterRequestDescriptor = MODMASTTransaction;
using ModbusMasterResult = MODMASTResult;

struct MODMASTNode {
  MODMASTRequest request;
  MODMASTNode* next = nullptr;
};

struct MODMASTCounters {
  uint32_t one_shot_adds = 0, polling_adds = 0, adds = 0, removes = 0;
  uint32_t rx_failures = 0, rx_successes = 0, rx_timeouts = 0, rx_broken = 0, rx_out_of_sync = 0;
  uint32_t tx_failures = 0, tx_successes = 0, tx_timeouts = 0, tx_broken = 0, not_opened = 0;
};

struct MODMASTQueue {
  MODMASTNode* free = nullptr;
  MODMASTNode* head = nullptr;
  MODMASTNode* tail = nullptr;
  uint32_t request_id = 0;
  uint16_t polling = 0;
  uint16_t one_shot = 0;
  MODMASTCounters counters;
};

enum class MODMASTState : uint32_t { Closed = 0, Open = 1, RetryWait = 2, CommError = 3, Broken = 4, Holdoff = 5 };

struct MODMASTConnection {
  char port[MODMAST_PORT_TEXT] = {};
  modplContext link;
  uint32_t transactions = 0;
  uint8_t open = 0;
  uint8_t retries = MODMAST_RETRIES;
  MODMASTState state = MODMASTState::Closed;
  uint32_t holdoff_start = 0;
  uint32_t retry_start = 0;
  uint32_t last_use = 0;
};

// The master task's working storage.
struct MODMASTSettings {
  int32_t baud = 0;
  int32_t fixed_timeout_ms = 0;
  int32_t line_framing = 0;
  std::atomic<int16_t>* done = nullptr;
  char port_name[MODMAST_PORT_NAME] = {};
  uint16_t comm_handle = 0;  // the Comm module of the task
  std::array<MODMASTNode, MODMAST_QUEUE_DEPTH> pool{};
  std::array<uint16_t, MODMAST_REPLY_ITEMS> reply{};
  std::array<uint16_t, MODMAST_REQUEST_ITEMS> request{};
  MODMASTQueue queue;
  std::array<MODMASTConnection, MODMAST_CONNECTIONS> connections{};
  bool polling_turn = true;  // the loop's next turn takes a polling request
};

// Connection status as the Options module keeps it: atomic words, since
// the engine reads them from its task without the framework lock.
struct MMO_ConnectionStatus {
  std::atomic<uint32_t> valid{0};
  std::atomic<uint32_t> in_use{0};
};

// What the engine asks of the Modbus Master Options module, as one table:
// the module enters its own with PROVIDE(MODMAST_OptionsModule, ...). Until
// it is built the engine keeps the queue index table (0x0C00 -> 0, 0x0C05 ->
// 1, 0x0C04 -> 2) and the task registration itself, with no connection
// configured (none valid or in use, every TCP connection's address empty)
// and no open state shown. Tests may put their own in place
// (MODMAST_set_options; null: the module's, or the engine's own).
struct MODMASTOptions {
  int (*queue_index)(uint16_t comm_handle);
  int (*register_task)(uint16_t comm_handle);
  int (*unregister_task)(uint16_t comm_handle);
  void (*signal_event)(uint16_t comm_handle, uint32_t bits);
  MMO_ConnectionStatus* (*connection_status)(uint32_t connection);
  int (*commport_string)(const MODMASTSettings* settings, uint32_t connection, char* text);
  void (*set_connection_status)(uint32_t connection, uint32_t open);
};
extern Provided<MODMASTOptions> MODMAST_OptionsModule;
void MODMAST_set_options(const MODMASTOptions* options);

// The engine's millisecond tick; tests may put another in place (null: the
// host's).
using MODMASTTickFn = uint32_t (*)();
void MODMAST_set_tick_source(MODMASTTickFn tick);

// Every queue pointer null.
void MODMASTInit();
// 0 added; 1 when the queue does not exist or is full (192).
int MODMASTQAdd(const MODMASTRequest* request, int queue_index);
// 0 when the module's first request was removed; 1 otherwise.
int MODMASTQFindAndRemove(uint16_t module, int queue_index);
// The queue's next request id; 0 when it does not exist.
uint32_t MODMASTGetNextRequestId(int queue_index);

void MODMASTInstall(MODMASTSettings* settings, const char* port_name, int32_t unused, int32_t baud,
                    int32_t fixed_timeout_ms, int32_t line_framing);
void MODMASTSetDonePtr(MODMASTSettings* settings, std::atomic<int16_t>* done);
// The master task: returns once the done flag is set (or at once when its
// queue cannot be had).
void MODMASTMain(MODMASTSettings* settings);
// The task in its parts, as MODMASTMain runs them; tests drive a task turn
// by turn in their own thread with them:
//   the start (queue built and published, the task registered and started
//   signalled): the queue index, or -1 (done flag set, stopped signalled)
//   when the queue cannot be had;
//   one turn (true when a request was taken and served);
//   whether the queue is empty;
//   the end (connections closed, the task unregistered, after the 2000 ms
//   wait unless `wait` is false the requests left answered as failed,
//   stopped signalled).
int MODMAST_task_begin(MODMASTSettings* settings);
bool MODMAST_task_turn(MODMASTSettings* settings);
bool MODMAST_task_idle(MODMASTSettings* settings);
void MODMAST_task_end(MODMASTSettings* settings, int queue_index, bool wait);
// Test seam: a device in place of every connection. With one set, a request
// that passes the engine's own checks is answered by it (it fills the
// result and may point its items at `reply`, the engine's reply buffer of
// 125 items) instead of being sent; null goes back to the links.
using MODMASTDeviceFn = void (*)(const MODMASTTransaction& transaction, MODMASTResult* result, uint16_t* reply);
void MODMAST_set_device(MODMASTDeviceFn device);
void MODMASTDumpDebugTerm();
void MODMASTInitDebugTerm();
// The counters of a queue (zeros when it does not exist).
MODMASTCounters MODMAST_counters(int queue_index);
