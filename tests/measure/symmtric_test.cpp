// Symmetrical components from the harmonics service's 10/12-cycle
// fundamentals: the sequences of a window, the 150/180-cycle registers after
// 15 windows, the demo values, the debug line and the complex routines they
// rest on.
#include "measure/symmtric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/map2.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "measure/en_harm.h"
#include "measure/pow.h"
#include "measure/qcalc_seam.h"
#include "support/common_calls.h"
#include "support/debug_capture.h"
#include "support/harmonics_service.h"

namespace {

constexpr uint32_t kNow = fixture::kServiceTestTime;

// The tolerance is relative, one part in 10000, so an expected 0 leaves no tolerance and the value
// must be exactly 0.
void expect_mag(float actual, double expected) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-4) << "expected " << expected;
}
// The tolerance is a fixed 0.01 and nothing is wrapped: -180 and 180 would count as different
// phases.
void expect_phase(float actual, double expected) { EXPECT_NEAR(actual, expected, 0.01) << "expected " << expected; }

// One set of voltage phasors with its wiring settings, and the magnitude and phase expected for
// the zero, positive and negative sequences.
struct Case {
  const char* name;
  Complex va, vb, vc;  // the loader's vectors
  uint16_t order;      // PhaseOrder 0 "ABC", 1 "ACB"
  uint16_t volts_mode;
  double z_mag, z_phs, p_mag, p_phs, n_mag, n_phs;
};

// Three vectors of nearly equal length, 120 degrees apart. They add up to exactly zero: 8192 -
// 4096 - 4096 and -7094 + 7094.
constexpr Complex kA{8192, 0};
constexpr Complex kB{-4096, -7094};
constexpr Complex kC{-4096, 7094};

// V1 alone puts 7.1875 in each sequence, a third of the balanced 21.56. In the last row V2 is cut
// to 90 percent, so about a tenth of 7.1875 appears as zero and negative sequence and the positive
// one drops by the same amount, 21.5607 to 20.8413. Order 1 and volts mode 1 each swap the
// positive and negative results.
const Case kCases[] = {
    {"balanced ABC", kA, kB, kC, 0, 0, 0, -90, 21.5607, 0, 0, 0},
    {"balanced, ACB", kA, kB, kC, 1, 0, 0, -90, 0, 0, 21.5607, 0},
    {"balanced, 3-wire", kA, kB, kC, 0, 1, 0, -90, 0, 0, 21.5607, 0},
    {"V1 only", kA, {0, 0}, {0, 0}, 0, 0, 7.1875, 0, 7.1875, 0, 7.1875, 0},
    {"V2 off", kA, {-3686, -6384}, kC, 0, 0, 0.7191, -59.995, 20.8413, 0, 0.7202, 59.874},
};

class SymmetricalComponents : public fixture::HarmonicsServiceTest {
 protected:
  // The order and wiring settings are globals that outlive the fixture, so they go back to 0 or
  // the next test would inherit a swapped sequence.
  void TearDown() override {
    POW_PhaseOrder = AnyData_Make(ADT_UINT16, 0);
    POW_VoltsMode = AnyData_Make(ADT_UINT16, 0);
    HarmonicsServiceTest::TearDown();
  }
  // The loader answers a quarter of the fundamental: the window carries 4 v.
  void phasors(uint16_t first_channel, const Complex& a, const Complex& b, const Complex& c) {
    const Complex v[3] = {a, b, c};
    for (uint16_t i = 0; i < 3; ++i)
      feed.set_phasor(static_cast<uint16_t>(first_channel + i), 12, Complex{4 * v[i].first, 4 * v[i].second});
  }
  // Writes both settings as well as the voltages on channels 0 to 2, so a test that wants another
  // volts mode must set it after this call.
  void setup(const Case& c) {
    POW_PhaseOrder = AnyData_Make(ADT_UINT16, c.order);
    POW_VoltsMode = AnyData_Make(ADT_UINT16, c.volts_mode);
    phasors(0, c.va, c.vb, c.vc);
  }
  // Takes a pointer to the first of six consecutive values, so it serves the window results and
  // copies of the registers alike.
  static void expect_set(const float* v, const Case& c) {
    expect_mag(v[SYM_ZERO_MAG], c.z_mag);
    expect_phase(v[SYM_ZERO_PHS], c.z_phs);
    expect_mag(v[SYM_POS_MAG], c.p_mag);
    expect_phase(v[SYM_POS_PHS], c.p_phs);
    expect_mag(v[SYM_NEG_MAG], c.n_mag);
    expect_phase(v[SYM_NEG_PHS], c.n_phs);
  }
};

TEST_F(SymmetricalComponents, SequencesOfAWindow) {
  EXPECT_FLOAT_EQ(static_cast<float>(Scale[0]), 690.0f);  // k = 4 x 690 x 1.0172526e-05
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case fed, so that the single window below is judged on its own
    // phasors.
    feed.clear();
    setup(c);
    feed.window();
    expect_set(sym_1012CycResults, c);
  }
}

// The currents use the current channels' scale and V1 as their reference,
// and are never exchanged for 3-wire wiring.
TEST_F(SymmetricalComponents, CurrentsReferToV1) {
  // With the voltages exchanged, a positive sequence in the currents shows that the exchange is
  // not applied to them.
  const Case& c = kCases[2];  // 3-wire: the voltages are exchanged
  setup(c);
  phasors(4, kA, kB, kC);
  feed.window();
  // The currents get the same vectors as the voltages, so their magnitudes differ only by the
  // ratio of the two scales.
  const double r = Scale[GC_I1N] / Scale[GC_V1N];
  const float* i = &sym_1012CycResults[SYM_CURRENT_OFFSET];
  expect_mag(i[SYM_POS_MAG], 21.5607 * r);
  expect_mag(i[SYM_NEG_MAG], 0.0);
  expect_phase(i[SYM_POS_PHS], 0.0);

  // A current vector 90 degrees behind V1.
  feed.clear();
  phasors(0, kA, {0, 0}, {0, 0});
  // ComplexPhase gives 0 for a vector on the positive imaginary axis and 90 for V1 on the real
  // axis, so the current refers to V1 as 0 - 90 = -90.
  phasors(4, Complex{0, 8192}, {0, 0}, {0, 0});
  // The pointer i still addresses the results array, which this window overwrites in place.
  feed.window();
  expect_phase(i[SYM_POS_PHS], -90.0);
}

TEST_F(SymmetricalComponents, FifteenWindowsGiveTheRegisters) {
  const Case& c = kCases[4];
  setup(c);
  // All windows carry the same phasors, so combining them must give the single-window figures of
  // the case.
  feed.windows(15);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  float values[SYM_VALUES_PER_SET];
  for (uint16_t i = 0; i < SYM_VALUES_PER_SET; ++i) {
    comtest::Call read;
    // The six values sit at consecutive handles in the order of the SYM_ indices, which lets
    // expect_set check the copy.
    ASSERT_EQ(read.run(static_cast<uint16_t>(SYM_V_150180_HANDLE + i), VYN_READ_VALUE), 1) << i;
    values[i] = AnyData_CastTo_Float(&read.a);
    comtest::Call stamp;
    ASSERT_EQ(stamp.run(static_cast<uint16_t>(SYM_V_150180_HANDLE + i), VYN_READ_TIMESTAMP), 1);
    EXPECT_EQ(static_cast<const TimeStamp*>(AnyData_CastTo_VoidPtr(&stamp.a))->seconds, kNow);
  }
  expect_set(values, c);

  // A 10-minute interval of the same windows gives the same values.
  feed.window(true);
  // The registers are read directly below, so the step has to report completion first.
  ASSERT_EQ(ENHARM_harmonicsStepTenMin(), 1);
  for (uint16_t i = 0; i < SYM_VALUES_PER_SET; ++i) values[i] = SYM_Registers[SYM_V_TEN_MIN_FIRST + i].v.f;
  expect_set(values, c);
  EXPECT_EQ(SYM_voltageUpdateTimeTenMin.seconds, kNow);
}

TEST_F(SymmetricalComponents, DemoValuesReadThePrimaries) {
  setup(kCases[0]);
  // This must follow setup, which writes the volts mode of the case and would undo the demo
  // setting.
  POW_VoltsMode = AnyData_Make(ADT_UINT16, POW_VMODE_DEMO);
  feed.window();
  // The phasors fed would give 21.5607; reading 120 shows that the demo value replaces the
  // measured one.
  EXPECT_FLOAT_EQ(sym_1012CycResults[SYM_POS_MAG], 120.0f);
  EXPECT_FLOAT_EQ(sym_1012CycResults[SYM_CURRENT_OFFSET + SYM_POS_MAG], 5.0f);
  EXPECT_FLOAT_EQ(sym_1012CycResults[SYM_NEG_MAG], 0.0f);
  feed.windows(14);
  ASSERT_EQ(ENHARM_harmonicsStep150180(), 1);
  for (uint16_t i = 0; i < 2 * SYM_VALUES_PER_SET; ++i) {
    // Index 0 to 5 is the voltage set and 6 to 11 the current set; only the positive magnitude of
    // each is nonzero.
    const float expected = i == SYM_POS_MAG ? 120.0f : i == SYM_CURRENT_OFFSET + SYM_POS_MAG ? 5.0f : 0.0f;
    EXPECT_EQ(SYM_Registers[i].type, ADT_FLOAT) << i;
    EXPECT_FLOAT_EQ(SYM_Registers[i].v.f, expected) << i;
  }
  EXPECT_EQ(SYM_voltageUpdateTime.seconds, kNow);
}

TEST_F(SymmetricalComponents, DebugLineEndsWithTheUnbalanceRatios) {
  setup(kCases[4]);
  feed.window();
  fixture::DebugCapture debug;
  SYM_print1012CycSymmetricalComponents(1, 2, 3);
  const std::string line = debug.take();
  // The ratios are percentages of the positive sequence, negative first: 0.7202 / 20.8413 = 3.4556
  // and 0.7191 / 20.8413 = 3.4504. The three arguments of the call follow them.
  EXPECT_NE(line.find(",3.4556,3.4504,1,2,3\n"), std::string::npos) << line;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(line.rfind("0.7191,-59.995", 0), 0u) << line;

  // After the reset the positive sequence is 0 and no ratio exists, so the line must show n/a in
  // place of a quotient.
  SYM_resetForTest();
  SYM_print150180CycSymmetricalComponents();
  EXPECT_EQ(debug.take(),
            "0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,n/a,n/a,");
}

TEST(ComplexRoutines, EdgeCases) {
  const Complex zero{0, 0}, one{1, 0}, minus{0, -1};
  EXPECT_FLOAT_EQ(ComplexPhase(&zero), 0.0f);
  // Phases start at the positive imaginary axis and grow clockwise: (1, 0) is at 90 and (0, -1) at
  // 180. The zero vector, which has no direction, answers 0.
  EXPECT_FLOAT_EQ(ComplexPhase(&one), 90.0f);
  EXPECT_FLOAT_EQ(ComplexPhase(&minus), 180.0f);
  Complex out{};
  // The components are integers: 1000 x cos 120 = -500 and 1000 x sin 120 = 866.03, kept as 866.
  // The shift by 240 differs only in the sign of the second part.
  const Complex thousand{1000, 0};
  sym_shift120(&thousand, &out);
  EXPECT_EQ(out.first, -500);
  EXPECT_EQ(out.second, 866);
  sym_shift240(&thousand, &out);
  EXPECT_EQ(out.first, -500);
  EXPECT_EQ(out.second, -866);
  const Complex j{0, 1};
  // The product is signed, 1 x 1 - 0 x 0 = 1, and changes sign when the operands are exchanged.
  EXPECT_EQ(ComplexCrossProduct(&one, &j), 1);
  EXPECT_EQ(ComplexCrossProduct(&j, &one), -1);
}

// The 24 registers are in the catalogue with their handles and time stamps.
TEST_F(SymmetricalComponents, RegistersInTheCatalogue) {
  // Each pair of rows holds the first and last cell of a block of six, and each block shares one
  // time stamp. The handles are not continuous: they jump from 0x5AFC to 0xB2FB between cells 11
  // and 12.
  const struct {
    uint16_t handle;
    uint16_t cell;
    const TimeStamp* stamp;
    // clang-format off
  } cases[] = {
      {0x5AF1, 0, &SYM_voltageUpdateTime},       {0x5AF6, 5, &SYM_voltageUpdateTime},
      {0x5AF7, 6, &SYM_currentUpdateTime},       {0x5AFC, 11, &SYM_currentUpdateTime},
      {0xB2FB, 12, &SYM_voltageUpdateTimeTenMin}, {0xB300, 17, &SYM_voltageUpdateTimeTenMin},
      {0xB301, 18, &SYM_currentUpdateTimeTenMin}, {0xB306, 23, &SYM_currentUpdateTimeTenMin},
  };
  // clang-format on
  for (const auto& c : cases) {
    const RegisterRow* row = REGCAT_find_handle(c.handle);
    // Stops the test here, because the checks below dereference the row.
    ASSERT_NE(row, nullptr) << c.handle;
    EXPECT_EQ(row->value, &SYM_Registers[c.cell]) << c.handle;
    EXPECT_EQ(row->decl->stamps.at(row->instance), c.stamp) << c.handle;
    // Voltage and current blocks alternate every six cells: cell 17 gives 17 % 12 = 5, the voltage
    // module, and cell 18 gives 6, the module after it.
    EXPECT_EQ(row->parent, c.cell % 12 < 6 ? SYM_MODULE_HANDLE : SYM_MODULE_HANDLE + 1) << c.handle;
  }
}

}  // namespace
