// The fixed measurement modules as a client reads them: names, lists,
// refusals, the register names they give, and the harmonic values their
// outputs show after the first seconds.
#include "measure/measmods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/module_kit.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using modkit::Meter;

// A text answer: the module's name or label, or a register's name asked
// of the module (30002 with the register as requester).
struct TextCase {
  uint16_t module;
  uint16_t method;
  // The client for a name or label read; for VYN_INT_REGISTER_NAME it is the handle of the
  // register whose name is wanted.
  uint16_t requester;
  const char* text;  // null: exception 5 "Invalid Handle"
};

TEST(MeasurementModules, NamesAndRegisterNames) {
  Meter meter;
  // The name follows the requester and not the module asked: 0x0700 is the V1 module, yet it
  // answers "I1 FFT" for 0x0F03. Harmonic names come from the position within a channel's run of
  // handles. 0x593E is 62 after 0x5900 and so reads "V1 HD 63", and 0x5983 is 65 after the first
  // V2 handle 0x5942, which makes it "V2 Tot OddHD".
  const TextCase cases[] = {
      {0x0700, VYN_READ_NAME, comtest::CLIENT, "V1 FFT"},
      {0x0703, VYN_READ_NAME, comtest::CLIENT, "I1 FFT"},
      {0x0705, VYN_READ_LABEL, comtest::CLIENT, "I3 FFT"},
      {0x0700, VYN_INT_REGISTER_NAME, 0x0F03, "I1 FFT"},
      {0x0700, VYN_INT_REGISTER_NAME, 0x0F14, "V4 FFT"},
      {0x0700, VYN_INT_REGISTER_NAME, 0x0F15, "I5 FFT"},
      {0x0700, VYN_INT_REGISTER_NAME, 0x0F07, nullptr},
      {0x0780, VYN_READ_NAME, comtest::CLIENT, "V1 Harmonics"},
      {0x0785, VYN_READ_NAME, comtest::CLIENT, "I3 Harmonics"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5900, "V1 HD 1"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x593E, "V1 HD 63"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x593F, "V1 Total HD"},
      {0x0781, VYN_INT_REGISTER_NAME, 0x5983, "V2 Tot OddHD"},
      {0x0783, VYN_INT_REGISTER_NAME, 0x5A08, "I1 K Factor"},
      {0x0785, VYN_INT_REGISTER_NAME, 0x5EDC, "I3 Crest Factor"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5E54, "V4 HD 1"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5E95, "V4 Tot OddHD"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5A8F, "I4 HD 1"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5AD1, "I4 K Factor"},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5EDD, "I4 Crest Factor"},
      {0x0780, VYN_INT_REGISTER_NAME, 0xB2B0, "V1 Phasor Magnitude"},
      {0x0780, VYN_INT_REGISTER_NAME, 0xB2B7, "V4 Phasor Magnitude"},
      {0x0780, VYN_INT_REGISTER_NAME, 0xB2BC, "I1 Phasor Angle"},
      {0x0780, VYN_INT_REGISTER_NAME, 0xB2B8, nullptr},  // ninth position: no prefix
      {0x0780, VYN_INT_REGISTER_NAME, 0xB2C1, nullptr},
      {0x0780, VYN_INT_REGISTER_NAME, 0x5800, nullptr},
      {0x0E80, VYN_READ_NAME, comtest::CLIENT, "V Symm Comp"},
      {0x0E81, VYN_READ_NAME, comtest::CLIENT, "I Symm Comp"},
      {0x0E80, VYN_INT_REGISTER_NAME, 0x5AF3, "V PosSeqMag"},
      {0x0E81, VYN_INT_REGISTER_NAME, 0x5AFC, "I NegSeqPhs"},
      {0x0E80, VYN_INT_REGISTER_NAME, 0xB2FB, "V ZeroSeqMag 10m"},
      {0x0E80, VYN_INT_REGISTER_NAME, 0x5900, nullptr},
      {0x0C80, VYN_INT_REGISTER_NAME, 0x0F07, "V1"},
      {0x0C80, VYN_INT_REGISTER_NAME, 0x0F11, "AUX4"},
      {0x0C80, VYN_INT_REGISTER_NAME, 0x0F13, "I5"},
      {0x0C80, VYN_INT_REGISTER_NAME, 0x0F14, nullptr},
  };
  for (const TextCase& k : cases) {
    Call c;
    c.run(k.module, k.method, k.requester);
    if (k.text == nullptr) {
      expect_exception(c, 5, "Invalid Handle");
    } else {
      // An expectation and not an assertion, so that one wrong name does not hide the cases after
      // it.
      EXPECT_EQ(c.result, 1) << std::hex << k.module << " " << k.requester;
      EXPECT_EQ(c.reply_text(), k.text) << std::hex << k.module << " " << k.requester;
    }
  }
  // Registers read their names from their module.
  for (const auto& [handle, name] : {std::pair<uint16_t, const char*>{0x5900, "V1 HD 1"},
                                     {0x5AF7, "I ZeroSeqMag"},
                                     {0x0F0A, "I1"},
                                     {0x0F02, "V3 FFT"}}) {
    // Here the client asks the register itself, and the answer must match what the module gives
    // for that handle.
    Call c;
    ASSERT_EQ(c.run(handle, VYN_READ_NAME), 1) << std::hex << handle;
    EXPECT_EQ(c.reply_text(), name);
  }
}

struct ListCase {
  uint16_t module;
  uint16_t method;
  // Compared as a whole, so order counts and so does a 0, which holds the place of an input
  // without a handle.
  std::vector<uint16_t> list;
};

TEST(MeasurementModules, ListsAndRefusals) {
  Meter meter;
  // The inputs show how the modules are chained. V1 FFT reads 0x0F07, the V1 register, and gives
  // 0x0F00; I2 Harmonics reads 0x0F04, the FFT register of I2; and I Symm Comp reads the FFT
  // registers of the three currents, 0x0F03 to 0x0F05.
  const ListCase lists[] = {
      {0x0700, VYN_READ_INPUT_HANDLES, {0x0F07, 0}},
      {0x0705, VYN_READ_INPUT_HANDLES, {0x0F0C, 0}},
      {0x0700, VYN_READ_OUTPUT_HANDLES, {0x0F00, 0x1100}},
      {0x0784, VYN_READ_INPUT_HANDLES, {0x0F04, 0}},
      {0x0E81, VYN_READ_INPUT_HANDLES, {0x0F03, 0x0F04, 0x0F05, 0}},
      {0x0E80,
       VYN_READ_OUTPUT_HANDLES,
       {0x5AF1, 0x5AF2, 0x5AF3, 0x5AF4, 0x5AF5, 0x5AF6, 0xB2FB, 0xB2FC, 0xB2FD, 0xB2FE, 0xB2FF, 0xB300}},
      {0x0C80, VYN_READ_OUTPUT_HANDLES, {0x0F07, 0x0F08, 0x0F09, 0x0F0A, 0x0F0B, 0x0F0C}},
      {0x0780, VYN_READ_INPUT_CLASSES, {2, 1, 1, 1, 1, 29, 1, 1, 1, 1, 21}},
  };
  for (const ListCase& k : lists) {
    Call c;
    ASSERT_EQ(c.run(k.module, k.method), 1) << std::hex << k.module << " " << std::dec << k.method;
    EXPECT_EQ(c.list(), k.list) << std::hex << k.module << " " << std::dec << k.method;
  }
  Call outputs;
  ASSERT_EQ(outputs.run(0x0783, VYN_READ_OUTPUT_HANDLES), 1);
  const std::vector<uint16_t> har = outputs.list();
  // Seventy registers and the closing 0x1100 make 71. The size is asserted because the fixed
  // indexes below would otherwise read past the end of a shorter list.
  ASSERT_EQ(har.size(), 71u);
  EXPECT_EQ(har[0], 0x59C6);
  // The list is not in handle order: the phasor magnitude 0xB2B3 at 66 comes before the crest
  // factor 0x5EDA at 69.
  EXPECT_EQ(har[66], 0xB2B3);
  EXPECT_EQ(har[69], 0x5EDA);
  EXPECT_EQ(har[70], 0x1100);

  // One module of each kind is enough here: FFT, Harmonics, Symm Comp and the module that gives V1
  // to I3.
  for (uint16_t module : {0x0700, 0x0781, 0x0E80, 0x0C80}) {
    for (uint16_t method : {1004, 81, 1006, 1001}) {
      Call c;
      c.handles({0, 0}).run(module, method);
      expect_exception(c, 4, "Not implemented");
    }
    Call other;
    // A method the handler does not know gives exception 6, while the known but unsupported ones
    // above give exception 4.
    other.run(module, 134);
    expect_exception(other, 6, "Invalid request");
    Call cls;
    ASSERT_EQ(cls.run(module, VYN_READ_CLASS), 1);
  }
  // These ask for the input handles, input classes and input names. Module 0x0C80 refuses the
  // three of them, although the other kinds of module answer such requests.
  for (uint16_t method : {1000, 1002, 1007}) {
    Call c;
    c.run(0x0C80, method);
    expect_exception(c, 4, "Not implemented");
  }
  Call names;
  ASSERT_EQ(names.run(0x0E80, VYN_READ_INPUT_NAMES), 1);
  Call source;
  ASSERT_EQ(source.run(0x0781, VYN_INT_MODULE_SOURCE), 1);
  // The source of V2 Harmonics is the V2 FFT register.
  EXPECT_EQ(AnyData_CastTo_UINT16(&source.a), 0x0F01);
  // Channel numbers count V4 between V3 and I1, so I1 is channel 4 although its handle is only 3
  // after 0x0F00. 0x0F06 lies just past the I3 register and gives 0.
  EXPECT_EQ(FFT_JZ_convertFftHandleToChannel(0x0F03), 4);
  EXPECT_EQ(FFT_JZ_convertFftHandleToChannel(0x0F06), 0);
  // The module index is the plain handle offset, with no place for V4: I3 is 5 here, not 6.
  EXPECT_EQ(HAR_ModuleHandleToIndex(0x0785), 5);
}

// A state change only flips the state and counts; the outputs go on.
TEST(MeasurementModules, StateAndUpdateRates) {
  Meter meter;
  // Modules start online. The period is 3 for the first three kinds and 7 for 0x0C80, the same
  // value the HS Power Meter answers.
  for (const auto& [module, rate] : {std::pair<uint16_t, uint16_t>{0x0700, 3}, {0x0782, 3}, {0x0E81, 3}, {0x0C80, 7}}) {
    Call state;
    ASSERT_EQ(state.run(module, VYN_READ_STATE), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&state.a), 1u) << std::hex << module;
    Call period;
    ASSERT_EQ(period.run(module, VYN_READ_UPDATE_PERIOD), 1);
    EXPECT_EQ(AnyData_CastTo_UINT16(&period.a), rate) << std::hex << module;
  }
  EXPECT_EQ(Meter::state(0x0782, 0), "");
  EXPECT_EQ(HAR_State[2], 0);
  EXPECT_EQ(HAR_SetupCount[2], 1u);
  Call wrong;
  // The value would be valid, but the state takes a boolean and not a 32-bit number. The refused
  // write must not count either, which is why the setup count is 2 and not 3 at the end.
  wrong.u32(1).run(0x0782, VYN_WRITE_STATE);
  expect_exception(wrong, 3, "Wrong Data Type");
  // Two passes, because the harmonics registers are published on every second call. The module is
  // still offline at this point.
  meter.passes(2);
  EXPECT_FLOAT_EQ(V3HarmRT[1].v.f, 20.0f) << "filled whatever the state";
  EXPECT_EQ(Meter::state(0x0782, 1), "");
  EXPECT_EQ(HAR_SetupCount[2], 2u);
}

TEST(MeasurementModules, HarmonicsOutputsShowTheSpectrum) {
  Meter meter;
  // After a single pass the registers would still read as not available, so their values can be
  // checked from the second one on.
  meter.passes(2);
  const struct {
    uint16_t handle;
    float value;
  } cases[] = {{0x5900, 20.0f}, {0x5901, 5.0f}, {0x5902, 6.6667f}, {0x593E, 0.31746f}, {0x593F, 5.0f}, {0x5940, 2.0f},
               {0x5941, 2.0f},  {0x5A08, 4.0f}, {0x5EDA, 1.5f},    {0xB2B0, 120.0f},   {0xB2B9, 0.0f}, {0xB2B3, 3.75f}};
  for (const auto& k : cases) {
    Call c;
    ASSERT_EQ(c.run(k.handle, VYN_READ_VALUE), 1) << std::hex << k.handle;
    // The margin is 0.2 percent of the value plus 0.0001, since the demo values carry noise:
    // 0.2401 for the 120 V phasor, but just 0.0001 for the angle that must be 0.
    EXPECT_NEAR(AnyData_CastTo_Float(&c.a), k.value, std::fabs(k.value) * 2e-3 + 1e-4) << std::hex << k.handle;
  }
}

}  // namespace
