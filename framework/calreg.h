// Calendar registers (class 46): the schedule of each Scheduler module,
// 730 days from a start date naming each day's profiles, up to 120 daily
// profiles built from up to 900 timed activities, and a name per profile.
// Clients read and write a calendar register whole; the Scheduler creates,
// initialises and evaluates it.
//
// Exchange forms (the AnyData points at the caller's buffer):
//   tag 47 calendar data, CAL_CALENDAR_DATA_SIZE bytes: {u16 start year;
//          u8 month; u8 day; 730 x u32 day words}
//   tag 48 profiles, CAL_PROFILE_SIZE bytes: {120 x u16 index table; 900 x
//          u32 activities {u16 start; u16 duration}, the first `count` used;
//          u16 count at CAL_PROFILE_COUNT_AT}
//   tag 32 profile names, CAL_PROFILE_NAMES_SIZE bytes: {pointer-wide count;
//          the text pointers; the texts of 16 bytes each}
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/anydata.h"

inline constexpr int32_t CAL_CLASS_ID = 46;
inline constexpr uint16_t CAL_REGISTERS = 11;
inline constexpr uint16_t CAL_FIRST_HANDLE = 0x1380;  // register i: 0x1380 + i
inline constexpr uint16_t CAL_FIRST_PARENT = 0x1480;  // its Scheduler: 0x1480 + i

inline constexpr std::size_t CAL_DAYS = 730;
inline constexpr std::size_t CAL_PROFILES = 120;
inline constexpr std::size_t CAL_ACTIVITIES = 900;
inline constexpr std::size_t CAL_NAME_SIZE = 16;  // 15 characters and the NUL
inline constexpr uint16_t CAL_NO_ACTIVITY = 0xFFFF;
inline constexpr uint16_t CAL_LAST_OF_PROFILE = 0x8000;  // bit 15 of an activity's start
inline constexpr uint16_t CAL_MINUTES_PER_DAY = 1440;
inline constexpr uint32_t CAL_NO_PROFILE = 0xFFFFFFFF;  // a day word naming no profile

inline constexpr std::size_t CAL_CALENDAR_DATA_SIZE = 4 + 4 * CAL_DAYS;                              // 2924
inline constexpr std::size_t CAL_PROFILE_ACTIVITIES_AT = 2 * CAL_PROFILES;                           // 240
inline constexpr std::size_t CAL_PROFILE_COUNT_AT = CAL_PROFILE_ACTIVITIES_AT + 4 * CAL_ACTIVITIES;  // 3840
inline constexpr std::size_t CAL_PROFILE_SIZE = CAL_PROFILE_COUNT_AT + 2;                            // 3842
inline constexpr std::size_t CAL_PROFILE_NAMES_SIZE = sizeof(void*) * (CAL_PROFILES + 1) + CAL_NAME_SIZE * CAL_PROFILES;

// One activity of a profile.
struct CalActivity {
  uint16_t start;     // minute of the day 0 to 1439, CAL_LAST_OF_PROFILE on a profile's last activity
  uint16_t duration;  // minutes
};

// The calendar of one Scheduler, 8686 bytes in the meter's layout.
struct CalendarBlock {
  uint16_t start_year;
  uint8_t start_month;
  uint8_t start_day;
  std::array<uint32_t, CAL_DAYS> days;       // day d after the start date; all ones: none
  std::array<uint16_t, CAL_PROFILES> index;  // first activity of each profile, 0xFFFF unused
  std::array<CalActivity, CAL_ACTIVITIES> activities;
  uint16_t activity_count;
  std::array<std::array<char, CAL_NAME_SIZE>, CAL_PROFILES> names;  // empty: the default name
};
inline constexpr std::size_t CAL_BLOCK_SIZE = 8686;
static_assert(offsetof(CalendarBlock, days) == 4);
static_assert(offsetof(CalendarBlock, index) == 2924);
static_assert(offsetof(CalendarBlock, activities) == 3164);
static_assert(offsetof(CalendarBlock, activity_count) == 6764);
static_assert(offsetof(CalendarBlock, names) + sizeof(CalendarBlock::names) == CAL_BLOCK_SIZE);

// The calendars of the Schedulers (counted in their buffered memory).
extern std::array<CalendarBlock, CAL_REGISTERS> SCH_calendarStorage;

// Methods of a calendar register.
enum CalMethod : uint16_t {
  CAL_READ_CALENDAR = 601,
  CAL_WRITE_CALENDAR = 602,
  CAL_READ_PROFILES = 603,
  CAL_WRITE_PROFILES = 604,
  CAL_READ_PROFILE_NAMES = 605,
  CAL_WRITE_PROFILE_NAMES = 606,
  CAL_READ_DEFAULT_NAMES = 607,
  CAL_READ_MAX_ACTIVITIES = 608,
};

int CAL_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester);

void CAL_Factory_Init();  // every register
void CAL_PowerUp_Init();  // nothing

// Operations of the Scheduler (index 0 to 10).
// The value points at the block, which holds an empty calendar from
// 1999-01-01: every day without profile, no activity, default names.
void CAL_Initialize_Calendar(uint16_t index);
// Not available, no block, not created, changed flag 0.
void CAL_Factory_Initialize(uint16_t index);
void CAL_Set_Start_Date(uint16_t index, uint16_t year, uint8_t month, uint8_t day);
void CAL_Set_Days_Record(uint16_t index, uint16_t day, uint32_t word);
void CAL_Set_Index_Table(uint16_t index, uint16_t profile, uint16_t first_activity);
void CAL_Set_Activity(uint16_t index, uint16_t activity, uint16_t start, uint16_t duration);
void CAL_Set_Activity_Size(uint16_t index, uint16_t count);
uint16_t CAL_Get_Activity_Size(uint16_t index);
// The register's value (tag and slot; the create flag stays).
void CAL_Set_Value(uint16_t index, const AnyData& value);
const AnyData& CAL_Get_Value(uint16_t index);
void CAL_Set_CreateFlag(uint16_t index, uint8_t flag);
// The profile's stored name, or its default ("Profile %d"), into a buffer of
// CAL_NAME_SIZE bytes.
void CAL_Read_Profile_Name(uint16_t index, uint16_t profile, char* name);
// Set by a successful calendar, profile or profile-name write; the
// Scheduler reads and clears it.
int CAL_Get_Setup_Changed(uint16_t index);
void CAL_Set_Setup_Changed(uint16_t index, int changed);
