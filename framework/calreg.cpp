// Calendar registers (see calreg.h).
#include "framework/calreg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/common.h"
#include "framework/labels.h"
#include "framework/map2.h"
#include "framework/modhelp.h"
#include "framework/regclass.h"
#include "framework/str_texts.h"

// Answers requests to the calendar registers and gives their Scheduler direct access to the same
// data. A register's state lies in three arrays under one index: the block, the value cell with
// its create flag, and the changed flag. CAL_Map checks the create flag, offers the method to the
// common register code, and only then runs the calendar's own reads and writes. These reach the
// block only while the cell is tagged ADT_CALENDAR_BLOCK, so creation and then
// CAL_Initialize_Calendar have to come first. Client writes are checked in full before the block
// changes, whereas the setters near the end store directly.
std::array<CalendarBlock, CAL_REGISTERS> SCH_calendarStorage{};

namespace {

// clang-format off
constexpr std::array<MethodSecurity, 18> ALL_CalReg_MethodSecurity = {{
    {1, 16},   {2, 16},   {3, 16},   {128, 32}, {129, 16}, {130, 16}, {131, 16}, {132, 16}, {133, 16},
    {20, 1},   {601, 16}, {602, 32}, {603, 16}, {604, 32}, {605, 16}, {606, 32}, {607, 16}, {608, 16},
}};
// clang-format on

constexpr uint16_t kMaxActivities = static_cast<uint16_t>(CAL_ACTIVITIES);

// The value cells; byte 0 is the create flag (1 = does not exist).
std::array<AnyData, CAL_REGISTERS> CAL_Value{};
// Raised as the last step of a client write; CAL_Factory_Initialize and CAL_Set_Setup_Changed can
// lower it.
std::array<int, CAL_REGISTERS> CAL_Setup_Changed{};

uint16_t handle_of(uint16_t index) { return static_cast<uint16_t>(CAL_FIRST_HANDLE + index); }
uint16_t parent_of(uint16_t index) { return static_cast<uint16_t>(CAL_FIRST_PARENT + index); }

// The block while the calendar is initialised, else null.
CalendarBlock* block_of(uint16_t index) {
  // The tag decides, not the storage: after CAL_Factory_Initialize the old block contents still
  // exist but can no longer be reached through here.
  const AnyData& v = CAL_Value[index];
  return v.type == ADT_CALENDAR_BLOCK ? static_cast<CalendarBlock*>(v.v.ptr) : nullptr;
}

// Copies byte by byte because a field in an exchange form may sit at an address not aligned for T.
template <typename T>
T get(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int wrong_data(AnyData* a) {
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 1, Str_WrongDataType);
  return 0;
}

// Numbers repeat after 15: profile 0 gives "Profile 1", profile 14 "Profile 15" and profile 15
// "Profile 1" again.
void default_name(uint16_t profile, char* name) { std::snprintf(name, CAL_NAME_SIZE, "Profile %d", profile % 15 + 1); }

int days_in_month(unsigned year, unsigned month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Divisibility by 4 is enough for the years store_calendar admits, 1970 to 2069, since 2000 was
  // a leap year. The month must already be 1 to 12, as it indexes the table.
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

// ---- reads ---------------------------------------------------------------------------

int read_calendar(const CalendarBlock& b, AnyData* a) {
  AnyData_Set_CalendarData(a, b.start_year, b.start_month, b.start_day, CAL_DAYS, b.days.data());
  return 1;
}

int read_profiles(const CalendarBlock& b, AnyData* a) {
  std::array<uint32_t, CAL_ACTIVITIES> words{};
  uint32_t n = b.activity_count;
  // store_profiles accepts this same form as "no activities", so an empty calendar that is read
  // out can be written back.
  if (n == 0) {
    // No activity in use: the empty form, one activity of all ones.
    words[0] = 0xFFFFFFFF;
    n = 1;
  } else {
    // Keeps the loop inside the 900 entries of both arrays. Each word holds the start in its low
    // half and the duration in its high half: start 480 and duration 60 give 0x003C01E0.
    n = std::min<uint32_t>(n, kMaxActivities);
    for (uint32_t i = 0; i < n; ++i)
      words[i] = b.activities[i].start | static_cast<uint32_t>(b.activities[i].duration) << 16;
  }
  AnyData_Set_Profile(a, CAL_PROFILES, b.index.data(), n, words.data());
  return 1;
}

// The names in the string-list form, written into the caller's buffer.
int write_names(AnyData* a, uint16_t index, const CalendarBlock* b) {
  // With a null buffer only the tag is set and the read still succeeds. A null b selects the
  // default names, so names can be read before the calendar is initialised.
  auto* out = static_cast<unsigned char*>(AnyData_CastTo_VoidPtr(a));
  if (out != nullptr) {
    const uintptr_t count = CAL_PROFILES;
    std::memcpy(out, &count, sizeof count);
    // The texts follow the count and 120 pointers. With 8-byte pointers they begin at byte 968,
    // and the text of profile 2 at 1000.
    char* texts = reinterpret_cast<char*>(out + sizeof(void*) * (CAL_PROFILES + 1));
    for (uint16_t i = 0; i < CAL_PROFILES; ++i) {
      char* text = texts + CAL_NAME_SIZE * i;
      if (b != nullptr)
        CAL_Read_Profile_Name(index, i, text);
      else
        default_name(i, text);
      // Stores the address of the text, not the text. The list therefore points into the caller's
      // own buffer and is valid only as long as that buffer stays in place.
      std::memcpy(out + sizeof(void*) * (i + 1u), &text, sizeof text);
    }
  }
  AnyData_Set_Type(a, ADT_STRING_LIST);
  return 1;
}

// ---- writes --------------------------------------------------------------------------

int store_calendar(CalendarBlock* b, const AnyData* a, AnyData* answer) {
  if (a->type != ADT_CALENDAR_DATA || a->v.ptr == nullptr)
    return REGCLASS_fail(answer, EXC_BAD_ARGUMENT, Str_WrongDataType);
  const auto* p = static_cast<const unsigned char*>(a->v.ptr);
  const uint16_t year = get<uint16_t>(p);
  const uint8_t month = p[2];
  const uint8_t day = p[3];
  // The order matters: the month is proved to be 1 to 12 before days_in_month uses it as an index.
  // Nothing is stored until the whole date has passed.
  if (year < 1970 || year > 2069 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return wrong_data(answer);
  b->start_year = year;
  b->start_month = month;
  b->start_day = day;
  std::memcpy(b->days.data(), p + 4, sizeof b->days);
  return 1;
}

int store_profiles(CalendarBlock* b, const AnyData* a, AnyData* answer) {
  if (a->type != ADT_PROFILE || a->v.ptr == nullptr) return REGCLASS_fail(answer, EXC_BAD_ARGUMENT, Str_WrongDataType);
  const auto* p = static_cast<const unsigned char*>(a->v.ptr);
  const uint16_t n = get<uint16_t>(p + CAL_PROFILE_COUNT_AT);
  auto index = [p](std::size_t i) { return get<uint16_t>(p + 2 * i); };
  auto activity = [p](std::size_t i) {
    return CalActivity{get<uint16_t>(p + CAL_PROFILE_ACTIVITIES_AT + 4 * i),
                       get<uint16_t>(p + CAL_PROFILE_ACTIVITIES_AT + 4 * i + 2)};
  };
  bool all_unused = true;
  for (std::size_t i = 0; i < CAL_PROFILES; ++i) all_unused = all_unused && index(i) == CAL_NO_ACTIVITY;
  const CalActivity first = activity(0);
  // Must come before the general checks, which would reject this form: 0xFFFF without bit 15 is
  // 32767, far past the last minute of a day.
  if (n == 1 && first.start == CAL_NO_ACTIVITY && first.duration == CAL_NO_ACTIVITY && all_unused) {
    b->index.fill(CAL_NO_ACTIVITY);
    b->activity_count = 0;
    return 1;
  }
  // A count of 0 names no last activity, and one above 900 runs past them.
  if (n < 1 || n > kMaxActivities) return wrong_data(answer);
  for (uint16_t i = 0; i < n; ++i) {
    const CalActivity act = activity(i);
    // Removes the end mark so that only the minute is compared: 0x81E0 becomes 480.
    const uint16_t start = act.start & static_cast<uint16_t>(~CAL_LAST_OF_PROFILE);
    // An activity may end at midnight but not cross it: a start of 1380 allows at most 60 minutes.
    if (start >= CAL_MINUTES_PER_DAY || act.duration > CAL_MINUTES_PER_DAY - start) return wrong_data(answer);
  }
  // With the mark on the last used activity, a walk from any accepted first activity meets an end
  // mark before the count runs out.
  if ((activity(n - 1u).start & CAL_LAST_OF_PROFILE) == 0) return wrong_data(answer);
  for (std::size_t i = 0; i < CAL_PROFILES; ++i)
    if (index(i) != CAL_NO_ACTIVITY && index(i) >= n) return wrong_data(answer);
  // Storing starts only after every check has passed, so a rejected write leaves the old profiles
  // whole. Activities from n upwards keep their former contents; activity_count excludes them.
  for (std::size_t i = 0; i < CAL_PROFILES; ++i) b->index[i] = index(i);
  for (uint16_t i = 0; i < n; ++i) b->activities[i] = activity(i);
  b->activity_count = n;
  return 1;
}

int store_names(CalendarBlock* b, const AnyData* a, AnyData* answer) {
  if (a->type != ADT_STRING_LIST || a->v.ptr == nullptr)
    return REGCLASS_fail(answer, EXC_BAD_ARGUMENT, Str_WrongDataType);
  const auto* p = static_cast<const unsigned char*>(a->v.ptr);
  const uintptr_t count = get<uintptr_t>(p);
  // A shorter list is accepted and replaces only the first `count` names; the others stay.
  if (count > CAL_PROFILES) return wrong_data(answer);
  auto name = [p](std::size_t i) {
    const char* text = get<const char*>(p + sizeof(void*) * (i + 1));
    // A null pointer counts as an empty text, which brings back the profile's default name.
    return text != nullptr ? text : "";
  };
  // All lengths are checked before any name is stored, so one long name changes nothing. 15
  // characters pass, 16 fail.
  for (std::size_t i = 0; i < count; ++i)
    if (strnlen(name(i), CAL_NAME_SIZE) >= CAL_NAME_SIZE)
      return REGCLASS_fail(answer, EXC_BAD_ARGUMENT, Str_LabelTooLong);
  for (std::size_t i = 0; i < count; ++i) {
    b->names[i].fill(0);
    std::memcpy(b->names[i].data(), name(i), strnlen(name(i), CAL_NAME_SIZE - 1));
  }
  return 1;
}

// A write: the parent Scheduler is asked first and told afterwards, each
// time with a value of our own, so its answer never lands in the caller's
// data.
int write(uint16_t index, uint16_t method, AnyData* a) {
  const uint16_t handle = handle_of(index);
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData asked = AnyData_MakeBuffer(buffer.data());
  if (Map2(parent_of(index), VYN_INT_MAY_SETUP_CHANGE, &asked, handle) == 0) return REGCLASS_parent_refused(&asked, a);
  CalendarBlock* b = block_of(index);
  if (b == nullptr) return REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
  int stored = 0;
  // The same AnyData carries the request and receives the error, so a store function must return
  // at once after reporting a failure.
  if (method == CAL_WRITE_CALENDAR) stored = store_calendar(b, a, a);
  if (method == CAL_WRITE_PROFILES) stored = store_profiles(b, a, a);
  if (method == CAL_WRITE_PROFILE_NAMES) stored = store_names(b, a, a);
  if (!stored) return 0;
  // Rebuilt because the first call may have left its answer in it.
  asked = AnyData_MakeBuffer(buffer.data());
  if (Map2(parent_of(index), VYN_INT_SETUP_CHANGED, &asked, handle) == 0) return REGCLASS_parent_refused(&asked, a);
  CAL_Setup_Changed[index] = 1;
  return REGCLASS_reply_true(a);
}

}  // namespace

int CAL_Map(uint16_t index, uint16_t method, AnyData* a, uint16_t requester) {
  if (index >= CAL_REGISTERS) return MAP2_object_does_not_exist(a);
  AnyData& cell = CAL_Value[index];
  const uint16_t handle = handle_of(index);
  // Creating only clears the flag. The cell keeps its exception tag until CAL_Initialize_Calendar
  // runs, so calendar and profile reads still answer "not available".
  if (cell.flag != 0) {
    if (method != VYN_INT_CREATE) return MAP2_object_does_not_exist(a);
    cell.flag = 0;
    return REGCLASS_reply_true(a);
  }
  const RegisterRow row{index, parent_of(index), index, &cell, nullptr, nullptr, handle};
  // A negative result means the common code did not handle the method; 0 and above are final
  // answers.
  if (int done = REGCLASS_common_method(row, CAL_CLASS_ID, ALL_CalReg_MethodSecurity, method, a, requester); done >= 0)
    return done;
  const CalendarBlock* b = block_of(index);
  switch (method) {
    case VYN_READ_TIMESTAMP: return REGCLASS_fail(a, EXC_NOT_IMPLEMENTED, Str_ToBeDone);
    case CAL_READ_CALENDAR:
      return b != nullptr ? read_calendar(*b, a) : REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
    case CAL_READ_PROFILES:
      return b != nullptr ? read_profiles(*b, a) : REGCLASS_fail(a, EXC_NOT_AVAILABLE, Str_NotAvailable);
    case CAL_READ_PROFILE_NAMES: return write_names(a, index, b);
    // The null block forces the defaults even where names are stored.
    case CAL_READ_DEFAULT_NAMES: return write_names(a, index, nullptr);
    case CAL_READ_MAX_ACTIVITIES: AnyData_Set_UINT16_POINT(a, kMaxActivities); return 1;
    case CAL_WRITE_CALENDAR:
    case CAL_WRITE_PROFILES:
    case CAL_WRITE_PROFILE_NAMES: return write(index, method, a);
    case VYN_INT_DESTROY:
      // Sets the create flag again, so every later method except create is told that the object
      // does not exist.
      CAL_Factory_Initialize(index);
      LABELS_Destroy_Label(handle);
      return REGCLASS_reply_true(a);
    default: return REGCLASS_fail(a, EXC_INVALID_REQUEST, Str_GetLost);
  }
}

// Needed at start-up because the zeroed cells would otherwise count as created.
void CAL_Factory_Init() {
  for (uint16_t i = 0; i < CAL_REGISTERS; ++i) CAL_Factory_Initialize(i);
}

void CAL_PowerUp_Init() {}

// Leaves the create flag and the changed flag as they are. Zeroed names make CAL_Read_Profile_Name
// fall back to the defaults.
void CAL_Initialize_Calendar(uint16_t index) {
  CalendarBlock& b = SCH_calendarStorage[index];
  AnyData& cell = CAL_Value[index];
  cell.type = ADT_CALENDAR_BLOCK;
  cell.v.raw = 0;
  cell.v.ptr = &b;
  b.activities.fill(CalActivity{CAL_NO_ACTIVITY, CAL_NO_ACTIVITY});
  b.activity_count = 0;
  b.index.fill(CAL_NO_ACTIVITY);
  for (auto& name : b.names) name.fill(0);
  b.start_year = 1999;
  b.start_month = 1;
  b.start_day = 1;
  b.days.fill(CAL_NO_PROFILE);
}

void CAL_Factory_Initialize(uint16_t index) {
  AnyData& cell = CAL_Value[index];
  cell.flag = 1;
  cell.type = ADT_EXCEPTION;
  cell.v.raw = 0;
  CAL_Setup_Changed[index] = 0;
}

// Like the setters below, this neither asks the parent nor raises the changed flag, and it relies
// on the caller for a valid register index.
void CAL_Set_Start_Date(uint16_t index, uint16_t year, uint8_t month, uint8_t day) {
  CalendarBlock& b = SCH_calendarStorage[index];
  b.start_year = year;
  b.start_month = month;
  b.start_day = day;
}

// A day of 730 or more is ignored without notice.
void CAL_Set_Days_Record(uint16_t index, uint16_t day, uint32_t word) {
  if (day < CAL_DAYS) SCH_calendarStorage[index].days[day] = word;
}

void CAL_Set_Index_Table(uint16_t index, uint16_t profile, uint16_t first_activity) {
  if (profile < CAL_PROFILES) SCH_calendarStorage[index].index[profile] = first_activity;
}

// Does not adjust the count; reads send an activity only once CAL_Set_Activity_Size covers it.
void CAL_Set_Activity(uint16_t index, uint16_t activity, uint16_t start, uint16_t duration) {
  if (activity < CAL_ACTIVITIES) SCH_calendarStorage[index].activities[activity] = CalActivity{start, duration};
}

void CAL_Set_Activity_Size(uint16_t index, uint16_t count) {
  // A larger count is cut to the capacity: 1000 becomes 900.
  SCH_calendarStorage[index].activity_count = std::min(count, kMaxActivities);
}

uint16_t CAL_Get_Activity_Size(uint16_t index) { return SCH_calendarStorage[index].activity_count; }

// Any tag other than ADT_CALENDAR_BLOCK makes the block unavailable to CAL_Map.
void CAL_Set_Value(uint16_t index, const AnyData& value) {
  CAL_Value[index].type = value.type;
  CAL_Value[index].v = value.v;
}

// Refers to the live cell, so later changes show through it.
const AnyData& CAL_Get_Value(uint16_t index) { return CAL_Value[index]; }

void CAL_Set_CreateFlag(uint16_t index, uint8_t flag) { CAL_Value[index].flag = flag; }

void CAL_Read_Profile_Name(uint16_t index, uint16_t profile, char* name) {
  // Profile numbers wrap at 120, so 125 reads the name of 5. The default agrees, as 120 is a
  // multiple of 15: both give "Profile 6".
  const auto& stored = SCH_calendarStorage[index].names[profile % CAL_PROFILES];
  if (stored[0] == 0) {
    default_name(profile, name);
    return;
  }
  std::memcpy(name, stored.data(), CAL_NAME_SIZE);
  // Guarantees a terminated string even if all 16 stored bytes are in use.
  name[CAL_NAME_SIZE - 1] = 0;
}

int CAL_Get_Setup_Changed(uint16_t index) { return CAL_Setup_Changed[index]; }

void CAL_Set_Setup_Changed(uint16_t index, int changed) { CAL_Setup_Changed[index] = changed; }

// Places in the start-up passes (framework/vyninit.h).
MODHELP_REGISTER_INIT(InitPass::Factory, MODHELP_INIT(8, CAL_Factory_Init));
MODHELP_REGISTER_INIT(InitPass::PowerUp, MODHELP_INIT(8, CAL_PowerUp_Init));
