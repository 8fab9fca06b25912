// Modbus TCP reads per second on loopback: the meter's slave (its framework
// started in this process, one module pass run so the Modbus Slave modules
// have published, and served by four connection threads, as with "-t -c 4")
// beside a libmodbus server that answers the same reads from a register
// mapping with its own modbus_reply. One libmodbus client per benchmark
// thread. The reads (first argument the count, second the first register's
// Modbus address):
//   1, 1900    the firmware revision's first word (401901);
//   125, 6000  the bounded numeric registers from 406001 on, each pair one
//              object (most of them absent from the default framework);
//   125, 10    the default framework's Modbus Slave windows from 400011 on,
//              the Power Meter's values as a client reads them.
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
#include <memory>
#include <thread>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "comms/modapp.h"
#include "comms/prot.h"
#include "host/console_io.h"
#include "host/tcp_channel.h"
#include "support/loopback.h"
#include "support/meter_server.h"

namespace {

constexpr int kConnections = 4;

// The meter: framework started once, four Modbus TCP connection threads.
struct Meter {
  static benchmeter::Meter& get() {
    CON_set_sink([](std::string_view) {});
    static benchmeter::Meter meter(kConnections, MAIN_module_execution_pass, MAIN_PROTOCOL_MODBUS_TCP);
    return meter;
  }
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
    mapping_ = modbus_mapping_new(0, 0, 10000, 0);
    port_ = loopback_take_port([this](int port) {
      listener_ctx_ = modbus_new_tcp("127.0.0.1", port);
      listener_ = modbus_tcp_listen(listener_ctx_, kConnections);
      if (listener_ >= 0) return true;
      modbus_free(listener_ctx_);
      return false;
    });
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
      if (n > 0)
        modbus_reply(ctx, query, n, mapping_);
      else if (n == -1)
        break;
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
  const int start = static_cast<int>(state.range(1));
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

// One read served in process as a connection serves it (under the
// framework lock, the connection's security record read once): the time a
// request holds the lock.
void BM_ServeRead(benchmark::State& state) {
  Meter::get();
  const auto count = static_cast<uint16_t>(state.range(0));
  auto t = std::make_unique<modslvTransaction>();
  modslvResetWindow(t.get());
  for (auto _ : state) {
    t->request = modplPdu{};
    t->request.flags = MODPL_OP_READ | MODPL_WORDS;
    t->request.function = 3;
    t->request.table = MODPL_HOLDING_REGISTERS;
    t->request.start = static_cast<uint16_t>(state.range(1));
    t->request.count = count;
    benchmark::DoNotOptimize(modappServe(t.get()));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MeterModbusTcp(benchmark::State& state) { reads(state, Meter::get().port()); }
void BM_LibmodbusServer(benchmark::State& state) { reads(state, LibmodbusServer::get().port()); }

}  // namespace

void the_reads(benchmark::internal::Benchmark* b) { b->Args({1, 1900})->Args({125, 6000})->Args({125, 10}); }

BENCHMARK(BM_ServeRead)->Apply(the_reads);
BENCHMARK(BM_MeterModbusTcp)->Apply(the_reads)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_LibmodbusServer)->Apply(the_reads)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
