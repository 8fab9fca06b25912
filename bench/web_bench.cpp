// Web pages per second on loopback: a Web Page module's page of 50 sources
// (the Power Meter's outputs and the Clock's local time, each a label and
// a value read under the framework lock) beside a fixed page of the same
// size from the same server, which reads nothing. One keep-alive client
// connection asks for one page after another.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_calls.h"
#include "measure/pow.h"
#include "netmods/websrv.h"
#include "netmods/wep.h"
#include "support/loopback.h"

namespace {

constexpr uint16_t kWep1 = 0x2680;
constexpr uint16_t kLocalTime = 23421;

// The meter with page 1 online and the web server on a free port; the
// fixed page at "fixed" is a copy of page 1.
int server_port() {
  static const int port = [] {
    benchcalls::start_meter();
    {
      FrameworkLock lock;
      benchcalls::Request outputs;
      if (!outputs.run(POW_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES)) std::abort();
      std::vector<uint16_t> sources;
      const uint16_t n = AnyData_Get_UINT16_ARRAY_Element(&outputs.a, 0);
      for (uint32_t k = 1; k <= n && sources.size() < WEP_NUM_INPUTS - 1; ++k) {
        const uint16_t h = AnyData_Get_UINT16_ARRAY_Element(&outputs.a, k);
        if (h != 0x1100) sources.push_back(h);
      }
      sources.push_back(kLocalTime);
      sources.resize(WEP_NUM_INPUTS, 0);
      if (!benchcalls::create(WEP_MANAGER_HANDLE, kWep1) || !benchcalls::link(kWep1, sources) ||
          !benchcalls::state(kWep1, 1))
        std::abort();
    }
    const WebReply page = WEBSRV_answer("GET", "/webpage1");
    if (page.status != 200) std::abort();
    WEBSRV_set_fixed_page("fixed", page.body);
    return loopback_take_port([](int candidate) {
      WEBSRV_set_port(std::to_string(candidate).c_str());
      return WEBSRV_start(nullptr) == 1;
    });
  }();
  return port;
}

// One GET over the connection and its whole reply; the body's size, or 0.
std::size_t get(int fd, const std::string& request, std::string& reply) {
  if (!loopback_send_all(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size())) return 0;
  reply.clear();
  std::size_t header_end = std::string::npos, length = 0;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return 0;
    reply.append(buffer, static_cast<std::size_t>(got));
    if (header_end == std::string::npos) {
      header_end = reply.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      const std::size_t at = reply.find("Content-Length: ");
      if (at == std::string::npos || at > header_end) return 0;
      length = std::strtoul(reply.c_str() + at + 16, nullptr, 10);
    }
    if (reply.size() >= header_end + 4 + length) return length;
  }
}

void pages(benchmark::State& state, const char* path) {
  const int fd = loopback_connect(server_port());
  const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: meter\r\n\r\n";
  std::string reply;
  std::size_t size = 0;
  for (auto _ : state) {
    size = get(fd, request, reply);
    if (size == 0) {
      state.SkipWithError("no page");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_WebPage50Sources(benchmark::State& state) { pages(state, "/webpage1"); }
void BM_WebFixedPage(benchmark::State& state) { pages(state, "/fixed"); }
// The page's own work without the network: its reads under the framework
// lock and its HTML.
void BM_WebAnswer50Sources(benchmark::State& state) {
  server_port();
  for (auto _ : state) benchmark::DoNotOptimize(WEBSRV_answer("GET", "/webpage1"));
}

BENCHMARK(BM_WebPage50Sources)->UseRealTime();
BENCHMARK(BM_WebFixedPage)->UseRealTime();
BENCHMARK(BM_WebAnswer50Sources);

}  // namespace

BENCHMARK_MAIN();
