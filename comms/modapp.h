// The Modbus slave application: the protocol loop a connection runs when
// its protocol is Modbus RTU (1) or Modbus TCP (203). It opens the link on
// the connection's port (a "/TCP" suffix selects Modbus TCP framing),
// receives one request at a time, serves it through the slave service and
// the register map and sends the response.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "comms/modpl.h"
#include "comms/modslv.h"
#include "comms/napp.h"

struct modappBuffer {
  std::atomic<int16_t>* done = nullptr;
  char port_name[NAPP_PORT_NAME_SIZE] = {};
  int32_t unit_id = 0;
  int32_t baud = 0;
  int32_t rx_timeout_ms = 0;  // kept; the Modbus link times its frames by the baud
  int32_t line = 0;
  std::unique_ptr<modplContext> pdu = std::make_unique<modplContext>();
  std::unique_ptr<modslvTransaction> transaction = std::make_unique<modslvTransaction>();
};

void modappInstall(modappBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                   int32_t line);
// Clears the flag and keeps its address; the loop ends when it is not zero.
void modappSetDonePtr(modappBuffer* buffer, std::atomic<int16_t>* done);
// The loop; returns once the done flag is set.
void modappMain(modappBuffer* buffer);
// The channel's last receive time (zeros on the host channels).
void modappLastReceiveTime(modappBuffer* buffer, uint32_t out[3]);
