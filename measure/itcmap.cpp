// The Instrument Transformer Correction modules' description and method
// handler.
#include <cmath>

#include "framework/map2.h"
#include "framework/shared_constants.h"
#include "framework/sqr.h"
#include "framework/str_texts.h"
#include "measure/itc.h"
#include "measure/measmods.h"

namespace {

// The typical module table with 1001 never allowed (the inputs are fixed).
constexpr std::array<MethodSecurity, 24> make_security() {
  // Takes a copy, since the shared table is a constant. Entries for other methods keep their
  // level, and a table without 1001 would come back as it is.
  std::array<MethodSecurity, 24> table = COM_Typical_Module_MethodSecurity;
  for (MethodSecurity& pair : table)
    if (pair.method == 1001) pair.level = SEC_NEVER;
  return table;
}
constexpr std::array<MethodSecurity, 24> ITC_MethodSecurity = make_security();

// Two slots per instance: slot 0 takes the channel reference, slot 1 the Boolean Enable. The name
// columns, the unlinked values and ITC_Input follow the same order.
constexpr InputClassTable ITC_InputClasses = MODHELP_input_classes({
    {1, {InputClass::ChannelReference}},
    {1, {InputClass::Boolean}},
});
constexpr std::array<uint16_t, 2> ITC_InputNames = {0, 1};
constexpr std::array<const AnyData*, 2> ITC_Unlinked = {&_NV_always_zero, &_BV_always_off};

// Instance names and register-name prefixes by instance index.
constexpr std::array<const char*, 8> kChannels = {"V1", "V2", "V3", "I1", "I2", "I3", "I4", "V4"};

// The setup families in the order of method 1004, with their name columns.
struct Family {
  // Handle of instance 0; instance i has base + i.
  uint16_t base;
  // Index into ITC_Register_Names: 4, for example, is "Ratio Correction Data".
  uint16_t column;
};
// clang-format off
constexpr std::array<Family, 5> kFamilies = {{
    {ITC_RATIO_TYPE_HANDLE, 2}, {ITC_PHASE_TYPE_HANDLE, 3}, {ITC_RATIO_DATA_HANDLE, 4},
    {ITC_PHASE_DATA_HANDLE, 5}, {ITC_RATING_HANDLE, 6},
}};
// clang-format on
constexpr uint16_t kCorrColumn = 7;

// The prefix comes from the instance, the column from the handle. For instance 3 and
// ITC_PHASE_DATA_HANDLE + 3 the loop finds column 5, so the name is built from "I1" and "Phase
// Correction Data".
int register_name(uint16_t i, AnyData* a, uint16_t handle) {
  if (i >= kChannels.size()) {
    AnyData_Set_ExtExcept(a, EXC_NOT_AVAILABLE, 0, Str_BadHandle);
    return 0;
  }
  // A handle in none of the five families keeps this column and is named "CORR".
  uint16_t column = kCorrColumn;
  for (const Family& f : kFamilies)
    if (handle >= f.base && handle < f.base + ITC_FAMILY_SIZE) column = f.column;
  return COM_Get_RegNameWithCustomModulePrefix(a, kChannels[i], ITC_CLASS_ID, column, 0);
}

int itc_method(uint16_t i, uint16_t method, AnyData* a, uint16_t requester) {
  switch (method) {
    case VYN_READ_NAME: return ITC_Read_Name(i, a);
    case VYN_READ_LABEL:
      return MEAS_read_label_or_name(a, static_cast<uint16_t>(ITC_MODULE_HANDLE + i), ITC_Read_Name, i);
    case VYN_READ_OUTPUT_HANDLES: return MEAS_reply_handles(a, {ITC_Element[i].output, HANDLE_EVENT_REGISTER});
    // The order of kFamilies is the order of the reply. The list of handles is written out, so a
    // sixth family would need its own entry there too.
    case VYN_READ_SETUP_HANDLES: {
      std::array<uint16_t, kFamilies.size()> h{};
      for (std::size_t k = 0; k < kFamilies.size(); ++k) h[k] = static_cast<uint16_t>(kFamilies[k].base + i);
      return MEAS_reply_handles(a, {h[0], h[1], h[2], h[3], h[4]});
    }
    // For this method the requester argument holds the register handle whose name is wanted.
    case VYN_INT_REGISTER_NAME: return register_name(i, a, requester);
    default: return MODHELP_PASS;
  }
}

// The refusal texts of one curve.
struct CurveTexts {
  const char* parsing;
  const char* dimension;
  const char* descending;
  const char* bounds;
  float y_low;
  float y_high;
};
constexpr CurveTexts kRatioTexts = {"Ratio Correction Data Parsing Error",
                                    "Ratio Correction Data Must Contain Two Dimensional Data",
                                    "Ratio Correction Data Not Descending",
                                    "Ratio Correction Data is Out of Bounds",
                                    0.0f,
                                    2.0f};
constexpr CurveTexts kPhaseTexts = {"Phase Correction Data Parsing Error",
                                    "Phase Correction Data Must Contain Two Dimensional Data",
                                    "Phase Correction Data Not Descending",
                                    "Phase Correction Data is Out of Bounds",
                                    -600.0f,
                                    600.0f};

// A curve's refusal, null when it is sound. A value that is no finite
// number is out of bounds.
const char* check_curve(const AnyData& text, ItcCorrectionTable& table, const CurveTexts& t) {
  // The parser writes straight into the caller's table, so an accepted curve is already in place
  // when the check returns. After a success the count is 1 to 8.
  if (ITC_Parse_Data(ITC_text_of(text), &table) == 0) return t.parsing;
  // Refuses one-value points, including "{1,2,3}", which the parser accepts with dimension 1.
  if (table.dimension != 2.0f) return t.dimension;
  const auto count = static_cast<int>(table.count);
  // strtof also accepts "nan" and "inf". A NaN y would pass the limit tests below, where both
  // comparisons are false for it, and a NaN x would be reported as not descending, so this loop
  // comes first.
  for (int k = 0; k < count; ++k)
    if (!std::isfinite(table.points[k].x) || !std::isfinite(table.points[k].y)) return t.bounds;
  // x must fall strictly: 100 then 10 passes, 100 then 100 is refused. A single point passes.
  for (int k = 1; k < count; ++k)
    if (!(table.points[k].x < table.points[k - 1].x)) return t.descending;
  // The limits themselves are allowed. {3000,1},{10,1} descends, gets this far and is refused
  // because 3000 exceeds 2500.
  for (int k = 0; k < count; ++k) {
    const ItcPoint& p = table.points[k];
    if (p.x < 0.02f || p.x > 2500.0f || p.y < t.y_low || p.y > t.y_high) return t.bounds;
  }
  return nullptr;
}

// Both correction types are defined values (0 or 1) by their enumeration:
// each curve is checked whatever the type.
bool type_defined(const AnyData& type) { return AnyData_CastTo_UINT16(&type) <= 1; }

// Null accepts the module. When the ratio curve is refused, the phase text is not parsed and
// ITC_Correction[i][1] keeps what it held.
const char* online_check(uint16_t i) {
  if (i >= ITC_NUM_MODULES) return "ITC Module Index is out of range";
  if (type_defined(ITC_RatioType[i]))
    if (const char* refusal = check_curve(ITC_RatioData[i], ITC_Correction[i][0], kRatioTexts)) return refusal;
  if (type_defined(ITC_PhaseType[i]))
    if (const char* refusal = check_curve(ITC_PhaseData[i], ITC_Correction[i][1], kPhaseTexts)) return refusal;
  return nullptr;
}

}  // namespace

constinit const ModuleType ITC_Type{
    .registers = &ITC_registers,
    .manager = ITC_MANAGER_HANDLE,
    .security = ITC_MethodSecurity,
    .input_classes = ITC_InputClasses,
    .input_names = ITC_InputNames,
    .unlinked = ITC_Unlinked,
    .sequenced = false,
    .update_period = SQR_SPEED_ONE_SECOND,
    MODHELP_FIXED_STATE(ITC),
    .hooks = {.online_check = online_check, .method = itc_method},
    .map = MEAS_fixed_map_of<ITC_Type>,
    .sequencer = {.row = 2},
    .factory = MODHELP_INIT(83, ITC_Factory_Init),
    .powerup = MODHELP_INIT(70, ITC_PowerUp_Init),
};
MODHELP_REGISTER(ITC_Type);

// Instance 3 reads "I1 CORR". An index past the eight prefixes gets the general module name.
int ITC_Read_Name(uint16_t i, AnyData* a) {
  if (i >= kChannels.size()) return COM_Module_Read_Name(i, a, ITC_CLASS_ID);
  return MEAS_reply_prefixed(a, kChannels[i], "CORR");
}
