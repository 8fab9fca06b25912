#include "host/tcp_channel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "comms/port.h"
#include "host/console_io.h"
#include "support/loopback.h"
#include "support/tcp_listen.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kConnected[] = "\n**** Client connected **** \n\n>";
constexpr char kDisconnected[] = "\n**** Client disconnected **** \n\n>";
constexpr char kSocketError[] = "\n**** Client disconnected due to socket_ERROR **** \n\n>";

// A port this process listens on until the test's end (TCPCH_restart).
uint16_t listening_port() { return static_cast<uint16_t>(loopback_listening_port()); }

// One connection attempt: the socket, or -1 with errno set.
int connect_once(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

std::string receive_text(int fd, std::size_t size) {
  std::string out;
  char buffer[256];
  while (out.size() < size) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string read_text(posIo* port) {
  char buffer[256];
  uint32_t count = 0;
  if (posIoRead(port, buffer, sizeof buffer, &count) != POS_OK) return "<error>";
  return std::string(buffer, count);
}

std::string server_name(uint16_t port) { return loopback_port_name("", port); }

// A client that waits in a thread of its own for what comes next on its
// connection (so the side that closes it need not wait for it), then
// closes it.
class EndOfConnection {
 public:
  explicit EndOfConnection(int fd)
      : thread_([this, fd] {
          char b;
          got_ = ::recv(fd, &b, 1, 0);
          error_ = errno;
          ::close(fd);
        }) {}
  ~EndOfConnection() {
    if (thread_.joinable()) thread_.join();
  }
  // "end" for an orderly end, else the error (a reset: "Connection reset
  // by peer") or "data".
  std::string outcome() {
    thread_.join();
    return got_ == 0 ? "end" : got_ < 0 ? std::strerror(error_) : "data";
  }

 private:
  ssize_t got_ = 0;
  int error_ = 0;
  std::thread thread_;
};

class TcpChannel : public testing::Test {
 protected:
  void SetUp() override {
    TCPCH_restart();
    CON_set_sink([this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      console_.append(text);
    });
  }
  void TearDown() override {
    CON_set_sink(nullptr);
    TCPCH_restart();
  }
  std::string console() {
    std::lock_guard<std::mutex> lock(mutex_);
    return console_;
  }
  bool wait_console(const std::string& text) {
    return fixture::wait_until([&] { return console().find(text) != std::string::npos; });
  }
  // A server channel on `port_number`, which listens already, with one
  // client: the client socket.
  int open_with_client(posIo* port, uint16_t port_number) {
    int result = -1;
    std::thread server([&] { result = posIoCreateCommPort(port, server_name(port_number).c_str()); });
    const int client = connect_once(port_number);
    server.join();
    EXPECT_EQ(result, POS_OK);
    return client;
  }

 private:
  std::mutex mutex_;
  std::string console_;
};

TEST_F(TcpChannel, ServerOpenReadWriteControlsAndClose) {
  const uint16_t p = listening_port();
  posIo port;
  const int client = open_with_client(&port, p);
  ASSERT_GE(client, 0);
  EXPECT_EQ(console(), kConnected);
  EXPECT_EQ(posIoType(&port), POS_IO_TYPE_SOCKET);

  ASSERT_EQ(::send(client, "hello", 5, 0), 5);
  EXPECT_EQ(read_text(&port), "hello");
  uint32_t count = 0;
  EXPECT_EQ(posIoWrite(&port, "world", 5, &count), POS_OK);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(receive_text(client, 5), "world");

  // One time-out for reads and writes, 200 ms until set.
  uint32_t ms = 0;
  EXPECT_EQ(posIoControl(&port, POS_CTL_GET_READ_TIMEOUT, posIoArgOf(&ms)), POS_OK);
  EXPECT_EQ(ms, 200u);
  const auto start = Clock::now();
  char buffer[16];
  count = 99;
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_ERR_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_GE(Clock::now() - start, 190ms);
  EXPECT_EQ(posIoControl(&port, POS_CTL_SET_WRITE_TIMEOUT, 50), POS_OK);
  EXPECT_EQ(posIoControl(&port, POS_CTL_GET_READ_TIMEOUT, posIoArgOf(&ms)), POS_OK);
  EXPECT_EQ(ms, 50u);

  uint32_t word = 7;
  EXPECT_EQ(posIoControl(&port, 512, posIoArgOf(&word)), POS_OK);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(posIoControl(&port, 514, posIoArgOf(&word)), POS_OK);
  for (int code : {513, 515}) EXPECT_EQ(posIoControl(&port, code, 0), POS_ERR_GENERAL) << code;
  for (int code : {POS_CTL_PURGE_OUTPUT, POS_CTL_GET_LAST_RECEIVE_TIME, POS_CTL_GET_BAUD, POS_CTL_SET_BAUD, 1000}) {
    EXPECT_EQ(posIoControl(&port, code, posIoArgOf(&word)), POS_ERR_NOT_SUPPORTED) << code;
  }

  // Purging drops everything waiting.
  const std::string bulk(700, 'z');
  ASSERT_EQ(::send(client, bulk.data(), bulk.size(), 0), static_cast<ssize_t>(bulk.size()));
  const int connected = std::get<posIoSocketChannel>(port.channel).connected_socket;
  ASSERT_TRUE(fixture::wait_until([connected] {
    int arrived = 0;
    return ::ioctl(connected, FIONREAD, &arrived) == 0 && arrived == 700;
  }));
  EXPECT_EQ(posIoControl(&port, POS_CTL_PURGE_INPUT, 0), POS_OK);
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_ERR_TIMEOUT);

  EXPECT_EQ(posIoClose(&port), POS_OK);
  EXPECT_EQ(posIoClose(&port), POS_ERR_NOT_OPEN);
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_ERR_NOT_OPEN);
  EXPECT_EQ(posIoWrite(&port, "x", 1, &count), POS_ERR_NOT_OPEN);
  EXPECT_EQ(receive_text(client, 1), "");  // the client sees the close
  EXPECT_EQ(posIoDestroyCommPort(&port), POS_OK);
  ::close(client);
}

TEST_F(TcpChannel, AClientThatComesWhileTheChannelServesWaitsForIt) {
  const uint16_t p = listening_port();
  posIo port;
  const int first = open_with_client(&port, p);
  ASSERT_GE(first, 0);
  const uint32_t connection = posIoConnection(&port);
  // While the one channel serves its client the next one is kept waiting,
  // its request with it.
  const int next = connect_once(p);
  ASSERT_GE(next, 0) << std::strerror(errno);
  ASSERT_EQ(::send(next, "again", 5, 0), 5);

  ::close(first);
  char buffer[8];
  uint32_t count = 0;
  EXPECT_EQ(posIoRead(&port, buffer, sizeof buffer, &count), POS_ERR_BROKEN);
  EXPECT_EQ(posIoConnection(&port), connection + 1);  // a new peer
  EXPECT_EQ(console(), std::string(kConnected) + kDisconnected + kConnected);
  EXPECT_EQ(read_text(&port), "again");
  posIoDestroyCommPort(&port);
  ::close(next);
}

TEST_F(TcpChannel, TwoChannelsOnOnePortServeTwoClients) {
  const uint16_t p = listening_port();
  posIo ports[2];
  int results[2] = {-1, -1};
  std::thread servers[2];
  for (int i = 0; i < 2; ++i) {
    servers[i] = std::thread([&, i] { results[i] = posIoCreateCommPort(&ports[i], server_name(p).c_str()); });
  }
  const int clients[2] = {connect_once(p), connect_once(p)};
  for (auto& t : servers) t.join();
  ASSERT_GE(clients[0], 0);
  ASSERT_GE(clients[1], 0);
  EXPECT_EQ(results[0], POS_OK);
  EXPECT_EQ(results[1], POS_OK);
  // Both served: a third client waits.
  const int third = connect_once(p);
  ASSERT_GE(third, 0) << std::strerror(errno);
  ASSERT_EQ(::send(third, "late", 4, 0), 4);

  // Each channel echoes what its client sent; each client gets its own.
  ASSERT_EQ(::send(clients[0], "first", 5, 0), 5);
  ASSERT_EQ(::send(clients[1], "other", 5, 0), 5);
  for (posIo& port : ports) {
    const std::string text = read_text(&port);
    uint32_t count = 0;
    EXPECT_EQ(posIoWrite(&port, text.data(), static_cast<uint32_t>(text.size()), &count), POS_OK);
  }
  EXPECT_EQ(receive_text(clients[0], 5), "first");
  EXPECT_EQ(receive_text(clients[1], 5), "other");
  // The listener given up and the last channel gone, the port's listener
  // goes: the waiting client is told in order, never reset, though nobody
  // read what it sent.
  EndOfConnection waiting(third);
  TCPCH_close_listeners();
  for (posIo& port : ports) posIoDestroyCommPort(&port);
  EXPECT_EQ(waiting.outcome(), "end");
  for (int c : clients) ::close(c);
}

// The program's listener: made once, the port kept while no channel exists,
// refusals with their reason, and the clients waiting in its backlog closed
// in order at the end.
TEST_F(TcpChannel, TheListenerIsKeptUntilItIsGivenUp) {
  const uint16_t p = listening_port();  // by TCPCH_listen
  ASSERT_NE(p, 0);
  std::string reason;
  const auto bind_other = [](uint16_t port_number) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_number);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    return bound ? fd : (::close(fd), -1);
  };
  EXPECT_EQ(bind_other(p), -1) << "the port is the meter's though no channel waits";

  // A client that comes before any channel opens is the first open's.
  const int early = connect_once(p);
  ASSERT_GE(early, 0) << std::strerror(errno);
  ASSERT_EQ(::send(early, "early", 5, 0), 5);
  posIo port;
  ASSERT_EQ(posIoCreateCommPort(&port, server_name(p).c_str()), POS_OK);
  EXPECT_EQ(read_text(&port), "early");
  posIoDestroyCommPort(&port);
  EXPECT_EQ(receive_text(early, 1), "");
  ::close(early);
  EXPECT_EQ(bind_other(p), -1) << "still the meter's with no channel left";

  const int late = connect_once(p);
  ASSERT_GE(late, 0) << std::strerror(errno);
  ASSERT_EQ(::send(late, "late", 4, 0), 4);
  EndOfConnection waiting(late);
  TCPCH_close_listeners();
  EXPECT_EQ(waiting.outcome(), "end");
  const int other = bind_other(p);
  EXPECT_GE(other, 0) << "given up";
  // A port in use and a service that does not exist are refused with why.
  EXPECT_EQ(TCPCH_listen(server_name(p).c_str(), &reason), 0);
  EXPECT_EQ(reason, "Address already in use");
  ::close(other);
  EXPECT_EQ(TCPCH_listen(":no-such-service", &reason), 0);
  EXPECT_EQ(reason, "no such TCP service");
}

// Each wait is shut down only once the thread is in it (the waiting probe),
// so what ends it is the wake-up; the open would wait for ever and the read
// 20 s without it, answering 4 "Timed out".
TEST_F(TcpChannel, ShutdownWakesABlockedOpenAndABlockedRead) {
  const uint16_t p = listening_port();
  posIo waiting;
  int result = -1;
  std::thread server([&] { result = posIoCreateCommPort(&waiting, server_name(p).c_str()); });
  EXPECT_TRUE(fixture::wait_until([] { return TCPCH_waiting() == 1; }));
  TCPCH_shutdown_all();
  server.join();
  EXPECT_EQ(result, POS_ERR_ABORTED);
  EXPECT_EQ(posIoOpen(&waiting), POS_ERR_ABORTED);  // at once from now on
  EXPECT_EQ(TCPCH_waiting(), 0);
  posIoDestroyCommPort(&waiting);

  TCPCH_restart();
  posIo port;
  const int client = open_with_client(&port, listening_port());
  ASSERT_GE(client, 0);
  ASSERT_EQ(posIoControl(&port, POS_CTL_SET_READ_TIMEOUT, 20000), POS_OK);
  std::thread reader([&] {
    char buffer[8];
    uint32_t count = 0;
    result = posIoRead(&port, buffer, sizeof buffer, &count);
  });
  EXPECT_TRUE(fixture::wait_until([] { return TCPCH_waiting() == 1; }));
  TCPCH_shutdown_all();
  reader.join();
  EXPECT_EQ(result, POS_ERR_ABORTED);
  uint32_t count = 0;
  EXPECT_EQ(posIoWrite(&port, "x", 1, &count), POS_ERR_ABORTED);
  posIoDestroyCommPort(&port);
  ::close(client);
}

TEST_F(TcpChannel, SendErrorClosesTheConnectionWithoutSigpipe) {
  const uint16_t p = listening_port();
  posIo port;
  const int first = open_with_client(&port, p);
  ASSERT_GE(first, 0);
  const uint32_t connection = posIoConnection(&port);
  // The client resets the connection.
  const linger reset{1, 0};
  ::setsockopt(first, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(first);

  // Written to until a write meets the reset.
  int result = POS_OK;
  std::thread writer([&] {
    uint32_t count = 0;
    const auto deadline = Clock::now() + 10s;
    while (result == POS_OK && Clock::now() < deadline) result = posIoWrite(&port, "data", 4, &count);
  });
  ASSERT_TRUE(wait_console(kSocketError));
  const int next = connect_once(p);  // the channel waits for its next client
  ASSERT_GE(next, 0);
  writer.join();
  EXPECT_EQ(result, POS_ERR_BROKEN);
  EXPECT_EQ(posIoConnection(&port), connection + 1);
  uint32_t count = 0;
  EXPECT_EQ(posIoWrite(&port, "ok", 2, &count), POS_OK);
  EXPECT_EQ(receive_text(next, 2), "ok");
  posIoDestroyCommPort(&port);
  ::close(next);
}

TEST_F(TcpChannel, ClientChannelConnectsToAHost) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const uint16_t p = ntohs(address.sin_port);

  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    posIo port;
    ASSERT_EQ(posIoCreateCommPort(&port, loopback_port_name(host, p).c_str()), POS_OK);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    uint32_t count = 0;
    EXPECT_EQ(posIoWrite(&port, "ping", 4, &count), POS_OK);
    EXPECT_EQ(receive_text(peer, 4), "ping");
    ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
    EXPECT_EQ(read_text(&port), "pong");
    posIoDestroyCommPort(&port);
    ::close(peer);
  }
  ::close(listener);
  EXPECT_EQ(console(), "");  // a client prints no connect message

  // Nothing listens: refused.
  const LoopbackRefusingPort nobody;
  posIo refused;
  EXPECT_EQ(posIoCreateCommPort(&refused, loopback_port_name("127.0.0.1", nobody.port()).c_str()), POS_ERR_ACCESS);
  posIoDestroyCommPort(&refused);
  // A service name that does not exist.
  posIo unknown;
  EXPECT_EQ(posIoCreateCommPort(&unknown, "127.0.0.1:no-such-service"), POS_ERR_IO);
  EXPECT_EQ(console(), "\nposIoSocketCreateClient() create error\n\n>");
}

TEST_F(TcpChannel, ServiceNamesAndTheListenAddress) {
  posIo port;
  ASSERT_EQ(posIoSocketCreateServer(&port, ":http"), POS_OK);
  const auto* channel = std::get_if<posIoSocketChannel>(&port.channel);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->port, htons(80));
  EXPECT_EQ(channel->address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(channel->server, 1);
  EXPECT_EQ(posIoSocketCreateServer(&port, ":no-such-service"), POS_ERR_IO);
  EXPECT_EQ(posIoSocketCreateServer(&port, ":502"), POS_OK);
  EXPECT_EQ(std::get<posIoSocketChannel>(port.channel).port, htons(502));

  EXPECT_EQ(TCPCH_set_listen_address("10.1.2"), 0);
  EXPECT_EQ(TCPCH_set_listen_address("any"), 0);
  EXPECT_EQ(TCPCH_set_listen_address("10.1.2.3"), 1);
  ASSERT_EQ(posIoSocketCreateServer(&port, ":502"), POS_OK);
  EXPECT_EQ(std::get<posIoSocketChannel>(port.channel).address, inet_addr("10.1.2.3"));
  TCPCH_restart();
  ASSERT_EQ(posIoSocketCreateServer(&port, ":502"), POS_OK);
  EXPECT_EQ(std::get<posIoSocketChannel>(port.channel).address, htonl(INADDR_LOOPBACK));
  posIoDestroyCommPort(&port);

  // The server port listens on 127.0.0.1 only.
  const uint16_t p = listening_port();
  char expected[32];
  std::snprintf(expected, sizeof expected, "0100007F:%04X", p);
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ":%04X", p);
  std::string listening;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.ends_with(suffix)) listening = local;
  }
  EXPECT_EQ(listening, expected);
}

}  // namespace
