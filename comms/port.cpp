/*
 * Turns a port name into an open byte channel and passes later operations on to it through
 * function pointers in the port object. Creation empties the object, parses the name, lets a host
 * channel or the test maker fill the slots, and then opens it. An empty slot is how the dispatch
 * functions recognise a port that cannot be used, so failed creation and destruction both end by
 * clearing the slots. The channel maker is the one piece of shared mutable state, and it must be
 * the same at destruction as at creation, because both consult it.
 */
#include "comms/port.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

namespace {

// Indexed directly by result code, so the order of the texts must follow the numeric order of the
// codes.
constexpr std::array<const char*, POS_ERROR_COUNT> kPosErrorTexts = {
    "Okay",
    "No more core memory",
    "Resource not found",
    "Access denied",
    "Operation not supported",
    "Invalid function argument",
    "Operation timed-out",
    "Connection broken",
    "Operation aborted",
    "Resource not open",
    "Resource is open",
    "Device I/O error",
    "End of file",
    "Resource is busy",
    "Network is down",
    "General failure",
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A printable character that is not a blank.
constexpr bool is_device_char(char c) { return c > ' ' && c < 0x7F; }

constexpr bool is_host_char(char c) { return is_letter(c) || is_digit(c) || c == '.' || c == '-' || c == '_'; }

// A port: a decimal number 1-65535, or a service name (a letter, then
// letters, digits, '-' or '_'). `number` gets the number, 0 for a service.
bool parse_port(std::string_view text, uint16_t* number) {
  if (text.empty()) return false;
  if (is_digit(text.front())) {
    uint32_t value = 0;
    for (char c : text) {
      if (!is_digit(c)) return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      // Checking after each digit keeps the value small: at most 65535 * 10 + 9 is ever computed,
      // so a long digit string cannot wrap round. "65536" fails on its last digit, while "0080"
      // passes as 80.
      if (value > 0xFFFF) return false;
    }
    if (value == 0) return false;
    *number = static_cast<uint16_t>(value);
    return true;
  }
  if (!is_letter(text.front())) return false;
  for (char c : text) {
    if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
  }
  *number = 0;
  return true;
}

void copy_text(char* destination, std::string_view text) {
  // Every destination holds POS_IO_NAME_MAX + 1 bytes and no text is longer
  // than the name it was cut from.
  std::memcpy(destination, text.data(), text.size());
  // A string_view carries no terminator of its own. An empty text, such as the host of a server
  // name, becomes an empty string.
  destination[text.size()] = '\0';
}

std::atomic<posIoChannelMaker> channel_maker{nullptr};

// Assigning the monostate drops whatever the channel held, so a live channel has to be destroyed
// before this runs. The connection count is not touched.
void empty_port(posIo* port) {
  port->open = nullptr;
  port->close = nullptr;
  port->control = nullptr;
  port->read = nullptr;
  port->write = nullptr;
  port->type = POS_IO_TYPE_SERIAL;
  port->channel = std::monostate{};
}

}  // namespace

int posIoParseCommPortName(const char* name, posIoPortName* out) {
  if (name == nullptr || out == nullptr) return POS_ERR_INVALID_ARG;
  // Look no further than one character past the longest name.
  const std::size_t length = strnlen(name, POS_IO_NAME_MAX + 1);
  if (length == 0 || length > POS_IO_NAME_MAX) return POS_ERR_INVALID_ARG;
  std::string_view text(name, length);

  posIoPortName parsed;
  constexpr std::string_view suffix = POS_IO_MODBUS_TCP_SUFFIX;
  // The suffix needs something in front of it: "plc1:502/TCP" becomes "plc1:502" with Modbus TCP
  // selected, while "/TCP" alone is refused below.
  if (text.size() > suffix.size() && text.ends_with(suffix)) {
    parsed.modbus_tcp = true;
    text.remove_suffix(suffix.size());
  } else if (text == suffix) {
    return POS_ERR_INVALID_ARG;
  }

  // The split is at the first colon. A second one ends up in the port text, where parse_port
  // refuses it.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    for (char c : text) {
      if (!is_device_char(c)) return POS_ERR_INVALID_ARG;
    }
    parsed.kind = posIoNameKind::Serial;
    copy_text(parsed.channel, text);
  } else {
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (!parse_port(port, &parsed.port_number)) return POS_ERR_INVALID_ARG;
    for (char c : host) {
      if (!is_host_char(c)) return POS_ERR_INVALID_ARG;
    }
    // ":502" leaves an empty host and so names a server; "plc1:502" names a client with host
    // "plc1" and port number 502.
    parsed.kind = host.empty() ? posIoNameKind::TcpServer : posIoNameKind::TcpClient;
    copy_text(parsed.host, host);
    copy_text(parsed.port, port);
    copy_text(parsed.channel, text);
  }
  *out = parsed;
  return POS_OK;
}

int posIoCreateCommPort(posIo* port, const char* name) {
  if (port == nullptr) return POS_ERR_INVALID_ARG;
  // Emptied before the name is parsed, so even a malformed name leaves null slots that the
  // dispatch functions can test.
  empty_port(port);
  posIoPortName parsed;
  int result = posIoParseCommPortName(name, &parsed);
  if (result != POS_OK) return result;

  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // maker.
  if (const posIoChannelMaker maker = channel_maker.load()) {
    result = maker(port, parsed);
    if (result == POS_OK) return posIoOpen(port);
    empty_port(port);
    return result;
  }
  switch (parsed.kind) {
    case posIoNameKind::Serial: result = posIoSerialCreate(port, parsed.channel); break;
    // The server receives the text with its leading colon (":502"), whereas the client receives
    // port and host separately, port first.
    case posIoNameKind::TcpServer: result = posIoSocketCreateServer(port, parsed.channel); break;
    case posIoNameKind::TcpClient: result = posIoSocketCreateClient(port, parsed.port, parsed.host); break;
  }
  if (result != POS_OK) {
    empty_port(port);
    return result;
  }
  return posIoOpen(port);
}

int posIoDestroyCommPort(posIo* port) {
  if (port == nullptr) return POS_ERR_INVALID_ARG;
  int result = POS_OK;
  if (channel_maker.load() == nullptr)
    result = port->type == POS_IO_TYPE_SOCKET ? posIoSocketDestroy(port) : posIoSerialDestroy(port);
  // The port is emptied even when the channel reports an error, so the result code is all that
  // remains of the failure.
  empty_port(port);
  return result;
}

int posIoOpen(posIo* port) {
  if (port == nullptr || port->open == nullptr) return POS_ERR_INVALID_ARG;
  return port->open(port);
}

int posIoClose(posIo* port) {
  if (port == nullptr || port->close == nullptr) return POS_ERR_INVALID_ARG;
  return port->close(port);
}

int posIoControl(posIo* port, int code, posIoArg argument) {
  if (port == nullptr || port->control == nullptr) return POS_ERR_INVALID_ARG;
  return port->control(port, code, argument);
}

int posIoRead(posIo* port, void* buffer, uint32_t length, uint32_t* count) {
  if (port == nullptr || port->read == nullptr) return POS_ERR_INVALID_ARG;
  return port->read(port, buffer, length, count);
}

int posIoWrite(posIo* port, const void* data, uint32_t length, uint32_t* count) {
  if (port == nullptr || port->write == nullptr) return POS_ERR_INVALID_ARG;
  return port->write(port, data, length, count);
}

int posIoIsOpen(posIo* port) {
  uint32_t count = 0;
  // A missing port or an empty read slot gives an error code here and therefore counts as not
  // open.
  return posIoRead(port, nullptr, 0, &count) == POS_OK ? 1 : 0;
}

uint32_t posIoType(const posIo* port) { return port == nullptr ? POS_IO_TYPE_SERIAL : port->type; }

void posIoUseChannelMaker(posIoChannelMaker maker) { channel_maker.store(maker); }

uint32_t posIoConnection(const posIo* port) { return port == nullptr ? 0 : port->connection; }

const char* posErrorString(int code) {
  if (code < 0 || code >= POS_ERROR_COUNT) return nullptr;
  return kPosErrorTexts[static_cast<std::size_t>(code)];
}
