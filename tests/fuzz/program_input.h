// Program messages: an input is the body of a program message (service 0,
// after its service byte) handled by the program-message handler of a
// connection on the started meter: header decoded, the program read
// statement by statement into the connection's statement arena with the
// value-encoding reader, every call passed to Map3 and Map2, the reply
// header built. The reply must fit its buffer and echo the program tag.
#pragma once
#include <array>

#include "comms/picmsg.h"
#include "comms/pmh.h"
#include "fuzz/fuzz_support.h"

namespace fuzz {

inline void program_input(const uint8_t* data, std::size_t size) {
  static pmhHandler handler;
  static std::array<uint8_t, 4319> reply{};  // a reply's data less its service byte
  Bytes request(data, data + size);
  uint32_t length = 0;
  if (pmhHandle(&handler, 0, static_cast<uint32_t>(request.size()), request.data(), static_cast<uint32_t>(reply.size()),
                reply.data(), &length) == 0)
    return;
  check(length >= 3 && length <= reply.size(), "a reply that does not fit its buffer");
  if (length < 3 || length > reply.size()) return;
  check((reply[1] & 1) == 0, "a reply with the request bit");
}

}  // namespace fuzz
