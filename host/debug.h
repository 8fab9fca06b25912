// Debug output: firmware code reports diagnostics through one formatted
// output call that goes to up to three registered writers (slots 0 to 2).
// The standard writer (`serial_debug`) formats a message (at most 255
// characters; longer ones are cut) into a 10,240-byte ring that the transmit
// task (`wintsk`) sends to the debug serial port; a telnet writer can take
// the place of slot 0. Output is governed by the debug access level.
//
// This program never registers a writer (debugInit and the port switches are
// not called at start-up), so all debug output is dropped and the ring and
// its task stay idle.
//
// Any thread may call the output routines. The ring is guarded by the
// kernel semaphore `semdebug` (the innermost lock of the lock order), the
// slot-0 switch by `DebugPortSem`.
#pragma once
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "host/amx_ravo.h"

// A writer: a format and its argument list.
using DebugWriter = void (*)(const char* format, std::va_list args);

inline constexpr std::size_t DEBUG_OUTPUT_SLOTS = 3;
inline constexpr std::size_t DEBUG_FORMAT_BUFFER_SIZE = 256;
inline constexpr std::size_t DEBUG_RING_SIZE = 10240;
// At most this many bytes go to the port per pass of the transmit task.
inline constexpr uint32_t DEBUG_TX_CHUNK = 1024;
// The access level from which the standard writer and slot 1 write.
inline constexpr uint32_t DEBUG_ACCESS_LEVEL_OUTPUT = 6;
// Debug source ports.
inline constexpr int DEBUG_SOURCE_SERIAL = 1;
inline constexpr int DEBUG_SOURCE_TELNET = 2;
// Waits for the locks, in kernel ticks.
inline constexpr int32_t DEBUG_RING_WAIT_TICKS = 5000;
inline constexpr int32_t DEBUG_PORT_WAIT_TICKS = 50;

// The writer slots and the debug access level (0 at start).
extern std::array<std::atomic<DebugWriter>, DEBUG_OUTPUT_SLOTS> outputFunc;
extern std::atomic<uint32_t> debugAccess;

// The transmit ring: `serial_head` the next byte written, `serial_tail` the
// next byte sent, `debugBufferLength` the bytes queued, `debugBufferOverflow`
// set when a message did not fit. Guarded by `semdebug`.
extern std::array<uint8_t, DEBUG_RING_SIZE> serialBuffer;
extern uint32_t serial_head;
extern uint32_t serial_tail;
extern std::atomic<uint32_t> debugBufferLength;
extern bool debugBufferOverflow;
extern KernelSemaphore semdebug;
extern KernelSemaphore DebugPortSem;

// The debug port settings.
extern std::atomic<int> debug_port;
extern std::atomic<int> debug_port_opened;
extern std::atomic<int> debug_source_port;

// Writes through slot 0: nothing when the slot is empty, or when it holds
// the standard writer and the access level is below 6.
void varg_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same; the first argument is ignored.
void stack_debug(uint32_t ignored, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes through a slot: nothing for a slot above 2 or an empty one, nor for
// slot 1 while the access level is below 6.
void varg_debugp(uint32_t slot, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes through a slot whatever the access level (nothing for a slot above
// 2 or an empty one).
void priority_varg_debugp(uint32_t slot, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stores a writer (nullptr empties the slot) and returns the slot's previous
// one; a slot above 2: nullptr, nothing stored.
DebugWriter registerDebugOutput(uint32_t slot, DebugWriter writer);

// The standard writer: formats the message (bounded by the 256-byte format
// buffer) and queues it in the ring, each line feed preceded by a carriage
// return; when the ring is full (3 bytes short of the tail) the overflow
// flag is set and the rest is dropped. Then starts the transmit task.
void serial_debug(const char* format, std::va_list args);

// Mode 0: levels cleared, slots emptied, access cleared, ring reset with the
// sign-on "\n\rTulm Sign-On(TulmV403)\n\r" queued, the standard writer in
// slots 1 and 0, source port serial. Mode 1: starts the transmit task. Other
// modes: nothing.
void debugInit(int mode);

// Slot 0 := the standard writer (source port serial) or the given telnet
// writer (source port telnet), under DebugPortSem (waiting up to 50 ticks).
// 1 done; 0 when the lock could not be had (the telnet switch then says so
// through slot 1).
int registerSerialAuto();
int registerTelnetAuto(DebugWriter telnet_writer);

void setDebugSettings(int port, int opened);
// 1 when the port is the debug source port.
int check_debug_source_port(int port);
// 10,240 less the bytes queued.
uint32_t DEBUG_bytesAvailableInTxBuffer();

// One pass of the transmit task: nothing while the debug port is not open;
// after an overflow the overflow notice (the flag is cleared once it is
// sent); otherwise the bytes from the tail up to the head (or to the end of
// the ring when the head has wrapped), at most 1024, go to the debug port
// and the tail advances. Then the task starts itself again.
void wintsk();
// The notice sent after an overflow.
inline constexpr char DEBUG_OVERFLOW_NOTICE[] = "\r\n*** debug output lost ***\r\n";

// Terminal power-up: clears the debug access level.
void TERM_PowerUpInit();
