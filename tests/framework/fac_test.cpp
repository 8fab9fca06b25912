/*
 * Drives the factory module and its registers through their method calls, then checks the reply
 * and the globals behind it, such as FAC_State, FAC_SetupCount and the calibration values. Each
 * test starts from a factory pass followed by a power-up pass, which leaves the module online, so
 * tests that change setup take it offline first. Refusals are checked by exception code and text
 * together, because several of them share code 3. The last tests compare a partial factory init
 * (argument 2) with a full one (argument 1) by what each keeps.
 */
#include "framework/fac.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/man.h"
#include "framework/nvreg.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "measure/calc_JZ.h"
#include "support/common_calls.h"
#include "support/system_modules.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

// Holds no data of its own: the state under test is global, and the two passes in SetUp bring it
// back before each test.
class FacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sysmod::factory_pass();
    sysmod::power_up_pass();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller carries on
  // with the failure recorded.
  static void go_offline() {
    Call c;
    ASSERT_EQ(c.boolean(0).run(FAC_MODULE_HANDLE, VYN_WRITE_STATE), 1);
    ASSERT_EQ(FAC_State, 0);
  }
  // Returns the raw result instead of asserting on it, so that a test can expect a refusal (0) as
  // well as a success (1).
  static int write_text(uint16_t handle, const char* text) {
    Call c;
    return c.text(text).run(handle, VYN_WRITE_VALUE);
  }
};

TEST_F(FacTest, MethodAnswers) {
  // One Call serves three reads in a row, so each reply is checked before the next run writes over
  // it.
  Call c;
  ASSERT_EQ(c.run(FAC_MODULE_HANDLE, VYN_READ_CLASS), 1);
  EXPECT_EQ(c.reply_u32(), 527u);
  ASSERT_EQ(c.run(FAC_MODULE_HANDLE, VYN_READ_NAME), 1);
  EXPECT_EQ(c.reply_text(), "Factory 1");
  ASSERT_EQ(c.run(FAC_MODULE_HANDLE, VYN_READ_PARENT), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), 151);

  Call outputs;
  ASSERT_EQ(outputs.run(FAC_MODULE_HANDLE, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{46745, 46746, 4352}));

  Call setups;
  ASSERT_EQ(setups.run(FAC_MODULE_HANDLE, VYN_READ_SETUP_HANDLES), 1);
  const std::vector<uint16_t> list = setups.list();
  // Both ends and three places inside are pinned. A register inserted or dropped ahead of one of
  // them shifts it and fails the test even if the size still matches.
  ASSERT_EQ(list.size(), 42u);
  EXPECT_EQ(list.front(), 4864);
  EXPECT_EQ(list[5], 30510);
  EXPECT_EQ(list[28], 47455);
  EXPECT_EQ(list[40], 17007);
  EXPECT_EQ(list.back(), 39580);

  for (uint16_t method : {1000, 1002, 1005, 1007, 81}) {
    Call n;
    n.run(FAC_MODULE_HANDLE, method);
    expect_exception(n, 4, "Not implemented");
  }
  Call other;
  other.run(FAC_MODULE_HANDLE, 1500);
  expect_exception(other, 6, "Invalid request");

  Call level;
  // The argument and the reply share one AnyData: 1031 goes in through level.a and 32 comes back
  // in it.
  ASSERT_EQ(level.u16(1031).run(FAC_MODULE_HANDLE, 129), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&level.a), 32);
  Call all;
  ASSERT_EQ(all.run(FAC_MODULE_HANDLE, 130), 1);
  EXPECT_EQ(AnyData_Get_UINT16_ARRAY_Element(&all.a, 0), 40);  // 20 pairs
}

TEST_F(FacTest, DefaultRegisterNames) {
  struct Case {
    uint16_t handle;
    const char* name;
  };
  // clang-format off
  const Case cases[] = {
      {4989, "FAC1 Template"},
      {4868, "FAC1 SerialNum"},
      {47455, "FAC1 V1 User Cal"},
      {39580, "FAC1 MAC Address"},
      {46746, "FAC1 User Cal Temp"},
      {49470, "FAC1 COM3 Enable"},  // a register this build lacks still has its name
  };
  // clang-format on
  for (const Case& k : cases) {
    Call c;
    ASSERT_EQ(c.run(FAC_MODULE_HANDLE, VYN_INT_REGISTER_NAME, k.handle), 1) << k.handle;
    EXPECT_EQ(c.reply_text(), k.name);
  }
  // The register, asked for its own name, must give the same text as the module gave for it in the
  // table above.
  Call reg;
  ASSERT_EQ(reg.run(4989, VYN_READ_NAME), 1);
  EXPECT_EQ(reg.reply_text(), "FAC1 Template");
  Call bad;
  // 4991 has no name at all, unlike 49470 above, which has a name but no register behind it.
  bad.run(FAC_MODULE_HANDLE, VYN_INT_REGISTER_NAME, 4991);
  expect_exception(bad, 5, "Invalid Handle");
  Call absent;  // the communication-enable registers exist in variant C only
  absent.run(FAC_COMM_ENABLE_FIRST_HANDLE, VYN_READ_VALUE);
  expect_exception(absent, 9, "VYN Object Does Not Exist");
}

TEST_F(FacTest, IdentityTextsAndReadOnlyRegisters) {
  EXPECT_EQ(sysmod::read_text(4864), "Tulm");
  EXPECT_EQ(sysmod::read_text(4865), "VYN_COMPLIANT");
  EXPECT_EQ(sysmod::read_text(4866), "");
  EXPECT_EQ(sysmod::read_text(4867), "TulmV403");
  EXPECT_EQ(sysmod::read_text(4990), "TulmA_V400_FAC_V4.1.0.0.1");
  EXPECT_EQ(sysmod::read_text(22508), "1.4");
  EXPECT_EQ(sysmod::read_text(22509), "A");
  EXPECT_EQ(sysmod::read_text(22339), "EnterDeviceNamespaceHere");
  EXPECT_EQ(sysmod::read_text(22340), "EnterDeviceNameHere");
  // The host has no address of its own: the documented locally administered one.
  EXPECT_EQ(sysmod::read_text(39580), "000000000000");

  go_offline();  // read-only even while changes are allowed
  for (uint16_t handle : {4864, 4865, 4866, 4867, 4868, 4990, 22508, 22509, 39580}) {
    Call c;
    c.text("x").run(handle, VYN_WRITE_VALUE);
    // "Wrong Data Type" and "No Setup Changes in ONLINE State" carry code 3 as well, so it is the
    // text that shows why the write was refused.
    expect_exception(c, 3, "Invalid Security");
  }
  for (uint16_t handle : {30510, 30127, 30152, 47455, 47464, 29190, 29191, 17007}) {
    Call c;
    sysmod::float_arg(c, 1.0f).run(handle, VYN_WRITE_VALUE);
    expect_exception(c, 3, "Invalid Security");
  }
  Call nomfreq;
  nomfreq.text("50Hz").run(31115, VYN_WRITE_VALUE);
  expect_exception(nomfreq, 3, "Invalid Security");
  // The refused "50Hz" left the number that goes with the nominal frequency at 60.
  EXPECT_EQ(AnyData_CastTo_UINT32(&FAC_NomFreqNum), 60u);

  // The template name is written through its register into the text the
  // banner shows.
  ASSERT_EQ(write_text(4989, "TulmA_V400_FAC_V4.1.0.0.1"), 1);
  EXPECT_STREQ(FAC_template_string, "TulmA_V400_FAC_V4.1.0.0.1");
  // The limit counts characters without the terminator: 15 are stored, 16 are refused with result
  // 0.
  ASSERT_EQ(write_text(4933, "Owner 15 chars!"), 1);
  EXPECT_EQ(write_text(4933, "Owner 16 chars!!"), 0);
}

TEST_F(FacTest, GoingOnlineChecksNameAndNamespace) {
  constexpr const char* kBadNamespace =
      "FAC Setup Error: Invalid character in Device Namespace. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  constexpr const char* kBadName =
      "FAC Setup Error: Invalid character in Device Name. Valid characters are (0-9, a-z, A-Z, \"-\", \".\")";
  struct Case {
    const char* name_space;
    const char* name;
    const char* error;  // null: goes online
  };
  const Case cases[] = {
      {"Plant-7.north", "Meter-01.a", nullptr},
      {"Plant", "Meter 01", kBadName},
      {"Plant_7", "Meter", kBadNamespace},
      {"", "Meter", "FAC Setup Error: Device Namespace cannot be empty"},
      {"Plant", "", "FAC Setup Error: Device Name cannot be empty"},
      {"", "bad name", kBadName},  // characters are checked before emptiness
  };
  for (const Case& k : cases) {
    // The first row leaves the module online. Without this step the next row would not start from
    // state 0, and a refusal could not be told from a state that simply stayed as it was.
    go_offline();
    ASSERT_EQ(write_text(22339, k.name_space), 1);
    ASSERT_EQ(write_text(22340, k.name), 1);
    // Taken after the two text writes, which may raise the count themselves, so only the state
    // change is measured: plus one when it succeeds, nothing when it is refused.
    const uint32_t count = FAC_SetupCount;
    Call c;
    c.boolean(1).run(FAC_MODULE_HANDLE, VYN_WRITE_STATE);
    if (k.error == nullptr) {
      EXPECT_EQ(c.result, 1) << k.name;
      EXPECT_EQ(FAC_State, 1);
      EXPECT_EQ(FAC_SetupCount, count + 1);
    } else {
      expect_exception(c, 3, k.error);
      EXPECT_EQ(FAC_State, 0) << k.name;
      EXPECT_EQ(FAC_SetupCount, count);
    }
  }
  // The last row left an empty namespace and a bad name in place, yet the reply is about the type,
  // so the argument type is checked before the texts.
  Call wrong;
  wrong.u32(1).run(FAC_MODULE_HANDLE, VYN_WRITE_STATE);
  expect_exception(wrong, 3, "Wrong Data Type");
}

TEST_F(FacTest, SetupChangesOnlyOfflineAndRescaling) {
  Call online;
  // SetUp leaves the module online, so this valid value is refused and the default 1.0 stays.
  sysmod::float_arg(online, 2.0f).run(FAC_ALT_PT_PRIM_HANDLE, VYN_WRITE_VALUE);
  expect_exception(online, 3, "No Setup Changes in ONLINE State");
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&FAC_AltPTPrim), 1.0f);

  go_offline();
  const uint32_t count = FAC_SetupCount;
  Scale[12] = 0.0;  // CalcInit_scales sets it again
  Call offline;
  ASSERT_EQ(sysmod::float_arg(offline, 2.5f).run(FAC_ALT_PT_PRIM_HANDLE, VYN_WRITE_VALUE), 1);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&FAC_AltPTPrim), 2.5f);
  // One accepted write stores the value, recalculates the scales and counts as a single setup
  // change.
  EXPECT_DOUBLE_EQ(Scale[12], 999999.999);
  EXPECT_EQ(FAC_SetupCount, count + 1);

  Scale[12] = 0.0;  // an owner tag changes nothing of the calculation
  ASSERT_EQ(write_text(4934, "tag"), 1);
  EXPECT_DOUBLE_EQ(Scale[12], 0.0);
  // Called directly, with no write: the nominal frequency belongs to the calculation, so
  // Scale[12], still 0.0 from the step above, is set again.
  EXPECT_EQ(FAC_ConfirmSetupChange(FAC_NOM_FREQ_NUM_HANDLE), 1);
  EXPECT_DOUBLE_EQ(Scale[12], 999999.999);
}

TEST_F(FacTest, UserCalibrationMethods) {
  Call sets;
  // Void by type, so no set is named, but the pointer still offers the Call's buffer for the array
  // reply.
  sets.a = AnyData{0, ADT_VOID, {.ptr = sets.buffer.data()}};
  ASSERT_EQ(sets.run(FAC_MODULE_HANDLE, 1040), 1);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&sets.a, 0), 1u);
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&sets.a, 1), 1u);

  Call probe;
  // Method 1041 given void answers with a plain boolean; given an array, as below, it writes the
  // calibration.
  probe.a = AnyData{0, ADT_VOID, {}};
  ASSERT_EQ(probe.run(FAC_MODULE_HANDLE, 1041), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&probe.a), 1u);

  // Cleared first, so that the 1 found after the write can only come from it. The flags are
  // indexed by the manager's handle minus the first one.
  MAN_setup_change_flag[FAC_MANAGER_HANDLE - MAN_FIRST_HANDLE] = 0;
  // Word 0 counts the words after it: the 1, which the read below passes as its argument, and nine
  // values make 10.
  std::vector<uint32_t> words = {10, 1};
  for (int i = 0; i < 9; ++i) words.push_back(1005000);
  Call write;
  write.a = AnyData_MakeBuffer(write.buffer.data());
  AnyData_Set_UINT32_ARRAY(&write.a, words.data(), static_cast<uint32_t>(words.size()));
  ASSERT_EQ(write.run(FAC_MODULE_HANDLE, 1041), 1);
  EXPECT_EQ(AnyData_CastTo_Fixed6(&CALC_v1UserCal), 1005000);
  EXPECT_EQ(MAN_setup_change_flag[FAC_MANAGER_HANDLE - MAN_FIRST_HANDLE], 1);  // the manager was told

  Call read;
  read.u32(1);
  ASSERT_EQ(read.run(FAC_MODULE_HANDLE, 1040), 1);
  // Index 2 is the first value, after the count and the 1.
  EXPECT_EQ(AnyData_Get_UINT32_ARRAY_Element(&read.a, 2), 1005000u);
}

TEST_F(FacTest, CalibrationTemperaturesAcrossFactoryInits) {
  Call c;
  // With no temperature set, the register replies with an exception while the getter returns 999
  // instead.
  c.run(FAC_FACTORY_CAL_TEMP_HANDLE, VYN_READ_VALUE);
  expect_exception(c, 5, "Not Available");
  EXPECT_EQ(FAC_getFacCalTemp(), 999);

  // Holding the clock makes the times taken by both setters exact. It is released at once so that
  // the later steps do not depend on it.
  HOST_set_fixed_time(1400000000);
  EXPECT_EQ(FAC_setFacCalTemp(25), 0);
  FAC_setUserCalTemp(31);
  HOST_clear_fixed_time();
  EXPECT_EQ(FAC_factoryCalTime.seconds, 1400000000u);
  EXPECT_EQ(FAC_userCalTime.seconds, 1400000000u);
  EXPECT_EQ(AnyData_CastTo_INT32(&FAC_FactoryCalTemp), 25);

  NV_Factory_Init();  // a partial factory init: the outputs come back
  FAC_Factory_Init(2);
  EXPECT_EQ(FAC_FactoryCalTemp.type, ADT_INT32);
  EXPECT_EQ(AnyData_CastTo_INT32(&FAC_FactoryCalTemp), 25);
  EXPECT_EQ(AnyData_CastTo_INT32(&FAC_UserCalTemp), 31);
  // The partial init does not bring everything back: this value holds an exception, while both
  // temperatures are kept.
  EXPECT_EQ(FAC_AltI4CTPrim.type, ADT_EXCEPTION);

  // Setting 999 means no temperature: the register turns back into an exception and its time into
  // 0.
  FAC_setFacCalTemp(999);
  EXPECT_EQ(FAC_FactoryCalTemp.type, ADT_EXCEPTION);
  EXPECT_EQ(FAC_factoryCalTime.seconds, 0u);
  // The full init drops the user temperature that the partial one kept.
  FAC_Factory_Init(1);
  EXPECT_EQ(FAC_UserCalTemp.type, ADT_EXCEPTION);
  EXPECT_EQ(FAC_getUserCalTemp(), 999);
}

TEST_F(FacTest, PartialFactoryInitKeepsIdentityAndCalibration) {
  go_offline();
  ASSERT_EQ(write_text(22340, "Meter-7"), 1);
  ASSERT_EQ(write_text(22339, "Plant"), 1);
  ASSERT_EQ(write_text(4933, "Someone"), 1);
  // Written straight into the array, because the serial number's register refuses writes.
  std::snprintf(FAC_serial_number, sizeof FAC_serial_number, "%s", "PQ-9999A999-99");
  AnyData_Set_Fixed6(&CALC_v2UserCal, 1001000);
  AnyData_Set_UINT32(&FAC_NomFreqNum, 50);
  AnyData_Set_Float(&FAC_AltPTPrim, 3.0f);

  // The values set above differ from the defaults, so kept and reset can be told apart: names,
  // serial number, calibration and nominal frequency stay, while the owner text and FAC_AltPTPrim
  // go back.
  ST_Factory_Init(2);
  NB_Factory_Init(2);
  EXPECT_EQ(sysmod::read_text(22340), "Meter-7");
  EXPECT_EQ(sysmod::read_text(22339), "Plant");
  EXPECT_EQ(sysmod::read_text(4868), "PQ-9999A999-99");
  EXPECT_EQ(sysmod::read_text(4933), "");
  EXPECT_EQ(sysmod::read_text(4864), "Tulm");
  EXPECT_EQ(AnyData_CastTo_Fixed6(&CALC_v2UserCal), 1001000);
  EXPECT_EQ(AnyData_CastTo_UINT32(&FAC_NomFreqNum), 50u);
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&FAC_AltPTPrim), 1.0f);

  // Only the full init resets the device name and the serial number.
  ST_Factory_Init(1);
  EXPECT_EQ(sysmod::read_text(22340), "EnterDeviceNameHere");
  EXPECT_EQ(sysmod::read_text(4868), "");
}

TEST_F(FacTest, ModelHooks) {
  EXPECT_EQ(FAC_IsIrigbOptionPresent(), 0);  // the options text is empty
  EXPECT_EQ(FAC_RequestSetupChange(), 1);
  Call sane;
  EXPECT_EQ(sane.run(FAC_MODULE_HANDLE, VYN_INT_SANITY_CHECK), 1);
}

}  // namespace
