// The Instrument Transformer Correction modules: the curve parser, the
// validation of going online, and the module as a client reads it.
#include "measure/itc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/module_kit.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using modkit::Meter;

// ok is the value ITC_Parse_Data must return; count and dimension are what it must leave in the
// table, on a refusal too. An empty points list means that the point values go unchecked for that
// text.
struct ParseCase {
  const char* text;
  int ok;
  float count, dimension;
  std::vector<ItcPoint> points;
};

TEST(ItcParse, Texts) {
  // Nine points, one more than the parser takes.
  const std::string nine = "{9,1},{8,1},{7,1},{6,1},{5,1},{4,1},{3,1},{2,1},{1,1}";
  // Cutting at the last ",{" drops "{1,1}" and leaves the eight points from {9,1} to {2,1}, the
  // largest curve that is accepted.
  const std::string eight = nine.substr(0, nine.rfind(",{"));
  // More than 120 characters: the value ends at the 120th, the rest is not read.
  const std::string long_text = "{1" + std::string(200, '0') + ",1}";
  // A single group of three values, "{1,2,3}", is read as three points of one value each, while a
  // group of two is one point with x and y. The count alone does not tell success from refusal:
  // nine points return 0 and still leave count 8, whereas a malformed text leaves 0.
  const ParseCase cases[] = {
      {"{100,1.000},{10,1.000}", 1, 2, 2, {{100, 1}, {10, 1}}},
      {"{1,2,3}", 1, 3, 1, {{1, 0}, {2, 0}, {3, 0}}},
      {" { 100 , 0 } , { 10 , 0 } ", 1, 2, 2, {{100, 0}, {10, 0}}},
      {"{5},{4}", 1, 2, 1, {{5, 0}, {4, 0}}},
      {"{5,1}x{4,2}", 1, 2, 2, {{5, 1}, {4, 2}}},
      {"{1e-3,-2.5}", 1, 1, 2, {{0.001f, -2.5f}}},
      {eight.c_str(), 1, 8, 2, {}},
      {nine.c_str(), 0, 8, 2, {}},
      {"{1,2},{3}", 0, 0, 0, {}},
      {"{1},{2,3}", 1, 2, 1, {{1, 0}, {2, 0}}},  // a second value past the first point's count is not read
      {"", 0, 0, 0, {}},
      {"abc", 0, 0, 0, {}},
      {"{", 0, 0, 0, {}},
      {"{,1}", 0, 0, 0, {}},
      {"{1,2},{", 0, 0, 0, {}},
      {long_text.c_str(), 1, 1, 1, {}},
  };
  for (const ParseCase& c : cases) {
    ItcCorrectionTable t{};
    // No case expects -1, so a parse that returned without setting the count would fail here, also
    // for the texts that are refused.
    t.count = -1;
    EXPECT_EQ(ITC_Parse_Data(c.text, &t), c.ok) << c.text;
    EXPECT_EQ(t.count, c.count) << c.text;
    EXPECT_EQ(t.dimension, c.dimension) << c.text;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      EXPECT_FLOAT_EQ(t.points[k].x, c.points[k].x) << c.text << " point " << k;
      EXPECT_FLOAT_EQ(t.points[k].y, c.points[k].y) << c.text << " point " << k;
    }
  }
  ItcCorrectionTable t{};
  // A null text and a null table are each answered with 0 instead of being dereferenced.
  EXPECT_EQ(ITC_Parse_Data(nullptr, &t), 0);
  EXPECT_EQ(ITC_Parse_Data("{1,2}", nullptr), 0);
  // The parser takes nan and inf as numbers. It is the range check on going online that turns them
  // down, as the cases with nan and inf in GoingOnlineValidatesBothCurves show.
  ASSERT_EQ(ITC_Parse_Data("{nan,1},{10,inf}", &t), 1);
  EXPECT_TRUE(std::isnan(t.points[0].x));
  EXPECT_TRUE(std::isinf(t.points[1].y));
}

// Handles follow the channel order V1, V2, V3, I1, I2, I3, so an offset of 3 from the first module
// gives I1.
constexpr uint16_t kV1 = ITC_MODULE_HANDLE;
constexpr uint16_t kI1 = ITC_MODULE_HANDLE + 3;

// Going online with one curve text written while offline: "" accepted,
// else the refusal.
std::string online_with(uint16_t data_register, const char* text) {
  // The previous case may have left the module online, so it is taken offline before each write.
  Meter::offline(kV1);
  // The write returns 1 even for a text such as "x": the curve is judged when the module goes
  // online, not when it is stored.
  EXPECT_EQ(Meter::write_text(data_register, text), 1) << text;
  return Meter::state(kV1, 1);
}

TEST(ItcModule, GoingOnlineValidatesBothCurves) {
  Meter meter;
  struct Case {
    uint16_t reg;
    const char* text;
    const char* refusal;
  };
  constexpr uint16_t R = ITC_RATIO_DATA_HANDLE, P = ITC_PHASE_DATA_HANDLE;
  // The cases share one meter and each leaves its text stored, so their order matters. The good
  // ratio curve before the first P case replaces the empty text; without it the phase cases would
  // be refused for the ratio curve. The limits differ by curve: {100,3} is out of bounds as a
  // ratio but accepted as a phase.
  const Case cases[] = {
      {R, "{100,1.000},{10,1.000}", ""},
      {R, "{1,2,3}", "Ratio Correction Data Must Contain Two Dimensional Data"},
      {R, "{10,1},{100,1}", "Ratio Correction Data Not Descending"},
      {R, "{100,1},{100,1}", "Ratio Correction Data Not Descending"},
      {R, "{100,3},{10,1}", "Ratio Correction Data is Out of Bounds"},
      {R, "{100,1},{0.01,1}", "Ratio Correction Data is Out of Bounds"},
      {R, "{2600,1},{10,1}", "Ratio Correction Data is Out of Bounds"},
      {R, "{nan,1},{10,1}", "Ratio Correction Data is Out of Bounds"},
      {R, "{9,1},{8,1},{7,1},{6,1},{5,1},{4,1},{3,1},{2,1},{1,1}", "Ratio Correction Data Parsing Error"},
      {R, "{8,1},{7,1},{6,1},{5,1},{4,1},{3,1},{2,1},{1,1}", ""},
      {R, "", "Ratio Correction Data Parsing Error"},
      {R, "{100,1.000},{10,1.000}", ""},
      {P, "{100,3},{10,1}", ""},
      {P, " { 100 , 0 } , { 10 , 0 } ", ""},
      {P, "{100,-601},{10,1}", "Phase Correction Data is Out of Bounds"},
      {P, "{100,inf},{10,1}", "Phase Correction Data is Out of Bounds"},
      {P, "{5},{4}", "Phase Correction Data Must Contain Two Dimensional Data"},
      {P, "x", "Phase Correction Data Parsing Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(online_with(c.reg, c.text), c.refusal) << c.text;

  // A refusal leaves the state offline and the setup count as it was.
  Meter::offline(kV1);
  Meter::write_text(P, "x");
  // Taken after the write, because a write moves the count as well. The refused change adds
  // nothing, the good write adds one and the change to online adds another, which gives count + 2.
  const uint32_t count = ITC_SetupCount[0];
  EXPECT_EQ(Meter::state(kV1, 1), "Phase Correction Data Parsing Error");
  EXPECT_EQ(ITC_State[0], 0);
  EXPECT_EQ(ITC_SetupCount[0], count);
  Meter::write_text(P, "{100,0},{10,0}");
  EXPECT_EQ(ITC_SetupCount[0], count + 1) << "the write";
  EXPECT_EQ(Meter::state(kV1, 1), "");
  EXPECT_EQ(ITC_SetupCount[0], count + 2);
  // The second index picks the curve, and 1 is the phase curve just written; its two points come
  // from "{100,0},{10,0}".
  EXPECT_EQ(ITC_Correction[0][1].count, 2.0f);
}

TEST(ItcModule, SetupsNamesAndLists) {
  Meter meter;
  // A fresh meter has the modules online with both default curves already parsed, before a client
  // has written anything.
  for (uint16_t i = 0; i < ITC_NUM_MODULES; ++i) {
    EXPECT_EQ(ITC_State[i], 1);
    EXPECT_EQ(ITC_Correction[i][0].count, 2.0f) << "parsed at power-up";
    EXPECT_EQ(ITC_Correction[i][1].dimension, 2.0f);
  }
  // The offset added to a base handle picks the channel: +1 is V2, +3 is I1 and +5 is I3. 0x0F19
  // is the output register of the I1 module and reads the same name as the module itself.
  const struct {
    uint16_t handle, method;
    const char* text;
  } texts[] = {
      {kV1, VYN_READ_NAME, "V1 CORR"},
      {ITC_MODULE_HANDLE + 5, VYN_READ_LABEL, "I3 CORR"},
      {ITC_RATIO_TYPE_HANDLE, VYN_READ_NAME, "V1 Ratio Correction Type"},
      {ITC_PHASE_TYPE_HANDLE + 1, VYN_READ_NAME, "V2 Phase Correction Type"},
      {ITC_RATIO_DATA_HANDLE + 2, VYN_READ_NAME, "V3 Ratio Correction Data"},
      {ITC_PHASE_DATA_HANDLE + 4, VYN_READ_NAME, "I2 Phase Correction Data"},
      {ITC_RATING_HANDLE + 3, VYN_READ_NAME, "I1 Secondary Nominal Rating"},
      {0x0F19, VYN_READ_NAME, "I1 CORR"},
      {ITC_RATIO_DATA_HANDLE, VYN_READ_VALUE, "{100,1.000},{10,1.000}"},
      {ITC_PHASE_DATA_HANDLE + 5, VYN_READ_VALUE, "{100,0},{10,0}"},
      {ITC_RATIO_TYPE_HANDLE, VYN_READ_VALUE, "None"},
  };
  for (const auto& t : texts) {
    Call c;
    ASSERT_EQ(c.run(t.handle, t.method), 1) << std::hex << t.handle;
    EXPECT_EQ(c.reply_text(), t.text) << std::hex << t.handle;
  }
  // The lists are those of I1. Its input 0x0F0A is the I1 register and its output 0x0F19 is in
  // turn an input of the MU Power Meter, so a changed handle here breaks that chain.
  const struct {
    uint16_t method;
    std::vector<uint16_t> list;
  } lists[] = {
      {VYN_READ_SETUP_HANDLES, {0x8DA8, 0x8DB4, 0x98DF, 0x98EB, 0x47D9}},
      {VYN_READ_OUTPUT_HANDLES, {0x0F19, 0x1100}},
      {VYN_READ_INPUT_HANDLES, {0x0F0A, ITC_ENABLE_HANDLE}},
  };
  for (const auto& l : lists) {
    Call c;
    ASSERT_EQ(c.run(kI1, l.method), 1) << l.method;
    EXPECT_EQ(c.list(), l.list) << l.method;
  }
  for (uint16_t method : {81, 1001, 1006}) {
    Call c;
    c.handles({0, 0}).run(kI1, method);
    expect_exception(c, 4, "Not implemented");
  }
  Call create;
  // Creating a module gives exception 6, unlike the methods above, which give exception 4.
  create.run(kI1, VYN_INT_CREATE);
  expect_exception(create, 6, "Invalid request");

  // The ratings: each channel kind has its own bounds and default.
  Call v, i;
  ASSERT_EQ(v.run(ITC_RATING_HANDLE, VYN_READ_VALUE), 1);
  ASSERT_EQ(i.run(ITC_RATING_HANDLE + 3, VYN_READ_VALUE), 1);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&v.a), 120.0f);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&i.a), 5.0f);
  // 10 lies within the bounds that the later writes show for I1, so the refusal can come only from
  // the module being online.
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE + 3, 10.0f), 0) << "online";
  Meter::offline(kI1);
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE + 3, 25.0f), 0);
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE + 3, 0.5f), 1);
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE + 3, 0.0005f), 0);
  // Each module has its own state, so taking I1 offline above did not open the V1 setups. 25 is
  // then accepted for V1 although it was too high for I1.
  Meter::offline(kV1);
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE, 25.0f), 1);
  EXPECT_EQ(Meter::write_float(ITC_RATING_HANDLE, 1001.0f), 0);
}

}  // namespace
