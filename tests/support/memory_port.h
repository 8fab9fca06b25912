// An in-memory byte channel in a port object, for the Modbus link tests and
// the fuzz target: each read hands out the next queued chunk (or as much of
// it as fits), a read with nothing queued times out (6), and every write is
// recorded. The baud rate is not known (control 256 is not supported), so
// the link times its frames as at 9600 baud.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "comms/moddl.h"
#include "comms/port.h"
#include "support/modbus_client.h"

namespace fixture {

class MemoryPort {
 public:
  using Bytes = std::vector<uint8_t>;

  // Binds the port object (a link's) to this channel.
  void bind(posIo* port) {
    active() = this;
    port->open = [](posIo*) { return POS_OK; };
    port->close = [](posIo*) { return POS_OK; };
    port->control = [](posIo*, int code, posIoArg) {
      switch (code) {
        case POS_CTL_PURGE_INPUT:
          active()->chunks.clear();
          ++active()->purges;
          return POS_OK;
        case POS_CTL_PURGE_OUTPUT:
        case POS_CTL_SET_READ_TIMEOUT:
        case POS_CTL_SET_WRITE_TIMEOUT: return POS_OK;
        default: return POS_ERR_NOT_SUPPORTED;
      }
    };
    port->read = [](posIo*, void* buffer, uint32_t length, uint32_t* count) {
      MemoryPort* self = active();
      *count = 0;
      if (length == 0) return POS_OK;
      if (self->chunks.empty()) return self->broken_when_empty ? POS_ERR_BROKEN : POS_ERR_TIMEOUT;
      Bytes& chunk = self->chunks.front();
      const std::size_t n = std::min<std::size_t>(length, chunk.size());
      std::memcpy(buffer, chunk.data(), n);
      chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
      if (chunk.empty()) self->chunks.pop_front();
      *count = static_cast<uint32_t>(n);
      return POS_OK;
    };
    port->write = [](posIo*, const void* data, uint32_t length, uint32_t* count) {
      const auto* p = static_cast<const uint8_t*>(data);
      active()->written.insert(active()->written.end(), p, p + length);
      *count = length;
      return POS_OK;
    };
    port->type = POS_IO_TYPE_SOCKET;
  }

  // A link that runs on this channel: RTU, or MBAP framing.
  void bind(moddlLink* link, bool tcp, bool master = false) {
    link->port = posIo{};
    bind(&link->port);
    link->made = true;
    link->control = moddlControl{};
    link->control.tcp = tcp ? 1 : 0;
    link->control.master = master ? 1 : 0;
    link->rx_fill = 0;
    link->rx_pending = false;
    link->drop_before_next = false;
  }

  void push(const Bytes& chunk) {
    if (!chunk.empty()) chunks.push_back(chunk);
  }

  std::deque<Bytes> chunks;
  Bytes written;
  int purges = 0;
  bool broken_when_empty = false;

 private:
  static MemoryPort*& active() {
    static MemoryPort* port = nullptr;
    return port;
  }
};

// RTU and MBAP frames of test bytes.
using mbclient::mbap;
using mbclient::rtu;

}  // namespace fixture
