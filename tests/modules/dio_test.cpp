// The Digital Out module: its state machine, its port and its events.
#include "modules/dio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/output.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t DO1 = DIO_FIRST_HANDLE;
constexpr uint16_t STATE = 0x6027, EVLOG = 0x7878, PULSE_WIDTH = 0x708C, PORT = 0x79BD;

// The setup is in seconds with three decimals, so milliseconds are its thousandths: 2000 is 2 s.
int set_pulse_width(int32_t ms) { return sources::write_thousandths(PULSE_WIDTH, ms); }

// One step: what happens before it, and State and Mode after it.
struct Tick {
  int source;  // 1 / 0 written to the Source, -1 left as it is
  bool force_on, force_off, normal;
  bool closed, forced;
};

// The ticks of a row run in order on one module, so each starts from the State, Mode and Source
// value the one before it left.
struct Row {
  const char* what;
  int32_t pulse_width_ms;
  std::vector<Tick> ticks;
};

// With a 2 s pulse width, a rising Source closes the output for two ticks and it opens on the
// third although the Source is still 1; only a fall and a new rise close it again. With no pulse
// width a force holds until Normal, which returns the output to the Source's present value. With
// one, Force On lasts a single pulse and Force Off has no effect.
TEST(DigitalOut, StateTable) {
  // clang-format off
  const Row rows[] = {
      {"follows the source", 0, {{1, 0, 0, 0, 1, 0}, {-1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}}},
      {"a 2 s pulse per rising edge",
       2000,
       {{1, 0, 0, 0, 1, 0}, {-1, 0, 0, 0, 1, 0}, {-1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
        {1, 0, 0, 0, 1, 0}}},
      {"forced on, then normal", 0, {{0, 1, 0, 0, 1, 1}, {-1, 0, 0, 0, 1, 1}, {-1, 0, 0, 1, 0, 0}}},
      {"forced off holds against the source", 0,
       {{0, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {-1, 0, 0, 1, 1, 0}, {-1, 1, 0, 0, 1, 1}, {-1, 0, 1, 0, 0, 1}}},
      {"force off with a pulse width does nothing", 1000, {{0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0}}},
      {"force on with a pulse width is one pulse", 1000,
       {{0, 1, 0, 0, 1, 1}, {-1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Meter meter;
    // This global outlives the Meter, so it is cleared to keep the port bit of one row from
    // showing in the next.
    OnboardIOState = 0;
    const uint16_t source = sources::boolean(0);
    const uint16_t on = sources::pulse(0), off = sources::pulse(1), normal = sources::pulse(2);
    Meter::create(DIO_MANAGER_HANDLE, DO1);
    // The order of the links fixes their roles: Source, Force On, Force Off, Normal.
    Meter::link(DO1, {source, on, off, normal});
    ASSERT_EQ(set_pulse_width(r.pulse_width_ms), 1);
    ASSERT_EQ(Meter::write_text(PORT, "On-Board FormC 1"), 1);
    Meter::online(DO1);
    EXPECT_EQ(AnyData_CastTo_Boolean(&DIO_BVReg[0]), 0u);
    int step = 0;
    for (const Tick& t : r.ticks) {
      if (t.source >= 0) {
        ASSERT_EQ(Meter::write_bool(source, static_cast<uint32_t>(t.source)), 1);
      }
      // Pulses are sent after the Source is written and before the pass, so the module meets both
      // in the same step.
      if (t.force_on) sources::pulses(on, 1);
      if (t.force_off) sources::pulses(off, 1);
      if (t.normal) sources::pulses(normal, 1);
      meter.pass();
      EXPECT_EQ(AnyData_CastTo_Boolean(&DIO_BVReg[0]), t.closed ? 1u : 0u) << "step " << step;
      EXPECT_EQ(AnyData_CastTo_Boolean(&DIO_MdReg[0]), t.forced ? 1u : 0u) << "step " << step;
      // The port's bit, 0x80, must follow State on every tick, whether the Source or a force set
      // it.
      EXPECT_EQ(OnboardIOState, t.closed ? 0x80 : 0x00) << "step " << step;
      ++step;
    }
  }
}

TEST(DigitalOut, EventsAndNoPort) {
  Meter meter;
  const uint16_t source = sources::boolean(0);
  Meter::create(DIO_MANAGER_HANDLE, DO1);
  Meter::link(DO1, {source, 0, 0, 0});
  ASSERT_EQ(Meter::write_text(EVLOG, "Log On"), 1);
  ASSERT_EQ(set_pulse_width(1000), 1);
  ASSERT_EQ(Meter::write_text(PORT, "WATT LED"), 1);
  Meter::online(DO1);
  ASSERT_EQ(Meter::write_bool(source, 1), 1);
  // The first pass closes the output and the second ends the 1 s pulse, which gives one event
  // each.
  meter.passes(2);
  std::vector<EventRecord> events;
  for (const EventRecord& e : meter.events())
    if (e.priority == 20) events.push_back(e);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].priority, 20);
  EXPECT_EQ(events[0].cause_handle, source);
  EXPECT_EQ(AnyData_CastTo_Boolean(&events[0].cause_value), 1u);
  EXPECT_EQ(events[0].effect_handle, STATE);
  // The Source is still 1 when the pulse runs out, so the module itself is recorded as the cause.
  EXPECT_EQ(events[1].cause_handle, DO1);
  EXPECT_EQ(comtest::event_text(events[1].cause_value), "Pulse Finished");
  modkit::Call on_name, off_name;
  ASSERT_EQ(on_name.run(STATE, VYN_READ_ON_NAME), 1);
  ASSERT_EQ(off_name.run(STATE, VYN_READ_OFF_NAME), 1);
  EXPECT_EQ(on_name.reply_text() + "/" + off_name.reply_text(), "Closed/Open");

  // "NotUsed": online in no sequence, State and Mode not available.
  Meter::offline(DO1);
  ASSERT_EQ(Meter::write_text(PORT, "NotUsed"), 1);
  Meter::online(DO1);
  modkit::Call rate;
  ASSERT_EQ(rate.run(DO1, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(rate.reply_u32() & 0xFF, 1u);
  // A pass is run before the checks to show that it does not bring State or Mode back.
  meter.pass();
  EXPECT_FALSE(modkit::available(DIO_BVReg[0]));
  EXPECT_FALSE(modkit::available(DIO_MdReg[0]));
}

}  // namespace
