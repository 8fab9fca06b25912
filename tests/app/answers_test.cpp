// What a client sees of the system modules once the meter has started: the
// whole start-up order runs, then every answer is read through Map2 with the
// Ethernet port's requester, as a configuration client would reach it. The
// expected values are the meter's documented answers (class ids, names,
// setup bounds and defaults, refusals, handle lists), not read back from the
// tables that produce them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main.h"
#include "app/startup.h"
#include "framework/anydata.h"
#include "framework/elc.h"
#include "framework/evr.h"
#include "framework/fac.h"
#include "framework/map2.h"
#include "host/battery.h"
#include "host/console_io.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

constexpr uint16_t kFactory = 3;
constexpr uint16_t kElc = 2944;
constexpr uint16_t kDiagnostics = 3456;
constexpr uint16_t kClock = 0x1580;
constexpr uint16_t kPowerMeter = 0x100;
constexpr uint16_t kMuPowerMeter = 0x101;
constexpr uint16_t kHsPowerMeter = 0x102;
constexpr uint16_t kEventRegister = 4352;

class AnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::fresh_program_state();
    CON_set_sink([](std::string_view) {});
    STARTUP_run();
  }
  void TearDown() override { CON_set_sink(nullptr); }

  static std::string text(uint16_t handle, uint16_t method) {
    Call c;
    if (c.run(handle, method) != 1) return "(refused)";
    return c.reply_text();
  }
  static uint32_t number(uint16_t handle, uint16_t method) {
    Call c;
    EXPECT_EQ(c.run(handle, method), 1) << handle << " method " << method;
    return c.reply_u32();
  }
  static std::vector<uint16_t> handles(uint16_t handle, uint16_t method) {
    Call c;
    EXPECT_EQ(c.run(handle, method), 1) << handle << " method " << method;
    EXPECT_EQ(c.a.type, ADT_HANDLE_LIST) << handle << " method " << method;
    return c.list();
  }
  static double value(uint16_t handle) {
    Call c;
    EXPECT_EQ(c.run(handle, VYN_READ_VALUE), 1) << handle;
    return AnyData_CastTo_Double(&c.a);
  }
};

std::vector<uint16_t> range(uint16_t first, uint16_t last) {
  std::vector<uint16_t> out;
  for (uint32_t h = first; h <= last; ++h) out.push_back(static_cast<uint16_t>(h));
  return out;
}
std::vector<uint16_t> zeros(std::size_t n) { return std::vector<uint16_t>(n, 0); }
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- identity: class, name, parent -------------------------------------------------

TEST_F(AnswersTest, ObjectsAnswerTheirClassNameAndParent) {
  struct Case {
    uint16_t handle;
    uint32_t cls;
    const char* name;
    uint16_t parent;
  };
  const Case cases[] = {
      // modules
      {kFactory, 527, "Factory 1", 151},
      {kClock, 526, "Clock 1", 159},
      {kDiagnostics, 525, "Diagnostics 1", 150},
      {kElc, 522, "EventLogCtl 1", 147},
      {kPowerMeter, 501, "Power Meter", 0x98},
      {kMuPowerMeter, 501, "MU Power Meter", 0x98},
      {kHsPowerMeter, 501, "HS Power Meter", 0x98},
      {kEventRegister, 33, "Event", 256},
      // Factory registers
      {4868, 47, "FAC1 SerialNum", kFactory},
      {4989, 47, "FAC1 Template", kFactory},
      {22340, 47, "FAC1 Device Name", kFactory},
      {30510, 24, "FAC1 VYN Version", kFactory},
      {47409, 24, "FAC1 Alt PT Prim", kFactory},
      {47455, 24, "FAC1 V1 User Cal", kFactory},
      {31115, 22, "FAC1 NomFreq", kFactory},
      {17007, 24, "FAC1 NomFreqNum", kFactory},
      {46745, 25, "FAC1 Factory Cal Temp", kFactory},
      {39580, 47, "FAC1 MAC Address", kFactory},
      // Clock registers
      {29230, 24, "CL1 TZ Offset", kClock},
      {30469, 24, "CL1 DST Start 3", kClock},
      {30489, 24, "CL1 DST End 3", kClock},
      {29233, 24, "CL1 DST Offset", kClock},
      {31671, 22, "CL1 Time Sync Source", kClock},
      {18407, 24, "CL1 NTP Time Sync Interval", kClock},
      {23420, 25, "CL1 UnivTime", kClock},
      {24851, 21, "CL1 DSTFlag", kClock},
      {16029, 25, "CL1 Day Of Week", kClock},
      {28662, 26, "CL1 New Year", kClock},
      // Diagnostics outputs
      {23268, 25, "DIA1 Percent Battery Remaining", kDiagnostics},
      {23279, 25, "DIA1 # Unused Labels", kDiagnostics},
      {25090, 21, "DIA1 Hardware Lockable", kDiagnostics},
      {28667, 26, "DIA1 Power Up Pulse", kDiagnostics},
      {46748, 25, "DIA1 Setup Count", kDiagnostics},
      // Event Log Controller setups
      {29158, 24, "EL1 Depth", kElc},
      {29159, 24, "EL1 Protection", kElc},
      {29445, 24, "EL1 Cutoff", kElc},
      // Power Meter setups and outputs
      {0x7800, 22, "Volts Mode", kPowerMeter},
      {0x7002, 24, "CT Prim", kPowerMeter},
      {0x7A4B, 22, "V2Polarity", kPowerMeter},
      {0x8E8D, 22, "kVA tot Method", kPowerMeter},
      {0x5B23, 25, "MU Vln a", kMuPowerMeter},
      {0x5828, 25, "HS Vln a", kHsPowerMeter},
      {0x584F, 25, "HS Freq", kHsPowerMeter},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    EXPECT_EQ(number(k.handle, VYN_READ_CLASS), k.cls);
    EXPECT_EQ(text(k.handle, VYN_READ_NAME), k.name);
    Call parent;
    ASSERT_EQ(parent.run(k.handle, VYN_READ_PARENT), 1);
    EXPECT_EQ(parent.a.type, ADT_HANDLE_PTR);
    EXPECT_EQ(AnyData_CastTo_UINT16(&parent.a), k.parent);
  }
  // The label that start-up writes, and the name as the label where none is.
  EXPECT_EQ(text(kFactory, VYN_READ_LABEL), "TulmVYN");
  EXPECT_EQ(text(kEventRegister, VYN_READ_LABEL), "Event");
  EXPECT_EQ(text(29158, VYN_READ_LABEL), "EL1 Depth");
  EXPECT_EQ(text(0x5828, VYN_READ_LABEL), "HS Vln a");
}

TEST_F(AnswersTest, ClassTreeManagersAndOwners) {
  struct IsA {
    uint16_t handle;
    uint32_t cls;
    uint32_t expect;
  };
  for (const IsA& k : {IsA{0x7800, 22, 1}, IsA{0x7800, 47, 1}, IsA{0x7800, 20, 1}, IsA{0x7800, 1, 1}, IsA{4989, 22, 0},
                       IsA{29158, 20, 1}, IsA{kPowerMeter, 501, 1}, IsA{kPowerMeter, 500, 1}, IsA{kPowerMeter, 20, 0},
                       IsA{kFactory, 500, 1}, IsA{kFactory, 526, 0}, IsA{kEventRegister, 33, 1}, IsA{151, 2000, 1},
                       IsA{151, 500, 1}}) {
    Call c;
    c.u32(k.cls);
    ASSERT_EQ(c.run(k.handle, VYN_IS_A), 1) << k.handle;
    EXPECT_EQ(c.a.type, ADT_BOOLEAN_PTR) << k.handle;
    EXPECT_EQ(AnyData_CastTo_UINT32(&c.a), k.expect) << k.handle << " is-a " << k.cls;
  }
  // The modules' managers: class 2000, managing the module's class.
  for (auto [manager, managed] :
       {std::pair<uint16_t, uint32_t>{151, 527}, {159, 526}, {150, 525}, {147, 522}, {0x98, 501}}) {
    EXPECT_EQ(number(manager, VYN_READ_CLASS), 2000u) << manager;
    EXPECT_EQ(number(manager, VYN_MANAGER_READ_CLASS), managed) << manager;
  }
  EXPECT_EQ(number(HANDLE_FEATURE_MANAGER, VYN_READ_CLASS), 2000u);

  const auto owners = [](uint16_t handle) {
    Call c;
    EXPECT_EQ(c.run(handle, VYN_READ_OWNERS), 1) << handle;
    std::vector<uint16_t> list = c.list();
    std::sort(list.begin(), list.end());
    return list;
  };
  // A setup register shared by the three Power Meters, an output of one;
  // the Sag/Swell module, the Flicker module, the Voltage Selections and the
  // Power Quality Aggregator link them.
  EXPECT_EQ(owners(0x7800),
            (std::vector<uint16_t>{kPowerMeter, kMuPowerMeter, kHsPowerMeter, 0x1400, 0x1F80, 0x2280, 0x2281, 0x2B00}));
  EXPECT_EQ(owners(0x5828), (std::vector<uint16_t>{kHsPowerMeter, 0x1F80, 0x2281, 0x2B00}));
  EXPECT_EQ(owners(29158), (std::vector<uint16_t>{kElc}));
  // The event register ends every module's output list: more owners than a
  // reply holds.
  Call event_owners;
  EXPECT_EQ(event_owners.run(kEventRegister, VYN_READ_OWNERS), 0);
  EXPECT_EQ(event_owners.exception().code, 5);
  EXPECT_STREQ(event_owners.exception().text, "Too many owners to read");
}

TEST_F(AnswersTest, PowerMeterInputs) {
  Call names;
  ASSERT_EQ(names.run(kPowerMeter, VYN_READ_INPUT_NAMES), 1);
  EXPECT_EQ(names.a.type, ADT_STRING_LIST);
  std::vector<std::string> got;
  const uint32_t n = AnyData_Get_UINT32_ARRAY_Element(&names.a, 0);
  for (uint32_t i = 1; i <= n && i < 16; ++i) {
    const char* t = AnyData_Get_StrPtr_ARRAY_Element(&names.a, i);
    got.emplace_back(t == nullptr ? "(null)" : t);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"V1", "V2", "V3", "I1", "I2", "I3", "Enable"}));
  Call classes;
  ASSERT_EQ(classes.run(kPowerMeter, VYN_READ_INPUT_CLASSES), 1);
  EXPECT_EQ(classes.a.type, ADT_INPUT_CLASSES);
}

TEST_F(AnswersTest, ModulesAreOnlineWithTheirUpdateRatesAndSecurityTables) {
  struct Case {
    uint16_t handle;
    uint32_t pairs;
    int update_rate;  // -1: not served
  };
  const Case cases[] = {{kFactory, 20, -1},   {kClock, 21, 3},        {kDiagnostics, 21, 7},  {kElc, 21, 255},
                        {kPowerMeter, 21, 3}, {kMuPowerMeter, 21, 3}, {kHsPowerMeter, 21, 7}, {kEventRegister, 12, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    Call all;
    ASSERT_EQ(all.run(k.handle, VYN_READ_ALL_SECURITY_LEVELS), 1);
    EXPECT_EQ(all.a.type, ADT_SECURITY_PAIRS);
    EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&all.a, 0), 2 * k.pairs);
    if (k.handle == kEventRegister) continue;
    EXPECT_EQ(number(k.handle, VYN_READ_STATE), 1u);
    if (k.update_rate >= 0) {
      EXPECT_EQ(number(k.handle, VYN_READ_UPDATE_PERIOD), uint32_t(k.update_rate));
    }
  }
  // Register classes: security pairs per class.
  for (auto [handle, pairs] :
       {std::pair<uint16_t, uint32_t>{25090, 19}, {0x7800, 13}, {4989, 12}, {29158, 14}, {23420, 12}, {28662, 12}}) {
    SCOPED_TRACE(handle);
    Call all;
    ASSERT_EQ(all.run(handle, VYN_READ_ALL_SECURITY_LEVELS), 1);
    EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&all.a, 0), 2 * pairs);
  }
}

// ---- setup registers: bounds and values -----------------------------------------

TEST_F(AnswersTest, BoundedSetupsHoldTheirBoundsAndFactoryValues) {
  struct Case {
    uint16_t handle;
    double low, high, value;
  };
  const Case cases[] = {
      // Factory
      {30510, 9, 9, 9},
      {47409, 1, 999999, 1},
      {47412, 1, 999999, 1},
      {30127, 0.1, 2.0, 1.0},
      {30152, 0.1, 2.0, 1.0},
      {47455, 0.990094, 1.010106, 1.0},
      {47464, 0.990094, 1.010106, 1.0},
      {29190, 0, 10, 0.072464},
      {29191, 0, 10, 0.000833},
      {17007, 0, 400, 60},
      // Clock: the DST pairs hold the built-in North American table.
      {29230, -43200, 46800, 0},
      {30467, 0, 4294967295.0, 1362880800},
      {30487, 86400, 4294967295.0, 1383444000},
      {30486, 0, 4294967295.0, 1962842400},
      {30506, 86400, 4294967295.0, 1983405600},
      {29233, -10800, 10800, 3600},
      {18407, 60, 31536000, 86400},
      // Power Meter
      {0x7000, 1, 999999, 120},
      {0x7001, 1, 999999, 120},
      {0x7002, 1, 999999, 5},
      {0x7003, 1, 999999, 5},
      // Event Log Controller
      {29158, 0, 20000, 500},
      {29159, 128, 128, 128},
      {29445, 0, 255, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    Call b;
    ASSERT_EQ(b.run(k.handle, 540), 1);
    ASSERT_TRUE(b.a.type == ADT_FLOAT_ARRAY || b.a.type == ADT_INT32_ARRAY || b.a.type == ADT_UINT32_ARRAY)
        << int{b.a.type};
    const auto word = [&](std::size_t i) {
      uint32_t w;
      std::memcpy(&w, b.buffer.bytes + 4 * i, sizeof w);
      return w;
    };
    const auto as_double = [&](std::size_t i) {
      const uint32_t w = word(i);
      if (b.a.type == ADT_FLOAT_ARRAY) {
        float f;
        std::memcpy(&f, &w, sizeof f);
        return double{f};
      }
      if (b.a.type == ADT_INT32_ARRAY) return double(static_cast<int32_t>(w));
      return double(w);
    };
    if (b.a.type == ADT_FLOAT_ARRAY) {
      EXPECT_NEAR(as_double(0), 2.0, 1e-9);
    } else {
      EXPECT_EQ(word(0), 2u);
    }
    const double tolerance = b.a.type == ADT_FLOAT_ARRAY ? 1e-6 * std::max(1.0, std::fabs(k.high)) : 0.0;
    EXPECT_NEAR(as_double(1), k.low, tolerance);
    EXPECT_NEAR(as_double(2), k.high, tolerance);
    EXPECT_NEAR(value(k.handle), k.value, 1e-6 * std::max(1.0, std::fabs(k.value)));
  }
  // The PT and CT ratios and the nominal values are floats.
  for (uint16_t h : {0x7000, 0x7001, 0x7002, 0x7003}) {
    Call c;
    ASSERT_EQ(c.run(h, VYN_READ_VALUE), 1);
    EXPECT_EQ(c.a.type, ADT_FLOAT_PTR) << h;
  }
}

TEST_F(AnswersTest, EnumeratedSetupsHoldTheirDefaultsAndEnumerations) {
  struct Case {
    uint16_t handle;
    const char* value;
    std::vector<std::string> entries;
  };
  // clang-format off
  const Case cases[] = {
      {31115, "60Hz", {"60Hz", "50Hz"}},
      {31671,
       "COM3",
       {"COM1", "COM2", "COM3", "COM4", "ETHERNET", "ETHERNET - VYN", "ETHERNET - DNP", "ETHERNET - MODBUS",
        "IRIG-B"}},
      {31672, "UTC", {"UTC", "LOCAL"}},
      {31780, "Line Freq", {"Internal", "Line Freq", "COMM"}},
      {49415, "Use Flag", {"Use Flag", "Ignore Flag"}},
      {36489, "No", {"No", "Yes"}},
      {0x7800,
       "9S - 4 Wire Wye/Delta",
       {"9S - 4 Wire Wye/Delta", "29S - 4 Wire Wye", "35S - 3 Wire", "36S - 4 Wire Wye", "DEMO"}},
      {0x7A4A, "Normal", {"Normal", "Inverted"}},
      {0x7803, "Normal", {"Normal", "Inverted"}},
      {0x7804, "ABC", {"ABC", "ACB"}},
      {0x7805, "ABC", {"ABC", "RST", "XYZ", "RYB", "RWB", "123"}},
      {0x8E8D, "Vector Calculation", {"Vector Calculation", "Sum of Phases"}},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    EXPECT_EQ(text(k.handle, VYN_READ_VALUE), k.value);
    Call e;
    ASSERT_EQ(e.run(k.handle, 520), 1);
    EXPECT_EQ(e.a.type, ADT_STRING_LIST);
    std::vector<std::string> got;
    const uint32_t n = AnyData_Get_UINT32_ARRAY_Element(&e.a, 0);
    for (uint32_t i = 1; i <= n && i < 64; ++i) {
      const char* t = AnyData_Get_StrPtr_ARRAY_Element(&e.a, i);
      got.emplace_back(t == nullptr ? "(null)" : t);
    }
    EXPECT_EQ(got, k.entries);
  }
}

TEST_F(AnswersTest, FactoryIdentityTexts) {
  struct Case {
    uint16_t handle;
    const char* value;
  };
  for (const Case& k : {Case{4864, "Tulm"}, Case{4865, "VYN_COMPLIANT"}, Case{4866, ""}, Case{4867, "TulmV403"},
                        Case{4868, "PQ-9999A999-99"}, Case{4990, "TulmA_V400_FAC_V4.1.0.0.1"}, Case{22508, "1.4"},
                        Case{22509, "A"}, Case{22339, "EnterDeviceNamespaceHere"}, Case{22340, "EnterDeviceNameHere"},
                        Case{4933, ""}, Case{4934, ""}, Case{4935, ""}}) {
    EXPECT_EQ(text(k.handle, VYN_READ_VALUE), k.value) << k.handle;
  }
}

// ---- refusals ---------------------------------------------------------------------

// A write argument of each register class: text for strings and enumerations,
// a float pointer for numbers, a boolean for booleans and pulses.
void write_argument(Call& c, uint32_t cls, float number, const char* t) {
  if (cls == 47 || cls == 22) {
    c.text(t);
  } else if (cls == 21 || cls == 26) {
    c.boolean(1);
  } else {
    c.a = AnyData_MakeBuffer(c.buffer.data());
    const AnyData v = AnyData_Make(ADT_FLOAT, std::bit_cast<uint32_t>(number));
    AnyData_Copy_SimpleToPoint(&v, &c.a);
  }
}

TEST_F(AnswersTest, ReadOnlyRegistersRefuseWrites) {
  struct Case {
    uint16_t handle;
    uint32_t cls;
    float number;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {4864, 47, 0, "Tulm"},          {4865, 47, 0, "X"},     {4866, 47, 0, "X"},
      {4867, 47, 0, "X"},             {4868, 47, 0, "PQ-1"},  {4990, 47, 0, "X"},
      {22508, 47, 0, "X"},            {22509, 47, 0, "X"},    {39580, 47, 0, "000000000000"},
      {30510, 24, 9, nullptr},        {30127, 24, 1, nullptr}, {47455, 24, 1, nullptr},
      {29190, 24, 1, nullptr},        {29191, 24, 1, nullptr}, {17007, 24, 50, nullptr},
      {31115, 22, 0, "50Hz"},         {0x5800, 25, 1, nullptr}, {23420, 25, 1, nullptr},
      {46745, 25, 1, nullptr},        {23279, 25, 1, nullptr}, {0x6000, 21, 0, nullptr},
      {25090, 21, 0, nullptr},        {24851, 21, 0, nullptr}, {28662, 26, 0, nullptr},
      {28667, 26, 0, nullptr},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    Call level;
    level.u16(VYN_WRITE_VALUE);
    ASSERT_EQ(level.run(k.handle, VYN_READ_SECURITY_LEVEL), 1);
    EXPECT_EQ(AnyData_CastTo_UINT16(&level.a), 1u);
    // From a client, and past the access gate as an internal request.
    for (uint16_t requester : {comtest::CLIENT, REQUESTER_INTERNAL}) {
      Call c;
      write_argument(c, k.cls, k.number, k.text);
      c.run(k.handle, VYN_WRITE_VALUE, requester);
      expect_exception(c, 3, "Invalid Security");
    }
  }
  EXPECT_EQ(text(4868, VYN_READ_VALUE), "PQ-9999A999-99");
}

TEST_F(AnswersTest, OnlineModulesRefuseSetupChanges) {
  struct Case {
    uint16_t handle;
    uint32_t cls;
    float number;
    const char* text;
  };
  const Case cases[] = {
      // Factory
      {47409, 24, 2, nullptr},
      {47412, 24, 2, nullptr},
      {22340, 47, 0, "meter-2"},
      {22339, 47, 0, "site"},
      {4933, 47, 0, "owner"},
      {4989, 47, 0, "tpl"},
      // Clock
      {29230, 24, -18000, nullptr},
      {30467, 24, 0, nullptr},
      {29233, 24, 0, nullptr},
      {18407, 24, 60, nullptr},
      {31671, 22, 0, "ETHERNET"},
      {36489, 22, 0, "Yes"},
      // Power Meter
      {0x7800, 22, 0, "35S - 3 Wire"},
      {0x7000, 24, 100, nullptr},
      {0x7003, 24, 1, nullptr},
      {0x7A4A, 22, 0, "Inverted"},
      {0x7805, 22, 0, "RST"},
      {0x8E8D, 22, 0, "Sum of Phases"},
      // Event Log Controller
      {29158, 24, 1000, nullptr},
      {29445, 24, 10, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.handle);
    Call before;
    ASSERT_EQ(before.run(k.handle, VYN_READ_VALUE), 1);
    const std::string old_text = k.cls == 24 ? std::string() : before.reply_text();
    const double old_number = k.cls == 24 ? AnyData_CastTo_Double(&before.a) : 0.0;

    Call c;
    write_argument(c, k.cls, k.number, k.text);
    c.run(k.handle, VYN_WRITE_VALUE);
    expect_exception(c, 3, "No Setup Changes in ONLINE State");

    if (k.cls == 24)
      EXPECT_EQ(value(k.handle), old_number);
    else
      EXPECT_EQ(text(k.handle, VYN_READ_VALUE), old_text);
  }
  // The register's own checks come before the module's.
  Call depth;
  write_argument(depth, 24, 20001, nullptr);
  depth.run(29158, VYN_WRITE_VALUE);
  expect_exception(depth, 3, "Out of Bounds");
  Call mode;
  mode.text("35s - 3 wire");
  mode.run(0x7800, VYN_WRITE_VALUE);
  expect_exception(mode, 3, "Invalid String");
  EXPECT_EQ(value(29158), 500.0);
}

TEST_F(AnswersTest, MissingObjectsAndMethodsAnswerTheirExceptions) {
  // Handles that no object has, and registers of this model's absent parts.
  for (uint16_t h : {0x0000, 0x0001, 0x0004, 0x007F, 49468, 49470, 49472}) {
    for (uint16_t method : {VYN_READ_CLASS, VYN_READ_NAME, VYN_READ_VALUE}) {
      SCOPED_TRACE(testing::Message() << h << " method " << method);
      Call c;
      c.run(h, method);
      expect_exception(c, 9, "VYN Object Does Not Exist");
    }
  }
  // The alternate I4 CT ratios exist, without a value until one is written.
  for (uint16_t h : {47413, 47414}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(number(h, VYN_READ_CLASS), 24u);
    EXPECT_EQ(text(h, VYN_READ_NAME), h == 47413 ? "FAC1 Alt I4 CT Prim" : "FAC1 Alt I4 CT Sec");
    // Not available: read through a pointer, an extended exception of code 0.
    Call c;
    ASSERT_EQ(c.run(h, VYN_READ_VALUE), 1);
    EXPECT_EQ(c.a.type, ADT_EXT_EXCEPTION);
    EXPECT_EQ(c.exception().code, 0);
  }
  // A destroyed register answers as one that does not exist.
  {
    Call destroy;
    ASSERT_EQ(destroy.run(4934, VYN_INT_DESTROY, REQUESTER_INTERNAL), 1);
    for (uint16_t method : {VYN_READ_CLASS, VYN_READ_NAME, VYN_READ_VALUE}) {
      Call c;
      c.run(4934, method);
      expect_exception(c, 9, "VYN Object Does Not Exist");
    }
  }
  struct Refusal {
    uint16_t handle, method, code;
    const char* text;
  };
  // clang-format off
  const Refusal refusals[] = {
      {kFactory, 81, 4, "Not implemented"},       {kFactory, 1000, 4, "Not implemented"},
      {kFactory, 1005, 4, "Not implemented"},     {kFactory, 999, 6, "Invalid request"},
      {kClock, 1000, 4, "Not implemented"},       {kClock, 1007, 4, "Not implemented"},
      {kClock, 999, 6, "Invalid request"},        {kDiagnostics, 1004, 4, "Not implemented"},
      {kDiagnostics, 1000, 4, "Not implemented"}, {kDiagnostics, 999, 6, "Invalid request"},
      {kElc, 81, 4, "Not implemented"},           {kElc, 1006, 4, "Not implemented"},
      {kElc, 999, 6, "Invalid request"},          {kPowerMeter, 81, 4, "Not implemented"},
      {kPowerMeter, 999, 6, "Invalid request"},   {kEventRegister, 20, 5, "Not implemented"},
      {kEventRegister, 21, 5, "Not implemented"}, {kEventRegister, 999, 6, "Invalid request"},
      {0x7800, 20, 4, "Not implemented"},         {4989, 20, 4, "Not implemented"},
      {29158, 20, 4, "Not implemented"},          {29158, 541, 4, "Not implemented"},
      {28662, 20, 4, "Not implemented"},          {0x5800, 999, 6, "Invalid request"},
      {kDiagnostics, 30003, 4, "Not implemented"}, {kDiagnostics, 30004, 4, "Not implemented"},
      {kClock, 30048, 3, "Wrong Data Type"},
  };
  // clang-format on
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(testing::Message() << r.handle << " method " << r.method);
    Call c;
    c.u32(0);
    c.run(r.handle, r.method, REQUESTER_INTERNAL);
    expect_exception(c, r.code, r.text);
  }
}

TEST_F(AnswersTest, SecurityLevelsOfSingleMethods) {
  struct Case {
    uint16_t handle, method, level;
  };
  const Case cases[] = {
      {kPowerMeter, 1, 16},     {kPowerMeter, 128, 32},   {kPowerMeter, 1031, 32}, {kPowerMeter, 1001, 1},
      {kPowerMeter, 1006, 1},   {kPowerMeter, 81, 1},     {kFactory, 1031, 32},    {kFactory, 1004, 16},
      {kClock, 1000, 1},        {kClock, 1001, 1},        {kClock, 1004, 16},      {kDiagnostics, 1004, 1},
      {kDiagnostics, 1003, 16}, {kElc, 1031, 32},         {29158, 22, 32},         {29158, 540, 16},
      {29158, 541, 1},          {0x7800, 22, 32},         {0x7800, 520, 16},       {4989, 22, 32},
      {kEventRegister, 21, 1},  {kEventRegister, 128, 1}, {kEventRegister, 1, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.handle << " method " << k.method);
    Call c;
    c.u16(k.method);
    ASSERT_EQ(c.run(k.handle, VYN_READ_SECURITY_LEVEL), 1);
    EXPECT_EQ(c.a.type, ADT_SECURITY_PTR);
    EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), k.level);
  }
  // A method the table does not list, and a method number of the wrong form.
  Call absent;
  absent.u16(1005);
  absent.run(kFactory, VYN_READ_SECURITY_LEVEL);
  expect_exception(absent, 3, "Invalid Method");
  Call wrong;
  wrong.u32(1);
  wrong.run(kClock, VYN_READ_SECURITY_LEVEL);
  expect_exception(wrong, 3, "Wrong Data Type");
}

// Offline, the setups change; going online again checks them.
TEST_F(AnswersTest, GoingOnlineChecksTheSetup) {
  const auto set_state = [](uint16_t module, uint32_t state) {
    Call c;
    c.boolean(state);
    return c.run(module, VYN_WRITE_STATE);
  };
  const auto write_text = [](uint16_t reg, const char* t) {
    Call c;
    c.text(t);
    return c.run(reg, VYN_WRITE_VALUE);
  };
  const auto write_number = [](uint16_t reg, float v) {
    Call c;
    write_argument(c, 24, v, nullptr);
    return c.run(reg, VYN_WRITE_VALUE);
  };
  const auto go_online = [&](uint16_t module) {
    auto c = std::make_unique<Call>();
    c->boolean(1);
    c->run(module, VYN_WRITE_STATE);
    return c;
  };

  // Factory: device name and namespace.
  ASSERT_EQ(set_state(kFactory, 0), 1);
  EXPECT_EQ(number(kFactory, VYN_READ_STATE), 0u);
  ASSERT_EQ(write_text(22340, "meter 2"), 1);
  expect_exception(
      *go_online(kFactory), 3,
      "FAC Setup Error: Invalid character in Device Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")");
  ASSERT_EQ(write_text(22340, "meter-2.a"), 1);
  ASSERT_EQ(write_text(22339, ""), 1);
  expect_exception(*go_online(kFactory), 3, "FAC Setup Error: Device Namespace cannot be empty");
  ASSERT_EQ(write_text(22339, "site_1"), 1);
  expect_exception(
      *go_online(kFactory), 3,
      "FAC Setup Error: Invalid character in Device Namespace. Valid characters are (0-9, a-z, A-Z, \"-\", "
      "\".\")");
  EXPECT_EQ(number(kFactory, VYN_READ_STATE), 0u);
  ASSERT_EQ(write_text(22339, "site-1"), 1);
  EXPECT_EQ(go_online(kFactory)->result, 1);
  EXPECT_EQ(number(kFactory, VYN_READ_STATE), 1u);

  // Clock: NTP settings and the DST pairs.
  ASSERT_EQ(set_state(kClock, 0), 1);
  ASSERT_EQ(write_text(36489, "Yes"), 1);
  expect_exception(*go_online(kClock), 3,
                   "CLK Setup Error: Time Sync Source must be set to ETHERNET for NTP time sync");
  ASSERT_EQ(write_text(31671, "ETHERNET"), 1);
  ASSERT_EQ(write_text(31672, "LOCAL"), 1);
  expect_exception(*go_online(kClock), 3, "CLK Setup Error: NTP Time Sync uses UTC Time Type.");
  ASSERT_EQ(write_text(31672, "UTC"), 1);
  ASSERT_EQ(write_number(30488, 1362880800.0f + 1800.0f), 1);  // DST End 2 far before its start
  expect_exception(*go_online(kClock), 3, "DST Setup Error: DST END before DST START");
  EXPECT_EQ(number(kClock, VYN_READ_STATE), 0u);

  // Event Log Controller: Depth within its bounds once offline.
  ASSERT_EQ(set_state(kElc, 0), 1);
  EXPECT_EQ(write_number(29158, 20000), 1);
  EXPECT_EQ(value(29158), 20000.0);
  Call over;
  write_argument(over, 24, 20001, nullptr);
  over.run(29158, VYN_WRITE_VALUE);
  expect_exception(over, 3, "Out of Bounds");
  EXPECT_EQ(go_online(kElc)->result, 1);

  // Power Meter: one state for the three instances.
  ASSERT_EQ(set_state(kMuPowerMeter, 0), 1);
  for (uint16_t pm : {kPowerMeter, kMuPowerMeter, kHsPowerMeter}) EXPECT_EQ(number(pm, VYN_READ_STATE), 0u) << pm;
  EXPECT_EQ(write_text(0x7805, "RST"), 1);
  EXPECT_EQ(text(0x5828, VYN_READ_LABEL), "HS Vln r");
  EXPECT_EQ(text(0x5801, VYN_READ_LABEL), "Vln s");
  EXPECT_EQ(text(0x5804, VYN_READ_LABEL), "Vll rs");
  EXPECT_EQ(text(0x5828, VYN_READ_NAME), "HS Vln a");
  for (uint16_t module : {kPowerMeter, kElc, kClock, kFactory, kDiagnostics}) {
    Call bad_state;
    bad_state.u32(1);
    bad_state.run(module, VYN_WRITE_STATE);
    expect_exception(bad_state, 3, "Wrong Data Type");
  }
}

// Setup counters and the events of setup writes, once the modules are offline.
TEST_F(AnswersTest, SetupChangesAreCountedAndLogged) {
  const auto count = [](uint16_t module) { return number(module, VYN_READ_SETUP_COUNT); };
  const auto set_state = [](uint16_t module, uint32_t state) {
    Call c;
    c.boolean(state);
    return c.run(module, VYN_WRITE_STATE);
  };
  ELC_reset_event_counter();  // as the module-execution thread does each second

  // Power Meter: the state change counts for the instance written to, a
  // setup change for all three.
  const uint32_t pm0 = count(kPowerMeter), mu0 = count(kMuPowerMeter), hs0 = count(kHsPowerMeter);
  ASSERT_EQ(set_state(kMuPowerMeter, 0), 1);
  EXPECT_EQ(count(kPowerMeter), pm0);
  EXPECT_EQ(count(kMuPowerMeter), mu0 + 1);
  EXPECT_EQ(count(kHsPowerMeter), hs0);
  ASSERT_EQ(set_state(kMuPowerMeter, 0), 1);  // the present state: no change
  EXPECT_EQ(count(kMuPowerMeter), mu0 + 1);

  const std::size_t logged = comtest::logged_events().size();
  Call lbls;
  lbls.text("RST");
  ASSERT_EQ(lbls.run(0x7805, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(count(kPowerMeter), pm0 + 1);
  EXPECT_EQ(count(kMuPowerMeter), mu0 + 2);
  EXPECT_EQ(count(kHsPowerMeter), hs0 + 1);
  Call ct;
  write_argument(ct, 24, 10.0f, nullptr);
  ASSERT_EQ(ct.run(0x7002, VYN_WRITE_VALUE), 1);
  EXPECT_EQ(value(0x7002), 10.0);

  const std::vector<EventRecord> events = comtest::logged_events();
  ASSERT_EQ(events.size(), logged + 2);
  const EventRecord& en = events[logged];
  EXPECT_EQ(en.priority, 10);
  EXPECT_EQ(en.state, 0);
  EXPECT_EQ(en.cause_handle, comtest::CLIENT);
  EXPECT_EQ(comtest::event_text(en.cause_value), "Changed Setup");
  EXPECT_EQ(en.effect_handle, 0x7805);
  EXPECT_EQ(en.effect_value.type, ADT_UINT16);
  EXPECT_EQ(AnyData_CastTo_UINT16(&en.effect_value), 1u);
  const EventRecord& nb = events[logged + 1];
  EXPECT_EQ(nb.priority, 10);
  EXPECT_EQ(nb.cause_handle, comtest::CLIENT);
  EXPECT_EQ(comtest::event_text(nb.cause_value), "Changed Setup");
  EXPECT_EQ(nb.effect_handle, 0x7002);
  EXPECT_EQ(nb.effect_value.type, ADT_FLOAT);
  EXPECT_EQ(AnyData_CastTo_Float(&nb.effect_value), 10.0f);

  // Factory: a failed online switch leaves the counter as it was.
  const uint32_t fac0 = count(kFactory);
  ASSERT_EQ(set_state(kFactory, 0), 1);
  EXPECT_EQ(count(kFactory), fac0 + 1);
  Call name;
  name.text("bad name");
  ASSERT_EQ(name.run(22340, VYN_WRITE_VALUE), 1);
  const std::vector<EventRecord> after_name = comtest::logged_events();
  ASSERT_FALSE(after_name.empty());
  EXPECT_EQ(after_name.back().effect_handle, 22340);
  EXPECT_EQ(comtest::event_text(after_name.back().effect_value), "Value Changed");
  EXPECT_EQ(count(kFactory), fac0 + 2);
  Call online;
  online.boolean(1);
  EXPECT_EQ(online.run(kFactory, VYN_WRITE_STATE), 0);
  EXPECT_EQ(count(kFactory), fac0 + 2);

  // Clock and Event Log Controller: each state change counts once.
  for (uint16_t module : {kClock, kElc, kDiagnostics}) {
    const uint32_t before = count(module);
    ASSERT_EQ(set_state(module, 0), 1);
    ASSERT_EQ(set_state(module, 1), 1);
    EXPECT_EQ(count(module), before + 2) << module;
  }
  // Going online makes the DST flag not available until the next step.
  Call dst;
  dst.run(24851, VYN_READ_VALUE);
  expect_exception(dst, 5, "Not Available");
}

// The Clock's conversion to local time: the TZ offset, and the DST offset
// within one of the built-in DST periods.
TEST_F(AnswersTest, ClockConvertsToLocalTime) {
  struct Case {
    uint32_t utc, local;
  };
  for (const Case& k : {Case{1593561600, 1593565200},     // 2020-07-01 00:00 UTC, within DST 8
                        Case{1577836800, 1577836800}}) {  // 2020-01-01, outside
    TimeStamp t{k.utc, 250};
    AnyData a{0, ADT_TIMESTAMP_PTR, {}};
    a.v.ptr = &t;
    ASSERT_EQ(Map2(kClock, 30048, &a, REQUESTER_INTERNAL), 1) << k.utc;
    EXPECT_EQ(t.seconds, k.local) << k.utc;
    EXPECT_EQ(t.microseconds, 250u);
  }
}

// ---- Diagnostics after start-up -----------------------------------------------------

TEST_F(AnswersTest, DiagnosticsShowTheLogMemory) {
  // The event log (501 records of 26 bytes) takes 13 pages of the 5120 and
  // the default framework's high-speed Transient Log (1000 slots of 43
  // bytes) 43; its buffered logs (the Revenue Log's 9121 slots of 88 bytes
  // 784 KiB, for example), waveform recorders, Time Of Use module and
  // Arithmetic formulas 21,134 KiB of the buffered budget.
  EXPECT_EQ(value(23270), 98304.0);  // 5120 pages + 93,184 KiB of buffered budget
  EXPECT_EQ(value(23271), 98304.0 - 13 - 43 - 21134);
  EXPECT_EQ(value(23272), 5120.0 - 13 - 43);
}

TEST_F(AnswersTest, DiagnosticsAndClockOutputsCarryTheirDefaultNames) {
  const std::vector<std::string> dia = {"Percent Battery Remaining",
                                        "AD Status",
                                        "TotalLogMemory",
                                        "FreeLogMemory",
                                        "FreeContLogMemory",
                                        "Cycle Time",
                                        "Calc Time",
                                        "OneSec Time",
                                        "Cyc Period",
                                        "Cal Period",
                                        "Sec Period",
                                        "# Unused Labels",
                                        "Prc Pwr Used",
                                        "Power Ups",
                                        "Partials",
                                        "Factory",
                                        "CalConst",
                                        "Meter Clock Ticks",
                                        "Time Sync Source",
                                        "Hardware Lockable",
                                        "Password Enabled",
                                        "Hardware Locked",
                                        "Time Set Count",
                                        "Time Sync Count",
                                        "Time Since Last Time Sync",
                                        "Time Sync Diag",
                                        "GPS Receiver Status",
                                        "Time Sync Status",
                                        "Carrier Detect Status",
                                        "Main Board Temp",
                                        "Display Temp",
                                        "External Temp",
                                        "Security State",
                                        "Task Number",
                                        "Free Task Stack",
                                        "Outage Dialback Status",
                                        "Power Down Time",
                                        "Power Up Pulse",
                                        "BIST Status",
                                        "Meter Status",
                                        "v50AvHS",
                                        "v50MnHS",
                                        "v50Av1s",
                                        "v50Mn1s",
                                        "v50Cnt",
                                        "IEC61850 State",
                                        "Setup Count"};
  const std::vector<uint16_t> outputs = handles(kDiagnostics, VYN_READ_OUTPUT_HANDLES);
  ASSERT_EQ(outputs.size(), dia.size() + 1);
  for (std::size_t i = 0; i < dia.size(); ++i)
    EXPECT_EQ(text(outputs[i], VYN_READ_NAME), "DIA1 " + dia[i]) << outputs[i];

  const std::vector<std::string> clock = {"UnivTime", "LocalTime", "DSTFlag", "Year",     "Month",
                                          "Day",      "Hour",      "Minute",  "Second",   "Day Of Week",
                                          "New Year", "New Month", "New Day", "New Hour", "New Minute"};
  const std::vector<uint16_t> clock_outputs = handles(kClock, VYN_READ_OUTPUT_HANDLES);
  ASSERT_EQ(clock_outputs.size(), clock.size() + 1);
  for (std::size_t i = 0; i < clock.size(); ++i)
    EXPECT_EQ(text(clock_outputs[i], VYN_READ_NAME), "CL1 " + clock[i]) << clock_outputs[i];
  EXPECT_EQ(text(24851, VYN_READ_ON_NAME), "DST ON");
  EXPECT_EQ(text(24851, VYN_READ_OFF_NAME), "DST OFF");
  EXPECT_EQ(text(0x6000, VYN_READ_ON_NAME), "ACB");
  EXPECT_EQ(text(0x6000, VYN_READ_OFF_NAME), "ABC");
  EXPECT_EQ(text(4096, VYN_READ_NAME), "EL1 Event Log");
  EXPECT_EQ(text(46746, VYN_READ_NAME), "FAC1 User Cal Temp");
  EXPECT_EQ(text(0x7004, VYN_READ_NAME), "I4 CT Prim");
  EXPECT_EQ(text(0x7A4C, VYN_READ_NAME), "V3Polarity");
  EXPECT_EQ(text(0x7801, VYN_READ_NAME), "I1Polarity");
  EXPECT_EQ(text(0x7805, VYN_READ_NAME), "Phase Lbls");
  EXPECT_EQ(text(0x5B23, VYN_READ_NAME), "MU Vln a");
  EXPECT_EQ(text(0x5800, VYN_READ_NAME), "Vln a");
  EXPECT_EQ(text(0x61FB, VYN_READ_NAME), "Quadrant 1");
  EXPECT_EQ(text(0x5827, VYN_READ_NAME), "Freq");
}

TEST_F(AnswersTest, RegisterNamesAskedOfTheirModules) {
  struct Case {
    uint16_t module, reg;
    const char* name;  // null: exception 5 "Invalid Handle"
  };
  // clang-format off
  const Case cases[] = {
      {kDiagnostics, 23279, "DIA1 # Unused Labels"}, {kDiagnostics, 23281, nullptr},
      {kElc, 29158, "EL1 Depth"},                    {kElc, 4096, "EL1 Event Log"},
      {kElc, 29160, nullptr},                        {kFactory, 4989, "FAC1 Template"},
      {kFactory, 0x7000, nullptr},                   {kClock, 30506, "CL1 DST End 20"},
      {kClock, 29158, nullptr},                      {kPowerMeter, 0x7002, "CT Prim"},
      {kHsPowerMeter, 0x5828, "HS Vln a"},           {kPowerMeter, 29158, nullptr},
  };
  // clang-format on
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.module << " for " << k.reg);
    Call c;
    c.u32(0);
    const int r = c.run(k.module, VYN_INT_REGISTER_NAME, k.reg);
    if (k.name == nullptr) {
      expect_exception(c, 5, "Invalid Handle");
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(c.reply_text(), k.name);
    }
  }
  // With the phase labels "ABC" there is no phase-labelled name.
  Call labelled;
  labelled.u32(0);
  labelled.run(kHsPowerMeter, VYN_INT_DEFAULT_LABEL, 0x5828);
  expect_exception(labelled, 5, "Invalid Handle");
}

TEST_F(AnswersTest, TextLengthLimits) {
  // Offline, a text one shorter than the register's buffer fits; one more does not.
  Call off;
  off.boolean(0);
  ASSERT_EQ(off.run(kFactory, VYN_WRITE_STATE), 1);
  for (auto [reg, size] : {std::pair<uint16_t, std::size_t>{22340, 81}, {22339, 81}, {4933, 16}, {4989, 201}}) {
    SCOPED_TRACE(reg);
    const std::string fits(size - 1, 'a');
    const std::string over(size, 'a');
    Call ok;
    ok.text(fits.c_str());
    EXPECT_EQ(ok.run(reg, VYN_WRITE_VALUE), 1);
    EXPECT_EQ(text(reg, VYN_READ_VALUE), fits);
    Call too_long;
    too_long.text(over.c_str());
    too_long.run(reg, VYN_WRITE_VALUE);
    expect_exception(too_long, 3, "String is too long");
    EXPECT_EQ(text(reg, VYN_READ_VALUE), fits);
  }
  // Labels take at most 15 characters.
  Call label;
  label.text("0123456789abcdef");
  label.run(kClock, VYN_WRITE_LABEL);
  expect_exception(label, 3, "Label Is Too Long");
  Call fifteen;
  fifteen.text("0123456789abcde");
  EXPECT_EQ(fifteen.run(kClock, VYN_WRITE_LABEL), 1);
  EXPECT_EQ(text(kClock, VYN_READ_LABEL), "0123456789abcde");
}

TEST_F(AnswersTest, BatteryRemainingTakesAWriteButResetsNothingUnlocked) {
  const uint32_t on_seconds = BATT_getBatteryOnSeconds();
  for (float p : {150.0f, 50.0f}) {
    Call c;
    write_argument(c, 25, p, nullptr);
    EXPECT_EQ(c.run(23268, VYN_WRITE_VALUE), 1) << p;
    EXPECT_EQ(value(23268), double{p});
    EXPECT_EQ(BATT_getBatteryOnSeconds(), on_seconds) << p;
  }
}

TEST_F(AnswersTest, DiagnosticsOutputsAfterStartUp) {
  struct Case {
    uint16_t handle;
    double value;
  };
  for (const Case& k : {Case{23595, 0}, Case{23596, 0}, Case{23597, 0}, Case{23606, 0}, Case{23608, 0},
                        Case{23609, 5000}, Case{23610, 5000}, Case{46493, 5000}, Case{46494, 5000}, Case{46747, 0},
                        Case{25088, 0}, Case{25090, 0}, Case{25091, 0}, Case{25092, 0}, Case{28667, 1}}) {
    EXPECT_EQ(value(k.handle), k.value) << k.handle;
  }
  // The boolean outputs that start-up sets hold values, not "not available".
  for (uint16_t h : {25088, 25090, 25091, 25092}) {
    Call c;
    ASSERT_EQ(c.run(h, VYN_READ_VALUE), 1) << h;
    EXPECT_EQ(c.a.type, ADT_BOOLEAN_PTR) << h;
  }
  // The GPS receiver status and outputs no one fills are not available.
  for (uint16_t h : {25087, 23273, 23599, 23603}) {
    Call c;
    c.run(h, VYN_READ_VALUE);
    expect_exception(c, 5, "Not Available");
  }
  // The battery's remaining life, as a float.
  Call battery;
  ASSERT_EQ(battery.run(23268, VYN_READ_VALUE), 1);
  EXPECT_EQ(battery.a.type, ADT_FLOAT_PTR);
  // No IEC 61850 stack runs: its state stays 1, a CID file needs parsing.
  EXPECT_EQ(value(46744), 1.0);

  // The meter's aggregate setup count, as the Feature Manager publishes it.
  const uint32_t aggregate = number(HANDLE_FEATURE_MANAGER, 100);
  EXPECT_GT(aggregate, 79u);
  EXPECT_EQ(value(46748), double(aggregate));
  Call label;
  label.text("Main clock");
  ASSERT_EQ(label.run(kClock, VYN_WRITE_LABEL), 1);
  const uint32_t after = number(HANDLE_FEATURE_MANAGER, 100);
  EXPECT_GT(after, aggregate);
  EXPECT_EQ(value(46748), double(after));
}

// ---- handle lists -----------------------------------------------------------------

TEST_F(AnswersTest, PowerMeterHandleListsKeepTheirHoles) {
  const std::vector<uint16_t> one_second = range(0x5800, 0x5817) + range(0x61FB, 0x61FE) + range(0x5818, 0x5825) +
                                           zeros(4) + std::vector<uint16_t>{0x6000, 0x5827, 0x1100};
  EXPECT_EQ(handles(kPowerMeter, VYN_READ_OUTPUT_HANDLES), one_second);
  EXPECT_EQ(one_second.size(), 49u);

  const std::vector<uint16_t> high_speed =
      range(0x5828, 0x583F) + zeros(4) + range(0x5840, 0x584D) + zeros(5) + std::vector<uint16_t>{0x584F, 0x1100};
  EXPECT_EQ(handles(kHsPowerMeter, VYN_READ_OUTPUT_HANDLES), high_speed);
  EXPECT_EQ(high_speed.size(), 49u);

  // The MU instance: its own 24 registers, then the one-second ones shared.
  const std::vector<uint16_t> unscaled = handles(kMuPowerMeter, VYN_READ_OUTPUT_HANDLES);
  ASSERT_EQ(unscaled.size(), 49u);
  for (std::size_t i = 24; i < 49; ++i) EXPECT_EQ(unscaled[i], one_second[i]) << "position " << i + 1;
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_GE(unscaled[i], 0x5B23) << "position " << i + 1;
    EXPECT_LE(unscaled[i], 0x5B3B) << "position " << i + 1;
  }

  const std::vector<uint16_t> setups = {0x7800, 0x7000, 0x7001, 0x7002, 0x7003, 0, 0,      0,      0,
                                        0,      0,      0x7A4A, 0x7A4B, 0x7A4C, 0, 0x7801, 0x7802, 0x7803,
                                        0,      0,      0x7804, 0,      0x7805, 0, 0x8E8D};
  for (uint16_t pm : {kPowerMeter, kMuPowerMeter, kHsPowerMeter})
    EXPECT_EQ(handles(pm, VYN_READ_SETUP_HANDLES), setups) << pm;
  EXPECT_EQ(handles(kPowerMeter, VYN_READ_INPUT_HANDLES),
            (std::vector<uint16_t>{0x0F16, 0x0F17, 0x0F18, 0x0F19, 0x0F1A, 0x0F1B, 0}));
}

TEST_F(AnswersTest, SystemModuleHandleLists) {
  EXPECT_EQ(handles(kFactory, VYN_READ_OUTPUT_HANDLES), (std::vector<uint16_t>{46745, 46746, 4352}));
  const std::vector<uint16_t> factory_setups = {
      4864,  4865,  4866,  4867,  4868,  30510, 4989,  4990,  22508, 22509, 47409, 47410, 47411, 47412,
      22339, 22340, 4933,  4934,  4935,  30127, 30128, 30129, 30145, 30146, 30147, 30150, 30151, 30152,
      47455, 47456, 47457, 47459, 47460, 47461, 47462, 47463, 47464, 29190, 29191, 31115, 17007, 39580};
  EXPECT_EQ(factory_setups.size(), 42u);
  EXPECT_EQ(handles(kFactory, VYN_READ_SETUP_HANDLES), factory_setups);

  EXPECT_EQ(handles(kElc, VYN_READ_INPUT_HANDLES), (std::vector<uint16_t>{0}));
  EXPECT_EQ(handles(kElc, VYN_READ_OUTPUT_HANDLES), (std::vector<uint16_t>{4096}));
  EXPECT_EQ(handles(kElc, VYN_READ_SETUP_HANDLES), (std::vector<uint16_t>{29158, 29159, 29445}));

  const std::vector<uint16_t> clock_outputs = {23420, 24851, 16023, 16024, 16025, 16026, 16027, 16028,
                                               16029, 28662, 28663, 28664, 28665, 28666, 4352};
  std::vector<uint16_t> with_local = clock_outputs;
  with_local.insert(with_local.begin() + 1, 23421);
  EXPECT_EQ(handles(kClock, VYN_READ_OUTPUT_HANDLES), with_local);
  std::vector<uint16_t> clock_setups = {29230};
  for (uint16_t j = 0; j < 20; ++j) {
    clock_setups.push_back(static_cast<uint16_t>(30467 + j));
    clock_setups.push_back(static_cast<uint16_t>(30487 + j));
  }
  clock_setups = clock_setups + std::vector<uint16_t>{29233, 31671, 31672, 31780, 49415, 36489, 18407};
  EXPECT_EQ(clock_setups.size(), 48u);
  EXPECT_EQ(handles(kClock, VYN_READ_SETUP_HANDLES), clock_setups);

  const std::vector<uint16_t> dia = handles(kDiagnostics, VYN_READ_OUTPUT_HANDLES);
  const std::vector<uint16_t> dia_expected = {
      23268, 23269, 23270, 23271, 23272, 23273, 23274, 23275, 23276, 23277, 23278, 23279, 23280, 23591, 23592, 23593,
      23594, 23598, 25089, 25090, 25091, 25092, 46747, 23595, 23596, 23597, 25087, 25088, 25093, 23599, 23600, 23601,
      23602, 23603, 23604, 23605, 23606, 28667, 23607, 23608, 23609, 23610, 46493, 46494, 46495, 46744, 46748, 4352};
  EXPECT_EQ(dia_expected.size(), 48u);
  EXPECT_EQ(dia, dia_expected);
}

}  // namespace
