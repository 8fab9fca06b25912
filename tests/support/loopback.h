// Loopback sockets of the tests and benchmarks: TCP ports taken without a
// race, a port that refuses connections, and a client connection that
// retries while the server is not listening yet.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A TCP port on the loopback interface that nothing uses now. Another
// process can take it before it is bound again: hand it to
// loopback_take_port rather than use it as it is.
inline int loopback_free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Hands ports that are free now to `take`, which binds one for good and
// answers true, or answers false when another process took it in between;
// then the next port is tried. The port taken, or 0 after 20 refusals.
template <typename Take>
int loopback_take_port(Take take) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int port = loopback_free_port();
    if (take(port)) return port;
  }
  return 0;
}

// A loopback port that refuses every connection while this lives: bound,
// never listening, and without SO_REUSEADDR, so no other program can
// listen there meanwhile.
class LoopbackRefusingPort {
 public:
  LoopbackRefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~LoopbackRefusingPort() { ::close(fd_); }
  LoopbackRefusingPort(const LoopbackRefusingPort&) = delete;
  LoopbackRefusingPort& operator=(const LoopbackRefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A port name: `host` (empty for a server), a colon, the port and
// `suffix` ("/TCP" for Modbus TCP framing). Built by appending, which
// GCC 12 does not mistake for an overlapping copy as it does "x" + string.
inline std::string loopback_port_name(std::string_view host, int port, std::string_view suffix = {}) {
  std::string name(host);
  name += ':';
  name += std::to_string(port);
  name += suffix;
  return name;
}

// Sends all n bytes; false when the connection fails first.
inline bool loopback_send_all(int fd, const uint8_t* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t sent = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

// Connects to host:port (TCP_NODELAY), retrying for up to `wait`; the
// socket, or -1.
inline int loopback_connect(int port, const char* host = "127.0.0.1",
                            std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= until) return -1;
    ::usleep(20000);
  }
}
