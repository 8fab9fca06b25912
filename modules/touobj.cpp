// The Time Of Use module's state, registers, initialisation and step.
#include "framework/common.h"
#include "framework/dtreg.h"
#include "framework/map2.h"
#include "host/time_ravo.h"
#include "modules/tou.h"
#include "storage/dmm.h"

// Evaluates the calendar once a minute for an instance and publishes the outcome as groups of
// status booleans, change pulses and events. TOU_Operate turns the Time input into a date, asks
// the look-ups for season, schedule type and rate, and hands them to
// TOU_set_status_output_registers, where select switches each group. The look-ups read the
// instance's block in TOU_configurationStorage, which is filled as setup texts are accepted. The
// constexpr tables tie names, handles and cells together for TOU_registers, and their handles must
// match the decoding in toumap.cpp.
std::array<TouConfiguration, TOU_NUM_INSTANCES> TOU_configurationStorage{};
// The time the last step saw, or -1 if there was none. It is 64 bits wide so that -1 stays
// distinct from every 32-bit time.
std::array<int64_t, TOU_NUM_INSTANCES> TOU_Previous_Execution_Time{};
// Status groups are indexed by member first and instance second, so the cells of one member lie
// together and form one register run.
std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_RATES> TOU_Rate_Status{};
std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_SEASONS> TOU_Season_Status{};
std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_SCHEDULE_TYPES> TOU_Schedule_Status{};
std::array<std::array<AnyData, TOU_NUM_INSTANCES>, TOU_NUM_DAYS> TOU_Day_Status{};
std::array<AnyData, TOU_NUM_INSTANCES> TOU_Rate_Change{}, TOU_Season_Change{}, TOU_Schedule_Change{},
    TOU_Day_Of_Week_Change{}, TOU_Self_Read{};
MODHELP_DEFINE_STATE(TOU, TOU_NUM_INSTANCES, TOU_NUM_INPUTS);

namespace {

// The register-name list: the inputs, then the setups by season (season,
// weekday, weekend, holiday, alternative 1 and 2 rates), the day and date
// setups, and the outputs.
constexpr std::array<const char*, 58> TOU_Register_Names = {
    "Enable",
    "Time",
    "Season 1",
    "Season 1 Weekday Rates",
    "Season 1 Weekend Rates",
    "Season 1 Holiday Rates",
    "Season 1 Alt 1 Rates",
    "Season 1 Alt 2 Rates",
    "Season 2",
    "Season 2 Weekday Rates",
    "Season 2 Weekend Rates",
    "Season 2 Holiday Rates",
    "Season 2 Alt 1 Rates",
    "Season 2 Alt 2 Rates",
    "Season 3",
    "Season 3 Weekday Rates",
    "Season 3 Weekend Rates",
    "Season 3 Holiday Rates",
    "Season 3 Alt 1 Rates",
    "Season 3 Alt 2 Rates",
    "Season 4",
    "Season 4 Weekday Rates",
    "Season 4 Weekend Rates",
    "Season 4 Holiday Rates",
    "Season 4 Alt 1 Rates",
    "Season 4 Alt 2 Rates",
    "Weekdays",
    "Weekends",
    "Holidays",
    "Alt 1 Days",
    "Alt 2 Days",
    "Self Read Dates",
    "Rate A Status",
    "Rate B Status",
    "Rate C Status",
    "Rate D Status",
    "Rate Change",
    "Season 1 Status",
    "Season 2 Status",
    "Season 3 Status",
    "Season 4 Status",
    "Season Change",
    "Weekday Status",
    "Weekend Status",
    "Alt 1 Status",
    "Alt 2 Status",
    "Holiday Status",
    "Schedule Change",
    "Monday Status",
    "Tuesday Status",
    "Wednesday Status",
    "Thursday Status",
    "Friday Status",
    "Saturday Status",
    "Sunday Status",
    "Day Of Week Change",
    "Self Read",
    "Event",
};

// The name of each schedule type's register within a season's names.
constexpr std::array<uint16_t, TOU_NUM_SCHEDULE_TYPES> kScheduleNameOffset = {1, 2, 4, 5, 3};

// The texts of the string setups, per register and instance.
template <std::size_t N>
using Texts = std::array<std::array<char, N>, TOU_NUM_INSTANCES>;
// Entry n belongs to entry n of TOU_Setups: six for each of the four seasons, then six for the day
// and date setups.
std::array<AnyData, TOU_NUM_INSTANCES> TOU_Setup_Cells[30]{};
std::array<Texts<TOU_SEASON_TEXT_SIZE>, 24> TOU_Season_Texts{};
std::array<Texts<TOU_DAYS_TEXT_SIZE>, 2> TOU_Day_Texts{};
// In the order alternative 1, alternative 2, holidays, self-reads.
std::array<Texts<TOU_DATES_TEXT_SIZE>, 4> TOU_Date_Texts{};

// N is deduced from the buffers, so the declared text size cannot differ from the space behind it.
template <std::size_t N>
constexpr RegisterDecl text(uint16_t name, uint16_t handle, std::array<AnyData, TOU_NUM_INSTANCES>& cells,
                            Texts<N>& buffers) {
  // The stride of N characters leads from one instance's text to the next, starting at the text of
  // instance 0.
  return MODHELP_string(name, MODHELP_run(handle, TOU_NUM_INSTANCES), cells, static_cast<uint16_t>(N), "",
                        Strided<char>{buffers[0].data(), static_cast<std::ptrdiff_t>(N)});
}

// In the order of the setup-handle list: per season its dates and its five
// schedules, then the days, alternatives, holidays and self-reads. The texts
// of schedule (s, k) are TOU_Season_Texts[5 s + k], of season s [20 + s].
constexpr std::array<RegisterDecl, 30> make_setups() {
  std::array<RegisterDecl, 30> out{};
  std::size_t n = 0;
  for (uint16_t s = 0; s < TOU_NUM_SEASONS; ++s) {
    // Two input names come first, then six names per season, so season index 2 starts at 14,
    // "Season 3".
    const auto season_name = static_cast<uint16_t>(2 + 6 * s);
    out[n] = text(season_name, static_cast<uint16_t>(0x50AF + 8 * s), TOU_Setup_Cells[n], TOU_Season_Texts[20 + s]);
    ++n;
    // The name list puts holiday before the alternatives while the schedule types put it last,
    // hence the offset table. For s = 1 and k = 4 the name is 8 + 3 = 11, "Season 2 Holiday
    // Rates", the handle is 0x50CF + 72 = 0x5117 and the texts are entry 9.
    for (uint16_t k = 0; k < TOU_NUM_SCHEDULE_TYPES; ++k, ++n)
      out[n] = text(static_cast<uint16_t>(season_name + kScheduleNameOffset[k]),
                    static_cast<uint16_t>(0x50CF + 8 * (5 * s + k)), TOU_Setup_Cells[n], TOU_Season_Texts[5 * s + k]);
  }
  // The loop has filled entries 0 to 23. From here the entries follow the handles, so the holidays
  // come after the alternatives although their name index, 28, is lower.
  out[24] = text(26, 0x516F, TOU_Setup_Cells[24], TOU_Day_Texts[0]);
  out[25] = text(27, 0x5177, TOU_Setup_Cells[25], TOU_Day_Texts[1]);
  out[26] = text(29, 0x517F, TOU_Setup_Cells[26], TOU_Date_Texts[0]);
  out[27] = text(30, 0x5187, TOU_Setup_Cells[27], TOU_Date_Texts[1]);
  out[28] = text(28, 0x518F, TOU_Setup_Cells[28], TOU_Date_Texts[2]);
  out[29] = text(31, 0x5197, TOU_Setup_Cells[29], TOU_Date_Texts[3]);
  return out;
}
constexpr std::array<RegisterDecl, 30> TOU_Setups = make_setups();

// The outputs in the order of the output-handle list.
constexpr std::array<RegisterDecl, 25> make_outputs() {
  std::array<RegisterDecl, 25> out{};
  std::size_t n = 0;
  // Consecutive members take consecutive names and handles eight apart. The third rate gets name
  // 34, "Rate C Status", and handle 0x6234 + 16 = 0x6244.
  auto booleans = [&](auto& cells, uint16_t first_name, uint16_t first_handle) {
    for (uint16_t k = 0; k < cells.size(); ++k)
      out[n++] = MODHELP_boolean(static_cast<uint16_t>(first_name + k),
                                 MODHELP_run(static_cast<uint16_t>(first_handle + 8 * k), TOU_NUM_INSTANCES), cells[k]);
  };
  auto pulse = [&](std::array<AnyData, TOU_NUM_INSTANCES>& cells, uint16_t name, uint16_t handle) {
    out[n++] = MODHELP_pulse(name, MODHELP_run(handle, TOU_NUM_INSTANCES), cells);
  };
  // The order of these calls is the order of the output list, since both lambdas append at n. The
  // groups and pulses add up to the 25 entries.
  booleans(TOU_Rate_Status, 32, 0x6234);
  pulse(TOU_Rate_Change, 36, 0x6F26);
  booleans(TOU_Season_Status, 37, 0x6254);
  pulse(TOU_Season_Change, 41, 0x6DA6);
  booleans(TOU_Schedule_Status, 42, 0x62AE);
  pulse(TOU_Schedule_Change, 47, 0x6F2E);
  booleans(TOU_Day_Status, 48, 0x62D6);
  pulse(TOU_Day_Of_Week_Change, 55, 0x6F36);
  pulse(TOU_Self_Read, 56, 0x6DAE);
  return out;
}
constexpr std::array<RegisterDecl, 25> TOU_Outputs = make_outputs();

uint16_t module_handle(uint16_t i) { return static_cast<uint16_t>(TOU_FIRST_HANDLE + i); }

void calendar_event(uint16_t i, const AnyData& cause, const AnyData& effect, uint8_t priority) {
  EventRecord r;
  // The event is stamped with the time from TimeGet, not with the instance's Time input, which may
  // be linked elsewhere.
  TimeGet(&r.time);
  r.priority = priority;
  r.state = 0;
  r.cause_handle = module_handle(i);
  r.cause_value = cause;
  r.effect_handle = module_handle(i);
  r.effect_value = effect;
  MODHELP_log_event(r);
}

// One group of status booleans: the selected member on, the others off; a
// pulse when the selection moved from one member to another.
template <std::size_t K>
bool select(std::array<std::array<AnyData, TOU_NUM_INSTANCES>, K>& group, uint16_t i, uint16_t selected,
            AnyData& change) {
  // These count the cells that really change, so a repeated call with the same selection writes
  // nothing and gives no pulse.
  int on = 0, off = 0;
  for (uint16_t k = 0; k < K; ++k) {
    AnyData& cell = group[k][i];
    // An unavailable cell counts as off. If it is not selected it is left unavailable, which is
    // why the statuses are set to false beforehand at initialisation, creation and going online.
    const bool is_on = MODHELP_is_available(&cell) && cell.v.u32 != 0;
    // A selection of K or more matches no member, so every member that is on is switched off.
    if (k == selected && !is_on) {
      AnyData_Set_Boolean(&cell, 1);
      ++on;
    } else if (k != selected && is_on) {
      AnyData_Set_Boolean(&cell, 0);
      ++off;
    }
  }
  // Going from no selection to a member gives on = 1 and off = 0, and going back gives 0 and 1.
  // Neither is a move between members, so neither pulses.
  if (on != 1 || off != 1) return false;
  DT_GenPulse(&change);
  return true;
}

// The Time input's link to the Clock's LocalTime.

}  // namespace

void TOU_link_local_time(ModuleInput& time) {
  AnyBuffer<ANYDATA_MIN_RESULT_BUFFER> buffer{};
  AnyData d = AnyData_MakeBuffer(buffer.data());
  d.type = ADT_PTR_PTR;
  const AnyData* value = nullptr;
  // Both the result and the type are tested before the buffer is read as a pointer, because the
  // answer shares the buffer with the request.
  if (Map2(TOU_LOCAL_TIME_HANDLE, VYN_INT_VALUE_POINTER, &d, REQUESTER_INTERNAL) && d.type == ADT_PTR_PTR)
    value = static_cast<const AnyData*>(AnyData_CastTo_VoidPtr(&d));
  // If the clock's value cannot be had, the input gets handle 0 and the unlinked default, and
  // TOU_online_check then refuses to let the instance go online.
  time =
      value != nullptr ? ModuleInput{TOU_LOCAL_TIME_HANDLE, 0, value} : ModuleInput{0, 0, TOU_Type.unlinked[TOU_TIME]};
}

constinit const ModuleRegisters TOU_registers{TOU_CLASS_ID, TOU_FIRST_HANDLE, 0,  TOU_NUM_INSTANCES,
                                              TOU_Outputs,  TOU_Setups,       {}, TOU_Register_Names};

void TOU_set_status_output_registers(uint16_t i, uint16_t rate, uint16_t season, uint16_t schedule_type,
                                     uint16_t weekday) {
  select(TOU_Rate_Status, i, rate, TOU_Rate_Change[i]);
  // Only the season group logs an event, and only when one season replaces another. Entering the
  // first season or leaving the last one is silent here.
  if (select(TOU_Season_Status, i, season, TOU_Season_Change[i]))
    calendar_event(i, AnyStr_Information, AnyStr_seasonChange, 25);
  select(TOU_Schedule_Status, i, schedule_type, TOU_Schedule_Change[i]);
  select(TOU_Day_Status, i, weekday, TOU_Day_Of_Week_Change[i]);
}

void TOU_Factory_Init() {
  MODHELP_factory_init(TOU_Type);
  for (uint16_t i = 0; i < TOU_NUM_INSTANCES; ++i) {
    TOU_link_local_time(TOU_Input[i][TOU_TIME]);
    TOU_Previous_Execution_Time[i] = -1;
    // Unlike the went-online hook, the statuses are forced to false here whether or not they hold
    // a value.
    for (auto& cells : TOU_Rate_Status) AnyData_Set_Boolean(&cells[i], 0);
    for (auto& cells : TOU_Season_Status) AnyData_Set_Boolean(&cells[i], 0);
    for (auto& cells : TOU_Schedule_Status) AnyData_Set_Boolean(&cells[i], 0);
    for (auto& cells : TOU_Day_Status) AnyData_Set_Boolean(&cells[i], 0);
  }
}

void TOU_PowerUp_Init() {
  MODHELP_powerup_init(TOU_Type);
  for (uint16_t i = 0; i < TOU_NUM_INSTANCES; ++i)
    if (TOU_CreateFlag[i] == 0) DMM_decreaseAvailableBufferedMemory(TOU_CHARGED_BYTES);
  DMM_updateAvailableMemoryOutputs();
}

void TOU_Operate(uint16_t i) {
  const AnyData* time = TOU_Input[i][TOU_TIME].value;
  const int64_t t = MODHELP_is_available(time) ? static_cast<int64_t>(AnyData_CastTo_UINT32(time)) : -1;
  const int64_t previous = TOU_Previous_Execution_Time[i];
  // Stored before any return, so that the next step compares with the time seen here even if
  // nothing was evaluated.
  TOU_Previous_Execution_Time[i] = t;
  // Evaluation happens once a minute, at second 1: 3601 passes, 3600 and 3602 do not. The
  // comparison with the previous time stops a second step within the same second from repeating
  // pulses and events.
  if (t == -1 || t == previous || t % 60 != 1) return;

  if (AnyData_CastTo_Boolean(TOU_Input[i][TOU_ENABLE].value) == 0) {
    // Disabling switches off every group without a pulse, since no member replaces another.
    TOU_set_status_output_registers(i, TOU_NO_RATE, TOU_NONE16, TOU_NONE16, TOU_NONE16);
    return;
  }
  const TouConfiguration& block = TOU_configurationStorage[i];
  TouFullDate date{};
  uint16_t weekday = 0;
  TOU_convert_time_to_full_date(static_cast<uint32_t>(t), &date, &weekday);
  const uint16_t season = TOU_determine_active_season(block, date);
  // No season covers the date. The weekday is still shown, as it depends on the date alone.
  if (season >= TOU_NUM_SEASONS) {
    TOU_set_status_output_registers(i, TOU_NO_RATE, TOU_NONE16, TOU_NONE16, weekday);
    // The minute test keeps the event from being logged at each minute's evaluation while the
    // calendar stays expired.
    if (date.minute == 0) calendar_event(i, AnyStr_CalendarExpired, AnyStr_SchedulerEnded, 30);
    return;
  }
  if (date.minute == 0) {
    TouFullDate ahead{};
    uint16_t ahead_weekday = 0;
    // 2592000 seconds are 30 days of 86400. The season look-up is repeated for that later date to
    // warn while the present date is still covered.
    TOU_convert_time_to_full_date(static_cast<uint32_t>(t + 2592000), &ahead, &ahead_weekday);
    if (TOU_determine_active_season(block, ahead) >= TOU_NUM_SEASONS)
      calendar_event(i, AnyStr_CalendarExpiring, AnyStr_SchedulerEndSoon, 30);
  }
  const uint16_t type = TOU_determine_active_schedule_type(block, date, weekday);
  // The season is known but no schedule applies to the day, so rate and schedule type are cleared.
  // A self-read is not considered on this path.
  if (type == TOU_NO_SCHEDULE_TYPE) {
    TOU_set_status_output_registers(i, TOU_NO_RATE, season, TOU_NONE16, weekday);
    return;
  }
  const uint8_t rate = TOU_determine_active_rate(block, season, type, date);
  TOU_set_status_output_registers(i, rate, season, type, weekday);
  // The pulse needs a valid rate as well as a matching self-read date, so a moment without a rate
  // gives none.
  if (rate < TOU_NUM_RATES && TOU_is_a_self_read_required(block, date)) DT_GenPulse(&TOU_Self_Read[i]);
}
