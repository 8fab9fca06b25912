// The Time Of Use module on one-second passes, its Time input an External
// Numeric that the test writes local times into: rates and change pulses,
// Enable, day types, expiry and season events, self-reads, the register
// writes and refusals, and the buffered memory an instance takes.
#include "modules/tou.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/dia_shared.h"
#include "storage/dmm.h"
#include "support/module_kit.h"

namespace {

using comtest::Call;
using modkit::Meter;

constexpr uint16_t TOU_MANAGER = 0xAD, ENV_MANAGER = 0x8F, EBV_MANAGER = 0x90;
// The registers of the second instance lie one above those of the first, so the register constants
// here, which are TOU1's, become TOU2's by adding 1.
constexpr uint16_t TOU1 = 0x1F00, TOU2 = 0x1F01;
constexpr uint16_t TIME = 0x5ADC;    // Ext Num 1: the local time
constexpr uint16_t ENABLE = 0x608F;  // Ext Bool 1
constexpr uint16_t WEEKDAYS = 0x516F, WEEKENDS = 0x5177, ALT1_DAYS = 0x517F, HOLIDAYS = 0x518F, SELF_READS = 0x5197;
// Successive seasons are 8 registers apart: season index 1 is at 0x50AF + 8 = 0x50B7. The index
// runs from 0 to 3; a 4 would land on the first schedule register.
constexpr uint16_t season_register(uint16_t s) { return static_cast<uint16_t>(0x50AF + 8 * s); }
// Five day types to a season, again 8 apart. Season index 3 with type 4 gives 0x50CF + 8 * 19 =
// 0x5167, and the next step is WEEKDAYS at 0x516F.
constexpr uint16_t schedule_register(uint16_t s, uint16_t type) {
  return static_cast<uint16_t>(0x50CF + 8 * (5 * s + type));
}
// 2014-06-02, a Monday, 00:00:00 local time.
constexpr uint32_t kMonday = 1401667200;
// Days count from that Monday, so at(14, 0, 0, 1) is one second into 16 June 2014.
constexpr uint32_t at(uint32_t day, uint32_t hour, uint32_t minute, uint32_t second) {
  return kMonday + day * 86400 + hour * 3600 + minute * 60 + second;
}

// A write of a long text (beyond a Call's buffer).
int write_long_text(uint16_t reg, const std::string& text, std::string* refusal = nullptr) {
  // The buffer has to outlive the Map2 call that reads it, and the copy includes the terminating
  // zero, so a text can have at most 8191 characters.
  auto buffer = std::make_unique<AnyBuffer<8192>>();
  std::memcpy(buffer->bytes, text.c_str(), text.size() + 1);
  AnyData a = AnyData_MakeBuffer(buffer->data());
  a.type = ADT_UINT8_ARRAY;
  const int ok = Map2(reg, VYN_WRITE_VALUE, &a, comtest::CLIENT);
  ExtException e{};
  // The refusal is read only after a failed write and if the caller asked for it; the null check
  // comes before the assignment because a std::string cannot be made from a null pointer.
  if (!ok && refusal != nullptr && AnyData_Get_ExtExcept(&a, &e) && e.text != nullptr) *refusal = e.text;
  return ok;
}

// Each test programs its calendar first and goes online afterwards, since the texts take no writes
// online. From then on local() drives the module one pass at a time.
class TimeOfUse : public ::testing::Test {
 protected:
  void SetUp() override {
    Meter::create(ENV_MANAGER, 0x0D00);
    Meter::create(EBV_MANAGER, 0x1180);
    // The external boolean must exist before its register is written. It starts as true, so the
    // module is enabled unless a test switches it off.
    ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
    Meter::create(TOU_MANAGER, TOU1);
  }
  // A failed ASSERT here returns from this helper only. The test itself goes on and is reported as
  // failed.
  static void program(uint16_t reg, const char* text) { ASSERT_EQ(Meter::write_text(reg, text), 1) << text; }
  // The every-day A/B/A calendar with no season dates.
  static void every_day_calendar() {
    // With all seven days as weekdays and no season dates, a single schedule makes a complete
    // calendar.
    program(WEEKDAYS, "MON-SUN");
    program(schedule_register(0, TOU_WEEKDAY), "A 00:00, B 08:00, A 20:00.");
  }
  void go_online() {
    // The inputs are linked by position: Enable first, then Time.
    Meter::link(TOU1, {ENABLE, TIME});
    Meter::online(TOU1);
  }
  // One pass with the local time t.
  void local(uint32_t t) {
    // The time is written before the pass so that the module sees it in that pass. Calling this
    // twice with the same value gives two passes within one second.
    ASSERT_EQ(Meter::write_u32(TIME, t), 1);
    meter_.pass();
  }
  // The selected member of a group of booleans: its index, -1 for none, -2
  // for more than one.
  template <std::size_t K>
  static int selected(const std::array<std::array<AnyData, TOU_NUM_INSTANCES>, K>& group) {
    // Looks at instance 0, which is TOU1. The first hit stores its index and a second one turns it
    // into -2, which further hits leave as it is.
    int found = -1;
    for (std::size_t k = 0; k < K; ++k)
      if (modkit::available(group[k][0]) && group[k][0].v.u32 != 0) found = found == -1 ? static_cast<int>(k) : -2;
    return found;
  }
  static std::string rates() {
    // A dash stands for any negative answer, so it appears both when no rate is on and when more
    // than one is.
    return std::string(1, selected(TOU_Rate_Status) < 0 ? '-' : "ABCD"[selected(TOU_Rate_Status)]);
  }
  // The module's own events since `from`: "priority cause/effect".
  std::vector<std::string> events(std::size_t from) const {
    std::vector<std::string> out;
    const auto logged = meter_.events();
    for (std::size_t k = from; k < logged.size(); ++k)
      if (logged[k].effect_handle == TOU1)
        out.push_back(std::to_string(logged[k].priority) + " " + comtest::event_text(logged[k].cause_value) + "/" +
                      comtest::event_text(logged[k].effect_value));
    return out;
  }
  Meter meter_;
};

TEST_F(TimeOfUse, RatesOfADayWithChangePulses) {
  every_day_calendar();
  go_online();
  local(at(0, 7, 59, 1));
  EXPECT_EQ(rates(), "A");
  EXPECT_EQ(modkit::count(TOU_Rate_Change[0]), 0);  // nothing before: no pulse
  // Without any season dates the first season counts as the active one.
  EXPECT_EQ(selected(TOU_Season_Status), 0);
  EXPECT_EQ(selected(TOU_Schedule_Status), TOU_WEEKDAY);
  EXPECT_EQ(selected(TOU_Day_Status), 0);
  EXPECT_EQ(modkit::count(TOU_Day_Of_Week_Change[0]), 0);
  struct Step {
    uint32_t t;
    const char* rate;
    // The total of pulses since the start, not those of one pass: it stays at 1 from 08:00:01
    // until the change at 20:00:01 makes it 2.
    uint16_t changes;
  };
  // At 08:00:00 the rate is still A, and B comes at 08:00:01. A pass at second 0 shows the state
  // before the change, so times in these tests that expect a new state carry second 1.
  const Step steps[] = {
      {at(0, 8, 0, 0), "A", 0},  {at(0, 8, 0, 1), "B", 1},  {at(0, 8, 0, 30), "B", 1},
      {at(0, 20, 0, 0), "B", 1}, {at(0, 20, 0, 1), "A", 2}, {at(0, 20, 0, 2), "A", 2},
  };
  for (const Step& s : steps) {
    local(s.t);
    EXPECT_EQ(rates(), s.rate) << s.t - kMonday;
    EXPECT_EQ(modkit::count(TOU_Rate_Change[0]), s.changes) << s.t - kMonday;
  }
  // Midnight: Tuesday, with its pulse; the rate stays A.
  local(at(1, 0, 0, 1));
  EXPECT_EQ(selected(TOU_Day_Status), 1);
  EXPECT_EQ(modkit::count(TOU_Day_Of_Week_Change[0]), 1);
  EXPECT_EQ(modkit::count(TOU_Rate_Change[0]), 2);
}

TEST_F(TimeOfUse, EnableFalseSwitchesEverythingOff) {
  every_day_calendar();
  go_online();
  local(at(0, 9, 0, 1));
  ASSERT_EQ(rates(), "B");
  // Taken while the module is running, so that neither switching off nor switching on again may
  // add an event of the module.
  const std::size_t from = meter_.events().size();
  ASSERT_EQ(Meter::write_bool(ENABLE, 0), 1);
  local(at(0, 9, 1, 1));
  EXPECT_EQ(rates(), "-");
  EXPECT_EQ(selected(TOU_Season_Status), -1);
  EXPECT_EQ(selected(TOU_Schedule_Status), -1);
  EXPECT_EQ(selected(TOU_Day_Status), -1);
  ASSERT_EQ(Meter::write_bool(ENABLE, 1), 1);
  local(at(0, 9, 2, 1));
  EXPECT_EQ(rates(), "B");
  // The rate went from none to B, which is no change between two rates, just as on the first pass
  // after going online. The season and day pulses follow the same rule.
  EXPECT_EQ(modkit::count(TOU_Rate_Change[0]), 0);
  EXPECT_EQ(modkit::count(TOU_Season_Change[0]), 0);
  EXPECT_EQ(modkit::count(TOU_Day_Of_Week_Change[0]), 0);
  EXPECT_TRUE(events(from).empty());
}

TEST_F(TimeOfUse, HolidayWinsOverAnAlternativeDay) {
  // Wednesday is left out because the alternative below takes it; the three texts together must
  // define every day of the week.
  program(WEEKDAYS, "MON-TUE, THU-FRI");
  program(WEEKENDS, "SAT-SUN");
  program(ALT1_DAYS, "WED");
  // 4 June 2014 is a Wednesday, so that day is both a holiday and an alternative day. The
  // following Wednesday, day 9, is the alternative alone.
  program(HOLIDAYS, "JUN04, DEC25");
  program(schedule_register(0, TOU_WEEKDAY), "A 00:00");
  program(schedule_register(0, TOU_WEEKEND), "B 00:00");
  program(schedule_register(0, TOU_ALTERNATIVE_1), "C 00:00");
  program(schedule_register(0, TOU_HOLIDAY), "D 00:00");
  go_online();
  struct Day {
    uint32_t day;  // from Monday 2014-06-02
    int type;
    const char* rate;
  };
  for (const Day d : {Day{0, TOU_WEEKDAY, "A"}, Day{2, TOU_HOLIDAY, "D"}, Day{9, TOU_ALTERNATIVE_1, "C"},
                      Day{12, TOU_WEEKEND, "B"}}) {
    local(at(d.day, 12, 0, 1));
    EXPECT_EQ(selected(TOU_Schedule_Status), d.type) << d.day;
    EXPECT_EQ(rates(), d.rate) << d.day;
  }
  // Four day types in turn make three changes, as the first pass has nothing to change from.
  EXPECT_EQ(modkit::count(TOU_Schedule_Change[0]), 3);
}

TEST_F(TimeOfUse, ExpiryAndSeasonEvents) {
  program(season_register(0), "JAN01 2014-JUN15 2014");
  // Starts the day after season 1 ends. A gap between the two would keep the module from going
  // online.
  program(season_register(1), "JUN16 2014-JUN30 2014");
  program(WEEKDAYS, "MON-SUN");
  program(schedule_register(0, TOU_WEEKDAY), "A 00:00");
  program(schedule_register(1, TOU_WEEKDAY), "B 00:00");
  go_online();
  std::size_t from = meter_.events().size();
  local(at(0, 0, 0, 1));  // 2014-06-02: the end is 28 days away
  // The end that counts is that of the last range, 30 June, and not the end of the current season
  // on 15 June.
  EXPECT_EQ(events(from), std::vector<std::string>{"30 Impending Expiry/Ending on Expiry"});
  from = meter_.events().size();
  local(at(0, 0, 1, 1));  // only at midnight
  EXPECT_TRUE(events(from).empty());
  local(at(14, 0, 0, 1));  // 2014-06-16: season 2
  EXPECT_EQ(selected(TOU_Season_Status), 1);
  // The first pass entered season 1 without a pulse, so the step to season 2 is the only one
  // counted.
  EXPECT_EQ(modkit::count(TOU_Season_Change[0]), 1);
  EXPECT_EQ(events(from),
            (std::vector<std::string>{"30 Impending Expiry/Ending on Expiry", "25 Information/Season Changed"}));
  from = meter_.events().size();
  local(at(29, 0, 0, 1));  // 2014-07-01: no season any more
  EXPECT_EQ(events(from), std::vector<std::string>{"30 Expired/Ended"});
  EXPECT_EQ(rates(), "-");
  EXPECT_EQ(selected(TOU_Season_Status), -1);
  EXPECT_EQ(selected(TOU_Schedule_Status), -1);
  // The day of the week comes from the Time input alone and goes on without an active season,
  // while rate, season and schedule are all off.
  EXPECT_EQ(selected(TOU_Day_Status), 1);  // 2014-07-01 is a Tuesday
  from = meter_.events().size();
  local(at(30, 0, 0, 1));
  // The expiry is logged again on the next midnight and not just once when the calendar runs out.
  EXPECT_EQ(events(from), std::vector<std::string>{"30 Expired/Ended"});
}

TEST_F(TimeOfUse, SelfReadsOnceAtTheirMinute) {
  every_day_calendar();
  program(SELF_READS, "JUN03, JUN04 12:30");
  go_online();
  struct Step {
    uint32_t t;
    // A running total. JUN03 has no time and counts at midnight; JUN04 12:30 adds nothing at
    // midnight of its day and one read at 12:30.
    uint16_t reads;
  };
  const Step steps[] = {
      {at(0, 0, 0, 1), 0}, {at(1, 0, 0, 1), 1}, {at(1, 0, 0, 1), 1},  // the same second again: acted on once
      {at(1, 0, 1, 1), 1}, {at(2, 0, 0, 1), 1}, {at(2, 12, 30, 1), 2}, {at(2, 12, 31, 1), 2},
  };
  for (const Step& s : steps) {
    local(s.t);
    EXPECT_EQ(modkit::count(TOU_Self_Read[0]), s.reads) << s.t - kMonday;
  }
}

TEST_F(TimeOfUse, NoSelfReadWhileNoSeasonIsActive) {
  program(season_register(0), "JAN01 2014-JUN30 2014");
  program(WEEKDAYS, "MON-SUN");
  program(schedule_register(0, TOU_WEEKDAY), "A 00:00");
  // JUL01 lies one day after the only season ends, JUN03 well inside it, so the two dates show the
  // difference with one calendar.
  program(SELF_READS, "JUN03, JUL01");
  go_online();
  local(at(1, 0, 0, 1));  // 2014-06-03
  EXPECT_EQ(modkit::count(TOU_Self_Read[0]), 1);
  local(at(29, 0, 0, 1));  // 2014-07-01: expired
  EXPECT_EQ(modkit::count(TOU_Self_Read[0]), 1);
}

TEST_F(TimeOfUse, WritesRefusalsAndGoingOnline) {
  // A refused text answers the marked input; the register keeps its text.
  program(WEEKDAYS, "MON-FRI");
  Call bad;
  ASSERT_EQ(bad.text("MON, TUE, MON").run(WEEKDAYS, VYN_WRITE_VALUE), 0);
  comtest::expect_exception(bad, 3, "MON, TUE, MON {A day of the week has been specified more than once} ");
  Call read;
  ASSERT_EQ(read.run(WEEKDAYS, VYN_READ_VALUE), 1);
  EXPECT_EQ(read.reply_text(), "MON-FRI");
  // The parsed days are checked beside the stored text, because a refusal has to leave both as
  // they were.
  EXPECT_EQ(TOU_configurationStorage[0].weekdays, (TouDaySet{1, 1, 1, 1, 1, 0, 0}));

  // The longest holiday text, and one character more.
  const std::string longest = "JAN01" + std::string(3578, ' ');
  // JAN01 and 3578 spaces make 3583 characters, which are accepted; the trailing spaces are no
  // fault. One more space is refused for its length.
  EXPECT_EQ(write_long_text(HOLIDAYS, longest), 1);
  std::string refusal;
  EXPECT_EQ(write_long_text(HOLIDAYS, longest + " ", &refusal), 0);
  EXPECT_EQ(refusal, "String is too long");
  // The one date is JAN01 from the accepted text. It stays programmed, which is why a holiday
  // schedule is asked for further down.
  EXPECT_EQ(TOU_configurationStorage[0].holidays.count, 1);

  // Online: the Time input first, then the whole calendar.
  Meter::link(TOU1, {ENABLE, 0});
  EXPECT_EQ(Meter::state(TOU1, 1), "TOU Setup Error: The Time Input Must Be Linked");
  Meter::link(TOU1, {ENABLE, TIME});
  // Only MON-FRI is programmed at this point, so Saturday and Sunday belong to no day type.
  EXPECT_EQ(Meter::state(TOU1, 1),
            "Each day of the week must be defined as either a Weekday, Weekend or Alternative Day");
  program(WEEKENDS, "SAT-SUN");
  // A refused step to online leaves the module accepting texts, so the gaps can be filled one
  // after the other, and each attempt names the next one.
  EXPECT_EQ(Meter::state(TOU1, 1), "The Weekday TOU schedule must be programmed for season 1");
  program(schedule_register(0, TOU_WEEKDAY), "A 00:00");
  program(schedule_register(0, TOU_WEEKEND), "A 00:00");
  EXPECT_EQ(Meter::state(TOU1, 1), "The Holiday TOU schedule must be programmed for season 1");
  program(schedule_register(0, TOU_HOLIDAY), "B 00:00");
  EXPECT_EQ(Meter::state(TOU1, 1), "");
  // Online, the texts take no writes.
  Call online;
  ASSERT_EQ(online.text("MON").run(WEEKDAYS, VYN_WRITE_VALUE), 0);
  comtest::expect_exception(online, 3, "No Setup Changes in ONLINE State");
}

TEST_F(TimeOfUse, RegisterNamesAndLists) {
  Meter::create(TOU_MANAGER, TOU2);
  struct Name {
    uint16_t module, handle;
    const char* name;
  };
  // 0x5168 is TOU2's register for season index 3 and type 4, one above TOU1's 0x5167; the name
  // counts seasons from 1.
  for (const Name n : {Name{TOU1, 0x6234, "TOU1 Rate A Status"}, Name{TOU2, 0x5168, "TOU2 Season 4 Holiday Rates"},
                       Name{TOU2, 0x6DAF, "TOU2 Self Read"}, Name{TOU1, 0x5187, "TOU1 Alt 2 Days"}}) {
    Call c;
    ASSERT_EQ(c.run(n.module, VYN_INT_REGISTER_NAME, n.handle), 1) << n.name;
    EXPECT_EQ(c.reply_text(), n.name);
  }
  Call wrong;
  EXPECT_EQ(wrong.run(TOU1, VYN_INT_REGISTER_NAME, 0x6235), 0);  // TOU2's
  Call outputs, setups;
  ASSERT_EQ(outputs.run(TOU2, VYN_READ_OUTPUT_HANDLES), 1);
  EXPECT_EQ(outputs.list().size(), 26u);
  EXPECT_EQ(outputs.list().back(), 0x1100);
  ASSERT_EQ(setups.run(TOU2, VYN_READ_SETUP_HANDLES), 1);
  // Four seasons, twenty schedules, weekdays, weekends, two alternatives, holidays and self-reads
  // come to 30.
  EXPECT_EQ(setups.list().size(), 30u);
}

TEST_F(TimeOfUse, BufferedMemoryOfAnInstance) {
  const uint32_t free_kib = AnyData_CastTo_UINT32(&DIA_FreeLogMemory);
  Meter::create(TOU_MANAGER, TOU2);
  // The register counts in KiB: the 14336 bytes of an instance are 14 * 1024.
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_FreeLogMemory), free_kib - 14);
  Call destroy;
  ASSERT_EQ(destroy.u16(TOU2).run(TOU_MANAGER, MAN_DESTROY_MODULE), 1);
  EXPECT_EQ(AnyData_CastTo_UINT32(&DIA_FreeLogMemory), free_kib);
  EXPECT_EQ(TOU_Input[1][TOU_TIME].handle, TOU_LOCAL_TIME_HANDLE);  // linked to the Clock again

  // With less than 14336 bytes left no instance is made.
  const uint32_t left = DMM_getAvailableBufferedMemory();
  // Leaves exactly one byte less than an instance needs, the tightest case that still has to be
  // refused.
  DMM_decreaseAvailableBufferedMemory(left - (TOU_CHARGED_BYTES - 1));
  Call create;
  // The handle is set first and the type replaced after it, since u16() alone does not give the
  // request the handle type that the create call is sent with here.
  create.u16(TOU2).a.type = ADT_HANDLE_PTR;
  EXPECT_EQ(create.run(TOU_MANAGER, MAN_CREATE_MODULE), 0);
  EXPECT_STREQ(create.exception().text, "Not Enough Memory");
  Call cls;
  // Reading the class fails, so the refused creation left no module behind under that handle.
  EXPECT_EQ(cls.run(TOU2, VYN_READ_CLASS), 0);
  // The refused creation took nothing from the memory count either.
  EXPECT_EQ(DMM_getAvailableBufferedMemory(), TOU_CHARGED_BYTES - 1);
  DMM_increaseAvailableBufferedMemory(left);
}

}  // namespace
