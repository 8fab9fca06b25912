// Shared set-up of the fuzz targets: a quiet console, a meter started as the
// program starts it (default framework installed), the in-memory channel
// (support/memory_channel.h), a reader of the input's bytes, and a client's
// view of the VYN wire (e2e/vyn_client.h) for targets that build their
// inputs' outer layers.
//
// A target is two files: tests/fuzz/<name>_input.h holds the function that
// takes one input through the real code and checks what must hold
// (fuzz::check), and tests/fuzz/<name>_fuzz.cpp makes it a libFuzzer target
// with METER_FUZZ_TARGET. The ordinary test suite runs the inputs that once
// failed through the same functions (tests/comms/fuzz_findings_test.cpp).
// Seeds live in tests/fuzz/corpus/<name>/.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "e2e/vyn_client.h"
#include "host/console_io.h"
#include "host/time_ravo.h"
#include "support/memory_channel.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Console output goes nowhere (the targets run millions of inputs).
inline void quiet_console() {
  static const bool done = [] {
    CON_set_sink([](std::string_view) {});
    return true;
  }();
  (void)done;
}

// The meter as the program has it after start-up, before its threads run:
// the whole start-up order with the default options, so the default
// framework is installed. Done once per process; the inputs then change it
// as clients would. The clock stands still.
inline void started_meter() {
  static const bool done = [] {
    quiet_console();
    HOST_set_fixed_time(1700000000);
    MAIN_reset_options();
    STARTUP_run();
    return true;
  }();
  (void)done;
}

// What one input broke, beyond a crash: the first failed check of the
// input, empty when all held.
inline std::string& finding() {
  static std::string text;
  return text;
}

inline void check(bool holds, const char* what) {
  if (!holds && finding().empty()) finding() = what;
}

// Runs one input through a target's function: the text of its first failed
// check, empty when all held.
template <typename Target>
std::string run_input(Target target, const uint8_t* data, std::size_t size) {
  finding().clear();
  target(data, size);
  return finding();
}

// The input's bytes, taken from the front; past the end every read gives 0
// and an empty rest.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return empty() ? 0 : size_ - at_; }
  uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  uint16_t u16() { return static_cast<uint16_t>((byte() << 8) | byte()); }
  Bytes take(std::size_t n) {
    n = std::min(n, left());
    Bytes out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }
  Bytes rest() { return take(left()); }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The first reply message a client got: the data of the frames it was sent
// (ACKs skipped), joined until a frame with nothing remaining.
inline std::optional<Bytes> first_reply(const std::vector<Bytes>& writes) {
  Bytes message;
  for (const Bytes& w : writes) {
    std::size_t at = 0;
    while (at < w.size() && w[at] != 0x14) ++at;
    if (w.size() - at < 12 || w[at + 1] != 0xAC) continue;
    const uint8_t* f = w.data() + at;
    const std::size_t l = f[3];
    if (w.size() - at < l + 5 || (f[2] & vyn::kAckNak) != 0) continue;
    message.insert(message.end(), f + 10, f + 3 + l);
    if ((f[8] & 0x3F) == 0) return message;
  }
  return std::nullopt;
}

}  // namespace fuzz

// The libFuzzer entry of a target: `target` takes one input (a function of
// (const uint8_t*, size_t)); a failed check aborts, so libFuzzer keeps the
// input as a finding. `init` runs once before the first input (none: nullptr).
// clang-format off
#define METER_FUZZ_TARGET(target, init)                                        \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                         \
    void (*const once)() = (init);                                             \
    if (once != nullptr) once();                                               \
    return 0;                                                                  \
  }                                                                            \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {    \
    const std::string found = fuzz::run_input((target), data, size);           \
    if (!found.empty()) {                                                      \
      std::fprintf(stderr, "fuzz finding: %s\n", found.c_str());               \
      std::abort();                                                            \
    }                                                                          \
    return 0;                                                                  \
  }
// clang-format on
