// TCP socket channel (iosocket) over the host's IPv4 stream sockets.
//
// Every wait goes through poll on the socket and on the shut-down event, so
// TCPCH_shutdown_all wakes each blocked open, read and write; a wait's time
// limit is rebuilt from its deadline on every pass. Reads and writes never
// block in the socket call itself (MSG_DONTWAIT), and writes never raise
// SIGPIPE (MSG_NOSIGNAL). A write sends at once and waits only while the
// socket's send buffer is full.
#include "host/tcp_channel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/console_io.h"
#include "host/pos_io.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultTimeoutMicroseconds = 200000;
constexpr uint16_t kFamilyInet = 2;
// Clients that arrive while every connection serves one wait here until a
// connection frees.
constexpr int kListenBacklog = SOMAXCONN;
// At the end, how long the clients still waiting in the backlog are given
// to close their side after they were told the meter is going.
constexpr auto kFarewellTime = std::chrono::milliseconds(500);
constexpr std::size_t kPurgePiece = 256;

constexpr char kConnectedText[] = "\n**** Client connected **** \n\n>";
constexpr char kDisconnectedText[] = "\n**** Client disconnected **** \n\n>";
constexpr char kSocketErrorText[] = "\n**** Client disconnected due to socket_ERROR **** \n\n>";
constexpr char kClientCreateErrorText[] = "\nposIoSocketCreateClient() create error\n\n>";

// 127.0.0.1 in network byte order.
uint32_t loopback_address() { return htonl(INADDR_LOOPBACK); }

// The end-of-program switch and the event that wakes every wait once it is
// thrown. The event stays readable until TCPCH_restart drains it.
struct ShutdownState {
  std::atomic<bool> down{false};
  int wake_fd = -1;
  // The threads inside a wait now (TCPCH_waiting).
  std::atomic<int> waiting{0};
  std::atomic<uint32_t> listen_address{loopback_address()};
  ShutdownState() : wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  // The descriptor stays open to the end of the process: a thread that is
  // still polling it must never see it closed.
};

ShutdownState& shutdown_state() {
  static ShutdownState state;
  return state;
}

bool is_down() { return shutdown_state().down.load(std::memory_order_acquire); }

// Host socket error -> port result code (handle_error).
int map_error(int error) {
  switch (error) {
    case EFAULT:
    case ENOTSOCK:
    case EBADF: return POS_ERR_INVALID_ARG;
    case EINVAL:
    case ENOTCONN:
    case ESHUTDOWN: return POS_ERR_NOT_OPEN;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return POS_ERR_NO_MEMORY;
    case EADDRINUSE: return POS_ERR_BUSY;
    case EADDRNOTAVAIL:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return POS_ERR_NOT_FOUND;
    case ENETDOWN: return POS_ERR_NET_DOWN;
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE: return POS_ERR_BROKEN;
    case EISCONN: return POS_ERR_IS_OPEN;
    case ETIMEDOUT: return POS_ERR_TIMEOUT;
    case ECONNREFUSED: return POS_ERR_ACCESS;
    default: return POS_ERR_IO;
  }
}

int handle_error(posIoSocketChannel* channel, int error) {
  if (channel != nullptr) channel->last_error = error;
  return map_error(error);
}

enum class Wait { Ready, TimedOut, Aborted, Failed };

// Waits until `fd` shows `events`, until `deadline` (none: as long as it
// takes) or until the channels are shut down. Failed leaves errno set.
Wait wait_for(int fd, short events, std::optional<Clock::time_point> deadline) {
  ShutdownState& state = shutdown_state();
  for (;;) {
    if (is_down()) return Wait::Aborted;
    pollfd fds[2] = {{fd, events, 0}, {state.wake_fd, POLLIN, 0}};
    timespec limit{};
    const timespec* limit_ptr = nullptr;
    if (deadline) {
      const auto left = *deadline - Clock::now();
      const auto ns = left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() : 0;
      limit.tv_sec = static_cast<time_t>(ns / 1000000000);
      limit.tv_nsec = static_cast<long>(ns % 1000000000);
      limit_ptr = &limit;
    }
    // Counted from after the look at the switch: a thread counted here
    // leaves the wait only through the poll.
    state.waiting.fetch_add(1);
    const int n = ppoll(fds, 2, limit_ptr, nullptr);
    state.waiting.fetch_sub(1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::Failed;
    }
    if (fds[1].revents != 0 || is_down()) return Wait::Aborted;
    if (n == 0) return Wait::TimedOut;
    if (fds[0].revents & POLLNVAL) {
      errno = EBADF;
      return Wait::Failed;
    }
    // Readiness, an error or a hang-up: the next socket call reports which.
    if (fds[0].revents != 0) return Wait::Ready;
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads and drops what has arrived on a connected socket, without waiting;
// false once the peer has closed its side or the connection failed.
bool drain(int fd) {
  uint8_t scratch[kPurgePiece];
  for (;;) {
    const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Closes a connection in order: what the peer sent and nobody read is read
// first, since closing a socket with unread bytes resets the connection.
void close_connection(int& fd) {
  if (fd < 0) return;
  drain(fd);
  close_fd(fd);
}

posIoSocketChannel* channel_of(posIo* port) {
  return port == nullptr ? nullptr : std::get_if<posIoSocketChannel>(&port->channel);
}

Clock::time_point deadline_of(const posIoSocketChannel& channel) {
  return Clock::now() + std::chrono::seconds(channel.timeout_seconds) +
         std::chrono::microseconds(channel.timeout_microseconds);
}

// A port text: a decimal number 1-65535, or a TCP service name. The port in
// network byte order, or nullopt.
std::optional<uint16_t> resolve_port(const char* text) {
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  if (text[0] >= '0' && text[0] <= '9') {
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(*p - '0');
      if (value > 0xFFFF) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return htons(static_cast<uint16_t>(value));
  }
  servent entry{};
  servent* found = nullptr;
  char scratch[1024];
  if (getservbyname_r(text, "tcp", &entry, scratch, sizeof scratch, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(found->s_port);
}

}  // namespace

namespace tcpch {

// The acceptor of one listen address and port number. It owns the listening
// socket, made at the first use and kept as long as the acceptor lives, so
// the port stays ours: a client that connects while every channel of the
// port serves one waits in the backlog until a channel takes it.
class Acceptor {
 public:
  Acceptor(uint32_t address, uint16_t port) : address_(address), port_(port) {}
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;
  ~Acceptor() { close_in_order(); }

  // Makes the listening socket unless it exists: 0, or the host error.
  int listen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return make_listener();
  }

  // Waits for the next client: its connected socket, or -(port result code).
  int accept_client(posIoSocketChannel* channel) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (const int error = make_listener(); error != 0) return -handle_error(channel, error);
      fd = listen_fd_;
    }
    for (;;) {
      const Wait w = wait_for(fd, POLLIN, std::nullopt);
      if (w == Wait::Aborted) return -POS_ERR_ABORTED;
      if (w == Wait::Failed) return -handle_error(channel, errno);
      if (w != Wait::Ready) continue;
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) return client;
      // Another channel took the client, or the client went away before it
      // was taken: wait on.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED || errno == EPROTO) {
        continue;
      }
      return -handle_error(channel, errno);
    }
  }

 private:
  // The caller holds the mutex.
  int make_listener() {
    if (listen_fd_ >= 0) return 0;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = port_;
    address.sin_addr.s_addr = address_;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
      const int error = errno;
      close_fd(fd);
      return error;
    }
    listen_fd_ = fd;
    return 0;
  }

  // The end of the listening socket. No channel waits any more; the
  // clients still in the backlog are taken and told in order that nothing
  // will serve them (shut down for writing, what they sent read and
  // dropped until they close their side or the farewell time is up), so
  // none of them sees its connection reset.
  void close_in_order() {
    if (listen_fd_ < 0) return;
    std::vector<int> waiting;
    for (;;) {
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        ::shutdown(client, SHUT_WR);
        waiting.push_back(client);
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      break;
    }
    close_fd(listen_fd_);
    const auto deadline = Clock::now() + kFarewellTime;
    while (!waiting.empty()) {
      for (std::size_t i = 0; i < waiting.size();) {
        if (drain(waiting[i])) {
          ++i;
          continue;
        }
        close_fd(waiting[i]);
        waiting[i] = waiting.back();
        waiting.pop_back();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (waiting.empty() || left.count() <= 0) break;
      std::vector<pollfd> fds;
      for (const int fd : waiting) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) == 0) break;
    }
    for (int& fd : waiting) close_connection(fd);
  }

  const uint32_t address_;  // network byte order
  const uint16_t port_;     // network byte order
  std::mutex mutex_;
  int listen_fd_ = -1;
};

}  // namespace tcpch

namespace {

// The acceptors by listen address and port; an acceptor lives while a
// server channel of its port exists or while it is held (TCPCH_listen).
std::mutex acceptors_mutex;
std::map<std::pair<uint32_t, uint16_t>, std::weak_ptr<tcpch::Acceptor>> acceptors;
std::vector<std::shared_ptr<tcpch::Acceptor>> held_acceptors;

std::shared_ptr<tcpch::Acceptor> acceptor_for(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> lock(acceptors_mutex);
  for (auto it = acceptors.begin(); it != acceptors.end();) {
    it = it->second.expired() ? acceptors.erase(it) : std::next(it);
  }
  std::weak_ptr<tcpch::Acceptor>& slot = acceptors[{address, port}];
  std::shared_ptr<tcpch::Acceptor> acceptor = slot.lock();
  if (!acceptor) {
    acceptor = std::make_shared<tcpch::Acceptor>(address, port);
    slot = acceptor;
  }
  return acceptor;
}

// After connecting: no delay at the TCP level (the result is not checked).
void set_no_delay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int open_server(posIoSocketChannel* channel) {
  if (!channel->acceptor) channel->acceptor = acceptor_for(channel->address, channel->port);
  const int fd = channel->acceptor->accept_client(channel);
  if (fd < 0) return -fd;
  CON_write(kConnectedText);
  set_no_delay(fd);
  channel->connected_socket = fd;
  channel->open = 1;
  return POS_OK;
}

int open_client(posIoSocketChannel* channel) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return handle_error(channel, errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = channel->port;
  address.sin_addr.s_addr = channel->address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      const int result = handle_error(channel, errno);
      close_fd(fd);
      return result;
    }
    const Wait w = wait_for(fd, POLLOUT, std::nullopt);
    int error = 0;
    socklen_t size = sizeof error;
    if (w == Wait::Ready && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (w == Wait::Failed) error = errno;
    if (w == Wait::Aborted || error != 0) {
      const int result = w == Wait::Aborted ? POS_ERR_ABORTED : handle_error(channel, error);
      close_fd(fd);
      return result;
    }
  }
  set_no_delay(fd);
  channel->connected_socket = fd;
  channel->open = 1;
  return POS_OK;
}

int socket_open(posIo* port) {
  posIoSocketChannel* channel = channel_of(port);
  if (channel == nullptr) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (channel->open) return POS_ERR_IS_OPEN;
  const int result = channel->server ? open_server(channel) : open_client(channel);
  if (result != POS_OK) {
    close_connection(channel->connected_socket);
    channel->open = 0;
  } else {
    ++port->connection;  // a new peer from here on
  }
  return result;
}

int socket_close(posIo* port) {
  posIoSocketChannel* channel = channel_of(port);
  if (channel == nullptr) return POS_ERR_INVALID_ARG;
  if (!channel->open) return POS_ERR_NOT_OPEN;
  close_connection(channel->connected_socket);
  channel->open = 0;
  return POS_OK;
}

// The connection is gone or unusable: close it and open the channel again (a
// server waits there for its next client, a client connects again).
void reconnect(posIo* port, posIoSocketChannel* channel) {
  close_connection(channel->connected_socket);
  channel->open = 0;
  socket_open(port);
}

int socket_read(posIo* port, void* buffer, uint32_t length, uint32_t* count) {
  if (count == nullptr) return POS_ERR_INVALID_ARG;
  *count = 0;
  posIoSocketChannel* channel = channel_of(port);
  if (channel == nullptr || (buffer == nullptr && length > 0)) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (!channel->open) return POS_ERR_NOT_OPEN;
  if (length == 0) return POS_OK;

  const Wait w = wait_for(channel->connected_socket, POLLIN, deadline_of(*channel));
  if (w == Wait::TimedOut) return POS_ERR_TIMEOUT;
  if (w == Wait::Aborted) return POS_ERR_ABORTED;
  if (w == Wait::Ready) {
    const ssize_t n = ::recv(channel->connected_socket, buffer, length, MSG_DONTWAIT);
    if (n > 0) {
      *count = static_cast<uint32_t>(n);
      return POS_OK;
    }
    if (n == 0) {
      CON_write(kDisconnectedText);
      reconnect(port, channel);
      return POS_ERR_BROKEN;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return POS_ERR_TIMEOUT;
  }
  const int result = handle_error(channel, errno);
  CON_write(kSocketErrorText);
  reconnect(port, channel);
  return result;
}

int socket_write(posIo* port, const void* data, uint32_t length, uint32_t* count) {
  if (count == nullptr) return POS_ERR_INVALID_ARG;
  *count = 0;
  posIoSocketChannel* channel = channel_of(port);
  if (channel == nullptr || (data == nullptr && length > 0)) return POS_ERR_INVALID_ARG;
  if (is_down()) return POS_ERR_ABORTED;
  if (!channel->open) return POS_ERR_NOT_OPEN;

  const auto deadline = deadline_of(*channel);
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sent = 0;
  while (sent < length) {
    // The socket takes the bytes at once unless its send buffer is full;
    // only then is there anything to wait for.
    const ssize_t n = ::send(channel->connected_socket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<uint32_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const Wait w = wait_for(channel->connected_socket, POLLOUT, deadline);
      if (w == Wait::TimedOut) {
        *count = sent;
        return POS_ERR_TIMEOUT;
      }
      if (w == Wait::Aborted) {
        *count = sent;
        return POS_ERR_ABORTED;
      }
      if (w == Wait::Ready) continue;
    }
    *count = sent;
    const int result = handle_error(channel, errno);
    CON_write(kSocketErrorText);
    reconnect(port, channel);
    return result;
  }
  *count = sent;
  return POS_OK;
}

uint32_t* out_word(posIoArg argument) { return reinterpret_cast<uint32_t*>(argument); }

int socket_control(posIo* port, int code, posIoArg argument) {
  posIoSocketChannel* channel = channel_of(port);
  if (channel == nullptr) return POS_ERR_INVALID_ARG;
  switch (code) {
    case POS_CTL_PURGE_INPUT: {
      uint8_t scratch[kPurgePiece];
      while (channel->open && !is_down()) {
        pollfd fd{channel->connected_socket, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
        // A closed connection (0) or an error is left for the next read.
        if (::recv(channel->connected_socket, scratch, sizeof scratch, MSG_DONTWAIT) <= 0) break;
      }
      return POS_OK;
    }
    case POS_CTL_GET_READ_TIMEOUT:
    case POS_CTL_GET_WRITE_TIMEOUT:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) =
          static_cast<uint32_t>(channel->timeout_seconds * 1000u + channel->timeout_microseconds / 1000u);
      return POS_OK;
    case POS_CTL_SET_READ_TIMEOUT:
    case POS_CTL_SET_WRITE_TIMEOUT:
      channel->timeout_seconds = 0;
      channel->timeout_microseconds = static_cast<uint64_t>(static_cast<uint32_t>(argument)) * 1000u;
      return POS_OK;
    case 512:
    case 514:
      if (out_word(argument) == nullptr) return POS_ERR_INVALID_ARG;
      *out_word(argument) = code == 512 ? channel->further_1 : channel->further_2;
      return POS_OK;
    case 513:
    case 515: return POS_ERR_GENERAL;
    default: return POS_ERR_NOT_SUPPORTED;
  }
}

// Makes the channel part and fills the operation slots.
posIoSocketChannel& fill_port(posIo* port, int server, uint16_t port_number, uint32_t address) {
  posIoSocketChannel& channel = port->channel.emplace<posIoSocketChannel>();
  channel.server = server;
  channel.timeout_seconds = 0;
  channel.timeout_microseconds = kDefaultTimeoutMicroseconds;
  channel.family = kFamilyInet;
  channel.port = port_number;
  channel.address = address;
  port->open = socket_open;
  port->close = socket_close;
  port->control = socket_control;
  port->read = socket_read;
  port->write = socket_write;
  port->type = POS_IO_TYPE_SOCKET;
  return channel;
}

}  // namespace

posIoSocketChannel::posIoSocketChannel(posIoSocketChannel&& other) noexcept
    : last_error(other.last_error),
      further_1(other.further_1),
      further_2(other.further_2),
      timeout_seconds(other.timeout_seconds),
      timeout_microseconds(other.timeout_microseconds),
      server(other.server),
      family(other.family),
      port(other.port),
      address(other.address),
      connected_socket(std::exchange(other.connected_socket, -1)),
      open(std::exchange(other.open, 0)),
      acceptor(std::move(other.acceptor)) {}

posIoSocketChannel& posIoSocketChannel::operator=(posIoSocketChannel&& other) noexcept {
  if (this != &other) {
    close_connection(connected_socket);
    last_error = other.last_error;
    further_1 = other.further_1;
    further_2 = other.further_2;
    timeout_seconds = other.timeout_seconds;
    timeout_microseconds = other.timeout_microseconds;
    server = other.server;
    family = other.family;
    port = other.port;
    address = other.address;
    connected_socket = std::exchange(other.connected_socket, -1);
    open = std::exchange(other.open, 0);
    acceptor = std::move(other.acceptor);
  }
  return *this;
}

posIoSocketChannel::~posIoSocketChannel() { close_connection(connected_socket); }

int posIoSocketCreateServer(posIo* port, const char* name) {
  if (port == nullptr || name == nullptr || name[0] != ':') return POS_ERR_INVALID_ARG;
  const std::optional<uint16_t> number = resolve_port(name + 1);
  if (!number) return name[1] >= '0' && name[1] <= '9' ? POS_ERR_INVALID_ARG : POS_ERR_IO;
  const uint32_t address = shutdown_state().listen_address.load();
  posIoSocketChannel& channel = fill_port(port, 1, *number, address);
  channel.acceptor = acceptor_for(address, *number);
  return POS_OK;
}

int posIoSocketCreateClient(posIo* port, const char* port_text, const char* host) {
  if (port == nullptr || port_text == nullptr || host == nullptr) return POS_ERR_INVALID_ARG;
  const std::optional<uint16_t> number = resolve_port(port_text);
  std::optional<uint32_t> address;
  if (number) {
    in_addr quad{};
    if (host[0] == '\0') {
      address = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, host, &quad) == 1) {
      address = quad.s_addr;
    } else {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
      }
      if (found != nullptr) freeaddrinfo(found);
    }
  }
  if (!number || !address) {
    CON_write(kClientCreateErrorText);
    return POS_ERR_IO;
  }
  fill_port(port, 0, *number, *address);
  return POS_OK;
}

int posIoSocketDestroy(posIo* port) {
  posIoSocketChannel* channel = channel_of(port);
  if (channel != nullptr) {
    if (channel->open) socket_close(port);
    channel->acceptor.reset();
  }
  return POS_OK;
}

int TCPCH_listen(const char* name, std::string* reason) {
  const auto refuse = [reason](std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return 0;
  };
  if (name == nullptr || name[0] != ':') return refuse("not a server port name");
  const std::optional<uint16_t> number = resolve_port(name + 1);
  if (!number) return refuse(name[1] >= '0' && name[1] <= '9' ? "no such port" : "no such TCP service");
  std::shared_ptr<tcpch::Acceptor> acceptor = acceptor_for(shutdown_state().listen_address.load(), *number);
  if (const int error = acceptor->listen(); error != 0) return refuse(std::strerror(error));
  std::lock_guard<std::mutex> lock(acceptors_mutex);
  held_acceptors.push_back(std::move(acceptor));
  return 1;
}

void TCPCH_close_listeners() {
  std::vector<std::shared_ptr<tcpch::Acceptor>> released;
  {
    std::lock_guard<std::mutex> lock(acceptors_mutex);
    released.swap(held_acceptors);
  }
  // Each one that no channel uses any more closes as it goes, outside the
  // registry's lock.
}

int TCPCH_set_listen_address(const char* dotted_quad) {
  if (dotted_quad == nullptr) return 0;
  in_addr quad{};
  if (inet_pton(AF_INET, dotted_quad, &quad) != 1) return 0;
  shutdown_state().listen_address.store(quad.s_addr);
  return 1;
}

uint32_t TCPCH_listen_address() { return shutdown_state().listen_address.load(); }

void TCPCH_shutdown_all() {
  ShutdownState& state = shutdown_state();
  state.down.store(true, std::memory_order_release);
  const uint64_t one = 1;
  if (state.wake_fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(state.wake_fd, &one, sizeof one);
  }
}

int TCPCH_waiting() { return shutdown_state().waiting.load(); }

void TCPCH_restart() {
  TCPCH_close_listeners();
  ShutdownState& state = shutdown_state();
  uint64_t value = 0;
  if (state.wake_fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::read(state.wake_fd, &value, sizeof value);
  }
  state.listen_address.store(loopback_address());
  state.down.store(false, std::memory_order_release);
}
