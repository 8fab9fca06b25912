// Fuzz target of the Modbus receive paths and decoders: the input is cut
// into chunks that an in-memory channel hands out one per read, and the RTU
// slave, RTU master and MBAP receive paths, the slave's PDU layer (with its
// own answers) and both PDU decoders run over them.
//
// Input: byte 0 picks the path; then chunks of {length byte; bytes}.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "comms/moddl.h"
#include "comms/modpl.h"
#include "support/memory_port.h"

namespace {

uint32_t fake_ms = 0;
// Each look at the tick moves time on, so every wait comes to its end.
uint32_t tick() { return fake_ms += 50; }

void feed(fixture::MemoryPort& port, const uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    const std::size_t n = std::min<std::size_t>(data[i], size - i - 1);
    port.push(std::vector<uint8_t>(data + i + 1, data + i + 1 + n));
    i += 1 + n;
  }
}

void receive_all(moddlLink* link, int (*receive)(moddlLink*, moddlFrame*)) {
  uint8_t pdu[MODDL_MAX_PDU];
  for (int guard = 0; guard < 64; ++guard) {
    moddlFrame frame{0, 0, pdu, sizeof pdu, 0};
    const int r = receive(link, &frame);
    if (r == MODDL_OK && frame.length > sizeof pdu) __builtin_trap();
    if (r == MODDL_TIMEOUT && !link->rx_pending) return;
  }
}

void decoders(const uint8_t* data, std::size_t size) {
  const auto n = static_cast<uint16_t>(std::min<std::size_t>(size, MODDL_MAX_PDU));
  std::vector<uint16_t> items(MODPL_MAX_ITEMS);
  modplPdu request;
  request.items = items.data();
  request.capacity = static_cast<uint16_t>(items.size());
  modplDecodeRequest(data, n, &request);
  std::vector<uint16_t> reply_items(125);
  modplPdu reply;
  reply.items = reply_items.data();
  reply.capacity = static_cast<uint16_t>(reply_items.size());
  reply.count = size > 0 ? data[0] : 0;
  modplDecodeResponse(data, n, &reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  moddlSetTickSource(tick);
  fixture::MemoryPort port;
  const uint8_t mode = data[0] % 5;
  if (mode == 4) {
    decoders(data + 1, size - 1);
    return 0;
  }
  if (mode == 3) {
    // The slave's PDU layer over RTU or MBAP framing: it answers on its own.
    auto ctx = std::make_unique<modplContext>();
    modplInstall(ctx.get(), MODPL_SLAVE);
    modtlSetUnitID(&ctx->tl, 100);
    port.bind(&ctx->tl.link, (size > 1 && (data[1] & 1) != 0));
    feed(port, data + 1, size - 1);
    std::vector<uint16_t> items(MODPL_MAX_ITEMS);
    for (int guard = 0; guard < 64 && !port.chunks.empty(); ++guard) {
      modplPdu pdu;
      pdu.items = items.data();
      pdu.capacity = static_cast<uint16_t>(items.size());
      modplGet(ctx.get(), &pdu);
    }
    return 0;
  }
  auto link = std::make_unique<moddlLink>();
  port.bind(link.get(), mode == 2, mode == 1);
  feed(port, data + 1, size - 1);
  switch (mode) {
    case 0: receive_all(link.get(), moddlReceiveRtuSlave); break;
    case 1: receive_all(link.get(), moddlReceiveRtuMaster); break;
    default: receive_all(link.get(), moddlReceiveMbap); break;
  }
  return 0;
}
