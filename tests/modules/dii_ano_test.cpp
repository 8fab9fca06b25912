// The Digital Input and Analog Output modules: the Digital Input's update
// rates, its State and Polarity, its input methods; the Analog Output's
// scaling onto the 12-bit code, its port and its link.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/fwlock.h"
#include "modules/ano.h"
#include "modules/dii.h"
#include "support/module_kit.h"
#include "support/sources.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t DI1 = 0x0280, DI1_DEBOUNCE = 0x7066, DI1_PORT = 0x79DB;
constexpr uint16_t AO1 = 0x0200, AO1_ZERO = 0x702A, AO1_FULL = 0x7048, AO1_PORT = 0x799F;

uint32_t update_rate(uint16_t module) {
  Call c;
  c.u16(0);
  EXPECT_EQ(c.run(module, VYN_READ_UPDATE_PERIOD), 1);
  return c.reply_u32();
}

TEST(DigitalInput, UpdateRatesStateAndPolarity) {
  Meter meter;
  Meter::create(DII_MANAGER_HANDLE, DI1);
  EXPECT_FALSE(modkit::available(DII_BVReg[0]));  // created after the power-up
  {
    FrameworkLock lock;
    DII_Powerup_Init();  // as start-up runs it after the templates
  }
  EXPECT_EQ(DII_BVReg[0].v.u32, 1u);  // "Non-Inverting": on
  EXPECT_EQ(update_rate(DI1), 1u);    // no port

  // The input methods are not implemented.
  for (uint16_t method : {VYN_READ_INPUT_HANDLES, VYN_WRITE_INPUT_HANDLES, VYN_READ_INPUT_CLASSES}) {
    Call c;
    EXPECT_EQ(c.run(DI1, method), 0) << method;
    EXPECT_STREQ(c.exception().text, "Not implemented");
  }
  ASSERT_EQ(Meter::write_text(DI1_PORT, "On-Board FormA 1"), 1);
  struct Case {
    int32_t debounce;  // thousandths
    uint32_t rate;
  };
  for (const Case k : {Case{999, 7}, Case{1000, 3}, Case{15, 7}}) {
    ASSERT_EQ(sources::write_thousandths(DI1_DEBOUNCE, k.debounce), 1);
    EXPECT_EQ(update_rate(DI1), k.rate) << k.debounce;
  }
  Meter::online(DI1);
  EXPECT_EQ(DII_DTReg[0].type, ADT_DELTA);
  EXPECT_EQ(DII_BVReg[0].v.u32, 1u);

  // A Polarity write (30003, the value, 30004) inverts the State only when
  // the value changed.
  Meter::offline(DI1);
  Call same;
  ASSERT_EQ(same.text("Non-Inverting").run(0x7852, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(DII_BVReg[0].v.u32, 1u);
  Call check, changed;
  ASSERT_EQ(check.run(DI1, VYN_INT_MAY_SETUP_CHANGE, 0x7852), 1);
  AnyData_Set_UINT16(&DII_Polarity[0], 1);  // a value no enumeration of this model offers
  ASSERT_EQ(changed.run(DI1, VYN_INT_SETUP_CHANGED, 0x7852), 1);
  EXPECT_EQ(DII_BVReg[0].v.u32, 0u);

  // Without a port the State is not known once online.
  ASSERT_EQ(Meter::write_text(DI1_PORT, "NotUsed"), 1);
  Meter::online(DI1);
  EXPECT_FALSE(modkit::available(DII_BVReg[0]));
}

class AnalogOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = sources::number(0);
    Meter::create(ANO_MANAGER_HANDLE, AO1);
  }
  void step(float v) {
    ASSERT_EQ(Meter::write_float(source_, v), 1);
    meter_.pass();
  }
  Meter meter_;
  uint16_t source_ = 0;
};

TEST_F(AnalogOutput, ScalesOntoTheCode) {
  ASSERT_EQ(Meter::write_float(AO1_ZERO, 1.0f), 1);
  ASSERT_EQ(Meter::write_float(AO1_FULL, 100.0f), 1);
  ASSERT_EQ(Meter::write_text(AO1_PORT, "I/O Exp AnOut 1"), 1);
  Meter::link(AO1, {source_});
  Meter::online(AO1);
  EXPECT_EQ(modkit::number(ANO_Normalized[0]), 0.0);
  EXPECT_EQ(ANO_Old[0], ANO_NO_CODE);
  struct Case {
    float source;
    uint16_t code;
    double normalized;
  };
  for (const Case k : {Case{50.5f, 2047, 0.5}, Case{100, 4095, 1.0}, Case{250, 4095, 1.0}, Case{1, 0, 0.0},
                       Case{-3, 0, 0.0}, Case{25.75f, 1023, 0.25}}) {
    step(k.source);
    EXPECT_EQ(ANO_Old[0], k.code) << k.source;
    EXPECT_NEAR(modkit::number(ANO_Normalized[0]), k.normalized, 1e-6) << k.source;
  }
  // The same code again: the output is not written.
  AnyData_Set_Float(&ANO_Normalized[0], -1.0f);
  step(25.75f);
  EXPECT_EQ(modkit::number(ANO_Normalized[0]), -1.0);
  // Not available or NaN: nothing changes.
  ASSERT_EQ(Meter::write_not_available(source_), 1);
  meter_.pass();
  step(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(ANO_Old[0], 1023);
  EXPECT_EQ(modkit::number(ANO_Normalized[0]), -1.0);
}

TEST_F(AnalogOutput, ZeroScaleAtOrAboveFullScale) {
  ASSERT_EQ(Meter::write_float(AO1_ZERO, 10.0f), 1);
  ASSERT_EQ(Meter::write_float(AO1_FULL, 5.0f), 1);
  Meter::link(AO1, {source_});
  Meter::online(AO1);
  EXPECT_FALSE(modkit::available(ANO_Normalized[0]));  // no port: in no sequence
  step(7.0f);
  EXPECT_EQ(ANO_Old[0], ANO_NO_CODE);
  Meter::offline(AO1);
  ASSERT_EQ(Meter::write_text(AO1_PORT, "I/O Exp AnOut 2"), 1);
  Meter::online(AO1);
  for (const auto& [v, code] : {std::pair{5.0f, 4095}, std::pair{7.0f, 4095}, std::pair{4.9f, 0}}) {
    step(v);
    EXPECT_EQ(ANO_Old[0], code) << v;
  }
}

TEST_F(AnalogOutput, TakesExactlyOneNumericLink) {
  Call two;
  ASSERT_EQ(two.handles({source_, source_}).run(AO1, VYN_WRITE_INPUT_HANDLES), 0);
  comtest::expect_exception(two, 3, "Invalid Array");
  const uint16_t boolean = sources::boolean(0);
  Call wrong;
  ASSERT_EQ(wrong.handles({boolean}).run(AO1, VYN_WRITE_INPUT_HANDLES), 0);
  comtest::expect_exception(wrong, 3, "Invalid Handle");
  Meter::link(AO1, {0});
}

}  // namespace
