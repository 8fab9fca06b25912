// A raw Modbus client over TCP for the tests: sends bytes as they are and
// reads back exactly what the meter sends, MBAP framing or RTU framing over
// TCP. Header-only, for the unit and the end-to-end tests.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/loopback.h"

namespace mbclient {

using Bytes = std::vector<uint8_t>;

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  bool connect(int port, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    close();
    fd_ = loopback_connect(port, "127.0.0.1", patience);
    return fd_ >= 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(const Bytes& b) { return loopback_send_all(fd_, b.data(), b.size()); }
  // Exactly n bytes, or what came before the time-out.
  Bytes read(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Bytes out;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buf[512];
      const ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
  // One MBAP frame (header and body).
  Bytes read_mbap(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Bytes header = read(6, timeout);
    if (header.size() < 6) return header;
    const std::size_t length = static_cast<std::size_t>((header[4] << 8) | header[5]);
    Bytes body = read(length, timeout);
    header.insert(header.end(), body.begin(), body.end());
    return header;
  }
  // True when the meter closed the connection (a read finds its end, or
  // the reset of a close with bytes left unread).
  bool closed_by_peer(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    uint8_t b;
    return ::recv(fd_, &b, 1, MSG_PEEK) <= 0;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

inline uint16_t crc16(const Bytes& b) {
  uint16_t crc = 0xFFFF;
  for (uint8_t x : b) {
    crc ^= x;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

inline Bytes rtu(Bytes b) {
  const uint16_t crc = crc16(b);
  b.push_back(static_cast<uint8_t>(crc));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

inline Bytes mbap(uint16_t transaction, uint8_t unit, const Bytes& pdu) {
  Bytes out(7 + pdu.size());
  out[0] = static_cast<uint8_t>(transaction >> 8);
  out[1] = static_cast<uint8_t>(transaction);
  out[4] = static_cast<uint8_t>((pdu.size() + 1) >> 8);
  out[5] = static_cast<uint8_t>(pdu.size() + 1);
  out[6] = unit;
  std::copy(pdu.begin(), pdu.end(), out.begin() + 7);
  return out;
}

// PDU of a read of holding registers (zero-based start).
inline Bytes read_holding(uint16_t start, uint16_t count) {
  return {3, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), static_cast<uint8_t>(count >> 8),
          static_cast<uint8_t>(count)};
}
// PDU of a write of one holding register (function 6) or coil (5).
inline Bytes write_one(uint16_t start, uint16_t word, uint8_t function = 6) {
  return {function, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word)};
}
// PDU of a write of several holding registers.
inline Bytes write_holding(uint16_t start, const std::vector<uint16_t>& words) {
  Bytes out = {16, static_cast<uint8_t>(start >> 8),   static_cast<uint8_t>(start),
               0,  static_cast<uint8_t>(words.size()), static_cast<uint8_t>(2 * words.size())};
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
  }
  return out;
}

}  // namespace mbclient
