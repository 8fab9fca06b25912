// The meter's TCP port as clients meet it: every client whose connect
// succeeds is served, however many come while every connection is busy;
// the port stays the meter's for its whole run; a port that cannot be
// listened on ends the start with its reason; clients still waiting at the
// end are closed in order, never reset.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "meter_process.h"
#include "support/modbus_client.h"
#include "vyn_client.h"

namespace {

using namespace std::chrono_literals;

constexpr uint16_t kElcDepth = 29158;  // 500

// A listening socket of the test on 127.0.0.1:port (address reuse on, as
// the meter's own; port 0: any free port): its descriptor, or -1 when the
// port is taken.
int listen_on(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) return fd;
  ::close(fd);
  return -1;
}

// The port a socket is bound to.
int bound_port(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// The program with -n and `extra`, on a port of its own (`*port`, 0 when
// it did not start).
std::unique_ptr<MeterProcess> start_meter(int* port, std::vector<std::string> extra) {
  extra.insert(extra.begin(), "-n");
  std::unique_ptr<MeterProcess> meter;
  *port = e2e_start_on_a_free_port(meter, METER_BIN_A, extra);
  return meter;
}

// One client of a round: one connect (no second try), one request, its
// reply. Empty when served, else what went wrong.
std::string one_vyn_client(int port) {
  vyn::Client c;
  if (!c.connect(port, "127.0.0.1", 0ms)) return std::string("connect: ") + std::strerror(errno);
  auto r = c.call({vyn::Call{kElcDepth, 21, {}}});
  if (!r || r->empty() || (*r)[0].u != 500) return "no reply after a successful connect";
  return {};
}

std::string one_modbus_client(int port, uint16_t id) {
  mbclient::Connection c;
  if (!c.connect(port, 0ms)) return std::string("connect: ") + std::strerror(errno);
  if (!c.send(mbclient::mbap(id, 100, mbclient::read_holding(1900, 1)))) return "send failed";
  if (c.read(11, 10s) != mbclient::mbap(id, 100, {3, 2, 'T', 'u'})) return "no reply after a successful connect";
  return {};
}

// Rounds of one client more than the meter has connections, all at once,
// each sending its request as soon as it is connected.
TEST(ConnectionE2E, EveryClientWhoseConnectSucceedsIsServed) {
  struct Setup {
    const char* what;
    std::vector<std::string> options;
    int connections;
    bool modbus;
  };
  const Setup setups[] = {
      {"VYN, one connection", {}, 1, false},
      {"VYN, four connections", {"-c", "4"}, 4, false},
      {"Modbus TCP, one connection", {"-t"}, 1, true},
      {"Modbus TCP, four connections", {"-t", "-c", "4"}, 4, true},
  };
  constexpr int kRounds = 100;
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    int port = 0;
    auto meter = start_meter(&port, setup.options);
    ASSERT_NE(port, 0) << meter->output();
    std::mutex mutex;
    std::vector<std::string> failures;
    for (int round = 0; round < kRounds && failures.empty(); ++round) {
      std::vector<std::thread> clients;
      for (int k = 0; k <= setup.connections; ++k) {
        clients.emplace_back([&, k] {
          const std::string failed =
              setup.modbus ? one_modbus_client(port, static_cast<uint16_t>(round * 16 + k)) : one_vyn_client(port);
          if (failed.empty()) return;
          std::lock_guard<std::mutex> lock(mutex);
          failures.push_back("round " + std::to_string(round) + ", client " + std::to_string(k) + ": " + failed);
        });
      }
      for (std::thread& t : clients) t.join();
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
    meter->send("q\r");
    EXPECT_EQ(meter->wait_exit(30s), 0) << meter->output();
  }
}

// While its one connection serves a client the port is still the meter's:
// nobody else can listen on it; the client that comes meanwhile waits and
// is served when the first goes. At the end a waiting client is closed in
// order: it reads the end of the connection, not a reset.
TEST(ConnectionE2E, ThePortStaysTheMetersAndWaitingClientsAreClosedInOrder) {
  int port = 0;
  auto meter = start_meter(&port, {});
  ASSERT_NE(port, 0) << meter->output();
  vyn::Client first;
  ASSERT_TRUE(first.connect(port, "127.0.0.1", 0ms));
  ASSERT_TRUE(first.call({vyn::Call{kElcDepth, 21, {}}}));
  const int other = listen_on(port);
  EXPECT_EQ(other, -1) << "another program listens on the meter's port";
  if (other >= 0) ::close(other);

  vyn::Client second;
  ASSERT_TRUE(second.connect(port, "127.0.0.1", 0ms)) << "held for the meter";
  first.close();
  auto reply = second.call({vyn::Call{kElcDepth, 21, {}}});
  ASSERT_TRUE(reply && !reply->empty());
  EXPECT_EQ((*reply)[0].u, 500u);
  second.close();

  // One more that waits behind a busy connection until the end.
  vyn::Client busy;
  ASSERT_TRUE(busy.connect(port, "127.0.0.1", 0ms));
  ASSERT_TRUE(busy.call({vyn::Call{kElcDepth, 21, {}}}));
  mbclient::Connection last;
  ASSERT_TRUE(last.connect(port, 0ms));
  ASSERT_TRUE(last.send({'n', 'o', 'b', 'o', 'd', 'y', ' ', 'r', 'e', 'a', 'd', 's', ' ', 'm', 'e'}));
  meter->send("q\r");
  EXPECT_EQ(meter->wait_exit(30s), 0) << meter->output();
  pollfd p{last.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  uint8_t byte = 0;
  errno = 0;
  EXPECT_EQ(::recv(last.fd(), &byte, 1, 0), 0) << std::strerror(errno);
}

TEST(ConnectionE2E, APortThatCannotBeListenedOnEndsTheStartWithItsReason) {
  const int taken = listen_on(0);
  ASSERT_GE(taken, 0);
  const int port = bound_port(taken);
  for (const char* program : {METER_BIN_A, METER_BIN_C}) {
    MeterProcess p(program, {"-n", "-p", std::to_string(port)});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.output(), "Cannot listen on TCP port " + std::to_string(port) + ": Address already in use\n");
  }
  ::close(taken);
  MeterProcess unknown(METER_BIN_A, {"-n", "-p", "no-such-service"});
  EXPECT_EQ(unknown.wait_exit(), 1);
  EXPECT_EQ(unknown.output(), "Cannot listen on TCP port no-such-service: no such TCP service\n");
}

}  // namespace
