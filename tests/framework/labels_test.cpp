// The label table, through a fixture module and its registers.
#include "framework/labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/dia_shared.h"
#include "framework/rtdiag.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

using comtest::Call;
using comtest::expect_exception;

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    LABELS_Factory_Init();
    comtest::reset_event_log();
    ASSERT_EQ(mod_.create(0), 1);
  }
  void TearDown() override { LABELS_Factory_Init(); }

  uint16_t m() const { return mod_.handle(0); }
  uint16_t value() const { return mod_.output_handle(0, 0); }
  uint16_t state() const { return mod_.output_handle(0, 1); }

  int write(uint16_t handle, const char* text, uint16_t method = 128) {
    Call c;
    return c.text(text).run(handle, method);
  }
  std::string read(uint16_t handle, uint16_t method = 3) {
    Call c;
    return c.run(handle, method) ? c.reply_text() : std::string("(failed)");
  }
  const EventRecord& last_event() {
    events_ = comtest::logged_events();
    if (events_.empty()) events_.push_back({});
    return events_.back();
  }
  static uint16_t unused() { return AnyData_CastTo_UINT16(&DIA_Num_Unused_Labels); }

  fixture::Map2Override map2_;
  fixture::Module mod_{map2_};
  std::vector<EventRecord> events_;
};

TEST_F(Labels, FifteenCharactersFitSixteenDoNot) {
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES);
  ASSERT_EQ(write(m(), "ABCDEFGHIJKLMNO"), 1);
  EXPECT_EQ(read(m()), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES - 1);

  Call too_long;
  too_long.text("ABCDEFGHIJKLMNOP").run(m(), 128);
  expect_exception(too_long, 3, "Label Is Too Long");
  EXPECT_EQ(read(m()), "ABCDEFGHIJKLMNO");  // the older label stays

  Call new_too_long;  // on an object without a label: nothing stored
  new_too_long.text("ABCDEFGHIJKLMNOP").run(value(), 128);
  expect_exception(new_too_long, 3, "Label Is Too Long");
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES - 1);
}

TEST_F(Labels, ASuccessfulWriteIsAnEventAndCountsAsASetupChangeOfTheOwner) {
  const uint32_t count = mod_.setup_count(0);
  Call c;
  ASSERT_EQ(c.text("Feeder 7").run(value(), 128, comtest::CLIENT), 1);
  EXPECT_EQ(c.a.type, ADT_BOOLEAN);
  EXPECT_EQ(AnyData_CastTo_Boolean(&c.a), 1u);
  EXPECT_EQ(read(value()), "Feeder 7");
  EXPECT_EQ(mod_.setup_count(0), count + 1);  // the register's module

  const EventRecord& e = last_event();
  EXPECT_EQ(e.priority, 10);
  EXPECT_EQ(e.state, 3);
  EXPECT_EQ(e.cause_handle, comtest::CLIENT);
  EXPECT_EQ(comtest::event_text(e.cause_value), "Changed Setup");
  EXPECT_EQ(e.effect_handle, value());
  EXPECT_EQ(comtest::event_text(e.effect_value), "Label Written");
}

TEST_F(Labels, TheDefaultTextIsNeverStored) {
  // Equal to the register's default name: nothing is stored, the event
  // still says "Label Written".
  ASSERT_EQ(read(value(), 2), "UV1 Value");
  ASSERT_EQ(write(value(), "UV1 Value"), 1);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES);
  EXPECT_EQ(comtest::event_text(last_event().effect_value), "Label Written");

  // An existing label is erased by the default text.
  ASSERT_EQ(write(m(), "Main"), 1);
  ASSERT_EQ(write(m(), "Universal 1"), 1);
  const char* text = nullptr;
  EXPECT_EQ(LABLES_Get_Label_Pointer(m(), LABEL_KIND_LABEL, &text), 0);
  EXPECT_EQ(read(m()), "Universal 1");
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES);
}

TEST_F(Labels, ErasingALabelThatDoesNotExistStillCounts) {
  const uint32_t count = mod_.setup_count(0);
  Call c;
  ASSERT_EQ(c.erase().run(m(), 128), 1);
  EXPECT_EQ(mod_.setup_count(0), count + 1);
  EXPECT_EQ(comtest::event_text(last_event().effect_value), "Label Erased");
}

TEST_F(Labels, OnAndOffLabelsOfABooleanRegister) {
  ASSERT_EQ(write(state(), "Closed", 500), 1);
  EXPECT_EQ(comtest::event_text(last_event().effect_value), "On-Label Written");
  ASSERT_EQ(write(state(), "OFF", 501), 1);  // the default off-text: nothing stored
  EXPECT_EQ(comtest::event_text(last_event().effect_value), "Off-Label Written");
  const char* text = nullptr;
  ASSERT_EQ(LABLES_Get_Label_Pointer(state(), LABEL_KIND_ON, &text), 1);
  EXPECT_STREQ(text, "Closed");
  EXPECT_EQ(LABLES_Get_Label_Pointer(state(), LABEL_KIND_OFF, &text), 0);

  Call erase;
  ASSERT_EQ(erase.erase().run(state(), 500), 1);
  EXPECT_EQ(comtest::event_text(last_event().effect_value), "On-Label Erased");
  EXPECT_EQ(LABLES_Get_Label_Pointer(state(), LABEL_KIND_ON, &text), 0);
}

TEST_F(Labels, WrongArgumentAndMissingLabel) {
  Call wrong;
  wrong.u32(5).run(m(), 128);
  expect_exception(wrong, 3, "Wrong Data Type");

  Call c;
  EXPECT_EQ(LABELS_Read_Label(&c.a, m(), LABEL_KIND_LABEL), 0);
  EXPECT_EQ(c.exception().code, 5);
  EXPECT_STREQ(c.exception().text, "No Label Programmed");
}

TEST_F(Labels, AFullTableRefusesAndTheLowestFreeEntryIsReused) {
  // Fill all but one entry directly, the last one through a write.
  for (std::size_t i = 0; i + 1 < LABELS_NUM_ENTRIES; ++i) {
    Label_DataBase[i].handle = static_cast<uint16_t>(0x3000 + i);
    Label_DataBase[i].kind = 0;
    std::strcpy(Label_DataBase[i].text, "x");
  }
  LABELS_PowerUp_Init();
  EXPECT_EQ(unused(), 1);
  ASSERT_EQ(write(value(), "Last one"), 1);
  EXPECT_EQ(unused(), 0);

  Call full;
  full.text("One too many").run(m(), 128);
  expect_exception(full, 5, "All Labels Used");
  EXPECT_EQ(read(value()), "Last one");  // existing labels intact
  EXPECT_STREQ(Label_DataBase[10].text, "x");

  // A label that replaces an existing one needs no free entry.
  ASSERT_EQ(write(value(), "Renamed"), 1);

  // Free two entries: the lower is taken.
  LABELS_Destroy_Label(static_cast<uint16_t>(0x3000 + 40));
  LABELS_Destroy_Label(static_cast<uint16_t>(0x3000 + 12));
  EXPECT_EQ(unused(), 2);
  ASSERT_EQ(write(m(), "Now it fits"), 1);
  EXPECT_EQ(Label_DataBase[12].handle, m());
  EXPECT_STREQ(Label_DataBase[12].text, "Now it fits");
}

TEST_F(Labels, DestroyFreesAllThreeKinds) {
  ASSERT_EQ(write(state(), "Name"), 1);
  ASSERT_EQ(write(state(), "Up", 500), 1);
  ASSERT_EQ(write(state(), "Down", 501), 1);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES - 3);
  EXPECT_EQ(LABELS_Destroy_Label(state()), 1);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES);
  EXPECT_EQ(read(state()), "UV1 State");
}

TEST_F(Labels, SanityCheckReportsOnlyUnannouncedChanges) {
  EXPECT_EQ(LABELS_CheckSanity(), 1);  // after factory init: taken as found
  EXPECT_EQ(LABELS_CheckSanity(), 1);
  ASSERT_EQ(write(m(), "Announced"), 1);
  const std::size_t events = comtest::logged_events().size();
  EXPECT_EQ(LABELS_CheckSanity(), 1);
  EXPECT_EQ(LABELS_CheckSanity(), 1);
  EXPECT_EQ(comtest::logged_events().size(), events);

  Label_DataBase[100].handle = 0x4321;  // a change that set no flag
  EXPECT_EQ(LABELS_CheckSanity(), 0);
  const EventRecord& e = last_event();
  EXPECT_EQ(e.priority, 255);
  EXPECT_EQ(e.effect_handle, 0);
  EXPECT_EQ(AnyData_CastTo_UINT32(&e.cause_value), RTD_CODE_LABELS_CHANGED);
  EXPECT_EQ(LABELS_CheckSanity(), 1);  // reported once, then accepted
  // The entry the change took counts as used from then on.
  ASSERT_EQ(write(m(), "Again"), 1);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES - 2);
}

}  // namespace
