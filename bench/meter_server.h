// The meter served over TCP inside a benchmark process: the start-up of the
// program without the default framework, then connection threads on one
// loopback port (as with "-c n"), and a client that connects once the meter
// takes it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "comms/prot.h"
#include "e2e/vyn_client.h"
#include "host/main.h"
#include "host/startup.h"
#include "host/tcp_channel.h"

namespace benchmeter {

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

// The framework started once (then `prepare`, before any connection is
// served), and `connections` connection threads.
class Meter {
 public:
  Meter(uint32_t connections, const std::function<void()>& prepare = {}) : connections_(connections) {
    signal(SIGPIPE, SIG_IGN);
    MAIN_reset_options();
    main_installFmwkOnStartup = 0;
    port_ = free_port();
    for (auto& name : main_tcpPort) std::snprintf(name, sizeof name, ":%d", port_);
    STARTUP_run();
    if (prepare) prepare();
    PROT_SetMaxNumCommTask(connections_);
    for (uint32_t i = 0; i < connections_; ++i) threads_.emplace_back([this, i] { main_tcpipCommThread(i, stop_); });
  }
  ~Meter() {
    stop_.store(true);
    for (uint32_t i = 0; i < connections_; ++i) PROT_Terminate(PROT_PointToBuffer(i));
    TCPCH_shutdown_all();
    for (auto& t : threads_) t.join();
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

// Connects and checks the connection with one call: a client that connects
// while the meter is still taking another connection is not served, and
// connects again.
inline bool connect_checked(vyn::Client& client, int port, const std::vector<vyn::Call>& check) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (client.connect(port) && client.call(check)) return true;
    client.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace benchmeter
