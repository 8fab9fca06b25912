// The channel record of the port object: what a host channel (a TCP socket,
// host/tcp_channel.h, or a serial device, host/serial_channel.h) fills in
// and answers. The port object itself, its names and its operations, is the
// comm layer's (comms/port.h).
//
// Every operation answers one of the 16 port result codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <variant>

#include "host/serial_channel.h"
#include "host/tcp_channel.h"

// Port result codes (pos_errors); posErrorString gives the text of each.
inline constexpr int POS_OK = 0;                 // "Okay"
inline constexpr int POS_ERR_NO_MEMORY = 1;      // "No more core memory"
inline constexpr int POS_ERR_NOT_FOUND = 2;      // "Resource not found"
inline constexpr int POS_ERR_ACCESS = 3;         // "Access denied"
inline constexpr int POS_ERR_NOT_SUPPORTED = 4;  // "Operation not supported"
inline constexpr int POS_ERR_INVALID_ARG = 5;    // "Invalid function argument"
inline constexpr int POS_ERR_TIMEOUT = 6;        // "Operation timed-out"
inline constexpr int POS_ERR_BROKEN = 7;         // "Connection broken"
inline constexpr int POS_ERR_ABORTED = 8;        // "Operation aborted"
inline constexpr int POS_ERR_NOT_OPEN = 9;       // "Resource not open"
inline constexpr int POS_ERR_IS_OPEN = 10;       // "Resource is open"
inline constexpr int POS_ERR_IO = 11;            // "Device I/O error"
inline constexpr int POS_ERR_EOF = 12;           // "End of file"
inline constexpr int POS_ERR_BUSY = 13;          // "Resource is busy"
inline constexpr int POS_ERR_NET_DOWN = 14;      // "Network is down"
inline constexpr int POS_ERR_GENERAL = 15;       // "General failure"
inline constexpr int POS_ERROR_COUNT = 16;

// Type words.
inline constexpr uint32_t POS_IO_TYPE_SERIAL = 0;
inline constexpr uint32_t POS_IO_TYPE_SOCKET = 1;

// Control codes. "Set" codes take the value itself as the argument; "get"
// codes take the address of a uint32_t that receives the value (258 and 259
// the address of a posIoFraming). A channel answers POS_ERR_NOT_SUPPORTED for
// a code it does not know.
inline constexpr int POS_CTL_PURGE_INPUT = 2;
inline constexpr int POS_CTL_PURGE_OUTPUT = 3;
inline constexpr int POS_CTL_GET_READ_TIMEOUT = 4;   // ms
inline constexpr int POS_CTL_SET_READ_TIMEOUT = 5;   // ms
inline constexpr int POS_CTL_GET_WRITE_TIMEOUT = 6;  // ms
inline constexpr int POS_CTL_SET_WRITE_TIMEOUT = 7;  // ms
inline constexpr int POS_CTL_GET_LAST_RECEIVE_TIME = 9;
inline constexpr int POS_CTL_GET_BAUD = 256;
inline constexpr int POS_CTL_SET_BAUD = 257;
inline constexpr int POS_CTL_GET_FRAMING = 258;
inline constexpr int POS_CTL_SET_FRAMING = 259;
inline constexpr int POS_CTL_GET_INTERBYTE_TIMEOUT = 260;  // ms
inline constexpr int POS_CTL_SET_INTERBYTE_TIMEOUT = 261;  // ms
inline constexpr int POS_CTL_GET_RX_BUFFER_SIZE = 262;
inline constexpr int POS_CTL_SET_RX_BUFFER_SIZE = 263;
inline constexpr int POS_CTL_GET_TX_BUFFER_SIZE = 264;
inline constexpr int POS_CTL_SET_TX_BUFFER_SIZE = 265;

// Argument of controls 258 and 259: the framing code (0 8N1 ... 11 7O2) and
// the handshake byte that follows it.
struct posIoFraming {
  uint32_t code;
  uint8_t handshake;
};

// The further argument of a control: a value, or the address of the place
// that receives one.
using posIoArg = std::uintptr_t;
inline posIoArg posIoArgOf(void* out) { return reinterpret_cast<posIoArg>(out); }

struct posIo;
using posIoOpenFn = int (*)(posIo* port);
using posIoCloseFn = int (*)(posIo* port);
using posIoControlFn = int (*)(posIo* port, int code, posIoArg argument);
using posIoReadFn = int (*)(posIo* port, void* buffer, uint32_t length, uint32_t* count);
using posIoWriteFn = int (*)(posIo* port, const void* data, uint32_t length, uint32_t* count);

struct posIo {
  posIoOpenFn open = nullptr;
  posIoCloseFn close = nullptr;
  posIoControlFn control = nullptr;
  posIoReadFn read = nullptr;    // the count receives the bytes read
  posIoWriteFn write = nullptr;  // the count receives the bytes written
  uint32_t type = POS_IO_TYPE_SERIAL;
  // Counts the connections the channel has opened on this port. A channel
  // that opens again for a new peer inside a read or a write (the TCP
  // server takes its next client there) steps it, so the layers above can
  // tell the bytes and the state of one peer from those of the next.
  uint32_t connection = 0;
  // The state of the channel that filled the port (none before that).
  std::variant<std::monostate, posIoSocketChannel, posIoSerialChannel> channel;
};
