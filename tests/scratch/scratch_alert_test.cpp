// The scratch Alert module type: written as its own files and registered
// with its description, it takes the place of the Alert class's type; it
// answers over Map2, its manager creates it, it goes online in its row of
// the sequencer and steps, and a template line sets it up.
#include "scratch/scratch_alert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/modreg.h"
#include "framework/modsetup.h"
#include "framework/regcat.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;

constexpr uint16_t kAlert1 = SCA_FIRST_HANDLE;
constexpr uint16_t kPowerMeterV1 = 0x5800;  // a value of a once-a-second object

TEST(ScratchType, TakesThePlaceOfItsClasssType) {
  const ModregTables& t = MODREG_tables();
  EXPECT_TRUE(std::none_of(t.pending.begin(), t.pending.end(),
                           [](const ModuleType* p) { return p->registers->class_id == SCA_CLASS_ID; }));
  EXPECT_EQ(std::count(t.classes.begin(), t.classes.end(), &SCA_Type), 1);
  EXPECT_NE(MAP2_module_data[kAlert1 >> 7].handler, &MODHELP_does_not_exist_map);
  EXPECT_EQ(MAP2_module_data[kAlert1 >> 7].count, SCA_NUM_INSTANCES);
  EXPECT_EQ(SQR_module_classes[50].step, &SCA_Operate);
  EXPECT_EQ(t.factory[58].run, &SCA_Factory_Init);
  EXPECT_EQ(t.powerup[45].run, &SCA_PowerUp_Init);
  EXPECT_TRUE(REGCAT_problems().empty());
}

TEST(ScratchType, IsCreatedByItsManagerAnswersOverMap2AndStepsOnline) {
  modkit::Meter meter;
  {
    Call c;
    EXPECT_EQ(c.run(kAlert1, VYN_READ_CLASS), 0);  // not created yet
    EXPECT_EQ(c.exception().code, 9);
  }
  modkit::Meter::create(SCA_MANAGER_HANDLE, kAlert1);
  {
    Call c;
    ASSERT_EQ(c.run(kAlert1, VYN_READ_CLASS), 1);
    EXPECT_EQ(AnyData_CastTo_UINT32(&c.a), SCA_CLASS_ID);
  }
  {
    Call c;
    ASSERT_EQ(c.run(kAlert1, VYN_READ_PARENT), 1);
    EXPECT_EQ(AnyData_CastTo_UINT16(&c.a), SCA_MANAGER_HANDLE);
  }
  modkit::Meter::link(kAlert1, {0, 0, 0, 0, kPowerMeterV1});
  modkit::Meter::online(kAlert1);
  meter.passes(3);
  Call sent;
  ASSERT_EQ(sent.run(SCA_SENT_HANDLE, VYN_READ_VALUE), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&sent.a), 3u);
}

TEST(ScratchType, ATemplateLineSetsItUp) {
  modkit::Meter meter;
  constexpr std::array<std::string_view, 1> kLine = {"M1881 CA2 L{Second Alert} I{0,0,0,0,5800}"};
  ASSERT_EQ(MODSETUP_Main(kLine), 1);
  Call state;
  ASSERT_EQ(state.run(kAlert1 + 1, VYN_READ_STATE), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&state.a), 1u);
  meter.pass();
  Call sent;
  ASSERT_EQ(sent.run(SCA_SENT_HANDLE + 1, VYN_READ_VALUE), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&sent.a), 1u);
}

}  // namespace
