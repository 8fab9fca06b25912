// The meter of the protocol benchmarks: the framework started in this
// process (the program's start-up, without the second framework install)
// and four connection threads serving one loopback port with the given
// protocol, as the program does with "-c 4".
#pragma once
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "comms/prot.h"
#include "host/main.h"
#include "host/startup.h"
#include "host/tcp_channel.h"
#include "support/loopback.h"

class BenchMeter {
 public:
  static constexpr int kConnections = 4;

  explicit BenchMeter(int16_t protocol) {
    signal(SIGPIPE, SIG_IGN);
    MAIN_reset_options();
    main_installFmwkOnStartup = 0;
    main_protocolToUse = protocol;
    port_ = loopback_free_port();
    for (auto& name : main_tcpPort) std::snprintf(name, sizeof name, ":%d", port_);
    STARTUP_run();
    PROT_SetMaxNumCommTask(kConnections);
    for (uint32_t i = 0; i < kConnections; ++i)
      threads_.emplace_back([this, i] { main_tcpipCommThread(i, stop_); });
  }
  ~BenchMeter() {
    stop_.store(true);
    for (uint32_t i = 0; i < kConnections; ++i) PROT_Terminate(PROT_PointToBuffer(i));
    TCPCH_shutdown_all();
    for (auto& t : threads_) t.join();
  }
  BenchMeter(const BenchMeter&) = delete;
  BenchMeter& operator=(const BenchMeter&) = delete;
  int port() const { return port_; }

 private:
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
