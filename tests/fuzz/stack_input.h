// The whole stack on one started meter: an input is what clients send, one
// after another, through the in-memory channel into a connection's full
// path (data link, network layer, VYN application, program execution), run
// by the connection's own loop (nappMain). After the input's clients a
// fresh client sends a fixed good request (handle 2, method 2); its first
// reply must be its own and answer "Feature Manager". So an input that
// leaves the connection or the framework broken is a finding, not only one
// that crashes.
//
// Input: switches (bit 0: the clients acknowledge the meter's frames), then
// records, each a kind byte (bits 0-2 the kind, bits 3-7 a wait before it in
// units of 100 ms) and its fields:
//   0 bytes        {size; bytes} arrive as they are
//   1 link         {flags; size (2); bytes} cut into frames by the client
//   2 network      {flags; id (2); size (2); application data}, with a header
//   3 program      {flags; size (2); program}, a program message
//   4 quiet        the client says nothing for a read time-out
//   5 close        the client closes; the next record is a new client's
//   6 reset        the client resets the connection; likewise
//   7 wait         time passes (the wait bits), nothing else
// Frame flags: bit 0 to another unit, bit 1 broadcast, bit 2 a bad CRC,
// bit 3 each frame in two pieces, bit 4 (network) no reply wanted, bit 5
// (network) a 2-byte password.
#pragma once
#include <atomic>
#include <memory>

#include "comms/napp.h"
#include "framework/authlog.h"
#include "framework/fwlock.h"
#include "framework/revlk.h"
#include "framework/sop.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline constexpr uint16_t kProbeId = 0x7E57;

// The frames of a message from the client, as steps.
inline void add_frames(memch::Client& client, const Bytes& message, uint8_t flags, uint32_t wait_ms) {
  const uint16_t destination = (flags & 2) ? 0xFFFF : (flags & 1) ? 101 : vyn::kMeterAddress;
  for (Bytes frame : vyn::message_frames(message, vyn::kClientAddress, destination)) {
    if (flags & 4) frame.back() ^= 0x5A;
    if ((flags & 8) && frame.size() > 1) {
      const auto half = frame.begin() + static_cast<long>(frame.size() / 2);
      client.steps.push_back(memch::Step{memch::Step::Arrive, Bytes(frame.begin(), half), wait_ms});
      client.steps.push_back(memch::Step{memch::Step::Arrive, Bytes(half, frame.end()), 0});
    } else {
      client.steps.push_back(memch::Step{memch::Step::Arrive, frame, wait_ms});
    }
    wait_ms = 0;
  }
}

inline std::vector<memch::Client> stack_clients(Reader& in, bool acks) {
  std::vector<memch::Client> clients(1);
  uint32_t pending_wait = 0;
  while (!in.empty() && clients.size() < 16) {
    const uint8_t kind = in.byte();
    const uint32_t wait_ms = pending_wait + static_cast<uint32_t>(kind >> 3) * 100;
    pending_wait = 0;
    memch::Client& client = clients.back();
    switch (kind & 7) {
      case 0: client.steps.push_back(memch::Step{memch::Step::Arrive, in.take(in.byte()), wait_ms}); break;
      case 1: {
        const uint8_t flags = in.byte();
        add_frames(client, in.take(in.u16() % 4400), flags, wait_ms);
        break;
      }
      case 2: {
        const uint8_t flags = in.byte();
        vyn::NetMessage m;
        m.id = in.u16();
        m.flags = static_cast<uint16_t>(((flags & 16) ? 8 : 0) | ((flags & 32) ? 2 : 0));
        if (flags & 32) m.password = {0, 0};
        m.data = in.take(in.u16() % 4300);
        add_frames(client, vyn::encode_net(m), flags, wait_ms);
        break;
      }
      case 3: {
        const uint8_t flags = in.byte();
        const Bytes program = in.take(in.u16() % 4300);
        vyn::NetMessage m;
        m.id = static_cast<uint16_t>(flags);
        m.data = {0x00, 0x00, 0x07, 0x00, 0x01, 0x00, 0x00};
        vyn::put16(m.data, static_cast<uint32_t>(program.size()));
        vyn::append(m.data, program);
        add_frames(client, vyn::encode_net(m), flags, wait_ms);
        break;
      }
      case 4: client.steps.push_back(memch::Step{memch::Step::Quiet, {}, wait_ms}); break;
      case 5:
      case 6:
        client.steps.push_back(memch::Step{(kind & 7) == 5 ? memch::Step::Close : memch::Step::Reset, {}, wait_ms});
        clients.emplace_back();
        break;
      default: pending_wait = wait_ms; break;
    }
  }
  // A close or reset at the very end: the probe is the next client.
  if (clients.size() > 1 && clients.back().steps.empty()) clients.pop_back();
  for (memch::Client& c : clients) c.acks = acks;
  return clients;
}

// The probe's request: a program of one call, method 2 (name) of handle 2.
inline Bytes probe_request() {
  vyn::NetMessage m;
  m.id = kProbeId;
  m.data = vyn::program_message({vyn::Call{2, 2, {}}});
  return vyn::encode_net(m);
}

inline void stack_input(const uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const bool acks = (in.byte() & 1) != 0;
  std::vector<memch::Client> clients = stack_clients(in, acks);
  const std::size_t probe = clients.size();
  memch::Client prober;
  prober.acks = true;
  add_frames(prober, probe_request(), 0, 0);
  clients.push_back(std::move(prober));

  static nappBuffer* buffer = new nappBuffer;  // the connection's working buffer, for the whole run
  std::atomic<int16_t> done{0};
  memch::MemoryChannel channel;
  for (memch::Client& c : clients) channel.add_client(std::move(c));
  channel.on_client = [probe](std::size_t i) {
    // Password changes are configuration, not a fault: the probe comes as to
    // a meter fresh from start-up.
    if (i != probe) return;
    FrameworkLock lock;
    REVLK_Set_Password_Security_Disabled();
    SOP_set_security_phase_2_enabled_state(0);
    AUTHLOG_resetSessionData();
  };
  channel.on_end = [&done] { done.store(1); };
  nappInstall(buffer, ":7700", MAIN_COMM_UNIT_ID, MAIN_COMM_BAUD, MAIN_COMM_RX_TIMEOUT_MS, MAIN_COMM_LINE);
  nappSetDonePtr(buffer, &done);
  nappMain(buffer);

  check(channel.clients_served() == probe + 1, "the connection stopped serving before the last client");
  if (channel.clients_served() != probe + 1) return;
  const std::optional<Bytes> reply = first_reply(channel.written(probe));
  check(reply.has_value(), "a good request after the input got no reply");
  if (!reply) return;
  const std::optional<vyn::NetMessage> net = vyn::decode_net(*reply);
  check(net.has_value(), "the reply to a good request does not decode");
  if (!net) return;
  check(net->id == kProbeId, "a client got the reply to another client's request");
  const std::optional<vyn::ProgramReply> program = vyn::decode_program_reply(net->data);
  check(program.has_value() && program->status == 0, "a good request failed after the input");
  if (!program) return;
  const std::vector<vyn::Value> values = vyn::ValueReader(program->results).all();
  check(values.size() == 1 && values[0].kind == vyn::Value::Text && values[0].text == "Feature Manager",
        "the Feature Manager does not answer its name after the input");
}

}  // namespace fuzz
