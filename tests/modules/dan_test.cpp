// The Disturbance Analyzer on one-second passes: dips and swells per phase
// over External Numeric sources, the extremes, durations, the all-phase
// disturbance, restarts and their events, and the event limit.
#include "modules/dan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/elc.h"
#include "framework/fwlock.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t DAN_MANAGER = 0xB4, ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90, EPU_MANAGER = 0x91;
constexpr uint16_t DAN1 = 0x2180;
constexpr uint16_t PICKUP = 0x4123, DROPOUT = 0x4129, EV_PRIORITY = 0x412F;
// The two handles are 6 apart, the spacing between the limit registers of neighbouring phases.
constexpr uint16_t LIMIT1 = 0x630E, LIMIT2 = 0x6314;
constexpr uint16_t SOURCE[] = {0x5ADC, 0x5ADD, 0x5ADE};  // Ext Num 1 to 3
constexpr uint16_t NOMINAL = 0x5ADF;                     // Ext Num 4
constexpr uint16_t ENABLE = 0x608F;                      // Ext Bool 1
constexpr uint16_t RESET = 0x68AE;                       // Ext Pulse 1

// The enumeration is unscoped and based on std::size_t so that sums such as LIMIT + k index
// DAN_Output directly.
enum Out : std::size_t {
  EXTREME = DAN_EXTREME,
  DURATION = DAN_DURATION,
  DURATION_ALL = DAN_DURATION_ALL,
  START = DAN_DIST_START,
  ALL_START = DAN_DIST_ALL_START,
  END = DAN_DIST_END,
  ALL_END = DAN_DIST_ALL_END,
  LIMIT = DAN_LIMIT_EXCEEDED,
  LIMIT_ALL = DAN_LIMIT_EXCEEDED_ALL,
};

// Every test gets its own Meter with one analyzer, created but still offline and unlinked. A test
// normally calls start() once, then step() for each second, and reads the results from DAN_Output
// and the event log. Tests that need a condition the passes cannot give call DAN_Operate
// themselves.
class Analyzer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t m : {0x0D00, 0x0D01, 0x0D02, 0x0D03}) Meter::create(ENV_MANAGER, m);
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::create(EPU_MANAGER, 0x1200);
    Meter::create(DAN_MANAGER, DAN1);
    // Enable has to be true from the outset: with it false the outputs are not available and no
    // phase is followed.
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
  }
  // A dip analyzer (or a swell one) on the phases given, online.
  void start(uint32_t pickup, uint32_t dropout, std::initializer_list<uint16_t> sources, uint32_t priority = 40) {
    // Pickup decides the kind: below 100 it is a dip analyzer, above 100 a swell one. The setups
    // and links come before going online because the online check judges them together.
    ASSERT_EQ(Meter::write_u32(PICKUP, pickup), 1);
    ASSERT_EQ(Meter::write_u32(DROPOUT, dropout), 1);
    ASSERT_EQ(Meter::write_u32(EV_PRIORITY, priority), 1);
    std::vector<uint16_t> s(sources);
    // Handle 0 means unlinked, so {SOURCE[0]} gives phase 1 alone. A 0 inside the list skips a
    // phase, as in {SOURCE[0], 0, SOURCE[2]}.
    s.resize(3, 0);
    Meter::link(DAN1, {s[0], s[1], s[2], NOMINAL, ENABLE, RESET});
    Meter::online(DAN1);
  }
  static const AnyData& out(std::size_t n) { return DAN_Output[0][n]; }
  // False means either "not exceeded" or "not available". Tests where the difference matters check
  // availability separately.
  static bool exceeded(std::size_t k) { return modkit::available(out(LIMIT + k)) && out(LIMIT + k).v.u32 != 0; }
  void step(std::initializer_list<float> values) {
    // Values go to the External Numerics in phase order, whether or not the analyzer is linked to
    // them, so at most three may be given. They are all written before the pass, which therefore
    // sees them together.
    std::size_t k = 0;
    for (float v : values) EXPECT_EQ(Meter::write_float(SOURCE[k++], v), 1);
    meter_.pass();
  }
  // The analyzer's records since `from`: "state cause effect".
  std::vector<std::string> records(std::size_t from = 0) const {
    std::vector<std::string> out;
    const std::vector<EventRecord> all = meter_.events();
    for (std::size_t n = from; n < all.size(); ++n) {
      const EventRecord& r = all[n];
      // The range ends at 0x631A, two steps of 6 above LIMIT1, so it takes in the limit registers
      // of three phases. Records with other effects, including the threshold record (0B80), are
      // left out.
      if (r.effect_handle < LIMIT1 || r.effect_handle > LIMIT1 + 12) continue;
      char line[64];
      std::snprintf(line, sizeof line, "%u %04X %04X", r.state, r.cause_handle, r.effect_handle);
      out.emplace_back(line);
    }
    return out;
  }
  Meter meter_;
};

TEST_F(Analyzer, DipWithHysteresisOnANominalOf120) {
  // Readings are compared in tenths: 90 % of 120 gives 1080 for the start, 91 % gives 1092 for the
  // end. Both comparisons are strict, so a reading equal to a threshold changes nothing.
  start(90, 91, {SOURCE[0]});
  EXPECT_FALSE(modkit::available(out(LIMIT)));  // not available until the first pass
  step({120.0f});
  EXPECT_FALSE(exceeded(0));
  step({108.0f});  // 1080 is not below 1080
  EXPECT_FALSE(exceeded(0));
  step({107.9f});  // 1079 < 1080: a start
  EXPECT_TRUE(exceeded(0));
  EXPECT_EQ(modkit::count(out(START)), 1);
  // 108.0 and 109.2 sit exactly on the two thresholds, and 96.5 is the lowest reading, which
  // becomes the extreme.
  for (float v : {108.0f, 109.2f, 96.5f, 100.0f}) {
    step({v});  // within the band or beyond: no second start
    EXPECT_TRUE(exceeded(0)) << v;
  }
  EXPECT_EQ(modkit::count(out(START)), 1);
  step({109.3f});  // 1093 > 1092: the end
  EXPECT_FALSE(exceeded(0));
  EXPECT_EQ(modkit::count(out(END)), 1);
  EXPECT_EQ(out(EXTREME).type, ADT_FIXED3);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(EXTREME)), 80400);  // 96500 / 120 = 804, x 100
  EXPECT_EQ(out(DURATION).type, ADT_FIXED3);
  // The start at 107.9 is followed by four passes in the loop and the one that ends it: 5 s, held
  // in thousandths.
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(DURATION)), 5000);
  // The extreme carries the time of the pass that ended the disturbance, not of the earlier pass
  // that read 96.5.
  EXPECT_EQ(DAN_ExtremeTime[0][0].seconds, meter_.now());
  EXPECT_EQ(records(), (std::vector<std::string>{"1 5ADC 630E", "2 5ADC 630E"}));
  const std::vector<EventRecord> all = meter_.events();
  EXPECT_EQ(comtest::event_text(all[all.size() - 2].cause_value), "Disturbance Start");
  EXPECT_EQ(comtest::event_text(all.back().cause_value), "Disturbance End");
}

TEST_F(Analyzer, SwellAndDurationsEitherSideOfADay) {
  start(110, 105, {SOURCE[0]}, 0);
  step({133.0f});  // 1330 > 1320
  EXPECT_TRUE(exceeded(0));
  // This pass comes 86399 s after the start and the next step adds one more, so the disturbance
  // lasts exactly 86400 s.
  meter_.pass_after(86399);  // a day after the start
  step({125.0f});            // 1250 < 1260
  EXPECT_FALSE(exceeded(0));
  EXPECT_EQ(out(DURATION).type, ADT_FIXED3);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(DURATION)), 86400000);
  // The division drops its remainder before the multiplication by 100, so the result is 110800 and
  // not 110833.
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(EXTREME)), 110800);  // 133000 / 120 = 1108
  step({140.0f});
  meter_.pass_after(86400);
  step({100.0f});  // a day and a second
  // Exactly one day is still given in thousandths as Fixed3; a second longer, the output changes
  // to whole seconds as UINT32. A reader of Duration must look at the type first.
  EXPECT_EQ(out(DURATION).type, ADT_UINT32);
  EXPECT_EQ(out(DURATION).v.u32, 86401u);
  EXPECT_TRUE(records().empty());  // EvPriority 0
}

TEST_F(Analyzer, DisablingWhileExceededEndsOnceCausedByEnable) {
  start(90, 95, {SOURCE[0], SOURCE[1]});
  step({120.0f, 120.0f});
  step({50.0f, 120.0f});
  ASSERT_TRUE(exceeded(0));
  const std::size_t from = meter_.events().size();
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  // Several passes with Enable false show that the end is recorded on the first of them and not
  // repeated. Phase 2 was never exceeded, so it adds no record.
  meter_.passes(3);
  EXPECT_FALSE(modkit::available(out(LIMIT)));
  EXPECT_FALSE(modkit::available(out(EXTREME)));
  EXPECT_FALSE(modkit::available(out(LIMIT_ALL)));
  EXPECT_EQ(records(from), (std::vector<std::string>{"2 608F 630E"}));
  // Enabled again, the phases start from idle.
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  step({120.0f, 120.0f});
  EXPECT_FALSE(exceeded(0));
  // A Reset pulse during a disturbance ends it with the Reset as its cause.
  step({50.0f, 120.0f});
  ASSERT_EQ(Meter::pulse(RESET), 1);
  const std::size_t before_reset = meter_.events().size();
  // The source is still at 50, so this one pass records both the end caused by the Reset and a new
  // start caused by the source.
  step({50.0f, 120.0f});
  EXPECT_EQ(records(before_reset), (std::vector<std::string>{"2 68AE 630E", "1 5ADC 630E"}));
  EXPECT_EQ(comtest::event_text(meter_.events()[before_reset].cause_value), "Pulsed");
}

TEST_F(Analyzer, SourceAndNominalNotAvailableRestart) {
  start(90, 95, {SOURCE[0]});
  step({50.0f});
  ASSERT_TRUE(exceeded(0));
  ASSERT_EQ(Meter::write_float(NOMINAL, 0.0f), 1);  // not above 0
  std::size_t from = meter_.events().size();
  step({50.0f});
  EXPECT_FALSE(modkit::available(out(LIMIT)));
  // The end names the Nominal as its cause, since the source itself did not change.
  EXPECT_EQ(records(from), (std::vector<std::string>{"2 5ADF 630E"}));
  ASSERT_EQ(Meter::write_float(NOMINAL, 120.0f), 1);
  step({50.0f});
  ASSERT_TRUE(exceeded(0));
  from = meter_.events().size();
  {
    // The lock is held over both the change to the input's register and the direct call of
    // DAN_Operate, and the inner block releases it before the checks.
    FrameworkLock lock;
    MODHELP_not_available(const_cast<AnyData*>(DAN_Input[0][DAN_SOURCE].value));
    DAN_Operate(0);
  }
  EXPECT_FALSE(modkit::available(out(LIMIT)));
  EXPECT_EQ(records(from), (std::vector<std::string>{"2 5ADC 630E"}));
}

TEST_F(Analyzer, AllPhaseDisturbance) {
  start(90, 95, {SOURCE[0], 0, SOURCE[2]});  // phase 2 unlinked: never part of it
  // The 0.0 goes to a numeric the analyzer is not linked to. On a linked phase it would be a dip.
  step({120.0f, 0.0f, 120.0f});
  EXPECT_FALSE(out(LIMIT_ALL).v.u32 != 0);
  step({50.0f, 0.0f, 120.0f});
  EXPECT_EQ(out(LIMIT_ALL).v.u32, 0u);
  step({50.0f, 0.0f, 50.0f});
  EXPECT_EQ(out(LIMIT_ALL).v.u32, 1u);
  EXPECT_EQ(modkit::count(out(ALL_START)), 1);
  meter_.passes(2);
  step({50.0f, 0.0f, 120.0f});  // phase 3 ends: so does the all-phase disturbance
  EXPECT_EQ(out(LIMIT_ALL).v.u32, 0u);
  EXPECT_EQ(modkit::count(out(ALL_END)), 1);
  // The all-phase disturbance began with the step to 50 on phase 3, ran through two passes and
  // ended on the third: 3 s.
  EXPECT_EQ(AnyData_CastTo_Fixed3(&out(DURATION_ALL)), 3000);
  // A linked phase whose source is not available takes no part; with none
  // linked and available the all-phase condition holds.
  {
    FrameworkLock lock;
    for (std::size_t k : {0u, 2u}) MODHELP_not_available(const_cast<AnyData*>(DAN_Input[0][DAN_SOURCE + k].value));
    DAN_Operate(0);
  }
  EXPECT_EQ(dan_areAllAvailablePhasesInDisturbance(0), 1);
  EXPECT_EQ(out(LIMIT_ALL).v.u32, 1u);
  // The first all-phase disturbance had already ended, so the condition becoming true again counts
  // as a second start.
  EXPECT_EQ(modkit::count(out(ALL_START)), 2);
  EXPECT_EQ(DAN_Get_DisturbanceState(0), 1u);
}

// Each case presets the number of events already stored in the second, then lets two phases start
// in one call. From 69, the first start is stored normally and brings the count to 70, where the
// second start turns into the threshold record.
TEST_F(Analyzer, EventsAt69And70And71StoredInTheSecond) {
  start(90, 95, {SOURCE[0], SOURCE[1], SOURCE[2]});
  step({120.0f, 120.0f, 120.0f});
  struct Case {
    uint32_t stored;
    std::vector<std::string> written;
  };
  // clang-format off
  const Case cases[] = {
      {68, {"1 5ADC 630E", "1 5ADD 6314"}},   // both starts
      {69, {"1 5ADC 630E", "0 5ADD 0B80"}},   // the second becomes the threshold record
      {70, {"0 5ADC 0B80"}},                  // the first does; the second is dropped
      {71, {}},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    // Going back to 120 ends the disturbances of the previous case, 1200 being above the dropout
    // threshold of 1140. Without this the next case would have no new starts to record.
    step({120.0f, 120.0f, 120.0f});
    ASSERT_EQ(Meter::write_float(SOURCE[0], 50.0f), 1);
    ASSERT_EQ(Meter::write_float(SOURCE[1], 50.0f), 1);
    const std::size_t from = meter_.events().size();
    {
      FrameworkLock lock;
      // The count is set after the sources are written and directly before the call, under the
      // same lock, so that nothing else alters it in between.
      ELC_number_events_this_second.store(k.stored);
      DAN_Operate(0);
    }
    std::vector<std::string> got;
    const std::vector<EventRecord> all = meter_.events();
    // All new records are taken here, not just those records() would pass, because the threshold
    // record has 0B80 as its effect.
    for (std::size_t n = from; n < all.size(); ++n) {
      char line[64];
      std::snprintf(line, sizeof line, "%u %04X %04X", all[n].state, all[n].cause_handle, all[n].effect_handle);
      got.emplace_back(line);
    }
    EXPECT_EQ(got, k.written);
  }
}

TEST_F(Analyzer, OnlineChecksInOrder) {
  EXPECT_EQ(Meter::state(DAN1, 1), "DAN Setup Error: At Least One Source Input Must Be Linked");
  Meter::link(DAN1, {0, 0, SOURCE[2], 0, 0, 0});
  EXPECT_EQ(Meter::state(DAN1, 1), "DAN Setup Error: Nominal Input Must Be Linked");
  // Enable and Reset stay unlinked: the rows with an empty refusal show that neither is needed to
  // go online.
  Meter::link(DAN1, {0, 0, SOURCE[2], NOMINAL, 0, 0});
  struct Case {
    uint32_t pickup, dropout;
    const char* refusal;  // "" goes online
  };
  // Dropout must lie strictly between Pickup and 100, on whichever side Pickup is: 90 with 99 and
  // 110 with 101 pass, equal values do not. A value of exactly 100 has its own message.
  const Case cases[] = {
      {0, 0, "DAN Setup Error: Dropout must be between Pickup and 100"},
      {100, 90, "DAN Setup Error: Pickup cannot be set to 100"},
      {90, 100, "DAN Setup Error: Dropout cannot be set to 100"},
      {90, 99, ""},
      {90, 90, "DAN Setup Error: Dropout must be between Pickup and 100"},
      {95, 90, "DAN Setup Error: Dropout must be between Pickup and 100"},
      {110, 101, ""},
      {110, 110, "DAN Setup Error: Dropout must be between Pickup and 100"},
      {105, 110, "DAN Setup Error: Dropout must be between Pickup and 100"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.pickup << " " << k.dropout);
    ASSERT_EQ(Meter::write_u32(PICKUP, k.pickup), 1);
    ASSERT_EQ(Meter::write_u32(DROPOUT, k.dropout), 1);
    EXPECT_EQ(Meter::state(DAN1, 1), k.refusal);
    // A row that went online is taken offline again so that the next one can write its setups and
    // repeat the check.
    if (k.refusal[0] == '\0') Meter::offline(DAN1);
  }
}

TEST_F(Analyzer, ThresholdsBeyond32BitsOfProduct) {
  ASSERT_EQ(Meter::write_float(NOMINAL, 500000.0f), 1);  // 1000 % x 500,000 x 10 passes 32 bits
  start(1000, 999, {SOURCE[0]});
  // 5,000,000,000 wrapped to 32 bits is 705,032,704, or 7,050,327 after the division by 100. The
  // reading is 8,000,000 tenths, between that and the true threshold of 50,000,000.
  step({800000.0f});  // a wrapped threshold (7,050,327 tenths) would take this for a swell
  EXPECT_FALSE(exceeded(0));
  step({5000001.0f});  // above 1000 % of the nominal
  EXPECT_TRUE(exceeded(0));
}

TEST(AnalyzerThresholds, FormedIn64BitsAndHeld) {
  EXPECT_EQ(DAN_threshold(90, 120), 1080u);
  EXPECT_EQ(DAN_threshold(1000, 429497), 42949700u);  // the product passes 32 bits
  // The true result, 214,748,364,700, does not fit in 32 bits, so it is held at the largest value
  // and not wrapped.
  EXPECT_EQ(DAN_threshold(1000, 2147483647), 4294967295u);
  EXPECT_EQ(DAN_threshold(0, 120), 0u);
}

}  // namespace
