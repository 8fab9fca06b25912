/*
 * Checks the port layer from the outside: the error texts, the splitting of a port name into its
 * parts, and the port object that forwards operations to a channel. Name cases run through one
 * table, where a row either gives the parts expected or just an error. Forwarding is tested with a
 * fake channel whose functions write to a record reached through a global pointer, so that pointer
 * must be set before an operation is called. No real device or socket is opened.
 */
#include "comms/port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The error code is the index into the table, so the order of the texts is part of what is tested.
// The codes run from 0 to 15, and the values on either side, -1 and 16, must give a null pointer
// rather than a text.
TEST(PortErrors, TextsOfTheSixteenCodes) {
  const char* const texts[] = {"Okay",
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
                               "General failure"};
  for (int code = 0; code < 16; ++code) {
    ASSERT_NE(posErrorString(code), nullptr) << code;
    EXPECT_STREQ(posErrorString(code), texts[code]) << code;
  }
  EXPECT_EQ(posErrorString(16), nullptr);
  EXPECT_EQ(posErrorString(-1), nullptr);
}

// The defaults let a malformed row state just its name and the error. The expected texts are
// borrowed pointers, so whatever they point to must live as long as the table.
struct NameCase {
  std::string name;
  int result = POS_OK;
  posIoNameKind kind = posIoNameKind::Serial;
  bool modbus_tcp = false;
  const char* channel = "";
  const char* host = "";
  const char* port = "";
  uint16_t number = 0;
};

TEST(PortName, Parsing) {
  using K = posIoNameKind;
  // These two names have exactly the permitted length. In the server name the colon counts too,
  // which leaves one character less for the port text. Both strings stand before the table because
  // rows keep pointers into them.
  const std::string longest_device(POS_IO_NAME_MAX, 'd');
  const std::string longest_server = ":" + std::string(POS_IO_NAME_MAX - 1, 's');
  // A leading colon makes a server, text before the colon a client, and a name without a colon a
  // serial device. The port text is kept as written while the number is converted: ":007700" gives
  // "007700" and 7700. A service name such as "modbus" gives number 0, which is why a numeric port
  // 0 has to be refused. The suffix "/TCP" sets the flag and is cut from the channel; it must be
  // in capitals and may appear once.
  const std::vector<NameCase> cases = {
      // TCP servers
      {":7700", POS_OK, K::TcpServer, false, ":7700", "", "7700", 7700},
      {":502", POS_OK, K::TcpServer, false, ":502", "", "502", 502},
      {":1", POS_OK, K::TcpServer, false, ":1", "", "1", 1},
      {":65535", POS_OK, K::TcpServer, false, ":65535", "", "65535", 65535},
      {":007700", POS_OK, K::TcpServer, false, ":007700", "", "007700", 7700},
      {":modbus", POS_OK, K::TcpServer, false, ":modbus", "", "modbus", 0},
      {":my-svc_2", POS_OK, K::TcpServer, false, ":my-svc_2", "", "my-svc_2", 0},
      {":7700/TCP", POS_OK, K::TcpServer, true, ":7700", "", "7700", 7700},
      // TCP clients
      {"10.1.2.3:502", POS_OK, K::TcpClient, false, "10.1.2.3:502", "10.1.2.3", "502", 502},
      {"meter-7.example.com:7700/TCP", POS_OK, K::TcpClient, true, "meter-7.example.com:7700", "meter-7.example.com",
       "7700", 7700},
      {"localhost:http", POS_OK, K::TcpClient, false, "localhost:http", "localhost", "http", 0},
      // serial devices
      {"COM1", POS_OK, K::Serial, false, "COM1", "", "", 0},
      {"/dev/ttyS0", POS_OK, K::Serial, false, "/dev/ttyS0", "", "", 0},
      {"/dev/ttyUSB1/TCP", POS_OK, K::Serial, true, "/dev/ttyUSB1", "", "", 0},
      {longest_device, POS_OK, K::Serial, false, longest_device.c_str(), "", "", 0},
      {longest_server, POS_OK, K::TcpServer, false, longest_server.c_str(), "", longest_server.c_str() + 1, 0},
      // malformed
      {"", POS_ERR_INVALID_ARG},
      {"/TCP", POS_ERR_INVALID_ARG},
      {longest_device + "d", POS_ERR_INVALID_ARG},
      {longest_server + "/TCP", POS_ERR_INVALID_ARG},  // the suffix counts
      {":", POS_ERR_INVALID_ARG},
      {":0", POS_ERR_INVALID_ARG},
      {":65536", POS_ERR_INVALID_ARG},
      {":99999999999999999999", POS_ERR_INVALID_ARG},
      {":-1", POS_ERR_INVALID_ARG},
      {":77a", POS_ERR_INVALID_ARG},
      {":7700 ", POS_ERR_INVALID_ARG},
      {":7700/tcp", POS_ERR_INVALID_ARG},
      {":7700/TCP/TCP", POS_ERR_INVALID_ARG},
      {"::7700", POS_ERR_INVALID_ARG},
      {"host:", POS_ERR_INVALID_ARG},
      {"host:1:2", POS_ERR_INVALID_ARG},
      {"bad host:502", POS_ERR_INVALID_ARG},
      {"host;rm:502", POS_ERR_INVALID_ARG},
      {"COM 1", POS_ERR_INVALID_ARG},
      {"COM1\t", POS_ERR_INVALID_ARG},
      {"dev\x01", POS_ERR_INVALID_ARG},
  };
  for (const NameCase& k : cases) {
    SCOPED_TRACE("name \"" + k.name + "\"");
    posIoPortName parsed;
    // No row expects 4242, so it shows both that a failed parse leaves the number alone and that a
    // good one writes it, even when the result is 0.
    parsed.port_number = 4242;
    const int result = posIoParseCommPortName(k.name.c_str(), &parsed);
    // A wrong result ends the test here, because the fields below have no meaning without the
    // right one.
    ASSERT_EQ(result, k.result);
    if (result != POS_OK) {
      EXPECT_EQ(parsed.port_number, 4242);  // untouched
      continue;
    }
    EXPECT_EQ(parsed.kind, k.kind);
    EXPECT_EQ(parsed.modbus_tcp, k.modbus_tcp);
    EXPECT_STREQ(parsed.channel, k.channel);
    EXPECT_STREQ(parsed.host, k.host);
    EXPECT_STREQ(parsed.port, k.port);
    EXPECT_EQ(parsed.port_number, k.number);
  }
  posIoPortName parsed;
  EXPECT_EQ(posIoParseCommPortName(nullptr, &parsed), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoParseCommPortName(":7700", nullptr), POS_ERR_INVALID_ARG);
}

TEST(PortName, LongNameIsReadNoFurtherThanItsLimit) {
  // An unterminated array: the parser must stop one character past the limit.
  std::vector<char> unterminated(POS_IO_NAME_MAX + 1, 'x');
  // One character more than the limit is enough to know that the name is too long, so no
  // terminator has to be found.
  posIoPortName parsed;
  EXPECT_EQ(posIoParseCommPortName(unterminated.data(), &parsed), POS_ERR_INVALID_ARG);
}

TEST(PortObject, MalformedNameLeavesThePortEmpty) {
  posIo port;
  // The port is filled first, so that the checks below prove a refused name clears old slots, type
  // and channel instead of leaving them usable.
  port.type = POS_IO_TYPE_SOCKET;
  port.open = [](posIo*) { return POS_OK; };
  EXPECT_EQ(posIoCreateCommPort(&port, "host:0"), POS_ERR_INVALID_ARG);
  EXPECT_EQ(port.open, nullptr);
  EXPECT_EQ(posIoType(&port), POS_IO_TYPE_SERIAL);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(port.channel));
  EXPECT_EQ(posIoCreateCommPort(&port, nullptr), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoCreateCommPort(nullptr, ":7700"), POS_ERR_INVALID_ARG);
}

// A channel made by the test: each operation records its call.
struct Calls {
  // Holds the calls in order, together with the last control argument, so one comparison can check
  // both sequence and lengths.
  std::vector<std::string> seen;
  posIoArg argument = 0;
};
// The fake operations capture nothing and find the record through this pointer. It refers to a
// local of the running test, which sets it first and clears it before that local dies.
Calls* g_calls = nullptr;

void fill_fake_channel(posIo* port) {
  port->open = [](posIo*) {
    g_calls->seen.push_back("open");
    return POS_OK;
  };
  port->close = [](posIo*) {
    g_calls->seen.push_back("close");
    // Close and write answer errors on purpose: a forwarding function that replaced the channel's
    // result with its own success would be noticed.
    return POS_ERR_NOT_OPEN;
  };
  port->control = [](posIo*, int code, posIoArg argument) {
    g_calls->seen.push_back("control " + std::to_string(code));
    g_calls->argument = argument;
    // The argument of a control call is an address for this code and a plain value for the setter,
    // so the fake writes through it here and nowhere else.
    if (code == POS_CTL_GET_READ_TIMEOUT) *reinterpret_cast<uint32_t*>(argument) = 200;
    return code == POS_CTL_PURGE_OUTPUT ? POS_ERR_NOT_SUPPORTED : POS_OK;
  };
  port->read = [](posIo*, void* buffer, uint32_t length, uint32_t* count) {
    g_calls->seen.push_back("read " + std::to_string(length));
    // Two bytes are copied whatever length is asked for, so the caller's buffer needs room for at
    // least two.
    std::memcpy(buffer, "ab", 2);
    *count = 2;
    return POS_OK;
  };
  port->write = [](posIo*, const void*, uint32_t length, uint32_t* count) {
    g_calls->seen.push_back("write " + std::to_string(length));
    *count = length;
    // The count is set in full although the call reports a timeout, so both have to reach the
    // caller.
    return POS_ERR_TIMEOUT;
  };
  port->type = POS_IO_TYPE_SOCKET;
}

TEST(PortObject, OperationsCallTheChannelSlots) {
  Calls calls;
  g_calls = &calls;
  posIo port;
  fill_fake_channel(&port);

  uint32_t timeout = 0;
  uint32_t count = 0;
  char buffer[8] = {};
  EXPECT_EQ(posIoOpen(&port), POS_OK);
  EXPECT_EQ(posIoControl(&port, POS_CTL_GET_READ_TIMEOUT, posIoArgOf(&timeout)), POS_OK);
  EXPECT_EQ(timeout, 200u);
  EXPECT_EQ(posIoControl(&port, POS_CTL_SET_READ_TIMEOUT, 1000), POS_OK);
  EXPECT_EQ(calls.argument, 1000u);
  EXPECT_EQ(posIoControl(&port, POS_CTL_PURGE_OUTPUT, 0), POS_ERR_NOT_SUPPORTED);
  // The buffer holds 8 bytes but the channel delivers 2: the count must come from the channel, not
  // from the requested length.
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(posIoWrite(&port, "xyz", 3, &count), POS_ERR_TIMEOUT);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(posIoClose(&port), POS_ERR_NOT_OPEN);
  EXPECT_EQ(posIoType(&port), POS_IO_TYPE_SOCKET);
  // The numbers after "control" are the codes for getting the read timeout (4), setting it (5) and
  // purging the output (3), in the order of the calls above. Asking for the type adds no entry.
  EXPECT_EQ(calls.seen,
            (std::vector<std::string>{"open", "control 4", "control 5", "control 3", "read 8", "write 3", "close"}));
  g_calls = nullptr;
}

// A port without a channel has null slots, and each operation must answer an error instead of
// calling through them. The type still reads as serial, the value of a fresh port.
TEST(PortObject, EmptySlotsAnswerInvalidArgument) {
  posIo port;  // as the owner allocates it: no channel yet
  uint32_t count = 99;
  char buffer[4];
  EXPECT_EQ(posIoOpen(&port), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoClose(&port), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoControl(&port, POS_CTL_PURGE_INPUT, 0), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoWrite(&port, buffer, sizeof buffer, &count), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoOpen(nullptr), POS_ERR_INVALID_ARG);
  EXPECT_EQ(posIoType(&port), POS_IO_TYPE_SERIAL);
  // Destroying a port that no channel filled does nothing and leaves it empty.
  EXPECT_EQ(posIoDestroyCommPort(&port), POS_OK);
  EXPECT_EQ(posIoOpen(&port), POS_ERR_INVALID_ARG);
}

}  // namespace
