// A small VYN client of our own for the end-to-end tests and the benchmark:
// frames of device type 0x100AC with their CRC-16 and ACK/NAK frames, the
// network header, program messages of method calls in the value encoding,
// and a reader for the values a reply carries. Header-only, so that the
// benchmark can use it as well.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace vyn {

using Bytes = std::vector<uint8_t>;

// Appends element by element (vector::insert from a short vector trips a
// false -Warray-bounds of g++ 12).
template <typename Range>
inline void append(Bytes& out, const Range& range) {
  for (auto b : range) out.push_back(static_cast<uint8_t>(b));
}

inline constexpr uint16_t kMeterAddress = 100;  // unit id of every connection
inline constexpr uint16_t kClientAddress = 1;
inline constexpr std::size_t kFrameData = 240;

// CRC-16: reflected polynomial 0xA001, initial value 0xFFFF.
struct Crc16Table {
  uint16_t entry[256];
  constexpr Crc16Table() : entry() {
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i);
      for (int b = 0; b < 8; ++b)
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
      entry[i] = crc;
    }
  }
};
inline constexpr Crc16Table kCrc16{};

inline uint16_t crc16(const uint8_t* data, std::size_t n) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16.entry[(crc ^ data[i]) & 0xFF]);
  return crc;
}

// ---- frames ----------------------------------------------------------------

inline constexpr uint8_t kAckMe = 0x20;
inline constexpr uint8_t kAckNak = 0x40;
inline constexpr uint8_t kRequestDirection = 0x80;

// One frame: sync, type, control, L, source, destination, sequence, 0, data,
// CRC over the L + 1 bytes from the control byte.
inline Bytes make_frame(uint8_t control, uint16_t source, uint16_t destination, uint8_t sequence, const uint8_t* data,
                        std::size_t n) {
  Bytes f;
  f.reserve(n + 12);
  for (uint8_t b : {uint8_t{0x14}, uint8_t{0xAC}, control, static_cast<uint8_t>(n + 7), static_cast<uint8_t>(source),
                    static_cast<uint8_t>(source >> 8), static_cast<uint8_t>(destination),
                    static_cast<uint8_t>(destination >> 8), sequence, uint8_t{0}})
    f.push_back(b);
  for (std::size_t i = 0; i < n; ++i) f.push_back(data[i]);
  const uint16_t crc = crc16(f.data() + 2, n + 8);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

inline Bytes make_acknak(bool ack, uint16_t source, uint16_t destination, uint8_t sequence) {
  return make_frame(static_cast<uint8_t>(kAckNak | (ack ? kAckMe : 0)), source, destination, sequence, nullptr, 0);
}

// The frames of one message from the client to the meter.
inline std::vector<Bytes> message_frames(const Bytes& message, uint16_t source = kClientAddress,
                                         uint16_t destination = kMeterAddress) {
  std::vector<Bytes> frames;
  const std::size_t count = message.empty() ? 1 : (message.size() + kFrameData - 1) / kFrameData;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * kFrameData;
    const std::size_t n = std::min(kFrameData, message.size() - at);
    const uint8_t sequence = static_cast<uint8_t>((i == 0 ? 0x40 : 0) | ((count - 1 - i) & 0x3F));
    const uint8_t control = static_cast<uint8_t>(kRequestDirection | (count > 1 ? kAckMe : 0));
    frames.push_back(make_frame(control, source, destination, sequence, message.data() + at, n));
  }
  return frames;
}

struct Frame {
  uint8_t control = 0;
  uint16_t source = 0;
  uint16_t destination = 0;
  uint8_t sequence = 0;
  Bytes data;
  bool ack_wanted() const { return (control & kAckMe) != 0 && (control & kAckNak) == 0; }
  bool is_acknak() const { return (control & kAckNak) != 0; }
  bool is_ack() const { return is_acknak() && (control & kAckMe) != 0; }
  int remaining() const { return sequence & 0x3F; }
};

// ---- network header ----------------------------------------------------------

struct NetMessage {
  uint16_t id = 0;
  uint16_t flags = 0;
  uint32_t address_1 = 0;
  uint32_t address_2 = 0;
  Bytes password;  // 0, 2 or 8 bytes as the flags say
  uint8_t service_type = 1;
  Bytes data;  // the application data
};

inline void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put32(Bytes& b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v);
}

inline Bytes encode_net(const NetMessage& m) {
  Bytes h;
  put16(h, m.id);
  if (m.flags > 0x7F) {
    h.push_back(static_cast<uint8_t>(0x80 | (m.flags >> 8)));
    h.push_back(static_cast<uint8_t>(m.flags));
  } else {
    h.push_back(static_cast<uint8_t>(m.flags));
  }
  put32(h, m.address_1);
  put32(h, m.address_2);
  append(h, m.password);
  h.push_back(m.service_type);
  const std::size_t total = 2 + h.size() + m.data.size();
  Bytes out;
  put16(out, static_cast<uint32_t>(total));  // below 0x8000: the two-byte form
  append(out, h);
  append(out, m.data);
  return out;
}

inline std::optional<NetMessage> decode_net(const Bytes& b) {
  std::size_t p = 0;
  auto need = [&](std::size_t n) { return p + n <= b.size(); };
  if (!need(2)) return std::nullopt;
  uint32_t total = (b[0] << 8) | b[1];
  p = 2;
  if (total & 0x8000) {
    if (!need(2)) return std::nullopt;
    total = ((total & 0x7FFF) << 16) | (b[2] << 8) | b[3];
    p = 4;
  }
  NetMessage m;
  if (!need(3)) return std::nullopt;
  m.id = static_cast<uint16_t>((b[p] << 8) | b[p + 1]);
  p += 2;
  if (b[p] & 0x80) {
    if (!need(2)) return std::nullopt;
    m.flags = static_cast<uint16_t>(((b[p] & 0x7F) << 8) | b[p + 1]);
    p += 2;
  } else {
    m.flags = b[p++];
  }
  if (!need(8)) return std::nullopt;
  m.address_1 = (uint32_t{b[p]} << 24) | (b[p + 1] << 16) | (b[p + 2] << 8) | b[p + 3];
  m.address_2 = (uint32_t{b[p + 4]} << 24) | (b[p + 5] << 16) | (b[p + 6] << 8) | b[p + 7];
  p += 8;
  const std::size_t pw = (m.flags & 6) == 2 ? 2 : (m.flags & 6) == 4 ? 8 : 0;
  if (!need(pw + 1)) return std::nullopt;
  m.password.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + pw));
  p += pw;
  m.service_type = b[p++];
  if (total != b.size()) return std::nullopt;
  m.data.assign(b.begin() + static_cast<long>(p), b.end());
  return m;
}

// ---- program messages and the value encoding --------------------------------

// One method call: handle, method, and the encoded argument (empty: none).
struct Call {
  uint16_t handle;
  uint16_t method;
  Bytes argument;
};

inline Bytes enc_unsigned(uint32_t v) {
  Bytes raw;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!raw.empty() || (v >> shift) != 0) raw.push_back(static_cast<uint8_t>(v >> shift));
  Bytes out;
  out.push_back(static_cast<uint8_t>(0x60 | raw.size()));
  append(out, raw);
  return out;
}
inline Bytes enc_boolean(bool b) { return {static_cast<uint8_t>(b ? 0xF2 : 0xF1)}; }
inline Bytes enc_void() { return {0xF8}; }
// An array value: F and its type nibble, the element count (one nibble
// below 14, else E and a byte), the byte length (one nibble below 13, else
// D and a byte) and the bytes.
inline Bytes enc_array(uint8_t type_nibble, uint32_t count, const Bytes& bytes) {
  std::vector<uint8_t> nibbles = {0xF, type_nibble};
  auto byte = [&](uint32_t b) {
    nibbles.push_back(static_cast<uint8_t>((b >> 4) & 0xF));
    nibbles.push_back(static_cast<uint8_t>(b & 0xF));
  };
  if (count < 14) {
    nibbles.push_back(static_cast<uint8_t>(count));
  } else {
    nibbles.push_back(0xE);
    byte(count);
  }
  if (bytes.size() < 13) {
    nibbles.push_back(static_cast<uint8_t>(bytes.size()));
  } else {
    nibbles.push_back(0xD);
    byte(static_cast<uint32_t>(bytes.size()));
  }
  for (uint8_t b : bytes) byte(b);
  Bytes out;
  for (std::size_t i = 0; i + 1 < nibbles.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  return out;
}
// A text (a char array with its NUL) of at most 254 characters.
inline Bytes enc_text(const std::string& s) {
  Bytes bytes(s.begin(), s.end());
  bytes.push_back(0);
  return enc_array(0xA, static_cast<uint32_t>(bytes.size()), bytes);
}
// A 16-bit unsigned array of at most 127 elements, big-endian elements.
inline Bytes enc_u16_array(const std::vector<uint16_t>& v) {
  Bytes bytes;
  for (uint16_t e : v) {
    bytes.push_back(static_cast<uint8_t>(e >> 8));
    bytes.push_back(static_cast<uint8_t>(e));
  }
  return enc_array(0xE, static_cast<uint32_t>(v.size()), bytes);
}
// A record range {first, last} (structure key 4) for a log read.
inline Bytes enc_range(uint32_t first, uint32_t last) {
  Bytes out = {0x74};
  append(out, enc_unsigned(first));
  append(out, enc_unsigned(last));
  out.push_back(0xF3);
  return out;
}

// A handle list: an array of unsigned 16-bit values.
inline Bytes enc_handles(const std::vector<uint16_t>& handles) { return enc_u16_array(handles); }

// A program: the method-call key, then the calls one after another.
inline Bytes encode_program(const std::vector<Call>& calls) {
  Bytes p = {0xF6};
  for (const Call& c : calls) {
    put16(p, c.handle);
    const bool arg = !c.argument.empty();
    if (c.method <= 126) {
      p.push_back(static_cast<uint8_t>(arg ? c.method + 128 : c.method));
    } else {
      p.push_back(0xFF);
      put16(p, arg ? c.method + 0x8000u : c.method);
    }
    append(p, c.argument);
  }
  return p;
}

inline constexpr uint16_t kProgramFlags = 0x0007;  // request, program, results

// The application data of a program message (service 0).
inline Bytes program_message(const std::vector<Call>& calls, uint16_t tag = 1) {
  const Bytes program = encode_program(calls);
  Bytes d = {0x00};
  put16(d, kProgramFlags);
  put16(d, tag);
  d.push_back(0);                                   // frequency
  d.push_back(0);                                   // priority
  put16(d, static_cast<uint32_t>(program.size()));  // program length (XLong, two-byte form)
  append(d, program);
  return d;
}

struct ProgramReply {
  uint16_t flags = 0;
  uint8_t status = 0;
  uint16_t tag = 0;
  Bytes results;
};

// The program-message reply in the application data of a reply (after the
// service byte).
inline std::optional<ProgramReply> decode_program_reply(const Bytes& d) {
  if (d.size() < 6 || d[0] != 0) return std::nullopt;
  ProgramReply r;
  std::size_t p = 1;
  r.flags = static_cast<uint16_t>((d[p] << 8) | d[p + 1]);
  p += 2;
  r.status = d[p++];
  r.tag = static_cast<uint16_t>((d[p] << 8) | d[p + 1]);
  p += 2;
  if (r.flags & 0x122) p += 2;
  if (r.flags & 0x10) {  // a program length (unused in replies)
    if (p + 2 > d.size()) return std::nullopt;
    p += (d[p] & 0x80) ? 4 : 2;
  }
  uint32_t results = 0;
  if (r.flags & 0x04) {
    if (p + 2 > d.size()) return std::nullopt;
    results = (d[p] << 8) | d[p + 1];
    if (results & 0x8000) {
      results = ((results & 0x7FFF) << 16) | (d[p + 2] << 8) | d[p + 3];
      p += 4;
    } else {
      p += 2;
    }
  }
  if (p + results > d.size()) return std::nullopt;
  r.results.assign(d.begin() + static_cast<long>(p), d.begin() + static_cast<long>(p + results));
  return r;
}

// A value read back from the results.
struct Value {
  enum Kind { Unsigned, Signed, Boolean, Void, Delta, Text, Array, Float, Structure, List, End, Bad } kind = Bad;
  uint64_t u = 0;
  int64_t s = 0;
  std::string text;
  Bytes raw;
  int key = 0;                // structure or list key
  std::vector<Value> fields;  // structure fields, list elements
  bool is_exception() const { return kind == Structure && key == 7; }
  uint32_t exception_code() const { return fields.empty() ? 0 : static_cast<uint32_t>(fields[0].u); }
  std::string exception_text() const { return fields.size() > 2 ? fields[2].text : ""; }
};

// Reads values nibble by nibble.
class ValueReader {
 public:
  explicit ValueReader(const Bytes& b) : b_(b) {}
  bool at_end() const { return nib_ >= b_.size() * 2; }
  std::vector<Value> all() {
    std::vector<Value> out;
    while (!at_end()) {
      Value v = value();
      if (v.kind == Value::Bad) break;
      out.push_back(v);
    }
    return out;
  }
  Value value() {
    Value v;
    if (at_end()) return v;
    const int k = nibble();
    if (k < 0) return v;
    switch (k) {
      case 1:
      case 6:
        v.kind = Value::Unsigned;
        v.raw = raw_value();
        for (uint8_t x : v.raw) v.u = (v.u << 8) | x;
        return v;
      case 4:
        v.kind = Value::Signed;
        v.raw = raw_value();
        if (!v.raw.empty()) {
          v.s = static_cast<int8_t>(v.raw[0]);
          for (std::size_t i = 1; i < v.raw.size(); ++i) v.s = v.s * 256 + v.raw[i];
        }
        return v;
      case 3:
      case 5:
        v.kind = Value::Float;
        v.raw = raw_value();
        return v;
      case 7:
      case 8: {
        v.kind = k == 7 ? Value::Structure : Value::List;
        v.key = nibble();
        if (v.key == 0xF) v.key = 0xF00 | (nibble() << 4) | nibble();
        if (v.kind == Value::List && v.key == kLogRecordList) return log_records(v);
        for (int guard = 0; guard < 10000; ++guard) {
          Value f = value();
          if (f.kind == Value::End || f.kind == Value::Bad) break;
          v.fields.push_back(f);
        }
        return v;
      }
      case 0xF: {
        const int m = nibble();
        switch (m) {
          case 1:
          case 2:
            v.kind = Value::Boolean;
            v.u = m == 2;
            return v;
          case 3:
          case 9:
            v.kind = Value::End;
            v.u = static_cast<uint64_t>(m);
            return v;
          case 8: v.kind = Value::Void; return v;
          case 0xA:
          case 0xB:
          case 0xC:
          case 0xD:
          case 0xE: {
            const uint32_t count = count_value();
            v.raw = raw_value();
            v.u = count;
            if (m == 0xA) {
              v.kind = Value::Text;
              const std::size_t size = count == 0 ? 0 : v.raw.size() / count;
              for (std::size_t i = 0; size > 0 && i + size <= v.raw.size(); i += size) {
                const char c = static_cast<char>(v.raw[i + size - 1]);
                if (c == 0) break;
                v.text.push_back(c);
              }
            } else {
              v.kind = Value::Array;
            }
            return v;
          }
          case 0xF: {
            const int a = nibble();
            const int b = nibble();
            if (a == 0 && b == 2) v.kind = Value::Delta;
            return v;
          }
          default: return v;
        }
      }
      default: return v;
    }
  }

 private:
  // A list of log records (key 8, structure key 0): each record is its
  // values up to an F3 (record number, time, then the record's values); F9
  // ends the list.
  static constexpr int kLogRecordList = 0;
  Value log_records(Value list) {
    for (int guard = 0; guard < 10000; ++guard) {
      Value record;
      record.kind = Value::Structure;
      record.key = -1;
      for (;;) {
        Value f = value();
        if (f.kind == Value::Bad) return list;
        if (f.kind == Value::End && f.u == 9) return list;
        if (f.kind == Value::End) break;
        record.fields.push_back(f);
      }
      list.fields.push_back(record);
    }
    return list;
  }

  int nibble() {
    if (at_end()) return -1;
    const uint8_t byte = b_[nib_ / 2];
    const int n = (nib_ % 2 == 0) ? (byte >> 4) : (byte & 0xF);
    ++nib_;
    return n;
  }
  uint32_t byte() { return static_cast<uint32_t>((nibble() << 4) | nibble()); }
  uint32_t count_value() {
    const int n = nibble();
    if (n == 0xE) return byte();
    if (n == 0xF) return (byte() << 24) | (byte() << 16) | (byte() << 8) | byte();
    return static_cast<uint32_t>(n);
  }
  Bytes raw_value() {
    const int n = nibble();
    uint32_t len = static_cast<uint32_t>(n);
    if (n == 0xD) len = byte();
    if (n == 0xE) len = (byte() << 24) | (byte() << 16) | (byte() << 8) | byte();
    Bytes out;
    for (uint32_t i = 0; i < len && !at_end(); ++i) out.push_back(static_cast<uint8_t>(byte()));
    return out;
  }
  const Bytes& b_;
  std::size_t nib_ = 0;
};

// ---- the connection ---------------------------------------------------------

class Client {
 public:
  Client() = default;
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects to host:port, retrying for up to `wait` while the meter
  // is not listening yet.
  bool connect(int port, const std::string& host = "127.0.0.1",
               std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    close();
    fd_ = loopback_connect(port, host.c_str(), wait);
    return fd_ >= 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_.clear();
  }
  int fd() const { return fd_; }

  bool send_raw(const Bytes& b) { return loopback_send_all(fd_, b.data(), b.size()); }

  // The next frame from the meter, or none when nothing complete arrives in
  // time (or the connection closed).
  std::optional<Frame> read_frame(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Drop noise ahead of a sync byte.
      std::size_t at = 0;
      while (at < pending_.size() && !(pending_[at] == 0x14 && at + 1 < pending_.size() && pending_[at + 1] == 0xAC) &&
             !(pending_[at] == 0x14 && at + 1 == pending_.size()))
        ++at;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
      if (pending_.size() >= 4 && pending_.size() >= static_cast<std::size_t>(pending_[3]) + 5) {
        const std::size_t l = pending_[3];
        Frame f;
        f.control = pending_[2];
        f.source = static_cast<uint16_t>(pending_[4] | (pending_[5] << 8));
        f.destination = static_cast<uint16_t>(pending_[6] | (pending_[7] << 8));
        f.sequence = pending_[8];
        f.data.assign(pending_.begin() + 10, pending_.begin() + static_cast<long>(l + 3));
        const uint16_t crc = static_cast<uint16_t>(pending_[l + 3] | (pending_[l + 4] << 8));
        const bool good = crc == crc16(pending_.data() + 2, l + 1);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(l + 5));
        if (good) return f;
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
      if (::poll(&p, 1, ms) <= 0) return std::nullopt;
      uint8_t buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      pending_.insert(pending_.end(), buf, buf + n);
    }
  }

  // Sends a message as frames, waiting for the ACK of each frame that asks
  // for one.
  bool send_message(const Bytes& message) {
    for (const Bytes& frame : message_frames(message)) {
      if (!send_raw(frame)) return false;
      if (frame[2] & kAckMe) {
        auto ack = read_frame();
        if (!ack || !ack->is_ack()) return false;
      }
    }
    return true;
  }

  // Receives one message, acknowledging the frames that ask for it.
  std::optional<Bytes> receive_message(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Bytes message;
    for (;;) {
      auto f = read_frame(timeout);
      if (!f || f->is_acknak()) return std::nullopt;
      message.insert(message.end(), f->data.begin(), f->data.end());
      if (f->ack_wanted()) send_raw(make_acknak(true, kClientAddress, kMeterAddress, f->sequence));
      if (f->remaining() == 0) return message;
    }
  }

  // The header password: the 2-byte form (flags 2) or a password field
  // (flags 4).
  static void with_password(NetMessage& m, const Bytes& password) {
    m.password = password;
    if (password.size() == 2) m.flags = static_cast<uint16_t>((m.flags & ~6u) | 2u);
    if (password.size() == 8) m.flags = static_cast<uint16_t>((m.flags & ~6u) | 4u);
  }

  // A service request of its own (`data` from the service byte on); the
  // reply's application data, or none.
  std::optional<Bytes> service(const Bytes& data, const Bytes& password = {}) {
    NetMessage m;
    m.id = ++id_;
    with_password(m, password);
    m.data = data;
    auto reply = exchange(m);
    if (!reply || reply->id != m.id) return std::nullopt;
    return reply->data;
  }

  std::optional<NetMessage> exchange(const NetMessage& request,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (!send_message(encode_net(request))) return std::nullopt;
    auto reply = receive_message(timeout);
    if (!reply) return std::nullopt;
    return decode_net(*reply);
  }

  // Runs the calls as one program, with a password in the header when one
  // is given (2 or 8 bytes); the values of the results, or none when no
  // reply came.
  std::optional<std::vector<Value>> call(const std::vector<Call>& calls, const Bytes& password = {}) {
    NetMessage m;
    m.id = ++id_;
    with_password(m, password);
    m.data = program_message(calls);
    auto reply = exchange(m);
    if (!reply || reply->id != m.id) return std::nullopt;
    auto program = decode_program_reply(reply->data);
    if (!program || program->status != 0) return std::nullopt;
    return ValueReader(program->results).all();
  }

 private:
  int fd_ = -1;
  Bytes pending_;
  uint16_t id_ = 0;
};

// Connects and checks the connection with one call; a client whose call
// is not answered connects again.
inline bool connect_checked(Client& client, int port, const std::vector<Call>& check) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (client.connect(port) && client.call(check)) return true;
    client.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace vyn
