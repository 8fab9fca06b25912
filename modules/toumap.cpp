// The Time Of Use module's type description and method handler.
#include <cstring>

#include "framework/shared_constants.h"
#include "framework/str_texts.h"
#include "modules/tou.h"
#include "storage/dmm.h"

namespace {

constexpr auto TOU_MethodSecurity = MODHELP_security<SECF_TYPICAL>();

// Enable (boolean), Time (numeric).
constexpr InputClassTable TOU_InputClasses = MODHELP_input_classes({
    {1, {InputClass::Boolean}},
    {1, {InputClass::Numeric}},
});
constexpr std::array<uint16_t, 2> TOU_InputNames = {0, 1};
// In input order. An unlinked Enable leaves the module enabled, while an unlinked Time reads zero,
// which is not second 1 of a minute, so TOU_Operate does nothing.
constexpr std::array<const AnyData*, TOU_NUM_INPUTS> TOU_Unlinked = {BV_always_on_ptr, NV_always_zero_ptr};

constexpr char TOU_Str_TooLong[] = "String is too long";

// Returns 0 so that a handler can record the text and report failure in one return statement.
int refuse(AnyData* a, const char* text) {
  AnyData_Set_ExtExcept(a, EXC_BAD_ARGUMENT, 0, text);
  return 0;
}

// The string setup a handle names (the instance is the one asked).
enum class Setup { None, Season, Schedule, Weekdays, Weekends, Alternative, Holidays, SelfReads };
// Fields that do not apply to a kind stay 0.
struct SetupRegister {
  Setup kind = Setup::None;
  uint16_t season = 0;  // or the alternative
  uint16_t type = 0;    // the schedule type
  uint16_t limit = 0;   // the longest text plus its terminator
};
// The setups lie in blocks of eight consecutive handles, one handle per instance, and the
// divisions drop the instance part. The ranges must agree with those that make_setups declares in
// touobj.cpp.
SetupRegister setup_of(uint16_t handle) {
  // Example: 0x50C1 is 18 past the start, and 18 / 8 gives season index 2.
  if (handle >= 0x50AF && handle <= 0x50CE)
    return {Setup::Season, static_cast<uint16_t>((handle - 0x50AF) / 8), 0, TOU_SEASON_TEXT_SIZE};
  // Five types of eight handles make 40 per season. 0x5100 is 49 past the start: 49 / 40 gives
  // season 1, and the remainder 9 / 8 gives type 1.
  if (handle >= 0x50CF && handle <= 0x516E)
    return {Setup::Schedule, static_cast<uint16_t>((handle - 0x50CF) / 40),
            static_cast<uint16_t>(((handle - 0x50CF) % 40) / 8), TOU_SEASON_TEXT_SIZE};
  if (handle >= 0x516F && handle <= 0x5176) return {Setup::Weekdays, 0, 0, TOU_DAYS_TEXT_SIZE};
  if (handle >= 0x5177 && handle <= 0x517E) return {Setup::Weekends, 0, 0, TOU_DAYS_TEXT_SIZE};
  if (handle >= 0x517F && handle <= 0x518E)
    return {Setup::Alternative, static_cast<uint16_t>((handle - 0x517F) / 8), 0, TOU_DATES_TEXT_SIZE};
  if (handle >= 0x518F && handle <= 0x5196) return {Setup::Holidays, 0, 0, TOU_DATES_TEXT_SIZE};
  if (handle >= 0x5197 && handle <= 0x519E) return {Setup::SelfReads, 0, 0, TOU_DATES_TEXT_SIZE};
  return {};
}

// The length n excludes the terminator. For an alternative, r.season carries the number of the
// alternative.
int parse(const SetupRegister& r, const char* text, TouConfiguration& block, uint16_t n) {
  switch (r.kind) {
    case Setup::Season: return TOU_parse_season_active_dates_string(text, block, r.season, n);
    case Setup::Schedule: return TOU_parse_tou_schedule_string(text, block, r.season, r.type, n);
    case Setup::Weekdays: return TOU_parse_weekday_days_string(text, block, n);
    case Setup::Weekends: return TOU_parse_weekend_days_string(text, block, n);
    case Setup::Alternative: return TOU_parse_alternative_dates_string(text, block, r.season, n);
    case Setup::Holidays: return TOU_parse_holiday_dates_string(text, block, n);
    case Setup::SelfReads: return TOU_parse_self_read_dates_string(text, block, n);
    case Setup::None: break;
  }
  return 0;
}

// 30003 of a string setup: the text is parsed into the instance's block; a
// refusal answers the input marked at the fault.
int TOU_may_change(uint16_t i, AnyData* a, uint16_t handle) {
  TouConfiguration& block = TOU_configurationStorage[i];
  // Cleared before anything can fail, so a text left by an earlier change is not reported for this
  // one.
  TOU_clear_exception_string(block);
  const SetupRegister r = setup_of(handle);
  const auto* text = static_cast<const char*>(AnyData_CastTo_VoidPtr(a));
  if (r.kind == Setup::None || a->type != ADT_UINT8_ARRAY || text == nullptr) return refuse(a, block.exception.data());
  // Bounded by the limit, so a text without a terminator is not read beyond it.
  const std::size_t length = strnlen(text, r.limit);
  // A length equal to the limit means no terminator was found in time. The longest accepted text
  // has limit - 1 characters.
  if (length >= r.limit) return refuse(a, TOU_Str_TooLong);
  return parse(r, text, block, static_cast<uint16_t>(length)) ? 1 : refuse(a, block.exception.data());
}

// A null result lets the instance go online. Passing also leaves the season lists and the year
// index rebuilt from the current texts, which the season look-up depends on while the instance
// runs.
const char* TOU_online_check(uint16_t i) {
  if (TOU_Input[i][TOU_TIME].handle == 0) return "TOU Setup Error: The Time Input Must Be Linked";
  const char* refusal = nullptr;
  return TOU_is_the_tou_configuration_valid(TOU_configurationStorage[i], &refusal) ? nullptr : refusal;
}

// Statuses that already hold a value keep it; only unavailable ones become false. The pulse
// outputs are not touched.
void all_false_where_not_available(uint16_t i) {
  auto each = [i](auto& group) {
    for (auto& cells : group)
      if (!MODHELP_is_available(&cells[i])) AnyData_Set_Boolean(&cells[i], 0);
  };
  each(TOU_Rate_Status);
  each(TOU_Season_Status);
  each(TOU_Schedule_Status);
  each(TOU_Day_Status);
}

void TOU_went_online(uint16_t i) {
  // No real time equals -1, so the first step after going online cannot be taken for a repeat of
  // the previous one.
  TOU_Previous_Execution_Time[i] = -1;
  all_false_where_not_available(i);
}

// 30011: the block's memory is taken from the buffered-memory budget.
int TOU_create(uint16_t i, AnyData* a) {
  // The charge comes first, so a refusal leaves the block untouched. destroy_cleanup gives back
  // the same number of bytes; the two amounts must stay equal or the budget drifts.
  if (!DMM_takeAvailableBufferedMemory(TOU_CHARGED_BYTES)) return refuse(a, Str_NotEnoughMemory);
  DMM_updateAvailableMemoryOutputs();
  TOU_initialize_configuration(TOU_configurationStorage[i]);
  return 1;
}

int TOU_create_values(uint16_t i, AnyData*) {
  all_false_where_not_available(i);
  return 1;
}

void destroy_cleanup(uint16_t i) {
  // Puts the Time input back to the link it gets at factory initialisation, whatever it was linked
  // to before.
  TOU_link_local_time(TOU_Input[i][TOU_TIME]);
  DMM_increaseAvailableBufferedMemory(TOU_CHARGED_BYTES);
  DMM_updateAvailableMemoryOutputs();
}

}  // namespace

// The step needs the one-second speed: TOU_Operate acts only at second 1 of a minute, and a slower
// step could pass over that second and miss the minute.
constinit const ModuleType TOU_Type{
    .registers = &TOU_registers,
    .manager = TOU_MANAGER_HANDLE,
    .security = TOU_MethodSecurity,
    .input_classes = TOU_InputClasses,
    .input_names = TOU_InputNames,
    .unlinked = TOU_Unlinked,
    MODHELP_STATE(TOU),
    .hooks = {.online_check = TOU_online_check,
              .went_online = TOU_went_online,
              .create = TOU_create,
              .create_values = TOU_create_values,
              .destroy = destroy_cleanup,
              .may_change = TOU_may_change},
    .sequencer = {.row = 53,
                  .dependencies = 2,
                  .speed_source = SQR_SOURCE_OR_OF_INPUTS,
                  .forced_speed = SQR_SPEED_ONE_SECOND,
                  .step = TOU_Operate,
                  .costs = MODHELP_one_second_cost(150)},
    .factory = MODHELP_INIT(62, TOU_Factory_Init),
    .powerup = MODHELP_INIT(49, TOU_PowerUp_Init),
};
MODHELP_REGISTER(TOU_Type);
