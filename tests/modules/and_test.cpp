// The AND/OR module on one-second passes: the four modes in three-valued
// logic, latching, Trigger, the source-change events and the refusals.
#include "modules/and.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t AND_MANAGER = 0x9C;
constexpr uint16_t EBV_MANAGER = 0x90;
constexpr uint16_t EPU_MANAGER = 0x91;
constexpr uint16_t AND1 = 0x0B00;
constexpr uint16_t AND1_MODE = 0x7976, AND1_EVLOG = 0x797E, AND1_UPDATE = 0xC10A;
constexpr uint16_t AND1_RESULT = 0x6087;
// Ext Bools 1 to 3 (sources) and Ext Pulse 1 (Latch Reset).
constexpr uint16_t SWITCH[] = {0x608F, 0x6090, 0x6091};
constexpr uint16_t LATCH_RESET = 0x68AE;

// OFF and ON are 0 and 1 so that they can be passed straight to write_bool; NA stands for a value
// that is not available.
enum Src : uint8_t { OFF, ON, NA };

class AndOr : public ::testing::Test {
 protected:
  // Creates the three switches and the reset pulse as well as the module under test, since its
  // inputs link to their output registers.
  void SetUp() override {
    for (uint16_t k = 0; k < 3; ++k) Meter::create(EBV_MANAGER, static_cast<uint16_t>(0x1180 + k));
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(AND_MANAGER, AND1);
  }
  // A boolean write cannot express NA, so that state goes through a raw value write whose type
  // marks the register as not available.
  static void set_source(std::size_t k, Src s) {
    if (s == NA) {
      Call c;
      c.a = AnyData{0, ADT_MAKE_NOT_AVAILABLE, {}};
      ASSERT_EQ(c.run(SWITCH[k], VYN_WRITE_VALUE), 1);
    } else {
      ASSERT_EQ(Meter::write_bool(SWITCH[k], s), 1);
    }
  }
  // Reads the result and on the way checks that the inverse register is its complement, 1 ^ 1 = 0
  // and 0 ^ 1 = 1. With NA it returns before the inverse is looked at.
  static Src result() {
    if (!modkit::available(AND_BVReg[0])) return NA;
    EXPECT_EQ(modkit::available(AND_inverseResult[0]), true);
    EXPECT_EQ(AND_inverseResult[0].v.u32, AND_BVReg[0].v.u32 ^ 1u);
    return AND_BVReg[0].v.u32 != 0 ? ON : OFF;
  }
  // The test framework builds a new fixture for each test, and this member exists before SetUp
  // creates modules.
  Meter meter_;
};

// One OFF source settles AND and one ON source settles OR, even beside an NA source. Otherwise an
// NA source makes the result NA. NAND and NOR invert the settled result and leave NA as it is.
TEST_F(AndOr, FourModesInThreeValuedLogic) {
  struct Case {
    const char* mode;
    std::vector<Src> sources;
    Src result;
  };
  // clang-format off
  const Case cases[] = {
      {"AND", {ON, ON, NA}, NA},   {"AND", {ON, OFF, NA}, OFF}, {"AND", {ON, ON, ON}, ON},
      {"NAND", {ON, ON, ON}, OFF}, {"NAND", {ON, NA}, NA},      {"NAND", {OFF, NA}, ON},
      {"OR", {OFF, NA}, NA},       {"OR", {ON, NA}, ON},        {"OR", {OFF, OFF, OFF}, OFF},
      {"NOR", {OFF, OFF}, ON},     {"NOR", {ON, NA}, OFF},      {"NOR", {OFF, NA}, NA},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " with " << k.sources.size() << " sources");
    // The previous case left the module online; it goes offline before the mode and the links are
    // changed.
    if (AND_State[0] != 0) Meter::offline(AND1);
    ASSERT_EQ(Meter::write_text(AND1_MODE, k.mode), 1);
    // There is one entry per input, ten sources and Latch Reset last, and 0 means not linked. A
    // case with two sources therefore leaves the third input out of the logic, which is different
    // from linking an NA source.
    std::vector<uint16_t> links(11, 0);
    for (std::size_t s = 0; s < k.sources.size(); ++s) links[s] = SWITCH[s];
    Call c;
    c.handles({links[0], links[1], links[2], 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(c.run(AND1, VYN_WRITE_INPUT_HANDLES), 1);
    for (std::size_t s = 0; s < k.sources.size(); ++s) set_source(s, k.sources[s]);
    Meter::online(AND1);
    EXPECT_EQ(result(), NA);  // from going online until the first evaluation
    meter_.pass();
    EXPECT_EQ(result(), k.result);
  }
}

TEST_F(AndOr, NoSourceLinked) {
  // Only Latch Reset linked (so the module runs): AND is on, OR is off.
  for (const char* mode : {"AND", "OR"}) {
    SCOPED_TRACE(mode);
    if (AND_State[0] != 0) Meter::offline(AND1);
    ASSERT_EQ(Meter::write_text(AND1_MODE, mode), 1);
    Meter::link(AND1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LATCH_RESET});
    Meter::online(AND1);
    meter_.pass();
    // The mode is a plain character pointer, so it is wrapped in a string to compare the text and
    // not the address.
    EXPECT_EQ(result(), std::string(mode) == "AND" ? ON : OFF);
  }
  // With nothing linked at all the module is in no sequence.
  Meter::offline(AND1);
  Meter::link(AND1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Meter::online(AND1);
  // The period still reads 1 although the pass below evaluates nothing, so the result stays at the
  // NA it got on going online.
  Call rate;
  ASSERT_EQ(rate.run(AND1, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), 1);
  meter_.pass();
  EXPECT_EQ(result(), NA);
}

TEST_F(AndOr, LatchingSequence) {
  ASSERT_EQ(Meter::write_text(AND1_UPDATE, "Latching"), 1);
  Meter::link(AND1, {SWITCH[0], SWITCH[1], 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The missing reset link is reported as soon as the links are written, before any attempt to go
  // online.
  EXPECT_EQ(Meter::state(AND1, 1), "Latch Reset input must be linked in Latching mode.");
  EXPECT_EQ(AND_State[0], 0);

  Meter::link(AND1, {SWITCH[0], SWITCH[1], 0, 0, 0, 0, 0, 0, 0, 0, LATCH_RESET});
  set_source(0, ON);
  set_source(1, ON);
  Meter::online(AND1);
  meter_.pass();
  EXPECT_EQ(result(), ON);
  EXPECT_EQ(modkit::count(AND_Trigger[0]), 1);
  // Kept to show later that a reset leaves the update time alone.
  const TimeStamp on_at = AND_UpdateTime[0];

  set_source(1, OFF);  // latched: stays on
  meter_.pass();
  EXPECT_EQ(result(), ON);

  // The pulse only takes effect in the next pass, which drops the latch and evaluates the sources
  // afresh: ON and OFF give OFF.
  ASSERT_EQ(Meter::pulse(LATCH_RESET), 1);  // a source still off: off at once, no Trigger
  meter_.pass();
  EXPECT_EQ(result(), OFF);
  ASSERT_TRUE(modkit::available(AND_prevLatchResult[0]));
  // Holds the latched value from before the reset, 1, while the result itself is already 0.
  EXPECT_EQ(AND_prevLatchResult[0].v.u32, 1u);
  EXPECT_EQ(modkit::count(AND_Trigger[0]), 1);
  EXPECT_EQ(AND_UpdateTime[0].seconds, on_at.seconds);

  set_source(1, ON);  // on again: Trigger, latched
  meter_.pass();
  EXPECT_EQ(result(), ON);
  EXPECT_EQ(modkit::count(AND_Trigger[0]), 2);
  // Two passes with a source off show that the latch holds until a reset and not just for one
  // evaluation.
  set_source(0, OFF);
  meter_.passes(2);
  EXPECT_EQ(result(), ON);
}

TEST_F(AndOr, OneEventPerChangedSourceThatChangedTheResult) {
  ASSERT_EQ(Meter::write_text(AND1_MODE, "OR"), 1);
  ASSERT_EQ(Meter::write_text(AND1_EVLOG, "Log On"), 1);
  Meter::link(AND1, {SWITCH[0], SWITCH[1], SWITCH[2], 0, 0, 0, 0, 0, 0, 0, 0});
  // The sources get a known OFF before going online, so the first evaluation has a definite result
  // to compare later changes with.
  for (std::size_t k = 0; k < 3; ++k) set_source(k, OFF);
  Meter::online(AND1);
  // Setting up may already have logged events, so the test counts from this point on.
  const std::size_t before = meter_.events().size();
  meter_.pass();  // the first evaluation: off, no event
  EXPECT_EQ(result(), OFF);
  EXPECT_EQ(meter_.events().size(), before);

  // Both writes come before a single pass, so both sources count as causes of the same change.
  set_source(0, ON);
  set_source(2, ON);  // two sources change the result: two events
  meter_.pass();
  EXPECT_EQ(result(), ON);
  auto logged = meter_.events();
  // Stops the test if the count is wrong, as the loop indexes two records past the old end.
  ASSERT_EQ(logged.size(), before + 2);
  for (std::size_t k = 0; k < 2; ++k) {
    const EventRecord& r = logged[before + k];
    EXPECT_EQ(r.priority, 15);
    EXPECT_EQ(r.state, 0);
    // The causes come in input order: k * 2 picks switches 0 and 2, and switch 1, which did not
    // change, has no event.
    EXPECT_EQ(r.cause_handle, SWITCH[k * 2]);
    EXPECT_EQ(r.cause_value.v.u32, 1u);
    EXPECT_EQ(r.effect_handle, AND1_RESULT);
    EXPECT_EQ(r.effect_value.v.u32, 1u);
  }
  // The OR is already on, so this source changes without changing the result.
  set_source(1, ON);  // no change of the result: nothing logged
  meter_.pass();
  EXPECT_EQ(meter_.events().size(), before + 2);
}

}  // namespace
