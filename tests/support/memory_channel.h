// An in-memory channel for the port object, for tests and fuzz targets that
// run the protocol stack without sockets: the data link, the network layer
// and the VYN application's loop read and write it through the port's five
// operations, exactly as they use the TCP server channel.
//
// It plays a TCP server channel serving scripted clients one after another.
// Each client is a list of steps: bytes that arrive (one arrival per step, a
// read takes at most what has arrived), a quiet spell (the read waits its
// time-out and answers 6), a close (the read that meets it takes the next
// client and answers 7, as the TCP channel does) or a reset (the next write
// fails with 7 and takes the next client; a read meets it as a close). A
// client whose steps are used up closes. Opening, and every reopen, takes
// the next client and steps the port's connection count; when no client is
// left the channel is down: `on_end` is called once and every call answers
// 8 "Operation aborted", as after a shut-down.
//
// Time runs on the fake tick (host/pos_time.h): each step may let time pass
// before it, and a quiet spell lets the read time-out pass, so no test waits.
//
// What the meter writes is kept per client. A client with `acks` set
// answers every data frame of device type 0x100AC that asks for an
// acknowledgement with an ACK at once, as a well-behaved client does.
//
// One channel is in use at a time: `use()` makes posIoCreateCommPort fill
// every port with it, `~MemoryChannel` goes back to the host channels.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "comms/port.h"
#include "framework/crc.h"
#include "host/pos_time.h"

namespace memch {

using Bytes = std::vector<uint8_t>;

struct Step {
  enum Kind : uint8_t { Arrive, Quiet, Close, Reset };
  Kind kind = Arrive;
  Bytes bytes;           // Arrive: what arrives
  uint32_t wait_ms = 0;  // time that passes before the step
};

struct Client {
  std::deque<Step> steps;
  bool acks = false;  // acknowledges the meter's frames that ask for it
};

class MemoryChannel {
 public:
  MemoryChannel() {
    active() = this;
    POS_use_fake_tick(true);
    posIoUseChannelMaker(&make);
  }
  ~MemoryChannel() {
    posIoUseChannelMaker(nullptr);
    POS_use_fake_tick(false);
    active() = nullptr;
  }
  MemoryChannel(const MemoryChannel&) = delete;
  MemoryChannel& operator=(const MemoryChannel&) = delete;

  // Queues a client; clients are served in the order they were added.
  void add_client(Client client) { waiting_.push_back(std::move(client)); }
  // What the meter wrote to client i (0 the first client served), each
  // write as one entry.
  const std::vector<Bytes>& written(std::size_t i) const { return written_.at(i); }
  std::size_t clients_served() const { return written_.size(); }
  bool down() const { return down_; }
  // Called when client i is taken, before its first step.
  std::function<void(std::size_t)> on_client;
  std::function<void()> on_end;

 private:
  static MemoryChannel*& active() {
    static MemoryChannel* channel = nullptr;
    return channel;
  }
  static MemoryChannel& self() { return *active(); }

  static int make(posIo* port, const posIoPortName&) {
    if (active() == nullptr) return POS_ERR_NOT_FOUND;
    port->open = [](posIo* p) { return self().open(p); };
    port->close = [](posIo*) { return POS_OK; };
    port->control = [](posIo*, int code, posIoArg argument) { return self().control(code, argument); };
    port->read = [](posIo* p, void* buffer, uint32_t length, uint32_t* count) {
      return self().read(p, static_cast<uint8_t*>(buffer), length, count);
    };
    port->write = [](posIo* p, const void* data, uint32_t length, uint32_t* count) {
      return self().write(p, static_cast<const uint8_t*>(data), length, count);
    };
    port->type = POS_IO_TYPE_SOCKET;
    return POS_OK;
  }

  // Takes the next client; false (and the channel down) when none is left.
  bool next_client(posIo* port) {
    arrived_.clear();
    if (waiting_.empty()) {
      if (!down_ && on_end) on_end();
      down_ = true;
      return false;
    }
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    written_.emplace_back();
    ++port->connection;
    if (on_client) on_client(written_.size() - 1);
    return true;
  }

  int open(posIo* port) {
    if (down_) return POS_ERR_ABORTED;
    return next_client(port) ? POS_OK : POS_ERR_ABORTED;
  }

  int read(posIo* port, uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    if (down_) return POS_ERR_ABORTED;
    if (length == 0) return POS_OK;
    if (arrived_.empty()) {
      if (current_.steps.empty() || current_.steps.front().kind == Step::Close ||
          current_.steps.front().kind == Step::Reset) {
        // The client has gone: the channel waits for the next one.
        if (!current_.steps.empty()) pass(current_.steps.front().wait_ms);
        next_client(port);
        return down_ ? POS_ERR_ABORTED : POS_ERR_BROKEN;
      }
      Step step = std::move(current_.steps.front());
      current_.steps.pop_front();
      pass(step.wait_ms);
      if (step.kind == Step::Quiet) {
        pass(timeout_ms_);
        return POS_ERR_TIMEOUT;
      }
      arrived_.assign(step.bytes.begin(), step.bytes.end());
      if (arrived_.empty()) return POS_ERR_TIMEOUT;
    }
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(arrived_.size()));
    std::copy_n(arrived_.begin(), n, buffer);
    arrived_.erase(arrived_.begin(), arrived_.begin() + n);
    *count = n;
    return POS_OK;
  }

  int write(posIo* port, const uint8_t* data, uint32_t length, uint32_t* count) {
    *count = 0;
    if (down_) return POS_ERR_ABORTED;
    if (!current_.steps.empty() && current_.steps.front().kind == Step::Reset) {
      pass(current_.steps.front().wait_ms);
      next_client(port);
      return down_ ? POS_ERR_ABORTED : POS_ERR_BROKEN;
    }
    written_.back().emplace_back(data, data + length);
    *count = length;
    if (current_.acks) acknowledge(data, length);
    return POS_OK;
  }

  int control(int code, posIoArg argument) {
    switch (code) {
      case POS_CTL_PURGE_INPUT: arrived_.clear(); return POS_OK;
      case POS_CTL_GET_READ_TIMEOUT:
      case POS_CTL_GET_WRITE_TIMEOUT: *reinterpret_cast<uint32_t*>(argument) = timeout_ms_; return POS_OK;
      case POS_CTL_SET_READ_TIMEOUT:
      case POS_CTL_SET_WRITE_TIMEOUT: timeout_ms_ = static_cast<uint32_t>(argument); return POS_OK;
      default: return POS_ERR_NOT_SUPPORTED;
    }
  }

  // A data frame of type 0x100AC (after its pad bytes) that asks for an ACK
  // gets one, ahead of the client's further steps.
  void acknowledge(const uint8_t* data, uint32_t length) {
    uint32_t at = 0;
    while (at < length && data[at] != 0x14) ++at;
    if (length - at < 12 || data[at + 1] != 0xAC) return;
    const uint8_t* frame = data + at;
    if ((frame[2] & 0x40) != 0 || (frame[2] & 0x20) == 0) return;
    uint8_t ack[12] = {0x14, 0xAC, 0x60, 7, frame[6], frame[7], frame[4], frame[5], frame[8], 0, 0, 0};
    const uint16_t crc = crc16(8, ack + 2);
    ack[10] = static_cast<uint8_t>(crc);
    ack[11] = static_cast<uint8_t>(crc >> 8);
    current_.steps.push_front(Step{Step::Arrive, Bytes(ack, ack + sizeof ack), 0});
  }

  void pass(uint32_t ms) {
    if (ms > 0) POS_advance_fake_tick(ms);
  }

  std::deque<Client> waiting_;
  Client current_;
  Bytes arrived_;
  std::vector<std::vector<Bytes>> written_;
  uint32_t timeout_ms_ = 200;
  bool down_ = false;
};

}  // namespace memch
