// The VYN application: the protocol loop of one connection. It opens the
// link on the connection's port, receives one network message at a time,
// checks the password the message may carry, hands the application data to
// the service its first byte names and sends the reply.
//
// Services: 0 program message, 2 upgrade, 17 time set, 18 wipe, 31
// password, 80 CTTP; any other byte gets a one-byte reply with the header's
// "failed" flag (bit 6).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "comms/nl.h"
#include "comms/pmh.h"
#include "framework/scutils_timetag.h"

inline constexpr std::size_t NAPP_PORT_NAME_SIZE = 24;  // 23 characters and the NUL

// Application services (the first byte of the application data).
inline constexpr uint8_t NAPP_SERVICE_PROGRAM = 0;
inline constexpr uint8_t NAPP_SERVICE_UPGRADE = 2;
inline constexpr uint8_t NAPP_SERVICE_TIME_SET = 17;
inline constexpr uint8_t NAPP_SERVICE_WIPE = 18;
inline constexpr uint8_t NAPP_SERVICE_PASSWORD = 31;
inline constexpr uint8_t NAPP_SERVICE_CTTP = 80;

// Access bits the services ask of the task's login.
inline constexpr uint32_t NAPP_ACCESS_TIME_SYNC = 4;
inline constexpr uint32_t NAPP_ACCESS_SECURITY = 32;

// Pause before a port that could not be opened (or was lost) is opened
// again.
inline constexpr uint32_t NAPP_REOPEN_PAUSE_MS = 500;

// The protocol working buffer of one connection.
struct nappBuffer {
  nlLink link;
  pmhHandler handler;
  int32_t unit_id = 0;
  int32_t baud = 0;
  int32_t rx_timeout_ms = 0;
  int32_t line = 0;
  std::atomic<int16_t>* done = nullptr;
  char port_name[NAPP_PORT_NAME_SIZE] = {};
  std::array<uint8_t, NL_MESSAGE_BUFFER_SIZE> receive_buffer{};
  std::array<uint8_t, NL_MESSAGE_BUFFER_SIZE> transmit_buffer{};
};

// Stores the settings (at most 23 characters of the port name).
void nappInstall(nappBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                 int32_t line);
// Clears the flag and keeps its address; the loop ends when it is not zero.
void nappSetDonePtr(nappBuffer* buffer, std::atomic<int16_t>* done);
// The loop; returns once the done flag is set.
void nappMain(nappBuffer* buffer);
SCUTILS_Timetag nappLastReceiveTime(nappBuffer* buffer);

// One received message served: the password check, the service and the
// reply's header fields. 1 when `reply` is to be sent, 0 when the message
// gets no reply. `reply` must be bound to its buffer. The caller holds the
// framework lock.
int nappServe(nappBuffer* buffer, const nlMessage* request, nlMessage* reply);
// The same as the loop serves a received message: under the framework
// lock, with the connection's security record read once for the message.
int nappServeLocked(nappBuffer* buffer, const nlMessage* request, nlMessage* reply);
