// The External Boolean, Numeric and Pulse modules: values written from
// outside, logged at the instance's EvPriority.
#include "modules/ext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/str_texts.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using comtest::expect_exception;
using modkit::Meter;

constexpr uint16_t EBV_MANAGER = 0x90;
constexpr uint16_t ENV_MANAGER = 0x8F;
constexpr uint16_t EPU_MANAGER = 0x91;

// Ties an instance's name and handle to the handles of its value register and its priority
// register. The first test reads the output list as the value register followed by
// HANDLE_EVENT_REGISTER, and the setup list as EvPriority alone.
struct ExtCase {
  const char* name;
  uint16_t manager;
  uint16_t module;
  uint16_t output;
  uint16_t ev_priority;
};
// Instances at the block edges of their handles.
// clang-format off
constexpr ExtCase kCases[] = {
    {"Ext Bool 32", EBV_MANAGER, 0x119F, 0x60AE, 0x74CC}, {"Ext Bool 33", EBV_MANAGER, 0x11A0, 0x633E, 0x77E4},
    {"Ext Bool 80", EBV_MANAGER, 0x11CF, 0x6503, 0x46AC}, {"Ext Num 8", ENV_MANAGER, 0x0D07, 0x5AE3, 0x74D4},
    {"Ext Num 12", ENV_MANAGER, 0x0D0B, 0x5E45, 0x75A0}, {"Ext Num 40", ENV_MANAGER, 0x0D27, 0x4B8D, 0x77DE},
    {"Ext Pulse 1", EPU_MANAGER, 0x1200, 0x68AE, 0x74D5}, {"Ext Pulse 128", EPU_MANAGER, 0x127F, 0x692D, 0x7554},
};
// clang-format on

TEST(ExternalModules, HandlesNamesAndRefusals) {
  Meter meter;
  for (const ExtCase& k : kCases) {
    SCOPED_TRACE(k.name);
    Meter::create(k.manager, k.module);
    Call name, outputs, setups;
    ASSERT_EQ(name.run(k.module, VYN_READ_NAME), 1);
    EXPECT_EQ(name.reply_text(), k.name);
    ASSERT_EQ(outputs.run(k.module, VYN_READ_OUTPUT_HANDLES), 1);
    EXPECT_EQ(outputs.list(), (std::vector<uint16_t>{k.output, HANDLE_EVENT_REGISTER}));
    ASSERT_EQ(setups.run(k.module, VYN_READ_SETUP_HANDLES), 1);
    EXPECT_EQ(setups.list(), (std::vector<uint16_t>{k.ev_priority}));
    // No inputs.
    for (uint16_t method : {1000, 1001, 1002, 1007, 81, 1006}) {
      // A fresh Call for each method keeps an earlier exception from passing for a later one. The
      // six methods refused here are the same six that have level 1 in the security list checked
      // at the end of this test.
      Call c;
      c.run(k.module, method);
      expect_exception(c, 4, "Not implemented");
    }
    Call reg_name;
    ASSERT_EQ(reg_name.run(k.ev_priority, VYN_READ_NAME), 1);
    // The suffix is 11 characters long with its leading space, so in a name of 15 characters it
    // has to be found at position 4. This pins the end of the name and leaves the prefix open.
    EXPECT_EQ(reg_name.reply_text().find(" EvPriority"), reg_name.reply_text().size() - 11);
    Call stranger;
    stranger.run(k.module, VYN_INT_REGISTER_NAME, 0x6000);
    expect_exception(stranger, 5, "Invalid Handle");
    // The exception's value carries the handle of the module that was asked, not the foreign
    // handle 0x6000 that was passed in.
    EXPECT_EQ(stranger.exception().value, k.module);
  }
  Call bool_name;
  // 0x60AE is the output of the first table row. It can be read here because the loop has already
  // created that module on the same meter.
  ASSERT_EQ(bool_name.run(0x60AE, VYN_READ_NAME), 1);
  EXPECT_EQ(bool_name.reply_text(), "EB32 Switch");
  Call security;
  ASSERT_EQ(security.run(0x0D0B, VYN_READ_ALL_SECURITY_LEVELS), 1);
  // The reply is a flat list that alternates method number and level, so 1000, 1 reads as level 1
  // for method 1000.
  EXPECT_EQ(security.list(),
            (std::vector<uint16_t>{1,    16, 2,   16, 3,    16, 128,  32, 129,  16, 130,  16, 131,  16,
                                   132,  16, 133, 16, 1000, 1,  1001, 1,  1002, 1,  1007, 1,  1003, 16,
                                   1004, 16, 80,  16, 81,   1,  1005, 16, 1006, 1,  1030, 16, 1031, 32}));
}

TEST(ExternalModules, ValuesAfterFactoryAndCreate) {
  Meter meter;
  // Slot 0 belongs to the instances 0x1180 and 0x0D00. Both registers must be not available before
  // creation, or the zeros checked below would prove nothing about what creation sets.
  EXPECT_FALSE(modkit::available(EBV_BVReg[0]));
  EXPECT_FALSE(modkit::available(ENV_NVReg[0]));
  Meter::create(EBV_MANAGER, 0x1180);
  Meter::create(ENV_MANAGER, 0x0D00);
  EXPECT_EQ(EBV_BVReg[0].type, ADT_BOOLEAN);
  EXPECT_EQ(EBV_BVReg[0].v.u32, 0u);
  EXPECT_EQ(ENV_NVReg[0].type, ADT_UINT32);
  EXPECT_EQ(ENV_NVReg[0].v.u32, 0u);
  EXPECT_EQ(AnyData_CastTo_UINT32(&ENV_EvPriority[0]), 0u);
  // 1031 is a flag: no sequence, the fixed object's rate.
  Meter::online(0x0D00);
  Call state, rate;
  ASSERT_EQ(state.run(0x0D00, VYN_READ_STATE), 1);
  EXPECT_EQ(AnyData_CastTo_Boolean(&state.a), 1u);
  ASSERT_EQ(rate.run(0x0D00, VYN_READ_UPDATE_PERIOD), 1);
  EXPECT_EQ(AnyData_CastTo_UINT16(&rate.a), 3);
  EXPECT_EQ(Meter::write_u32(0x74CD, 5), 0);  // EvPriority while online
  Call again;
  ASSERT_EQ(again.run(0x74CD, VYN_READ_VALUE), 1);
  // The refused write must also leave the register alone, so the value is read back as the 0 it
  // had after creation.
  EXPECT_EQ(again.reply_u32(), 0u);
}

// A write from a client: logged only with a priority, online or offline.
TEST(ExternalModules, ExternalWritesAndTheirEvents) {
  Meter meter;
  Meter::create(ENV_MANAGER, 0x0D0B);  // Ext Num 12
  Meter::create(EBV_MANAGER, 0x118C);  // Ext Bool 13
  Meter::create(EPU_MANAGER, 0x1212);  // Ext Pulse 19

  // EvPriority 0: the value changes silently.
  const std::size_t created = meter.events().size();
  ASSERT_EQ(Meter::write_float(0x5E45, 2.5f), 1);
  // The array index is the module handle less the first handle of its block: 0x0D0B - 0x0D00 = 11.
  // In the same way Ext Pulse 0x1212 uses slot 18 at the end of this test.
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&ENV_NVReg[11]), 2.5f);
  EXPECT_EQ(meter.events().size(), created);

  // Three different priorities make it visible in a record which module's EvPriority was used.
  ASSERT_EQ(Meter::write_u32(0x75A0, 20), 1);  // Ext Num 12 EvPriority
  ASSERT_EQ(Meter::write_u32(0x74B9, 30), 1);  // Ext Bool 13
  ASSERT_EQ(Meter::write_u32(0x74E7, 40), 1);  // Ext Pulse 19
  // Counted after the priority writes, so that whatever those log stays out of the comparison
  // below.
  const std::size_t before = meter.events().size();

  ASSERT_EQ(Meter::write_float(0x5E45, 5.5f), 1);
  // Ext Bool alone goes online. The other two modules stay offline, so the four writes cover both
  // states.
  Meter::online(0x118C);
  ASSERT_EQ(Meter::write_bool(0x609B, 1), 1);
  ASSERT_EQ(Meter::pulse(0x68C0), 1);
  Call na;  // tag 41: not available from outside
  na.a = AnyData{0, ADT_MAKE_NOT_AVAILABLE, {}};
  ASSERT_EQ(na.run(0x5E45, VYN_WRITE_VALUE), 1);

  const auto logged = meter.events();
  ASSERT_EQ(logged.size(), before + 4);
  struct Expected {
    uint8_t priority;
    uint16_t effect;
  };
  // One row for each write, in the order they were made. The last row repeats the first register
  // because the not available write is logged like an ordinary value.
  const Expected expected[] = {{20, 0x5E45}, {30, 0x609B}, {40, 0x68C0}, {20, 0x5E45}};
  for (std::size_t i = 0; i < 4; ++i) {
    const EventRecord& r = logged[before + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.priority, expected[i].priority);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.cause_handle, comtest::CLIENT);
    EXPECT_EQ(comtest::event_text(r.cause_value), "Wrote Control Action");
    EXPECT_EQ(r.effect_handle, expected[i].effect);
  }
  EXPECT_FLOAT_EQ(AnyData_CastTo_Float(&logged[before].effect_value), 5.5f);
  EXPECT_EQ(logged[before + 1].effect_value.type, ADT_BOOLEAN);
  EXPECT_EQ(logged[before + 1].effect_value.v.u32, 1u);
  EXPECT_EQ(comtest::event_text(logged[before + 2].effect_value), "Pulsed");
  EXPECT_EQ(logged[before + 3].effect_value.type, ADT_EXCEPTION);
  EXPECT_EQ(modkit::count(EPU_DTReg[18]), 1);
}

}  // namespace
