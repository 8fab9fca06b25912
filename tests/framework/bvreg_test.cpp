#include "framework/bvreg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>

#include "framework/labels.h"
#include "framework/str_texts.h"
#include "host/time_ravo.h"
#include "support/fixture_classes.h"
#include "support/register_parent.h"

namespace {

using regtest::call;
using regtest::Value;

// The name_index of each declaration picks its entry here, so the order must match.
const char* const NAMES[] = {"State", "Switch", "Rotation"};

// Two instances of a module type with three boolean outputs: "State" (a
// plain output with a time stamp), "Switch" (writable by clients, with a
// time stamp) and "Rotation" (its own on/off texts, no time stamp, a
// register of a fixed object).
class BooleanRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    HOST_set_fixed_time(1'700'000'000);
    // Six handles are two instances of three outputs. Taking free ones keeps the test registers
    // apart from those already in the catalogue.
    const std::vector<uint16_t> h = fixture::free_register_handles(RegClass::Boolean, 6);
    // Each instance has its own run of one handle, so the free handles need not be adjacent. The
    // value of instance i is state_[i], found by stepping sizeof(AnyData) from the start of the
    // array.
    outputs_[0] = {.cls = RegClass::Boolean,
                   .name_index = 0,
                   .runs = {{{h[0], 1}, {h[1], 1}}},
                   .cells = {state_.data(), sizeof(AnyData)},
                   .stamps = {state_time_.data(), sizeof(TimeStamp)}};
    outputs_[1] = {.cls = RegClass::Boolean,
                   .flags = REG_WRITABLE,
                   .name_index = 1,
                   .runs = {{{h[2], 1}, {h[3], 1}}},
                   .cells = {switch_.data(), sizeof(AnyData)},
                   .stamps = {switch_time_.data(), sizeof(TimeStamp)}};
    outputs_[2] = {.cls = RegClass::Boolean,
                   .flags = REG_CREATED,
                   .name_index = 2,
                   .runs = {{{h[4], 1}, {h[5], 1}}},
                   .cells = {rotation_.data(), sizeof(AnyData)},
                   .on_text = "ACB",
                   .off_text = "ABC"};
    registers_ = {
        static_cast<uint16_t>(regtest::PARENT_CLASS_ID), regtest::PARENT_FIRST_HANDLE, 0, 2, outputs_, {}, {}, NAMES};
    // Has to come before BV_Factory_Init, which prepares the cells of the registers known at that
    // moment.
    parent_ = std::make_unique<regtest::ParentModule>(map2_, registers_);
    LABELS_Factory_Init();
    regtest::reset_event_log();
    BV_Factory_Init();
  }
  void TearDown() override {
    parent_.reset();
    // The fixed clock outlives the fixture object, so it is released here or later tests would run
    // on it.
    HOST_clear_fixed_time();
  }

  uint16_t state(uint16_t i) const { return REGCAT_handle_of(outputs_[0], i); }
  uint16_t sw(uint16_t i) const { return REGCAT_handle_of(outputs_[1], i); }
  uint16_t rotation(uint16_t i) const { return REGCAT_handle_of(outputs_[2], i); }

  fixture::Map2Override map2_;
  // The declarations hold raw pointers into these arrays, so the arrays must stay in place for as
  // long as the parent is registered.
  std::array<AnyData, 2> state_{}, switch_{}, rotation_{};
  std::array<TimeStamp, 2> state_time_{}, switch_time_{};
  std::array<RegisterDecl, 3> outputs_{};
  ModuleRegisters registers_{};
  // Declared after the members it is built from, so it is also destroyed before them.
  std::unique_ptr<regtest::ParentModule> parent_;
};

TEST_F(BooleanRegisters, ExistOnlyOnceTheirModuleIsCreated) {
  Value v;
  EXPECT_EQ(call(state(0), 21, v), 0);
  EXPECT_EQ(v.exception().code, 9);
  EXPECT_STREQ(v.exception().text, "VYN Object Does Not Exist");
  // Each call gets a new Value because the reply is written into the same object that carries the
  // request.
  for (uint16_t method : {1, 2, 20, 22, 131}) {
    Value w;
    EXPECT_EQ(call(state(0), method, w), 0) << method;
    EXPECT_EQ(w.exception().code, 9) << method;
  }
  // The value pointer is answered all the same.
  Value p;
  ASSERT_EQ(call(state(0), 30000, p), 1);
  EXPECT_EQ(p.a.type, ADT_PTR_PTR);
  AnyData* cell;
  // The reply carries the address of the cell as bytes; copying them out avoids reading the buffer
  // through a pointer of another type.
  std::memcpy(&cell, p.buffer.bytes, sizeof cell);
  EXPECT_EQ(cell, &state_[0]);

  ASSERT_EQ(parent_->create(0), 1);
  Value c;
  EXPECT_EQ(call(state(0), 1, c), 1);
  EXPECT_EQ(c.reply_u32(), 21u);
  Value other;
  EXPECT_EQ(call(state(1), 1, other), 0);  // the second module still does not exist
  EXPECT_EQ(other.exception().code, 9);
  // A fixed object's register exists from factory init on.
  Value fixed;
  EXPECT_EQ(call(rotation(1), 1, fixed), 1);
}

// Creating the module makes the register exist but gives it no value. Reads then fail with code 5,
// which a client can tell from the code 9 of a missing object.
TEST_F(BooleanRegisters, AnOutputIsNotAvailableUntilItsModuleSetsIt) {
  ASSERT_EQ(parent_->create(0), 1);
  Value v;
  EXPECT_EQ(call(state(0), 21, v), 0);
  EXPECT_EQ(v.exception().code, 5);
  EXPECT_STREQ(v.exception().text, "Not Available");
  Value t;
  EXPECT_EQ(call(state(0), 32, t), 0);
  EXPECT_STREQ(t.exception().text, "Not Available");

  AnyData_Set_Boolean(&state_[0], 1);
  Value on;
  ASSERT_EQ(call(state(0), 21, on), 1);
  EXPECT_EQ(on.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(on.reply_u32(), 1u);
  Value text;
  ASSERT_EQ(call(state(0), 32, text), 1);
  EXPECT_STREQ(text.reply_text(), "ON");
  EXPECT_EQ(state_[0].flag, 0);  // values never touch the create flag
}

TEST_F(BooleanRegisters, OnlyAWritableRegisterTakesClientWrites) {
  ASSERT_EQ(parent_->create(0), 1);
  // Differs from the time of the set-up, so the stamp checked below can only come from this write.
  HOST_set_fixed_time(1'700'000'123);

  Value w;
  ASSERT_EQ(call(sw(0), 22, w.boolean(7)), 1);
  EXPECT_EQ(w.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(w.reply_u32(), 1u);
  EXPECT_EQ(switch_[0].type, ADT_BOOLEAN);
  EXPECT_EQ(switch_[0].v.u32, 1u);  // any non-zero is 1
  EXPECT_EQ(switch_time_[0].seconds, 1'700'000'123u);
  // An accepted write tells the parent once, and the recorded tag is the pointer type of the
  // reply, not the ADT_BOOLEAN that the cell now holds.
  ASSERT_EQ(parent_->calls.size(), 1u);
  EXPECT_EQ(parent_->calls[0].method, 30041);
  EXPECT_EQ(parent_->calls[0].requester, regtest::CLIENT);
  EXPECT_EQ(parent_->calls[0].tag, ADT_BOOLEAN_PTR);

  Value stamp;
  ASSERT_EQ(call(sw(0), 20, stamp), 1);
  EXPECT_EQ(stamp.a.type, ADT_TIMESTAMP_PTR);
  EXPECT_EQ(stamp.reply_u32(), 1'700'000'123u);

  Value na;
  // A client may also withdraw the value. It counts as an accepted write and is the second call
  // that the parent records.
  ASSERT_EQ(call(sw(0), 22, na.tag(ADT_MAKE_NOT_AVAILABLE)), 1);
  EXPECT_EQ(switch_[0].type, ADT_EXCEPTION);

  Value wrong;
  // The type decides, not the number: a 16-bit 1 is refused and not converted to a boolean.
  EXPECT_EQ(call(sw(0), 22, wrong.u16(1)), 0);
  EXPECT_EQ(wrong.exception().code, 3);
  EXPECT_STREQ(wrong.exception().text, "Invalid request");

  // Starts from 0 so that a refused write of 1 would be noticed if it reached the cell. The
  // refusal has the same code 3 as the wrong type above, and only the text tells them apart.
  AnyData_Set_Boolean(&state_[0], 0);
  Value refused;
  EXPECT_EQ(call(state(0), 22, refused.boolean(1)), 0);
  EXPECT_EQ(refused.exception().code, 3);
  EXPECT_STREQ(refused.exception().text, "Invalid Security");
  EXPECT_EQ(state_[0].v.u32, 0u);
  EXPECT_EQ(state_time_[0].seconds, 0u);
  EXPECT_EQ(parent_->calls.size(), 2u);  // only the two accepted writes
}

// Method 129 takes a method number and answers the level needed for it. Writing needs 32 on the
// switch but is 1 on the plain output, while setting a label with method 500 needs 32 even where
// the value cannot be written.
TEST_F(BooleanRegisters, SecurityFollowsWritability) {
  ASSERT_EQ(parent_->create(0), 1);
  struct Case {
    uint16_t handle;
    uint16_t method;
    uint16_t level;
  };
  for (const Case& c : {Case{sw(0), 22, 32}, Case{state(0), 22, 1}, Case{state(0), 500, 32}, Case{state(0), 20, 16}}) {
    Value v;
    ASSERT_EQ(call(c.handle, 129, v.u16(c.method)), 1) << c.method;
    EXPECT_EQ(v.a.type, ADT_SECURITY_PTR);
    // The level is a 16-bit number, so the upper half of the 32-bit read is masked off.
    EXPECT_EQ(v.reply_u32() & 0xFFFF, c.level) << c.method;
  }
  Value all;
  ASSERT_EQ(call(state(0), 130, all), 1);
  // The reply to method 130 begins with a 16-bit count, which is the only part checked here.
  uint16_t count;
  std::memcpy(&count, all.buffer.bytes, sizeof count);
  EXPECT_EQ(count, 2 * 19);
}

TEST_F(BooleanRegisters, OnAndOffTextsAndLabels) {
  ASSERT_EQ(parent_->create(0), 1);
  struct Case {
    uint16_t handle;
    uint16_t method;
    const char* text;
  };
  // The rotation declares its own texts; the state declares none and falls back to ON and OFF.
  // Methods 30 and 31 give these same texts as long as no label is set.
  for (const Case& c : {Case{rotation(0), 28, "ACB"}, Case{rotation(0), 29, "ABC"}, Case{state(0), 28, "ON"},
                        Case{state(0), 29, "OFF"}, Case{state(0), 30, "ON"}, Case{state(0), 31, "OFF"}}) {
    Value v;
    ASSERT_EQ(call(c.handle, c.method, v), 1) << c.method;
    EXPECT_STREQ(v.reply_text(), c.text) << c.method;
  }
  EXPECT_STREQ(BV_Get_OnNamePtr(rotation(1)), "ACB");
  EXPECT_STREQ(BV_Get_OffNamePtr(state(1)), "OFF");
  // The class starts at handle 0x6000, so this is the first handle past its end.
  EXPECT_EQ(BV_Get_OnNamePtr(0x6000 + BV_NUM_REGISTERS), nullptr);

  Value label;
  ASSERT_EQ(call(state(0), 500, label.text("Running")), 1);
  // The value has to be 1 for method 32 to choose the on text, which the label now replaces. The
  // off text keeps its default.
  AnyData_Set_Boolean(&state_[0], 1);
  Value on;
  ASSERT_EQ(call(state(0), 32, on), 1);
  EXPECT_STREQ(on.reply_text(), "Running");
  Value on_label;
  ASSERT_EQ(call(state(0), 30, on_label), 1);
  EXPECT_STREQ(on_label.reply_text(), "Running");
  Value shown;
  ASSERT_EQ(call(state(0), 30008, shown), 1);
  const char* text;
  // Methods 30008 and 30009 answer a pointer to the text and not the characters, so the pointer
  // itself is copied out.
  std::memcpy(&text, shown.buffer.bytes, sizeof text);
  EXPECT_STREQ(text, "Running");
  Value off_shown;
  ASSERT_EQ(call(state(0), 30009, off_shown), 1);
  std::memcpy(&text, off_shown.buffer.bytes, sizeof text);
  EXPECT_STREQ(text, "OFF");

  // Destroying the register drops its value and its labels.
  Value gone;
  ASSERT_EQ(call(state(0), 30012, gone), 1);
  EXPECT_EQ(state_[0].flag, 1);
  EXPECT_EQ(state_[0].type, ADT_EXCEPTION);
  const char* none = nullptr;
  EXPECT_EQ(LABLES_Get_Label_Pointer(state(0), LABEL_KIND_ON, &none), 0);
}

TEST_F(BooleanRegisters, CommonMethods) {
  ASSERT_EQ(parent_->create(0), 1);
  Value parent;
  ASSERT_EQ(call(sw(0), 131, parent), 1);
  EXPECT_EQ(parent.a.type, ADT_HANDLE_PTR);
  // The switch of instance 0 belongs to the first parent handle.
  EXPECT_EQ(parent.reply_u32() & 0xFFFF, regtest::PARENT_FIRST_HANDLE);
  Value is_register;
  ASSERT_EQ(call(sw(0), 133, is_register.u16(20)), 1);
  EXPECT_EQ(is_register.reply_u32(), 1u);
  Value name;
  ASSERT_EQ(call(sw(0), 2, name), 1);
  // The reply is only searched for the output's name, so other parts of the full name may change
  // without breaking the test.
  EXPECT_NE(std::strstr(name.reply_text(), "Switch"), nullptr) << name.reply_text();
  Value label;  // no label: the name
  ASSERT_EQ(call(sw(0), 3, label), 1);
  EXPECT_STREQ(label.reply_text(), name.reply_text());
  Value other;
  EXPECT_EQ(call(sw(0), 35, other), 0);
  // An unsupported method has code 6 but the same text as a value of the wrong type, which has
  // code 3, so the code is what separates them.
  EXPECT_EQ(other.exception().code, 6);
  EXPECT_STREQ(other.exception().text, "Invalid request");
}

TEST_F(BooleanRegisters, NumbersWithoutARowDoNotExist) {
  // A number of the class without a register: the sentinel's cell, never created.
  uint16_t index = 0;
  while (REGCAT_table(RegClass::Boolean).find(index) != nullptr) ++index;
  Value p;
  // BV_Map takes the number within the class, not the handle; the handle would be 0x6000 plus
  // index.
  ASSERT_EQ(BV_Map(index, 30000, &p.a, 0), 1);
  AnyData* cell;
  std::memcpy(&cell, p.buffer.bytes, sizeof cell);
  // Numbers without a row lead to a shared cell, so the pointer method still has an address to
  // give. Its flag of 1 makes the other methods answer that the object does not exist.
  EXPECT_EQ(cell, &unused_bvreg);
  EXPECT_EQ(unused_bvreg.flag, 1);
  for (uint16_t method : {1, 21, 30011}) {
    Value v;
    EXPECT_EQ(BV_Map(index, method, &v.a, 0), 0);
    EXPECT_EQ(v.exception().code, 9);
  }
  // Unlike method 30000, this function gives no pointer for such a number. The create flag is
  // refused as well, since clearing it on the shared cell would make missing registers look
  // created.
  EXPECT_EQ(BV_Get_ValuePointer(static_cast<uint16_t>(0x6000 + index)), nullptr);
  EXPECT_EQ(BV_Set_CreateFlag(static_cast<uint16_t>(0x6000 + index), 0), 0);
}

TEST_F(BooleanRegisters, FactoryAndPowerUpInitialisation) {
  for (AnyData* cell : {&state_[0], &state_[1], &rotation_[0]}) {
    EXPECT_EQ(cell->type, ADT_EXCEPTION);
  }
  // The flag is inverted: 1 means not created and 0 means created.
  EXPECT_EQ(state_[0].flag, 1);
  EXPECT_EQ(rotation_[0].flag, 0);

  ASSERT_EQ(parent_->create(0), 1);
  AnyData_Set_Boolean(&state_[0], 1);    // sound
  AnyData_Set_Boolean(&switch_[0], 2);   // not 0 or 1
  AnyData_Set_UINT16(&rotation_[0], 1);  // not a boolean
  // Power-up keeps a boolean of 0 or 1 and makes any other content unavailable, so both the 2 and
  // the 16-bit 1 are dropped.
  BV_PowerUp_Init();
  EXPECT_EQ(state_[0].type, ADT_BOOLEAN);
  EXPECT_EQ(switch_[0].type, ADT_EXCEPTION);
  EXPECT_EQ(rotation_[0].type, ADT_EXCEPTION);
  // The create flags follow the modules: instance 0 exists, instance 1 not.
  EXPECT_EQ(state_[0].flag, 0);
  EXPECT_EQ(state_[1].flag, 1);
  EXPECT_EQ(rotation_[1].flag, 1);

  const std::vector<EventRecord> events = regtest::logged_events();
  // One event for each repaired cell. Cells that were already unavailable, such as state_[1],
  // count as sound and leave none.
  ASSERT_EQ(events.size(), 2u);
  // A set, so the test does not depend on the order in which the cells are checked.
  std::set<uint16_t> repaired;
  for (const EventRecord& e : events) {
    EXPECT_EQ(e.priority, 255);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.cause_handle, 0);
    EXPECT_EQ(AnyStr_IndexOf(&e.cause_value), AnyStr_IndexOf(&AnyStr_Internal));
    EXPECT_EQ(AnyStr_IndexOf(&e.effect_value), AnyStr_IndexOf(&AnyStr_Reinit));
    repaired.insert(e.effect_handle);
  }
  EXPECT_EQ(repaired, (std::set<uint16_t>{sw(0), rotation(0)}));
}

}  // namespace
