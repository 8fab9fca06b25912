// The listening port of an in-process server, taken as the program takes
// its own: bound before any channel opens, and kept.
#pragma once
#include "host/tcp_channel.h"
#include "support/loopback.h"

// A loopback port this process listens on (TCPCH_listen) until
// TCPCH_close_listeners or TCPCH_restart; the server channels of the port
// take their clients from it. 0 when no port could be had.
inline int loopback_listening_port() {
  return loopback_take_port([](int port) { return TCPCH_listen(loopback_port_name("", port).c_str(), nullptr) == 1; });
}
