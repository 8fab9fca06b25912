// The data link over the in-memory channel, with its retries, time-outs and
// turnaround delay on the fake tick: clients that send bytes in pieces, fall
// quiet, wait, close or reset, while the link receives messages and sends
// replies (waiting for their acknowledgements) in the order the input says.
//
// Input: switches (bit 0 the clients acknowledge the link's frames, bits 1-2
// retries, bits 3-4 turnaround delay), the count of link operations, the
// operations (bit 7 set: send a message of (low 7 bits x 24) bytes, else
// receive), then the clients' steps: a kind byte (bits 0-1 arrive, quiet,
// close, reset; bits 2-7 the wait before it in units of 50 ms), and for an
// arrival its size and bytes.
#pragma once
#include <array>
#include <vector>

#include "comms/dlkvt.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void datalink_input(const uint8_t* bytes, std::size_t size) {
  Reader in(bytes, size);
  const uint8_t switches = in.byte();
  const Bytes operations = in.take(in.byte());
  std::vector<memch::Client> clients(1);
  while (!in.empty()) {
    const uint8_t kind = in.byte();
    memch::Step step;
    step.wait_ms = static_cast<uint32_t>(kind >> 2) * 50;
    switch (kind & 3) {
      case 0:
        step.kind = memch::Step::Arrive;
        step.bytes = in.take(in.byte());
        break;
      case 1: step.kind = memch::Step::Quiet; break;
      case 2: step.kind = memch::Step::Close; break;
      default: step.kind = memch::Step::Reset; break;
    }
    clients.back().steps.push_back(std::move(step));
    if ((kind & 3) >= 2) clients.emplace_back();
  }
  memch::MemoryChannel channel;
  for (memch::Client& c : clients) {
    c.acks = (switches & 1) != 0;
    channel.add_client(std::move(c));
  }

  dlLink link;
  check(dlOpenWithName(&link, ":1") == 1, "the link does not open on the memory channel");
  dlControl control;
  dlGetControl(&link, &control);
  control.retries = static_cast<int16_t>(1 + ((switches >> 1) & 3));
  control.turnaround_delay = ((switches >> 3) & 3) * 10;
  control.timeout_base = 1000;
  dlSetControl(&link, &control);

  std::array<uint8_t, 4320> buffer{};
  Bytes payload;
  for (uint8_t op : operations) {
    if (channel.down()) break;
    int result = 0;
    if (op & 0x80) {
      payload.assign(static_cast<std::size_t>(op & 0x7F) * 24, op);
      cxMessage message;
      message.source = 100;
      message.destination = 1;
      message.length = static_cast<uint16_t>(payload.size());
      message.data = payload.data();
      result = dlTransmit(&link, &message);
    } else {
      cxMessage message;
      message.destination = 100;
      message.length = static_cast<uint16_t>(buffer.size());
      message.data = buffer.data();
      result = dlReceive(&link, &message);
      if (result == DL_OK) check(message.length <= buffer.size(), "a message longer than its buffer");
    }
    check(result <= 0 && result >= -16, "a link result outside its codes");
    check(link.pending <= DL_BUFFER_SIZE, "more bytes pending than the receive buffer holds");
    check(link.connection == posIoConnection(link.port), "the link keeps state of a client that has gone");
  }
  dlClose(&link);
}

}  // namespace fuzz
