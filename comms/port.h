// The port object: the one byte channel every protocol layer reads and
// writes, whether it is a TCP socket or a serial device. A port object is
// embedded in its owner's working storage; the owner allocates it,
// posIoCreateCommPort has the channel fill it, and posIoDestroyCommPort
// empties it again.
//
// Every operation answers one of the 16 port result codes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/pos_io.h"

// Only this many characters of a port name count; a longer name is refused.
inline constexpr std::size_t POS_IO_NAME_MAX = 100;
// Text that ends a port name to select Modbus TCP framing.
inline constexpr char POS_IO_MODBUS_TCP_SUFFIX[] = "/TCP";

// What a port name names.
enum class posIoNameKind : uint8_t {
  Serial,     // a device name without ':'
  TcpServer,  // ":" and a port
  TcpClient,  // host, ":" and a port
};

// A port name taken apart. Texts are NUL-terminated and never hold the
// "/TCP" suffix.
struct posIoPortName {
  posIoNameKind kind = posIoNameKind::Serial;
  bool modbus_tcp = false;                 // the name ended in "/TCP"
  char channel[POS_IO_NAME_MAX + 1] = {};  // the name without the suffix (":port" for a server, the device)
  char host[POS_IO_NAME_MAX + 1] = {};     // client: the text before ':'
  char port[POS_IO_NAME_MAX + 1] = {};     // server and client: the text after ':'
  uint16_t port_number = 0;                // 1-65535 for a number, 0 for a service name
};

// Takes a port name apart: POS_OK, or POS_ERR_INVALID_ARG for a null, empty,
// too long or malformed name. A name holds at most POS_IO_NAME_MAX characters
// and may end in "/TCP". Without ':' it is a serial device (printable
// characters, no blanks). With ':' first it is a TCP server, otherwise the
// text before the one ':' is the host of a TCP client (letters, digits, '.',
// '-', '_'). The port after ':' is a decimal number 1-65535 or a service
// name (a letter, then letters, digits, '-' or '_').
int posIoParseCommPortName(const char* name, posIoPortName* out);

// Builds and opens a port object from a port name: the channel is made
// (serial, TCP server or TCP client, without the "/TCP" suffix) and, when
// that succeeds, opened at once with posIoOpen, whose result is returned;
// otherwise the channel's result is returned and the port is left empty and
// not opened. A malformed name answers POS_ERR_INVALID_ARG. When only the
// open failed, the port keeps its channel until posIoDestroyCommPort.
int posIoCreateCommPort(posIo* port, const char* name);
// Destroys the channel by the type word and leaves the port empty.
int posIoDestroyCommPort(posIo* port);

// Test seam: with a channel maker set, posIoCreateCommPort has the maker
// fill the port for every well-formed name in place of the host channels,
// and opens it as usual; posIoDestroyCommPort then empties the port without
// asking a host channel. A maker answers a port result code. Null goes back
// to the host channels. Only tests and fuzz targets call it.
using posIoChannelMaker = int (*)(posIo* port, const posIoPortName& name);
void posIoUseChannelMaker(posIoChannelMaker maker);

// Each calls the port's operation of that name and returns its result; a port
// whose slot is empty (or no port) answers POS_ERR_INVALID_ARG.
int posIoOpen(posIo* port);
int posIoClose(posIo* port);
int posIoControl(posIo* port, int code, posIoArg argument);
int posIoRead(posIo* port, void* buffer, uint32_t length, uint32_t* count);
int posIoWrite(posIo* port, const void* data, uint32_t length, uint32_t* count);
uint32_t posIoType(const posIo* port);
// The port's connection count (0 for no port).
uint32_t posIoConnection(const posIo* port);
// 1 while the port's channel is open and usable (a read of no bytes
// answers "Okay" without waiting), else 0.
int posIoIsOpen(posIo* port);

// The text of codes 0 to 15; null for any other code.
const char* posErrorString(int code);
