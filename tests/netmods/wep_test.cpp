// The Web Page module: its online checks in their order, the location
// check both ways, and the web server's methods 30051 to 30059.
#include "netmods/wep.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/fac.h"
#include "framework/str_texts.h"
#include "modules/ext.h"
#include "support/module_kit.h"
#include "support/web_pages.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t kWep1 = 0x2680, kWep2 = 0x2681, kWep33 = 0x26A0;
// Setup registers of instance 1 (instance n at + n - 1 up to 32).
constexpr uint16_t kTitle1 = 0x5745, kLocation1 = 0x5765, kXslt1 = 0x5785, kNamespace1 = 0x57A5, kName1 = 0x57C5,
                   kRefresh1 = 0x478A, kExpires1 = 0x47AA;
constexpr uint16_t kLocation2 = 0x5766;
constexpr uint16_t kLocation33 = 0x9A2C;  // the second run
constexpr uint16_t kEnvManager = 0x8F, kEbvManager = 0x90;
constexpr uint16_t kNumber1 = 0x5ADC, kNumber2 = 0x5ADD, kNumber3 = 0x5ADE, kSwitch1 = 0x608F, kSwitch2 = 0x6090;

constexpr const char* kInUse = "WEP Setup Error: Page Location In Use By Other Module.";

class WebPage : public ::testing::Test {
 protected:
  // A created module with one source linked.
  static void make(uint16_t module) {
    Meter::create(WEP_MANAGER_HANDLE, module);
    webkit::link(module, {kNumber1});
  }
  static std::string read_text(uint16_t module, uint16_t method, uint32_t index = 0) {
    Call c;
    c.u32(index).run(module, method);
    EXPECT_EQ(c.result, 1) << method << " " << (c.exception().text ? c.exception().text : "");
    EXPECT_EQ(c.a.type, ADT_UINT8_ARRAY);
    return c.reply_text();
  }
  void SetUp() override { Meter::create(kEnvManager, ENV_FIRST_HANDLE); }

  Meter meter;
};

TEST_F(WebPage, ClassValuesAndNewInstanceDefaults) {
  Meter::create(WEP_MANAGER_HANDLE, kWep33);
  Call c;
  ASSERT_EQ(c.run(kWep33, 1), 1);
  EXPECT_EQ(c.reply_u32(), 587u);
  EXPECT_EQ(c.run(kWep33, 131), 1);
  EXPECT_EQ(c.reply_u32(), WEP_MANAGER_HANDLE);
  ASSERT_EQ(c.run(kWep33, 1004), 1);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x9A1A, 0x9A2C, 0x9A3E, 0x9A50, 0x9A62, 0xB892, 0xB8A4}));
  ASSERT_EQ(c.run(kWep33, 1003), 1);
  EXPECT_EQ(c.list(), (std::vector<uint16_t>{0x1100}));
  EXPECT_EQ(read_text(kWep33, WEP_READ_TITLE), "Web Page Module 33");
  EXPECT_EQ(read_text(kWep33, WEP_READ_LOCATION), "webpage33");
  EXPECT_EQ(read_text(kWep33, WEP_READ_XSLT), "");
  EXPECT_EQ(read_text(kWep33, WEP_READ_REFRESH_RATE), "0");
  ASSERT_EQ(c.run(kWep33, WEP_READ_EXPIRES), 1);
  EXPECT_EQ(c.reply_u32(), 2u);
  ASSERT_EQ(c.run(kLocation33, 2), 1);
  EXPECT_EQ(c.reply_text(), "WEP33 Page Location");
  // The bounds of the two numbers.
  EXPECT_EQ(Meter::write_u32(kRefresh1 + 1, 604800), 0);  // instance 2 is not created
  Meter::create(WEP_MANAGER_HANDLE, kWep1);
  EXPECT_EQ(Meter::write_u32(kRefresh1, 604800), 1);
  EXPECT_EQ(Meter::write_u32(kExpires1, 604801), 0);
}

// Each check in its order: the module is made to pass every earlier one.
TEST_F(WebPage, OnlineChecksInTheirOrder) {
  Meter::create(WEP_MANAGER_HANDLE, kWep1);
  EXPECT_EQ(Meter::state(kWep1, 1), "WEP Setup Error: At Least One Source Input Must Be Linked");
  std::vector<uint16_t> last_only(WEP_NUM_INPUTS, 0);
  last_only.back() = kNumber1;
  webkit::link(kWep1, last_only);
  struct Case {
    uint16_t reg;
    const char* text;
    const char* refusal;  // null: passes this check
  };
  const std::string bad_characters = "Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  // clang-format off
  const Case cases[] = {
      {kTitle1, "", "WEP Setup Error: Invalid Page Title, cannot be empty."},
      {kTitle1, "Main <Feeder> & \"Bus\"", nullptr},
      {kLocation1, "", "WEP Setup Error: Invalid Page Location, cannot be empty."},
      {kLocation1, "feeder_1", "WEP Setup Error: Invalid character in Page Location. Valid characters are (0-9, "
                               "a-z, A-Z, \"-\", \".\")"},
      {kLocation1, "feeder/1", "WEP Setup Error: Invalid character in Page Location. Valid characters are (0-9, "
                               "a-z, A-Z, \"-\", \".\")"},
      {kLocation1, "Feeder-1.main", nullptr},
      {kNamespace1, "", "WEP Setup Error: Gatewayed Device Namespace cannot be empty."},
      {kNamespace1, "my space", "WEP Setup Error: Invalid character in Gatewayed Device Namespace. Valid characters "
                                "are (0-9, a-z, A-Z, \"-\", \".\")"},
      {kNamespace1, "Plant-A", nullptr},
      {kName1, "", "WEP Setup Error: Gatewayed Device Name cannot be empty."},
      {kName1, "meter#7", "WEP Setup Error: Invalid character in Gatewayed Device Name. Valid characters are (0-9, "
                          "a-z, A-Z, \"-\", \".\")"},
      {kName1, "Meter.7", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    ASSERT_EQ(Meter::write_text(c.reg, c.text), 1) << c.text;
    if (c.refusal != nullptr) {
      EXPECT_EQ(Meter::state(kWep1, 1), c.refusal) << '"' << c.text << '"';
      Call s;
      ASSERT_EQ(s.run(kWep1, VYN_READ_STATE), 1);
      EXPECT_EQ(AnyData_CastTo_UINT32(&s.a), 0u);
    }
  }
  Meter::online(kWep1);
  // Online, the setup stays as it is.
  EXPECT_EQ(Meter::write_text(kTitle1, "Other"), 0);
  meter.pass();  // the step does nothing
  Meter::offline(kWep1);
}

TEST_F(WebPage, ALocationServedByAnotherModuleIsRefusedBothWays) {
  make(kWep1);
  make(kWep2);
  ASSERT_EQ(Meter::write_text(kLocation1, "feeder"), 1);
  ASSERT_EQ(Meter::write_text(kLocation2, "feeder"), 1);
  // The manager's search names the first created module of the location:
  // the second is refused, also while the first is offline.
  Meter::online(kWep1);
  EXPECT_EQ(Meter::state(kWep2, 1), kInUse);
  Meter::offline(kWep1);
  EXPECT_EQ(Meter::state(kWep2, 1), kInUse);
  // The other way round: the second serves its location, and the first,
  // which the search finds first, takes that location later.
  ASSERT_EQ(Meter::write_text(kLocation1, "incomer"), 1);
  ASSERT_EQ(Meter::write_text(kLocation2, "incomer2"), 1);
  Meter::online(kWep2);
  ASSERT_EQ(Meter::write_text(kLocation1, "incomer2"), 1);
  EXPECT_EQ(Meter::state(kWep1, 1), kInUse);
  // Once the second is offline the first may serve it.
  Meter::offline(kWep2);
  Meter::online(kWep1);
  // The same name in another case is another location.
  ASSERT_EQ(Meter::write_text(kLocation2, "Incomer2"), 1);
  Meter::online(kWep2);
}

TEST_F(WebPage, SourceLabelsAndValuesByType) {
  Meter::create(kEnvManager, static_cast<uint16_t>(ENV_FIRST_HANDLE + 1));
  Meter::create(kEnvManager, static_cast<uint16_t>(ENV_FIRST_HANDLE + 2));
  Meter::create(kEbvManager, EBV_FIRST_HANDLE);
  Meter::create(kEbvManager, static_cast<uint16_t>(EBV_FIRST_HANDLE + 1));
  Meter::create(WEP_MANAGER_HANDLE, kWep1);
  Meter::create(WEP_MANAGER_HANDLE, kWep2);
  // Sources 1 to 6: three numbers, two switches and a bounded number (the
  // second page's HTTP Expires, 2); source 7 unlinked.
  webkit::link(kWep1, {kNumber1, kNumber2, kNumber3, kSwitch1, kSwitch2, static_cast<uint16_t>(kExpires1 + 1)});
  {
    FrameworkLock lock;
    AnyData_Set_Float(&ENV_NVReg[0], 120.456f);
    AnyData_Set_INT32(&ENV_NVReg[1], -42);
    AnyData_Set_UINT32(&ENV_NVReg[2], 4000000000u);
    AnyData_Set_Boolean(&EBV_BVReg[0], 1);
    AnyData_Set_Boolean(&EBV_BVReg[1], 0);
  }
  Call label;
  ASSERT_EQ(label.text("Vln a").run(kNumber1, VYN_WRITE_LABEL), 1);
  ASSERT_EQ(label.text("Breaker").run(kSwitch1, VYN_WRITE_ON_LABEL), 1);
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_LABEL, 0), "Vln a");
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_LABEL, 1), "EN2 Number");  // no label: the register's name
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 0), "120.46");
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 1), "-42");
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 2), "4000000000");
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 3), "Breaker");  // its on-label
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 4), "OFF");      // no off-label: the default text
  EXPECT_EQ(read_text(kWep1, WEP_READ_SOURCE_VALUE, 5), "2");

  // Unlinked, beyond the 50 sources, not available, not an index.
  struct Refusal {
    uint16_t method;
    uint32_t index;
    uint16_t code;
    const char* text;
  };
  {
    FrameworkLock lock;
    MODHELP_not_available(&ENV_NVReg[0]);
  }
  const Refusal refusals[] = {
      {WEP_READ_SOURCE_LABEL, 6, 9, "Input not linked"},  {WEP_READ_SOURCE_VALUE, 6, 9, "Input not linked"},
      {WEP_READ_SOURCE_LABEL, 50, 9, "Input not linked"}, {WEP_READ_SOURCE_VALUE, 1000, 9, "Input not linked"},
      {WEP_READ_SOURCE_VALUE, 0, 4, "Invalid request"},
  };
  for (const Refusal& r : refusals) {
    Call c;
    c.u32(r.index).run(kWep1, r.method);
    comtest::expect_exception(c, r.code, r.text);
  }
  Call text_index;
  text_index.text("1").run(kWep1, WEP_READ_SOURCE_LABEL);
  comtest::expect_exception(text_index, 3, "Wrong Data Type");
}

TEST_F(WebPage, PageTextsAndTheGatewayedDevice) {
  make(kWep1);
  ASSERT_EQ(Meter::write_text(kXslt1, "/styles/page.xsl"), 1);
  ASSERT_EQ(Meter::write_u32(kRefresh1, 15), 1);
  ASSERT_EQ(Meter::write_u32(kExpires1, 600), 1);
  EXPECT_EQ(read_text(kWep1, WEP_READ_XSLT), "/styles/page.xsl");
  EXPECT_EQ(read_text(kWep1, WEP_READ_REFRESH_RATE), "15");
  Call c;
  ASSERT_EQ(c.run(kWep1, WEP_READ_EXPIRES), 1);
  EXPECT_EQ(c.reply_u32(), 600u);
  // "Default" names the Factory module's strings; any other text, the same
  // word in lower case too, is answered as it is.
  EXPECT_EQ(read_text(kWep1, WEP_READ_NAMESPACE), "EnterDeviceNamespaceHere");
  EXPECT_EQ(read_text(kWep1, WEP_READ_DEVICE_NAME), "EnterDeviceNameHere");
  ASSERT_EQ(Meter::write_text(kNamespace1, "default"), 1);
  ASSERT_EQ(Meter::write_text(kName1, "Feeder-7"), 1);
  EXPECT_EQ(read_text(kWep1, WEP_READ_NAMESPACE), "default");
  EXPECT_EQ(read_text(kWep1, WEP_READ_DEVICE_NAME), "Feeder-7");
  // A module that does not exist answers nothing.
  Call absent;
  absent.run(kWep2, WEP_READ_TITLE);
  EXPECT_EQ(absent.exception().code, 9);
}

}  // namespace
