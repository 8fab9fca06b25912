// Debug output (see debug.h).
#include "host/debug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/dbg.h"
#include "host/ravo_interfaces.h"

// The slots are atomic because a writer can be exchanged while other threads print through it.
std::array<std::atomic<DebugWriter>, DEBUG_OUTPUT_SLOTS> outputFunc{};
std::atomic<uint32_t> debugAccess{0};

std::array<uint8_t, DEBUG_RING_SIZE> serialBuffer{};
// Head is where the next byte goes in, tail is the next byte to send, and debugBufferLength counts
// the bytes between. They change under semdebug; the length is atomic because it is also read
// without it.
uint32_t serial_head = 0;
uint32_t serial_tail = 0;
std::atomic<uint32_t> debugBufferLength{0};
bool debugBufferOverflow = false;
KernelSemaphore semdebug;
KernelSemaphore DebugPortSem;

std::atomic<int> debug_port{0};
std::atomic<int> debug_port_opened{0};
std::atomic<int> debug_source_port{0};

namespace {

constexpr const char* kFirmwareTag = "TulmV403";
// The kernel task that sends the ring (started by a trigger; on the host a
// trigger runs nothing).
constexpr int DEBUG_TX_TASK = 0;

// One message, formatted under semdebug.
char debug_format_buffer[DEBUG_FORMAT_BUFFER_SIZE];

void start_transmit_task() { cjtktrigger(DEBUG_TX_TASK); }

// Queues one byte unless the ring is full (the caller holds semdebug).
bool ring_put_byte(uint8_t byte) {
  // The ring is never filled completely: at most DEBUG_RING_SIZE - 3 bytes are queued. Head and
  // tail are therefore equal only when it is empty.
  if (debugBufferLength.load() + 3 >= DEBUG_RING_SIZE) {
    debugBufferOverflow = true;
    return false;
  }
  serialBuffer[serial_head] = byte;
  serial_head = (serial_head + 1) % DEBUG_RING_SIZE;
  debugBufferLength.fetch_add(1);
  return true;
}

// Queues a text, a carriage return before each line feed (the caller holds
// semdebug).
void ring_put_text(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // The first byte that does not fit ends the text; what was queued before it stays and is sent.
    if (*p == '\n' && !ring_put_byte('\r')) return;
    if (!ring_put_byte(static_cast<uint8_t>(*p))) return;
  }
}

void ring_reset() {
  serial_head = 0;
  serial_tail = 0;
  debugBufferLength = 0;
  debugBufferOverflow = false;
}

// Writes through the slot's writer, if there is one.
void write_slot(uint32_t slot, const char* format, std::va_list args) {
  if (slot >= DEBUG_OUTPUT_SLOTS) return;
  // The pointer is loaded once, so the test and the call see the same writer even if the slot
  // changes meanwhile.
  const DebugWriter writer = outputFunc[slot].load();
  if (writer != nullptr) writer(format, args);
}

// Slot 0 as varg_debug writes through it.
void write_slot0(const char* format, std::va_list args) {
  const DebugWriter writer = outputFunc[0].load();
  if (writer == nullptr) return;
  // Only the serial writer needs the access level here; another writer in slot 0, such as a telnet
  // one, is called regardless.
  if (writer == serial_debug && debugAccess.load() < DEBUG_ACCESS_LEVEL_OUTPUT) return;
  writer(format, args);
}

}  // namespace

void serial_debug(const char* format, std::va_list args) {
  // If the semaphore is not had in time, the message is dropped, but the transmit task is still
  // triggered for what is already queued. The wait is not re-entrant, so a caller must not hold
  // semdebug.
  if (cjsmwait(&semdebug, 0, DEBUG_RING_WAIT_TICKS) == CJ_OK) {
    if (format != nullptr) {
      std::vsnprintf(debug_format_buffer, sizeof debug_format_buffer, format, args);
      ring_put_text(debug_format_buffer);
    }
    cjsmrls(&semdebug);
  }
  start_transmit_task();
}

void varg_debug(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  write_slot0(format, args);
  va_end(args);
}

void stack_debug(uint32_t, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  write_slot0(format, args);
  va_end(args);
}

void varg_debugp(uint32_t slot, const char* format, ...) {
  if (slot >= DEBUG_OUTPUT_SLOTS) return;
  // Slot 1 is silent below the output access level. priority_varg_debugp leaves this test out, so
  // its messages reach the slot's writer at any level.
  if (slot == 1 && debugAccess.load() < DEBUG_ACCESS_LEVEL_OUTPUT) return;
  std::va_list args;
  va_start(args, format);
  write_slot(slot, format, args);
  va_end(args);
}

void priority_varg_debugp(uint32_t slot, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  write_slot(slot, format, args);
  va_end(args);
}

DebugWriter registerDebugOutput(uint32_t slot, DebugWriter writer) {
  if (slot >= DEBUG_OUTPUT_SLOTS) return nullptr;
  // The previous writer is returned so that the caller can put it back later. Null means an empty
  // slot or a slot number out of range.
  return outputFunc[slot].exchange(writer);
}

void debugInit(int mode) {
  if (mode == 0) {
    DBG_init();
    // The slots are emptied before the ring is reset and get their writers only after the sign-on
    // text is queued.
    for (auto& slot : outputFunc) slot = nullptr;
    TERM_PowerUpInit();
    if (cjsmwait(&semdebug, 0, DEBUG_RING_WAIT_TICKS) == CJ_OK) {
      ring_reset();
      std::snprintf(debug_format_buffer, sizeof debug_format_buffer, "\n\rTulm Sign-On(%s)\n\r", kFirmwareTag);
      // The text goes straight into the ring, past the writers and their access test. Nothing is
      // triggered here; mode 1 starts the sending.
      ring_put_text(debug_format_buffer);
      cjsmrls(&semdebug);
    }
    registerDebugOutput(1, serial_debug);
    registerDebugOutput(0, serial_debug);
    debug_source_port = DEBUG_SOURCE_SERIAL;
  } else if (mode == 1) {
    start_transmit_task();
  }
}

int registerSerialAuto() {
  // DebugPortSem keeps the writer in slot 0 and debug_source_port in step when several threads
  // switch the port.
  if (cjsmwait(&DebugPortSem, 0, DEBUG_PORT_WAIT_TICKS) != CJ_OK) return 0;
  registerDebugOutput(0, serial_debug);
  debug_source_port = DEBUG_SOURCE_SERIAL;
  cjsmrls(&DebugPortSem);
  return 1;
}

int registerTelnetAuto(DebugWriter telnet_writer) {
  if (cjsmwait(&DebugPortSem, 0, DEBUG_PORT_WAIT_TICKS) != CJ_OK) {
    // The notice goes to slot 1, which the failed switch of slot 0 does not affect.
    varg_debugp(1, "Failed to switch auto debug port to telnet\n");
    return 0;
  }
  registerDebugOutput(0, telnet_writer);
  debug_source_port = DEBUG_SOURCE_TELNET;
  cjsmrls(&DebugPortSem);
  return 1;
}

void setDebugSettings(int port, int opened) {
  debug_port = port;
  debug_port_opened = opened;
}

int check_debug_source_port(int port) { return port == debug_source_port.load() ? 1 : 0; }

// A momentary figure, read without semdebug. It includes the bytes that ring_put_byte keeps free.
uint32_t DEBUG_bytesAvailableInTxBuffer() { return static_cast<uint32_t>(DEBUG_RING_SIZE) - debugBufferLength.load(); }

void wintsk() {
  if (debug_port_opened.load() == 0) return;
  if (cjsmwait(&semdebug, 0, DEBUG_RING_WAIT_TICKS) != CJ_OK) return;
  bool more = false;
  if (debugBufferOverflow) {
    // The overflow notice goes out before the queued bytes. The flag is cleared only when the
    // transmit succeeds, so otherwise the next run tries again.
    if (COMM_Transmit(debug_port.load(), DEBUG_OVERFLOW_NOTICE, sizeof DEBUG_OVERFLOW_NOTICE - 1) >= 0)
      debugBufferOverflow = false;
    more = true;
  } else if (debugBufferLength.load() > 0) {
    // One transmit needs contiguous bytes. With tail at 100 and head at 40, this run can send at
    // most up to the end of the ring, and a later run goes on from 0.
    const uint32_t to_end =
        serial_head > serial_tail ? serial_head - serial_tail : static_cast<uint32_t>(DEBUG_RING_SIZE) - serial_tail;
    const uint32_t chunk = std::min({to_end, DEBUG_TX_CHUNK, debugBufferLength.load()});
    COMM_Transmit(debug_port.load(), &serialBuffer[serial_tail], chunk);
    debugBufferLength.fetch_sub(chunk);
    serial_tail = (serial_tail + chunk) % DEBUG_RING_SIZE;
    more = true;
  }
  cjsmrls(&semdebug);
  // Each run sends at most one piece and asks for another run until nothing is left. The semaphore
  // is released first so that the next run can take it.
  if (more) start_transmit_task();
}

// 0 is the lowest access level; varg_debug and varg_debugp compare against this value before they
// use the serial output.
void TERM_PowerUpInit() { debugAccess = 0; }
