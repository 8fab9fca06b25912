// The Modbus slave application as the protocol port control runs it: the
// same three routines as the VYN application (install, main loop, done
// flag). Until the Modbus slave service is built, comms/pending_net_modbus.cpp
// stands in: its loop only waits for the done flag.
#pragma once
#include <atomic>
#include <cstdint>

#include "comms/napp.h"

struct modappBuffer {
  std::atomic<int16_t>* done = nullptr;
  char port_name[NAPP_PORT_NAME_SIZE] = {};
  int32_t unit_id = 0;
  int32_t baud = 0;
  int32_t rx_timeout_ms = 0;
  int32_t line = 0;
};

void modappInstall(modappBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                   int32_t line);
void modappSetDonePtr(modappBuffer* buffer, std::atomic<int16_t>* done);
void modappMain(modappBuffer* buffer);
