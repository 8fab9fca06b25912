// Modbus TCP reads per second on loopback: the meter's slave (its framework
// started in this process and served by four connection threads, as with
// "-t -c 4") beside a libmodbus server that answers the same reads from a
// register mapping with its own modbus_reply. One libmodbus client per
// benchmark thread reads 1 register (the firmware revision, 401901) or 125
// (the bounded numeric registers from 406001 on, each pair one object of the
// framework) per request.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "comms/prot.h"
#include "host/console_io.h"
#include "host/main.h"
#include "host/startup.h"
#include "host/tcp_channel.h"

namespace {

constexpr int kConnections = 4;

int free_port() {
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

// The meter: framework started once, four Modbus TCP connection threads.
class Meter {
 public:
  static Meter& get() {
    static Meter meter;
    return meter;
  }
  int port() const { return port_; }

 private:
  Meter() {
    signal(SIGPIPE, SIG_IGN);
    CON_set_sink([](std::string_view) {});
    MAIN_reset_options();
    main_installFmwkOnStartup = 0;
    main_protocolToUse = MAIN_PROTOCOL_MODBUS_TCP;
    port_ = free_port();
    for (auto& name : main_tcpPort) std::snprintf(name, sizeof name, ":%d", port_);
    STARTUP_run();
    PROT_SetMaxNumCommTask(kConnections);
    for (uint32_t i = 0; i < kConnections; ++i)
      threads_.emplace_back([this, i] { main_tcpipCommThread(i, stop_); });
  }
  ~Meter() {
    stop_.store(true);
    for (uint32_t i = 0; i < kConnections; ++i) PROT_Terminate(PROT_PointToBuffer(i));
    TCPCH_shutdown_all();
    for (auto& t : threads_) t.join();
  }
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A libmodbus server: one thread per client, each with its own context on
// the accepted socket, all answering from one mapping.
class LibmodbusServer {
 public:
  static LibmodbusServer& get() {
    static LibmodbusServer server;
    return server;
  }
  int port() const { return port_; }

 private:
  LibmodbusServer() {
    port_ = free_port();
    mapping_ = modbus_mapping_new(0, 0, 10000, 0);
    listener_ctx_ = modbus_new_tcp("127.0.0.1", port_);
    listener_ = modbus_tcp_listen(listener_ctx_, kConnections);
    std::thread([this] {
      for (;;) {
        int fd = listener_;
        const int client = modbus_tcp_accept(listener_ctx_, &fd);
        if (client < 0) return;
        std::thread([this, client] { serve(client); }).detach();
      }
    }).detach();
  }
  void serve(int fd) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port_);
    modbus_set_socket(ctx, fd);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
      const int n = modbus_receive(ctx, query);
      if (n > 0) modbus_reply(ctx, query, n, mapping_);
      else if (n == -1) break;
    }
    modbus_close(ctx);
    modbus_free(ctx);
  }
  int port_ = 0;
  int listener_ = -1;
  modbus_t* listener_ctx_ = nullptr;
  modbus_mapping_t* mapping_ = nullptr;
};

modbus_t* client_of(int port) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_set_slave(ctx, 100);
  modbus_set_response_timeout(ctx, 5, 0);
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (modbus_connect(ctx) == 0) {
      uint16_t w[1];
      if (modbus_read_registers(ctx, 1900, 1, w) == 1) return ctx;
      modbus_close(ctx);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  modbus_free(ctx);
  return nullptr;
}

void reads(benchmark::State& state, int port) {
  const int count = static_cast<int>(state.range(0));
  const int start = count == 1 ? 1900 : 6000;
  modbus_t* ctx = client_of(port);
  if (ctx == nullptr) {
    state.SkipWithError("no connection");
    return;
  }
  uint16_t words[MODBUS_MAX_READ_REGISTERS];
  for (auto _ : state) {
    if (modbus_read_registers(ctx, start, count, words) != count) {
      state.SkipWithError(modbus_strerror(errno));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  modbus_close(ctx);
  modbus_free(ctx);
}

void BM_MeterModbusTcp(benchmark::State& state) { reads(state, Meter::get().port()); }
void BM_LibmodbusServer(benchmark::State& state) { reads(state, LibmodbusServer::get().port()); }

}  // namespace

BENCHMARK(BM_MeterModbusTcp)->Arg(1)->Arg(125)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_LibmodbusServer)->Arg(1)->Arg(125)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
