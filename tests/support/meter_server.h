// The meter served over TCP inside a test or benchmark process: the start-up
// of the program without the second framework install, then connection
// threads on one loopback port (as with "-c n") serving VYN or Modbus.
// When it goes out of scope the threads are stopped and joined, and the
// channels and options are as a new start finds them.
#pragma once
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "comms/prot.h"
#include "host/tcp_channel.h"
#include "storage/fskit.h"
#include "support/tcp_listen.h"

namespace benchmeter {

// The framework started once (then `prepare`, before any connection is
// served), and `connections` connection threads serving `protocol`.
class Meter {
 public:
  // With `drive`, the program's drive directory (option -d).
  explicit Meter(uint32_t connections, const std::function<void()>& prepare = {}, int16_t protocol = MAIN_PROTOCOL_VYN,
                 const char* drive = nullptr)
      : connections_(connections) {
    signal(SIGPIPE, SIG_IGN);
    MAIN_reset_options();
    if (drive != nullptr) FSKIT_useDriveDirectory(drive);
    main_installFmwkOnStartup = 0;
    main_protocolToUse = protocol;
    // As the program: the port listens from before start-up to the end.
    port_ = loopback_listening_port();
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

}  // namespace benchmeter
