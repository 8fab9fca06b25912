// Data-screen value texts: number texts with grouping, resolution,
// exponent and last-digit mode, units chosen from the register and its
// modules or from the unit setting, power-factor texts, booleans, time and
// date texts and the demand countdown of the status bar.
#include "display/dis_fmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/dis.h"
#include "display/dis_dat.h"
#include "framework/clk.h"
#include "framework/timeutil.h"
#include "modules/int.h"
#include "modules/max.h"
#include "support/panel.h"

namespace {

using modkit::Call;
using modkit::Meter;

// The base is a copy of the global DIS_format, so the fields not set here, dstOption among them,
// keep whatever that global holds at the call.
DisFormat format_with(int grouping, int pf = 0, int date = 0) {
  DisFormat f = DIS_format;
  f.grouping = grouping;
  f.pfSymbol = pf;
  f.dateFormat = date;
  return f;
}

// The argument order differs from that of DIS_DAT_GenerateString, which takes the length before
// decimals and digits. The length of 12 is no plain limit on characters: "1,234,567.891" and
// "99999999999.9" have 13. Only the exponent texts below are held to 12.
std::string number(double v, int decimals, int digits, int grouping = 0, int truncate = 0, int length = 12) {
  char text[DIS_DAT_TEXT_SIZE];
  DIS_DAT_GenerateString(text, v, length, decimals, digits, truncate, format_with(grouping));
  return text;
}

// Grouping 0 writes no separators, 1 writes commas with a decimal point, 2 writes "~" with a
// decimal comma. The digits column is a minimum of integer digits, filled with zeros and not
// counting the sign: -12.5 with 3 digits and 1 decimal gives "-012.5". Truncate 1 cuts the last
// digit instead of rounding, so 1.239 gives "1.23" and not "1.24".
TEST(ValueText, NumbersByResolutionGroupingAndLastDigit) {
  const struct {
    double value;
    int decimals, digits, grouping, truncate;
    const char* text;
    // clang-format off
  } rows[] = {
      {1234567.891, 3, 1, 1, 0, "1,234,567.891"},
      {1234567.891, 3, 1, 2, 0, "1~234~567,891"},
      {1234567.891, 3, 1, 0, 0, "1234567.891"},
      {5, 2, 3, 0, 0, "005.00"},
      {-123456, 0, 1, 1, 0, "-123,456"},
      {123456, 0, 1, 1, 0, "123,456"},
      {-12.5, 1, 3, 1, 0, "-012.5"},
      {1.239, 2, 1, 0, 0, "1.24"},
      {1.239, 2, 1, 0, 1, "1.23"},
      {0.29, 2, 1, 0, 1, "0.29"},  // no digit lost to 0.29 x 100 = 28.999...
      {-1.239, 2, 1, 0, 1, "-1.23"},
      {2.5, 0, 1, 0, 0, "2"},        // glibc rounds halves to even
      {99999999999.9, 3, 1, 0, 0, "99999999999.9"},  // 11 integer digits keep one decimal
  };
  // clang-format on
  for (const auto& r : rows)
    EXPECT_EQ(number(r.value, r.decimals, r.digits, r.grouping, r.truncate), r.text)
        << r.value << " " << r.decimals << " " << r.digits << " " << r.grouping;
}

// The exponent is a multiple of three, which leaves one to three integer digits, and the decimals
// fill what remains of 12 characters. 1.5e20 becomes 150 x 10^18: three digits, the point, five
// decimals and "e18". A minus sign costs one decimal, as in "-123.4568e12".
TEST(ValueText, ThirteenIntegerDigitsTakeAnEngineeringExponent) {
  const struct {
    double value;
    int truncate;
    const char* text;
  } rows[] = {
      {1234567890123.0, 0, "1.2345679e12"},
      {1234567890123.0, 1, "1.2345678e12"},
      {12345678901234.0, 0, "12.345679e12"},
      {-123456789012345.0, 0, "-123.4568e12"},
      {1.5e20, 0, "150.00000e18"},
      {1e307, 0, "10.00000e306"},  // beyond a double once the decimals are counted
  };
  for (const auto& r : rows) {
    // The 2 decimals and the grouping of 1 asked for here leave no trace in the expected texts:
    // the width alone sets the decimals, and no separator appears.
    const std::string t = number(r.value, 2, 1, 1, r.truncate);
    EXPECT_EQ(t, r.text) << r.value;
    EXPECT_LE(t.size(), 12U) << t;
    // With no 'e' in the text, find gives npos and the sum wraps to 0, so the whole number would
    // be parsed. The comparison with r.text above is what catches a missing exponent.
    EXPECT_EQ(std::stoi(t.substr(t.find('e') + 1)) % 3, 0) << t;
  }
}

// The limit applies to the magnitude of the divisor, and one billionth itself still passes: 12.5 /
// -1e-9 is -12500000000, whose 11 integer digits leave one decimal although 2 are asked for. The
// return value is 1 for a number and 0 when "N/A" was written.
TEST(ValueText, DivisorsBelowOneBillionthAndNonNumbersShowNA) {
  char text[DIS_DAT_TEXT_SIZE];
  AnyData v = AnyData_Make(ADT_FLOAT, 0);
  AnyData_Set_Float(&v, 12.5F);
  EXPECT_EQ(DIS_DAT_ProcessAnyData(&v, DIS_format, text, sizeof text, 1e-10, 2, 1, 0, 0), 0);
  EXPECT_STREQ(text, "N/A");
  EXPECT_EQ(DIS_DAT_ProcessAnyData(&v, DIS_format, text, sizeof text, -1e-9, 2, 1, 0, 0), 1);
  EXPECT_STREQ(text, "-12500000000.0");
  // The divisor is a plain 1 here, so the "N/A" comes from the exception type alone.
  const AnyData none = AnyData_Make(ADT_EXCEPTION, 0);
  EXPECT_EQ(DIS_DAT_ProcessAnyData(&none, DIS_format, text, sizeof text, 1, 2, 1, 0, 0), 0);
  EXPECT_STREQ(text, "N/A");
}

TEST(ValueText, ResolutionEnumerations) {
  // Display Options "1." 3, "1.X" 0 .. "1.XXX" 2, "12." 32 .. "12.XXX" 35,
  // "123." 4 .. "123456789.XXX" 31.
  const struct {
    // From 4 to 31 the codes run in fours: decimals are (value - 4) % 4 and digits are 3 + (value
    // - 4) / 4, so 11 gives 3 decimals and 4 digits. 36 lies past the listed codes and gives the
    // same answer as 0.
    uint32_t value;
    int decimals, digits;
  } rows[] = {{3, 0, 1}, {0, 1, 1}, {1, 2, 1},  {2, 3, 1},  {32, 0, 2}, {35, 3, 2},
              {4, 0, 3}, {6, 2, 3}, {11, 3, 4}, {28, 0, 9}, {31, 3, 9}, {36, 1, 1}};
  for (const auto& r : rows) {
    EXPECT_EQ(DIS_DAT_Decifer_DOP_Res(r.value), r.decimals) << r.value;
    EXPECT_EQ(DIS_DAT_Decifer_DOP_Digit(r.value), r.digits) << r.value;
  }
}

class Units : public ::testing::Test {
 protected:
  paneltest::Panel panel;

  // The call may rewrite the value it is given, as it does when a power-factor text takes over the
  // sign. It therefore works on a local AnyData, and shown receives what is left to display. The
  // divisor is only returned, not applied to that value.
  static DisUnits units(uint16_t handle, uint32_t setting, float value, float* shown = nullptr, uint32_t screen = 0) {
    AnyData v = AnyData_Make(ADT_FLOAT, 0);
    AnyData_Set_Float(&v, value);
    FrameworkLock lock;
    const DisUnits u = dis_dat_getScaleAndUnits(handle, setting, &v, DIS_format, screen);
    if (shown != nullptr) *shown = AnyData_CastTo_Float(&v);
    return u;
  }
  // A null unit, meaning none was found, must stay distinct from an empty unit text, which
  // power-factor symbol 1 and setting 35 give on purpose.
  static std::string unit(const DisUnits& u) { return u.unit == nullptr ? "(none)" : u.unit; }

  // Offline, one write, online: a setup change of a module as a client makes it.
  static void set_float(uint16_t module, uint16_t reg, float v) {
    Meter::offline(module);
    // A failed ASSERT leaves only this helper: the module then stays offline and the calling test
    // goes on.
    ASSERT_EQ(Meter::write_float(reg, v), 1);
    Meter::online(module);
  }
  static void set_enum(uint16_t module, uint16_t reg, uint16_t v) {
    Meter::offline(module);
    Call c;
    ASSERT_EQ(c.u16(v).run(reg, 30014), 1);
    Meter::online(module);
  }
  // The message is handled after both writes, with module 256 online again, so the new scale sees
  // the voltage and the current primary together.
  static void set_primaries(float pt, float ct) {
    set_float(256, 0x7000, pt);
    set_float(256, 0x7002, ct);
    FrameworkLock lock;
    DIS_DAT_HandleEvent(DispMessage{13, 0, 0});  // the scale values follow the setup count
  }
};

// The unit is found by walking back through the sources: minimum to maximum to demand to kW tot.
// Each module is linked and brought online before its output register is read and passed to the
// next.
TEST_F(Units, MaximumOfADemandOfRealPowerScalesWithThePrimaries) {
  // A Maximum of the default framework's "kW tot Dmd" (a Sliding Window
  // Demand of kW tot), and a Minimum of that Maximum, in instances the
  // framework leaves free: all followed to kW tot.
  constexpr uint16_t kDemand = 0x588E;
  constexpr uint16_t kMaximum = 0x091B, kMinimum = 0x05C4;
  Meter::create(MAX_MANAGER_HANDLE, kMaximum);
  Meter::link(kMaximum, {kDemand, 0, 0});
  Meter::online(kMaximum);
  Call maxOut;
  ASSERT_EQ(maxOut.run(kMaximum, VYN_READ_OUTPUT_HANDLES), 1);
  const uint16_t maximum = AnyData_Get_UINT16_ARRAY_Element(&maxOut.a, 1);
  Meter::create(MIN_MANAGER_HANDLE, kMinimum);
  Meter::link(kMinimum, {maximum, 0, 0});
  Meter::online(kMinimum);
  Call minOut;
  ASSERT_EQ(minOut.run(kMinimum, VYN_READ_OUTPUT_HANDLES), 1);
  const uint16_t minimum = AnyData_Get_UINT16_ARRAY_Element(&minOut.a, 1);
  EXPECT_EQ(unit(units(minimum, 0, 1)), "kW");

  // 120 x 5 x 3 / 1000 = 1.8, small enough to stay in kW. The register already counts in kW, hence
  // the divisor of 1 here and of 1000 for MW below.
  set_primaries(120, 5);
  DisUnits u = units(maximum, 0, 1);
  EXPECT_EQ(unit(u), "kW");
  EXPECT_EQ(u.divisor, 1);
  EXPECT_EQ(u.kind, DIS_KIND_POWER);
  set_primaries(14400, 200);  // 14400 x 200 x 3 / 1000 = 8640
  u = units(maximum, 0, 1);
  EXPECT_EQ(unit(u), "MW");
  EXPECT_EQ(u.divisor, 1000);
  EXPECT_EQ(unit(units(0x5800, 0, 1)), "kV");
  EXPECT_EQ(unit(units(0x5808, 0, 1)), "A");
}

TEST_F(Units, AnHourlyIntegratorOfPowerShowsEnergyOnce) {
  constexpr uint16_t kFree = 0x055B;  // the first Integrator the default framework leaves free
  // A lambda that returns a value cannot use ASSERT, so a failed read of the outputs is reported
  // by EXPECT and the test continues with the handle it got.
  auto integrator = [](uint16_t module, uint16_t source) {
    Meter::create(INT_MANAGER_HANDLE, module);
    Meter::link(module, {source, 0, 0, 0, 0});
    Meter::online(module);
    Call out;
    EXPECT_EQ(out.run(module, VYN_READ_OUTPUT_HANDLES), 1);
    return AnyData_Get_UINT16_ARRAY_Element(&out.a, 1);
  };
  // The second Integrator takes the output of the first as its source, which makes a chain of two
  // hourly integrations over one power register.
  const uint16_t first = integrator(kFree, 0x580F);
  const uint16_t second = integrator(kFree + 1, first);
  EXPECT_EQ(unit(units(first, 0, 1)), "kWh");
  EXPECT_EQ(unit(units(second, 0, 1)), "(none)");  // the second hourly Integrator is not followed
  EXPECT_EQ(unit(units(integrator(kFree + 2, 0x5827), 0, 1)), "(none)");  // no "Hzh"
  // The same output that gave "kWh" above loses its unit once this setup is 60, so the unit
  // depends on the module's current setup and not just on its source.
  Call setups;
  ASSERT_EQ(setups.run(kFree, VYN_READ_SETUP_HANDLES), 1);
  Meter::offline(kFree);
  ASSERT_EQ(Meter::write_float(setups.list().at(0), 60), 1);  // "Divisor"
  Meter::online(kFree);
  EXPECT_EQ(unit(units(first, 0, 1)), "(none)");  // not per hour: not followed
}

// With symbols 0 and 2 the sign moves into the text and the value becomes positive: -0.95 shows as
// 0.95 "LG" or 0.95 "IND". Symbol 1 keeps the signed number and an empty text.
TEST_F(Units, PowerFactorTextsCarryTheSign) {
  const struct {
    int pf;
    float value;
    const char* unit;
    float shown;
  } rows[] = {{0, -0.95F, "LG", 0.95F},
              {0, 0.95F, "LD", 0.95F},
              {1, -0.95F, "", -0.95F},
              {2, -0.95F, "IND", 0.95F},
              {2, 0.5F, "CAP", 0.5F}};
  for (const auto& r : rows) {
    // The units helper passes the global DIS_format, so the symbol has to be set there. It is put
    // back to 0 after the loop because the checks that follow expect the LG and LD texts.
    DIS_format.pfSymbol = r.pf;
    float shown = 0;
    const DisUnits u = units(0x581B, 0, r.value, &shown);
    EXPECT_EQ(unit(u), r.unit) << r.pf << " " << r.value;
    EXPECT_FLOAT_EQ(shown, r.shown) << r.pf << " " << r.value;
    EXPECT_EQ(u.kind, DIS_KIND_OTHER);
  }
  DIS_format.pfSymbol = 0;
  // This register ignores the sign when choosing its text: -0.5 gives "LD" here, where 0x581B
  // would give "LG". 0x5820 is the reverse case, "LG" for a positive value.
  EXPECT_EQ(unit(units(0x581C, 0, -0.5F)), "LD");  // PF lead: always the positive text
  EXPECT_EQ(unit(units(0x5820, 0, 0.5F)), "LG");
  EXPECT_EQ(unit(units(0x5827, 0, 60)), "Hz");
}

// A nonzero setting overrides what the register suggests: 0x5800 is a voltage, yet setting 6 gives
// "MA". Divisors count from volts, amperes and kilowatts, so kV needs 1e3 but kW needs 1 and GVAh
// 1e6. The hour units share the kind of their base unit.
TEST_F(Units, ExplicitUnitSettings) {
  const struct {
    uint32_t setting;
    float value;
    const char* unit;
    double divisor;
    int kind;
    float shown;
    // clang-format off
  } rows[] = {
      {1, 1, "V", 1, DIS_KIND_VOLTS, 1},         {2, 1, "kV", 1e3, DIS_KIND_VOLTS, 1},
      {6, 1, "MA", 1e6, DIS_KIND_CURRENT, 1},    {8, 1, "MW", 1e3, DIS_KIND_POWER, 1},
      {17, 1, "kVh", 1e3, DIS_KIND_VOLTS, 1},    {20, 1, "kAh", 1e3, DIS_KIND_CURRENT, 1},
      {22, 1, "kWh", 1, DIS_KIND_POWER, 1},      {30, 1, "GVAh", 1e6, DIS_KIND_POWER, 1},
      {31, -0.5F, "LG", 1, DIS_KIND_OTHER, 0.5F}, {31, 0.5F, "LD", 1, DIS_KIND_OTHER, 0.5F},
      {32, -0.5F, "IND", 1, DIS_KIND_OTHER, 0.5F}, {32, 0.5F, "CAP", 1, DIS_KIND_OTHER, 0.5F},
      {33, 60, "Hz", 1, DIS_KIND_OTHER, 60},     {34, 50, "%", 100, DIS_KIND_OTHER, 50},
      {35, 7, "", 1, DIS_KIND_OTHER, 7},
  };
  // clang-format on
  for (const auto& r : rows) {
    float shown = 0;
    const DisUnits u = units(0x5800, r.setting, r.value, &shown);
    EXPECT_EQ(unit(u), r.unit) << r.setting;
    EXPECT_EQ(u.divisor, r.divisor) << r.setting;
    EXPECT_EQ(u.kind, r.kind) << r.setting;
    EXPECT_FLOAT_EQ(shown, r.shown) << r.setting;
  }
}

// These codes are not those of the Display Options test. 7 and 32 give what 6 and 31 give there,
// one lower, but 1 and 4 stand for no decimals and three decimals with one digit. 37 shows no
// decimals, whereas 36 there shows one.
TEST_F(Units, TheScreensResolutionAndLastDigitMode) {
  const uint16_t resolution = DIS_setup_handle(0, DIS_SETUP_RESOLUTION);
  const struct {
    uint16_t value;  // "Screen Resolution"
    int decimals, digits;
  } rows[] = {{0, 2, 1} /* Default: the volts resolution "1.XX" */,
              {1, 0, 1},
              {37, 0, 1},
              {4, 3, 1},
              {7, 2, 3},
              {34, 1, 2},
              {32, 3, 9}};
  for (const auto& r : rows) {
    // The write goes to the first Display module because the units helper asks for screen 0 by
    // default, and the resolution is taken from that screen's setups.
    set_enum(DIS_FIRST_HANDLE, resolution, r.value);
    const DisUnits u = units(0x5800, 0, 1);
    EXPECT_EQ(u.decimals, r.decimals) << r.value;
    EXPECT_EQ(u.digits, r.digits) << r.value;
  }
  EXPECT_EQ(units(0x5800, 0, 1).truncate, 0);
  set_enum(DIS_FIRST_HANDLE, DIS_setup_handle(0, DIS_SETUP_LAST_DIGIT), 1);
  EXPECT_EQ(units(0x5800, 0, 1).truncate, 1);
}

// The register handle, the last argument, selects the pair of labels. The value 1 takes "ACB" and
// 0 takes "ABC" for 0x6000, while a register without labels falls back to "True" and "False".
TEST_F(Units, BooleansShowTheirLabels) {
  char text[DIS_DAT_TEXT_SIZE];
  AnyData on = AnyData_Make(ADT_BOOLEAN, 1);
  AnyData off = AnyData_Make(ADT_BOOLEAN, 0);
  FrameworkLock lock;
  DIS_DAT_ProcessAnyData(&on, DIS_format, text, sizeof text, 1, 2, 1, 0, 0x6000);
  EXPECT_STREQ(text, "ACB");
  DIS_DAT_ProcessAnyData(&off, DIS_format, text, sizeof text, 1, 2, 1, 0, 0x6000);
  EXPECT_STREQ(text, "ABC");
  DIS_DAT_ProcessAnyData(&on, DIS_format, text, sizeof text, 1, 2, 1, 0, 0x5800);  // no labels
  EXPECT_STREQ(text, "True");
  DIS_DAT_ProcessAnyData(&off, DIS_format, text, sizeof text, 1, 2, 1, 0, 0x5800);
  EXPECT_STREQ(text, "False");
}

TEST_F(Units, LabelsFromTheSourceTitleOrTheRegister) {
  char label[DIS_DAT_TEXT_SIZE];
  FrameworkLock lock;
  DIS_DAT_Get_Label(label, sizeof label, 0x5804, 0, 0);  // the default screens' titles are "N/A"
  EXPECT_STREQ(label, "Vll ab");
  Meter::offline(DIS_FIRST_HANDLE);
  ASSERT_EQ(Meter::write_text(DIS_setup_handle(0, DIS_SETUP_SOURCE_TITLE), "Line A-B"), 1);
  // The lower-case spelling checks that "N/A" is recognised in either case and still means the
  // register's own label.
  ASSERT_EQ(Meter::write_text(DIS_setup_handle(0, DIS_SETUP_SOURCE_TITLE + 1), "n/a"), 1);
  Meter::online(DIS_FIRST_HANDLE);
  DIS_DAT_Get_Label(label, sizeof label, 0x5804, 0, 0);
  EXPECT_STREQ(label, "Line A-B");
  DIS_DAT_Get_Label(label, sizeof label, 0x5805, 0, 1);
  EXPECT_STREQ(label, "Vll bc");
  // The buffer still holds "Vll bc" from the call before, so this also shows that the old text is
  // cleared.
  DIS_DAT_Get_Label(label, sizeof label, 0, 0, 1);  // no register: no label
  EXPECT_STREQ(label, "");
}

TEST_F(Units, DatesInEachFormatAndTheLocalTime) {
  constexpr uint32_t t = 1772600767;  // 2026-03-04 05:06:07 UTC
  const char* dates[] = {"03/04/2026", "04/03/2026", "2026/03/04"};
  for (int f = 0; f < 3; ++f) {
    char time[DIS_DAT_TEXT_SIZE] = "", date[DIS_DAT_TEXT_SIZE] = "";
    DIS_DAT_FormatTime(time, date, t, format_with(0, 0, f));
    EXPECT_STREQ(time, "5:06:07");
    EXPECT_STREQ(date, dates[f]) << f;
  }
  // The "x" is a marker: it survives only if the date buffer is not written at all.
  char time[DIS_DAT_TEXT_SIZE] = "", date[DIS_DAT_TEXT_SIZE] = "x";
  DIS_DAT_FormatTime(time, date, t, format_with(0, 0, 3));
  EXPECT_STREQ(date, "x");  // an unknown format leaves the date

  // The default framework's first DST period (2013-03-10 to 2013-11-03),
  // its offset of one hour, and a time zone five hours west.
  Meter::offline(CLK_MODULE_HANDLE);
  Call tz;
  tz.a = AnyData_MakeBuffer(tz.buffer.data());
  AnyData_Set_INT32_POINT(&tz.a, -18000);
  ASSERT_EQ(tz.run(CLK_TZ_OFFSET_HANDLE, VYN_WRITE_VALUE), 1);
  Meter::online(CLK_MODULE_HANDLE);
  FrameworkLock lock;
  // This is 1000 seconds after the start of the DST period. The period is compared with the time
  // before the zone is applied: moved five hours west first, it would fall before the start and
  // get no extra hour.
  const uint32_t summer = 1362880800 + 1000;
  EXPECT_EQ(DIS_DAT_AdjustToLocalTime(summer, format_with(0)), summer + 3600 - 18000);
  EXPECT_EQ(DIS_DAT_AdjustToLocalTime(1362880800, format_with(0)), 1362880800 - 18000);  // the start itself is out
  DisFormat noDst = format_with(0);
  // Option 1 drops only the DST hour; the zone offset of -18000 still applies. The change is made
  // in a copy, so DIS_format keeps its own option.
  noDst.dstOption = 1;
  EXPECT_EQ(DIS_DAT_AdjustToLocalTime(summer, noDst), summer - 18000);
}

// From ten minutes up only whole minutes are shown: 600 gives "10m" but 599 gives "9:59m". The
// returned flag is set with exactly one second left and is clear again at 0.
TEST(StatusBarText, DemandCountdown) {
  const struct {
    uint32_t left;
    const char* text;
    bool eoi;
  } rows[] = {
      {61, "1:01m", false}, {600, "10m", false}, {599, "9:59m", false}, {1, "0:01m", true}, {0, "0:00m", false}};
  for (const auto& r : rows) {
    char text[DIS_DAT_TEXT_SIZE];
    EXPECT_EQ(DIS_DAT_FormatDemandTime(text, r.left), r.eoi) << r.left;
    EXPECT_STREQ(text, r.text) << r.left;
  }
}

}  // namespace
