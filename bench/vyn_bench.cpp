// VYN round trips per second on loopback, beside plain TCP request/reply
// round trips of the same sizes on the wire.
//
// The meter's framework is started in this process (the start-up of the
// program) and served by eight connection threads on one port, as with
// "-c 8"; the benchmarks run with 1, 4 and 8 connections. Each benchmark
// thread has its own connection. A round trip is one program message of 1
// or 50 reads of a setup register (each a single frame each way) and its
// reply. The plain TCP server answers a request of the VYN request's size
// with a reply of the VYN reply's size.
//
// The VYN round trips run with security off, and with the password in every
// request's header: under password security (the meter password), and
// under advanced security (a security user with every right). The same
// requests are also served in this process without the network (the
// header login, the program and the reply's header, under the framework
// lock as a connection thread serves them), which shows the cost of the
// access control apart from the loopback's own.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comms/napp.h"
#include "comms/nl.h"
#include "e2e/vyn_security.h"
#include "framework/fwlock.h"
#include "framework/man.h"
#include "framework/map2.h"
#include "framework/revlk.h"
#include "framework/sec.h"
#include "framework/sop.h"
#include "host/amx_ravo.h"
#include "support/meter_server.h"

namespace {

constexpr uint16_t kRegister = 29158;  // the Event Log Controller's depth

bool read_exact(int fd, uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}

constexpr int kConnections = 8;

// The meter: framework started once, eight connection threads on one port.
benchmeter::Meter& meter() {
  static benchmeter::Meter m(kConnections);
  return m;
}

// Security of a run, set in the meter before its loop.
enum Security : int64_t { kSecurityOff = 0, kPasswordSecurity = 1, kAdvancedSecurity = 2 };
constexpr uint32_t kBenchPassword = 8642;
constexpr uint16_t kUser = 1;

void set_security(Security s) {
  FrameworkLock lock;
  REVLK_Set_Password_Security_Disabled();
  SOP_set_security_phase_2_enabled_state(0);
  if (s == kPasswordSecurity) REVLKJQ_SetUser0Password(kBenchPassword);
  if (s == kAdvancedSecurity) {
    // Security User 1 with every right (the factory default) and a password.
    if (!SEC_is_present(kUser - 1)) {
      AnyBuffer<16> buffer{};
      AnyData a = AnyData_MakeBuffer(buffer.data());
      AnyData_Set_Handle_POINT(&a, SEC_MODULE_HANDLE);
      Map2(SEC_MANAGER_HANDLE, MAN_CREATE_MODULE, &a, REQUESTER_INTERNAL);
    }
    const vyn::Bytes field = vyn::password_field(kUser, kBenchPassword);
    SOP_set_user_password(kUser - 1, field.data());
    SOP_update_all_user_security_access_levels();
    SOP_set_security_phase_2_enabled_state(1);
  }
}

// The header password of a run.
vyn::Bytes header_password(Security s) {
  if (s == kPasswordSecurity) return vyn::password_field(0, kBenchPassword);
  if (s == kAdvancedSecurity) return vyn::password_field(kUser, kBenchPassword);
  return {};
}

// A plain TCP request/reply server: a request is {u32 its length; u32 the
// reply's length; filler}, the reply that many bytes.
class PlainServer {
 public:
  static PlainServer& get() {
    static PlainServer server;
    return server;
  }
  int port() const { return port_; }

 private:
  PlainServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    ::listen(listener_, 16);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread([fd] { serve(fd); }).detach();
      }
    });
    acceptor_.detach();
  }
  static void serve(int fd) {
    std::vector<uint8_t> buffer(65536);
    for (;;) {
      uint8_t head[8];
      if (!read_exact(fd, head, 8)) break;
      uint32_t request = 0;
      uint32_t reply = 0;
      std::memcpy(&request, head, 4);
      std::memcpy(&reply, head + 4, 4);
      if (request < 8 || request > buffer.size() || reply > buffer.size()) break;
      if (!read_exact(fd, buffer.data(), request - 8) || !write_all(fd, buffer.data(), reply)) break;
    }
    ::close(fd);
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
};

std::vector<vyn::Call> reads(int count) {
  return std::vector<vyn::Call>(static_cast<std::size_t>(count), {kRegister, 21, {}});
}

bool connect_checked(vyn::Client& client) { return vyn::connect_checked(client, meter().port(), reads(1)); }

// The wire sizes of one VYN round trip: request frames and reply frames.
struct WireSizes {
  std::size_t request = 0;
  std::size_t reply = 0;
};

WireSizes vyn_sizes(int count) {
  static std::mutex lock;
  static std::map<int, WireSizes> known;
  std::lock_guard guard(lock);
  auto it = known.find(count);
  if (it != known.end()) return it->second;
  vyn::NetMessage m;
  m.data = vyn::program_message(reads(count));
  WireSizes sizes;
  for (const auto& f : vyn::message_frames(vyn::encode_net(m))) sizes.request += f.size();
  vyn::Client c;
  if (connect_checked(c) && c.send_message(vyn::encode_net(m))) {
    for (;;) {
      auto f = c.read_frame();
      if (!f) break;
      sizes.reply += f->data.size() + 12;
      if (f->remaining() == 0) break;
    }
  }
  known[count] = sizes;
  return sizes;
}

void BM_VynRoundTrip(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto security = static_cast<Security>(state.range(1));
  vyn::Client client;
  if (!connect_checked(client)) {
    state.SkipWithError("no connection");
    return;
  }
  if (state.thread_index() == 0) set_security(security);
  vyn::NetMessage m;
  vyn::Client::with_password(m, header_password(security));
  m.data = vyn::program_message(reads(count));
  const std::vector<vyn::Bytes> frames = vyn::message_frames(vyn::encode_net(m));
  if (frames.size() != 1) {
    state.SkipWithError("the request takes more than one frame");
    return;
  }
  for (auto _ : state) {
    if (!client.send_raw(frames[0])) {
      state.SkipWithError("send failed");
      break;
    }
    auto reply = client.receive_message();
    if (!reply) {
      state.SkipWithError("no reply");
      break;
    }
    benchmark::DoNotOptimize(reply->data());
  }
  state.counters["round_trips"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One request served as a connection thread serves it (under the framework
// lock, its security record read once), without the network.
void BM_VynServe(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto security = static_cast<Security>(state.range(1));
  meter();
  HOST_set_task_id(40 + state.thread_index());  // a record of the thread's own
  auto buffer = std::make_unique<nappBuffer>();
  nappInstall(buffer.get(), ":0", 100, 9600, 1000, 0);
  pmhFactory(&buffer->handler);
  pmhInstall(&buffer->handler);
  pmhReset(&buffer->handler);
  vyn::NetMessage m;
  vyn::Client::with_password(m, header_password(security));
  m.data = vyn::program_message(reads(count));
  vyn::Bytes bytes = vyn::encode_net(m);
  nlMessage request;
  if (nlDecodeHeader(&request, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0) {
    state.SkipWithError("the request does not decode");
    return;
  }
  if (state.thread_index() == 0) set_security(security);
  nlMessage reply;
  for (auto _ : state) {
    nlBindMessage(&reply, NL_MESSAGE_BUFFER_SIZE, buffer->transmit_buffer.data());
    benchmark::DoNotOptimize(nappServeLocked(buffer.get(), &request, &reply));
  }
  pmhRemove(&buffer->handler);
  state.counters["requests"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainTcpRoundTrip(benchmark::State& state) {
  const WireSizes sizes = vyn_sizes(static_cast<int>(state.range(0)));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(PlainServer::get().port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("no connection");
    ::close(fd);
    return;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> request(std::max<std::size_t>(sizes.request, 8), 0x5A);
  const uint32_t request_length = static_cast<uint32_t>(request.size());
  const uint32_t reply_length = static_cast<uint32_t>(sizes.reply);
  std::memcpy(request.data(), &request_length, 4);
  std::memcpy(request.data() + 4, &reply_length, 4);
  std::vector<uint8_t> reply(reply_length);
  for (auto _ : state) {
    if (!write_all(fd, request.data(), request.size()) || !read_exact(fd, reply.data(), reply.size())) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["round_trips"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ::close(fd);
}

}  // namespace

BENCHMARK(BM_VynRoundTrip)
    ->ArgNames({"reads", "security"})
    ->ArgsProduct({{1, 50}, {kSecurityOff, kPasswordSecurity, kAdvancedSecurity}})
    ->Threads(1)
    ->Threads(4)
    ->Threads(kConnections)
    ->UseRealTime();
BENCHMARK(BM_VynServe)
    ->ArgNames({"reads", "security"})
    ->ArgsProduct({{1, 50}, {kSecurityOff, kPasswordSecurity, kAdvancedSecurity}})
    ->Threads(1)
    ->Threads(4)
    ->Threads(kConnections)
    ->UseRealTime();
BENCHMARK(BM_PlainTcpRoundTrip)
    ->ArgName("reads")
    ->Arg(1)
    ->Arg(50)
    ->Threads(1)
    ->Threads(4)
    ->Threads(kConnections)
    ->UseRealTime();

BENCHMARK_MAIN();
