// The label table, through a fixture module and its registers.
#include "framework/labels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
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

// The table as a search of every entry keeps it: a (handle, kind) lives in
// the lowest entry that holds it, a new one takes the lowest free entry.
// The handles of the differential test below are no objects, so no text is
// a default text.
struct SearchedTable {
  std::array<LabelEntry, LABELS_NUM_ENTRIES> entries{};

  std::size_t find(uint16_t handle, uint16_t kind) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].handle == handle && entries[i].kind == kind) return i;
    return entries.size();
  }
  std::size_t unused() const {
    std::size_t n = 0;
    for (const LabelEntry& e : entries) n += e.handle == 0;
    return n;
  }
  static void set_text(LabelEntry& e, const char* text) {
    std::memset(e.text, 0, sizeof e.text);
    std::memcpy(e.text, text, std::min(std::strlen(text), LABEL_MAX_LENGTH));
  }
  // LABELS_Write_Label's result; `text` nullptr erases.
  int write(uint16_t handle, uint16_t kind, const char* text) {
    const std::size_t at = find(handle, kind);
    const bool too_long = text != nullptr && std::strlen(text) > LABEL_MAX_LENGTH;
    if (at != entries.size()) {
      if (text == nullptr) {
        entries[at].handle = 0;
      } else if (too_long) {
        return 0;
      } else {
        set_text(entries[at], text);
      }
      return 1;
    }
    if (text == nullptr) return 1;
    const std::size_t free_entry = lowest_free();
    if (free_entry == entries.size() || too_long) return 0;
    entries[free_entry].handle = handle;
    entries[free_entry].kind = kind;
    set_text(entries[free_entry], text);
    return 1;
  }
  std::size_t lowest_free() const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].handle == 0) return i;
    return entries.size();
  }
  void destroy(uint16_t handle) {
    for (uint16_t kind : {LABEL_KIND_ON, LABEL_KIND_OFF, LABEL_KIND_LABEL})
      if (const std::size_t at = find(handle, kind); at != entries.size()) entries[at].handle = 0;
  }
};

// Random writes, erases, labels too long and destroys over more labels than
// the table holds (so it fills and refuses), with lookups of every kind and
// of the free entries: every answer, the free count and every entry of the
// table are those of a table searched entry by entry.
TEST_F(Labels, EveryChangeKeepsTheTableASearchOfItWouldKeep) {
  constexpr uint16_t kFirst = 0x3000;
  constexpr uint16_t kHandles = 3000;  // times three kinds: twice what the table holds
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    LABELS_Factory_Init();
    SearchedTable model;
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    bool filled = false;
    for (int op = 0; op < 20000; ++op) {
      const auto handle = static_cast<uint16_t>(kFirst + pick(kHandles));
      const auto kind = static_cast<uint16_t>(pick(3));
      // Mostly writes until the table is full, then as many erases.
      const uint32_t r = pick(100);
      const uint32_t writes = filled ? 45 : 85;
      if (r < writes) {
        const std::string text = (pick(10) == 0 ? "A label too long " : "L") + std::to_string(pick(100000));
        AnyBuffer<64> buffer{};
        std::memcpy(buffer.bytes, text.c_str(), text.size() + 1);
        AnyData a = AnyData_MakeBuffer(buffer.data());
        a.type = ADT_UINT8_ARRAY;
        ASSERT_EQ(LABELS_Write_Label(&a, handle, kind, comtest::CLIENT), model.write(handle, kind, text.c_str()))
            << "op " << op;
      } else if (r < 95) {
        AnyData a{0, ADT_VOID, {}};
        ASSERT_EQ(LABELS_Write_Label(&a, handle, kind, comtest::CLIENT), model.write(handle, kind, nullptr))
            << "op " << op;
      } else {
        LABELS_Destroy_Label(handle);
        model.destroy(handle);
      }
      if (model.lowest_free() == model.entries.size()) filled = true;
      ASSERT_EQ(unused(), model.unused()) << "op " << op;
      for (uint16_t h : {handle, uint16_t{0}}) {
        const char* text = nullptr;
        const std::size_t at = model.find(h, kind);
        ASSERT_EQ(LABLES_Get_Label_Pointer(h, kind, &text), at != model.entries.size() ? 1 : 0) << "op " << op;
        if (at != model.entries.size()) {
          ASSERT_EQ(text, Label_DataBase[at].text) << "op " << op;
        }
      }
      if (op % 500 == 499) {
        ASSERT_EQ(std::memcmp(&Label_DataBase, &model.entries, sizeof model.entries), 0) << "op " << op;
      }
    }
    EXPECT_TRUE(filled);
  }
}

// Two entries of one (handle, kind) that a change nobody announced left in
// the table: the lower one is the label until it is freed, then the higher.
TEST_F(Labels, OfTwoEntriesOfOneLabelTheLowerCounts) {
  ASSERT_EQ(LABELS_CheckSanity(), 1);
  for (std::size_t i : {7u, 30u}) {
    Label_DataBase[i].handle = 0x4321;
    Label_DataBase[i].kind = LABEL_KIND_LABEL;
    std::strcpy(Label_DataBase[i].text, i == 7 ? "Lower" : "Higher");
  }
  EXPECT_EQ(LABELS_CheckSanity(), 0);
  const char* text = nullptr;
  ASSERT_EQ(LABLES_Get_Label_Pointer(0x4321, LABEL_KIND_LABEL, &text), 1);
  EXPECT_STREQ(text, "Lower");
  LABELS_Destroy_Label(0x4321);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES - 1);
  ASSERT_EQ(LABLES_Get_Label_Pointer(0x4321, LABEL_KIND_LABEL, &text), 1);
  EXPECT_STREQ(text, "Higher");
  LABELS_Destroy_Label(0x4321);
  EXPECT_EQ(LABLES_Get_Label_Pointer(0x4321, LABEL_KIND_LABEL, &text), 0);
  EXPECT_EQ(unused(), LABELS_NUM_ENTRIES);
}

}  // namespace
