// The meter in this process, as the program runs it: the start-up order
// (with -n), then `connections` connection threads serving VYN on one free
// loopback port. Clients talk to it over TCP (tests/e2e/vyn_client.h). The
// threads are stopped and joined when it goes out of scope.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "comms/prot.h"
#include "host/main.h"
#include "host/startup.h"
#include "host/tcp_channel.h"

namespace inprocess {

// A free TCP port on the loopback interface.
inline int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

class Meter {
 public:
  explicit Meter(uint32_t connections) : connections_(connections) {
    signal(SIGPIPE, SIG_IGN);
    MAIN_reset_options();
    main_installFmwkOnStartup = 0;
    main_maxNumCommTasks = connections;
    port_ = free_port();
    for (auto& name : main_tcpPort) std::snprintf(name, sizeof name, ":%d", port_);
    STARTUP_run();
    PROT_SetMaxNumCommTask(connections);
    for (uint32_t i = 0; i < connections; ++i) threads_.emplace_back([this, i] { main_tcpipCommThread(i, stop_); });
  }
  ~Meter() {
    stop_.store(true);
    for (uint32_t i = 0; i < connections_; ++i) PROT_Terminate(PROT_PointToBuffer(i));
    TCPCH_shutdown_all();
    for (auto& t : threads_) t.join();
    TCPCH_restart();
    MAIN_reset_options();
    PROT_SetMaxNumCommTask(1);
  }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;
  int port() const { return port_; }

 private:
  uint32_t connections_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace inprocess
