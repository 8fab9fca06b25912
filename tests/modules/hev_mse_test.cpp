// The Harmonics Evaluation and Mains Signaling Evaluation modules on the
// harmonics service's values, fed with FFT windows, over one-second passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/en_harm.h"
#include "measure/qcalc_seam.h"
#include "modules/hev.h"
#include "modules/mse.h"
#include "support/fft_windows.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using comtest::Call;
using modkit::Meter;

// First input of both modules under test. The online checks link 0x0F08 and 0x0F03 instead to get
// the refusal for an unsupported channel.
constexpr uint16_t V1_FFT = 0x0F00;

// Common ground for both modules: source registers drive their inputs, feed_ supplies the
// harmonics service with spectra, and passes of meter_ let the modules run. Valid and Enable start
// at 1, so a test has to switch them off explicitly.
class ServiceFed : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::harmonics_service_on_a_meter();
    evaluate_ = sources::pulse(0);
    reset_ = sources::pulse(1);
    valid_ = sources::boolean(0);
    enable_ = sources::boolean(1);
    demand_ = sources::number(0);
    ASSERT_EQ(Meter::write_bool(valid_, 1), 1);
    ASSERT_EQ(Meter::write_bool(enable_, 1), 1);
  }
  // The service and the seam keep their state outside the fixture, so both are reset here.
  // Otherwise the half-cycle length or the harmonics of one test would reach the next.
  void TearDown() override {
    QCALC_SEAM_reset();
    ENHARM_resetForTest();
  }
  // 150/180-cycle values of V1: a fundamental of bin magnitude 32768, order
  // 3 and interharmonic group 3 of `third`.
  void aggregate(int32_t third) {
    feed_.clear();
    feed_.set_magnitude(0, 12, 32768);
    feed_.set_magnitude(0, 36, third);
    // With the fundamental in bin 12, order 3 falls in bin 36 and order 4 in bin 48. Bin 40 lies
    // between them and so feeds the interharmonic group without adding to either order.
    feed_.set_magnitude(0, 40, third);
    // Fifteen windows of 12 cycles make the 180 cycles of one aggregate. The step must report 1,
    // or the tests would go on with values that were never completed.
    feed_.windows(15);
    ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  }
  // The module's records since `from`: "state cause-text effect-text".
  std::vector<std::string> records(uint16_t module, std::size_t from) const {
    std::vector<std::string> out;
    const std::vector<EventRecord> all = meter_.events();
    // Starts at a count taken earlier by the caller, which leaves out the records of creation and
    // setup. The filter is on the effect handle, since the cause of a limit event is the source
    // channel.
    for (std::size_t n = from; n < all.size(); ++n)
      if (all[n].effect_handle == module)
        out.push_back(std::to_string(all[n].state) + " " + comtest::event_text(all[n].cause_value) + " / " +
                      comtest::event_text(all[n].effect_value));
    return out;
  }
  uint16_t evaluate_ = 0, reset_ = 0, valid_ = 0, enable_ = 0, demand_ = 0;
  fixture::FftWindows feed_;
  Meter meter_;
};

// ---- Harmonics Evaluation ----------------------------------------------------

constexpr uint16_t HEV1 = 0x2080, LIMITS = 0x54E8, EVAL_TYPE = 0x7DD5, EVENT_PRIORITY = 0x40C3;

class HarmonicsEvaluation : public ServiceFed {
 protected:
  // Creates, sets up and links the module before it goes online. A demand of 0 leaves that input
  // unlinked, and the limits are then taken against the fundamental.
  void online(uint16_t demand = 0) {
    Meter::create(HEV_MANAGER_HANDLE, HEV1);
    ASSERT_EQ(Meter::write_u32(EVENT_PRIORITY, 30), 1);
    Meter::link(HEV1, {V1_FFT, demand, valid_, enable_, evaluate_, reset_});
    Meter::online(HEV1);
  }
  // `seconds` passes, an Evaluate pulse before the last.
  void interval(int seconds) {
    meter_.passes(seconds - 1);
    // The pulse is given before the last pass, so that pass is the one that sees it and the
    // interval lasts exactly `seconds` passes.
    ASSERT_EQ(Meter::pulse(evaluate_), 1);
    meter_.pass();
  }
  // "valid/exceeded/td/invalid", "-" for not available.
  static std::string counters() {
    std::string s;
    for (std::size_t n = 0; n < HEV_NUM_COUNTERS; ++n) {
      const AnyData& c = HEV_Counter[n][0];
      s += (n != 0 ? "/" : "") + (modkit::available(c) ? std::to_string(c.v.u32) : std::string("-"));
    }
    return s;
  }
};

TEST_F(HarmonicsEvaluation, OrderAndTotalLimitsWithTheirEvents) {
  // 3277 / 32768 is 0.1, and 983 / 32768 further down is 0.03, which lies below both limits.
  aggregate(3277);  // order 3 at 10 % of the fundamental: above its 5 % and the 8 % total
  online();
  std::size_t from = meter_.events().size();
  interval(3);  // the Evaluate comes in the third second: no complete block yet
  EXPECT_EQ(counters(), "-/-/-/-");
  interval(3);
  EXPECT_EQ(counters(), "1/1/1/0");
  EXPECT_EQ(records(HEV1, from), (std::vector<std::string>{"1 Harmonic Limit Exceeded / H3 Out of Range",
                                                           "1 Harmonic Limit Exceeded / THD Out of Range"}));
  EXPECT_EQ(meter_.events().back().cause_handle, V1_FFT);
  EXPECT_EQ(HEV_CounterTime[HEV_NUM_VALID][0].seconds, meter_.now());
  interval(4);  // still above: counted, no second event
  EXPECT_EQ(counters(), "2/2/2/0");
  aggregate(983);  // 3 %
  from = meter_.events().size();
  interval(6);
  EXPECT_EQ(counters(), "3/2/2/0");
  EXPECT_EQ(records(HEV1, from), (std::vector<std::string>{"2 Harmonic Limit Regained / H3 Back Within Range",
                                                           "2 Harmonic Limit Regained / THD Back Within Range"}));
  // Valid off ends an interval as invalid.
  ASSERT_EQ(Meter::write_bool(valid_, 0), 1);
  interval(3);
  EXPECT_EQ(counters(), "3/2/2/1");
}

TEST_F(HarmonicsEvaluation, ResetBeatsEvaluateAndDisabledPulsesAreConsumed) {
  aggregate(3277);
  online();
  meter_.passes(3);
  ASSERT_EQ(Meter::pulse(reset_), 1);
  // Four passes with an Evaluate would otherwise give a valid interval, as in the demand test, so
  // the dashes are due to the Reset.
  interval(1);  // Reset and Evaluate in one second: the reset wins
  EXPECT_EQ(counters(), "-/-/-/-");
  meter_.passes(3);
  ASSERT_EQ(Meter::write_bool(enable_, 0), 1);
  interval(1);
  ASSERT_EQ(Meter::write_bool(enable_, 1), 1);
  // A pulse held back while the module was disabled would be evaluated in this pass. The counters
  // stay not available, so it was used up.
  meter_.pass();
  EXPECT_EQ(counters(), "-/-/-/-");
  interval(1);  // the blocks gathered before are still there
  EXPECT_EQ(counters(), "1/1/1/0");
}

TEST_F(HarmonicsEvaluation, MaxDemandAtAndAboveTheLeastFundamental) {
  aggregate(3277);
  ASSERT_EQ(Meter::write_float(demand_, 0.01f), 1);
  online(demand_);
  interval(4);
  // Zeros rather than dashes: the interval counts as valid and the limit counters are written,
  // although so small a demand gives no percentage to judge.
  EXPECT_EQ(counters(), "1/0/0/0");                    // valid, no limit checked
  ASSERT_EQ(Meter::write_float(demand_, 6900.0f), 1);  // order 3 at 1 % of it
  interval(4);
  EXPECT_EQ(counters(), "2/0/0/0");
  // Order 3 is about 69 here, which is 1 % of 6900 and 100 % of 69. The spectrum is the same in
  // all three intervals, so the demand alone decides the result.
  ASSERT_EQ(Meter::write_float(demand_, 69.0f), 1);  // 100 % of it
  interval(4);
  EXPECT_EQ(counters(), "3/1/1/0");
}

TEST_F(HarmonicsEvaluation, InterharmonicGroups) {
  aggregate(3277);
  Meter::create(HEV_MANAGER_HANDLE, HEV1);
  ASSERT_EQ(Meter::write_text(EVAL_TYPE, "Interharmonics"), 1);
  // The group is at 10 %, over the 5 % of h4 but under the 20 % of h3. An exceeded limit therefore
  // proves which entry was used.
  ASSERT_EQ(Meter::write_text(LIMITS, "h4-5;h3-20"), 1);  // group 3, between orders 3 and 4, takes limit 4
  ASSERT_EQ(Meter::write_u32(EVENT_PRIORITY, 30), 1);
  Meter::link(HEV1, {V1_FFT, 0, valid_, enable_, evaluate_, reset_});
  Meter::online(HEV1);
  const std::size_t from = meter_.events().size();
  interval(4);
  // The third counter stays not available because no total is evaluated for interharmonics.
  EXPECT_EQ(counters(), "1/1/-/0");
  EXPECT_EQ(records(HEV1, from), (std::vector<std::string>{"1 Interharmonic Limit Exceeded / H4 Out of Range"}));
}

TEST_F(HarmonicsEvaluation, OnlineChecks) {
  Meter::create(HEV_MANAGER_HANDLE, HEV1);
  EXPECT_EQ(Meter::state(HEV1, 1), "The Source input must be linked.");
  Meter::link(HEV1, {0x0F08, 0, 0, 0, 0, 0});
  // Evaluate is not linked yet either, so this reply also shows that the source channel is checked
  // first. The steps below remove one obstacle at a time to reach the next message.
  EXPECT_EQ(Meter::state(HEV1, 1), "This Source input channel is not supported.");
  Meter::link(HEV1, {V1_FFT, 0, 0, 0, 0, 0});
  EXPECT_EQ(Meter::state(HEV1, 1), "The Evaluate input must be linked.");
  Meter::link(HEV1, {V1_FFT, 0, 0, 0, evaluate_, 0});
  ASSERT_EQ(Meter::write_text(LIMITS, "h2-1;h1-2"), 1);
  EXPECT_EQ(Meter::state(HEV1, 1), "Error: Harmonic out of range:  h1-2");
  EXPECT_EQ(HEV_individual_limits_table[0][0].present, 1);  // the entries before the failing one stay
  ASSERT_EQ(Meter::write_text(LIMITS, ""), 1);
  EXPECT_EQ(Meter::state(HEV1, 1), "Error: Token not found:  ");
  Call name;
  ASSERT_EQ(name.run(0x40D3, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "HEV1 Discard Ratio");
  Call setups;
  ASSERT_EQ(setups.run(HEV1, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{0x54E8, 0x40B3, 0x7DD5, 0x40C3}));
}

// ---- Mains Signaling Evaluation ------------------------------------------------

constexpr uint16_t MSE1 = 0x2100, FREQUENCY = 0x40E3, LIMIT = 0x40F3, MSE_PRIORITY = 0x4103;
constexpr uint32_t kHalfCycle60Hz = 34372;  // time-base ticks

class MainsSignaling : public ServiceFed {
 protected:
  void online() {
    Meter::create(MSE_MANAGER_HANDLE, MSE1);
    ASSERT_EQ(Meter::write_u32(FREQUENCY, 217), 1);
    ASSERT_EQ(Meter::write_u32(MSE_PRIORITY, 30), 1);
    Meter::link(MSE1, {V1_FFT, valid_, enable_, evaluate_, reset_});
    Meter::online(MSE1);
  }
  // One second: a window with a 217 Hz signal of `signal` beside the
  // fundamental (bins 5 Hz apart at 60 Hz), then a pass.
  void second(int32_t signal, int32_t fundamental = 32768) {
    feed_.clear();
    feed_.set_magnitude(0, 12, fundamental);
    // 217 Hz / 5 Hz is 43.4, so the signal goes into the nearest bin, 43.
    feed_.set_magnitude(0, 43, signal);
    feed_.window();
    meter_.pass();
  }
  static std::string counters() {
    std::string s;
    for (std::size_t n : {MSE_NUM_VALID, MSE_NUM_EXCEEDED, MSE_NUM_INVALID}) {
      const AnyData& c = MSE_Output[n][0];
      // The separator is left out for index 0, which relies on MSE_NUM_VALID being the first
      // output.
      s += (n != 0 ? "/" : "") + (modkit::available(c) ? std::to_string(c.v.u32) : std::string("-"));
    }
    return s;
  }
  static float out(std::size_t n) { return AnyData_CastTo_Float(&MSE_Output[n][0]); }
};

TEST_F(MainsSignaling, AveragesLimitAndEvents) {
  // Sets the 60 Hz line frequency for which second() lays out its bins.
  QCALC_SEAM_setHalfCycleTicks(kHalfCycle60Hz);
  online();
  const std::size_t start = meter_.events().size();
  second(3277);
  second(3277);
  // Given before the third second, so that its pass closes an interval of three seconds.
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  second(3277);
  EXPECT_EQ(counters(), "1/1/0");  // the limit 0 % is exceeded
  const float s = out(MSE_SIGNAL_MAG), f = out(MSE_FUNDAMENTAL_MAG);
  ASSERT_GT(s, 0.0f);
  ASSERT_GT(f, 0.0f);
  const float percent = s * 100 / f;
  EXPECT_EQ(records(MSE1, start), (std::vector<std::string>{"0 Limit Exceeded / Signal Out of Allowed Range"}));

  Meter::offline(MSE1);
  // The limit is written in thousandths of a percent. A measured 10.0 % becomes 10000 + 100, a
  // limit of 10.1 %, so the same signal now stays just below it.
  ASSERT_EQ(sources::write_thousandths(LIMIT, static_cast<int32_t>(percent * 1000) + 100), 1);
  Meter::online(MSE1);
  const std::size_t from = meter_.events().size();
  second(3277);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  second(3277);
  EXPECT_EQ(counters(), "1/0/0");            // online again: counted from the start
  EXPECT_TRUE(records(MSE1, from).empty());  // the status started afresh
}

TEST_F(MainsSignaling, NoFundamentalAndDisabledAtTheEvaluate) {
  QCALC_SEAM_setHalfCycleTicks(kHalfCycle60Hz);
  online();
  // Without a fundamental there is no percentage to compare with the limit. The averages are still
  // published, but the interval counts neither as valid nor as invalid.
  second(3277, 0);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  second(3277, 0);
  EXPECT_EQ(counters(), "0/0/0");  // a fundamental of 0: nothing counted
  EXPECT_EQ(out(MSE_FUNDAMENTAL_MAG), 0.0f);
  EXPECT_TRUE(modkit::available(MSE_Output[MSE_SIGNAL_MAG][0]));
  second(3277);
  ASSERT_EQ(Meter::write_bool(enable_, 0), 1);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  second(3277);  // the interval ends: averages out, counters not written
  EXPECT_GT(out(MSE_FUNDAMENTAL_MAG), 0.0f);
  EXPECT_EQ(counters(), "0/0/0");
  // The accumulation is emptied even though Enable was off, so these seconds do not run into the
  // next interval.
  EXPECT_EQ(MSE_accumulation[0].n, 0u);
  // A Reset with an Evaluate: the reset wins.
  ASSERT_EQ(Meter::write_bool(enable_, 1), 1);
  second(3277);
  ASSERT_EQ(Meter::pulse(reset_), 1);
  ASSERT_EQ(Meter::pulse(evaluate_), 1);
  second(3277);
  EXPECT_FALSE(modkit::available(MSE_Output[MSE_SIGNAL_MAG][0]));
  EXPECT_EQ(counters(), "-/-/-");
}

TEST_F(MainsSignaling, OnlineChecksAndTheSlot) {
  Meter::create(MSE_MANAGER_HANDLE, MSE1);
  EXPECT_EQ(Meter::state(MSE1, 1), "The Source input must be linked.");
  Meter::link(MSE1, {0x0F03, 0, 0, evaluate_, 0});
  EXPECT_EQ(Meter::state(MSE1, 1), "This input channel is not supported.");
  Meter::link(MSE1, {V1_FFT, 0, 0, evaluate_, 0});
  ASSERT_EQ(Meter::write_u32(FREQUENCY, 4), 1);
  EXPECT_EQ(Meter::state(MSE1, 1), "The frequency must be greater than or equal to 5 Hz.");
  Meter::link(MSE1, {V1_FFT, 0, 0, 0, 0});
  // The frequency is still 4 here, so this reply shows that the Evaluate link is checked before
  // the frequency.
  EXPECT_EQ(Meter::state(MSE1, 1), "The Evaluate input must be linked.");
  EXPECT_EQ(ENHARM_getMainsSignalMagnitude(0), -1.0f);  // no slot registered
  Meter::link(MSE1, {V1_FFT, 0, 0, evaluate_, 0});
  // 5 Hz is the lowest frequency accepted, one above the value refused before.
  ASSERT_EQ(Meter::write_u32(FREQUENCY, 5), 1);
  Meter::online(MSE1);
  // Going online registers the slot, which reads 0 until a signal is measured. Going offline gives
  // it up again, and the reading returns to -1.
  EXPECT_EQ(ENHARM_getMainsSignalMagnitude(0), 0.0f);
  Meter::offline(MSE1);
  EXPECT_EQ(ENHARM_getMainsSignalMagnitude(0), -1.0f);
}

}  // namespace
