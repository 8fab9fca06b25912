// The port-name parser and the command-line options (-p, -c, -i, -l and the
// rest). An input is a command line: its arguments separated by NUL bytes;
// the whole input is also taken as one port name.
#pragma once
#include <string>
#include <vector>

#include "comms/port.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void options_input(const uint8_t* data, std::size_t size) {
  quiet_console();
  const std::string text(reinterpret_cast<const char*>(data), size);

  posIoPortName parsed;
  if (posIoParseCommPortName(text.c_str(), &parsed) == POS_OK) {
    check(parsed.channel[POS_IO_NAME_MAX] == '\0' && parsed.host[POS_IO_NAME_MAX] == '\0' &&
              parsed.port[POS_IO_NAME_MAX] == '\0',
          "a port name part runs past its field");
    check(parsed.kind == posIoNameKind::Serial || parsed.port[0] != '\0', "a TCP port name without a port");
  }

  std::vector<std::string> args = {"offline_meter"};
  std::string arg;
  for (char c : text) {
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(c);
    }
  }
  args.push_back(arg);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  MAIN_reset_options();
  const int status = MAIN_read_options(static_cast<int>(args.size()), argv.data());
  check(status == -1 || status == 1, "an option result other than go on or exit 1");
  if (status == -1) {
    check(main_maxNumCommTasks >= 1 && main_maxNumCommTasks <= MAIN_MAX_COMM_TASKS,
          "a connection count outside 1 to 8");
    for (const char* port : main_tcpPort) {
      posIoPortName name;
      check(posIoParseCommPortName(port, &name) == POS_OK && name.kind == posIoNameKind::TcpServer,
            "an accepted -p that is no server port name");
    }
  }
  MAIN_reset_options();
}

}  // namespace fuzz
