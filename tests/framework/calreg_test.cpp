/*
 * Sends requests to one calendar register through Map2 and checks the replies, the stored state
 * and what the register asks its parent. The fixture puts Schedulers::map in the row of the parent
 * handles, so a test allows or refuses writes through the static online flag and finds the methods
 * sent in asked. A test must call make() before it uses the calendar, because the register does
 * not exist until the create. CalendarCall lays out a bulk payload in its own buffer, and the same
 * buffer and AnyData then carry the reply.
 */
#include "framework/calreg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/str_texts.h"
#include "support/common_calls.h"
#include "support/fixture_classes.h"

namespace {

// The offset 3 is also the index given to the CAL_ functions and to SCH_calendarStorage, and the
// parent is CAL_FIRST_PARENT + 3. All of them must change together.
constexpr uint16_t REG = CAL_FIRST_HANDLE + 3;  // the calendar of the fourth Scheduler

// A stand-in for the Schedulers: refuses setup changes while "online" and
// counts what it was asked.
struct Schedulers {
  // Static because map() is a plain function without an object. The values therefore outlive a
  // test, and SetUp has to reset them.
  static inline bool online = false;
  static inline std::vector<uint16_t> asked;
  static int map(uint16_t, uint16_t method, AnyData* a, uint16_t requester) {
    if (method != VYN_INT_MAY_SETUP_CHANGE && method != VYN_INT_SETUP_CHANGED) return MAP2_object_does_not_exist(a);
    // The parent must see the calendar itself as requester, not the client that sent the write.
    EXPECT_EQ(requester, REG);
    // Recorded before the refusal below, so refused questions show up in asked as well.
    asked.push_back(method);
    if (method == VYN_INT_MAY_SETUP_CHANGE && online) {
      AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, Str_NoSetupChanges);
      return 0;
    }
    AnyData_Set_Boolean_Point(a, 1);
    return 1;
  }
};

class CalendarRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The row number is the handle divided by 128, so this one row answers for the parent of REG.
    map2_.set_row(CAL_FIRST_PARENT >> 7, Schedulers::map, CAL_REGISTERS);
    Schedulers::online = false;
    Schedulers::asked.clear();
    LABELS_Factory_Init();
    CAL_Factory_Init();
  }
  // Leaves no calendar behind for later tests. The member map2_ is destroyed only after TearDown,
  // so the override is still there during this call.
  void TearDown() override { CAL_Factory_Init(); }

  // Created and initialised, as the Scheduler's create does.
  void make() {
    Call c;
    // ASSERT_EQ leaves only make(), not the test that called it. After a failed create the test
    // goes on with a register that does not exist.
    ASSERT_EQ(c.run(REG, VYN_INT_CREATE, 0), 1);
    CAL_Initialize_Calendar(3);
  }

  using Call = comtest::Call;
  fixture::Map2Override map2_;
};

// Calendar data {year; month; day; 730 day words} in a call's buffer.
struct CalendarCall {
  // The helpers below do no bounds check, so a payload has to fit. Calendar data takes 4 + 730 * 4
  // = 2924 bytes.
  AnyBuffer<4352> buffer{};  // as large as the protocol's scratch buffer
  AnyData a = AnyData_MakeBuffer(buffer.data());
  // Request and reply share a, so a payload has to be built again before the same object is used
  // for a second write. The result is 1 on success and 0 when a holds an exception.
  int run(uint16_t method) { return Map2(REG, method, &a, comtest::CLIENT); }
  unsigned char* bytes() { return buffer.bytes; }
  // Day word d lies at byte 4 + 4 * d, after two bytes of year and one each of month and day.
  // Returning a reference keeps a chained run() on this object, whose a points into its own
  // buffer.
  CalendarCall& calendar(uint16_t year, uint8_t month, uint8_t day, uint32_t words = 0x12345678) {
    std::memcpy(bytes(), &year, 2);
    bytes()[2] = month;
    bytes()[3] = day;
    for (std::size_t d = 0; d < CAL_DAYS; ++d) std::memcpy(bytes() + 4 + 4 * d, &words, 4);
    // Built anew because an earlier reply may have changed a. The type comes last, since the
    // register refuses data with another type.
    a = AnyData_MakeBuffer(buffer.data());
    a.type = ADT_CALENDAR_DATA;
    return *this;
  }
  // Profiles: the index entries given (the rest 0xFFFF) and the activities.
  CalendarCall& profiles(std::vector<uint16_t> index, std::vector<std::pair<uint16_t, uint16_t>> acts, int count = -1) {
    std::memset(bytes(), 0, CAL_PROFILE_SIZE);
    for (std::size_t i = 0; i < CAL_PROFILES; ++i) {
      // 0xFFFF marks a profile without activities. An entry of 0 would point to the first
      // activity, so the zeros of the memset must not stay here.
      const uint16_t e = i < index.size() ? index[i] : 0xFFFF;
      std::memcpy(bytes() + 2 * i, &e, 2);
    }
    for (std::size_t i = 0; i < acts.size(); ++i) {
      // An activity is two 16-bit halves, first the start minute with the end mark, then the
      // length in minutes.
      std::memcpy(bytes() + CAL_PROFILE_ACTIVITIES_AT + 4 * i, &acts[i].first, 2);
      std::memcpy(bytes() + CAL_PROFILE_ACTIVITIES_AT + 4 * i + 2, &acts[i].second, 2);
    }
    // A count of -1 stands for the real number of activities. Other values let a row send a count
    // that does not fit its data, such as 901 with one activity.
    const uint16_t n = static_cast<uint16_t>(count < 0 ? acts.size() : static_cast<std::size_t>(count));
    std::memcpy(bytes() + CAL_PROFILE_COUNT_AT, &n, 2);
    a = AnyData_MakeBuffer(buffer.data());
    a.type = ADT_PROFILE;
    return *this;
  }
  // A name list {count; pointers} whose texts follow in the same buffer.
  CalendarCall& names(const std::vector<std::string>& list) {
    // The count fills a whole pointer-sized slot, so pointer i lies in slot i + 1 and the texts
    // start after list.size() + 1 slots. With 120 names and 8-byte pointers that is byte 968.
    const uintptr_t n = list.size();
    std::memcpy(bytes(), &n, sizeof n);
    char* texts = reinterpret_cast<char*>(bytes() + sizeof(void*) * (list.size() + 1));
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::memcpy(texts, list[i].c_str(), list[i].size() + 1);
      std::memcpy(bytes() + sizeof(void*) * (i + 1), &texts, sizeof texts);
      texts += list[i].size() + 1;
    }
    a = AnyData_MakeBuffer(buffer.data());
    a.type = ADT_STRING_LIST;
    return *this;
  }
  std::vector<std::string> name_list() const {
    std::vector<std::string> out;
    // Follows the pointer in the reply instead of assuming that the list starts at bytes(). The
    // strings are copies and stay valid when the buffer is used again.
    const auto* p = static_cast<const unsigned char*>(a.v.ptr);
    uintptr_t n;
    std::memcpy(&n, p, sizeof n);
    for (uintptr_t i = 1; i <= n; ++i) {
      const char* t;
      std::memcpy(&t, p + sizeof(void*) * i, sizeof t);
      out.emplace_back(t);
    }
    return out;
  }
  ExtException exception() const {
    ExtException e{};
    AnyData_Get_ExtExcept(&a, &e);
    return e;
  }
};

TEST_F(CalendarRegisters, ExistFromCreateToDestroy) {
  Call before;
  before.run(REG, VYN_READ_CLASS);
  comtest::expect_exception(before, EXC_DOES_NOT_EXIST, Str_DoesNotExist);
  make();
  Call cls;
  ASSERT_EQ(cls.run(REG, VYN_READ_CLASS), 1);
  EXPECT_EQ(cls.reply_u32(), 46u);
  Call parent;
  ASSERT_EQ(parent.run(REG, VYN_READ_PARENT), 1);
  // The handle is 16 bits wide, so only the lower half of the 32-bit reply is compared.
  EXPECT_EQ(parent.reply_u32() & 0xFFFF, CAL_FIRST_PARENT + 3u);
  Call is_a;
  ASSERT_EQ(is_a.u32(46).run(REG, VYN_IS_A), 1);
  EXPECT_EQ(is_a.reply_u32(), 1u);
  Call all;
  ASSERT_EQ(all.run(REG, VYN_READ_ALL_SECURITY_LEVELS), 1);
  EXPECT_EQ(all.list().size(), 36u);
  Call max;
  ASSERT_EQ(max.run(REG, CAL_READ_MAX_ACTIVITIES), 1);
  EXPECT_EQ(max.reply_u32() & 0xFFFF, 900u);
  Call stamp;
  stamp.run(REG, VYN_READ_TIMESTAMP);
  comtest::expect_exception(stamp, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
  Call other;
  // A method the register does not know gets another exception than the timestamp above, which is
  // known but not implemented.
  other.run(REG, 21);
  comtest::expect_exception(other, EXC_INVALID_REQUEST, Str_GetLost);
  Call label;
  ASSERT_EQ(label.text("Plant hours").run(REG, VYN_WRITE_LABEL), 1);

  Call destroy;
  ASSERT_EQ(destroy.run(REG, VYN_INT_DESTROY, 0), 1);
  EXPECT_EQ(CAL_Get_Value(3).type, ADT_EXCEPTION);
  Call after;
  after.run(REG, CAL_READ_CALENDAR);
  comtest::expect_exception(after, EXC_DOES_NOT_EXIST, Str_DoesNotExist);
  // A new calendar under the same handle must not inherit the label written before the destroy.
  // Reading the label still succeeds, only the text differs.
  make();
  Call no_label;
  ASSERT_EQ(no_label.run(REG, VYN_READ_LABEL), 1);
  EXPECT_NE(no_label.reply_text(), "Plant hours");
}

TEST_F(CalendarRegisters, FreshCalendar) {
  make();
  CalendarCall c;
  ASSERT_EQ(c.run(CAL_READ_CALENDAR), 1);
  EXPECT_EQ(c.a.type, ADT_CALENDAR_DATA);
  uint16_t year;
  std::memcpy(&year, c.bytes(), 2);
  EXPECT_EQ(year, 1999);
  EXPECT_EQ(c.bytes()[2], 1);
  EXPECT_EQ(c.bytes()[3], 1);
  // Samples eight of the 730 days, from 0 to 679 in steps of 97.
  for (std::size_t d = 0; d < CAL_DAYS; d += 97) {
    uint32_t w;
    std::memcpy(&w, c.bytes() + 4 + 4 * d, 4);
    EXPECT_EQ(w, 0xFFFFFFFFu) << d;
  }
  // No activity in use reads as the empty form.
  CalendarCall p;
  ASSERT_EQ(p.run(CAL_READ_PROFILES), 1);
  // The empty form has a count of 1 and a single activity with both halves 0xFFFF, so a reader
  // never sees a count of 0.
  uint16_t count;
  std::memcpy(&count, p.bytes() + CAL_PROFILE_COUNT_AT, 2);
  EXPECT_EQ(count, 1);
  uint32_t first;
  std::memcpy(&first, p.bytes() + CAL_PROFILE_ACTIVITIES_AT, 4);
  EXPECT_EQ(first, 0xFFFFFFFFu);
  // Profile 1 to Profile 15, eight times over.
  CalendarCall n;
  ASSERT_EQ(n.run(CAL_READ_PROFILE_NAMES), 1);
  const std::vector<std::string> names = n.name_list();
  ASSERT_EQ(names.size(), 120u);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "Profile " + std::to_string(i % 15 + 1)) << i;
}

TEST_F(CalendarRegisters, StartDates) {
  make();
  // The rows cover both ends of the range 1970-01-01 to 2069-12-31, month lengths and leap days.
  // Their order matters: the last accepted row, 2000-04-30, is the one read back after the loop.
  const struct {
    uint16_t year;
    uint8_t month, day;
    bool ok;
  } rows[] = {
      {2012, 2, 29, true},  {2013, 2, 29, false}, {2070, 1, 1, false},  {1969, 12, 31, false},
      {1970, 1, 1, true},   {2069, 12, 31, true}, {2000, 4, 31, false}, {2000, 4, 30, true},
      {2000, 13, 1, false}, {2000, 0, 1, false},  {2000, 1, 0, false},  {2001, 12, 32, false},
  };
  for (const auto& r : rows) {
    CalendarCall c;
    const int result = c.calendar(r.year, r.month, r.day).run(CAL_WRITE_CALENDAR);
    EXPECT_EQ(result, r.ok ? 1 : 0) << r.year << "-" << int(r.month) << "-" << int(r.day);
    if (!r.ok) {
      EXPECT_EQ(c.exception().code, EXC_BAD_ARGUMENT);
      // Value 1 reports bad content under the right type. A wrong type, tried at the end of this
      // test, gives value 0 with the same text.
      EXPECT_EQ(c.exception().value, 1);
      EXPECT_STREQ(c.exception().text, Str_WrongDataType);
    }
  }
  // The last accepted date and its day words read back; every day word is valid.
  CalendarCall c;
  ASSERT_EQ(c.run(CAL_READ_CALENDAR), 1);
  uint16_t year;
  std::memcpy(&year, c.bytes(), 2);
  EXPECT_EQ(year, 2000);
  uint32_t w;
  // Day 729 is the last one, at byte 2920, so this shows that the block was stored to its end.
  std::memcpy(&w, c.bytes() + 4 + 4 * 729, 4);
  EXPECT_EQ(w, 0x12345678u);
  CalendarCall wrong;
  wrong.calendar(2012, 1, 1).a.type = ADT_PROFILE;
  EXPECT_EQ(wrong.run(CAL_WRITE_CALENDAR), 0);
  EXPECT_EQ(wrong.exception().value, 0);
  EXPECT_STREQ(wrong.exception().text, Str_WrongDataType);
}

TEST_F(CalendarRegisters, Profiles) {
  make();
  // Ends a profile: its activities run from its index entry up to the first one with this mark. In
  // "two profiles", profile 0 owns activities 0 and 1, and profile 1 owns activity 2.
  const uint16_t last = CAL_LAST_OF_PROFILE;
  // Start plus length may reach midnight but not pass it: 480 + 960 = 1440 is accepted, 480 + 961
  // is not. A start of 1440 is refused even with length 0. The count has to lie from 1 to 900.
  const struct {
    const char* what;
    std::vector<uint16_t> index;
    std::vector<std::pair<uint16_t, uint16_t>> acts;
    int count;
    bool ok;
  } rows[] = {
      {"08:00 for 16 hours", {0}, {{last + 480, 960}}, -1, true},
      {"one minute too long", {0}, {{last + 480, 961}}, -1, false},
      {"last without bit 15", {0}, {{480, 60}}, -1, false},
      {"start past the day", {0}, {{last + 1440, 0}}, -1, false},
      {"index past the count", {1}, {{last + 480, 60}}, -1, false},
      {"two profiles", {0, 2}, {{480, 60}, {last + 600, 30}, {last + 0, 1440}}, -1, true},
      {"count 0", {}, {{last, 1}}, 0, false},
      {"count 901", {}, {{last, 1}}, 901, false},
      {"the empty form", {}, {{0xFFFF, 0xFFFF}}, -1, true},
      {"empty form with an index", {0}, {{0xFFFF, 0xFFFF}}, -1, false},
  };
  for (const auto& r : rows) {
    CalendarCall c;
    EXPECT_EQ(c.profiles(r.index, r.acts, r.count).run(CAL_WRITE_PROFILES), r.ok ? 1 : 0) << r.what;
    if (!r.ok) {
      EXPECT_EQ(c.exception().value, 1) << r.what;
      EXPECT_STREQ(c.exception().text, Str_WrongDataType) << r.what;
    }
  }
  // The last accepted row was the empty form, and the refused row after it left the storage alone.
  EXPECT_EQ(CAL_Get_Activity_Size(3), 0);  // the empty form stores none

  CalendarCall two;
  ASSERT_EQ(two.profiles({0, 2}, {{480, 60}, {last + 600, 30}, {last + 0, 1440}}).run(CAL_WRITE_PROFILES), 1);
  CalendarCall p;
  ASSERT_EQ(p.run(CAL_READ_PROFILES), 1);
  uint16_t count, index1, index0;
  uint32_t act1;
  std::memcpy(&count, p.bytes() + CAL_PROFILE_COUNT_AT, 2);
  std::memcpy(&index0, p.bytes(), 2);
  std::memcpy(&index1, p.bytes() + 2, 2);
  std::memcpy(&act1, p.bytes() + CAL_PROFILE_ACTIVITIES_AT + 4, 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(index0, 0);
  EXPECT_EQ(index1, 2);
  // Activity 1 read as one little-endian word: the start with its end mark in the low half, the 30
  // minutes in the high half.
  EXPECT_EQ(act1, (last + 600u) | 30u << 16);
}

TEST_F(CalendarRegisters, ProfileNames) {
  make();
  // An empty text stands for the default name, which is why entry 1 reads back as "Profile 2".
  // Fifteen characters are the longest name accepted.
  std::vector<std::string> list(120);
  list[0] = "Lights";
  list[7] = "123456789012345";
  CalendarCall ok;
  ASSERT_EQ(ok.names(list).run(CAL_WRITE_PROFILE_NAMES), 1);
  CalendarCall read;
  ASSERT_EQ(read.run(CAL_READ_PROFILE_NAMES), 1);
  std::vector<std::string> names = read.name_list();
  EXPECT_EQ(names[0], "Lights");
  EXPECT_EQ(names[1], "Profile 2");
  EXPECT_EQ(names[7], "123456789012345");

  // One name of 16 characters: nothing stored.
  list[0] = "Pumps";
  list[9] = "1234567890123456";
  CalendarCall too_long;
  EXPECT_EQ(too_long.names(list).run(CAL_WRITE_PROFILE_NAMES), 0);
  EXPECT_STREQ(too_long.exception().text, Str_LabelTooLong);
  // More names than profiles: nothing stored.
  std::vector<std::string> more(121, "x");
  CalendarCall over;
  EXPECT_EQ(over.names(more).run(CAL_WRITE_PROFILE_NAMES), 0);
  EXPECT_STREQ(over.exception().text, Str_WrongDataType);
  CalendarCall again;
  ASSERT_EQ(again.run(CAL_READ_PROFILE_NAMES), 1);
  EXPECT_EQ(again.name_list()[0], "Lights");
  // The default names stay the defaults.
  CalendarCall defaults;
  ASSERT_EQ(defaults.run(CAL_READ_DEFAULT_NAMES), 1);
  EXPECT_EQ(defaults.name_list()[0], "Profile 1");
  EXPECT_EQ(defaults.name_list()[119], "Profile 15");
}

// Every write asks the Scheduler first and tells it after; while it refuses,
// nothing changes and the changed flag stays clear.
TEST_F(CalendarRegisters, WritesGoThroughTheScheduler) {
  make();
  Schedulers::online = true;
  CalendarCall cal;
  EXPECT_EQ(cal.calendar(2012, 2, 29).run(CAL_WRITE_CALENDAR), 0);
  EXPECT_STREQ(cal.exception().text, Str_NoSetupChanges);
  CalendarCall prof;
  EXPECT_EQ(prof.profiles({0}, {{CAL_LAST_OF_PROFILE + 480, 960}}).run(CAL_WRITE_PROFILES), 0);
  EXPECT_STREQ(prof.exception().text, Str_NoSetupChanges);
  CalendarCall names;
  EXPECT_EQ(names.names({"A"}).run(CAL_WRITE_PROFILE_NAMES), 0);
  EXPECT_STREQ(names.exception().text, Str_NoSetupChanges);
  EXPECT_EQ(CAL_Get_Setup_Changed(3), 0);
  EXPECT_EQ(SCH_calendarStorage[3].start_year, 1999);
  EXPECT_EQ(SCH_calendarStorage[3].names[0][0], 0);
  // Each of the three refused writes asked once, and no change notice (30004) followed.
  EXPECT_EQ(Schedulers::asked, (std::vector<uint16_t>{30003, 30003, 30003}));

  Schedulers::online = false;
  Schedulers::asked.clear();
  CalendarCall good;
  ASSERT_EQ(good.calendar(2012, 2, 29).run(CAL_WRITE_CALENDAR), 1);
  EXPECT_EQ(good.a.type, ADT_BOOLEAN_PTR);
  EXPECT_EQ(Schedulers::asked, (std::vector<uint16_t>{30003, 30004}));
  EXPECT_EQ(CAL_Get_Setup_Changed(3), 1);
  // Cleared by hand, so that the refused date below would show if it set the flag again.
  CAL_Set_Setup_Changed(3, 0);
  CalendarCall bad;
  EXPECT_EQ(bad.calendar(2013, 2, 29).run(CAL_WRITE_CALENDAR), 0);
  EXPECT_EQ(CAL_Get_Setup_Changed(3), 0);
}

}  // namespace
