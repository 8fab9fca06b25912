// The Power Meter module: availability of the real-time registers by Volts
// Mode, setup changes refused online and accepted offline, and the answers
// of its method handler.
#include "measure/pow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/bvreg.h"
#include "framework/enreg.h"
#include "framework/map2.h"
#include "framework/nbreg.h"
#include "framework/nvreg.h"
#include "framework/regcat.h"
#include "framework/str_texts.h"
#include "measure/calc_JZ.h"
#include "measure/calibrat.h"
#include "measure/qcalc_JZ.h"
#include "measure/symmtric.h"
#include "tests/support/common_calls.h"
#include "tests/support/measure_engine.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// Short names for the columns of the mode table. They are compared with is_float, so NA says that
// a register is not float.
constexpr bool NA = false;
constexpr bool FL = true;

bool is_float(const AnyData& cell) { return cell.type == ADT_FLOAT; }
// Not the opposite of is_float: a cell of some third type fails both checks, so each test asks for
// the tag it really expects.
bool is_na(const AnyData& cell) { return cell.type == ADT_EXCEPTION; }

class PowTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::start_measurement_engine(); }
  void TearDown() override {
    // Setup writes are refused while the state is 1, so the registers are put back with the state
    // at 0 and it returns to 1 afterwards.
    POW_State = 0;
    // KvaScaleCheckRefusesAScaleAtTheLimit sets this to 1e6. Left there, it would make later
    // transformer ratio writes fail the kVA check.
    Iscale = 0.0f;
    for (uint16_t h : {uint16_t{0x7A4A}, uint16_t{0x7801}, POW_PHASE_LABELS_HANDLE, POW_PHASE_ORDER_HANDLE})
      EN_Set_Value(h, 0);
    EN_Set_Value(POW_VOLTS_MODE_HANDLE, 0);
    POW_State = 1;
    // Comes last, when the setups are at their defaults again, so that the calculation core does
    // not start the next test from this test's wiring.
    CalcInit();
  }

  // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
  // and the calling test goes on.
  static void go_offline() {
    Call c;
    // Method 1031 writes the state and takes a boolean; one call moves the three instances
    // together.
    c.boolean(0).run(POW_MODULE_HANDLE, 1031);
    ASSERT_EQ(c.result, 1);
    ASSERT_EQ(POW_State, 0);
  }
  // Returns the handler's result, 1 when the text was accepted. The module has to be offline for a
  // setup write to succeed.
  static int write_enum(uint16_t handle, const char* text) {
    Call c;
    return c.text(text).run(handle, 22);
  }
  static int write_float(uint16_t handle, float value) {
    Call c;
    // The value is set up on the call's own buffer before the float is stored in it, and the call
    // outlives the run that reads it.
    c.a = AnyData_MakeBuffer(c.buffer.data());
    AnyData_Set_Float_Point(&c.a, value);
    return c.run(handle, 22);
  }
};

// ---- availability ------------------------------------------------------------

struct ModeCase {
  uint16_t mode;
  // Each flag is the expected result of is_float for a group of registers: va also covers the MU
  // cell, kw_a the power factor of phase a, and kw_tot the total power factor.
  bool va, vc, kw_a, kw_c, vab, vbc, ic, kw_tot, sym;
};

class VoltsModeAvailability : public PowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VoltsModeAvailability, OneSecondAndMuRegistersFollowTheWiring) {
  const ModeCase m = GetParam();
  // Set in the cell directly and not by a register write, so that the tags checked below come from
  // the CalcSet_DataTypes call alone.
  POW_VoltsMode.v.u32 = m.mode;
  // Made float first; otherwise the checks at the end could pass on tags that CalcSet_DataTypes
  // had not touched.
  FrequencyRT.type = ADT_FLOAT;
  PFaLG_RT.type = ADT_FLOAT;
  CalcSet_DataTypes();
  EXPECT_EQ(is_float(VaRT), m.va);
  EXPECT_EQ(is_float(MV_VaRT), m.va);
  EXPECT_EQ(is_float(VcRT), m.vc);
  EXPECT_EQ(is_float(KWaRT), m.kw_a);
  EXPECT_EQ(is_float(PFaRT), m.kw_a);
  EXPECT_EQ(is_float(MV_KWcRT), m.kw_c);
  EXPECT_EQ(is_float(VabRT), m.vab);
  EXPECT_EQ(is_float(VbcRT), m.vbc);
  EXPECT_EQ(is_float(MV_VbcRT), m.vbc);
  EXPECT_EQ(is_float(IcRT), m.ic);
  EXPECT_EQ(is_float(KWtotalRT), m.kw_tot);
  EXPECT_EQ(is_float(PFtotalRT), m.kw_tot);
  EXPECT_EQ(is_float(SYM_Registers[0]), m.sym);
  EXPECT_EQ(is_float(SYM_Registers[23]), m.sym);
  // In every mode the PF lead/lag registers and Freq wait for the generator.
  EXPECT_TRUE(is_na(FrequencyRT));
  EXPECT_TRUE(is_na(PFaLG_RT));
  EXPECT_TRUE(is_na(PFtotalLD_RT));
  EXPECT_TRUE(is_na(I4RT));
}

// Modes 1 and 7 have no line-to-neutral voltages and no power by phase, but keep the line-to-line
// voltages and the totals. Mode 2 lacks what needs phase c, and the symmetrical components as
// well. Modes 5 and 8 are left to the next test, because they set no tags.
INSTANTIATE_TEST_SUITE_P(
    Modes, VoltsModeAvailability,
    ::testing::Values(ModeCase{0, FL, FL, FL, FL, FL, FL, FL, FL, FL}, ModeCase{3, FL, FL, FL, FL, FL, FL, FL, FL, FL},
                      ModeCase{4, FL, FL, FL, FL, FL, FL, FL, FL, FL}, ModeCase{6, FL, FL, FL, FL, FL, FL, FL, FL, FL},
                      ModeCase{1, NA, NA, NA, NA, FL, FL, FL, FL, FL}, ModeCase{7, NA, NA, NA, NA, FL, FL, FL, FL, FL},
                      ModeCase{2, FL, NA, FL, NA, FL, NA, NA, FL, NA}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return "VoltsMode" + std::to_string(info.param.mode); });

TEST_F(PowTest, UnknownVoltsModeLeavesTagsAsTheyWere) {
  for (uint16_t mode : {uint16_t{5}, uint16_t{8}}) {
    POW_VoltsMode.v.u32 = mode;
    // VaRT not available with VabRT float is also what mode 1 would give. FrequencyRT is the
    // telling one: each mode in the table above makes it not available, so it stays float only if
    // nothing was set.
    VaRT.type = ADT_EXCEPTION;
    VabRT.type = ADT_FLOAT;
    FrequencyRT.type = ADT_FLOAT;
    CalcSet_DataTypes();
    EXPECT_TRUE(is_na(VaRT));
    EXPECT_TRUE(is_float(VabRT));
    EXPECT_TRUE(is_float(FrequencyRT));
  }
}

TEST_F(PowTest, HsRegistersStayNotAvailableUntilAVoltsModeWrite) {
  // The first index of POW_RT is the instance, and 2 is HS. Starting the engine tags the other
  // instances but leaves these cells not available.
  for (int i = 0; i < POW_RT_CELLS; ++i) EXPECT_TRUE(is_na(POW_RT[2][i])) << i;
  go_offline();
  // The write goes through the register, which is what makes the HS tags follow the mode. The text
  // stands for mode 1.
  ASSERT_EQ(write_enum(POW_VOLTS_MODE_HANDLE, "35S - 3 Wire"), 1);
  EXPECT_EQ(POW_Get_VoltsMode(), 1);
  EXPECT_TRUE(is_na(HSVaRT));
  EXPECT_TRUE(is_na(HSVlnAveRT));
  EXPECT_TRUE(is_na(HSKWaRT));
  EXPECT_TRUE(is_na(HSPFcRT));
  EXPECT_TRUE(is_float(HSVabRT));
  EXPECT_TRUE(is_float(HSVllAveRT));
  EXPECT_TRUE(is_float(HSIcRT));
  EXPECT_TRUE(is_float(HSKWtotalRT));
  EXPECT_TRUE(is_float(HSPFtotalRT));
  EXPECT_TRUE(is_float(HSVunbRT));
  EXPECT_TRUE(is_float(HSV4RT));
  // Frequency, power factor lead and lag, and I4 stay not available in HS whatever this write does
  // to the voltages and powers.
  EXPECT_TRUE(is_na(HSFrequency));
  EXPECT_TRUE(is_na(HSPFaLG_RT));
  EXPECT_TRUE(is_na(HSI4RT));
  // The one-second line-to-neutral group follows too; the totals stay float.
  EXPECT_TRUE(is_na(VaRT));
  EXPECT_TRUE(is_float(KWtotalRT));
  // Reading a not-available register through its class answers exception 5.
  Call c;
  // 0x5828 is the first HS register, the phase a voltage that this wiring has just made not
  // available; method 21 reads its value.
  c.run(0x5828, 21);
  expect_exception(c, EXC_NOT_AVAILABLE, Str_NotAvailable);
}

TEST_F(PowTest, HsAvailabilityByVoltsMode) {
  // With mode 2 phases a and b are measured but c is not. The line-to-line average goes too, as it
  // would need the voltages Vbc and Vca.
  POW_VoltsMode.v.u32 = 2;
  QcalcSet_DataTypes();
  EXPECT_TRUE(is_float(HSVaRT));
  EXPECT_TRUE(is_float(HSVabRT));
  EXPECT_TRUE(is_float(HSKWbRT));
  EXPECT_TRUE(is_float(HSPFtotalRT));
  EXPECT_TRUE(is_na(HSVcRT));
  EXPECT_TRUE(is_na(HSVbcRT));
  EXPECT_TRUE(is_na(HSVllAveRT));
  EXPECT_TRUE(is_na(HSIcRT));
  EXPECT_TRUE(is_na(HSKVAcRT));
  EXPECT_TRUE(is_na(HSFrequency));

  POW_VoltsMode.v.u32 = 0;
  QcalcSet_DataTypes();
  // The two loops rely on the order of the RT_ enumerators: RT_VA to RT_PF_TOT is one unbroken run
  // that becomes float, and the power factor lead and lag cells form a second run that does not.
  // An enumerator added inside a run is tested with it.
  for (int i = RT_VA; i <= RT_PF_TOT; ++i) EXPECT_TRUE(is_float(POW_RT[2][i])) << i;
  for (int i = RT_PFLD_A; i <= RT_PFLG_TOT; ++i) EXPECT_TRUE(is_na(POW_RT[2][i])) << i;
  EXPECT_TRUE(is_float(HSVunbRT));
  EXPECT_TRUE(is_na(HSFrequency));
}

// ---- setup changes ---------------------------------------------------------

TEST_F(PowTest, SetupWritesAreRefusedOnlineAndLeaveTheValues) {
  // The refusals below mean nothing if the module is offline, so the state is checked first.
  ASSERT_EQ(POW_State, 1);
  Call c;
  c.text("35S - 3 Wire").run(POW_VOLTS_MODE_HANDLE, 22);
  expect_exception(c, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  EXPECT_EQ(POW_Get_VoltsMode(), 0);
  Call p;
  p.a = AnyData_MakeBuffer(p.buffer.data());
  AnyData_Set_Float_Point(&p.a, 480.0f);
  p.run(POW_PT_PRIM_HANDLE, 22);
  expect_exception(p, EXC_BAD_ARGUMENT, Str_NoSetupChanges);
  // The primary keeps its default of 120, equal to the secondary, so the ratio is still 1. With
  // 480 stored it would be 4.
  EXPECT_FLOAT_EQ(POW_Get_PtPrimary(), 120.0f);
  EXPECT_FLOAT_EQ(ptRatio, 1.0f);
  // Mode 1 would have made VaRT not available, so a float tag shows that the refused write had no
  // side effect.
  EXPECT_TRUE(is_float(VaRT));
}

TEST_F(PowTest, OfflineWritesRecomputeTheCalculationCore) {
  go_offline();
  // Copied for the three instances, because one setup write must move each counter by one, not
  // just that of the instance written.
  const uint32_t before[3] = {POW_Counter[0], POW_Counter[1], POW_Counter[2]};
  // Cleared so that the 1 expected below can come only from the write that follows.
  qcalc_sendPowerMeterSettings = 0;
  ASSERT_EQ(write_float(POW_PT_PRIM_HANDLE, 480.0f), 1);
  // 480 / 120 = 4. The voltage scale follows the ratio: 4 x 690 = 2760.
  EXPECT_FLOAT_EQ(ptRatio, 4.0f);
  EXPECT_DOUBLE_EQ(Scale[GC_V1N], 4.0 * 690.0);
  EXPECT_EQ(qcalc_sendPowerMeterSettings, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(POW_Counter[i], before[i] + 1) << i;
  EXPECT_EQ(VPrim.type, ADT_FLOAT);

  ASSERT_EQ(write_float(POW_CT_SEC_HANDLE, 1.0f), 1);
  // The secondary goes down to 1 while the primary stays at 5, so the ratio is 5 / 1 = 5.
  EXPECT_FLOAT_EQ(ctRatio, 5.0f);

  ASSERT_EQ(write_enum(0x7801, "Inverted"), 1);  // I1Polarity
  // Channels count V4 at index 3, so I1 is at 4 and I2 at 5.
  EXPECT_EQ(CALC_channelPolarity[4], -1);
  ASSERT_EQ(write_enum(0x7802, "Inverted"), 1);  // I2Polarity
  EXPECT_EQ(CALC_channelPolarity[5], -1);
  // In "35S - 3 Wire" the V2 and I2 polarities count as "Normal".
  ASSERT_EQ(write_enum(POW_VOLTS_MODE_HANDLE, "35S - 3 Wire"), 1);
  // The I2 setup still reads "Inverted", but this wiring overrides it with 1. I1 is not overridden
  // and keeps its -1.
  EXPECT_EQ(CALC_channelPolarity[5], 1);
  EXPECT_EQ(CALC_channelPolarity[4], -1);
  EXPECT_EQ(CALC_channelPolarity[2], -1);  // V3 negated
  // TearDown does not reset 0x7802, so the test puts I2 back to "Normal" itself.
  EXPECT_EQ(write_enum(0x7802, "Normal"), 1);
  // Out of the register's bounds: refused by the register itself.
  Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  AnyData_Set_Float_Point(&c.a, 0.5f);
  c.run(POW_PT_SEC_HANDLE, 22);
  expect_exception(c, EXC_BAD_ARGUMENT, Str_OutOfBounds);
}

TEST_F(PowTest, KvaScaleCheckRefusesAScaleAtTheLimit) {
  go_offline();
  // Nothing in this program sets the scale factors: every ratio passes.
  ASSERT_EQ(write_float(POW_PT_PRIM_HANDLE, 999999.0f), 1);
  // Set after the primary has been written. With the secondary still at 120, that write would
  // otherwise come to 999999 x 1e6 x 690 / 120, about 5.7e12, and be refused.
  Iscale = 1.0e6f;
  Call c;
  c.a = AnyData_MakeBuffer(c.buffer.data());
  AnyData_Set_Float_Point(&c.a, 999999.0f);
  c.run(POW_PT_SEC_HANDLE, 22);  // 999999 x 1e6 x 690 / 999999 < 3.3e10
  EXPECT_EQ(c.result, 1);
  // The call object is used a second time, so its argument is rebuilt before the new value goes
  // in.
  c.a = AnyData_MakeBuffer(c.buffer.data());
  AnyData_Set_Float_Point(&c.a, 1.0f);
  c.run(POW_PT_SEC_HANDLE, 22);  // 999999 x 1e6 x 690 / 1 >= 3.3e10
  expect_exception(c, EXC_BAD_ARGUMENT, Str_KVAOutOfBounds);
  // The refused 1 was not stored; the register keeps the last accepted value.
  EXPECT_FLOAT_EQ(POW_Get_PtSecondary(), 999999.0f);
  // The primary has to go first. Writing 120 to the secondary while the primary is 999999 would
  // exceed the limit, whereas 120 x 1e6 x 690 / 999999 is about 82800 and passes.
  ASSERT_EQ(write_float(POW_PT_PRIM_HANDLE, 120.0f), 1);
  ASSERT_EQ(write_float(POW_PT_SEC_HANDLE, 120.0f), 1);
}

TEST_F(PowTest, StateWriteTakesABooleanAndMovesAllThreeInstances) {
  Call bad;
  // The value 0 is a legal state, but it is refused because it comes as a 32-bit number and not as
  // a boolean.
  bad.u32(0).run(POW_MODULE_HANDLE + 2, 1031);
  expect_exception(bad, EXC_BAD_ARGUMENT, Str_WrongDataType);

  const uint32_t c1 = POW_Counter[1];
  Call off;
  // Written to the MU instance only; the loop below then reads the state of each of the three.
  ASSERT_EQ(off.boolean(0).run(POW_MODULE_HANDLE + 1, 1031), 1);
  EXPECT_EQ(POW_Counter[1], c1 + 1);
  for (uint16_t i = 0; i < 3; ++i) {
    Call s;
    s.run(static_cast<uint16_t>(POW_MODULE_HANDLE + i), 1030);
    EXPECT_EQ(AnyData_CastTo_UINT32(&s.a), 0u) << i;
  }
  // Writing the same state again changes nothing.
  Call again;
  ASSERT_EQ(again.boolean(0).run(POW_MODULE_HANDLE + 1, 1031), 1);
  // Still one more than at the start: the counter counts changes of state, not writes.
  EXPECT_EQ(POW_Counter[1], c1 + 1);
}

// ---- method answers --------------------------------------------------------

TEST_F(PowTest, IdentityAnswers) {
  const char* names[3] = {"Power Meter", "MU Power Meter", "HS Power Meter"};
  for (uint16_t i = 0; i < 3; ++i) {
    const auto h = static_cast<uint16_t>(POW_MODULE_HANDLE + i);
    Call cls, name, label, parent, isa, rate;
    ASSERT_EQ(cls.run(h, 1), 1);
    EXPECT_EQ(cls.reply_u32(), 501u);
    ASSERT_EQ(name.run(h, 2), 1);
    EXPECT_EQ(name.reply_text(), names[i]);
    ASSERT_EQ(label.run(h, 3), 1);
    EXPECT_EQ(label.reply_text(), names[i]);
    ASSERT_EQ(parent.run(h, 131), 1);
    EXPECT_EQ(AnyData_CastTo_UINT16(&parent.a), 0x98);
    // Method 133 answers 1 for 500 although the class itself reads 501, so it tests more than
    // equality with the module's own class.
    ASSERT_EQ(isa.u32(500).run(h, 133), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&isa.a), 1u);
    ASSERT_EQ(rate.run(h, 1005), 1);
    // Only the HS instance answers 7; the one-second and MU instances share 3.
    EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), i == 2 ? 7 : 3);
  }
  Call none;
  // There are three instances, so the next handle belongs to no module and even a class read is
  // refused.
  none.run(POW_MODULE_HANDLE + 3, 1);
  expect_exception(none, EXC_DOES_NOT_EXIST, Str_DoesNotExist);
}

TEST_F(PowTest, RefusedAndUnknownMethods) {
  for (uint16_t m : {uint16_t{81}, uint16_t{1001}, uint16_t{1006}}) {
    Call c;
    // The list has seven entries, one for each input of the module, yet the answer is still that
    // the method is not implemented.
    c.handles({7, 0, 0, 0, 0, 0, 0}).run(POW_MODULE_HANDLE, m, 0);
    expect_exception(c, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
  }
  Call other;
  // 1500 is no method of the module, and that gives a different exception from the known but
  // unsupported methods above.
  other.run(POW_MODULE_HANDLE, 1500, 0);
  expect_exception(other, EXC_INVALID_REQUEST, Str_GetLost);
  Call sec;
  // Method 129 takes another method's number as its argument. The state write 1031 answers 32, and
  // 1001, which the module refuses, answers 1.
  ASSERT_EQ(sec.u16(1031).run(POW_MODULE_HANDLE, 129), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&sec.a), 32);
  Call never;
  ASSERT_EQ(never.u16(1001).run(POW_MODULE_HANDLE, 129), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&never.a), 1);
  Call all;
  ASSERT_EQ(all.run(POW_MODULE_HANDLE, 130), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&all.a, 0), 42);
}

TEST_F(PowTest, InputLists) {
  Call links, classes, names;
  ASSERT_EQ(links.run(POW_MODULE_HANDLE + 1, 1000), 1);
  // These are the outputs of the six correction modules; 0x0F19, for one, is that of I1. The
  // closing 0 holds the place of the seventh input, "Enable", which has no link.
  EXPECT_EQ(links.list(), (std::vector<uint16_t>{0x0F16, 0x0F17, 0x0F18, 0x0F19, 0x0F1A, 0x0F1B, 0}));
  ASSERT_EQ(classes.run(POW_MODULE_HANDLE, 1002), 1);
  EXPECT_EQ(classes.a.type, ADT_INPUT_CLASSES);
  EXPECT_EQ(classes.list(), (std::vector<uint16_t>{2, 1, 6, 6, 1, 29, 1, 1, 1, 1, 21}));
  ASSERT_EQ(names.run(POW_MODULE_HANDLE, 1007), 1);
  EXPECT_EQ(names.a.type, ADT_STRING_LIST);
  const char* expected[7] = {"V1", "V2", "V3", "I1", "I2", "I3", "Enable"};
  // Strings in the list are numbered from 1, hence i + 1: "V1" is element 1 and "Enable" is
  // element 7.
  for (uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(AnyData_Get_StrPtr_ARRAY_Element(&names.a, i + 1), expected[i]) << i;
}

std::vector<uint16_t> run_of(uint16_t first, uint16_t last) {
  std::vector<uint16_t> v;
  // Both ends are included. The counter is wider than a handle, so a run that ends at 0xFFFF still
  // stops instead of wrapping round to 0.
  for (uint32_t h = first; h <= last; ++h) v.push_back(static_cast<uint16_t>(h));
  return v;
}

std::vector<uint16_t> cat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> v;
  // Keeps the order of the parts, which matters because the lists are compared element by element.
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

TEST_F(PowTest, OutputListsWithTheirHoles) {
  Call one, mu, hs;
  ASSERT_EQ(one.run(POW_MODULE_HANDLE, 1003), 1);
  ASSERT_EQ(mu.run(POW_MODULE_HANDLE + 1, 1003), 1);
  ASSERT_EQ(hs.run(POW_MODULE_HANDLE + 2, 1003), 1);
  EXPECT_EQ(one.a.type, ADT_HANDLE_LIST);
  // The one-second and MU lists differ only in their first 24 handles and share these 25, which
  // makes 49. The zeros hold places without a register, so that a position keeps its meaning.
  const auto shared = cat({run_of(0x61FB, 0x61FE), run_of(0x5818, 0x5825), {0, 0, 0, 0, 0x6000, 0x5827, 0x1100}});
  EXPECT_EQ(one.list(), cat({run_of(0x5800, 0x5817), shared}));
  EXPECT_EQ(mu.list(), cat({run_of(0x5B23, 0x5B3A), shared}));
  // Also 24 + 4 + 14 + 7 = 49 entries. HS has no quadrant registers and no phase reversal, so
  // those places are 0 and the later registers stay at the same positions as in the other lists.
  EXPECT_EQ(hs.list(),
            cat({run_of(0x5828, 0x583F), {0, 0, 0, 0}, run_of(0x5840, 0x584D), {0, 0, 0, 0, 0, 0x584F, 0x1100}}));
  // Every listed register exists.
  for (const Call* c : {&one, &mu, &hs}) {
    for (uint16_t h : c->list()) {
      // A 0 is a hole, and 0x1100 closes the list without being looked up in the catalogue here.
      if (h != 0 && h != 0x1100) {
        EXPECT_NE(REGCAT_find_handle(h), nullptr) << std::hex << h;
      }
    }
  }
}

TEST_F(PowTest, SetupListWithItsHoles) {
  const std::vector<uint16_t> expected = {0x7800, 0x7000, 0x7001, 0x7002, 0x7003, 0, 0,      0,      0,
                                          0,      0,      0x7A4A, 0x7A4B, 0x7A4C, 0, 0x7801, 0x7802, 0x7803,
                                          0,      0,      0x7804, 0,      0x7805, 0, 0x8E8D};
  // The three instances share one set of setup registers, so a write through any of these handles
  // concerns them all.
  for (uint16_t i = 0; i < 3; ++i) {
    Call c;
    ASSERT_EQ(c.run(static_cast<uint16_t>(POW_MODULE_HANDLE + i), 1004), 1);
    EXPECT_EQ(c.list(), expected) << i;
  }
  for (uint16_t h : expected) {
    if (h != 0) {
      EXPECT_NE(REGCAT_find_handle(h), nullptr) << std::hex << h;
    }
  }
  // The catalogue may report problems of other modules; only those whose text mentions class 501
  // fail this test.
  for (const std::string& problem : REGCAT_problems())
    EXPECT_EQ(problem.find("class 501"), std::string::npos) << problem;
}

TEST_F(PowTest, RegisterNames) {
  struct Case {
    uint16_t handle;
    const char* name;
  };
  for (const Case& k :
       {Case{0x7002, "CT Prim"}, Case{0x7800, "Volts Mode"}, Case{0x8E8D, "kVA tot Method"}, Case{0x7005, "I4 CT Sec"},
        Case{0x5800, "Vln a"}, Case{0x5B23, "MU Vln a"}, Case{0x583F, "HS kVA tot"}, Case{0x5818, "PF sign a"},
        Case{0x584D, "HS I unbal"}, Case{0x6000, "Phase Rev"}, Case{0x584F, "HS Freq"}, Case{0x5B3B, "MU I 4"},
        Case{0x61FE, "Quadrant 4"}}) {
    Call c;
    ASSERT_EQ(c.run(k.handle, 2), 1) << std::hex << k.handle;
    EXPECT_EQ(c.reply_text(), k.name) << std::hex << k.handle;
  }
  Call foreign;
  // The requester belongs to the one-second instance. The HS instance names its own registers and
  // answers a bad handle for this one, although the register exists.
  foreign.run(POW_MODULE_HANDLE + 2, 30002, 0x5800);  // the one-second register is not the HS instance's
  expect_exception(foreign, EXC_NOT_AVAILABLE, Str_BadHandle);
}

TEST_F(PowTest, PhaseLabelledNames) {
  Call abc;
  // With the default labels there is no relabelled name to give, so even a register with a phase
  // is refused until another label set is chosen.
  abc.run(POW_MODULE_HANDLE + 2, 30038, 0x5848);  // HS "PF lag a"
  expect_exception(abc, EXC_NOT_AVAILABLE, Str_BadHandle);
  go_offline();
  ASSERT_EQ(write_enum(POW_PHASE_LABELS_HANDLE, "RST"), 1);
  struct Case {
    uint16_t instance;
    uint16_t handle;
    const char* text;
  };
  // The labels r, s, t take the places of a, b, c. Line-to-line names carry two letters and wrap
  // round at the end: 0x5804 is "rs" and 0x5806 is "tr".
  for (const Case& k :
       {Case{2, 0x5848, "HS PF lag r"}, Case{0, 0x5800, "Vln r"}, Case{0, 0x5804, "Vll rs"}, Case{0, 0x5806, "Vll tr"},
        Case{1, 0x5B2D, "MU I t"}, Case{1, 0x5B28, "MU Vll st"}, Case{0, 0x5812, "kVAR t"}}) {
    Call c;
    ASSERT_EQ(c.run(static_cast<uint16_t>(POW_MODULE_HANDLE + k.instance), 30038, k.handle), 1) << k.text;
    EXPECT_EQ(c.a.type, ADT_UINT8_ARRAY);
    EXPECT_EQ(c.reply_text(), k.text);
  }
  ASSERT_EQ(write_enum(POW_PHASE_LABELS_HANDLE, "123"), 1);
  Call one;
  // 0x5805 is the second line-to-line voltage, so with the labels 1, 2, 3 it reads "23".
  ASSERT_EQ(one.run(POW_MODULE_HANDLE, 30038, 0x5805), 1);
  EXPECT_EQ(one.reply_text(), "Vll 23");
  Call avg;
  avg.run(POW_MODULE_HANDLE, 30038, 0x5803);  // "Vln avg" has no phase
  expect_exception(avg, EXC_NOT_AVAILABLE, Str_BadHandle);
  // The register's own default label asks its module.
  Call label;
  // This asks the register and not the module. The second line-to-neutral voltage must show the
  // chosen label 2, which proves that the request reaches the module.
  ASSERT_EQ(label.run(0x5801, 3), 1);
  EXPECT_EQ(label.reply_text(), "Vln 2");
}

TEST_F(PowTest, SetupCounterAndSanity) {
  Call w;
  // Method 1020 sets the setup counter that method 80 reads back.
  ASSERT_EQ(w.u32(41).run(POW_MODULE_HANDLE + 2, 1020), 1);
  Call r;
  ASSERT_EQ(r.run(POW_MODULE_HANDLE + 2, 80), 1);
  EXPECT_EQ(r.reply_u32(), 41u);
  Call s;
  EXPECT_EQ(s.run(POW_MODULE_HANDLE, 30029, 0), 1);
}

}  // namespace
