// The Sag/Swell module on one-second passes with a fixed clock: a
// disturbance and its statistics, the sub-disturbances, the cut-off
// reasons, the 64-bit energy, and the checks of going online.
#include "modules/sag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/str_texts.h"
#include "measure/pow.h"
#include "modules/ext.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t SAG_MANAGER = 0x8B;
constexpr uint16_t ENV_MANAGER = 0x8F;
constexpr uint16_t EBV_MANAGER = 0x90;
// The four handles follow the order of the External Numeric modules that SetUp creates at 0x0D00
// to 0x0D03, so kNominal is the fourth module's value.
constexpr uint16_t kV1 = 0x5ADC, kV2 = 0x5ADD, kV3 = 0x5ADE, kNominal = 0x5ADF;  // External Numerics 1-4
constexpr uint16_t kEnable = 0x608F;                                             // External Boolean 1

constexpr uint16_t kSwellLim = 0x7214, kSagLim = 0x7216, kChangeCrit = 0x7218, kNomVolts = 0x721A;
constexpr uint16_t kHysteresis = 0xB8C8, kEvPriority = 0x721C;

class SagSwell : public ::testing::Test {
 protected:
  void SetUp() override {
    // The External modules must exist before online() links their handles. SetUp leaves the
    // Sag/Swell module offline, so a test can still change setups or links before it calls
    // online().
    for (uint16_t m = 0; m < 4; ++m) Meter::create(ENV_MANAGER, static_cast<uint16_t>(0x0D00 + m));
    Meter::create(EBV_MANAGER, 0x1180);
    Meter::write_bool(kEnable, 1);
    Meter::create(SAG_MANAGER, SAG_MODULE_HANDLE);
    setups(120, 90, 110, 2);
    volts(120, 120, 120);
  }
  // Setups while offline, then online linked to the External Numerics.
  static void setups(uint32_t nominal, uint32_t sag, uint32_t swell, uint32_t hysteresis) {
    // Setup writes are made offline because the asserts expect them to be accepted. kChangeCrit is
    // not written here, so it keeps the value it had after create. The module stays offline
    // afterwards.
    Meter::offline(SAG_MODULE_HANDLE);
    ASSERT_EQ(Meter::write_u32(kSagLim, sag), 1);
    ASSERT_EQ(Meter::write_u32(kSwellLim, swell), 1);
    ASSERT_EQ(Meter::write_u32(kHysteresis, hysteresis), 1);
    ASSERT_EQ(Meter::write_u32(kNomVolts, nominal), 1);
    ASSERT_EQ(Meter::write_u32(kEvPriority, 127), 1);
  }
  // Nine input slots in fixed order: V1 to V3, three more voltages, VoltsMode, nominal, enable. A
  // 0 leaves a slot unlinked; with the nominal slot at 0 the module works from the Nom Volts
  // setup, which is why SAG_DistNominal reads 120 in the first test.
  static void online(std::initializer_list<uint16_t> links = {kV1, kV2, kV3, 0, 0, 0, 0x7800, 0, kEnable}) {
    Meter::link(SAG_MODULE_HANDLE, links);
    Meter::online(SAG_MODULE_HANDLE);
  }
  static void volts(float v1, float v2, float v3) {
    Meter::write_float(kV1, v1);
    Meter::write_float(kV2, v2);
    Meter::write_float(kV3, v3);
  }
  // One pass with V1 at v (V2 and V3 at 120).
  void step(float v) {
    // V2 and V3 keep what volts() last wrote, so in the energy test they stay at 1 V.
    Meter::write_float(kV1, v);
    meter.pass();
  }
  // The alarm events of the module, as {state, cause text}.
  std::vector<std::pair<int, std::string>> alarms() const {
    std::vector<std::pair<int, std::string>> out;
    // Matching both cause and effect handle drops log entries that are not changes of the
    // disturbance state. State 1 is a start, state 2 an end or a cut-off.
    for (const EventRecord& r : meter.events())
      if (r.cause_handle == SAG_MODULE_HANDLE && r.effect_handle == SAG_DIST_STATE_HANDLE)
        out.emplace_back(r.state, comtest::event_text(r.cause_value));
    return out;
  }
  Meter meter;
};

double value(const AnyData& cell) { return modkit::number(cell); }

TEST_F(SagSwell, OneDisturbanceOnV1) {
  online();
  // A first pass at nominal gives an undisturbed baseline. The pulse counts are read after it and
  // compared as differences, so their starting values do not matter.
  meter.pass();
  EXPECT_EQ(SAG_Get_DistState(), 0u);
  const uint16_t starts = modkit::count(SAG_DistStart), ends = modkit::count(SAG_DistEnd);
  step(107);  // 89.17 %: below the sag limit
  EXPECT_EQ(SAG_Get_DistState(), 1u);
  EXPECT_EQ(modkit::count(SAG_DistStart), starts + 1);
  step(109);  // 90.83 %: still below the limit plus the hysteresis
  EXPECT_EQ(SAG_Get_DistState(), 1u);
  step(111);  // 92.5 %: back
  EXPECT_EQ(SAG_Get_DistState(), 0u);
  EXPECT_EQ(modkit::count(SAG_DistEnd), ends + 1);

  // The 111 V pass that ends the disturbance is not in its statistics: the maximum is 109 V / 120
  // V = 90.83 %, not 92.5 %.
  EXPECT_NEAR(value(SAG_DistMin[0]), 89.1667, 1e-4);
  EXPECT_NEAR(value(SAG_DistMax[0]), 90.8333, 1e-4);
  EXPECT_EQ(value(SAG_DistAvg[0]), 90);
  // Energy is a mean square in percent, not a sum over time. With 256 counts per unit, 107 V and
  // 109 V are 228 and 232; (228² + 232²) / 2 = 52904, over 65536 that is 80.7 %, which reads as
  // 80.
  EXPECT_EQ(value(SAG_DistEngy[0]), 80);
  EXPECT_EQ(SAG_DistDur.type, ADT_FIXED3);
  // Thousandths of a second: from the pass that saw 107 V to the pass that saw 111 V is two
  // one-second passes.
  EXPECT_EQ(AnyData_CastTo_Fixed3(&SAG_DistDur), 2000);
  EXPECT_EQ(value(SAG_SubAvg[0]), 90);
  EXPECT_EQ(AnyData_CastTo_Fixed3(&SAG_SubDur[0]), 2000);
  EXPECT_EQ(value(SAG_DistNominal), 120);
  // V2 and V3 stayed at nominal but still get statistics for the disturbance on V1.
  EXPECT_EQ(value(SAG_DistMin[1]), 100);
  EXPECT_EQ(value(SAG_DistAvg[2]), 100);
  EXPECT_EQ(SAG_EndResultsTime.seconds, meter.now());
  EXPECT_EQ(alarms(), (std::vector<std::pair<int, std::string>>{{1, "Disturbance Start"}, {2, "Disturbance End"}}));
  for (const EventRecord& r : meter.events()) {
    if (r.cause_handle == SAG_MODULE_HANDLE) {
      EXPECT_EQ(r.priority, 127);
    }
  }
}

// Above a day the duration is whole seconds (uint32).
TEST_F(SagSwell, DurationAboveADayInSeconds) {
  online();
  meter.pass();
  step(50);
  // The clock jumps 25 hours past the start of the disturbance and the pass is run directly, so
  // one pass ends it 90000 s later, beyond the 86400 s of a day.
  HOST_set_fixed_time(meter.now() + 90000);
  Meter::write_float(kV1, 120);
  MAIN_module_execution_pass();
  EXPECT_EQ(SAG_DistDur.type, ADT_UINT32);
  EXPECT_EQ(AnyData_CastTo_UINT32(&SAG_DistDur), 90000u);
}

// A move by more than the change criterion (10 % of nominal) closes a
// sub-disturbance and pulses its trigger.
TEST_F(SagSwell, SubDisturbances) {
  online();
  meter.pass();
  const uint16_t trig = modkit::count(SAG_SubTrig[0]);
  // The start of the disturbance itself pulses the trigger, but no sub-disturbance has closed yet,
  // so there is no average to show.
  step(60);
  EXPECT_EQ(modkit::count(SAG_SubTrig[0]), trig + 1);
  EXPECT_FALSE(modkit::available(SAG_SubAvg[0]));
  step(62);  // within the criterion
  EXPECT_EQ(modkit::count(SAG_SubTrig[0]), trig + 1);
  // The criterion is 12 V here. The 90 V sample opens the next sub-disturbance and stays out of
  // the average of the one it closes, which covers 60 V and 62 V.
  step(90);  // 30 V on: a boundary
  EXPECT_EQ(modkit::count(SAG_SubTrig[0]), trig + 2);
  EXPECT_EQ(value(SAG_SubAvg[0]), 51);  // (128 + 132) / 2 per unit = 50.8 %
  EXPECT_EQ(AnyData_CastTo_Fixed3(&SAG_SubDur[0]), 2000);
  // The end of the disturbance also closes the last sub-disturbance, whose one sample was 90 V, or
  // 75 %. The minimum still covers the whole disturbance: 60 V is 50 %.
  step(120);
  EXPECT_EQ(value(SAG_SubAvg[0]), 75);
  EXPECT_EQ(value(SAG_DistMin[0]), 50);
}

// With a nominal of 1 V, 300 V is 76800 per unit: its square needs 64 bits.
TEST_F(SagSwell, EnergyOfLargeValues) {
  setups(1, 90, 110, 2);
  // The voltages must drop to the new nominal before going online; 120 V on a nominal of 1 V would
  // be a swell from the first pass.
  volts(1, 1, 1);
  online();
  meter.pass();
  step(300);
  step(300);
  step(1);
  // 76800² is 5898240000, more than 32 bits hold. Divided by 65536 it is 90000 per unit, or
  // 9000000 %. Two equal samples give the same mean as one.
  EXPECT_EQ(AnyData_CastTo_UINT32(&SAG_DistEngy[0]), 9000000u);
  EXPECT_EQ(AnyData_CastTo_UINT32(&SAG_DistAvg[0]), 30000u);
}

struct CutCase {
  const char* name;
  const char* reason;
  // A plain function pointer, so the lambdas in the table cannot capture and work through static
  // helpers and globals.
  void (*cut)();
  bool restarts;  // evaluation goes on after the cut, so V1 starts a new disturbance
};

// A running disturbance is cut off, with its reason, and the results go
// not available.
TEST_F(SagSwell, CutOffReasons) {
  const CutCase cases[] = {
      {"disabled", "Module Disabled", [] { Meter::write_bool(kEnable, 0); }, false},
      {"input", "Input Not Available",
       [] {
         Call c;
         c.a.type = ADT_MAKE_NOT_AVAILABLE;
         c.run(kV2, VYN_WRITE_VALUE);
       },
       false},
      {"nominal", "Nominal is <= 0", [] { Meter::write_float(kNominal, 0); }, false},
      {"volts mode", "VoltsMode changed", [] { POW_VoltsMode.v.u16 = POW_VMODE_35S; }, true},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case undoes the cut of the one before it: the log is emptied so that alarms() starts
    // from nothing, and voltages, enable, nominal and VoltsMode go back to normal before the
    // module is online again.
    comtest::reset_event_log();
    Meter::offline(SAG_MODULE_HANDLE);
    volts(120, 120, 120);
    Meter::write_bool(kEnable, 1);
    Meter::write_float(kNominal, 120);
    POW_VoltsMode.v.u16 = 0;
    online({kV1, kV2, kV3, kV1, kV2, kV3, 0x7800, kNominal, kEnable});
    meter.pass();
    step(50);
    ASSERT_EQ(SAG_Get_DistState(), 1u);
    c.cut();
    meter.pass();
    std::vector<std::pair<int, std::string>> expected = {{1, "Disturbance Start"}, {2, c.reason}};
    // V1 is still at 50 V, so when evaluation goes on, the same pass logs the cut-off and then a
    // new start.
    if (c.restarts) expected.emplace_back(1, "Disturbance Start");
    EXPECT_EQ(alarms(), expected);
    EXPECT_FALSE(modkit::available(SAG_DistMin[0]));
    EXPECT_FALSE(modkit::available(SAG_DistDur));
    // The cause of the cut persists in this second pass and must not be logged again.
    meter.pass();
    EXPECT_EQ(alarms().size(), expected.size()) << "logged once";
  }
  // The last case leaves 35S in this global, which would carry over into later tests.
  POW_VoltsMode.v.u16 = 0;
}

TEST_F(SagSwell, GoingOnlineChecksTheSetup) {
  struct Case {
    std::vector<uint16_t> links;
    uint32_t sag, swell, hysteresis;
    const char* refusal;
  };
  // clang-format off
  const Case cases[] = {
      {{kV1, 0, 0, 0, 0, 0, 0x7801, 0, 0}, 90, 110, 2,
       "Sag/Swell setup error: VoltsMode input restricted to POW1 VoltsMode"},
      {{0, 0, 0, 0, 0, 0, 0x7800, 0, 0}, 90, 110, 2,
       "Sag/Swell setup error: at least one Voltage input must be linked"},
      {{0, 0, 0, kV1, 0, 0, 0, 0, 0}, 90, 110, 2, "Sag/Swell setup error: at least one of V1-V3 inputs must be linked"},
      {{kV1, 0, 0, 0, 0, 0, 0, 0, 0}, 90, 110, 15,
       "Sag/Swell setup error: hysteresis cannot be greater than the                      difference between "
       "100% and the Sag/Swell Limit"},
      {{kV1, 0, 0, 0, 0, 0, 0, 0, 0}, 88, 110, 11,
       "Sag/Swell setup error: hysteresis cannot be greater than the                      difference between "
       "the Swell Limit and 100%"},
      {{0, 0, 0, kV1, 0, 0, 0x7800, 0, 0}, 90, 110, 10, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // With limits 90 and 110 both margins are 10, so a hysteresis of 15 breaks both and the sag
    // message wins. Limits 88 and 110 leave 12 and 10, so 11 breaks only the swell side. A
    // hysteresis equal to the margin, 10, is accepted.
    setups(120, c.sag, c.swell, c.hysteresis);
    Call link;
    link.a = AnyData_MakeBuffer(link.buffer.data());
    link.a.type = ADT_HANDLE_LIST;
    // Element 0 of a handle list is its length; the nine links follow from element 1.
    AnyData_Set_UINT16_ARRAY_Element(&link.a, 9, 0);
    for (uint32_t k = 0; k < 9; ++k) AnyData_Set_UINT16_ARRAY_Element(&link.a, c.links[k], k + 1);
    // Writing the links succeeds even for a bad setup; the refusal comes as text when the module
    // is asked to go online.
    ASSERT_EQ(link.run(SAG_MODULE_HANDLE, VYN_WRITE_INPUT_HANDLES), 1);
    EXPECT_EQ(Meter::state(SAG_MODULE_HANDLE, 1), c.refusal);
  }
  const std::string text = Meter::state(SAG_MODULE_HANDLE, 0);
  EXPECT_EQ(text, "");
}

// Create links the Power Meter's high-speed voltages; the names and lists.
TEST_F(SagSwell, CreateLinksAndNames) {
  Call inputs;
  ASSERT_EQ(inputs.run(SAG_MODULE_HANDLE, VYN_READ_INPUT_HANDLES), 1);
  // SetUp never calls online(), so these are still the links made at create, with nominal and
  // enable unlinked.
  EXPECT_EQ(inputs.list(), (std::vector<uint16_t>{0x5828, 0x5829, 0x582A, 0x582C, 0x582D, 0x582E, 0x7800, 0, 0}));
  Call setups;
  ASSERT_EQ(setups.run(SAG_MODULE_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{0x7214, 0x7216, 0x7218, 0x721A, 0xB8C8, 0x721C}));
  Call outputs;
  ASSERT_EQ(outputs.run(SAG_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  const std::vector<uint16_t> list = outputs.list();
  ASSERT_EQ(list.size(), 27u);
  EXPECT_EQ(list[0], 0x60D1);
  EXPECT_EQ(list[4], 0x5AFF);
  EXPECT_EQ(list[16], 0x5DD8);
  EXPECT_EQ(list[25], 0x5B21);
  EXPECT_EQ(list[26], 0x1100);
  for (const auto& [handle, name] : {std::pair<uint16_t, const char*>{0x60D1, "SS1 DistState"},
                                     {0x5B21, "SS1 SubV3Dur"},
                                     {0xB8C8, "SS1 Hysteresis"}}) {
    Call c;
    ASSERT_EQ(c.run(handle, VYN_READ_NAME), 1);
    EXPECT_EQ(c.reply_text(), name);
  }
  Call c1021;
  c1021.run(SAG_MODULE_HANDLE, 1021);
  comtest::expect_exception(c1021, 4, "Not implemented");
}

}  // namespace
