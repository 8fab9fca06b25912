// The Scheduler module: daily ranges, momentary events, the end of the
// calendar and its buffered memory.
#include "modules/sch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/calreg.h"
#include "framework/str_texts.h"
#include "framework/timeutil.h"
#include "storage/dmm.h"
#include "support/sources.h"

namespace {

using modkit::Meter;

constexpr uint16_t SCH1 = SCH_FIRST_HANDLE;
constexpr uint32_t kHour = 3600;

// A Scheduler whose Time input an External Numeric gives, with a calendar
// from 2023-11-14 in which output 1 follows profile 0 every day.
struct Scheduler {
  Meter meter;
  uint16_t time = sources::number(0);
  uint32_t day0 = TimeConvertToSeconds(23, 11, 14, 0, 0, 0);

  explicit Scheduler(std::vector<std::pair<uint16_t, uint16_t>> ranges) {
    Meter::create(SCH_MANAGER_HANDLE, SCH1);
    Meter::link(SCH1, {0, time});
    CAL_Set_Start_Date(0, 2023, 11, 14);
    for (uint16_t d = 0; d < CAL_DAYS; ++d) CAL_Set_Days_Record(0, d, 0xFFFFFFF0);
    CAL_Set_Index_Table(0, 0, 0);
    for (uint16_t a = 0; a < ranges.size(); ++a) {
      const bool last = a + 1u == ranges.size();
      CAL_Set_Activity(0, a, static_cast<uint16_t>(ranges[a].first | (last ? CAL_LAST_OF_PROFILE : 0)),
                       ranges[a].second);
    }
    CAL_Set_Activity_Size(0, static_cast<uint16_t>(ranges.size()));
    Meter::online(SCH1);
  }
  // One pass with the Time input at `t`.
  void at(uint32_t t) {
    ASSERT_EQ(Meter::write_u32(time, t), 1);
    meter.pass();
  }
  bool on() const { return AnyData_CastTo_Boolean(&SCH_Status[0][0]) != 0; }
  bool available() const { return modkit::available(SCH_Status[0][0]); }
  uint16_t starts() const { return modkit::count(SCH_Start[0][0]); }
  uint16_t ends() const { return modkit::count(SCH_End[0][0]); }
};

TEST(Scheduler, DailyRange) {
  Scheduler s({{8 * 60, 60}});
  const uint32_t eight = s.day0 + 8 * kHour;
  s.at(eight - 31);
  EXPECT_FALSE(s.available());  // not yet at a 30-second mark
  s.at(eight - 30);
  EXPECT_TRUE(s.available());
  EXPECT_FALSE(s.on());
  s.at(eight);
  EXPECT_TRUE(s.on());
  EXPECT_EQ(s.starts(), 1);
  for (uint32_t t = eight + 30; t < eight + kHour; t += 600) s.at(t);
  EXPECT_TRUE(s.on());
  s.at(eight + kHour);
  EXPECT_FALSE(s.on());
  EXPECT_EQ(s.starts(), 1);
  EXPECT_EQ(s.ends(), 1);
  // The other outputs have no profile: off.
  EXPECT_EQ(AnyData_CastTo_Boolean(&SCH_Status[0][7]), 0u);
  EXPECT_TRUE(modkit::available(SCH_Status[0][7]));
}

TEST(Scheduler, AdjacentRangesAndMomentaryEvents) {
  Scheduler s({{8 * 60, 60}, {9 * 60, 30}, {12 * 60, 0}});
  s.at(s.day0 + 8 * kHour);
  s.at(s.day0 + 9 * kHour);
  EXPECT_TRUE(s.on());
  s.at(s.day0 + 9 * kHour + 29 * 60);
  EXPECT_TRUE(s.on());
  s.at(s.day0 + 9 * kHour + 30 * 60);
  EXPECT_FALSE(s.on());
  EXPECT_EQ(s.starts(), 1);
  EXPECT_EQ(s.ends(), 1);
  s.at(s.day0 + 12 * kHour - 30);
  s.at(s.day0 + 12 * kHour);  // a momentary event: both pulses, Status off
  EXPECT_FALSE(s.on());
  EXPECT_EQ(s.starts(), 2);
  EXPECT_EQ(s.ends(), 2);
  s.at(s.day0 + 12 * kHour + 30);  // half past: not a whole minute
  EXPECT_EQ(s.starts(), 2);
}

TEST(Scheduler, EndOfTheCalendar) {
  Scheduler s({{0, 1440}});
  const uint32_t end = s.day0 + 730 * 86400;
  s.at(end - 20 * 86400 + 12 * kHour);  // noon, 20 days before the end
  s.at(end - 30);
  EXPECT_TRUE(s.on());
  s.at(end);  // day 730: no profile
  EXPECT_TRUE(s.available());
  EXPECT_FALSE(s.on());
  s.at(end + 30);
  EXPECT_FALSE(s.available());
  s.at(end + 12 * kHour);  // noon after the end
  std::vector<std::string> texts;
  for (const EventRecord& e : s.meter.events())
    if (e.priority == 30)
      texts.push_back(comtest::event_text(e.cause_value) + "/" + comtest::event_text(e.effect_value));
  EXPECT_EQ(texts, (std::vector<std::string>{"Impending Expiry/Ending on Expiry", "Expired/Ended"}));
}

// The calendar's 8686 bytes round to 9216 of the budget; a calendar written
// while offline is reported when the module goes online.
TEST(Scheduler, MemoryAndCalendarChanges) {
  Meter meter;
  EXPECT_EQ(SCH_memory_needed(), 9216u);
  const uint32_t budget = DMM_getAvailableBufferedMemory();
  DMM_decreaseAvailableBufferedMemory(budget - 9215);
  modkit::Call refused;
  refused.u16(SCH1).a.type = ADT_HANDLE_PTR;
  refused.run(SCH_MANAGER_HANDLE, 1500);
  EXPECT_STREQ(refused.exception().text, Str_NotEnoughMemory);
  DMM_increaseAvailableBufferedMemory(1);
  Meter::create(SCH_MANAGER_HANDLE, SCH1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 0u);
  modkit::Call setups, name;
  ASSERT_EQ(setups.run(SCH1, VYN_READ_SETUP_HANDLES), 1);
  EXPECT_EQ(setups.list(), (std::vector<uint16_t>{CAL_FIRST_HANDLE}));
  ASSERT_EQ(name.run(CAL_FIRST_HANDLE, VYN_READ_NAME), 1);
  EXPECT_EQ(name.reply_text(), "SCH1 Calendar");
  CAL_Set_Setup_Changed(0, 1);
  Meter::online(SCH1);
  bool reported = false;
  for (const EventRecord& e : meter.events())
    reported =
        reported || (e.effect_handle == CAL_FIRST_HANDLE && comtest::event_text(e.effect_value) == "Value Changed");
  EXPECT_TRUE(reported);
  EXPECT_EQ(CAL_Get_Setup_Changed(0), 0);
  Meter::offline(SCH1);
  modkit::Call destroy;
  ASSERT_EQ(destroy.u16(SCH1).run(SCH_MANAGER_HANDLE, 1501), 1);
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), 9216u);
  EXPECT_EQ(CAL_Get_Value(0).type, ADT_EXCEPTION);
  DMM_increaseAvailableBufferedMemory(budget);
}

}  // namespace
