// The Pulser module: edge intervals, and the edges this host emits (one a
// step, since its timers never expire and read 0 ms remaining).
#include "modules/pul.h"

#include <gtest/gtest.h>

#include "framework/output.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t PU1 = PUL_FIRST_HANDLE;
constexpr uint16_t PULSE_WIDTH = 0x70AA, OUTPUT_MODE = 0x78B4, PORT = 0x7A01;

struct Pulser {
  Meter meter;
  uint16_t source = sources::pulse(0);
  Pulser(const char* mode, int32_t width_ms) {
    OnboardIOState = 0;
    Meter::create(PUL_MANAGER_HANDLE, PU1);
    Meter::link(PU1, {source});
    EXPECT_EQ(sources::write_thousandths(PULSE_WIDTH, width_ms), 1);
    EXPECT_EQ(Meter::write_text(OUTPUT_MODE, mode), 1);
    EXPECT_EQ(Meter::write_text(PORT, "On-Board FormC 1"), 1);
    Meter::online(PU1);
    meter.pass();  // the first step loads the setup
  }
  bool port_on() const { return (OnboardIOState & 0x80) != 0; }
};

TEST(Pulser, EdgeIntervals) {
  const struct {
    const char* mode;
    int32_t width;
    int pulses;
    uint32_t interval;
    // clang-format off
  } rows[] = {
      {"Pulse", 100, 3, 166},   // max(1000 / 6, 100)
      {"Pulse", 1000, 5, 1000}, // the width: the pulses take 10 s
      {"KYZ", 100, 4, 250},     // max(1000 / 4, 100)
  };
  // clang-format on
  for (const auto& r : rows) {
    Pulser p(r.mode, r.width);
    sources::pulses(p.source, r.pulses);
    p.meter.pass();
    EXPECT_EQ(PUL_Work[0].pulseWidth, r.interval) << r.mode << " " << r.pulses;
    EXPECT_TRUE(p.port_on()) << r.mode;  // the first edge at once
  }
}

// At most one edge a step: with the factory width a Pulse-mode pulse takes
// two steps, each KYZ pulse one.
TEST(Pulser, OneEdgePerStep) {
  {
    Pulser p("Pulse", 1000);
    sources::pulses(p.source, 2);
    const bool expected[] = {true, false, true, false, false};
    for (bool level : expected) {
      p.meter.pass();
      EXPECT_EQ(p.port_on(), level);
    }
    EXPECT_EQ(PUL_Work[0].pulsesComplete, PUL_Work[0].pulsesQueued);
  }
  {
    // A short width: the active half is timed to run on past the step, by
    // a timer that never expires here, so the level holds.
    Pulser p("Pulse", 100);
    sources::pulses(p.source, 2);
    p.meter.pass();
    EXPECT_TRUE(p.port_on());
    p.meter.pass();
    EXPECT_TRUE(p.port_on());
    EXPECT_EQ(PUL_Timers[0].period, 62u);  // 312 ms of which 250 are spent
  }
  Pulser k("KYZ", 100);
  sources::pulses(k.source, 2);
  k.meter.pass();
  EXPECT_TRUE(k.port_on());
  k.meter.pass();
  EXPECT_FALSE(k.port_on());  // two pulses: back to the level before
  k.meter.pass();
  EXPECT_FALSE(k.port_on());
}

// The timer's routine, called as the kernel timer would call it, gives the
// next edge of the Pulser its parameter names; an index beyond the Pulsers
// names none and changes nothing.
TEST(Pulser, TheTimerRoutineDrivesTheEdgeOfItsOwnPulser) {
  Pulser p("Pulse", 100);
  sources::pulses(p.source, 2);
  p.meter.pass();
  ASSERT_TRUE(p.port_on());  // the active half, timed by the timer
  const uint16_t complete = PUL_Work[0].pulsesComplete;
  uint16_t beyond = PUL_NUM_INSTANCES;
  pulser_timer(&beyond);
  EXPECT_TRUE(p.port_on());
  EXPECT_EQ(PUL_Work[0].pulsesComplete, complete);
  uint16_t first = 0;
  pulser_timer(&first);
  EXPECT_FALSE(p.port_on());  // the end of the pulse
  EXPECT_EQ(PUL_Work[0].pulsesComplete, complete + 1);
}

// The timing of the next edge, on a meter whose timers run.
TEST(Pulser, NextEdgeTiming) {
  const struct {
    uint8_t mode, active;
    uint32_t width, min;
    uint16_t n;
    uint32_t remaining;
    PulTiming expected;
    // clang-format off
  } rows[] = {
      {0, 0, 100, 100, 3, 0, {166, true, 0}},     // idle: due when the timer is
      {0, 0, 100, 100, 3, 40, {160, false, 40}},  // (1000 - 40) / 6
      {0, 1, 300, 100, 1, 100, {600, false, 400}},  // (200 + 1000) / 2, 200 spent
      {0, 1, 900, 100, 4, 0, {237, true, 0}},     // already longer than the new interval
      {1, 0, 100, 50, 4, 10, {247, false, 10}},   // KYZ, less than half left: 990 / 4
      {1, 0, 100, 50, 1, 80, {510, false, 490}},  // KYZ, more than half left: (20 + 1000) / 2
      // More left than a second (a long interval): the rest of the second is
      // 0, not 2^32 - 500 ms.
      {0, 0, 4000, 100, 2, 1500, {100, false, 1500}},
      {1, 0, 4000, 100, 2, 1500, {100, false, 1500}},
  };
  // clang-format on
  for (const auto& r : rows) {
    PulWork w;
    w.mode = r.mode;
    w.outputState = r.active;
    w.pulseWidth = r.width;
    w.minPulseWidth = r.min;
    const PulTiming t = PUL_next_edge(w, r.n, r.remaining);
    EXPECT_EQ(t.interval, r.expected.interval) << int(r.mode) << " " << r.width << " " << r.remaining;
    EXPECT_EQ(t.now, r.expected.now) << int(r.mode) << " " << r.width << " " << r.remaining;
    EXPECT_EQ(t.next, r.expected.next) << int(r.mode) << " " << r.width << " " << r.remaining;
  }
}

TEST(Pulser, UnlinkedSourceIsOnlineInNoSequence) {
  Meter meter;
  Meter::create(PUL_MANAGER_HANDLE, PU1);
  Meter::online(PU1);
  modkit::Call rate, outputs;
  ASSERT_EQ(rate.run(PU1, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(rate.reply_u32() & 0xFF, 1u);
  ASSERT_EQ(outputs.run(PU1, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{HANDLE_EVENT_REGISTER}));
}

}  // namespace
