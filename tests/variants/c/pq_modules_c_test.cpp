// The power-quality module types in build variant C: their managers answer
// that they do not exist, so no instance of them can be made; Power
// Harmonics modules can.
#include <gtest/gtest.h>

#include "support/module_kit.h"

namespace {

using comtest::Call;

TEST(PowerQualityVariantC, NoneOfTheNineTypesCanBeMade) {
  modkit::Meter meter;
  struct Type {
    uint16_t manager;
    uint16_t module;
  };
  const Type types[] = {{0xA1, 0x1800}, {0xB4, 0x2180}, {0xB0, 0x1F80}, {0xB1, 0x2000}, {0xB2, 0x2080},
                        {0xB3, 0x2100}, {0xB5, 0x2200}, {0xB6, 0x2280}, {0xB7, 0x2300}};
  for (const Type& t : types) {
    SCOPED_TRACE(testing::Message() << std::hex << t.module);
    Call create;
    create.u16(t.module).a.type = ADT_HANDLE_PTR;
    EXPECT_EQ(create.run(t.manager, MAN_CREATE_MODULE), 0);
    comtest::expect_exception(create, 9, "VYN Object Does Not Exist");
    Call cls;
    EXPECT_EQ(cls.run(t.module, VYN_READ_CLASS), 0);
    comtest::expect_exception(cls, 9, "VYN Object Does Not Exist");
  }
  modkit::Meter::create(0xB8, 0x1B80);  // Power Harmonics
  Call cls;
  ASSERT_EQ(cls.run(0x1B80, VYN_READ_CLASS), 1);
  EXPECT_EQ(cls.reply_u32(), 566u);
}

}  // namespace
