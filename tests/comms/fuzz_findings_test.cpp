// The inputs that once broke a fuzz target (tests/fuzz/), run through the
// same target functions on a freshly started meter. Each row is one finding:
// the inputs in the order that showed it, and what the meter did then. The
// sanitizer build (scripts/test --sanitize) runs them under AddressSanitizer
// and UndefinedBehaviorSanitizer as the fuzz targets do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "fuzz/frame_input.h"
#include "fuzz/options_input.h"
#include "fuzz/stack_input.h"
#include "host/console_io.h"
#include "support/system_modules.h"

namespace {

using fuzz::Bytes;

Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

template <auto Target>
std::string run(const Bytes& input) {
  return fuzz::run_input(Target, input.data(), input.size());
}

struct Finding {
  const char* what;  // what the meter did with these inputs
  std::string (*run)(const Bytes&);
  std::vector<Bytes> inputs;
};

const std::vector<Finding>& findings() {
  static const std::vector<Finding> rows = {
      {"the option scanner went on inside the grouped options of the command line before",
       run<fuzz::options_input>,
       {text(std::string("-hc", 3)), text(std::string("\x91mc\0`bc\x02-m\0`bc\x02-m\0f", 19))}},
      {"-p took a text no server port name takes ('-c'), leaving every connection without a port",
       run<fuzz::options_input>,
       {text(std::string("-p\0-c\0)", 7))}},
      {"an empty message without data was cut into a frame with arithmetic on a null pointer",
       run<fuzz::frame_input>,
       {from_hex("0a")}},
      {"a client that reset its connection left its pending bytes to the next client, who got "
       "the reply to the earlier client's request or waited behind its partial frame",
       run<fuzz::stack_input>,
       {from_hex("0102001001000d000007000100000004f671e6150502001002000d000007000100000004f671e6150500db00ff13"
                 "375514ac8022010064004000001b510100111111112222222201000007000100000004f671e61523d914ac802201"
                 "006400400014ac8022010064004000001b510200111111112222222201000007000100000004f671e615c72614ac"
                 "802201006414ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14"
                 "ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac14ac8022010065"
                 "004000001b510300111111112222222201000007000100000004f671e6150b7306")}},
  };
  return rows;
}

class FuzzFindings : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    STARTUP_run();
  }
  void TearDown() override {
    MAIN_reset_options();
    CON_set_sink(nullptr);
  }
};

TEST_F(FuzzFindings, InputsThatOnceFailedAreHandled) {
  for (const Finding& f : findings()) {
    for (std::size_t i = 0; i < f.inputs.size(); ++i) {
      EXPECT_EQ(f.run(f.inputs[i]), "") << f.what << " (input " << i + 1 << ")";
    }
  }
}

}  // namespace
