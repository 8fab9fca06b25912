// The managers in build variant C: the power-quality, Modbus master,
// waveform and COMTRADE classes are not offered, and at most 4 Data
// Recorders exist.
#include "framework/man.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/fea.h"
#include "framework/map2.h"

namespace {

constexpr uint16_t FLICKER_MANAGER = 176;
constexpr uint16_t DATA_REC_MANAGER = 132;

// Both run methods repoint a at the one buffer, so read a reply or exception before making the
// next call.
struct Call {
  AnyBuffer<512> buffer{};
  AnyData a{};
  int run(uint16_t handle, uint16_t method) {
    a = AnyData_MakeBuffer(buffer.data());
    return Map2(handle, method, &a, 0x0C04);
  }
  int with_text(uint16_t handle, uint16_t method, const char* text) {
    a = AnyData_MakeBuffer(buffer.data());
    std::snprintf(reinterpret_cast<char*>(buffer.bytes), sizeof buffer.bytes, "%s", text);
    // Set after AnyData_MakeBuffer, whose result replaces the whole of a, type included.
    a.type = ADT_UINT8_ARRAY;
    return Map2(handle, method, &a, 0x0C04);
  }
  ExtException exception() const {
    // Zeroed first because EXPECT_TRUE does not stop the helper: e is returned even when
    // extraction fails.
    ExtException e{};
    EXPECT_TRUE(AnyData_Get_ExtExcept(&a, &e));
    return e;
  }
};

TEST(ManagersVariantC, UnofferedClassesHaveNoManager) {
  MAN_Factory_Init();
  FEA_Factory_Init();
  Call call;
  for (uint16_t method : {1, 2, 100, 1004, 1500, 1506}) {
    EXPECT_EQ(call.run(FLICKER_MANAGER, method), 0) << method;
    const ExtException e = call.exception();
    EXPECT_EQ(e.code, 9);
    EXPECT_STREQ(e.text, "VYN Object Does Not Exist");
  }

  ASSERT_EQ(call.run(HANDLE_FEATURE_MANAGER, 1004), 1);
  std::vector<uint16_t> managers;
  // Element 0 holds the count, so the handles start at 1 and the bound is inclusive.
  for (uint16_t i = 1; i <= AnyData_Get_UINT16_ARRAY_Element(&call.a, 0); ++i)
    managers.push_back(AnyData_Get_UINT16_ARRAY_Element(&call.a, i));
  const std::vector<uint16_t> missing = {133, 161, 176, 177, 178, 179, 180, 181, 182,
                                         183, 188, 189, 192, 193, 194, 195, 206};
  // The list has 17 handles, so 62 managers must remain; the loop below shows which are gone,
  // which a size alone cannot.
  EXPECT_EQ(managers.size(), 79u - missing.size());
  for (uint16_t h : missing) EXPECT_EQ(std::count(managers.begin(), managers.end(), h), 0) << h;
  // Power Harmonics, Time Of Use and Instrument Transformer Correction stay.
  for (uint16_t h : {173, 184, 191}) EXPECT_EQ(std::count(managers.begin(), managers.end(), h), 1) << h;
}

TEST(ManagersVariantC, FourDataRecorders) {
  MAN_Factory_Init();
  Call call;
  ASSERT_EQ(call.run(DATA_REC_MANAGER, 1506), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&call.a), 4u);
  // The first argument is 132 - 128 = 4. The limit of four falls between the two handles: 0x0803
  // is managed, 0x0804 is not.
  EXPECT_EQ(MAN_IsModuleManaged(DATA_REC_MANAGER - 128, 0x0803), 1);
  EXPECT_EQ(MAN_IsModuleManaged(DATA_REC_MANAGER - 128, 0x0804), 0);
  // A fifth recorder's name fails with code 3, unlike the code 9 that classes without a manager
  // give.
  EXPECT_EQ(call.with_text(DATA_REC_MANAGER, 1500, "Data Rec 5"), 0);
  const ExtException e = call.exception();
  EXPECT_EQ(e.code, 3);
  EXPECT_STREQ(e.text, "Out of Bounds");
}

}  // namespace
