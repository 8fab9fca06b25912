// Stand-in for the Modbus slave application until the Modbus slave service
// is built: it keeps the settings and waits for the done flag, serving
// nothing. The Modbus slave service replaces this file.
#include <chrono>
#include <cstdio>
#include <thread>

#include "comms/modapp.h"

void modappInstall(modappBuffer* buffer, const char* port_name, int32_t unit_id, int32_t baud, int32_t rx_timeout_ms,
                   int32_t line) {
  std::snprintf(buffer->port_name, sizeof buffer->port_name, "%s", port_name == nullptr ? "" : port_name);
  buffer->unit_id = unit_id;
  buffer->baud = baud;
  buffer->rx_timeout_ms = rx_timeout_ms;
  buffer->line = line;
}

void modappSetDonePtr(modappBuffer* buffer, std::atomic<int16_t>* done) {
  if (done != nullptr) done->store(0);
  buffer->done = done;
}

void modappMain(modappBuffer* buffer) {
  while (buffer->done != nullptr && buffer->done->load() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
